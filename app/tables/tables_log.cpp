/*
 * Defines the logging category lcTables under the name "qv.tables", by which its messages can be
 * filtered.
 */
#include "tables/tables_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcTables, "qv.tables")
}
