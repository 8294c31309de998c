/*
 * Defines the logging category that the header declares, named qv.staff.
 */
#include "staff/staff_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcStaff, "qv.staff")
}
