// The log category of the kitchen screen.
#pragma once

#include <QLoggingCategory>

namespace qv::kitchen {
Q_DECLARE_LOGGING_CATEGORY(lcKitchen)
}
