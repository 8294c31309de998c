/*
 * Registers the kitchen screen with the screen registry under the route /kitchen, with its
 * permission, drawer entry and two builders. It has to run before anything looks that route up.
 */
#include "kitchen/kitchen_install.h"

#include "kitchen/widgets/kitchen_screen.h"
#include "ui/screen_registry.h"

namespace qv {

void installKitchen() {
  registerScreen({
      .route = QStringLiteral("/kitchen"),
      .screen = QStringLiteral("KitchenScreen"),
      .permission = QStringLiteral("kitchen"),
      .drawer = DrawerEntry{.key = QStringLiteral("kitchen"),
                            .text = QStringLiteral("ออเดอร์ (ครัว)"),
                            .icon = QStringLiteral("🛎"),
                            .order = 20,
                            .tourKey = QStringLiteral("kitchen")},
      .build = [](const QVariant&) -> QWidget* { return new kitchen::KitchenScreenRoute; },
      .buildByName = [](const QVariantMap& params) -> QWidget* {
        // Without a brandId in params, value() gives an invalid QVariant and the screen receives
        // an empty string.
        return new kitchen::KitchenScreen(params.value("brandId").toString());
      },
      .firstScreen = FirstScreen{.rank = 20, .permissions = {QStringLiteral("kitchen")}, .storeInParams = true},
  });
}

}  // namespace qv
