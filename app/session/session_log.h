// The log category of the session and its services.
#pragma once

#include <QLoggingCategory>

namespace qv {
Q_DECLARE_LOGGING_CATEGORY(lcSession)
}
