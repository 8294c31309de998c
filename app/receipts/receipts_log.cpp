/*
 * Gives the category declared in the header its one definition.
 */
#include "receipts/receipts_log.h"

namespace qv::receipts {
Q_LOGGING_CATEGORY(lcReceipts, "qv.receipts")
}
