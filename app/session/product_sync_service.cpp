/*
 * Brings one store's catalogue from the maker API into the local database. A sync settles on a
 * store id, requests the answer, accepts it only as a JSON object, turns its lists into row maps
 * and hands those to PosStore in a single call. The row builders do plain conversion and touch no
 * state, so a value they reject ends the sync while the database is still unchanged. A
 * process-wide flag, held for the life of the running coroutine, is what keeps two syncs apart.
 */
#include "session/product_sync_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "net/api_service.h"
#include "data/database_helper.h"
#include "data/pos_store.h"
#include "session/storage_service.h"
#include "core/value_reader.h"
#include "session/session_log.h"

namespace qv {

namespace {

// A plain bool is enough for calls on one thread: syncProductsFromCloud tests and sets it with no
// suspension in between.
bool g_isSyncing = false;

// Clears the flag on every way out of the sync.
struct SyncFlag {
  SyncFlag() { g_isSyncing = true; }
  ~SyncFlag() { g_isSyncing = false; }
};

// Keeps "no value" apart from text: a missing or null field becomes an invalid QVariant, not an
// empty string.
QVariant textOrNull(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  return read::text(v);
}

// Any JSON value as JSON text, a bare string included.
QString jsonText(const QVariant& v) {
  // QJsonDocument holds only an array or an object at the top, so the value goes into a
  // one-element array and the outer brackets are cut off again. The text abc becomes ["abc"], and
  // then "abc" with its quotes.
  const QByteArray wrapped = QJsonDocument(QJsonArray{QJsonValue::fromVariant(v)}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// An empty field counts as 0.0, but a filled one that is no number throws, and the message names
// the key and the value.
double decimal(const QVariantMap& m, const char* key) {
  const QVariant v = m.value(QLatin1String(key));
  if (read::isEmpty(v)) return 0.0;
  const auto n = read::number(v);
  if (!n) throw std::invalid_argument(std::string(key) + " is not a number: " + read::text(v).toStdString());
  return *n;
}

// Same rule as decimal(), with the caller's default for an empty field: 4 for a table's capacity,
// 0 for a product's sort order.
qint64 whole(const QVariantMap& m, const char* key, qint64 fallback) {
  const QVariant v = m.value(QLatin1String(key));
  if (read::isEmpty(v)) return fallback;
  const auto n = read::integer(v);
  if (!n) throw std::invalid_argument(std::string(key) + " is not a number: " + read::text(v).toStdString());
  return *n;
}

// Only a real boolean false matches. A missing field, a 0 or the text "false" does not, so such
// rows stay available or active.
bool falseOnly(const QVariant& v) { return v.typeId() == QMetaType::Bool && !v.toBool(); }

// Drops list elements that are not JSON objects, so the row builders can rely on a map.
QVariantList objectsOf(const QVariant& list) {
  QVariantList out;
  for (const QVariant& item : list.toList())
    if (item.typeId() == QMetaType::QVariantMap) out << item;
  return out;
}

}  // namespace

bool ProductSyncService::isSyncing() { return g_isSyncing; }

// Uses neither decimal() nor whole(), so unlike the other two builders it has no throw of its own.
QVariantMap ProductSyncService::categoryRow(const QVariantMap& c, const QString& brandId) {
  return {{QStringLiteral("id"), textOrNull(c.value(QStringLiteral("id")))},
          {QStringLiteral("brand_id"), brandId},
          {QStringLiteral("name"), textOrNull(c.value(QStringLiteral("name")))},
          {QStringLiteral("sort_order"), read::integerOr(c.value(QStringLiteral("sort_order")), 0)}};
}

QVariantMap ProductSyncService::productRow(const QVariantMap& p, const QString& brandId,
                                           const QVariant& localImagePath) {
  // A missing or null value is stored as "[]" and anything else as JSON text, so the column holds
  // JSON either way.
  const QVariant options = p.value(QStringLiteral("options"));
  return {
      {QStringLiteral("id"), read::text(p.value(QStringLiteral("id")))},
      {QStringLiteral("category_id"), textOrNull(p.value(QStringLiteral("category_id")))},
      {QStringLiteral("brand_id"), brandId},
      {QStringLiteral("barcode"), textOrNull(p.value(QStringLiteral("barcode")))},
      {QStringLiteral("sku"), textOrNull(p.value(QStringLiteral("sku")))},
      {QStringLiteral("name"), textOrNull(p.value(QStringLiteral("name")))},
      {QStringLiteral("price"), decimal(p, "price")},
      {QStringLiteral("price_special"), decimal(p, "price_special")},
      {QStringLiteral("price_jumbo"), decimal(p, "price_jumbo")},
      {QStringLiteral("image_url"), textOrNull(read::first(p, {"image_url", "image_name"}))},
      {QStringLiteral("local_image_path"), localImagePath},
      {QStringLiteral("options"), !options.isValid() || options.isNull() ? QStringLiteral("[]") : jsonText(options)},
      {QStringLiteral("is_available"), falseOnly(p.value(QStringLiteral("is_available"))) ? 0 : 1},
      {QStringLiteral("is_recommended"), read::isTrue(p.value(QStringLiteral("is_recommended"))) ? 1 : 0},
      {QStringLiteral("item_type"), textOrNull(p.value(QStringLiteral("item_type")))},
      {QStringLiteral("sort_order"), whole(p, "sort_order", 0)},
      {QStringLiteral("created_at"), textOrNull(p.value(QStringLiteral("created_at")))},
  };
}

QVariantMap ProductSyncService::tableRow(const QVariantMap& t, const QString& brandId) {
  // Trimmed before the test, so a zone of spaces alone gets the default label too.
  const QString zone = read::trimmed(t.value(QStringLiteral("zone")));
  const QVariant status = t.value(QStringLiteral("status"));
  return {
      {QStringLiteral("id"), read::text(t.value(QStringLiteral("id")))},
      {QStringLiteral("brand_id"), brandId},
      {QStringLiteral("label"), read::text(t.value(QStringLiteral("label")))},
      {QStringLiteral("zone"), zone.isEmpty() ? QStringLiteral("ทั่วไป") : zone},
      {QStringLiteral("capacity"), whole(t, "capacity", 4)},
      {QStringLiteral("status"), read::isEmpty(status) ? QStringLiteral("available") : read::text(status)},
      {QStringLiteral("access_token"), read::text(t.value(QStringLiteral("access_token")))},
      {QStringLiteral("is_active"), falseOnly(t.value(QStringLiteral("is_active"))) ? 0 : 1},
      {QStringLiteral("created_at"), textOrNull(t.value(QStringLiteral("created_at")))},
  };
}

QCoro::Task<bool> ProductSyncService::syncProductsFromCloud(std::optional<QString> brandId) {
  // Tested before SyncFlag is built: its destructor would otherwise clear the mark of the sync
  // that is already running.
  if (g_isSyncing) co_return false;
  SyncFlag flag;
  try {
    QString store = brandId.value_or(QString());
    // Only an absent or empty argument falls back to the stored id. An argument of spaces passes
    // this test, is trimmed to nothing below and gives false.
    if (store.isEmpty()) {
      const QString stored = co_await StorageService::getBrandId();
      store = stored;
    }
    store = store.trimmed();
    if (store.isEmpty()) co_return false;

    // The request names the store whose rows it replaces, so one store's
    // catalogue can never land under another's id.
    const QString url = ApiService::initPos();
    auto request = ApiService::getAuth(url, std::optional<QString>(store));
    const ApiResponse response = co_await std::move(request);
    if (response.statusCode != 200) co_return false;
    // Malformed text gives a null document, so a parse error and a top-level array leave by the
    // same check.
    const QJsonDocument doc = QJsonDocument::fromJson(response.body.toUtf8());
    if (!doc.isObject()) co_return false;
    const QVariantMap body = read::fromJson(doc.object()).toMap();
    const QVariant products = body.value(QStringLiteral("products"));
    const QVariant categories = body.value(QStringLiteral("categories"));
    const QVariant tables = body.value(QStringLiteral("tables"));

    // The rows are read by this service's rules before anything is written,
    // so a value that cannot be stored leaves the tables as they were.
    PosStore::CatalogueRows rows;
    // An empty category list leaves rows.categories unset, just like an absent one. Products and
    // tables differ: an empty list there still sets an empty row list.
    if (categories.typeId() == QMetaType::QVariantList && !categories.toList().isEmpty()) {
      rows.categories.emplace();
      for (const QVariant& item : objectsOf(categories)) rows.categories->append(categoryRow(item.toMap(), store));
    }
    if (products.typeId() == QMetaType::QVariantList) {
      rows.products.emplace();
      for (const QVariant& item : objectsOf(products)) {
        const QVariantMap p = item.toMap();
        // An element without an id is passed over and the rest of the list still counts.
        if (read::text(p.value(QStringLiteral("id"))).isEmpty()) continue;
        rows.products->append(productRow(p, store, QVariant()));
      }
    }
    if (tables.typeId() == QMetaType::QVariantList) {
      rows.tables.emplace();
      for (const QVariant& item : objectsOf(tables)) {
        const QVariantMap t = item.toMap();
        if (read::text(t.value(QStringLiteral("id"))).isEmpty()) continue;
        rows.tables->append(tableRow(t, store));
      }
    }
    // Each product keeps the picture file this device already has for it.
    PosStore posStore(DatabaseHelper::instance());
    // The rows are moved out here and must not be read afterwards. posStore is a local of this
    // coroutine, so it outlives the awaited task.
    auto replace = posStore.replaceCatalogue(store, std::move(rows));
    co_await std::move(replace);
    co_return true;
  } catch (const std::exception& e) {
    // A row builder's refusal ends here, for example "price is not a number: abc".
    qCWarning(qv::lcSession).noquote() << QStringLiteral("[ProductSync] sync failed: ") + QString::fromUtf8(e.what());
    co_return false;
  } catch (...) {
    co_return false;
  }
}

}  // namespace qv
