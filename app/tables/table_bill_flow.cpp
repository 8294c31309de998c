/*
 * Keeps one table bill on the screen, in bill.selectedTableOrder, and carries it from the picked
 * table to local rows and then to the backend. Opening, selecting, adding and assigning change
 * that map inside setState; the auto-save writes it as it stands, while a park writes it together
 * with a queue entry, takes it off the screen and starts the kitchen ticket and the send. Cart
 * lines that join a table bring the walk-in draft's id along, so the draft's rows go in the
 * table's own write; after a failed park the id waits in draftsToRelease. The bill can change
 * during a co_await, so the longer flows work on copies or look it up again afterwards.
 */
#include "tables/table_bill_flow.h"

#include <QDateTime>
#include <QPointer>
#include <exception>
#include <stdexcept>

#include "alerts/pos_sound_service.h"
#include "cart/bill_lines.h"
#include "cart/line_pricing.h"
#include "cart/walk_in_bill.h"
#include "checkout/payment_records.h"
#include "checkout/receipt_preview.h"
#include "core/clock.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/table_group_rows.h"
#include "data/sync/sync_manager.h"
#include "net/api_service.h"
#include "pos/pos_printing.h"
#include "pos/pos_screen.h"
#include "session/preference_store.h"
#include "tables/table_flow_parts.h"
#include "tables/table_order_rules.h"
#include "tables/table_order_store.h"
#include "tables/tables_dialogs.h"
#include "tables/tables_log.h"

namespace qv::tables {

namespace {

// Raised when sendParkedOrder starts and lowered at its very end, so it stays above zero until the
// notification is finished too, not just the post to the backend.
int tableSendsInFlight = 0;

// Counts units, not lines, and a line without a readable qty counts as one: a line with qty 2 and
// a line with none give 3.
int itemCount(const QList<QVariantMap>& lines) {
  int n = 0;
  for (const QVariantMap& l : lines) n += int(read::integerOr(l.value("qty"), 1));
  return n;
}

// The sum is kept in whole satang and turned into baht once at the end, so no rounding error
// builds up from line to line: three lines of 1050 satang give 3150, which is 31.50 baht.
double walkInAmount(const QList<QVariantMap>& lines) {
  qint64 satang = 0;
  for (const QVariantMap& l : lines) satang += cart::lineTotalSatang(l, false);
  return CurrencyHelper::fromSatang(satang);
}

// Local wall-clock time without an offset, for the kitchen ticket that people read. The stored
// rows take their times from cart::isoNowUtc instead.
QString localNowText() { return nowUtc().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

// Releases the walk-in draft from the screen; its rows go with the caller's
// table write.
std::optional<QString> takeWalkInDraft(PosScreenState& s) {
  // The id is copied before the reset and is empty when no draft was held. Once this returns, the
  // screen no longer knows the draft, so the caller has to hand the id to a save or the draft's
  // rows stay behind.
  std::optional<QString> id = s.bill.walkInDraftOrderId;
  s.bill.walkInDraftOrderId.reset();
  return id;
}

}  // namespace

int TableBillFlow::backgroundSendsInFlight() { return tableSendsInFlight; }

// ------------------------------------------------------------------ opening

QVariantMap TableBillFlow::newTableOrder(const QVariantMap& table, const QList<QVariantMap>& carried) {
  // The id is made before the lines because each line is built with the id of the order it belongs
  // to. Nothing is stored here; the map lives in memory until a caller saves it.
  const QString id = cart::newUuid();
  const QString now = cart::isoNowUtc();
  QVariantList lines;
  for (const QVariantMap& c : carried) lines << tables::tableLineFromCartLine(c, id, now);
  const QStringList tokens = checkout::tableTokens(table);
  // A missing table id or token becomes a null value, not an empty text. The total starts at 0.0
  // even when lines are carried in, since the saves work it out with PosBillState::orderTotal.
  return QVariantMap{
      {"id", id},
      {"table_id", read::absent(table.value("id")) ? QVariant() : QVariant(read::trimmed(table.value("id")))},
      {"table_label", flow::tableLabelOfPicked(table)},
      {"table_access_token", tokens.isEmpty() ? QVariant() : QVariant(tokens.first())},
      {"status", QStringLiteral("pending")},
      {"total_price", 0.0},
      {"type", QStringLiteral("table")},
      {"channel", QStringLiteral("staff_pos")},
      {"order_items", PosTablesState::consolidateLocalTableItems(lines)},
      {"is_local", true},
      {"created_at", now},
      {"updated_at", now}};
}

void TableBillFlow::openNewTableOrder(State s, QVariantMap table) {
  // The cart is copied before setState clears it. The order is built from this copy, and the tests
  // of carried below still tell whether lines were moved after cartLines is already empty.
  const QList<QVariantMap> carried = s->bill.cartLines;
  const QVariantMap order = newTableOrder(table, carried);
  std::optional<QString> released;
  s->setState([&] {
    if (!carried.isEmpty()) {
      // The cart is emptied, its draft released and the new bill selected in one setState, so the
      // lines are not shown in both bills or in neither.
      s->bill.cartLines.clear();
      released = takeWalkInDraft(*s);
    }
    s->bill.selectedTableOrder = order;
    s->bill.posMode = QStringLiteral("pos");
  });
  // Remembers which bill is active, even for a table opened without lines, which has no stored row
  // yet.
  PreferenceStore::instance().setString(flow::activeKey(*s), read::text(order.value("id")));
  const QString label = read::text(order.value("table_label"));
  if (!carried.isEmpty()) {
    // The table rows and the walk-in draft's removal go in one transaction,
    // so the lines are in one bill or the other whatever happens meanwhile.
    auto save = [](State st, std::optional<QString> draft, QVariantMap snapshot) -> QCoro::Task<> {
      try {
        const QString now = cart::isoNowUtc();
        QList<QVariantMap> rows;
        // Only the live lines are written, each as a row under the new order's id; cart::newUuid
        // is passed along as the source of row ids.
        for (const QVariantMap& l : flow::liveLinesOf(read::list(snapshot.value("order_items"))))
          rows << tables::autoSaveItemRow(l, read::text(snapshot.value("id")), now, cart::newUuid);
        OrderSave job;
        job.orderRow = tables::localOrderRow(snapshot, read::text(snapshot.value("id")), st->brandId(),
                                             PosBillState::orderTotal(snapshot), QStringLiteral("pending"), now);
        job.itemRows = rows;
        // Empty when the cart had no draft, in which case the save has no draft to remove.
        job.releaseDraftId = draft;
        auto writing = TableOrderStore::save(job);
        co_await std::move(writing);
      } catch (...) {
        qCWarning(lcTables).noquote() << "[POS] _autoSaveSelectedTableOrderToDb error: " +
                                             exceptionText(std::current_exception());
      }
    };
    // The coroutine gets all it uses as by-value parameters, which live in its own frame. A
    // captured variable would be gone with the lambda object when this function returns, while the
    // write may still be running.
    startDetached(save(s, released, order));
    s->showPosToast(QStringLiteral("ผูกรายการเข้าโต๊ะ ") + label + QStringLiteral(" เรียบร้อย"));
  } else {
    // A table opened empty writes no order row here; the first one comes from the auto-save once a
    // product is added.
    s->showPosToast(QStringLiteral("เปิดโต๊ะ ") + label + QStringLiteral(" (เลือกรายการอาหาร)"));
  }
}

// Ends in one of three ways: a table without a bill gets a new one, an unpaid bill is selected,
// and a bill found to be paid is announced, deselected and fetched afresh.
QCoro::Task<> TableBillFlow::selectExistingTableOrder(State s, QVariantMap table, bool addItems) {
  const QString tableId = read::trimmed(table.value("id"));
  std::optional<QVariantMap> group = flow::groupOfTable(*s, tableId);
  if (!group) {
    openNewTableOrder(s, table);
    co_return;
  }
  // Asked before the bill is selected, so that the cashier does not go on adding to a bill that
  // has been settled on another device.
  auto checking = s->checkIfOrderAlreadyPaid(*group);
  const bool paid = co_await std::move(checking);
  if (!paid) {
    const QString gid = read::text(group->value("id"));
    // An empty id is not stored, as it would overwrite the remembered bill with nothing.
    if (!gid.isEmpty()) PreferenceStore::instance().setString(flow::activeKey(*s), gid);
    group->insert("order_items", PosTablesState::consolidateLocalTableItems(read::list(group->value("order_items"))));
    // With addItems the screen goes to the product view to take more orders; without it the bill
    // is selected and the screen stays on the tables.
    s->setState([&] {
      s->bill.selectedTableOrder = group;
      s->bill.posMode = addItems ? QStringLiteral("pos") : QStringLiteral("tables");
    });
    if (addItems) s->showPosToast(QStringLiteral("เพิ่มรายการอาหารสำหรับโต๊ะ ") + read::text(group->value("table_label")));
    co_return;
  }
  if (!s->mounted()) co_return;
  s->showPosToast(
      QStringLiteral("โต๊ะ ") + read::text(table.value("label")) + QStringLiteral(" ชำระเงินเรียบร้อยแล้วโดยเครื่องอื่น"), true,
      {}, {}, QStringLiteral("check_circle_outline"));
  const QString identity = PosTablesState::tableIdentityForOrder(*group);
  s->setState([&] {
    // During the check the cashier may have selected another table. The selection is dropped only
    // when it belongs to the same table as the paid bill, so another table's bill is left alone.
    if (s->bill.selectedTableOrder && PosTablesState::tableIdentityForOrder(*s->bill.selectedTableOrder) == identity)
      s->bill.selectedTableOrder.reset();
  });
  startDetached(s->fetchPosData());
}

void TableBillFlow::addToTableBill(PosScreenState& st, const QVariantMap& product, const QVariantMap& linePrice) {
  if (!st.bill.selectedTableOrder) return;
  // The staff id put on the line is the user's UUID when there is one, otherwise the plain user
  // id.
  const QString staff =
      st.currentUserUuidOrNull().isNull() ? st.currentUserId() : st.currentUserUuidOrNull().toString();
  int index = -1;
  st.setState([&] {
    QVariantMap& order = *st.bill.selectedTableOrder;
    // The map hands out a copy of its list, so the changed list has to be inserted again below;
    // without that the added product would be lost.
    QVariantList lines = read::list(order.value("order_items"));
    index = tables::addProductToTableLines(lines, product, linePrice, read::text(order.value("id")), staff,
                                           cart::isoNowUtc());
    order.insert("order_items", lines);
  });
  // The detached save needs shared ownership of the screen state, which this reference alone does
  // not give; the shared pointer keeps the state alive until the write ends.
  startDetached(autoSaveSelectedTableOrderToDb(st.shared_from_this()));
  st.bill.triggerCartBounce(index);
}

// The index is trusted just long enough to read the line before the dialog opens. An index out of
// range, an entry that is not a map or a cancelled line ends the call without a message.
QCoro::Task<> TableBillFlow::onCustomizeTableLine(State s, int index) {
  if (!s->bill.selectedTableOrder) co_return;
  const QVariantList lines = read::list(s->bill.selectedTableOrder->value("order_items"));
  if (index < 0 || index >= lines.size() || lines[index].typeId() != QMetaType::QVariantMap) co_return;
  const QVariantMap line = lines[index].toMap();
  if (cart::isCancelledItem(line)) co_return;
  // A line without product_id is matched to the catalogue by its own id. A product that is no
  // longer in the list ends the call, since its options and prices cannot be looked up.
  const QString productKey =
      read::text(read::absent(line.value("product_id")) ? line.value("id") : line.value("product_id"));
  std::optional<QVariantMap> product;
  for (const QVariantMap& p : s->catalogue.productList)
    if (read::text(p.value("id")) == productKey) {
      product = p;
      break;
    }
  if (!product) co_return;
  const QList<QVariantMap> options = s->getProductOptions(*product);
  const QList<QVariantMap> toppingGroups = s->getToppingGroupsForProduct(*product);
  // A product counts as having sizes when its special or its jumbo price is valid. With no sizes,
  // options or topping groups there is nothing to choose, so the dialog is not opened.
  const bool sizes =
      cart::isValidPrice(product->value("price_special")) || cart::isValidPrice(product->value("price_jumbo"));
  if (!sizes && options.isEmpty() && toppingGroups.isEmpty()) co_return;
  QString oldVariant = read::trimmed(line.value("variant"));
  // An empty variant and "normal" mean the same size; the same default is applied to the dialog's
  // answer, so the price is not asked for an empty variant.
  if (oldVariant.isEmpty()) oldVariant = QStringLiteral("normal");
  // Taken before the dialog because the index can go stale: if the line at 3 is being customised
  // and the line at 1 is removed meanwhile, the key finds it again at 2.
  const QString key = tables::lineKey(line);
  const QVariant note = read::absent(line.value("note")) ? QVariant() : QVariant(read::text(line.value("note")));
  auto asking = s->askCustomisation(note, cart::decodeToppingsList(line.value("toppings_snapshot")), oldVariant,
                                    options, toppingGroups, *product);
  const std::optional<QVariantMap> result = co_await std::move(asking);
  // Stops when the dialog was dismissed, the screen is gone or the table bill was deselected while
  // the cashier was choosing.
  if (!result || !s->mounted() || !s->bill.selectedTableOrder) co_return;
  // The bill may have changed under the dialog: the line is found again.
  int at = -1;
  const QVariantList now = read::list(s->bill.selectedTableOrder->value("order_items"));
  // The first live line with the same key wins. An empty key matches nothing, and a line cancelled
  // or removed meanwhile leaves at at -1, so the choice is dropped rather than applied to a
  // neighbour.
  for (int i = 0; i < now.size() && at < 0; ++i)
    if (now[i].typeId() == QMetaType::QVariantMap && !key.isEmpty() && tables::lineKey(now[i].toMap()) == key &&
        !cart::isCancelledItem(now[i].toMap()))
      at = i;
  if (at < 0) co_return;
  QString newVariant = read::trimmed(result->value("variant"));
  if (newVariant.isEmpty()) newVariant = QStringLiteral("normal");
  const QVariantMap price = s->calculatePrice(*product, newVariant);
  s->setState([&] {
    QVariantMap& order = *s->bill.selectedTableOrder;
    QVariantList items = read::list(order.value("order_items"));
    // There is no co_await between the search and this write, so the position still points to the
    // line that was found.
    items[at] = tables::customisedTableLine(items[at].toMap(), *result, price);
    order.insert("order_items", items);
    // Has to follow the insert of the lines, because orderTotal reads them from the order itself.
    order.insert("total_price", PosBillState::orderTotal(order));
  });
  startDetached(autoSaveSelectedTableOrderToDb(s));
  s->bill.triggerCartBounce(at);
}

// ------------------------------------------------------------------ assigning

QCoro::Task<> TableBillFlow::assignCurrentCartToTable(State s) {
  // Runs again only for the answer "change_table". The cart is tested on each round, as it can be
  // emptied while a dialog is open.
  for (;;) {
    if (s->bill.cartLines.isEmpty()) {
      s->showPosToast(QStringLiteral("ไม่มีรายการอาหารในตะกร้าที่จะผูกเข้าโต๊ะ"), false);
      co_return;
    }
    // The formatted amount carries its own baht sign.
    const QString subtitle = QStringLiteral("มี %1 รายการในตะกร้า (%2) • แตะโต๊ะที่ต้องการนำรายการเข้า")
                                 .arg(itemCount(s->bill.cartLines))
                                 .arg(CurrencyHelper::format(walkInAmount(s->bill.cartLines)));
    auto picking = tables::dialogs().pickTable(
        s->screen(), flow::pickerRequest(s, QStringLiteral("เลือกโต๊ะที่จะผูกรายการ"), subtitle, false));
    const std::optional<tables::TablePick> pick = co_await std::move(picking);
    if (!s->mounted() || !pick) co_return;
    // The confirmation may send the cashier back to the picker.
    const QVariantMap table = pick->table;
    const QString tableId = read::trimmed(table.value("id"));
    const QString label = flow::tableLabelOfPicked(table);
    const std::optional<QVariantMap> group = flow::groupOfTable(*s, tableId);
    tables::AssignSummary sum;
    sum.label = label;
    sum.tableHasBill = group.has_value();
    sum.itemCount = itemCount(s->bill.cartLines);
    sum.lines = s->bill.cartLines;
    sum.walkInAmount = walkInAmount(s->bill.cartLines);
    // A table without a bill counts as 0, so the dialog shows the total after the move: a cart of
    // 120 baht put on a bill of 300 gives 420.
    sum.existingTotal = group ? PosBillState::orderTotal(*group) : 0.0;
    sum.newTotal = sum.walkInAmount + sum.existingTotal;
    auto asking = tables::dialogs().confirmAssign(s->screen(), sum);
    const std::optional<QString> answer = co_await std::move(asking);
    if (answer && *answer == QLatin1String("change_table")) continue;
    if (!answer || *answer != QLatin1String("confirm") || !s->mounted()) co_return;
    // Just the table is passed on, not the group found above; the bill is looked up afresh when
    // the lines are moved.
    auto assigning = confirmAndAssignCartToTable(s, table);
    co_await std::move(assigning);
    co_return;
  }
}

QCoro::Task<> TableBillFlow::confirmAndAssignCartToTable(State s, QVariantMap table) {
  // The dialog has been answered "confirm": the bill moves and is parked.
  if (s->bill.cartLines.isEmpty()) co_return;
  const QString tableId = read::trimmed(table.value("id"));
  const QString label = flow::tableLabelOfPicked(table);
  // Counted before the cart is cleared, because the closing message still needs the number after
  // the park.
  const int items = itemCount(s->bill.cartLines);
  // Looked up again since the table's bill may have appeared, changed or gone while the
  // confirmation was open.
  std::optional<QVariantMap> group = flow::groupOfTable(*s, tableId);
  std::optional<QString> released;
  if (!group) {
    const QVariantMap order = newTableOrder(table, s->bill.cartLines);
    s->setState([&] {
      s->bill.cartLines.clear();
      released = takeWalkInDraft(*s);
      s->bill.selectedTableOrder = order;
      s->bill.posMode = QStringLiteral("pos");
    });
    s->showPosToast(QStringLiteral("ผูกรายการเข้าโต๊ะ ") + label + QStringLiteral(" เรียบร้อย"));
  } else {
    const QString now = cart::isoNowUtc();
    const QString staff =
        s->currentUserUuidOrNull().isNull() ? s->currentUserId() : s->currentUserUuidOrNull().toString();
    // The lines are added to a copy of the table's bill and consolidated there. The screen sees
    // the result only when the copy becomes the selected bill below, in the same setState that
    // empties the cart.
    QVariantList lines = read::list(group->value("order_items"));
    for (const QVariantMap& c : s->bill.cartLines)
      lines << tables::staffLineFromCartLine(c, read::text(group->value("id")), now, staff);
    group->insert("order_items", PosTablesState::consolidateLocalTableItems(lines));
    group->insert("updated_at", now);
    s->setState([&] {
      released = takeWalkInDraft(*s);
      s->bill.cartLines.clear();
      s->bill.selectedTableOrder = group;
    });
  }
  // The draft rows go in the park's own transaction.
  auto parking = park(s, released);
  // When this is false because the write failed, the lines do not return to the cart: they stay on
  // the selected table bill, from which the park can be tried again.
  const bool parked = co_await std::move(parking);
  // A park that failed has said so; it is not followed by a success.
  if (!parked || !s->mounted()) co_return;
  s->showPosToast(QStringLiteral("ผูกรายการเข้าโต๊ะ ") + label + QStringLiteral(" เรียบร้อย (%1 ชิ้น)").arg(items));
}

// ------------------------------------------------------------------ saving

QCoro::Task<> TableBillFlow::autoSaveSelectedTableOrderToDb(State s) {
  if (!s->bill.selectedTableOrder) co_return;
  try {
    // The reference is used only before the first co_await. The selected bill can be reset while
    // the write runs, so the rows are built from the copy taken below.
    QVariantMap& selected = *s->bill.selectedTableOrder;
    selected.insert("order_items",
                    PosTablesState::consolidateLocalTableItems(read::list(selected.value("order_items"))));
    const QVariantMap order = selected;
    const QList<QVariantMap> live = flow::liveLinesOf(read::list(order.value("order_items")));
    const QString ownId = read::text(order.value("id"));
    const bool isGroup = db::isTableGroupId(ownId);
    bool anyLocal = false;
    for (const QVariantMap& l : live) anyLocal = anyLocal || read::isTrue(l.value("is_local"));
    // A table group without any live line marked is_local has nothing new to store, so just the
    // active bill is remembered.
    if (isGroup && !anyLocal) {
      PreferenceStore::instance().setString(flow::activeKey(*s), ownId);
      co_return;
    }
    QString id;
    if (const std::optional<QString> known = tables::existingOrderId(order)) {
      id = *known;
    } else {
      // A single order takes the new id on the screen as well, so later saves can find it. A group
      // keeps its own id there and the new id is used just for the rows.
      id = cart::newUuid();
      if (!isGroup) s->bill.selectedTableOrder->insert("id", id);
    }
    OrderSave job = flow::orderRowsJob(*s, order, id);
    // A draft left over from a failed park is tied to the order that took its lines, and is
    // removed in the same write that stores them.
    if (flow::draftsToRelease().contains(id)) job.releaseDraftId = flow::draftsToRelease().value(id);
    // For a group this is the group's id and not the id the rows are stored under, so the
    // remembered key matches what is on the screen.
    PreferenceStore::instance().setString(flow::activeKey(*s), ownId.isEmpty() ? id : ownId);
    auto writing = TableOrderStore::save(job);
    const SaveResult written = co_await std::move(writing);
    // The draft is forgotten only after a write that really took place, and only if the entry is
    // still the same one: another failed park may have put a different draft there while this
    // write ran.
    if (written.written && job.releaseDraftId && flow::draftsToRelease().value(id) == *job.releaseDraftId)
      flow::draftsToRelease().remove(id);
  } catch (...) {
    // The callers above start this save detached and do not look at a result, so a failure ends
    // here in the log and the bill stays on the screen.
    qCWarning(lcTables).noquote() << "[POS] _autoSaveSelectedTableOrderToDb error: " +
                                         exceptionText(std::current_exception());
  }
}

QCoro::Task<bool> TableBillFlow::saveAndParkTableOrder(State s) {
  // No draft is being handed over on this path; park itself looks for one left by an earlier
  // failure.
  auto parking = park(s, std::nullopt);
  co_return co_await std::move(parking);
}

// ------------------------------------------------------------------ the park's write and send

QCoro::Task<flow::ParkRows> flow::writeParkRows(State s, std::optional<QString> releaseDraftId,
                                                std::optional<QString> token) {
  flow::ParkRows rows;
  // A save of this order asked for after this one began holds newer lines
  // and takes its place without a queue entry: the rows are built again
  // from the bill as it now stands, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Tested on each attempt, because the bill can leave the screen while the token is asked for
    // or the first write runs. The exceptions of this function are caught in park, which tells the
    // cashier.
    if (!s->bill.selectedTableOrder) throw std::runtime_error("the table bill left the screen before it was stored");
    // Kept as it was before consolidating, since the cancelled lines are gathered from this list
    // and not from the consolidated one.
    const QVariantList before = read::list(s->bill.selectedTableOrder->value("order_items"));
    s->bill.selectedTableOrder->insert("order_items", PosTablesState::consolidateLocalTableItems(before));
    const QList<QVariantMap> live = flow::liveLinesOf(read::list(s->bill.selectedTableOrder->value("order_items")));
    if (live.isEmpty()) throw std::runtime_error("the table bill has no live line left to store");
    QList<QVariantMap> cancelled;
    for (const QVariant& v : before)
      if (v.typeId() == QMetaType::QVariantMap && cart::isCancelledItem(v.toMap())) cancelled << v.toMap();
    const std::optional<QString> known = tables::existingOrderId(*s->bill.selectedTableOrder);
    const QString id = known ? *known : cart::newUuid();
    // The id goes on the bill before the write, so that a second attempt, or park when the write
    // fails, can look up the same order.
    s->bill.selectedTableOrder->insert("id", id);
    const QVariantMap order = *s->bill.selectedTableOrder;
    const QString now = cart::isoNowUtc();
    const QVariantMap orderRow =
        tables::localOrderRow(order, id, s->brandId(), PosBillState::orderTotal(order), QStringLiteral("pending"), now);
    // The local rows and the payload are both built from this one list, so a line carries the same
    // id on this device and in what the backend receives.
    QList<QVariantMap> renewed = tables::renewLineIds(live, cart::newUuid);
    OrderSave job;
    job.orderRow = orderRow;
    for (QVariantMap& l : renewed) {
      l.insert("order_id", id);
      job.itemRows << tables::parkItemRow(l, id, now);
    }
    // A cancelled line for which no row is built comes back empty and is skipped.
    for (const QVariantMap& l : cancelled)
      if (const QVariantMap row = tables::cancelledItemRow(l, id, now); !row.isEmpty()) job.itemRows << row;
    job.releaseDraftId = releaseDraftId;
    const QVariantMap payload = tables::saveTableOrderPayload(orderRow, renewed, token, now);
    // The entry is written with the rows: a send that never happens (the
    // program ends, the network is down) still reaches the backend later.
    job.queueEntry = QVariantMap{{"type", QStringLiteral("SAVE_TABLE_ORDER")}, {"payload", payload}};
    auto writing = TableOrderStore::save(job);
    const SaveResult written = co_await std::move(writing);
    // Without a positive queue id the send would have no entry to remove once it is accepted, so
    // such a result counts as superseded and the rows are built again.
    if (!written.written || written.queueId <= 0) continue;
    rows.orderId = id;
    rows.orderRow = orderRow;
    rows.payload = payload;
    rows.queueId = written.queueId;
    // The loop copies each line, so the mark is changed for the screen and not in the payload.
    // With is_local false, a later auto-save of a group does not take these lines for unsaved
    // ones.
    for (QVariantMap l : renewed) {
      l.insert("is_local", false);
      rows.savedItems << l;
    }
    for (const QVariantMap& l : cancelled) rows.savedItems << l;
    co_return rows;
  }
  throw std::runtime_error("newer saves of the table bill kept taking the place of its park");
}

QCoro::Task<bool> TableBillFlow::park(State s, std::optional<QString> releaseDraftId) {
  // Without a selected bill this returns false with no message; a bill without live lines gets a
  // toast. Neither case writes anything.
  if (!s->bill.selectedTableOrder) co_return false;
  s->bill.selectedTableOrder->insert("order_items", PosTablesState::consolidateLocalTableItems(
                                                        read::list(s->bill.selectedTableOrder->value("order_items"))));
  if (flow::liveLinesOf(read::list(s->bill.selectedTableOrder->value("order_items"))).isEmpty()) {
    s->showPosToast(kNothingToSave, false);
    co_return false;
  }
  // A walk-in draft an earlier failed park left to release goes with this one.
  if (!releaseDraftId) releaseDraftId = flow::draftToReleaseWith(*s->bill.selectedTableOrder);
  try {
    // The token is asked before the write so the queued body is the one sent.
    auto tokenAsk = flow::messagingToken();
    const std::optional<QString> token = co_await std::move(tokenAsk);
    auto writing = flow::writeParkRows(s, releaseDraftId, token);
    const flow::ParkRows rows = co_await std::move(writing);
    // The rows are stored and the draft went with them, so a release still waiting for this order
    // is dropped.
    flow::draftsToRelease().remove(rows.orderId);
    startDetached(flow::refreshPendingCount());
    // Only a park whose rows are stored opens its ticket, once; the ticket
    // reads the bill as it was stored, before the screen changes below.
    startDetached(printCurrentKitchenOrder(s));

    const QString label = tables::tableLabelOf(rows.orderRow);
    QVariantMap saved = rows.orderRow;
    saved.remove("cancelled_at");
    saved.insert("order_items", rows.savedItems);
    s->setState([&] {
      if (s->bill.selectedTableOrder) s->bill.selectedTableOrder->insert("order_items", rows.savedItems);
      bool replaced = false;
      // An order already in the list is replaced in its place and a new one goes to the front, so
      // parking the same order twice leaves a single entry.
      for (QVariantMap& o : s->tables.unpaidOrders)
        if (read::text(o.value("id")) == rows.orderId) {
          o = saved;
          replaced = true;
          break;
        }
      if (!replaced) s->tables.unpaidOrders.prepend(saved);
      s->tables.seenUnpaidOrderIds.insert(rows.orderId);
      s->bill.selectedTableOrder.reset();
      s->bill.posMode = QStringLiteral("tables");
    });
    s->tables.publishTableSelectorData(false);
    // No bill is selected any more, so the remembered one is removed as well.
    PreferenceStore::instance().remove(flow::activeKey(*s));
    // Started after the rows and the queue entry are stored and not waited for: the success
    // message below means stored on this device, whether or not the backend can be reached.
    startDetached(sendParkedOrder(rows.payload, rows.queueId, s->brandId(), label));
    PosSoundService::playTapSound();
    s->showPosToast(QStringLiteral("บันทึกอาหารเข้าโต๊ะ ") + label + QStringLiteral(" สำเร็จ (รอชำระเงิน)"));
    co_return true;
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    qCWarning(lcTables).noquote() << "Error parking table order: " + error;
    // The bill stays selected; the draft rows it took over go with its next
    // stored save.
    if (releaseDraftId && s->bill.selectedTableOrder)
      if (const std::optional<QString> id = tables::existingOrderId(*s->bill.selectedTableOrder))
        flow::draftsToRelease().insert(*id, *releaseDraftId);
    s->showPosToast(kSaveFailed, false, error, QStringLiteral("PARK_TABLE_ORDER"));
    co_return false;
  }
}

QCoro::Task<flow::SendOutcome> flow::sendSavedOrder(QVariantMap payload, qint64 queueId) {
  // This value stands if the post throws. Any answer changes it to accepted or refused, so a
  // caller can tell no connection from a rejected order.
  SendOutcome outcome = flow::SendOutcome::unreachable;
  try {
    auto posting = ApiService::postAuth(ApiService::syncOffline(), payload, ApiService::kDefaultPostTimeoutMs);
    const ApiResponse r = co_await std::move(posting);
    outcome = tables::sendAccepted(r.statusCode, r.body) ? flow::SendOutcome::accepted : flow::SendOutcome::refused;
    if (outcome == flow::SendOutcome::refused)
      qCWarning(lcTables).noquote() << "[POS] save_table_order not accepted, left queued:" << r.statusCode;
  } catch (...) {
    qCWarning(lcTables).noquote() << "[POS] Cloud sync error for table order, queued: " +
                                         exceptionText(std::current_exception());
  }
  // A refused or unsent order keeps its queue entry for a later sync, and an id of zero or less
  // has no entry to delete.
  if (outcome != flow::SendOutcome::accepted || queueId <= 0) co_return outcome;
  try {
    // The entry is deleted before the count is renewed, so the count no longer includes it. A
    // failure in either step does not change the outcome, as the backend has already accepted the
    // order.
    auto dropping = TableOrderStore::deleteQueueRow(queueId);
    co_await std::move(dropping);
    auto counting = SyncManager::updatePendingCount();
    co_await std::move(counting);
  } catch (...) {
    // The entry is sent again later; the backend takes it once.
  }
  co_return outcome;
}

QCoro::Task<> TableBillFlow::sendParkedOrder(QVariantMap payload, qint64 queueId, QString brandId, QString label) {
  ++tableSendsInFlight;
  auto sending = flow::sendSavedOrder(payload, queueId);
  // The notification waits for the send to finish, so whoever it reaches does not look for the new
  // items before the backend has been offered them.
  co_await std::move(sending);
  auto tokenAsk = flow::messagingToken();
  const std::optional<QString> token = co_await std::move(tokenAsk);
  auto notifying = flow::sendNotification(tables::tableUpdateNotification(
      brandId, QStringLiteral("โต๊ะ ") + label + QStringLiteral(" มีการสั่งอาหารเข้าโต๊ะ"), QStringLiteral("TABLE_UPDATE"),
      QStringLiteral("🔄 โต๊ะ ") + label + QStringLiteral(" อัปเดต"), token));
  co_await std::move(notifying);
  --tableSendsInFlight;
}

QCoro::Task<> TableBillFlow::printCurrentKitchenOrder(State s) {
  tables::KitchenTicketInput in;
  // The bill is copied before the first co_await. A QCoro task runs at once up to its first
  // suspension, so park can start this detached and then clear the selected bill without losing
  // the ticket's contents.
  in.tableOrder = s->bill.selectedTableOrder;
  in.cartLines = s->bill.cartLines;
  in.walkInDraftOrderId = s->bill.walkInDraftOrderId;
  in.brandId = s->brandId();
  in.brandRecord = s->brandRecord;
  in.cashierName = s->cashierDisplayName;
  in.nowMs = nowUtc().toMSecsSinceEpoch();
  in.createdAtLocal = localNowText();
  // With nothing for the kitchen, no preview is opened.
  if (tables::kitchenTicketItems(in).isEmpty()) co_return;
  QVariantMap ticket = tables::kitchenTicket(in);
  try {
    auto sizing = PosPrinting::of(*s).refreshSavedPaperSize(true);
    ticket.insert("paper_size", co_await std::move(sizing));
  } catch (...) {
    // The ticket goes without a paper size; the print path takes its default.
  }
  if (!s->mounted()) co_return;
  ReceiptRequest request;
  // The slip is shared, so the preview and the print callback work on the same map and not on
  // separate copies.
  request.slip = std::make_shared<QVariantMap>(ticket);
  request.onClose = [] {};
  const ReceiptSlip slip = request.slip;
  // A weak pointer, because the preview can stay open after the screen has closed: the callback
  // then does nothing, and an open preview does not keep the screen state alive.
  QPointer<PosScreenState> guard(s.get());
  request.onPrint = [guard, slip]() -> QCoro::Task<> {
    if (!guard || !guard->mounted()) co_return;
    auto printing = PosPrinting::of(*guard).printReceiptFromPos(*slip, true);
    co_await std::move(printing);
  };
  // The request is moved away here, which is why the slip was copied out of it for the callback
  // beforehand.
  checkout::openReceiptPreview(s->screen(), std::move(request));
}

}  // namespace qv::tables
