/*
 * Defines the logging category that settings code writes its warnings to.
 */
#include "settings/settings_log.h"

Q_LOGGING_CATEGORY(lcSettings, "qv.settings")
