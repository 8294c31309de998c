/*
 * Defines the one logging category object that the header declares.
 */
#include "ingredients/ingredients_log.h"

namespace qv::ingredients {
Q_LOGGING_CATEGORY(lcIngredients, "qv.ingredients")
}
