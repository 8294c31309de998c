// Registers the sign-in page with the screen list: "/login" and "/setup"
// (the page opened on its profile step), both open to everyone. The shell's
// installProgramHooks calls it once.
#pragma once

namespace qv {

void installAccount();

}  // namespace qv
