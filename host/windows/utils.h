#ifndef QUORVANE_HOST_UTILS_H_
#define QUORVANE_HOST_UTILS_H_

#include <string>
#include <vector>

// Opens a new console for this process and routes the standard streams to it
// (used when running under a debugger without a parent console).
void CreateAndAttachConsole();

// The UTF-8 text of a UTF-16 text; empty when it is null, empty or not valid
// UTF-16 (an unpaired surrogate).
std::string Utf8FromUtf16(const wchar_t* utf16_string);

// The process's command-line arguments after the program name, as UTF-8.
std::vector<std::string> GetCommandLineArguments();

#endif  // QUORVANE_HOST_UTILS_H_
