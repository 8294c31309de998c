// The POS screen filled from what earlier refreshes stored on this device.
#include "screens/pos_screen.h"

namespace qv {

QCoro::Task<> PosScreenState::loadCachedPosData() { co_return; }

}  // namespace qv
