/*
 * Defines the logging category that the header declares, under "qv.core".
 */
#include "core/core_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcCore, "qv.core")
}
