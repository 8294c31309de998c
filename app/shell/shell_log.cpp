/*
 * Defines the one category object behind every shell log line.
 */
#include "shell/shell_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcShell, "qv.shell")
}
