/*
 * Fills in the POS title hook and one screen record, both made of callbacks, so no dashboard
 * widget is created during this call.
 */
#include "dashboard/dashboard_install.h"

#include "core/start_detached.h"
#include "dashboard/widgets/dashboard_screen.h"
#include "dashboard/widgets/today_sales_summary_modal.h"
#include "pos/pos_screen.h"
#include "ui/screen_registry.h"

namespace qv::dashboard {

void installDashboard() {
  PosScreenState::hooks().billTitleTapped = [](QWidget* context, std::function<QString(double)> formatCurrency) {
    // The hook returns nothing that could be awaited, so the dialog's task is detached; an error
    // escaping it reaches the uncaught-error hook.
    startDetached(TodaySalesSummaryModal::show(context, std::move(formatCurrency)));
  };
  registerScreen({
      .route = QStringLiteral("/dashboard"),
      .screen = QStringLiteral("DashboardScreen"),
      .permission = QStringLiteral("dashboard"),
      .drawer = DrawerEntry{.key = QStringLiteral("dashboard"),
                            .text = QStringLiteral("Dashboard"),
                            .icon = QStringLiteral("📊"),
                            .order = 110,
                            .place = DrawerPlace::manage,
                            .tourKey = QStringLiteral("dashboard")},
      .build = [](const QVariant&) -> QWidget* { return new DashboardScreen; },
      .firstScreen = FirstScreen{.rank = 30, .permissions = {QStringLiteral("dashboard")}},
  });
}

}  // namespace qv::dashboard
