// The log category of the sales dashboard and its lists.
#pragma once

#include <QLoggingCategory>

namespace qv::dashboard {
Q_DECLARE_LOGGING_CATEGORY(lcDashboard)
}
