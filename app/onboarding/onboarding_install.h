// Registers this folder's screens with the screen list: the first-store
// set-up on "/initial_setup" (also by name, with its inputs) and the wizard
// on "/onboarding". The shell's installProgramHooks calls it once.
#pragma once

namespace qv {

void installOnboarding();

}  // namespace qv
