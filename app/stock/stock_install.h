// Registers the stock screens with the screen list: the hub on "/inventory"
// (with its drawer entry), goods-in and adjustments, and the product stock
// balance a first screen may be. The shell's installProgramHooks calls it
// once.
#pragma once

namespace qv {

void installStock();

}  // namespace qv
