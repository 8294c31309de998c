// Registers the settings screens with the screen list: the store settings
// (route, first-screen name, permission, drawer entry) and the theme page
// (route, permission, the drawer's extras). The shell's installProgramHooks
// calls it once.
#pragma once

namespace qv {

void installSettings();

}  // namespace qv
