// The log category of the store set-up and the onboarding wizard.
#pragma once

#include <QLoggingCategory>

namespace qv::onboarding {
Q_DECLARE_LOGGING_CATEGORY(lcOnboarding)
}
