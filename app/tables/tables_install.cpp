/*
 * Registers the table management screen and connects the table and held-bill flows to the POS
 * screen. The hooks on PosScreenState serve product and line changes, while attach fills the
 * view's callbacks when a screen starts and detach empties them when it is disposed. The callbacks
 * hold the state weakly and check it when they fire, then hand the flow a shared pointer.
 */
#include "tables/tables_install.h"

#include <QPointer>

#include "cart/bill_lines.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "pos/pos_screen.h"
#include "pos/pos_screen_ui.h"
#include "tables/bill_cancel_flow.h"
#include "tables/held_bills_flow.h"
#include "tables/leave_table_flow.h"
#include "tables/table_actions_flow.h"
#include "tables/table_bill_flow.h"
#include "tables/widgets/mobile_cart_sheet.h"
#include "tables/widgets/table_management_screen.h"
#include "ui/screen_registry.h"

namespace qv {

namespace {

// Cancels the chosen lines first, then looks at what is left of the bill to decide whether the
// whole order goes too.
QCoro::Task<> removeTableLines(std::shared_ptr<PosScreenState> s, QList<int> indexes) {
  auto cancelling = tables::BillCancelFlow::onCancelTableOrderMultipleItemsClick(s, indexes);
  co_await std::move(cancelling);
  // The screen may have closed or the table bill been dropped during the wait, so both are checked
  // again before the order is read.
  if (!s->mounted() || !s->bill.selectedTableOrder) co_return;
  // A table bill with nothing live left is cancelled as a whole.
  for (const QVariant& v : read::list(s->bill.selectedTableOrder->value("order_items")))
    if (v.typeId() == QMetaType::QVariantMap && !cart::isCancelledItem(v.toMap())) co_return;
  auto whole = tables::BillCancelFlow::onCancelOrderClick(s, true);
  co_await std::move(whole);
}

void attach(PosScreenState& state) {
  PosScreen* screen = state.screen();
  if (!screen || !screen->view()) return;
  PosScreenView* view = screen->view();
  // The view keeps these callbacks, so they hold the state through a QPointer, which turns null
  // when the state is destroyed and does not keep it alive.
  QPointer<PosScreenState> guard(&state);
  // Each action starts on the state that is still shown, or nothing.
  const auto run = [guard](auto op) {
    return [guard, op] {
      // The shared pointer passed to the flow keeps the state alive for as long as the flow holds
      // it, even if the screen closes meanwhile.
      if (guard && guard->mounted()) startDetached(op(guard->shared_from_this()));
    };
  };
  view->onOpenTableSelector = run([](auto s) { return tables::TableActionsFlow::openTableSelector(s); });
  view->onSwitchToWalkIn = run([](auto s) { return tables::LeaveTableFlow::switchFromTableToWalkIn(s); });
  view->onOpenCartSheet = [guard] {
    if (guard && guard->mounted()) tables::showMobileCartModal(guard->shared_from_this());
  };
  // The bill is read at the time of the call, so the offered actions follow its current state.
  // Actions that do not apply are left as they came in, not cleared.
  view->decorateCartPanel = [guard, run](ui::CartPanel::Params& cp) {
    if (!guard) return;
    const PosScreenState& s = *guard;
    const bool table = s.bill.selectedTableOrder.has_value();
    const bool hasItems = s.bill.totalItems() > 0;
    if (table) {
      // The wrapper awaits the parking and drops any result, giving startDetached a plain task. It
      // captures nothing, and `st` is copied into the coroutine's frame, so it does not depend on
      // the lambda living on.
      cp.onParkTableOrder = run([](auto st) -> QCoro::Task<> {
        auto parking = tables::TableBillFlow::saveAndParkTableOrder(st);
        co_await std::move(parking);
      });
      // The table bill's delete menu belongs to the table overview.
      if (s.bill.posMode == QLatin1String("tables"))
        cp.onCancelTableBill = run([](auto st) { return tables::BillCancelFlow::onCancelOrderClick(st, false); });
      cp.onMoveTable =
          run([](auto st) { return tables::TableActionsFlow::showTableActionDialog(st, QStringLiteral("move")); });
      cp.onMergeTable =
          run([](auto st) { return tables::TableActionsFlow::showTableActionDialog(st, QStringLiteral("merge")); });
    } else if (s.bill.posMode == QLatin1String("pos")) {
      if (!s.bill.cartLines.isEmpty()) {
        cp.onAssignToTable = run([](auto st) { return tables::TableBillFlow::assignCurrentCartToTable(st); });
        cp.onCancelWalkInBill = run([](auto st) { return tables::BillCancelFlow::onCancelOrderClick(st, false); });
      }
      // This callback takes an argument, which those made by `run` do not, so it repeats the same
      // guard by hand.
      cp.onSmartHold = [guard](int mode) {
        if (guard && guard->mounted())
          startDetached(tables::HeldBillsFlow::handleSmartHoldAction(guard->shared_from_this(), mode));
      };
    }
    if (hasItems) {
      cp.onPrintKitchenTicket = run([](auto st) { return tables::TableBillFlow::printCurrentKitchenOrder(st); });
      cp.onSplitBill = run([](auto st) { return tables::TableActionsFlow::showSplitBillDialog(st); });
    }
  };
}

// Undoes attach: the four callbacks set there are emptied here, so one added there needs its line
// here as well.
void detach(PosScreenState& state) {
  PosScreen* screen = state.screen();
  if (!screen || !screen->view()) return;
  PosScreenView* view = screen->view();
  view->onOpenTableSelector = nullptr;
  view->onSwitchToWalkIn = nullptr;
  view->onOpenCartSheet = nullptr;
  view->decorateCartPanel = nullptr;
}

}  // namespace

void installTables() {
  registerScreen({
      .route = QStringLiteral("/table"),
      .screen = QStringLiteral("TableManagementScreen"),
      .permission = QStringLiteral("table"),
      .drawer = DrawerEntry{.key = QStringLiteral("table"),
                            .text = QStringLiteral("จัดการโต๊ะ"),
                            .icon = QStringLiteral("🪑"),
                            .order = 150,
                            .place = DrawerPlace::products,
                            .tourKey = QStringLiteral("table")},
      .build = [](const QVariant&) -> QWidget* { return new tables::TableManagementScreen; },
      .firstScreen = FirstScreen{.rank = 80, .permissions = {QStringLiteral("table")}, .params = {{"flag", false}}},
  });
  PosHooks& hooks = PosScreenState::hooks();
  // Adding a product runs at once on the reference. The two hooks below return tasks that can
  // outlast the call, so they take a shared pointer instead.
  hooks.addToTableBill = [](PosScreenState& s, const QVariantMap& product, const QVariantMap& price) {
    tables::TableBillFlow::addToTableBill(s, product, price);
  };
  hooks.removeTableLines = [](PosScreenState& s, QList<int> indexes) {
    return removeTableLines(s.shared_from_this(), std::move(indexes));
  };
  hooks.editTableLineOptions = [](PosScreenState& s, int index) {
    return tables::TableBillFlow::onCustomizeTableLine(s.shared_from_this(), index);
  };
  // The hooks above are assigned, so a repeated call just replaces them, but the lists below grow.
  // Without this flag a second call would run attach and detach twice per screen.
  static bool attached = false;
  if (attached) return;
  attached = true;
  hooks.screenStarted.push_back(attach);
  hooks.screenDisposed.push_back(detach);
}

}  // namespace qv
