#include "tables/table_management_screen_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "checkout/payment_records.h"
#include "core/clock.h"
#include "core/natural_sort_helper.h"
#include "core/queued_once.h"
#include "core/reorder_helper.h"
#include "core/start_detached.h"
#include "core/unanswered_keys.h"
#include "core/value_reader.h"
#include "data/catalogue_reads.h"
#include "data/database_helper.h"
#include "data/pos_store.h"
#include "data/row_writer.h"
#include "data/sqlite_database.h"
#include "data/pos_data_notifier.h"
#include "net/api_answer.h"
#include "net/store_request.h"
#include "printing/cached_store_record.h"
#include "quorvane/channel.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "tables/table_order_rules.h"
#include "tables/table_selector_grid_state.h"
#include "tables/tables_dialogs.h"
#include "tables/tables_log.h"

namespace qv::tables {

namespace {

using State = TableManagementScreenState;

QString tableIdOf(const QVariantMap& t) { return read::absent(t.value("id")) ? QString() : read::text(t.value("id")); }
QString labelOf(const QVariantMap& t) {
  return read::absent(t.value("label")) ? QString() : read::text(t.value("label"));
}

// {"success": true} of a JSON object body.
bool saidSuccess(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  return doc.isObject() && doc.object().value(QStringLiteral("success")) == QJsonValue(true);
}

bool accepted(int status) { return status == 200 || status == 201; }

// A form record as the server takes it: "display_order" is the form's own.
QVariantMap withoutDisplayOrder(QVariantMap m) {
  m.remove(QStringLiteral("display_order"));
  return m;
}

}  // namespace

TableManagementScreenState::TableManagementScreenState()
    : WithUi(lcTables, QStringLiteral("[TABLES]")),
      MergedDrag(*this, draggingTableId, lastReorderTargetId),
      selectedZone(kAllZones) {}

std::shared_ptr<TableManagementScreenState> TableManagementScreenState::create() {
  return std::make_shared<TableManagementScreenState>();
}

void TableManagementScreenState::start() {
  isListView = false;
  startDetached(loadSavedViewMode());
  startDetached(checkNfcSupport());
  startDetached(loadSessionAndFetch());
}

// ---------------------------------------------------------------- requests

QCoro::Task<QString> TableManagementScreenState::brand() {
  auto self = shared_from_this();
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

QCoro::Task<std::optional<int>> TableManagementScreenState::postBody(QVariantMap body, QByteArray* answer) {
  auto self = shared_from_this();
  try {
    auto job = send(QByteArrayLiteral("POST"), ApiService::baseUrl() + QStringLiteral("/tables"),
                    QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact));
    const ApiResponse r = co_await std::move(job);
    if (answer) *answer = r.rawBody;
    co_return r.statusCode;
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES]" << read::text(body.value("action")) << "got no answer:" << e.what();
  }
  co_return std::nullopt;
}

// ------------------------------------------------------------------- loads

QCoro::Task<> TableManagementScreenState::loadSessionAndFetch() {
  auto self = shared_from_this();
  try {
    auto reading = storedSession();
    const StoredSession stored = co_await std::move(reading);
    if (!mounted_) co_return;
    if (!stored.token || stored.token->isEmpty()) {
      setState([this] {
        errorText = kNoSession;
        isLoading = false;
      });
      co_return;
    }
    authToken = stored.token;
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

std::optional<QString> TableManagementScreenState::qrModeFromSettings(const QJsonObject& body,
                                                                      const std::optional<QString>& cached) {
  const QJsonObject brandObj =
      body.value(QStringLiteral("brand")).isObject() ? body.value(QStringLiteral("brand")).toObject() : body;
  const QJsonObject config = brandObj.value(QStringLiteral("config")).isObject()
                                 ? brandObj.value(QStringLiteral("config")).toObject()
                                 : QJsonObject();
  QString mode;
  bool found = false;
  for (const QJsonValue& v : {brandObj.value(QStringLiteral("table_qr_mode")),
                              config.value(QStringLiteral("table_qr_mode")), config.value(QStringLiteral("qr_mode"))})
    if (!v.isUndefined() && !v.isNull()) {
      mode = read::text(read::fromJson(v));
      found = true;
      break;
    }
  if (!found) mode = cached.value_or(QStringLiteral("static"));
  if (mode != QLatin1String("static") && mode != QLatin1String("rotating")) return std::nullopt;
  return mode;
}

QCoro::Task<> TableManagementScreenState::loadTableQrMode() {
  auto self = shared_from_this();
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  std::optional<QString> cached;
  if (!shop.isEmpty()) {
    const std::optional<QString> stored = PreferenceStore::instance().getString(kQrModeKeyPrefix + shop);
    if (stored && (*stored == QLatin1String("static") || *stored == QLatin1String("rotating"))) {
      cached = stored;
      applyTableQrMode(*stored);
    } else if (stored) {
      cached = stored;
    }
  }
  if (!shop.isEmpty()) shopName = read::trimmed(printing::cachedStoreRecord(shop).value(QStringLiteral("name")));
  if (!authToken || authToken->isEmpty()) co_return;
  try {
    auto job = send(QByteArrayLiteral("GET"), ApiService::settings(), std::nullopt);
    const ApiResponse r = co_await std::move(job);
    if (r.statusCode != 200) co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
    if (!doc.isObject()) co_return;
    if (const QString name = shopNameFromSettings(doc.object()); !name.isEmpty()) shopName = name;
    const std::optional<QString> mode = qrModeFromSettings(doc.object(), shop.isEmpty() ? std::nullopt : cached);
    if (!mode) co_return;
    if (!shop.isEmpty() && !PreferenceStore::instance().setString(kQrModeKeyPrefix + shop, *mode))
      qCWarning(lcTables).noquote() << "[TABLES] The table QR mode was not stored";
    applyTableQrMode(*mode);
  } catch (const std::exception& e) {
    // The mode stays as it was; the next opening asks again.
    qCWarning(lcTables).noquote() << "[TABLES] The table QR mode could not be read:" << e.what();
  }
}

QString TableManagementScreenState::shopNameFromSettings(const QJsonObject& body) {
  const QJsonObject brandObj =
      body.value(QStringLiteral("brand")).isObject() ? body.value(QStringLiteral("brand")).toObject() : body;
  return read::trimmed(read::fromJson(brandObj.value(QStringLiteral("name"))));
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
  if (mode != QLatin1String("static") && mode != QLatin1String("rotating")) return;
  setState([this, mode] {
    tableQrMode = mode;
    if (mode != QLatin1String("static")) isNfcWriteMode = false;
  });
}

QCoro::Task<> TableManagementScreenState::checkNfcSupport() {
  auto self = shared_from_this();
  auto asking = quorvane::Messenger::instance().invokeMethod(kNfcChannel, QStringLiteral("isNfcAvailable"));
  const quorvane::MethodReply r = co_await std::move(asking);
  // No handler (no writer on this machine), an error or no answer: unsupported.
  const bool yes = r.ok() && r.value.typeId() == QMetaType::Bool && r.value.toBool();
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

QStringList TableManagementScreenState::cleanZoneOrder(const QVariant& value) {
  QStringList out;
  if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) return out;
  for (const QVariant& v : value.toList()) {
    const QString z = read::absent(v) ? QString() : read::text(v).trimmed();
    if (!z.isEmpty()) out << z;
  }
  return out;
}

QCoro::Task<> TableManagementScreenState::fetchTablesData() {
  auto self = shared_from_this();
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
    const QStringList order = cleanZoneOrder(o.value(QStringLiteral("zone_order")).toVariant());
    if (!shop.isEmpty() && !PreferenceStore::instance().setStringList(kZoneOrderKeyPrefix + shop, order))
      throw std::runtime_error("the zone order could not be kept on this device");
    if (!isCurrentLoad(load)) co_return;  // a newer load began: its answer wins
    auto cache = cacheTablesToSqlite(shop, rows);
    co_await std::move(cache);
    if (!isCurrentLoad(load)) co_return;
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
  auto fallback = loadTablesFromSqlite(shop);
  const std::optional<QList<QVariantMap>> cached = co_await std::move(fallback);
  if (!isCurrentLoad(load)) co_return;
  if (cached) {
    QStringList order;
    if (!shop.isEmpty())
      order = PreferenceStore::instance().getStringList(kZoneOrderKeyPrefix + shop).value_or(QStringList());
    finishLoad([this, &cached, &order] {
      tables = *cached;
      if (!order.isEmpty()) zoneOrder = order;
      errorText.clear();
    });
    co_return;
  }
  finishLoad([this, failure] { errorText = failure; });
}

std::optional<QVariantMap> TableManagementScreenState::mirrorRow(const QString& brandId, const QVariantMap& t) {
  const QString id = tableIdOf(t);
  if (id.isEmpty()) return std::nullopt;
  const QString zone = read::absent(t.value("zone")) ? QString() : read::text(t.value("zone")).trimmed();
  qint64 capacity = 4;
  if (!read::absent(t.value("capacity"))) {
    const QVariant c = t.value("capacity");
    const bool numeric = c.typeId() != QMetaType::QString && c.typeId() != QMetaType::Bool && c.canConvert<double>();
    if (!numeric) throw std::runtime_error("capacity is not a number: " + read::text(c).toStdString());
    capacity = qint64(std::trunc(c.toDouble()));
  }
  const QVariant active = t.value("is_active");
  const bool inactive = active.typeId() == QMetaType::Bool && !active.toBool();
  QVariant order{QMetaType::fromType<qint64>()};
  if (const std::optional<qint64> n = NaturalSortHelper::parseSortOrder(t.value("sort_order"))) order = *n;
  return QVariantMap{
      {"id", id},
      {"brand_id", brandId},
      {"label", labelOf(t)},
      {"zone", zone.isEmpty() ? kGeneralZone : zone},
      {"capacity", capacity},
      {"status", read::absent(t.value("status")) ? QStringLiteral("available") : read::text(t.value("status"))},
      {"access_token", read::absent(t.value("access_token")) ? QString() : read::text(t.value("access_token"))},
      {"is_active", inactive ? 0 : 1},
      {"sort_order", order},
      {"created_at", read::absent(t.value("created_at")) ? QVariant(QMetaType::fromType<QString>())
                                                         : QVariant(read::text(t.value("created_at")))}};
}

QCoro::Task<> TableManagementScreenState::cacheTablesToSqlite(QString shop, QList<QVariantMap> rows) {
  if (shop.isEmpty()) co_return;
  try {
    db::Rows mirror;
    for (const QVariantMap& t : rows)
      if (std::optional<QVariantMap> r = mirrorRow(shop, t)) mirror << *r;
    auto job = PosStore(DatabaseHelper::instance()).replaceTables(shop, mirror);
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "Error caching tables to SQLite: " << e.what();
  }
}

QCoro::Task<std::optional<QList<QVariantMap>>> TableManagementScreenState::loadTablesFromSqlite(QString shop) {
  if (shop.isEmpty()) co_return std::nullopt;
  try {
    auto job = CatalogueReads::activeTables(shop);
    const db::Rows rows = co_await std::move(job);
    if (rows.isEmpty()) co_return std::nullopt;
    QList<QVariantMap> out;
    for (QVariantMap r : rows) {
      const QVariant a = r.value("is_active");
      r.insert(QStringLiteral("is_active"), read::absent(a) || read::integerOr(a, 1) != 0);
      out << r;
    }
    co_return NaturalSortHelper::sortTables(out);
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] This device's copy of the tables could not be read:" << e.what();
  }
  co_return std::nullopt;
}

QList<QVariantMap> TableManagementScreenState::sortedAllTables() const { return NaturalSortHelper::sortTables(tables); }

QCoro::Task<bool> TableManagementScreenState::persistTableSortOrderPayload(QList<QVariantMap> items) {
  auto self = shared_from_this();
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  QVariantList list;
  for (const QVariantMap& i : items) list << i;
  QByteArray answer;
  auto posting = postBody(QVariantMap{{"action", QStringLiteral("reorder")}, {"items", list}}, &answer);
  const std::optional<int> status = co_await std::move(posting);
  if (!status || !accepted(*status) || !saidSuccess(answer)) {
    qCWarning(lcTables).noquote() << "[TABLES] The table order was refused:" << status.value_or(0);
    co_return false;
  }
  // Only an order the server took is written here, so this device never
  // holds an order the others do not.
  if (!shop.isEmpty()) {
    try {
      PosStore::SortOrders orders;
      for (const QVariantMap& i : items) {
        const QString id = read::text(i.value("id"));
        if (!id.isEmpty()) orders.append({id, read::integerOr(i.value("sort_order"), 0)});
      }
      auto job = PosStore(DatabaseHelper::instance()).saveTableSortOrders(shop, orders);
      co_await std::move(job);
    } catch (const std::exception& e) {
      qCWarning(lcTables).noquote() << "[TABLES] The accepted table order was not stored on this device:" << e.what();
    }
  }
  PosDataNotifier::notifyProductsChanged();
  co_return true;
}

// ----------------------------------------------------------------- derived

QString TableManagementScreenState::zoneOf(const QVariantMap& table) {
  return TableSelectorGridContentState::zoneOf(table);
}

const State::TableIndex& TableManagementScreenState::tableIndex() const {
  if (index_.of.isSharedWith(tables) && index_.of.size() == tables.size() && !tables.isEmpty()) return index_;
  TableIndex x;
  x.of = tables;
  x.order = NaturalSortHelper::sortedTablePositions(tables);
  x.lowerLabels.reserve(tables.size());
  x.zones.reserve(tables.size());
  x.ids.reserve(tables.size());
  for (const QVariantMap& t : tables) {
    x.lowerLabels << labelOf(t).toLower();
    x.zones << zoneOf(t);
    x.ids << tableIdOf(t);
  }
  index_ = std::move(x);
  return index_;
}

std::vector<int> TableManagementScreenState::visiblePlaces() const {
  // The sorted list filtered is the filtered list sorted: the order is a
  // stable sort on the tables' own keys.
  const TableIndex& x = tableIndex();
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
  const double w = std::clamp(available - 32, 100.0, 9999.0);
  const double s = std::clamp(textScale, 1.0, 1.4);
  g.tileHeight = (nfcWriting ? 128 : 118) + (s - 1) * 24;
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
  if (!rows) return false;
  setState([this, rows = std::move(*rows)] { tables = rows; });
  return true;
}

QCoro::Task<> TableManagementScreenState::finalizeTableDragReorder() {
  auto self = shared_from_this();
  const std::optional<QList<QVariantMap>> items = takePending();
  if (!items) co_return;
  if (QList<QVariantMap> rows = tables; placeAt(rows, *items)) setState([this, &rows] { tables = std::move(rows); });
  auto saving = persistTableSortOrderPayload(*items);
  co_await std::move(saving);
}

// --------------------------------------------------------------- table form

QString TableManagementScreenState::findDefaultPrefix(const QList<QVariantMap>& list) {
  static const QString kPrefixes[] = {QStringLiteral("T-"), QStringLiteral("โต๊ะ "), QStringLiteral("โต๊ะ"),
                                      QStringLiteral("T")};
  for (const QVariantMap& t : list) {
    const QString label = labelOf(t);
    for (const QString& p : kPrefixes)
      if (label.startsWith(p)) return p;
  }
  return QStringLiteral("T-");
}

qint64 TableManagementScreenState::findNextTableNumber(const QList<QVariantMap>& list) {
  static const QRegularExpression kDigits(QStringLiteral("[0-9]+"));
  qint64 largest = 0;
  for (const QVariantMap& t : list) {
    auto it = kDigits.globalMatch(labelOf(t));
    while (it.hasNext()) {
      bool ok = false;
      const qint64 n = it.next().captured(0).toLongLong(&ok);
      if (ok) largest = std::max(largest, n);
    }
  }
  if (largest < 1) return 1;
  // A run past 64 bits counts as 0 above; one at the very top has no next.
  return largest == std::numeric_limits<qint64>::max() ? largest : largest + 1;
}

QString TableManagementScreenState::generatePasscode() const {
  QSet<QString> taken;
  for (const QVariantMap& t : tables) taken.insert(read::text(t.value("access_token")).trimmed());
  QString code;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    code.clear();
    for (int i = 0; i < kPasscodeLength; ++i)
      code += kPasscodeAlphabet.at(int(QRandomGenerator::system()->bounded(quint32(kPasscodeAlphabet.size()))));
    if (!taken.contains(code)) break;
  }
  return code;
}

// ------------------------------------------------------------------- saves

QVariantMap TableManagementScreenState::typedOf(const QList<QVariantMap>& list) {
  QVariantList typed;
  for (QVariantMap t : list) {
    t.remove(QStringLiteral("access_token"));
    t.remove(QStringLiteral("display_order"));
    typed << t;
  }
  return {{QStringLiteral("tables"), typed}};
}

TableManagementScreenState::SentAs TableManagementScreenState::resendUnanswered(const QVariantMap& typed, QString& key,
                                                                                QList<QVariantMap>& list) {
  key = unanswered_.keyFor(typed, key);
  const QVariantMap held = unanswered_.held(typed).toMap();
  const QStringList passcodes = held.value(QStringLiteral("passcodes")).toStringList();
  if (passcodes.size() != list.size()) return SentAs::None;
  for (qsizetype i = 0; i < list.size(); ++i) list[i].insert(QStringLiteral("access_token"), passcodes[i]);
  return held.value(QStringLiteral("batch")).toBool() ? SentAs::Batch : SentAs::One;
}

void TableManagementScreenState::noteAnswer(const QVariantMap& typed, bool answered, const QList<QVariantMap>& list,
                                            SentAs as) {
  if (answered) {
    unanswered_.answered(typed);
    return;
  }
  QStringList passcodes;
  for (const QVariantMap& t : list) passcodes << read::text(t.value("access_token"));
  unanswered_.hold(
      typed, QVariantMap{{QStringLiteral("passcodes"), passcodes}, {QStringLiteral("batch"), as == SentAs::Batch}});
}

QCoro::Task<> TableManagementScreenState::saveTableData(QVariantMap table, QString idempotencyKey) {
  auto self = shared_from_this();
  const bool creating = tableIdOf(table).isEmpty();
  const QVariantMap typed = creating && !idempotencyKey.isEmpty() ? typedOf({table}) : QVariantMap();
  if (!typed.isEmpty()) {
    QList<QVariantMap> one{table};
    if (resendUnanswered(typed, idempotencyKey, one) == SentAs::Batch) {
      auto again = saveBatchTables(one, idempotencyKey);
      co_await std::move(again);
      co_return;
    }
    table = one.first();
  }
  HttpHeaders extra;
  if (creating && !idempotencyKey.isEmpty())
    extra.append({QByteArrayLiteral("Idempotency-Key"), idempotencyKey.toUtf8()});
  ApiResponse r;
  bool ok = false;
  try {
    for (int attempt = 0; attempt < 2; ++attempt) {
      // A second send whose answer is lost must not keep the first's status:
      // it would count as answered and its key be forgotten.
      r = ApiResponse{};
      auto job = send(QByteArrayLiteral("POST"), ApiService::baseUrl() + QStringLiteral("/tables"),
                      QJsonDocument::fromVariant(withoutDisplayOrder(table)).toJson(QJsonDocument::Compact), extra);
      r = co_await std::move(job);
      // A passcode another table took meanwhile: one more draw.
      if (creating && attempt == 0 && r.statusCode == 409 &&
          api::answerErrorCode(r.rawBody) == QLatin1String("token_taken")) {
        table.insert(QStringLiteral("access_token"), generatePasscode());
        continue;
      }
      break;
    }
    ok = accepted(r.statusCode) && QJsonDocument::fromJson(r.rawBody).isObject() && saidSuccess(r.rawBody);
    if (!ok) qCWarning(lcTables).noquote() << "[TABLES] Saving a table answered" << r.statusCode;
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] Saving a table failed:" << e.what();
  }
  if (!typed.isEmpty()) noteAnswer(typed, !UnansweredKeys::mayHaveBeenTaken(r.statusCode), {table}, SentAs::One);
  if (!mounted_) co_return;
  if (!ok) {
    toast(Toast::Error, r.statusCode == 410 ? kSaveGone : kSaveFailed);
    co_return;
  }
  toast(Toast::Success, kSaved);
  auto reload = fetchTablesData();
  co_await std::move(reload);
  if (!mounted_) co_return;
  auto placing = placeAtTypedPosition(
      table, r.rawBody, tableIdOf(table), [this] { return sortedAllTables(); },
      [this](QList<QVariantMap> rows) { tables = std::move(rows); },
      [this](QList<QVariantMap> positions) { return persistTableSortOrderPayload(std::move(positions)); });
  const bool placed = co_await std::move(placing);
  if (!placed) PosDataNotifier::notifyProductsChanged();
}

QCoro::Task<> TableManagementScreenState::saveBatchTables(QList<QVariantMap> entries, QString idempotencyKey) {
  auto self = shared_from_this();
  if (entries.isEmpty()) co_return;
  const QVariantMap typed = idempotencyKey.isEmpty() ? QVariantMap() : typedOf(entries);
  if (!typed.isEmpty() && resendUnanswered(typed, idempotencyKey, entries) == SentAs::One) {
    auto again = saveTableData(entries.first(), idempotencyKey);
    co_await std::move(again);
    co_return;
  }
  QVariantList list;
  for (const QVariantMap& e : entries) list << e;
  HttpHeaders extra;
  if (!idempotencyKey.isEmpty()) extra.append({QByteArrayLiteral("Idempotency-Key"), idempotencyKey.toUtf8()});
  int status = 0;
  bool batchTaken = false;
  QString refusal;
  try {
    auto job = send(QByteArrayLiteral("POST"), ApiService::baseUrl() + QStringLiteral("/tables"),
                    QJsonDocument::fromVariant(QVariantMap{{"tables", list}}).toJson(QJsonDocument::Compact), extra);
    const ApiResponse r = co_await std::move(job);
    status = r.statusCode;
    if (!QJsonDocument::fromJson(r.rawBody).isObject()) throw std::runtime_error("the answer is not JSON");
    batchTaken = accepted(status) && saidSuccess(r.rawBody);
    refusal = api::answerErrorCode(r.rawBody);
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] Saving a batch of tables failed:" << e.what();
    if (!typed.isEmpty()) noteAnswer(typed, !UnansweredKeys::mayHaveBeenTaken(status), entries, SentAs::Batch);
    if (mounted_) toast(Toast::Error, kSaveFailed);
    co_return;
  }
  // Answered: whatever follows (the one-by-one sends included) settles it.
  if (!typed.isEmpty()) noteAnswer(typed, true, entries, SentAs::Batch);
  // Refused for its key (a batch sent before, since deleted or sent with
  // other tables): sending the tables one by one would make them again.
  if (!batchTaken && (status == 410 || (status == 409 && refusal == QLatin1String("idempotency_key_reused")))) {
    qCWarning(lcTables).noquote() << "[TABLES] The batch was refused for its key with" << status;
    if (mounted_) toast(Toast::Error, status == 410 ? kSaveGone : kSaveFailed);
    co_return;
  }
  int taken = int(entries.size());
  if (!batchTaken) {
    qCWarning(lcTables).noquote() << "[TABLES] The batch was refused with" << status << ", sending one by one";
    taken = 0;
    for (QVariantMap entry : entries) {
      for (int attempt = 0; attempt < 2; ++attempt) {
        QByteArray answer;
        auto posting = postBody(entry, &answer);
        const std::optional<int> one = co_await std::move(posting);
        if (one && accepted(*one) && saidSuccess(answer)) {
          ++taken;
          break;
        }
        if (attempt == 0 && one && *one == 409 && api::answerErrorCode(answer) == QLatin1String("token_taken")) {
          entry.insert(QStringLiteral("access_token"), generatePasscode());
          continue;
        }
        break;
      }
    }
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
  auto job = deleteTable(tableIdOf(table));
  co_await std::move(job);
}

QCoro::Task<> TableManagementScreenState::deleteTable(QString id) {
  auto self = shared_from_this();
  bool ok = false;
  bool hasBill = false;
  try {
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(id)));
    QUrl url(ApiService::baseUrl() + QStringLiteral("/tables"));
    url.setQuery(q);
    auto job = send(QByteArrayLiteral("DELETE"), url.toString(QUrl::FullyEncoded), std::nullopt);
    const ApiResponse r = co_await std::move(job);
    ok = r.statusCode == 200 && saidSuccess(r.rawBody);
    hasBill = r.statusCode == 409 && api::answerErrorCode(r.rawBody) == QLatin1String("table_has_bill");
    if (!ok) qCWarning(lcTables).noquote() << "[TABLES] Deleting a table answered" << r.statusCode;
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] Deleting a table failed:" << e.what();
  }
  if (!mounted_) co_return;
  if (!ok) {
    toast(Toast::Error, hasBill ? kDeleteHasBill : kDeleteFailed);
    co_return;
  }
  toast(Toast::Success, kDeleted);
  PosDataNotifier::notifyProductsChanged();
  auto reload = fetchTablesData();
  co_await std::move(reload);
}

// ------------------------------------------------------------------- zones

QStringList TableManagementScreenState::storeExistingZones(const QList<QVariantMap>& list, const QStringList& order) {
  QStringList names{kGeneralZone};
  for (const QVariantMap& t : list) {
    const QString z = read::absent(t.value("zone")) ? QString() : read::text(t.value("zone")).trimmed();
    if (!z.isEmpty() && !names.contains(z)) names << z;
  }
  for (const QString& e : order) {
    const QString z = e.trimmed();
    if (!z.isEmpty() && z != kAllZones && !names.contains(z)) names << z;
  }
  return NaturalSortHelper::sortZones(names, order, QString());
}

QStringList TableManagementScreenState::storeExistingZones() const { return storeExistingZones(tables, zoneOrder); }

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
  auto saving = saveReorderedZones(listed + QStringList{name});
  co_await std::move(saving);
  co_return true;
}

QCoro::Task<> TableManagementScreenState::moveZone(QString zone, int by) {
  auto self = shared_from_this();
  QStringList listed = storeExistingZones();
  const qsizetype from = listed.indexOf(zone);
  const qsizetype to = from + by;
  if (from < 0 || to < 0 || to >= listed.size()) co_return;
  listed.move(from, to);
  auto saving = saveReorderedZones(listed);
  co_await std::move(saving);
}

QCoro::Task<bool> TableManagementScreenState::saveReorderedZonesQuietly(QStringList zones) {
  auto self = shared_from_this();
  setState([this, zones] { zoneOrder = zones; });
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  if (!shop.isEmpty() && !PreferenceStore::instance().setStringList(kZoneOrderKeyPrefix + shop, zones))
    qCWarning(lcTables).noquote() << "[TABLES] The zone order was not kept on this device";
  QByteArray answer;
  auto posting = postBody(QVariantMap{{"action", QStringLiteral("reorder_zones")}, {"zones", zones}}, &answer);
  const std::optional<int> status = co_await std::move(posting);
  const bool ok = status && *status == 200 && saidSuccess(answer);
  if (ok) PosDataNotifier::notifyProductsChanged();
  co_return ok;
}

QCoro::Task<> TableManagementScreenState::saveReorderedZones(QStringList zones) {
  auto self = shared_from_this();
  auto saving = saveReorderedZonesQuietly(zones);
  const bool ok = co_await std::move(saving);
  toast(ok ? Toast::Success : Toast::Error, ok ? kZoneOrderSaved : kZoneOrderFailed);
}

QCoro::Task<bool> TableManagementScreenState::moveTablesQuietly(QStringList ids, QString zone) {
  auto self = shared_from_this();
  QByteArray answer;
  QVariantList list;
  for (const QString& id : ids) list << id;
  auto posting = postBody(
      QVariantMap{{"action", QStringLiteral("batch_update_zone")}, {"zone", zone}, {"table_ids", list}}, &answer);
  const std::optional<int> status = co_await std::move(posting);
  co_return status&& accepted(*status) && saidSuccess(answer);
}

QCoro::Task<> TableManagementScreenState::mirrorAll() {
  auto self = shared_from_this();
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  if (shop.isEmpty()) co_return;
  auto caching = cacheTablesToSqlite(shop, tables);
  co_await std::move(caching);
}

QCoro::Task<> TableManagementScreenState::renameZone(QString oldName, QString newName) {
  auto self = shared_from_this();
  oldName = oldName.trimmed();
  newName = newName.trimmed();
  if (newName.isEmpty() || newName == oldName) co_return;
  if (newName == kAllZones) {
    toast(Toast::Warning, zoneExists(newName));
    co_return;
  }
  QStringList order = zoneOrder;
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
  QStringList ids;
  QList<QVariantMap> moved = tables;
  for (QVariantMap& t : moved) {
    // A missing zone is the general one; a blank but present one matches none.
    const QString z = read::absent(t.value("zone")) ? kGeneralZone : read::text(t.value("zone")).trimmed();
    if (z != from) continue;
    t.insert(QStringLiteral("zone"), to);
    if (!tableIdOf(t).isEmpty()) ids << tableIdOf(t);
  }
  setState([this, moved] { tables = moved; });
  bool taken = true;
  if (!ids.isEmpty() && authToken && !authToken->isEmpty()) {
    auto moving = moveTablesQuietly(ids, to);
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
    if (tableIdOf(tables[i]) == tableId) {
      index = i;
      break;
    }
  const QVariantMap found = index >= 0 ? tables[index] : QVariantMap();
  const QString current =
      index < 0 || read::absent(found.value("zone")) ? kGeneralZone : read::text(found.value("zone"));
  const QString label = labelOf(found);
  if (target == current) co_return true;
  if (index >= 0) setState([this, index, target] { tables[index].insert(QStringLiteral("zone"), target); });
  auto finding = brand();
  const QString shop = co_await std::move(finding);
  const auto writeMirror = [](QString shopId, QString id, QString value) -> QCoro::Task<> {
    if (shopId.isEmpty()) co_return;
    try {
      auto job = PosStore(DatabaseHelper::instance()).saveTableZone(shopId, id, value);
      co_await std::move(job);
    } catch (const std::exception& e) {
      qCWarning(lcTables).noquote() << "[TABLES] The moved table's zone was not stored on this device:" << e.what();
    }
  };
  auto mirroring = writeMirror(shop, tableId, target);
  co_await std::move(mirroring);
  QVariantMap move{
      {"action", QStringLiteral("batch_update_zone")}, {"zone", target}, {"table_ids", QVariantList{tableId}}};
  if (!shop.isEmpty()) move.insert(QStringLiteral("brand_id"), shop);
  QByteArray answer;
  auto posting = postBody(move, &answer);
  const std::optional<int> status = co_await std::move(posting);
  bool ok = status && accepted(*status) && saidSuccess(answer);
  QString why = status ? QStringLiteral("HTTP %1").arg(*status) : QStringLiteral("ไม่มีการตอบกลับจากเซิร์ฟเวอร์");
  if (!ok && status && index >= 0) {
    // Refused: the whole record with the new zone, once.
    QVariantMap record{{"id", tableId},
                       {"label", label},
                       {"capacity", read::integerOr(found.value("capacity"), 4)},
                       {"status", read::absent(found.value("status")) ? QStringLiteral("available")
                                                                      : read::text(found.value("status"))},
                       {"zone", target}};
    if (!shop.isEmpty()) record.insert(QStringLiteral("brand_id"), shop);
    QByteArray second;
    auto again = postBody(record, &second);
    const std::optional<int> secondStatus = co_await std::move(again);
    ok = secondStatus && accepted(*secondStatus) && saidSuccess(second);
    if (!ok)
      why = secondStatus ? QStringLiteral("HTTP %1").arg(*secondStatus) : QStringLiteral("ไม่มีการตอบกลับจากเซิร์ฟเวอร์");
  }
  if (!ok) {
    // Screen and mirror go back to where the server keeps the table.
    auto restoring = writeMirror(shop, tableId, current);
    co_await std::move(restoring);
    if (mounted_) {
      setState([this, tableId, current] {
        for (QVariantMap& t : tables)
          if (tableIdOf(t) == tableId) t.insert(QStringLiteral("zone"), current);
      });
      toast(Toast::Error, kZoneMoveFailedPrefix + why);
    }
    co_return false;
  }
  toast(Toast::Success, QStringLiteral("ย้ายโต๊ะ %1 ไปยังโซน \"%2\" สำเร็จ").arg(label, target));
  PosDataNotifier::notifyProductsChanged();
  co_return true;
}

// --------------------------------------------------------------------- NFC

QString TableManagementScreenState::buildTableNfcPayload(const QVariantMap& t, const QString& screenBrandId,
                                                         const QString& webBase) {
  const QString id = tableIdOf(t);
  const QString token = read::absent(t.value("access_token")) ? QString() : read::text(t.value("access_token"));
  const QString label = labelOf(t);
  QString shop;
  if (!read::absent(t.value("brand_id")))
    shop = read::text(t.value("brand_id"));
  else if (!read::absent(t.value("brandId")))
    shop = read::text(t.value("brandId"));
  else if (t.value("brand").typeId() == QMetaType::QVariantMap && !read::absent(t.value("brand").toMap().value("id")))
    shop = read::text(t.value("brand").toMap().value("id"));
  else
    shop = screenBrandId;
  if (!shop.isEmpty() && !id.isEmpty() && !token.isEmpty())
    return webBase + QStringLiteral("/shop/") + shop + QStringLiteral("/table/") + id + token;
  // Form encoding: unreserved characters kept, a blank as "+".
  const auto component = [](const QString& v) {
    return QString::fromLatin1(QUrl::toPercentEncoding(v, QByteArrayLiteral(" ")))
        .replace(QLatin1Char(' '), QLatin1Char('+'));
  };
  QStringList query;
  if (!token.isEmpty()) query << QStringLiteral("token=") + component(token);
  if (!label.isEmpty()) query << QStringLiteral("label=") + component(label);
  const QString path =
      id.isEmpty() ? QString() : QStringLiteral("/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
  return QStringLiteral("quorvane://table") + path + QStringLiteral("?") + query.join(QLatin1Char('&'));
}

QString TableManagementScreenState::buildTableNfcPayload(const QVariantMap& table) const {
  return buildTableNfcPayload(table, knownBrand(), shopWebBase());
}

QCoro::Task<> TableManagementScreenState::writeTableToNfc(QVariantMap table) {
  auto self = shared_from_this();
  if (tableQrMode != QLatin1String("static") || isWritingNfc) co_return;
  // Taken now, so a second tap before the check ends writes nothing.
  isWritingNfc = true;
  auto check = checkNfcSupport();
  co_await std::move(check);
  if (!isNfcSupported) {
    isWritingNfc = false;
    toast(Toast::Warning, kNfcNotReady);
    co_return;
  }
  const QString payload = buildTableNfcPayload(table);
  const QString label = labelOf(table).isEmpty() ? QStringLiteral("-") : labelOf(table);
  setState({});
  if (!mounted_) {
    isWritingNfc = false;
    co_return;
  }
  std::function<void()> closeDialog;
  if (ui_.openNfcDialog) closeDialog = ui_.openNfcDialog(label);
  auto writing = quorvane::Messenger::instance().invokeMethod(kNfcChannel, QStringLiteral("writeNfcTag"),
                                                              QVariantMap{{"payload", payload}});
  const quorvane::MethodReply r = co_await std::move(writing);
  if (mounted_) {
    if (r.ok()) {
      if (closeDialog) closeDialog();
      toast(Toast::Success, QStringLiteral("เขียน NFC โต๊ะ %1 สำเร็จแล้ว").arg(label));
    } else if (r.kind == quorvane::MethodReply::Kind::Error && r.errorCode == QLatin1String("CANCELLED")) {
      // The cancel button closes its dialog itself.
      if (closeDialog) closeDialog();
    } else {
      if (closeDialog) closeDialog();
      toast(Toast::Error, r.errorMessage.trimmed().isEmpty() ? kNfcWriteFailed : r.errorMessage);
    }
  }
  isWritingNfc = false;
  setState({});
}

QCoro::Task<> TableManagementScreenState::cancelNfcWrite() {
  auto self = shared_from_this();
  auto cancelling = quorvane::Messenger::instance().invokeMethod(kNfcChannel, QStringLiteral("cancelNfcWrite"));
  const quorvane::MethodReply r = co_await std::move(cancelling);
  if (!r.ok())
    qCWarning(lcTables).noquote() << "[TABLES] The NFC write could not be cancelled:" << quorvane::describe(r);
}

}  // namespace qv::tables
