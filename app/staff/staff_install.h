// Registers the staff folder's screens with the screen list: the profile on
// "/profile" (open to everyone) and the staff management on "/staff". The
// shell's installProgramHooks calls it once.
#pragma once

namespace qv {

void installStaff();

}  // namespace qv
