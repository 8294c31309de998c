// The retail folder's log category (discounts, banners, retail goods).
#pragma once

#include <QLoggingCategory>

namespace qv::retail {
Q_DECLARE_LOGGING_CATEGORY(lcRetail)
}
