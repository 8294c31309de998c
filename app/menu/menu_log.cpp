/*
 * Defines the Qt logging category lcMenu, filtered by the name qv.menu.
 */
#include "menu/menu_log.h"

namespace qv::menu {
Q_LOGGING_CATEGORY(lcMenu, "qv.menu")
}
