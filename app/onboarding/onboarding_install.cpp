#include "onboarding/onboarding_install.h"

#include "onboarding/widgets/initial_store_setup_screen.h"
#include "onboarding/widgets/onboarding_wizard_screen.h"

namespace qv {

QWidget* buildOnboardingRoute(const QString& route) {
  if (route == QLatin1String("/initial_setup")) return new onboarding::InitialStoreSetupScreen({});
  if (route == QLatin1String("/onboarding")) return new onboarding::OnboardingWizardScreen;
  return nullptr;
}

QWidget* buildOnboardingScreen(const QString& screen, const QVariantMap& params) {
  if (screen == QLatin1String("InitialStoreSetupScreen")) {
    auto* page = new onboarding::InitialStoreSetupScreen(onboarding::SetupInputs::fromParams(params));
    // What it was opened with, as a first screen's params are read back.
    page->setProperty("screenParams", params);
    return page;
  }
  return nullptr;
}

}  // namespace qv
