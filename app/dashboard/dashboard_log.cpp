/*
 * Defines the category that the header declares, under its filter name.
 */
#include "dashboard/dashboard_log.h"

namespace qv::dashboard {
Q_LOGGING_CATEGORY(lcDashboard, "qv.dashboard")
}
