/*
 * Defines the logging category under which the local database code reports, named qv.data for
 * filter rules.
 */
#include "data/data_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcData, "qv.data")
}
