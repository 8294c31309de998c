/*
 * Defines the logging category that the checkout's messages are written under.
 */
#include "checkout/checkout_log.h"

namespace qv {
Q_LOGGING_CATEGORY(lcCheckout, "qv.checkout")
}
