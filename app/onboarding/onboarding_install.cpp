/*
 * Gives the screen list a builder for each onboarding page, so a page is created only when its
 * builder is called. The set-up screen has two: one opens it with no inputs, the other reads them
 * from a parameter map.
 */
#include "onboarding/onboarding_install.h"

#include "onboarding/widgets/initial_store_setup_screen.h"
#include "onboarding/widgets/onboarding_wizard_screen.h"
#include "ui/screen_registry.h"

namespace qv {

void installOnboarding() {
  registerScreen({
      .route = QStringLiteral("/initial_setup"),
      .screen = QStringLiteral("InitialStoreSetupScreen"),
      .build = [](const QVariant&) -> QWidget* { return new onboarding::InitialStoreSetupScreen({}); },
      .buildByName = [](const QVariantMap& params) -> QWidget* {
        // Parameters missing from the map become unset inputs, not empty texts.
        auto* page = new onboarding::InitialStoreSetupScreen(onboarding::SetupInputs::fromParams(params));
        // What it was opened with, as a first screen's params are read back.
        page->setProperty("screenParams", params);
        return page;
      },
  });
  registerScreen({
      .route = QStringLiteral("/onboarding"),
      .build = [](const QVariant&) -> QWidget* { return new onboarding::OnboardingWizardScreen; },
  });
}

}  // namespace qv
