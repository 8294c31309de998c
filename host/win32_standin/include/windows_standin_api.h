/* The stand-in's Windows calls: exactly those the host program makes. */
#ifndef QV_WIN32_STANDIN_API_H_
#define QV_WIN32_STANDIN_API_H_

#ifdef __cplusplus
extern "C" {
#endif

/* CALLBACK expands to nothing here, so a window procedure is an ordinary function pointer. The two
   integer arguments are pointer-sized because some messages pass addresses in them. */
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW;

/* On Windows, WM_NCCREATE and WM_CREATE carry a pointer to this in lParam, and lpCreateParams is
   the last argument of CreateWindowExW. The fields run in the reverse order of that call's
   parameters, so cy comes before cx and y before x. */
typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;

/* Messages */
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_FONTCHANGE 0x001D
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
/* By the Windows contract wParam holds the new DPI in both words and lParam points to the
   suggested RECT. */
#define WM_DPICHANGED 0x02E0
#define WM_DWMCOLORIZATIONCOLORCHANGED 0x0320
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define SIZE_RESTORED 0

/* Class and window styles */
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define WS_OVERLAPPED 0x00000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
/* The flags share no bits, so they combine to 0x00CF0000. */
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L

#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define GWLP_USERDATA (-21)
#define MONITOR_DEFAULTTONEAREST 0x00000002

/* Carries a 16-bit id in a pointer-typed argument. The result is a number, not the address of a
   string, and must not be dereferenced. */
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define LOWORD(l) ((WORD)(((ULONG_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((ULONG_PTR)(l)) >> 16) & 0xffff))
/* The WORD casts keep a negative or oversized half from spilling into the other one.
   MAKELPARAM(800, 600) gives 0x02580320, from which LOWORD reads 800 and HIWORD 600. */
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)((WORD)(l) | ((DWORD)(WORD)(h)) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)((WORD)(l) | ((DWORD)(WORD)(h)) << 16))

/* Registry */
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define RRF_RT_REG_DWORD 0x00000018
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_UNICODE_TRANSLATION 1113L

/* Console, COM, text */
#define ATTACH_PARENT_PROCESS ((DWORD)-1)
#define COINIT_APARTMENTTHREADED 0x2
#define S_OK ((HRESULT)0L)
/* Still a success: COM was already initialised, and the call counts towards the CoUninitialize
   calls needed. */
#define S_FALSE ((HRESULT)1L)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define CP_UTF8 65001
#define WC_ERR_INVALID_CHARS 0x00000080

QV_STANDIN_API ATOM RegisterClassW(const WNDCLASSW* window_class);
QV_STANDIN_API BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
QV_STANDIN_API HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y,
                                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
QV_STANDIN_API BOOL DestroyWindow(HWND window);
QV_STANDIN_API LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
QV_STANDIN_API BOOL ShowWindow(HWND window, int command);
QV_STANDIN_API HWND SetParent(HWND child, HWND parent);
QV_STANDIN_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
QV_STANDIN_API BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
QV_STANDIN_API HWND SetFocus(HWND window);
QV_STANDIN_API BOOL GetClientRect(HWND window, RECT* rect);
QV_STANDIN_API LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
QV_STANDIN_API LONG_PTR GetWindowLongPtrW(HWND window, int index);
QV_STANDIN_API HMONITOR MonitorFromPoint(POINT point, DWORD flags);
QV_STANDIN_API HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
QV_STANDIN_API HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
QV_STANDIN_API HMODULE GetModuleHandleW(LPCWSTR name);
QV_STANDIN_API HMODULE LoadLibraryA(LPCSTR name);
QV_STANDIN_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
QV_STANDIN_API BOOL FreeLibrary(HMODULE module);

QV_STANDIN_API BOOL GetMessageW(MSG* msg, HWND window, UINT filter_min, UINT filter_max);
QV_STANDIN_API BOOL TranslateMessage(const MSG* msg);
QV_STANDIN_API LRESULT DispatchMessageW(const MSG* msg);
QV_STANDIN_API BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
QV_STANDIN_API void PostQuitMessage(int exit_code);

/* Returns its error code directly and does not set GetLastError. Null data with a data_size asks
   for the size only. Pass sizeof(DWORD) rather than 4: DWORD is unsigned long, 8 bytes on 64-bit
   Linux, and a smaller size yields ERROR_MORE_DATA. */
QV_STANDIN_API LSTATUS RegGetValueW(HKEY key, LPCWSTR sub_key, LPCWSTR value, DWORD flags, DWORD* type, void* data,
                                    DWORD* data_size);
QV_STANDIN_API HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size);

QV_STANDIN_API BOOL AttachConsole(DWORD process_id);
/* Only records which file or terminal is the console; the streams move there when freopen_s opens
   "CONOUT$", which fails with ENOENT before this call has succeeded. */
QV_STANDIN_API BOOL AllocConsole(void);
QV_STANDIN_API BOOL IsDebuggerPresent(void);
/* "CONOUT$" names the console opened by AllocConsole. */
QV_STANDIN_API int freopen_s(FILE** result, const char* path, const char* mode, FILE* stream);

QV_STANDIN_API HRESULT CoInitializeEx(LPVOID reserved, DWORD apartment);
QV_STANDIN_API void CoUninitialize(void);

QV_STANDIN_API LPWSTR GetCommandLineW(void);
/* The pointer table and all strings share one block, so a single LocalFree of the result releases
   everything. The line "app" "a b" c, quotes included, gives argc 3 with app, a b and c. */
QV_STANDIN_API LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* argc);
QV_STANDIN_API HLOCAL LocalFree(HLOCAL memory);
/* An out_size of 0 returns the bytes needed. A negative wide_length includes the terminator, so a
   lone U+00E9 needs 3 bytes; with an explicit length no terminator is added. A return of 0 means
   failure. */
QV_STANDIN_API int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR wide, int wide_length, LPSTR out,
                                       int out_size, LPCSTR default_char, BOOL* used_default_char);
/* A successful conversion leaves the old value in place, so read this only after a call has
   reported failure. */
QV_STANDIN_API DWORD GetLastError(void);

/* Defined by the host program; the stand-in's main calls it. */
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show_command);

#ifdef __cplusplus
}
#endif

#endif /* QV_WIN32_STANDIN_API_H_ */
