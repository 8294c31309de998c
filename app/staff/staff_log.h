// The log category of the profile, account and staff screens.
#pragma once

#include <QLoggingCategory>

namespace qv {
Q_DECLARE_LOGGING_CATEGORY(lcStaff)
}
