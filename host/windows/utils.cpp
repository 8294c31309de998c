/*
 * Helpers for program start: one opens a console, the others split the process command line and
 * turn each piece into UTF-8, with an empty string as the answer to text that cannot be converted.
 */
#include "utils.h"

// <windows.h> comes first: the other system headers build on it.
#include <windows.h>

#include <io.h>
#include <shellapi.h>
#include <stdio.h>

#include <cwchar>
#include <iostream>

#include "quorvane_engine.h"

void CreateAndAttachConsole() {
  // AllocConsole fails when the process already has a console; the streams then stay as they are.
  if (!::AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout)) {
    _dup2(_fileno(stdout), 1);
  }
  if (freopen_s(&unused, "CONOUT$", "w", stderr)) {
    _dup2(_fileno(stdout), 2);
  }
  std::ios::sync_with_stdio();
  QvDesktopResyncOutputStreams();
}

std::vector<std::string> GetCommandLineArguments() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv == nullptr) return {};

  // An argument that is not valid UTF-16 is kept as an empty string, so later ones hold their
  // positions.
  std::vector<std::string> arguments;
  // The first entry is the program itself.
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8FromUtf16(argv[i]));
  ::LocalFree(argv);
  return arguments;
}

std::string Utf8FromUtf16(const wchar_t* utf16_string) {
  if (utf16_string == nullptr) return std::string();
  const size_t input_length = std::wcslen(utf16_string);
  if (input_length == 0 || input_length > 0x7fffffff) return std::string();
  const int length = static_cast<int>(input_length);

  // With no buffer this call only measures: the two units of "é€" need 2 + 3 = 5 bytes. The
  // explicit length leaves out the terminator, so none is counted or written.
  const int target_length =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, length, nullptr, 0, nullptr, nullptr);
  if (target_length <= 0) return std::string();
  std::string utf8_string(static_cast<size_t>(target_length), '\0');
  const int converted = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16_string, length, utf8_string.data(),
                                              target_length, nullptr, nullptr);
  if (converted != target_length) return std::string();
  return utf8_string;
}
