/*
 * Defines the logging category that the kitchen code writes to.
 */
#include "kitchen/kitchen_log.h"

namespace qv::kitchen {
Q_LOGGING_CATEGORY(lcKitchen, "qv.kitchen")
}
