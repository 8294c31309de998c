/*
 * Defines the lcStock category, whose messages are filtered under the name "qv.stock".
 */
#include "stock/stock_log.h"

namespace qv::stock {
Q_LOGGING_CATEGORY(lcStock, "qv.stock")
}
