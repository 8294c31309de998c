// Registers the retail screens with the screen list: the master products,
// the discounts and the store's banners, each with its route, first-screen
// name, permission and drawer entry; and the retail editor with the quick
// add's hook. The shell's installProgramHooks calls it once.
#pragma once

namespace qv {

void installRetail();

}  // namespace qv
