/*
 * Describes the POS screen to the screen registry in a single registration: how it is built by
 * route or by name, the permission it needs, its drawer entry and the rule for landing on it
 * first.
 */
#include "pos/pos_install.h"

#include "account/permission_route_helper.h"
#include "pos/pos_screen.h"
#include "ui/screen_registry.h"

namespace qv {

void installPos() {
  registerScreen({
      .route = QStringLiteral("/pos"),
      .screen = QStringLiteral("PosScreen"),
      .permission = QStringLiteral("pos"),
      .drawer = DrawerEntry{.key = QStringLiteral("pos"),
                            .text = QStringLiteral("คิดเงิน (POS)"),
                            .icon = QStringLiteral("🖥"),
                            .order = 10,
                            .tourKey = QStringLiteral("pos")},
      .build = [](const QVariant&) -> QWidget* { return new PosScreenRoute; },
      .buildByName = [](const QVariantMap& params) -> QWidget* {
        // A missing "brandId" arrives as an empty string, since toString on an invalid value gives
        // one.
        return new PosScreen(params.value("brandId").toString());
      },
      // The owner and an account holding every key ("*") may land here too.
      .firstScreen = FirstScreen{.rank = 10, .allows = PermissionRouteHelper::hasPosPermission, .storeInParams = true},
  });
}

}  // namespace qv
