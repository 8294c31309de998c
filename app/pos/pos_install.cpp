#include "pos/pos_install.h"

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
        return new PosScreen(params.value("brandId").toString());
      },
  });
}

}  // namespace qv
