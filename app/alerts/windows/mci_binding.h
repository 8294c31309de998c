// The Windows multimedia command-string interface: winmm.dll's
// mciSendStringW, bound at the first command and kept for the run. Built
// into the program on Windows only; elsewhere the alert-sound player sends
// the same commands to its own interpreter. The host tests compile it
// against the Windows headers (mingw-w64), so it is checked on every build
// machine that has them.
#pragma once

#include <string>

namespace qv::win32 {

// Opens the library and looks up the function once. A library that cannot
// be opened is tried again at the next call; one that opens without the
// function is kept, and no later call tries again. False while no function
// is bound; *error (when given) says why the first time it fails.
bool bindMci(std::string* error);

// The function's result for the command (sent with no return buffer and no
// callback window), or -1 when no function is bound.
int sendMciString(const std::u16string& command);

}  // namespace qv::win32
