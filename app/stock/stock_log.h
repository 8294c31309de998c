// The stock folder's log category (the product stock screens).
#pragma once

#include <QLoggingCategory>

namespace qv::stock {
Q_DECLARE_LOGGING_CATEGORY(lcStock)
}
