// The log category of sign-in and accounts.
#pragma once

#include <QLoggingCategory>

namespace qv {
Q_DECLARE_LOGGING_CATEGORY(lcAccount)
}
