/*
 * Fills the screen registry with the stock screens, all of them under the one "inventory"
 * permission. Only the hub brings a drawer entry. Adjustment and goods-in are registered with a
 * route alone, while the balance has no route: it is built by name from a parameter map and can
 * serve as a first screen.
 */
#include "stock/stock_install.h"

#include "stock/inventory_screen.h"
#include "stock/widgets/stock_draft_screen.h"
#include "stock/widgets/stock_report_screens.h"
#include "ui/screen_registry.h"

namespace qv {

void installStock() {
  const QString permission = QStringLiteral("inventory");
  registerScreen({
      .route = QStringLiteral("/inventory"),
      .screen = QStringLiteral("InventoryScreen"),
      .permission = permission,
      .drawer = DrawerEntry{.key = QStringLiteral("inventory"),
                            .text = QStringLiteral("ระบบคลังสินค้า"),
                            .icon = QStringLiteral("📦"),
                            .order = 120,
                            .place = DrawerPlace::manage,
                            .tourKey = QStringLiteral("inventory")},
      .build = [](const QVariant&) -> QWidget* { return new stock::InventoryScreen; },
  });
  registerScreen({
      .route = QStringLiteral("/adjustment"),
      .permission = permission,
      .build = [](const QVariant&) -> QWidget* { return new stock::StockAdjustmentScreen; },
  });
  registerScreen({
      .route = QStringLiteral("/receive"),
      .permission = permission,
      .build = [](const QVariant&) -> QWidget* { return new stock::ReceiveStockScreen; },
  });
  registerScreen({
      .screen = QStringLiteral("StockBalanceScreen"),
      .buildByName = [](const QVariantMap& params) -> QWidget* {
        // A call without initialFilter gets "all", the key applyFilter takes as no status filter;
        // the first-screen entry below passes the same value.
        return new stock::StockBalanceScreen(params.value("initialFilter", QStringLiteral("all")).toString());
      },
      .firstScreen = FirstScreen{.rank = 50, .permissions = {permission}, .params = {{"initialFilter", "all"}}},
  });
}

}  // namespace qv
