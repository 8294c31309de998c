/*
 * Defines the logging category under which the alert code writes.
 */
#include "alerts/alerts_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcAlerts, "qv.alerts")
}
