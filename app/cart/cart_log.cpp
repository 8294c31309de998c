/*
 * Defines the qv.cart log category that product option decoding warns through.
 */
#include "cart/cart_log.h"

namespace qv::cart {
Q_LOGGING_CATEGORY(lcCart, "qv.cart")
}
