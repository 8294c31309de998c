/*
 * Defines the logging category that lcRetail names, under "qv.retail".
 */
#include "retail/retail_log.h"

namespace qv::retail {
Q_LOGGING_CATEGORY(lcRetail, "qv.retail")
}
