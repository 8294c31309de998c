/*
 * Defines the logging category; "qv.onboarding" is the name filter rules match.
 */
#include "onboarding/onboarding_log.h"

namespace qv::onboarding {
Q_LOGGING_CATEGORY(lcOnboarding, "qv.onboarding")
}
