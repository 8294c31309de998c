/*
 * Runs the table management screen: it loads the store's tables, filters and lays them out, and
 * carries out saves, drags, zone changes, deletes and NFC writes. start sets off the session read,
 * which fills authToken and brandId before the first fetch. The lists tables and zoneOrder are the
 * shared state: loads replace them, edits change them through setState, and tableIndex derives
 * from tables what the views read. Requests go out through send, and a change the server took is
 * followed by a reload, a device copy or a notice to PosDataNotifier.
 */
#include "tables/table_management_screen_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "checkout/payment_records.h"
#include "core/natural_sort_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/pos_data_notifier.h"
#include "net/store_request.h"
#include "tables/table_mirror.h"
#include "tables/table_nfc_writer.h"
#include "tables/table_order_rules.h"
#include "tables/table_qr_settings.h"
#include "tables/table_selector_grid_state.h"
#include "tables/table_zones.h"
#include "tables/tables_dialogs.h"
#include "tables/tables_log.h"

namespace qv::tables {

namespace {

using State = TableManagementScreenState;
using SentAs = TableCreateSender::SentAs;

}  // namespace

TableManagementScreenState::TableManagementScreenState()
    : WithUi(lcTables, QStringLiteral("[TABLES]")),
      MergedDrag(*this, draggingTableId, lastReorderTargetId),
      selectedZone(kAllZones) {}

std::shared_ptr<TableManagementScreenState> TableManagementScreenState::create() {
  // The state has to be owned by a shared pointer: its coroutines call shared_from_this, which
  // throws for an object that is not.
  return std::make_shared<TableManagementScreenState>();
}

void TableManagementScreenState::start() {
  isListView = false;
  // These start here and not in the constructor, where shared_from_this does not work yet. They
  // run independently, so none may count on another having finished.
  startDetached(loadSavedViewMode());
  startDetached(checkNfcSupport());
  startDetached(loadSessionAndFetch());
}

// ---------------------------------------------------------------- requests

QCoro::Task<QString> TableManagementScreenState::brand() {
  // Keeps the state alive while the coroutine waits, even if the screen lets go of it meanwhile.
  // The other coroutines here hold self for the same reason.
  auto self = shared_from_this();
  // The session's store wins over the stored one. A failed read gives an empty string and does not
  // throw, so callers test for empty.
  if (brandId) co_return brandId->trimmed();
  try {
    auto reading = StorageService::getBrandId();
    const QString stored = co_await std::move(reading);
    co_return stored.trimmed();
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] the stored store could not be read:" << e.what();
  }
  co_return QString();
}

QCoro::Task<ApiResponse> TableManagementScreenState::send(QByteArray method, QString url,
                                                          std::optional<QByteArray> body, HttpHeaders extra) {
  auto self = shared_from_this();
  auto finding = brand();
  // The store is found first and authToken read after that wait, so the request carries the token
  // held when it is built.
  const QString shop = co_await std::move(finding);
  auto job = net::send({.method = method,
                        .url = url,
                        .store = shop,
                        .token = authToken,
                        .body = body.value_or(QByteArray()),
                        .timeoutMs = kRequestTimeoutMs,
                        .extra = extra});
  co_return co_await std::move(job);
}

TablesSend TableManagementScreenState::sender() {
  return
      [self = shared_from_this()](QByteArray method, QString url, std::optional<QByteArray> body, HttpHeaders extra) {
        return self->send(std::move(method), std::move(url), std::move(body), std::move(extra));
      };
}

// ------------------------------------------------------------------- loads

QCoro::Task<> TableManagementScreenState::loadSessionAndFetch() {
  auto self = shared_from_this();
  try {
    auto reading = storedSession();
    const StoredSession stored = co_await std::move(reading);
    if (!mounted_) co_return;
    // Without a token nothing is fetched, so isLoading is cleared here; no later load would do it.
    if (!stored.token || stored.token->isEmpty()) {
      setState([this] {
        errorText = kNoSession;
        isLoading = false;
      });
      co_return;
    }
    authToken = stored.token;
    // An empty store is kept as none, so that brand() goes on to ask the storage and does not
    // return the empty value.
    brandId = stored.brand.isEmpty() ? std::nullopt : std::optional<QString>(stored.brand);
  } catch (const std::exception& e) {
    const QString why = QString::fromUtf8(e.what());
    setState([this, why] {
      errorText = QStringLiteral("ข้อผิดพลาดคลังเครื่อง: ") + why;
      isLoading = false;
    });
    co_return;
  }
  auto mode = loadTableQrMode();
  co_await std::move(mode);
  auto fetch = fetchTablesData();
  co_await std::move(fetch);
}

QCoro::Task<> TableManagementScreenState::loadTableQrMode() {
  auto self = shared_from_this();
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  const TableQrSettings::Kept kept = TableQrSettings::kept(shop);
  // The values kept on this device are applied first and the server's answer replaces them later,
  // so the screen need not wait for it. Without a token or an answer the kept ones stay.
  if (kept.mode && TableQrSettings::isMode(*kept.mode)) applyTableQrMode(*kept.mode);
  if (!shop.isEmpty()) shopName = kept.shopName;
  if (!authToken || authToken->isEmpty()) co_return;
  auto reading = TableQrSettings::readSettings(sender(), shop, kept.mode);
  const std::optional<TableQrSettings::Read> answer = co_await std::move(reading);
  if (!answer) co_return;
  // An empty name from the server does not wipe the kept one.
  if (!answer->shopName.isEmpty()) shopName = answer->shopName;
  if (answer->mode) applyTableQrMode(*answer->mode);
}

TableQrRequest TableManagementScreenState::tableQrRequest(const QVariantMap& table) const {
  TableQrRequest r;
  r.tableLabel = read::absent(table.value("label")) ? QStringLiteral("ไม่ทราบ") : read::text(table.value("label"));
  r.tableId = read::trimmed(table.value("id"));
  r.brandId = knownBrand();
  r.shopName = shopName.isEmpty() ? QStringLiteral("ร้านของคุณ") : shopName;
  r.qrMode = tableQrMode;
  r.tokens = checkout::tableTokens(table);
  r.bearerToken = authToken.value_or(QString()).trimmed();
  return r;
}

void TableManagementScreenState::applyTableQrMode(const QString& mode) {
  if (!mounted_) return;
  if (!TableQrSettings::isMode(mode)) return;
  setState([this, mode] {
    tableQrMode = mode;
    // writeTableToNfc works in "static" mode alone, so write mode is switched off along with it.
    if (mode != QLatin1String("static")) isNfcWriteMode = false;
  });
}

QCoro::Task<> TableManagementScreenState::checkNfcSupport() {
  auto self = shared_from_this();
  auto asking = TableNfcWriter::isNfcAvailable();
  const bool yes = co_await std::move(asking);
  if (!mounted_) co_return;
  setState([this, yes] {
    isNfcSupported = yes;
    if (!yes) isNfcWriteMode = false;
  });
}

QCoro::Task<> TableManagementScreenState::toggleNfcWriteMode() { return switchNfcWriteMode(kNfcUnsupported); }

QCoro::Task<> TableManagementScreenState::toggleNfcFromButton() { return switchNfcWriteMode(kNfcButtonUnsupported); }

QCoro::Task<> TableManagementScreenState::switchNfcWriteMode(QString refusal) {
  auto self = shared_from_this();
  // Switching off needs no check. Switching on asks for NFC support again, since the answer from
  // start may be out of date or not there yet; the two public toggles differ only in the refusal
  // text they pass.
  if (isNfcWriteMode) {
    setState([this] { isNfcWriteMode = false; });
    co_return;
  }
  auto check = checkNfcSupport();
  co_await std::move(check);
  if (!mounted_) co_return;
  if (isNfcSupported)
    setState([this] { isNfcWriteMode = true; });
  else
    toast(Toast::Warning, refusal);
}

QCoro::Task<> TableManagementScreenState::fetchTablesData() {
  auto self = shared_from_this();
  // Names this load. After a wait isCurrentLoad is asked before the list is filled, so when two
  // loads overlap the older one ends without overwriting the newer one's tables.
  const quint64 load = beginLoad([this] { errorText.clear(); });
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  QString failure;
  try {
    auto job = send(QByteArrayLiteral("GET"), ApiService::baseUrl() + QStringLiteral("/tables"), std::nullopt);
    const ApiResponse r = co_await std::move(job);
    const QJsonObject o = ui::catalogue::loadedAnswer(r, kLoadFailed);
    QList<QVariantMap> rows;
    for (const QJsonValue& v : o.value(QStringLiteral("data")).toArray())
      if (v.isObject()) rows << v.toObject().toVariantMap();
    rows = NaturalSortHelper::sortTables(rows);
    const QStringList order = TableMirror::cleanZoneOrder(o.value(QStringLiteral("zone_order")).toVariant());
    // Thrown inside the try, so a zone order that cannot be kept sends the load on to the device's
    // copy, just as a failed request does. Without a known store the step is skipped.
    if (!shop.isEmpty() && !TableMirror::keepZoneOrder(shop, order))
      throw std::runtime_error("the zone order could not be kept on this device");
    if (!isCurrentLoad(load)) co_return;  // a newer load began: its answer wins
    auto cache = TableMirror::cacheTablesToSqlite(shop, rows);
    co_await std::move(cache);
    if (!isCurrentLoad(load)) co_return;
    // The function holds rows and order by reference, so it has to run before this block ends.
    finishLoad([this, &rows, &order] {
      tables = rows;
      zoneOrder = order;
    });
    co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  qCWarning(lcTables).noquote() << "[TABLES] Loading the tables failed, reading this device's copy:" << failure;
  if (!isCurrentLoad(load)) co_return;
  auto fallback = TableMirror::loadTablesFromSqlite(shop);
  const std::optional<QList<QVariantMap>> cached = co_await std::move(fallback);
  if (!isCurrentLoad(load)) co_return;
  // A copy that is there but empty still counts: it is shown and the error cleared. The failure
  // text appears only when there is no copy at all.
  if (cached) {
    QStringList order;
    if (!shop.isEmpty()) order = TableMirror::keptZoneOrder(shop).value_or(QStringList());
    finishLoad([this, &cached, &order] {
      tables = *cached;
      // With no kept order, the zone order already on screen stays.
      if (!order.isEmpty()) zoneOrder = order;
      errorText.clear();
    });
    co_return;
  }
  finishLoad([this, failure] { errorText = failure; });
}

QList<QVariantMap> TableManagementScreenState::sortedAllTables() const { return NaturalSortHelper::sortTables(tables); }

QCoro::Task<bool> TableManagementScreenState::persistTableSortOrderPayload(QList<QVariantMap> items) {
  auto self = shared_from_this();
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  QVariantList list;
  for (const QVariantMap& i : items) list << i;
  auto posting = postTables(sender(), QVariantMap{{"action", QStringLiteral("reorder")}, {"items", list}});
  const TablesPost r = co_await std::move(posting);
  // Returns before the device's rows are written or anyone is notified. The log shows 0 when no
  // status came at all.
  if (!r.accepted()) {
    qCWarning(lcTables).noquote() << "[TABLES] The table order was refused:" << r.status.value_or(0);
    co_return false;
  }
  // Only an order the server took is written here, so this device never
  // holds an order the others do not.
  auto storing = TableMirror::saveSortOrders(shop, items);
  co_await std::move(storing);
  PosDataNotifier::notifyProductsChanged();
  co_return true;
}

// ----------------------------------------------------------------- derived

QString TableManagementScreenState::zoneOf(const QVariantMap& table) {
  return TableSelectorGridContentState::zoneOf(table);
}

const State::TableIndex& TableManagementScreenState::tableIndex() const {
  // Holding a copy of tables shares its buffer, and writing to a shared QList detaches it. So a
  // changed list no longer shares with index_.of and the index is built anew, without a flag that
  // each edit would have to set. An empty list is rebuilt on each call, which costs next to
  // nothing. The returned reference is good until the next rebuild.
  if (index_.of.isSharedWith(tables) && index_.of.size() == tables.size() && !tables.isEmpty()) return index_;
  TableIndex x;
  x.of = tables;
  // order holds places in tables, while lowerLabels, zones and ids are indexed by those places.
  // The loop must therefore add exactly one entry per table to each, with none skipped.
  x.order = NaturalSortHelper::sortedTablePositions(tables);
  x.lowerLabels.reserve(tables.size());
  x.zones.reserve(tables.size());
  x.ids.reserve(tables.size());
  for (const QVariantMap& t : tables) {
    x.lowerLabels << labelOfTable(t).toLower();
    x.zones << zoneOf(t);
    x.ids << idOfTable(t);
  }
  index_ = std::move(x);
  return index_;
}

std::vector<int> TableManagementScreenState::visiblePlaces() const {
  // The sorted list filtered is the filtered list sorted: the order is a
  // stable sort on the tables' own keys.
  const TableIndex& x = tableIndex();
  // Lowered like the labels in the index, so the search ignores letter case. An empty needle is
  // contained in every label and filters nothing. The places returned index into tables and mean
  // nothing once that list changes.
  const QString needle = searchQuery.toLower();
  const bool allZones = selectedZone == kAllZones;
  std::vector<int> out;
  for (const int i : x.order) {
    if (!x.lowerLabels[i].contains(needle)) continue;
    if (!allZones && x.zones[i] != selectedZone) continue;
    out.push_back(i);
  }
  return out;
}

QList<QVariantMap> TableManagementScreenState::visibleTables() const {
  QList<QVariantMap> out;
  for (const int i : visiblePlaces()) out << tables[i];
  return out;
}

QList<State::ZoneChip> TableManagementScreenState::zoneChips() const {
  // One pass over the tables: each table's zone read once.
  QStringList names{kAllZones};
  // Zones in use are counted first, then the saved order adds those without tables. Tables in
  // zones A, A and B with a zone order of B and C give A 2, B 1 and C 0, and the "all" chip shows
  // 3.
  QHash<QString, int> counts;
  for (const QString& z : tableIndex().zones) {
    auto it = counts.find(z);
    if (it == counts.end()) {
      counts.insert(z, 1);
      names << z;
    } else {
      ++*it;
    }
  }
  for (const QString& e : zoneOrder) {
    const QString z = e.trimmed();
    // The "all" name is skipped because it heads the names already; a zone already counted keeps
    // its count and is not listed twice.
    if (!z.isEmpty() && z != kAllZones && !counts.contains(z)) {
      counts.insert(z, 0);
      names << z;
    }
  }
  QList<ZoneChip> out;
  for (const QString& z : NaturalSortHelper::sortZones(names, zoneOrder, kAllZones))
    out << ZoneChip{z, z == kAllZones ? int(tables.size()) : counts.value(z)};
  return out;
}

State::Body TableManagementScreenState::body() const { return body(visiblePlaces().empty()); }

State::Body TableManagementScreenState::body(bool noneShown) const { return bodyFor(!errorText.isEmpty(), noneShown); }

State::Geometry TableManagementScreenState::gridGeometry(double available, double textScale, bool nfcWriting) {
  Geometry g;
  // The 32 is the left and right padding of 16 each set below. The lower bound keeps the tile
  // width positive while the view has little or no width.
  const double w = std::clamp(available - 32, 100.0, 9999.0);
  const double s = std::clamp(textScale, 1.0, 1.4);
  g.tileHeight = (nfcWriting ? 128 : 118) + (s - 1) * 24;
  // The fewest columns that keep a tile within kMaxCell; each column takes its cell and one gap,
  // with one gap too many, hence the gap added to the width. Were the limit 200 and the gap 10, a
  // width of 500 would give ceil(510 / 210) = 3 columns, each (500 - 20) / 3 = 160 wide.
  g.columns = g.layoutColumns = std::max(1, int(std::ceil((w + kGap) / (kMaxCell + kGap))));
  g.columnGap = g.rowGap = kGap;
  g.tileWidth = (w - kGap * (g.columns - 1)) / g.columns;
  // Room under the last row for the floating buttons.
  g.padding = QMargins(16, 8, 16, 92);
  return g;
}

State::Geometry TableManagementScreenState::listGeometry(double available) {
  Geometry g;
  g.tileWidth = std::clamp(available - 32, 100.0, 9999.0);
  g.tileHeight = kListRowHeight;
  // The pitch runs from one row's top to the next one's, so what the row height leaves of it is
  // the gap.
  g.rowGap = kListPitch - kListRowHeight;
  // The floating buttons' room below the last row's own gap.
  g.padding = QMargins(16, 8, 16, 92 + int(g.rowGap));
  return g;
}

// ----------------------------------------------------------------- filters

void TableManagementScreenState::setSearchText(const QString& text) {
  setState([this, text] { searchQuery = text; });
}

void TableManagementScreenState::selectZone(const QString& zone) {
  setState([this, zone] { selectedZone = zone; });
}

void TableManagementScreenState::toggleToolsMenu() {
  setState([this] { isToolsOpen = !isToolsOpen; });
}

void TableManagementScreenState::toggleReorderMode() {
  setState([this] {
    isToolsOpen = false;
    isReorderMode = !isReorderMode;
  });
}

// -------------------------------------------------------------------- drag

bool TableManagementScreenState::liveReorderTable(const QString& dragged, const QString& target,
                                                  const QList<QVariantMap>& visible) {
  std::optional<QList<QVariantMap>> rows = mergedStep(
      dragged, target, visible, [this] { return sortedAllTables(); }, kLiveReorderGapMs);
  // No rows means this step moves nothing, so the screen is not redrawn. A step that does move
  // changes only the list on screen; the order goes to the server once, from
  // finalizeTableDragReorder.
  if (!rows) return false;
  setState([this, rows = std::move(*rows)] { tables = rows; });
  return true;
}

QCoro::Task<> TableManagementScreenState::finalizeTableDragReorder() {
  auto self = shared_from_this();
  // Nothing pending means the drag changed no order, and no request is made.
  const std::optional<QList<QVariantMap>> items = takePending();
  if (!items) co_return;
  // Works on a copy, so tables changes only inside setState, and only if placeAt reports a change.
  if (QList<QVariantMap> rows = tables; placeAt(rows, *items)) setState([this, &rows] { tables = std::move(rows); });
  auto saving = persistTableSortOrderPayload(*items);
  co_await std::move(saving);
}

// ------------------------------------------------------------------- saves

QCoro::Task<> TableManagementScreenState::saveTableData(QVariantMap table, QString idempotencyKey) {
  auto self = shared_from_this();
  const bool creating = idOfTable(table).isEmpty();
  // Stays empty for an edit or a save without a key, and every use of creates_ below is then
  // skipped.
  const QVariantMap typed = creating && !idempotencyKey.isEmpty() ? TableCreateSender::typedOf({table}) : QVariantMap();
  if (!typed.isEmpty()) {
    QList<QVariantMap> one{table};
    // These tables went before as a batch of one and got no answer. The held key must go with that
    // form of body again, so the batch save takes over. There the held form is Batch, not One, so
    // it does not hand the table back.
    if (creates_.resendUnanswered(typed, idempotencyKey, one) == SentAs::Batch) {
      auto again = saveBatchTables(one, idempotencyKey);
      co_await std::move(again);
      co_return;
    }
    table = one.first();
  }
  auto sending = TableCreateSender::sendTable(sender(), table, idempotencyKey, [this] { return generatePasscode(); });
  const TableCreateSender::Saved saved = co_await std::move(sending);
  // The passcode may have been drawn again during the send. What is held for a resend, and used
  // for the placing below, must be the table as it last went.
  table = saved.table;
  const ApiResponse& r = saved.answer;
  // The status decides: if the server may have taken the table after all, its key and passcode
  // stay held, so saving the same thing again does not create it twice.
  if (!typed.isEmpty())
    creates_.noteAnswer(typed, !UnansweredKeys::mayHaveBeenTaken(r.statusCode), {table}, SentAs::One);
  if (!mounted_) co_return;
  if (!saved.ok) {
    toast(Toast::Error, r.statusCode == 410 ? kSaveGone : kSaveFailed);
    co_return;
  }
  toast(Toast::Success, kSaved);
  auto reload = fetchTablesData();
  co_await std::move(reload);
  if (!mounted_) co_return;
  // Runs after the reload, so the typed position is worked out against the list as the server now
  // has it, with the new table in it.
  auto placing = placeAtTypedPosition(
      table, r.rawBody, idOfTable(table), [this] { return sortedAllTables(); },
      [this](QList<QVariantMap> rows) { tables = std::move(rows); },
      [this](QList<QVariantMap> positions) { return persistTableSortOrderPayload(std::move(positions)); });
  const bool placed = co_await std::move(placing);
  // persistTableSortOrderPayload sends this notice itself once an order is taken, so it is sent
  // here only when nothing was placed.
  if (!placed) PosDataNotifier::notifyProductsChanged();
}

QCoro::Task<> TableManagementScreenState::saveBatchTables(QList<QVariantMap> entries, QString idempotencyKey) {
  auto self = shared_from_this();
  if (entries.isEmpty()) co_return;
  const QVariantMap typed = idempotencyKey.isEmpty() ? QVariantMap() : TableCreateSender::typedOf(entries);
  // The reverse of the case in saveTableData: the one entry went before as a plain record, so it
  // goes that way again with its held key and passcode.
  if (!typed.isEmpty() && creates_.resendUnanswered(typed, idempotencyKey, entries) == SentAs::One) {
    auto again = saveTableData(entries.first(), idempotencyKey);
    co_await std::move(again);
    co_return;
  }
  auto sending = TableCreateSender::sendBatch(sender(), entries, idempotencyKey);
  const TableCreateSender::BatchSent sent = co_await std::move(sending);
  if (!sent.answered) {
    // A status can have come even though the body was unusable. It decides whether the batch stays
    // held for a resend or is forgotten.
    if (!typed.isEmpty())
      creates_.noteAnswer(typed, !UnansweredKeys::mayHaveBeenTaken(sent.status), entries, SentAs::Batch);
    if (mounted_) toast(Toast::Error, kSaveFailed);
    co_return;
  }
  // Answered: whatever follows (the one-by-one sends included) settles it.
  if (!typed.isEmpty()) creates_.noteAnswer(typed, true, entries, SentAs::Batch);
  // Refused for its key (a batch sent before, since deleted or sent with
  // other tables): sending the tables one by one would make them again.
  const int status = sent.status;
  if (!sent.taken && (status == 410 || (status == 409 && sent.refusal == QLatin1String("idempotency_key_reused")))) {
    qCWarning(lcTables).noquote() << "[TABLES] The batch was refused for its key with" << status;
    if (mounted_) toast(Toast::Error, status == 410 ? kSaveGone : kSaveFailed);
    co_return;
  }
  // A batch the server took counts in full; otherwise the one-by-one sends give the number. With 5
  // entries of which 3 are taken, the toast is a warning that names 3 of 5.
  int taken = int(entries.size());
  if (!sent.taken) {
    qCWarning(lcTables).noquote() << "[TABLES] The batch was refused with" << status << ", sending one by one";
    auto each = TableCreateSender::sendEach(sender(), entries, [this] { return generatePasscode(); });
    taken = co_await std::move(each);
  }
  if (!mounted_) co_return;
  if (taken == 0) {
    toast(Toast::Error, kSaveFailed);
    co_return;
  }
  const QString message = kBatchSavedPrefix + QString::number(taken) + QStringLiteral(" โต๊ะ");
  // Some of the tables only: a warning, so the missing ones are noticed.
  toast(taken == entries.size() ? Toast::Success : Toast::Warning,
        taken == entries.size() ? message : message + QStringLiteral(" จาก %1 โต๊ะ").arg(entries.size()));
  PosDataNotifier::notifyProductsChanged();
  auto reload = fetchTablesData();
  co_await std::move(reload);
}

QCoro::Task<> TableManagementScreenState::confirmDelete(QVariantMap table) {
  auto self = shared_from_this();
  auto asking = confirmed(ui_.confirmDelete, table);
  if (!co_await std::move(asking)) co_return;
  auto job = deleteTable(idOfTable(table));
  co_await std::move(job);
}

QCoro::Task<> TableManagementScreenState::deleteTable(QString id) {
  auto self = shared_from_this();
  auto deleting = deleteTableOnServer(sender(), id);
  const TableDeleted deleted = co_await std::move(deleting);
  if (!mounted_) co_return;
  // Nothing has been removed from the list yet, so a refusal leaves the screen as it was. After a
  // success the table goes with the reload.
  if (!deleted.ok) {
    toast(Toast::Error, deleted.hasBill ? kDeleteHasBill : kDeleteFailed);
    co_return;
  }
  toast(Toast::Success, kDeleted);
  PosDataNotifier::notifyProductsChanged();
  auto reload = fetchTablesData();
  co_await std::move(reload);
}

// ------------------------------------------------------------------- zones

QStringList TableManagementScreenState::storeExistingZones() const {
  return TableZones::storeExistingZones(tables, zoneOrder);
}

int TableManagementScreenState::tablesInZone(const QString& zone) const {
  int n = 0;
  for (const QVariantMap& t : tables)
    if (zoneOf(t) == zone) ++n;
  return n;
}

QCoro::Task<bool> TableManagementScreenState::addNewZone(QString name) {
  auto self = shared_from_this();
  name = name.trimmed();
  if (name.isEmpty()) co_return false;
  const QStringList listed = storeExistingZones();
  // "ทั้งหมด" is the all filter: a zone of that name could never be listed.
  if (listed.contains(name) || name == kAllZones) {
    toast(Toast::Warning, zoneExists(name));
    co_return false;
  }
  // The new zone goes last and lives in the zone order alone until a table moves into it;
  // zoneChips shows it with 0. The true returned below means the name was accepted, while the
  // outcome of the save is told by the toast.
  auto saving = saveReorderedZones(listed + QStringList{name});
  co_await std::move(saving);
  co_return true;
}

QCoro::Task<> TableManagementScreenState::moveZone(QString zone, int by) {
  auto self = shared_from_this();
  QStringList listed = storeExistingZones();
  const qsizetype from = listed.indexOf(zone);
  // From A, B, C, moving B by 1 gives A, C, B. Moving C by 1 asks for place 3 of 3 and is ignored,
  // as is a zone that is not listed.
  const qsizetype to = from + by;
  if (from < 0 || to < 0 || to >= listed.size()) co_return;
  listed.move(from, to);
  auto saving = saveReorderedZones(listed);
  co_await std::move(saving);
}

QCoro::Task<bool> TableManagementScreenState::saveReorderedZonesQuietly(QStringList zones) {
  auto self = shared_from_this();
  // Shown before the server answers. A false result does not undo it here and shows no message;
  // both are left to the caller.
  setState([this, zones] { zoneOrder = zones; });
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  auto saving = TableZones::saveZoneOrder(sender(), shop, zones);
  const bool ok = co_await std::move(saving);
  co_return ok;
}

QCoro::Task<> TableManagementScreenState::saveReorderedZones(QStringList zones) {
  auto self = shared_from_this();
  auto saving = saveReorderedZonesQuietly(zones);
  const bool ok = co_await std::move(saving);
  toast(ok ? Toast::Success : Toast::Error, ok ? kZoneOrderSaved : kZoneOrderFailed);
}

QCoro::Task<> TableManagementScreenState::mirrorAll() {
  auto self = shared_from_this();
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  // The device's rows are cached under a store, so without one there is nowhere to put them.
  if (shop.isEmpty()) co_return;
  auto caching = TableMirror::cacheTablesToSqlite(shop, tables);
  co_await std::move(caching);
}

QCoro::Task<> TableManagementScreenState::renameZone(QString oldName, QString newName) {
  auto self = shared_from_this();
  oldName = oldName.trimmed();
  newName = newName.trimmed();
  // Both names are trimmed first, so a rename that only adds spaces does nothing.
  if (newName.isEmpty() || newName == oldName) co_return;
  if (newName == kAllZones) {
    toast(Toast::Warning, zoneExists(newName));
    co_return;
  }
  QStringList order = zoneOrder;
  // The new name takes the old one's place: renaming B to D in A, B, C gives A, D, C. A zone known
  // only from its tables is not in the order yet and goes last.
  if (const qsizetype at = order.indexOf(oldName); at >= 0)
    order[at] = newName;
  else
    order << newName;
  auto moving = moveZoneTables(oldName, newName, order, QStringLiteral("เซิร์ฟเวอร์ไม่รับการเปลี่ยนชื่อโซน"),
                               QStringLiteral("เปลี่ยนชื่อโซนเป็น \"%1\" เรียบร้อยแล้ว").arg(newName));
  co_await std::move(moving);
}

QCoro::Task<> TableManagementScreenState::deleteZone(QString name) {
  auto self = shared_from_this();
  name = name.trimmed();
  // The general zone takes in the tables of deleted zones, so it must stay.
  if (name.isEmpty() || name == kGeneralZone) {
    toast(Toast::Warning, kCannotDeleteGeneral);
    co_return;
  }
  QStringList order = zoneOrder;
  order.removeOne(name);
  auto moving = moveZoneTables(name, kGeneralZone, order, QStringLiteral("เซิร์ฟเวอร์ไม่รับการย้ายโต๊ะออกจากโซน"),
                               QStringLiteral("ลบโซน \"%1\" เรียบร้อยแล้ว").arg(name));
  co_await std::move(moving);
}

QCoro::Task<> TableManagementScreenState::moveZoneTables(QString from, QString to, QStringList order, QString refused,
                                                         QString done) {
  auto self = shared_from_this();
  // Worked out from the list before it changes: moved holds the new rows for the screen and the
  // ids of the tables the server has to move.
  TableZones::Moved moved = TableZones::movedTables(tables, from, to);
  setState([this, rows = moved.tables] { tables = rows; });
  bool taken = true;
  // A zone without tables needs no move request: taken stays true and the new order is saved
  // straight away.
  if (!moved.ids.isEmpty() && authToken && !authToken->isEmpty()) {
    auto moving = TableZones::moveTables(sender(), moved.ids, to);
    taken = co_await std::move(moving);
  }
  if (!taken) {
    // The server keeps the tables where they were: show and mirror what it
    // holds. The order is not saved either, so a renamed zone does not stay
    // as an empty one and a deleted zone keeps its place with its tables.
    toast(Toast::Error, kZoneMoveFailedPrefix + refused);
    auto reload = fetchTablesData();
    co_await std::move(reload);
    co_return;
  }
  auto saving = saveReorderedZonesQuietly(order);
  const bool orderSaved = co_await std::move(saving);
  // Written even when the order could not be saved, because the tables' move itself was taken and
  // the device's copy should show it.
  auto mirroring = mirrorAll();
  co_await std::move(mirroring);
  PosDataNotifier::notifyProductsChanged();
  if (!orderSaved) {
    toast(Toast::Error, kZoneOrderFailed);
    co_return;
  }
  toast(Toast::Success, done);
}

QCoro::Task<bool> TableManagementScreenState::assignTableToZone(QString tableId, QString zone) {
  auto self = shared_from_this();
  QString target = zone.trimmed();
  if (target.isEmpty()) target = kGeneralZone;
  if (target == kAllZones) co_return false;
  int index = -1;
  for (int i = 0; i < tables.size(); ++i)
    if (idOfTable(tables[i]) == tableId) {
      index = i;
      break;
    }
  // A copy from before the change. It keeps the old zone, which is also what a refusal restores; a
  // table not in the list counts as being in the general zone.
  const QVariantMap found = index >= 0 ? tables[index] : QVariantMap();
  const QString current =
      index < 0 || read::absent(found.value("zone")) ? kGeneralZone : read::text(found.value("zone"));
  const QString label = labelOfTable(found);
  // Already there: this counts as a success, with no request and no toast.
  if (target == current) co_return true;
  if (index >= 0) setState([this, index, target] { tables[index].insert(QStringLiteral("zone"), target); });
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  // Screen and device copy change ahead of the server's answer, so the move shows at once; the
  // branch for a refusal has to undo both.
  auto mirroring = TableMirror::saveTableZone(shop, tableId, target);
  co_await std::move(mirroring);
  auto moving = TableZones::assignTable(sender(), shop, tableId, target,
                                        index >= 0 ? std::optional<QVariantMap>(found) : std::nullopt);
  const std::optional<QString> why = co_await std::move(moving);
  if (why) {
    // Screen and mirror go back to where the server keeps the table.
    auto restoring = TableMirror::saveTableZone(shop, tableId, current);
    co_await std::move(restoring);
    if (mounted_) {
      // Finds the table by id and not by the index from before, since a reload or a drag during
      // the waits may have reordered the list.
      setState([this, tableId, current] {
        for (QVariantMap& t : tables)
          if (idOfTable(t) == tableId) t.insert(QStringLiteral("zone"), current);
      });
      toast(Toast::Error, kZoneMoveFailedPrefix + *why);
    }
    co_return false;
  }
  toast(Toast::Success, QStringLiteral("ย้ายโต๊ะ %1 ไปยังโซน \"%2\" สำเร็จ").arg(label, target));
  PosDataNotifier::notifyProductsChanged();
  co_return true;
}

// --------------------------------------------------------------------- NFC

QString TableManagementScreenState::buildTableNfcPayload(const QVariantMap& table) const {
  return TableNfcWriter::buildTableNfcPayload(table, knownBrand(), shopWebBase());
}

QCoro::Task<> TableManagementScreenState::writeTableToNfc(QVariantMap table) {
  auto self = shared_from_this();
  if (tableQrMode != QLatin1String("static") || isWritingNfc) co_return;
  // Taken now, so a second tap before the check ends writes nothing.
  isWritingNfc = true;
  auto check = checkNfcSupport();
  co_await std::move(check);
  if (!isNfcSupported) {
    // Every way out after the flag is set has to clear it, or each later write would be turned
    // away by the test at the top.
    isWritingNfc = false;
    toast(Toast::Warning, kNfcNotReady);
    co_return;
  }
  const QString payload = buildTableNfcPayload(table);
  const QString label = labelOfTable(table).isEmpty() ? QStringLiteral("-") : labelOfTable(table);
  // Changes nothing itself; it redraws the screen so that the flag set above shows.
  setState({});
  if (!mounted_) {
    isWritingNfc = false;
    co_return;
  }
  std::function<void()> closeDialog;
  // The dialog hands back the function that closes it. Both are optional, so each is tested before
  // it is called.
  if (ui_.openNfcDialog) closeDialog = ui_.openNfcDialog(label);
  auto writing = TableNfcWriter::writeNfcTag(payload);
  const TableNfcWriter::Written r = co_await std::move(writing);
  using Outcome = TableNfcWriter::Written::Outcome;
  if (mounted_) {
    // Every outcome closes the dialog (a cancel's button closes it too).
    if (closeDialog) closeDialog();
    // A cancelled write is neither of these two outcomes and shows no toast.
    if (r.outcome == Outcome::Written)
      toast(Toast::Success, QStringLiteral("เขียน NFC โต๊ะ %1 สำเร็จแล้ว").arg(label));
    else if (r.outcome == Outcome::Failed)
      toast(Toast::Error, r.failure.trimmed().isEmpty() ? kNfcWriteFailed : r.failure);
  }
  // Cleared outside the mounted_ test, so the flag does not stay set when the screen closed during
  // the write.
  isWritingNfc = false;
  setState({});
}

}  // namespace qv::tables
