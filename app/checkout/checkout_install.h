// Registers the pay flow with the POS screen (its pay button) and wires the
// checkout's dialogs. The shell's installProgramHooks calls it once.
#pragma once

namespace qv {

void installCheckout();

}  // namespace qv
