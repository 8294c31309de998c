/*
 * Runs the bill column for table orders and held walk-in bills: opening a table, adding and
 * editing lines, parking, cancelling, moving or merging, and going back to walk-in. The work
 * centres on s->bill.selectedTableOrder, a map that edits change in place and that a detached
 * autosave or an awaited park writes to the local store. A park stores rows and a queue entry
 * together; a detached send then tries the backend and drops the entry once accepted. Because the
 * bill can change during a co_await, later steps test the selection again and find lines by key.
 */
#include "tables/pos_cart_extension.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <algorithm>
#include <QJsonDocument>
#include <QPointer>
#include <QHash>
#include <exception>
#include <stdexcept>

#include "alerts/app_notification_service.h"
#include "alerts/pos_sound_service.h"
#include "cart/bill_lines.h"
#include "cart/line_pricing.h"
#include "cart/walk_in_bill.h"
#include "cart/walk_in_draft_store.h"
#include "checkout/payment_records.h"
#include "checkout/pos_payment_extension.h"
#include "core/clock.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/sync/sync_manager.h"
#include "net/api_service.h"
#include "pos/pos_printer_extension.h"
#include "pos/pos_screen.h"
#include "session/error_logger_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/brand_settings.h"
#include "tables/table_order_rules.h"
#include "tables/table_order_store.h"
#include "tables/tables_dialogs.h"
#include "tables/tables_log.h"
#include "ui/theme_tokens.h"

namespace qv {

using tables::TableOrderStore;

namespace {

// Counts the sends that parks have started and not finished; sendParkedOrder raises and lowers it.
// As a plain int it relies on those coroutines running on one thread.
int sendsInFlight = 0;

// Preference key for the id of the open table order, one per brand so that two brands on a device
// keep separate entries. It is written when a table bill is opened or saved and removed when the
// bill is parked, cancelled or left.
QString activeKey(const PosScreenState& s) { return QStringLiteral("active_table_order_id_") + s.brandId(); }


QString tableLabelOfPicked(const QVariantMap& table) {
  return read::absent(table.value("label")) ? QStringLiteral("โต๊ะ ?") : read::trimmed(table.value("label"));
}

// The push token of this platform, when it has one.
QCoro::Task<std::optional<QString>> messagingToken() {
  // The token is optional. A missing hook, an empty token and an error come back alike as nullopt,
  // so a push problem does not turn into a failed park or cancel.
  auto& hook = AppNotificationService::hooks().pushToken;
  if (!hook) co_return std::nullopt;
  try {
    auto asking = hook();
    const std::pair<QString, QString> r = co_await std::move(asking);
    if (r.first.isEmpty()) co_return std::nullopt;
    co_return r.first;
  } catch (...) {
    co_return std::nullopt;
  }
}

// The first unpaid group of the table (by id, ignoring letter case).
std::optional<QVariantMap> groupOfTable(const PosScreenState& s, const QString& tableId) {
  return tables::groupForTable(s.tables.unpaidTableOrders(), tableId);
}

// Counts pieces, not lines. A line without a qty counts as one, so lines of 2, 3 and no qty make
// 6.
int itemCount(const QList<QVariantMap>& lines) {
  int n = 0;
  for (const QVariantMap& l : lines) n += int(read::integerOr(l.value("qty"), 1));
  return n;
}

// Adds in whole satang and converts once at the end, so adding doubles brings in no rounding
// error: two lines of 1050 satang make 2100 before the conversion.
double walkInAmount(const QList<QVariantMap>& lines) {
  qint64 satang = 0;
  for (const QVariantMap& l : lines) satang += cart::lineTotalSatang(l, false);
  return cart::fromSatang(satang);
}

// Keeps the lines that are not cancelled, in their order. An entry that is not a map is left out,
// so callers can read fields without testing the type.
QList<QVariantMap> liveLinesOf(const QVariantList& items) {
  QList<QVariantMap> out;
  for (const QVariant& v : items)
    if (v.typeId() == QMetaType::QVariantMap && !cart::isCancelledItem(v.toMap())) out << v.toMap();
  return out;
}

QString localNowText() { return nowUtc().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

// Releases the walk-in draft from the screen; its rows go with the caller's
// table write.
std::optional<QString> takeWalkInDraft(PosScreenState& s) {
  // Returns the id and clears it on the bill in one step. The caller has to hand it to a save as
  // the draft to release, because nothing here removes the rows.
  std::optional<QString> id = s.bill.walkInDraftOrderId;
  s.bill.walkInDraftOrderId.reset();
  return id;
}

// The rows of a table order as it stands: its live lines, and its row
// ("cancelled" once nothing is live).
tables::OrderSave orderRowsJob(const PosScreenState& s, const QVariantMap& order, const QString& id) {
  // Builds the job and writes nothing. Two live lines and one cancelled give two item rows under a
  // pending order; with none live the job has no item rows and the order row says cancelled.
  const QList<QVariantMap> live = liveLinesOf(read::list(order.value("order_items")));
  const QString now = cart::isoNowUtc();
  tables::OrderSave job;
  job.orderRow = tables::localOrderRow(order, id, s.brandId(), PosBillState::orderTotal(order),
                                       live.isEmpty() ? QStringLiteral("cancelled") : QStringLiteral("pending"), now);
  for (const QVariantMap& l : live) job.itemRows << tables::autoSaveItemRow(l, id, now, cart::newUuid);
  job.backendHolds = s.tables.backendListedOrderIds.contains(id);
  return job;
}

// Walk-in drafts whose lines a park that failed had taken over, by the
// table order holding them now: the next stored save of that order removes
// the draft's rows with its own, so the lines are never in both.
QHash<QString, QString>& draftsToRelease() {
  // The static is built on first use and lives until the program ends, so an entry outlasts the
  // screen that left it but not a restart.
  static QHash<QString, QString> drafts;
  return drafts;
}

// Looks the draft up and leaves the entry in place. Callers remove it after their write has
// succeeded, so a failed write can still release it next time.
std::optional<QString> draftToReleaseWith(const QVariantMap& order) {
  const std::optional<QString> id = tables::existingOrderId(order);
  if (!id || !draftsToRelease().contains(*id)) return std::nullopt;
  return draftsToRelease().value(*id);
}

// Started detached after work that is already stored. A count that fails takes nothing back, so
// its error ends here.
QCoro::Task<> refreshPendingCount() {
  try {
    auto counting = SyncManager::updatePendingCount();
    co_await std::move(counting);
  } catch (...) {
  }
}

}  // namespace

int PosCartExtension::backgroundSendsInFlight() { return sendsInFlight; }

// ------------------------------------------------------------------ opening

QVariantMap PosCartExtension::newTableOrder(const QVariantMap& table, const QList<QVariantMap>& carried) {
  // Builds the order in memory; the screen and the store are left to the callers. One id goes on
  // the order and into its lines. A missing table id or token becomes a null value, and
  // total_price starts at 0.0 because the rows written later take their total from
  // PosBillState::orderTotal.
  const QString id = cart::newUuid();
  const QString now = cart::isoNowUtc();
  QVariantList lines;
  for (const QVariantMap& c : carried) lines << tables::tableLineFromCartLine(c, id, now);
  const QStringList tokens = checkout::tableTokens(table);
  return QVariantMap{{"id", id},
                     {"table_id", read::absent(table.value("id")) ? QVariant() : QVariant(read::trimmed(table.value("id")))},
                     {"table_label", tableLabelOfPicked(table)},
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

// Opens a new order on the table and takes the walk-in cart along if it has lines; the cart is
// then cleared in the setState that selects the order, so the lines do not show in two bills. An
// empty cart keeps its draft id, and no row is written for the table until a later autosave or
// park.
void PosCartExtension::openNewTableOrder(State s, QVariantMap table) {
  const QList<QVariantMap> carried = s->bill.cartLines;
  const QVariantMap order = newTableOrder(table, carried);
  std::optional<QString> released;
  s->setState([&] {
    if (!carried.isEmpty()) {
      s->bill.cartLines.clear();
      released = takeWalkInDraft(*s);
    }
    s->bill.selectedTableOrder = order;
    s->bill.posMode = QStringLiteral("pos");
  });
  PreferenceStore::instance().setString(activeKey(*s), read::text(order.value("id")));
  const QString label = read::text(order.value("table_label"));
  if (!carried.isEmpty()) {
    // The table rows and the walk-in draft's removal go in one transaction,
    // so the lines are in one bill or the other whatever happens meanwhile.
    auto save = [](State st, std::optional<QString> draft, QVariantMap snapshot) -> QCoro::Task<> {
      try {
        const QString now = cart::isoNowUtc();
        QList<QVariantMap> rows;
        // Rows come from the snapshot, not from the selection, so a dish tapped during the write
        // is left to the autosave that its own tap starts.
        for (const QVariantMap& l : liveLinesOf(read::list(snapshot.value("order_items"))))
          rows << tables::autoSaveItemRow(l, read::text(snapshot.value("id")), now, cart::newUuid);
        tables::OrderSave job;
        job.orderRow = tables::localOrderRow(snapshot, read::text(snapshot.value("id")), st->brandId(),
                                             PosBillState::orderTotal(snapshot), QStringLiteral("pending"), now);
        job.itemRows = rows;
        job.releaseDraftId = draft;
        auto writing = TableOrderStore::save(job);
        co_await std::move(writing);
      } catch (...) {
        qCDebug(lcTables).noquote() << "[POS] _autoSaveSelectedTableOrderToDb error: " +
                                           exceptionText(std::current_exception());
      }
    };
    // The data goes in as parameters, which are copied into the coroutine's frame. Captures would
    // stay in the closure, and that is gone when this function returns ahead of the task.
    startDetached(save(s, released, order));
    s->showPosToast(QStringLiteral("ผูกรายการเข้าโต๊ะ ") + label + QStringLiteral(" เรียบร้อย"));
  } else {
    s->showPosToast(QStringLiteral("เปิดโต๊ะ ") + label + QStringLiteral(" (เลือกรายการอาหาร)"));
  }
}

// Opens the unpaid bill of a table, or a new order when it has none. The group is checked for
// payment first, since another device may have settled it after the last refresh; a paid one is
// announced, taken off the screen and followed by a refresh. With addItems the mode becomes "pos"
// for adding dishes, without it "tables".
QCoro::Task<> PosCartExtension::selectExistingTableOrder(State s, QVariantMap table, bool addItems) {
  const QString tableId = read::trimmed(table.value("id"));
  std::optional<QVariantMap> group = groupOfTable(*s, tableId);
  if (!group) {
    openNewTableOrder(s, table);
    co_return;
  }
  auto checking = s->checkIfOrderAlreadyPaid(*group);
  const bool paid = co_await std::move(checking);
  if (!paid) {
    const QString gid = read::text(group->value("id"));
    if (!gid.isEmpty()) PreferenceStore::instance().setString(activeKey(*s), gid);
    group->insert("order_items", PosTablesState::consolidateLocalTableItems(read::list(group->value("order_items"))));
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
    // Compared by table, because a single order and the group of the same table can carry
    // different ids. A bill of another table stays selected.
    if (s->bill.selectedTableOrder && PosTablesState::tableIdentityForOrder(*s->bill.selectedTableOrder) == identity)
      s->bill.selectedTableOrder.reset();
  });
  startDetached(s->fetchPosData());
}

// Puts one product on the table bill. The change shows at once and the write follows in a detached
// save. setState has to run its function before it returns: index is filled in there and then
// tells the bounce which line to move.
void PosCartExtension::addToTableBill(PosScreenState& st, const QVariantMap& product, const QVariantMap& linePrice) {
  if (!st.bill.selectedTableOrder) return;
  const QString staff =
      st.currentUserUuidOrNull().isNull() ? st.currentUserId() : st.currentUserUuidOrNull().toString();
  int index = -1;
  st.setState([&] {
    QVariantMap& order = *st.bill.selectedTableOrder;
    QVariantList lines = read::list(order.value("order_items"));
    index = tables::addProductToTableLines(lines, product, linePrice, read::text(order.value("id")), staff,
                                           cart::isoNowUtc());
    order.insert("order_items", lines);
  });
  // The task shares ownership of the screen state, which keeps it alive until the write ends even
  // if the screen closes meanwhile.
  startDetached(autoSaveSelectedTableOrderToDb(st.shared_from_this()));
  st.bill.triggerCartBounce(index);
}

// Reopens the choices of a table line and saves the bill with the answer. The index is used up to
// the dialog; after it the line is found by its key. An index out of range, a cancelled line or a
// product no longer in the catalogue ends the call without a change.
QCoro::Task<> PosCartExtension::onCustomizeTableLine(State s, int index) {
  if (!s->bill.selectedTableOrder) co_return;
  const QVariantList lines = read::list(s->bill.selectedTableOrder->value("order_items"));
  if (index < 0 || index >= lines.size() || lines[index].typeId() != QMetaType::QVariantMap) co_return;
  const QVariantMap line = lines[index].toMap();
  if (cart::isCancelledItem(line)) co_return;
  const QString productKey = read::text(read::absent(line.value("product_id")) ? line.value("id") : line.value("product_id"));
  std::optional<QVariantMap> product;
  for (const QVariantMap& p : s->catalogue.productList)
    if (read::text(p.value("id")) == productKey) {
      product = p;
      break;
    }
  if (!product) co_return;
  const QList<QVariantMap> options = s->getProductOptions(*product);
  const QList<QVariantMap> toppingGroups = s->getToppingGroupsForProduct(*product);
  // There has to be something to choose: a valid special or jumbo price, an option or a topping
  // group. With none of the three no dialog opens.
  const bool sizes =
      cart::isValidPrice(product->value("price_special")) || cart::isValidPrice(product->value("price_jumbo"));
  if (!sizes && options.isEmpty() && toppingGroups.isEmpty()) co_return;
  // An empty variant means "normal", here for the starting choice and again for the answer, so
  // both sides of the dialog use one word for it.
  QString oldVariant = read::trimmed(line.value("variant"));
  if (oldVariant.isEmpty()) oldVariant = QStringLiteral("normal");
  const QString key = tables::lineKey(line);
  const QVariant note = read::absent(line.value("note")) ? QVariant() : QVariant(read::text(line.value("note")));
  auto asking = s->askCustomisation(note, cart::decodeToppingsList(line.value("toppings_snapshot")), oldVariant,
                                    options, toppingGroups, *product);
  const std::optional<QVariantMap> result = co_await std::move(asking);
  if (!result || !s->mounted() || !s->bill.selectedTableOrder) co_return;
  // The bill may have changed under the dialog: the line is found again.
  int at = -1;
  const QVariantList now = read::list(s->bill.selectedTableOrder->value("order_items"));
  // An empty key matches no line and a line cancelled meanwhile is passed over. The edit is then
  // dropped instead of landing on another line.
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
    items[at] = tables::customisedTableLine(items[at].toMap(), *result, price);
    order.insert("order_items", items);
    order.insert("total_price", PosBillState::orderTotal(order));
  });
  startDetached(autoSaveSelectedTableOrderToDb(s));
  s->bill.triggerCartBounce(at);
}

// ------------------------------------------------------------------ assigning

QCoro::Task<> PosCartExtension::assignCurrentCartToTable(State s) {
  // Loops for the answer "change_table", which opens the picker again; the other ways out leave by
  // co_return. The cart is tested at the top of a round because it can have changed while the
  // dialogs were open.
  for (;;) {
    if (s->bill.cartLines.isEmpty()) {
      s->showPosToast(QStringLiteral("ไม่มีรายการอาหารในตะกร้าที่จะผูกเข้าโต๊ะ"), false);
      co_return;
    }
    const QString subtitle = QStringLiteral("มี %1 รายการในตะกร้า (%2 ฿) • แตะโต๊ะที่ต้องการนำรายการเข้า")
                                 .arg(itemCount(s->bill.cartLines))
                                 .arg(CurrencyHelper::format(walkInAmount(s->bill.cartLines)));
    auto picking = tables::dialogs().pickTable(s->screen(), &s->tables.tableSelectorNotifier,
                                               QStringLiteral("เลือกโต๊ะที่จะผูกรายการ"), subtitle, false);
    const std::optional<tables::TablePick> pick = co_await std::move(picking);
    if (!s->mounted() || !pick) co_return;
    // The confirmation may send the cashier back to the picker.
    const QVariantMap table = pick->table;
    const QString tableId = read::trimmed(table.value("id"));
    const QString label = tableLabelOfPicked(table);
    const std::optional<QVariantMap> group = groupOfTable(*s, tableId);
    tables::AssignSummary sum;
    sum.label = label;
    sum.tableHasBill = group.has_value();
    sum.itemCount = itemCount(s->bill.cartLines);
    sum.lines = s->bill.cartLines;
    // With 120 in the cart and 300 on the table the summary shows 420 as the new total; a table
    // without a bill counts as 0 and shows 120.
    sum.walkInAmount = walkInAmount(s->bill.cartLines);
    sum.existingTotal = group ? PosBillState::orderTotal(*group) : 0.0;
    sum.newTotal = sum.walkInAmount + sum.existingTotal;
    auto asking = tables::dialogs().confirmAssign(s->screen(), sum);
    const std::optional<QString> answer = co_await std::move(asking);
    if (answer && *answer == QLatin1String("change_table")) continue;
    if (!answer || *answer != QLatin1String("confirm") || !s->mounted()) co_return;
    // Just the table is passed on. The group is looked up again there, since the bill may have
    // changed while the question was open.
    auto assigning = confirmAndAssignCartToTable(s, table);
    co_await std::move(assigning);
    co_return;
  }
}

QCoro::Task<> PosCartExtension::confirmAndAssignCartToTable(State s, QVariantMap table) {
  // The dialog has been answered "confirm": the bill moves and is parked.
  if (s->bill.cartLines.isEmpty()) co_return;
  // Moves the cart into the table's bill and parks it. A table without a bill gets a new order,
  // one with a bill gets the cart lines added to its group. Both branches take the draft id and
  // clear the cart in the setState that selects the order, and released carries the draft to the
  // park.
  const QString tableId = read::trimmed(table.value("id"));
  const QString label = tableLabelOfPicked(table);
  const int items = itemCount(s->bill.cartLines);
  std::optional<QVariantMap> group = groupOfTable(*s, tableId);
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
  const bool parked = co_await std::move(parking);
  // A park that failed has said so; it is not followed by a success.
  if (!parked || !s->mounted()) co_return;
  s->showPosToast(QStringLiteral("ผูกรายการเข้าโต๊ะ ") + label + QStringLiteral(" เรียบร้อย (%1 ชิ้น)").arg(items));
}

// ------------------------------------------------------------------ saving

QCoro::Task<> PosCartExtension::autoSaveSelectedTableOrderToDb(State s) {
  // Stores the bill on screen after an edit. The rows come from a copy taken before the first
  // co_await, so they belong together even if the bill changes during the write; that later edit
  // starts a save of its own. No queue entry is written, as sending belongs to the park, and an
  // error is logged without a toast.
  if (!s->bill.selectedTableOrder) co_return;
  try {
    // This reference points into the selection and is used just up to the copy below. After an
    // await the selection could have been reset under it.
    QVariantMap& selected = *s->bill.selectedTableOrder;
    selected.insert("order_items",
                    PosTablesState::consolidateLocalTableItems(read::list(selected.value("order_items"))));
    const QVariantMap order = selected;
    const QList<QVariantMap> live = liveLinesOf(read::list(order.value("order_items")));
    const QString ownId = read::text(order.value("id"));
    const bool isGroup = ownId.startsWith(QLatin1String("table-group-"));
    bool anyLocal = false;
    for (const QVariantMap& l : live) anyLocal = anyLocal || read::isTrue(l.value("is_local"));
    // A group with no local live line has nothing of its own to store, so its id is remembered and
    // the save ends. Three lines with is_local false stop here; a fourth with is_local true lets
    // the save go on.
    if (isGroup && !anyLocal) {
      PreferenceStore::instance().setString(activeKey(*s), ownId);
      co_return;
    }
    QString id;
    if (const std::optional<QString> known = tables::existingOrderId(order)) {
      id = *known;
    } else {
      // A plain order takes the new id on screen too, so the next save writes the same row. A
      // group keeps its group id there, and the new id goes into the rows alone.
      id = cart::newUuid();
      if (!isGroup) s->bill.selectedTableOrder->insert("id", id);
    }
    tables::OrderSave job = orderRowsJob(*s, order, id);
    if (draftsToRelease().contains(id)) job.releaseDraftId = draftsToRelease().value(id);
    PreferenceStore::instance().setString(activeKey(*s), ownId.isEmpty() ? id : ownId);
    auto writing = TableOrderStore::save(job);
    const tables::SaveResult written = co_await std::move(writing);
    // The entry goes after a stored save, and just when it still names the draft that this job
    // released: a park that failed during the write can have put another one there.
    if (written.written && job.releaseDraftId && draftsToRelease().value(id) == *job.releaseDraftId)
      draftsToRelease().remove(id);
  } catch (...) {
    qCDebug(lcTables).noquote() << "[POS] _autoSaveSelectedTableOrderToDb error: " +
                                       exceptionText(std::current_exception());
  }
}

QCoro::Task<bool> PosCartExtension::saveAndParkTableOrder(State s) {
  auto parking = park(s, std::nullopt);
  co_return co_await std::move(parking);
}

// Stores the selected bill as parked, rows and queue entry in one save, and returns what the
// screen and the send need. Of the screen it touches just the selected order's id and lines.
// Failure comes as an exception: no selection, no live line, two saves passed over, or an error
// from the store. Both callers catch it.
QCoro::Task<PosCartExtension::ParkRows> PosCartExtension::writeParkRows(State s, std::optional<QString> releaseDraftId,
                                                                        std::optional<QString> token) {
  ParkRows rows;
  // A save of this order asked for after this one began holds newer lines
  // and takes its place without a queue entry: the rows are built again
  // from the bill as it now stands, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!s->bill.selectedTableOrder) throw std::runtime_error("the table bill left the screen before it was stored");
    const QVariantList before = read::list(s->bill.selectedTableOrder->value("order_items"));
    s->bill.selectedTableOrder->insert("order_items", PosTablesState::consolidateLocalTableItems(before));
    const QList<QVariantMap> live = liveLinesOf(read::list(s->bill.selectedTableOrder->value("order_items")));
    if (live.isEmpty()) throw std::runtime_error("the table bill has no live line left to store");
    // Cancelled lines are picked from the list as it was before consolidation, so they are not
    // lost whatever that step does with them.
    QList<QVariantMap> cancelled;
    for (const QVariant& v : before)
      if (v.typeId() == QMetaType::QVariantMap && cart::isCancelledItem(v.toMap())) cancelled << v.toMap();
    const std::optional<QString> known = tables::existingOrderId(*s->bill.selectedTableOrder);
    const QString id = known ? *known : cart::newUuid();
    // Set before the write: if it fails or a second round is needed, the same order is written
    // again under this id instead of a new one.
    s->bill.selectedTableOrder->insert("id", id);
    const QVariantMap order = *s->bill.selectedTableOrder;
    const QString now = cart::isoNowUtc();
    const QVariantMap orderRow =
        tables::localOrderRow(order, id, s->brandId(), PosBillState::orderTotal(order), QStringLiteral("pending"), now);
    // Rows, payload and savedItems are made from these renewed lines, so the store, the backend
    // and the screen know a line by the same id.
    QList<QVariantMap> renewed = tables::renewLineIds(live, cart::newUuid);
    tables::OrderSave job;
    job.orderRow = orderRow;
    for (QVariantMap& l : renewed) {
      l.insert("order_id", id);
      job.itemRows << tables::parkItemRow(l, id, now);
    }
    for (const QVariantMap& l : cancelled)
      if (const QVariantMap row = tables::cancelledItemRow(l, id, now); !row.isEmpty()) job.itemRows << row;
    job.releaseDraftId = releaseDraftId;
    const QVariantMap payload = tables::saveTableOrderPayload(orderRow, renewed, token, now);
    // The entry is written with the rows: a send that never happens (the
    // program ends, the network is down) still reaches the backend later.
    job.queueEntry = QVariantMap{{"type", QStringLiteral("SAVE_TABLE_ORDER")}, {"payload", payload}};
    auto writing = TableOrderStore::save(job);
    const tables::SaveResult written = co_await std::move(writing);
    // A save that was passed over, or one without a queue id, is no park. The next round builds
    // the rows from the bill again; after two rounds the throw below tells the caller.
    if (!written.written || written.queueId <= 0) continue;
    rows.orderId = id;
    rows.orderRow = orderRow;
    rows.payload = payload;
    rows.queueId = written.queueId;
    // savedItems is the bill as the screen should list it from now on: the live lines, no longer
    // local, and behind them the cancelled ones. Two live lines and one cancelled make three
    // entries.
    for (QVariantMap l : renewed) {
      l.insert("is_local", false);
      rows.savedItems << l;
    }
    for (const QVariantMap& l : cancelled) rows.savedItems << l;
    co_return rows;
  }
  throw std::runtime_error("newer saves of the table bill kept taking the place of its park");
}

// Stores the bill, opens its kitchen ticket, lists the order as unpaid, clears the bill column and
// sends the order in the background. True means stored, not accepted by the backend: the queue
// entry stands in until a send gets through. releaseDraftId names the walk-in draft whose lines
// this bill has taken over.
QCoro::Task<bool> PosCartExtension::park(State s, std::optional<QString> releaseDraftId) {
  if (!s->bill.selectedTableOrder) co_return false;
  s->bill.selectedTableOrder->insert("order_items", PosTablesState::consolidateLocalTableItems(
                                                        read::list(s->bill.selectedTableOrder->value("order_items"))));
  // A bill with nothing live gets a toast here, before the token request and the write;
  // writeParkRows would answer the same state with an exception.
  if (liveLinesOf(read::list(s->bill.selectedTableOrder->value("order_items"))).isEmpty()) {
    s->showPosToast(QStringLiteral("ไม่มีรายการอาหารในโต๊ะให้บันทึก"), false);
    co_return false;
  }
  // A walk-in draft an earlier failed park left to release goes with this one.
  if (!releaseDraftId) releaseDraftId = draftToReleaseWith(*s->bill.selectedTableOrder);
  try {
    // The token is asked before the write so the queued body is the one sent.
    auto tokenAsk = messagingToken();
    const std::optional<QString> token = co_await std::move(tokenAsk);
    auto writing = writeParkRows(s, releaseDraftId, token);
    const ParkRows rows = co_await std::move(writing);
    draftsToRelease().remove(rows.orderId);
    startDetached(refreshPendingCount());
    // Only a park whose rows are stored opens its ticket, once; the ticket
    // reads the bill as it was stored, before the screen changes below.
    startDetached(printCurrentKitchenOrder(s));

    const QString label = tables::tableLabelOf(rows.orderRow);
    QVariantMap saved = rows.orderRow;
    saved.remove("cancelled_at");
    saved.insert("order_items", rows.savedItems);
    s->setState([&] {
      if (s->bill.selectedTableOrder) s->bill.selectedTableOrder->insert("order_items", rows.savedItems);
      // An order already listed is replaced where it stands and a new one goes to the front.
      // Without the flag a second park of the same order would list it twice.
      bool replaced = false;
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
    PreferenceStore::instance().remove(activeKey(*s));
    startDetached(sendParkedOrder(rows.payload, rows.queueId, s->brandId(), label));
    PosSoundService::playTapSound();
    s->showPosToast(QStringLiteral("บันทึกอาหารเข้าโต๊ะ ") + label + QStringLiteral(" สำเร็จ (รอชำระเงิน)"));
    co_return true;
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    qCDebug(lcTables).noquote() << "Error parking table order: " + error;
    // The bill stays selected; the draft rows it took over go with its next
    // stored save.
    if (releaseDraftId && s->bill.selectedTableOrder)
      if (const std::optional<QString> id = tables::existingOrderId(*s->bill.selectedTableOrder))
        draftsToRelease().insert(*id, *releaseDraftId);
    s->showPosToast(QStringLiteral("บันทึกข้อมูลเข้าโต๊ะไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"), false, error,
                    QStringLiteral("PARK_TABLE_ORDER"));
    co_return false;
  }
}

// Posts a stored order and removes its queue entry once the backend has accepted it. An exception
// leaves unreachable and an answer that sendAccepted turns down gives refused; in both cases the
// entry stays for a later sync. The table action uses the difference to choose its message.
QCoro::Task<PosCartExtension::SendOutcome> PosCartExtension::sendSavedOrder(QVariantMap payload, qint64 queueId) {
  SendOutcome outcome = SendOutcome::unreachable;
  try {
    auto posting = ApiService::postAuth(ApiService::syncOffline(), payload, ApiService::kDefaultPostTimeoutMs);
    const ApiResponse r = co_await std::move(posting);
    outcome = tables::sendAccepted(r.statusCode, r.body) ? SendOutcome::accepted : SendOutcome::refused;
    if (outcome == SendOutcome::refused)
      qCDebug(lcTables).noquote() << "[POS] save_table_order not accepted, left queued:" << r.statusCode;
  } catch (...) {
    qCDebug(lcTables).noquote() << "[POS] Cloud sync error for table order, queued: " +
                                       exceptionText(std::current_exception());
  }
  if (outcome != SendOutcome::accepted || queueId <= 0) co_return outcome;
  try {
    auto dropping = TableOrderStore::deleteQueueRow(queueId);
    co_await std::move(dropping);
    auto counting = SyncManager::updatePendingCount();
    co_await std::move(counting);
  } catch (...) {
    // The entry is sent again later; the backend takes it once.
  }
  co_return outcome;
}

// The send is awaited before the notification goes out, so a device that fetches on the message
// can find the order if the send got through. A failed send does not hold the message back. The
// counter covers both steps.
QCoro::Task<> PosCartExtension::sendParkedOrder(QVariantMap payload, qint64 queueId, QString brandId, QString label) {
  ++sendsInFlight;
  auto sending = sendSavedOrder(payload, queueId);
  co_await std::move(sending);
  auto tokenAsk = messagingToken();
  const std::optional<QString> token = co_await std::move(tokenAsk);
  auto notifying = sendNotification(tables::tableUpdateNotification(
      brandId, QStringLiteral("โต๊ะ ") + label + QStringLiteral(" มีการสั่งอาหารเข้าโต๊ะ"), QStringLiteral("TABLE_UPDATE"),
      QStringLiteral("🔄 โต๊ะ ") + label + QStringLiteral(" อัปเดต"), token));
  co_await std::move(notifying);
  --sendsInFlight;
}

// Errors end here. The message follows work that is already stored, sent or queued, so there is
// nothing to undo, and callers can start it detached.
QCoro::Task<> PosCartExtension::sendNotification(QVariantMap body) {
  try {
    auto posting = ApiService::postAuth(ApiService::baseUrl() + QStringLiteral("/send-notification"), body,
                                        kNotificationTimeoutMs);
    co_await std::move(posting);
  } catch (...) {
  }
}

// Builds the kitchen ticket and shows it in the receipt dialog. The bill is copied into the input
// before the first co_await; park relies on this, as it clears the selection after starting the
// ticket.
QCoro::Task<> PosCartExtension::printCurrentKitchenOrder(State s) {
  tables::KitchenTicketInput in;
  in.tableOrder = s->bill.selectedTableOrder;
  in.cartLines = s->bill.cartLines;
  in.walkInDraftOrderId = s->bill.walkInDraftOrderId;
  in.brandId = s->brandId();
  in.brandRecord = s->brandRecord;
  in.cashierName = s->cashierDisplayName;
  in.nowMs = nowUtc().toMSecsSinceEpoch();
  in.createdAtLocal = localNowText();
  if (tables::kitchenTicketItems(in).isEmpty()) co_return;
  QVariantMap ticket = tables::kitchenTicket(in);
  try {
    // If the paper size cannot be read the ticket opens without that field.
    auto sizing = PosPrinterExtension::of(*s).refreshSavedPaperSize(true);
    ticket.insert("paper_size", co_await std::move(sizing));
  } catch (...) {
  }
  if (!s->mounted()) co_return;
  auto& receipt = PosPaymentExtension::seams().dialogs.receipt;
  if (!receipt) co_return;
  ReceiptRequest request;
  request.slip = std::make_shared<QVariantMap>(ticket);
  request.onClose = [] {};
  // The request and the print handler share one map, so what the dialog writes into the slip is
  // what gets printed.
  const ReceiptSlip slip = request.slip;
  // Does not own the screen: an open ticket cannot keep it alive, and the handler tests the
  // pointer before printing.
  QPointer<PosScreenState> guard(s.get());
  request.onPrint = [guard, slip]() -> QCoro::Task<> {
    if (!guard || !guard->mounted()) co_return;
    auto printing = PosPrinterExtension::of(*guard).printReceiptFromPos(*slip, true);
    co_await std::move(printing);
  };
  receipt(s->screen(), request);
}

// ------------------------------------------------------------------ cancelling lines

QCoro::Task<> PosCartExtension::onCancelTableOrderMultipleItemsClick(State s, QList<int> indexes) {
  if (!s->bill.selectedTableOrder) co_return;
  const QVariantList items = read::list(s->bill.selectedTableOrder->value("order_items"));
  // Indexes out of range, repeated ones and entries that are not lines fall out: [2, 2, 9] on a
  // bill of four lines leaves [2].
  QList<int> chosen;
  for (int i : indexes)
    if (i >= 0 && i < items.size() && items[i].typeId() == QMetaType::QVariantMap && !chosen.contains(i)) chosen << i;
  std::sort(chosen.begin(), chosen.end(), std::greater<int>());
  if (chosen.isEmpty()) co_return;
  QString message;
  if (chosen.size() == 1) {
    const QVariantMap l = items[chosen.first()].toMap();
    QString name = read::text(l.value("name"));
    if (read::absent(l.value("name"))) name = read::text(l.value("product_name"));
    if (read::absent(l.value("name")) && read::absent(l.value("product_name"))) name = QStringLiteral("รายการนี้");
    message = QStringLiteral("ต้องการยกเลิก ") + name + QStringLiteral(" ใช่ไหม?");
  } else {
    message = QStringLiteral("ต้องการยกเลิกทั้ง %1 รายการที่เลือกใช่ไหม?").arg(chosen.size());
  }
  auto asking =
      tables::dialogs().confirm(s->screen(), QStringLiteral("ยืนยันยกเลิกรายการ"), message, QStringLiteral("ยกเลิกรายการ"));
  const bool yes = co_await std::move(asking);
  if (!yes || !s->mounted()) co_return;
  // The lines are copied because their indexes shift once one is removed from the bill; below, a
  // copy is found again by its key.
  QList<QVariantMap> copies;
  for (int i : chosen) copies << items[i].toMap();
  for (const QVariantMap& line : copies) {
    if (!s->bill.selectedTableOrder) co_return;
    const QString key = tables::lineKey(line);
    const QVariantList now = read::list(s->bill.selectedTableOrder->value("order_items"));
    int at = -1;
    for (int i = 0; i < now.size() && at < 0; ++i)
      if (now[i].typeId() == QMetaType::QVariantMap && tables::lineKey(now[i].toMap()) == key) at = i;
    if (at < 0) continue;
    // skipConfirm is true as the question has been answered for the whole choice. Waiting for one
    // cancel before the next keeps two from changing the same list at once.
    auto one = onCancelTableOrderItemClick(s, at, true);
    co_await std::move(one);
  }
}

// Marks the line in the bill on screen and in the unpaid list. These are separate copies: with
// just the first one changed, opening the table again would show the line as live until the next
// refresh.
void PosCartExtension::markSelectedTableItemCancelled(PosScreenState& s, const QString& at, const QString& key,
                                                      const QString& by) {
  s.setState([&] {
    if (s.bill.selectedTableOrder) {
      QVariantList lines = read::list(s.bill.selectedTableOrder->value("order_items"));
      tables::markCancelled(lines, key, at, by);
      s.bill.selectedTableOrder->insert("order_items", lines);
    }
    for (QVariantMap& o : s.tables.unpaidOrders) {
      QVariantList lines = read::list(o.value("order_items"));
      if (tables::markCancelled(lines, key, at, by)) o.insert("order_items", lines);
    }
  });
}

// Cancels one line in one of three ways. A served line that grew here goes back to its served
// count, a local line with no served count is removed, and the others are cancelled at the
// backend, or queued if it does not accept. Later steps find the line by key, since index can be
// out of date after an await.
QCoro::Task<> PosCartExtension::onCancelTableOrderItemClick(State s, int index, bool skipConfirm) {
  if (!s->bill.selectedTableOrder) co_return;
  const QVariantList items = read::list(s->bill.selectedTableOrder->value("order_items"));
  if (index < 0 || index >= items.size() || items[index].typeId() != QMetaType::QVariantMap) co_return;
  const QVariantMap line = items[index].toMap();
  const QString key = tables::lineKey(line);
  if (cart::isCancelledItem(line) || key.isEmpty()) co_return;
  if (!skipConfirm) {
    QString name = read::text(line.value("product_name"));
    if (read::absent(line.value("product_name"))) name = read::text(line.value("name"));
    if (read::absent(line.value("product_name")) && read::absent(line.value("name"))) name = QStringLiteral("รายการนี้");
    auto asking = tables::dialogs().confirm(s->screen(), QStringLiteral("ยืนยันยกเลิกรายการ"),
                                            QStringLiteral("ต้องการยกเลิก ") + name + QStringLiteral(" จากโต๊ะใช่ไหม?"),
                                            QStringLiteral("ยกเลิกรายการ"));
    const bool yes = co_await std::move(asking);
    if (!yes || !s->mounted() || !s->bill.selectedTableOrder) co_return;
  }
  try {
    const QString now = cart::isoNowUtc();
    const QString by = s->currentUserId();
    // The bill can be a group of several orders, so the cancel names the order this line belongs
    // to.
    const QString orderId = tables::resolveLineOrderId(line, s->tables.unpaidOrders, *s->bill.selectedTableOrder);
    // cloud_qty is the served count, 0 if the line has none. With 2 served, a count of 2 makes
    // editedServedRow true and a count of 5 makes it false, which takes a local line back to 2.
    // With 0 served it is false and a local line is removed.
    const qint64 cloudQty = read::integerOr(line.value("cloud_qty"), 0);
    const qint64 count = read::integerOr(line.value("quantity"), read::integerOr(line.value("qty"), 1));
    // A served row changed here without growing (its options were edited)
    // is cancelled like any served row.
    const bool editedServedRow = cloudQty > 0 && cloudQty >= count;
    if (read::isTrue(line.value("is_local")) && !editedServedRow) {
      // A served row that grew here goes back to its served count.
      if (cloudQty > 0) {
        s->setState([&] {
          QVariantList lines = read::list(s->bill.selectedTableOrder->value("order_items"));
          for (QVariant& v : lines) {
            if (v.typeId() != QMetaType::QVariantMap || tables::lineKey(v.toMap()) != key) continue;
            QVariantMap l = v.toMap();
            // Of 5 pieces with 2 served, the 3 extra go. The line is at its served count again, so
            // both flags are cleared and the backend is told nothing.
            l.insert("quantity", cloudQty);
            l.insert("qty", cloudQty);
            l.insert("is_local", false);
            l.insert("has_staff_addition", false);
            v = l;
            break;
          }
          s->bill.selectedTableOrder->insert("order_items", lines);
        });
        startDetached(autoSaveSelectedTableOrderToDb(s));
        if (s->mounted()) s->showPosToast(QStringLiteral("ยกเลิกรายการเรียบร้อยแล้ว"));
        co_return;
      }
      s->setState([&] {
        QVariantList kept;
        for (const QVariant& v : read::list(s->bill.selectedTableOrder->value("order_items")))
          if (v.typeId() != QMetaType::QVariantMap || tables::lineKey(v.toMap()) != key) kept << v;
        s->bill.selectedTableOrder->insert("order_items", kept);
      });
      // The delete is tried on its own: if it fails, the cancel goes on and the autosave below
      // writes the order from the lines that are left.
      try {
        auto deleting = TableOrderStore::deleteItem(key);
        co_await std::move(deleting);
      } catch (...) {
      }
      // Only an order the backend has listed can hold the line there; a
      // cancel of an order never sent would wait in the queue for ever.
      if (PosTablesState::isUuid(orderId) && s->tables.backendListedOrderIds.contains(orderId))
        startDetached(
            cancelLocalLineOnBackend(tables::cancelItemPayload(key, orderId, s->brandId(), now, std::nullopt)));
      startDetached(autoSaveSelectedTableOrderToDb(s));
      if (s->mounted()) s->showPosToast(QStringLiteral("ลบรายการออกจากโต๊ะแล้ว"));
      co_return;
    }
    auto tokenAsk = messagingToken();
    const std::optional<QString> token = co_await std::move(tokenAsk);
    // One payload serves the post and the queue entry, so a cancel sent later carries the same
    // time and order.
    const QVariantMap payload = tables::cancelItemPayload(key, orderId, s->brandId(), now, token);
    bool sent = false;
    // A network error is caught here so that it leads to the queue; in the outer catch it would be
    // shown as a failed cancel.
    try {
      auto posting = ApiService::postAuth(ApiService::syncOffline(), payload, kCancelItemTimeoutMs);
      const ApiResponse r = co_await std::move(posting);
      sent = tables::sendAccepted(r.statusCode, r.body);
      if (!sent)
        qCDebug(lcTables).noquote() << "[POS] cancel_order_item response: " + ErrorLoggerService::redactText(r.body);
    } catch (...) {
      qCDebug(lcTables).noquote() << "[POS] Network notice on cancel_order_item: " +
                                         exceptionText(std::current_exception());
    }
    // Queued before the line is marked. If this throws, the outer catch reports it and the line
    // stays live, so the screen shows no cancel that is neither sent nor queued.
    if (!sent) {
      auto queueing = SyncManager::addToQueue(QStringLiteral("CANCEL_ORDER_ITEM"), payload);
      co_await std::move(queueing);
    }
    startDetached(sendNotification(
        tables::tableUpdateNotification(s->brandId(), QStringLiteral("มีการยกเลิกบางรายการในโต๊ะ"),
                                        QStringLiteral("TABLE_UPDATE"), QStringLiteral("🔄 ปรับปรุงรายการโต๊ะ"), token)));
    markSelectedTableItemCancelled(*s, now, key, by);
    // By now the cancel is sent or queued, so a store error here is not turned into a failure; the
    // screen is marked and the autosave follows.
    try {
      auto marking = TableOrderStore::markItemCancelled(key, now, by);
      co_await std::move(marking);
    } catch (...) {
    }
    startDetached(autoSaveSelectedTableOrderToDb(s));
    startDetached(s->fetchPosData());
    if (s->mounted()) s->showPosToast(QStringLiteral("ยกเลิกรายการเรียบร้อยแล้ว"));
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    if (s->mounted())
      s->showPosToast(QStringLiteral("ยกเลิกรายการไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"), false, error,
                      QStringLiteral("CANCEL_TABLE_ITEM"));
  }
}

// Tells the backend of a line that is already gone here, and queues the cancel if the post fails
// or is turned down. It runs detached with nothing left to take back, so errors end here without a
// toast.
QCoro::Task<> PosCartExtension::cancelLocalLineOnBackend(QVariantMap payload) {
  bool sent = false;
  try {
    auto posting = ApiService::postAuth(ApiService::syncOffline(), payload, kCancelLocalItemTimeoutMs);
    const ApiResponse r = co_await std::move(posting);
    sent = tables::sendAccepted(r.statusCode, r.body);
  } catch (...) {
  }
  if (sent) co_return;
  try {
    auto queueing = SyncManager::addToQueue(QStringLiteral("CANCEL_ORDER_ITEM"), payload);
    co_await std::move(queueing);
  } catch (...) {
  }
}

// ------------------------------------------------------------------ whole bill

QCoro::Task<> PosCartExtension::onCancelOrderClick(State s, bool skipConfirm) {
  // Cancels the whole bill on screen, the table order if one is selected and the walk-in cart
  // otherwise. In both branches the store write, with the payload for the backend, comes before
  // the screen is cleared, so a write that fails leaves the bill in place.
  const bool table = s->bill.selectedTableOrder.has_value();
  if (!table && s->bill.cartLines.isEmpty()) co_return;
  if (!skipConfirm) {
    auto asking = tables::dialogs().confirmCancelBill(s->screen());
    const bool yes = co_await std::move(asking);
    if (!yes || !s->mounted()) co_return;
  }
  const QString by = s->currentUserId();
  const QString at = cart::isoNowUtc();
  const QVariant uuid = s->currentUserUuidOrNull();
  try {
    if (!table) {
      const QString orderId = s->bill.walkInDraftOrderId.value_or(cart::newUuid());
      const double total = s->bill.payableAmount(s->brandRecord, s->brandTaxId);
      const QVariantMap orderRow{{"id", orderId},
                                 {"brand_id", s->brandId()},
                                 {"table_label", QStringLiteral("Walk-in")},
                                 {"status", QStringLiteral("cancelled")},
                                 {"total_price", total},
                                 {"type", QStringLiteral("pos")},
                                 {"created_at", at},
                                 {"updated_at", at},
                                 {"cancelled_at", at},
                                 {"cancelled_by", uuid}};
      QList<QVariantMap> rows;
      QVariantList sent;
      // Lines cancelled earlier are recorded next to the live ones, so two in the cart and one
      // cancelled give three rows. They take this cancel's time and user.
      for (const QVariantMap& l : s->bill.cartLines + s->bill.cancelledCartLines) {
        QVariantMap row = TableOrderStore::walkInItemRow(l, orderId, at);
        QVariant name = l.value("product_name");
        if (read::absent(name)) name = l.value("name");
        row.insert("product_id", read::absent(l.value("product_id")) ? l.value("id") : l.value("product_id"));
        row.insert("product_name", read::absent(name) ? QVariant(QStringLiteral("Unknown")) : name);
        row.insert("created_at", at);
        row.insert("status", QStringLiteral("cancelled"));
        row.insert("cancelled_by", uuid);
        row.insert("cancelled_at", at);
        row.remove("updated_at");
        rows << row;
        sent << row;
      }
      const QVariantMap payload{{"action", QStringLiteral("cancel_order")},
                                {"orderId", orderId},
                                {"brandId", s->brandId()},
                                {"cancelledBy", uuid},
                                {"cancelledAt", at},
                                {"isNewOffline", true},
                                {"newOrderData", orderRow},
                                {"itemsToSave", sent}};
      auto writing = TableOrderStore::cancelWalkInOrder(orderRow, rows, payload);
      co_await std::move(writing);
      s->setState([&] {
        s->bill.cartLines.clear();
        s->bill.cancelledCartLines.clear();
        s->bill.walkInDraftOrderId.reset();
      });
    } else {
      // A group stands for several orders and they are cancelled together. Without source ids the
      // order's own id is used, so first() below has an entry to return.
      QStringList ids = PosTablesState::sourceOrderIdsFor(*s->bill.selectedTableOrder);
      if (ids.isEmpty()) ids << read::text(s->bill.selectedTableOrder->value("id"));
      QVariantList idList;
      for (const QString& id : ids) idList << id;
      const QVariantMap payload{{"action", QStringLiteral("cancel_order")},
                                {"orderId", ids.first()},
                                {"orderIds", idList},
                                {"brandId", s->brandId()},
                                {"cancelledBy", by},
                                {"cancelledAt", at}};
      auto writing = TableOrderStore::cancelTableOrders(ids, by, at, payload);
      co_await std::move(writing);
      // manager is a local of the worker's frame, so it lives until the run ends. The worker
      // starts after the cancel is stored, so the run can find it, and nothing waits for it here.
      auto worker = []() -> QCoro::Task<> {
        try {
          SyncManager manager(DatabaseHelper::instance());
          auto running = manager.runSyncWorker();
          co_await std::move(running);
        } catch (...) {
          qCDebug(lcTables).noquote() << "[SYNC] Cancel-order sync queued: " + exceptionText(std::current_exception());
        }
      };
      startDetached(worker());
      startDetached(sendNotification(tables::tableUpdateNotification(s->brandId(), QStringLiteral("ออเดอร์ถูกยกเลิกแล้ว"),
                                                                     QStringLiteral("ORDER_CANCELLED"),
                                                                     QStringLiteral("❌ ยกเลิกออเดอร์"), std::nullopt)));
      s->setState([&] {
        s->bill.selectedTableOrder.reset();
        QList<QVariantMap> kept;
        // Taken out by id at once, so the table does not go on showing its cancelled orders until
        // the refresh below answers.
        for (const QVariantMap& o : s->tables.unpaidOrders)
          if (!ids.contains(read::text(o.value("id")))) kept << o;
        s->tables.unpaidOrders = kept;
      });
      PreferenceStore::instance().remove(activeKey(*s));
    }
    startDetached(refreshPendingCount());
    startDetached(s->fetchPosData());
    if (s->mounted()) s->showPosToast(QStringLiteral("ยกเลิกออเดอร์เรียบร้อยแล้ว"));
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    qCDebug(lcTables).noquote() << "❌ Error cancelling order offline: " + error;
    // A failed cancel is told, not only logged.
    if (s->mounted())
      s->showPosToast(QStringLiteral("ยกเลิกออเดอร์ไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"), false, error,
                      QStringLiteral("CANCEL_ORDER_OFFLINE"));
  }
}

// ------------------------------------------------------------------ leaving

QCoro::Task<> PosCartExtension::switchFromTableToWalkIn(State s) {
  // Leaves the table bill for walk-in selling. Sent lines stay with the table's order; for unsent
  // ones the cashier chooses between the cart and dropping them. The selection is cleared before
  // the store write, so a write that fails is logged and the screen stays in walk-in mode.
  if (!s->bill.selectedTableOrder) {
    if (s->bill.posMode != QLatin1String("pos")) s->setState([&] { s->bill.posMode = QStringLiteral("pos"); });
    co_return;
  }
  const QString label = read::absent(s->bill.selectedTableOrder->value("table_label"))
                            ? QStringLiteral("โต๊ะ ?")
                            : read::text(s->bill.selectedTableOrder->value("table_label"));
  const QList<QVariantMap> unsent = tables::unsentLines(*s->bill.selectedTableOrder);
  if (unsent.isEmpty()) {
    PreferenceStore::instance().remove(activeKey(*s));
    s->setState([&] {
      s->bill.selectedTableOrder.reset();
      s->bill.posMode = QStringLiteral("pos");
    });
    s->showPosToast(QStringLiteral("สลับเป็นโหมดขายหน้าร้านแล้ว"));
    co_return;
  }
  auto asking = tables::dialogs().switchToWalkIn(s->screen(), label, int(unsent.size()));
  const std::optional<QString> answer = co_await std::move(asking);
  if (!answer || !s->mounted() || !s->bill.selectedTableOrder) co_return;
  // The table order's rows lose the lines that leave it: left behind, a
  // refresh would bring them back on the table.
  QVariantMap left = *s->bill.selectedTableOrder;
  left.insert("order_items", tables::withoutLocalLines(read::list(left.value("order_items"))));
  const std::optional<QString> rowId = tables::existingOrderId(left);
  std::optional<tables::OrderSave> rewrite;
  if (rowId) rewrite = orderRowsJob(*s, left, *rowId);
  if (*answer == QLatin1String("transfer")) {
    if (!s->bill.walkInDraftOrderId) s->bill.walkInDraftOrderId = cart::newUuid();
    const QString draft = *s->bill.walkInDraftOrderId;
    s->setState([&] {
      tables::transferIntoWalkIn(s->bill.cartLines, unsent, draft);
      s->bill.selectedTableOrder.reset();
      s->bill.posMode = QStringLiteral("pos");
    });
    PreferenceStore::instance().remove(activeKey(*s));
    s->bill.triggerCartBounce();
    s->showPosToast(QStringLiteral("ย้ายรายการมาคิดเงินหน้าร้านแล้ว"));
    // The moved lines live only in memory until they have draft rows; they
    // leave the table's rows in the same transaction.
    tables::OrderSave job = rewrite ? *rewrite : tables::OrderSave{};
    if (!rewrite) job.orderless = true;
    // Filled after transferIntoWalkIn, so the draft gets the earlier cart lines and the moved
    // ones.
    job.walkIn =
        tables::OrderSave::WalkInRows{s->brandId(), draft, s->bill.cartLines, s->bill.rawTotal(), cart::isoNowUtc()};
    try {
      auto writing = TableOrderStore::save(job);
      co_await std::move(writing);
    } catch (...) {
      qCDebug(lcTables).noquote() << "[POS] moved lines not stored:" << exceptionText(std::current_exception());
    }
  } else if (*answer == QLatin1String("discard")) {
    s->setState([&] {
      s->bill.selectedTableOrder.reset();
      s->bill.posMode = QStringLiteral("pos");
    });
    PreferenceStore::instance().remove(activeKey(*s));
    s->showPosToast(QStringLiteral("สลับเป็นโหมดขายหน้าร้านแล้ว"));
    if (rewrite) {
      try {
        auto writing = TableOrderStore::save(*rewrite);
        co_await std::move(writing);
      } catch (...) {
        qCDebug(lcTables).noquote() << "[POS] discarded lines not removed:" << exceptionText(std::current_exception());
      }
    }
  }
}

// ------------------------------------------------------------------ held bills

QCoro::Task<> PosCartExtension::handleSmartHoldAction(State s, int mode) {
  // The held list is read first because the choices below rest on it. In mode 0, nothing held
  // means hold the cart or say there is nothing to do; an empty cart takes a held bill back; with
  // lines on both sides the cashier is asked.
  auto reading = TableOrderStore::heldBills(s->brandId());
  const QList<QVariantMap> held = co_await std::move(reading);
  const auto labelOf = [](const QVariantMap& b) {
    return read::absent(b.value("table_label")) ? QStringLiteral("บิลพักไว้") : read::text(b.value("table_label"));
  };
  // A coroutine lambda reads its captures from the closure, so hold must outlive its task; it is
  // awaited below while hold is in scope. The recount also runs after a failed hold, as
  // pauseWalkInBill catches its own errors.
  const auto hold = [s]() -> QCoro::Task<> {
    auto pausing = pauseWalkInBill(s);
    co_await std::move(pausing);
    auto counting = s->checkPausedBillsCount();
    co_await std::move(counting);
  };
  if (mode == 1) {
    auto h = hold();
    co_await std::move(h);
    co_return;
  }
  if (mode == 2) {
    if (held.isEmpty()) {
      s->showPosToast(QStringLiteral("ไม่มีบิลค้างในระบบให้เรียกคืน"), false);
    } else if (held.size() == 1) {
      auto merging = loadAndMergePausedBill(s, read::text(held.first().value("id")), labelOf(held.first()), true);
      co_await std::move(merging);
    } else {
      auto listing = showSelectPausedBillDialog(s, held, true);
      co_await std::move(listing);
    }
    co_return;
  }
  const bool hasLines = !s->bill.cartLines.isEmpty();
  if (held.isEmpty()) {
    if (hasLines) {
      auto h = hold();
      co_await std::move(h);
    } else {
      s->showPosToast(QStringLiteral("ไม่มีสินค้าให้พักบิล และไม่มีบิลค้างในระบบ"), false);
    }
    co_return;
  }
  if (!s->mounted()) co_return;
  if (held.size() == 1) {
    if (!hasLines) {
      auto recalling = loadAndMergePausedBill(s, read::text(held.first().value("id")), labelOf(held.first()), false);
      co_await std::move(recalling);
      co_return;
    }
    auto asking = tables::dialogs().heldBillQuestion(s->screen(),
                                                     QStringLiteral("มีบิลพักค้างอยู่ 1 บิล (\"") + labelOf(held.first()) +
                                                         QStringLiteral("\") และตะกร้าปัจจุบันมีสินค้าอยู่ คุณต้องการ:"),
                                                     QStringLiteral("เรียกคืน (รวมสินค้า)"));
    const int answer = co_await std::move(asking);
    if (!s->mounted()) co_return;
    if (answer == 1) {
      auto h = hold();
      co_await std::move(h);
    } else if (answer == 2) {
      auto merging = loadAndMergePausedBill(s, read::text(held.first().value("id")), labelOf(held.first()), true);
      co_await std::move(merging);
    }
    co_return;
  }
  if (!hasLines) {
    auto listing = showSelectPausedBillDialog(s, held, false);
    co_await std::move(listing);
    co_return;
  }
  auto asking = tables::dialogs().heldBillQuestion(
      s->screen(), QStringLiteral("มีบิลพักค้างอยู่ %1 บิล และตะกร้าปัจจุบันมีสินค้าอยู่ คุณต้องการ:").arg(held.size()),
      QStringLiteral("เรียกคืนบิลอื่น (รวมสินค้า)"));
  const int answer = co_await std::move(asking);
  if (!s->mounted()) co_return;
  if (answer == 1) {
    auto h = hold();
    co_await std::move(h);
  } else if (answer == 2) {
    auto listing = showSelectPausedBillDialog(s, held, true);
    co_await std::move(listing);
  }
}

// Stores the walk-in cart as a held bill and empties the screen after that. An error goes to the
// catch before anything is cleared, so the cart is still there for another try.
QCoro::Task<> PosCartExtension::pauseWalkInBill(State s) {
  if (s->bill.cartLines.isEmpty()) {
    s->showPosToast(QStringLiteral("ไม่มีสินค้าให้พักบิล"), false);
    co_return;
  }
  try {
    auto reading = TableOrderStore::heldBills(s->brandId());
    const QList<QVariantMap> held = co_await std::move(reading);
    QStringList labels;
    for (const QVariantMap& b : held) labels << read::text(b.value("table_label"));
    const QString label = QStringLiteral("พักบิล %1").arg(tables::nextHeldBillNumber(labels));
    if (!s->bill.walkInDraftOrderId) s->bill.walkInDraftOrderId = cart::newUuid();
    const QString draft = *s->bill.walkInDraftOrderId;
    auto holding = TableOrderStore::holdBill(s->brandId(), draft, s->bill.cartLines, s->bill.cancelledCartLines,
                                             s->bill.rawTotal(), label);
    co_await std::move(holding);
    s->setState([&] {
      s->bill.cartLines.clear();
      s->bill.cancelledCartLines.clear();
      // The held bill owns this id now; a cart that kept it would put the next sale under it.
      s->bill.walkInDraftOrderId.reset();
    });
    s->showPosToast(QStringLiteral("พักบิล \"") + label + QStringLiteral("\" เรียบร้อยแล้ว"));
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    s->showPosToast(QStringLiteral("พักบิลไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"), false, error, QStringLiteral("HOLD_BILL"));
  }
}

// Brings a held bill back. With merge its lines join the cart under the cart's draft id, and the
// cart changes first because the store is given the merged lines and total. Without merge the
// recall is stored first, then the cart is replaced and takes on the held bill's id.
QCoro::Task<> PosCartExtension::loadAndMergePausedBill(State s, QString id, QString label, bool merge) {
  try {
    const QString startedAt = cart::isoNowUtc();
    auto reading = TableOrderStore::heldLiveRows(id);
    const QList<QVariantMap> rows = co_await std::move(reading);
    QList<QVariantMap> held;
    for (const QVariantMap& r : rows)
      held << cart::WalkInDraftStore::cartItemFromDraftRow(r, id, s->catalogue.productList);
    if (merge) {
      if (!s->bill.walkInDraftOrderId) s->bill.walkInDraftOrderId = cart::newUuid();
      const QString draft = *s->bill.walkInDraftOrderId;
      s->setState([&] {
        tables::mergeHeldLines(s->bill.cartLines, held, cart::newUuid);
        for (QVariantMap& l : s->bill.cartLines) l.insert("order_id", draft);
        s->bill.cancelledCartLines.clear();
      });
      // The held bill goes and the draft is rewritten in one transaction.
      auto merging =
          TableOrderStore::mergeHeldBill(s->brandId(), id, draft, s->bill.cartLines, s->bill.rawTotal(), startedAt);
      co_await std::move(merging);
    } else {
      auto recalling = TableOrderStore::recallHeldBill(id);
      co_await std::move(recalling);
      s->setState([&] {
        s->bill.cartLines = held;
        s->bill.walkInDraftOrderId = id;
        s->bill.cancelledCartLines.clear();
      });
    }
    auto counting = s->checkPausedBillsCount();
    co_await std::move(counting);
    s->showPosToast(merge ? QStringLiteral("รวมบิล \"") + label + QStringLiteral("\" เข้ากับตะกร้าปัจจุบันแล้ว")
                          : QStringLiteral("เรียกคืนบิล \"") + label + QStringLiteral("\" สำเร็จแล้ว"));
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    s->showPosToast(QStringLiteral("เรียกคืนบิลไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"), false, error,
                    QStringLiteral("RESTORE_PAUSED_BILL"));
  }
}

// Shows the held bills and carries out the choice: a picked bill is recalled or merged, a deleted
// one goes after a question. A closed list or another action changes nothing.
QCoro::Task<> PosCartExtension::showSelectPausedBillDialog(State s, QList<QVariantMap> bills, bool merge) {
  if (!s->mounted()) co_return;
  auto listing = tables::dialogs().heldBillList(s->screen(), bills, merge);
  const std::optional<tables::HeldBillChoice> choice = co_await std::move(listing);
  if (!choice || !s->mounted()) co_return;
  const QString id = read::text(choice->bill.value("id"));
  const QString label = read::absent(choice->bill.value("table_label")) ? QStringLiteral("บิลพักไว้")
                                                                  : read::text(choice->bill.value("table_label"));
  if (choice->action == QLatin1String("pick")) {
    startDetached(loadAndMergePausedBill(s, id, label, merge));
    co_return;
  }
  if (choice->action != QLatin1String("delete")) co_return;
  auto asking = tables::dialogs().confirm(s->screen(), QStringLiteral("ลบบิลที่พักไว้"),
                                          QStringLiteral("ต้องการลบบิล \"") + label + QStringLiteral("\" หรือไม่?"),
                                          QStringLiteral("ลบ"));
  const bool yes = co_await std::move(asking);
  if (!yes || !s->mounted()) co_return;
  auto deleting = TableOrderStore::deleteOrderWithItems(id);
  co_await std::move(deleting);
  s->showPosToast(QStringLiteral("ลบบิลที่พักไว้เรียบร้อยแล้ว"));
  auto counting = s->checkPausedBillsCount();
  co_await std::move(counting);
  // Starts over with a fresh list. With an empty cart, three held bills and one deleted open the
  // list again with two, while two held and one deleted recall the remaining one at once.
  startDetached(handleSmartHoldAction(s, 0));
}

// ------------------------------------------------------------------ picker, split, move, merge

QCoro::Task<> PosCartExtension::openTableSelector(State s) {
  if (!s->mounted()) co_return;
  auto picking = tables::dialogs().pickTable(s->screen(), &s->tables.tableSelectorNotifier, {}, {}, true);
  const std::optional<tables::TablePick> pick = co_await std::move(picking);
  if (!pick || !s->mounted()) co_return;
  // An empty action counts as "show_qr" and an unknown one does nothing. The coroutines are
  // started detached, so the picker's task ends while they run.
  const QString action = pick->action;
  if (action == QLatin1String("show_qr") || action.isEmpty())
    startDetached(showTableQrModal(s, pick->table));
  else if (action == QLatin1String("open_table"))
    openNewTableOrder(s, pick->table);
  else if (action == QLatin1String("view_order"))
    startDetached(selectExistingTableOrder(s, pick->table, false));
  else if (action == QLatin1String("add_items"))
    startDetached(selectExistingTableOrder(s, pick->table, true));
}

QCoro::Task<> PosCartExtension::showTableQrModal(State s, QVariantMap table) {
  // Shows the table's QR dialog. The request needs a brand id, so without one a toast asks for a
  // new sign-in and no dialog opens.
  if (!s->mounted()) co_return;
  // A screen opened without a store falls back to the signed-in one.
  QString brand = s->brandId().trimmed();
  if (brand.isEmpty()) {
    try {
      auto reading = StorageService::getBrandId();
      brand = (co_await std::move(reading)).trimmed();
    } catch (...) {
      brand.clear();
    }
    if (!s->mounted()) co_return;
  }
  if (brand.isEmpty()) {
    s->showPosToast(QStringLiteral("ไม่พบรหัสร้านค้า กรุณาเข้าสู่ระบบใหม่"), false);
    co_return;
  }
  tables::TableQrRequest request;
  request.tableLabel = read::absent(table.value("label")) ? QStringLiteral("ไม่ทราบ") : read::text(table.value("label"));
  request.tableId = read::trimmed(table.value("id"));
  request.brandId = brand;
  request.shopName =
      read::absent(s->brandRecord.value("name")) ? QStringLiteral("ร้านของคุณ") : read::text(s->brandRecord.value("name"));
  request.qrMode = BrandSettings::qrModeCandidate(s->brandRecord).value_or(QStringLiteral("static"));
  // No built-in token: a table without one shows that it has none.
  request.tokens = checkout::tableTokens(table);
  auto showing = tables::dialogs().showTableQr(s->screen(), request);
  co_await std::move(showing);
  if (!s->mounted()) co_return;
  auto refreshing = s->fetchPosData();
  co_await std::move(refreshing);
}

QCoro::Task<> PosCartExtension::showSplitBillDialog(State s) {
  // Held to 1 to 50 on the way in and on the way out: a count of 0 opens the dialog at 1, and an
  // answer of 80 is kept as 50.
  const int start = std::clamp(s->bill.splitPeopleCount, 1, 50);
  auto asking = tables::dialogs().splitCount(s->screen(), start, s->bill.payableAmount(s->brandRecord, s->brandTaxId));
  const std::optional<int> n = co_await std::move(asking);
  if (!n || !s->mounted()) co_return;
  s->setState([&] { s->bill.splitPeopleCount = std::clamp(*n, 1, 50); });
}

QCoro::Task<> PosCartExtension::showTableActionDialog(State s, QString action) {
  // Moves the bill to a free table or merges it into an occupied one. A bill the backend has had
  // no part of is left to moveBillHere; for the others, unsent lines are stored and sent first,
  // then the action is posted and a refresh brings the result. A failed step shows a toast and
  // ends the action.
  if (!s->bill.selectedTableOrder) co_return;
  const QString ownTable = read::trimmed(s->bill.selectedTableOrder->value("table_id"));
  if (ownTable.isEmpty() || PosTablesState::sourceOrderIdsFor(*s->bill.selectedTableOrder).isEmpty()) co_return;
  const bool merge = action == QLatin1String("merge");
  QSet<QString> occupied;
  for (const QVariantMap& g : s->tables.unpaidTableOrders())
    if (const QString t = read::trimmed(g.value("table_id")); !t.isEmpty()) occupied.insert(t);
  QList<QVariantMap> candidates;
  for (const QVariantMap& t : s->tables.tableList) {
    const QString id = read::trimmed(t.value("id"));
    if (id.isEmpty() || id == ownTable) continue;
    // One comparison serves both: a merge takes the occupied tables and a move the free ones. For
    // a move merge is false, so a table in occupied (true) is left out.
    if (merge == occupied.contains(id)) candidates << t;
  }
  if (candidates.isEmpty()) {
    s->showPosToast(merge ? QStringLiteral("ไม่มีโต๊ะที่มีรายการสำหรับรวม") : QStringLiteral("ไม่มีโต๊ะว่างสำหรับย้าย"), false);
    co_return;
  }
  auto choosing = tables::dialogs().chooseTargetTable(s->screen(), action, candidates);
  const std::optional<QVariantMap> target = co_await std::move(choosing);
  if (!target || !s->mounted() || !s->bill.selectedTableOrder) co_return;
  // The cashier reads what went wrong in words; the details go to the log.
  const QString failed = merge ? QStringLiteral("รวมโต๊ะไม่สำเร็จ") : QStringLiteral("ย้ายโต๊ะไม่สำเร็จ");
  const QString offline = failed + QStringLiteral(" กรุณาตรวจสอบการเชื่อมต่ออินเทอร์เน็ตแล้วลองใหม่อีกครั้ง");
  const QString refused = failed + QStringLiteral(" กรุณาลองใหม่อีกครั้ง");
  const QString code = QStringLiteral("TABLE_ACTION");

  // The bill as it is now: a refresh may have brought it up to date while
  // the cashier chose.
  const QStringList sources = PosTablesState::sourceOrderIdsFor(*s->bill.selectedTableOrder);
  if (sources.isEmpty()) co_return;
  // Orders the backend has never had (never listed by it, never handed to
  // it) are unknown there: a bill of only those moves here.
  QStringList listed;
  for (const QString& id : sources)
    if (s->tables.backendListedOrderIds.contains(id)) listed << id;
  // One listed order is enough for the backend's path; with none, the store is asked whether they
  // were handed over.
  if (listed.isEmpty()) {
    QStringList handedOver;
    try {
      auto reading = TableOrderStore::handedOver(sources);
      handedOver = co_await std::move(reading);
    } catch (...) {
      // If that cannot be read the action stops. Moving the bill here while the backend holds it
      // would put it on different tables in the two places.
      if (s->mounted()) s->showPosToast(refused, false, exceptionText(std::current_exception()), code);
      co_return;
    }
    if (!s->mounted() || !s->bill.selectedTableOrder) co_return;
    if (handedOver.isEmpty()) {
      auto moving = moveBillHere(s, *target, merge);
      co_await std::move(moving);
      co_return;
    }
  }

  // Lines added or changed here, and orders the backend has not listed, go
  // to it first, stored and queued as a park stores them; the action then
  // names only orders the backend holds.
  QStringList ids = listed;
  // Either condition is enough: with three source orders and two of them listed the bill is sent
  // first even if no line is unsent.
  if (!tables::unsentLines(*s->bill.selectedTableOrder).isEmpty() || listed.size() != sources.size()) {
    try {
      auto tokenAsk = messagingToken();
      const std::optional<QString> token = co_await std::move(tokenAsk);
      if (!s->bill.selectedTableOrder) co_return;
      auto writing = writeParkRows(s, draftToReleaseWith(*s->bill.selectedTableOrder), token);
      const ParkRows rows = co_await std::move(writing);
      draftsToRelease().remove(rows.orderId);
      // The screen takes the lines as they were stored, with is_local false and the ids of the
      // rows, so later steps find them by key.
      s->setState([&] {
        if (s->bill.selectedTableOrder) s->bill.selectedTableOrder->insert("order_items", rows.savedItems);
      });
      startDetached(refreshPendingCount());
      // Awaited, where a park sends in the background: the action may name this order once the
      // backend has taken it. If that fails the action ends, and the queue entry is still there
      // for later.
      auto sending = sendSavedOrder(rows.payload, rows.queueId);
      const SendOutcome sent = co_await std::move(sending);
      if (sent != SendOutcome::accepted) {
        if (s->mounted())
          s->showPosToast(sent == SendOutcome::unreachable ? offline : refused, false,
                          QStringLiteral("save_table_order before the table action was not accepted"), code);
        co_return;
      }
      // Put in front when it is not in the list yet: listed [B] and a saved A give [A, B].
      if (!ids.contains(rows.orderId)) ids.prepend(rows.orderId);
    } catch (...) {
      if (s->mounted()) s->showPosToast(refused, false, exceptionText(std::current_exception()), code);
      co_return;
    }
    if (!s->mounted()) co_return;
  }

  QVariantList idList;
  for (const QString& id : ids) idList << id;
  const QVariantMap body{{"action", action}, {"source_order_ids", idList}, {"target_table_id", target->value("id")}};
  std::optional<QString> failure;
  try {
    auto posting = ApiService::postAuth(ApiService::tableAction(), body);
    const ApiResponse r = co_await std::move(posting);
    // An answer outside 200 to 299 is a refusal; an exception is told as a connection problem,
    // with advice to check it. The toast's details take at most 300 characters of the body.
    if (r.statusCode < 200 || r.statusCode > 299) {
      qCDebug(lcTables).noquote() << "[POS] table action refused:" << r.statusCode
                                  << ErrorLoggerService::redactText(r.body);
      failure = refused;
      if (s->mounted())
        s->showPosToast(refused, false, QStringLiteral("HTTP %1: ").arg(r.statusCode) + r.body.left(300), code);
    }
  } catch (...) {
    failure = offline;
    if (s->mounted()) s->showPosToast(offline, false, exceptionText(std::current_exception()), code);
  }
  if (failure) co_return;
  // Forced: a refresh already under way may have read the tables before
  // the move, and joining it would select a stale bill.
  auto refreshing = s->fetchPosData(true);
  co_await std::move(refreshing);
  if (!s->mounted()) co_return;
  // After the refresh the bill is whatever the target table has. If it has none, the empty group
  // clears the selection. The split count starts at 1 again, as it was chosen for the earlier
  // bill.
  const std::optional<QVariantMap> group = groupOfTable(*s, read::trimmed(target->value("id")));
  s->setState([&] {
    s->bill.selectedTableOrder = group;
    s->bill.splitPeopleCount = 1;
  });
  s->showTopNotification(
      QColor::fromRgba(ui::colors::kSuccess), QStringLiteral("check_circle"),
      merge ? QStringLiteral("รวมรายการเข้ากับโต๊ะสำเร็จแล้ว")
            : QStringLiteral("ย้ายไปโต๊ะ ") + read::text(target->value("label")) + QStringLiteral(" เรียบร้อย"));
}

QCoro::Task<> PosCartExtension::moveBillHere(State s, QVariantMap target, bool merge) {
  // The bill takes the target's table; its lines stay unsent, as they were.
  const QString targetId = read::trimmed(target.value("id"));
  // Moves a bill that exists here alone by changing its table fields and storing its rows, without
  // posting the table action. The selection must be set on entry, as it is read without a test;
  // the caller makes that test before calling.
  const QStringList tokens = checkout::tableTokens(target);
  const QStringList sources = PosTablesState::sourceOrderIdsFor(*s->bill.selectedTableOrder);
  // The table is changed on the screen first, so a save started meanwhile
  // (a tap) stores the new table too; a failed write puts the old one back.
  const QVariantMap before = *s->bill.selectedTableOrder;
  s->setState([&] {
    QVariantMap& order = *s->bill.selectedTableOrder;
    order.insert("table_id", targetId);
    order.insert("table_label", tableLabelOfPicked(target));
    order.insert("table_access_token", tokens.isEmpty() ? QVariant() : QVariant(tokens.first()));
    // The old table's tokens must go, or the order would carry them to the new table.
    order.remove("_table_access_tokens");
    order.insert("order_items", PosTablesState::consolidateLocalTableItems(read::list(order.value("order_items"))));
  });
  const QVariantMap moved = *s->bill.selectedTableOrder;
  const QList<QVariantMap> live = liveLinesOf(read::list(moved.value("order_items")));
  if (!live.isEmpty()) {
    // Every line is stored under one order (its other orders' rows follow
    // their lines), on the new table.
    const std::optional<QString> known = tables::existingOrderId(moved);
    const QString id = known ? *known : cart::newUuid();
    tables::OrderSave job = orderRowsJob(*s, moved, id);
    if (draftsToRelease().contains(id)) job.releaseDraftId = draftsToRelease().value(id);
    try {
      auto writing = TableOrderStore::save(job);
      const tables::SaveResult written = co_await std::move(writing);
      if (written.written && job.releaseDraftId) draftsToRelease().remove(id);
    } catch (...) {
      s->setState([&] {
        if (!s->bill.selectedTableOrder) return;
        // Just the table fields are put back. Restoring the whole map would drop lines added while
        // the write was under way.
        for (const char* k : {"table_id", "table_label", "table_access_token", "_table_access_tokens"})
          if (before.contains(QLatin1String(k)))
            s->bill.selectedTableOrder->insert(QLatin1String(k), before.value(QLatin1String(k)));
      });
      if (s->mounted())
        s->showPosToast((merge ? QStringLiteral("รวมโต๊ะไม่สำเร็จ") : QStringLiteral("ย้ายโต๊ะไม่สำเร็จ")) +
                            QStringLiteral(" กรุณาลองใหม่อีกครั้ง"),
                        false, exceptionText(std::current_exception()), QStringLiteral("TABLE_ACTION"));
      co_return;
    }
    if (!s->mounted()) co_return;
    // The lists show it on its new table at once, as the refresh lists a
    // bill kept here.
    QVariantMap listedHere = job.orderRow;
    QVariantList items;
    // Listed as local, since the backend has not had these lines; they still wait for a park to
    // send them.
    for (QVariantMap l : live) {
      l.insert("is_local", true);
      items << l;
    }
    listedHere.insert("order_items", items);
    listedHere.insert("is_local", true);
    s->setState([&] {
      QList<QVariantMap> kept;
      // The order and its sources leave the list before the new entry goes in, or the same lines
      // would also show under the old table.
      for (const QVariantMap& o : s->tables.unpaidOrders) {
        const QString oid = read::trimmed(o.value("id"));
        if (oid != id && !sources.contains(oid)) kept << o;
      }
      kept.prepend(listedHere);
      s->tables.unpaidOrders = kept;
    });
    auto refreshing = s->fetchPosData(true);
    co_await std::move(refreshing);
    if (!s->mounted()) co_return;
    // The target's group becomes the bill on screen, and in a merge it can cover more orders than
    // this one. If the refresh gives no group, the moved order stays selected.
    if (std::optional<QVariantMap> group = groupOfTable(*s, targetId)) {
      group->insert("order_items", PosTablesState::consolidateLocalTableItems(read::list(group->value("order_items"))));
      s->setState([&] { s->bill.selectedTableOrder = group; });
    }
  }
  // An empty bill merged into a table's bill is that bill now.
  if (live.isEmpty() && merge)
    if (const std::optional<QVariantMap> group = groupOfTable(*s, targetId))
      s->setState([&] { s->bill.selectedTableOrder = group; });
  s->setState([&] { s->bill.splitPeopleCount = 1; });
  // Written after the selection is final: a group from the refresh can have another id than the
  // moved order.
  if (s->bill.selectedTableOrder)
    PreferenceStore::instance().setString(activeKey(*s), read::text(s->bill.selectedTableOrder->value("id")));
  s->tables.publishTableSelectorData(false);
  s->showTopNotification(
      QColor::fromRgba(ui::colors::kSuccess), QStringLiteral("check_circle"),
      merge ? QStringLiteral("รวมรายการเข้ากับโต๊ะสำเร็จแล้ว")
            : QStringLiteral("ย้ายไปโต๊ะ ") + read::text(target.value("label")) + QStringLiteral(" เรียบร้อย"));
}

}  // namespace qv
