// The ingredients folder's log category (ingredient list, editor, history,
// recipes).
#pragma once

#include <QLoggingCategory>

namespace qv::ingredients {
Q_DECLARE_LOGGING_CATEGORY(lcIngredients)
}
