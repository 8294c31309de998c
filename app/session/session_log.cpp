/*
 * Defines the logging category shared by the session code, named "qv.session".
 */
#include "session/session_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcSession, "qv.session")
}
