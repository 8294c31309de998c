// The menu side's log category.
#pragma once

#include <QLoggingCategory>

namespace qv::menu {
Q_DECLARE_LOGGING_CATEGORY(lcMenu)
}
