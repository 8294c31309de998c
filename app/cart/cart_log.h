// The bill's log category.
#pragma once

#include <QLoggingCategory>

namespace qv::cart {
Q_DECLARE_LOGGING_CATEGORY(lcCart)
}
