// The log category of order alerts and sounds.
#pragma once

#include <QLoggingCategory>

namespace qv {
Q_DECLARE_LOGGING_CATEGORY(lcAlerts)
}
