// The screens of this folder by route and class name, for the shell's route
// table and screen builder.
#pragma once

#include <QString>
#include <QVariantMap>

class QWidget;

namespace qv {

// "/initial_setup" and "/onboarding"; nullptr for any other route.
QWidget* buildOnboardingRoute(const QString& route);
// "InitialStoreSetupScreen" with its inputs; nullptr for any other.
QWidget* buildOnboardingScreen(const QString& screen, const QVariantMap& params);

}  // namespace qv
