/*
 * Defines the POS log category, which logging filter rules address as "qv.pos".
 */
#include "pos/pos_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcPos, "qv.pos")
}
