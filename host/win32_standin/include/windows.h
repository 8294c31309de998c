/* Our stand-in for the part of the Windows API that the host program and the
 * engine's embedding interface use, so that they build and run on this
 * machine. Written from what the host needs; it declares nothing else. On
 * Windows the real <windows.h> is used instead. */
#ifndef QV_WIN32_STANDIN_WINDOWS_H_
#define QV_WIN32_STANDIN_WINDOWS_H_

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QV_STANDIN_API __attribute__((visibility("default")))
#define WINAPI
#define CALLBACK
#ifndef APIENTRY
#define APIENTRY
#endif

typedef int BOOL;
typedef unsigned int UINT;
typedef unsigned long DWORD;
typedef long LONG;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef long HRESULT;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef unsigned short WORD;
typedef unsigned char BYTE;

typedef struct QvStandinWindow* HWND;
typedef struct QvStandinMonitor* HMONITOR;
typedef struct QvStandinModule* HINSTANCE;
typedef HINSTANCE HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct tagPOINT { LONG x; LONG y; } POINT;
typedef struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; } RECT;

#ifdef __cplusplus
}
#endif

#include "windows_standin_api.h"

#endif /* QV_WIN32_STANDIN_WINDOWS_H_ */
