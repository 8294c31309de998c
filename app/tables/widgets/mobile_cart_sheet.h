// The narrow screen's bill: the cart panel in a full-height bottom sheet,
// opened from the bottom cart bar and redrawn with the screen while open.
#pragma once

#include <memory>

namespace qv {
class PosScreenState;
}

namespace qv::tables {

// Opens the sheet over the screen and returns at once.
void showMobileCartModal(std::shared_ptr<PosScreenState> s);

}  // namespace qv::tables
