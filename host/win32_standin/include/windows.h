/* Our stand-in for the part of the Windows API that the host program and the
 * engine's embedding interface use, so that they build and run on this
 * machine. Written from what the host needs; it declares nothing else. On
 * Windows the real <windows.h> is used instead.
 *
 * wchar_t is 32 bits wide here; every wchar_t holds one UTF-16 code unit, so
 * that text keeps the shape it has on Windows (surrogate pairs included). */
#ifndef QV_WIN32_STANDIN_WINDOWS_H_
#define QV_WIN32_STANDIN_WINDOWS_H_

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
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
typedef LONG LSTATUS;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef long HRESULT;
typedef wchar_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef unsigned short WORD;
typedef unsigned short ATOM;
typedef unsigned char BYTE;

typedef struct QvStandinWindow* HWND;
typedef struct QvStandinMonitor* HMONITOR;
typedef struct QvStandinModule* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct QvStandinIcon* HICON;
typedef HICON HCURSOR;
typedef struct QvStandinBrush* HBRUSH;
typedef struct QvStandinMenu* HMENU;
typedef struct QvStandinKey* HKEY;
typedef void* HLOCAL;
typedef intptr_t (*FARPROC)(void);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;

#ifdef __cplusplus
}
#endif

#include "windows_standin_api.h"

#endif /* QV_WIN32_STANDIN_WINDOWS_H_ */
