// Registers the POS screen with the screen list (its route, first-screen
// name, permission and drawer entry). The shell's installProgramHooks calls
// it once.
#pragma once

namespace qv {

void installPos();

}  // namespace qv
