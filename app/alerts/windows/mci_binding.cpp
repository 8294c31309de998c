#include "alerts/windows/mci_binding.h"

#include <windows.h>

namespace qv::win32 {

namespace {

// mciSendStringW: command, return buffer, its length, callback window.
using SendString = DWORD(WINAPI*)(LPCWSTR, LPWSTR, UINT, HWND);

HMODULE g_library = nullptr;
SendString g_send = nullptr;

}  // namespace

bool bindMci(std::string* error) {
  if (g_library) return g_send != nullptr;
  g_library = LoadLibraryW(L"winmm.dll");
  if (!g_library) {
    if (error) *error = "winmm.dll could not be opened (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  const FARPROC found = GetProcAddress(g_library, "mciSendStringW");
  g_send = reinterpret_cast<SendString>(reinterpret_cast<void*>(found));
  if (!g_send && error) *error = "winmm.dll has no mciSendStringW";
  return g_send != nullptr;
}

int sendMciString(const std::u16string& command) {
  if (!bindMci(nullptr)) return -1;
  // The command as the zero-terminated wide text the function takes.
  std::wstring text(command.begin(), command.end());
  return static_cast<int>(g_send(text.c_str(), nullptr, 0, nullptr));
}

}  // namespace qv::win32
