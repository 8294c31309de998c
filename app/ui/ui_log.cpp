/*
 * Defines the lcUi logging category, which reports under the name qv.ui.
 */
#include "ui/ui_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcUi, "qv.ui")
}
