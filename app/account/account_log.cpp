/*
 * Defines the logging category once, for the header's declaration to refer to.
 */
#include "account/account_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcAccount, "qv.account")
}
