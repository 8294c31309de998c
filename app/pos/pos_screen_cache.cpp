// The POS screen filled from what earlier refreshes stored on this device:
// the SQLite catalogue, this device's pending table orders and the
// preference caches; and the one product order rule of the POS.
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <exception>

#include "data/database_helper.h"
#include "pos/pos_image_path_resolver.h"
#include "pos/pos_screen.h"
#include "session/preference_store.h"
#include "settings/ble_barcode_service.h"
#include "settings/brand_settings_store.h"
#include "core/natural_sort_helper.h"
#include "core/value_reader.h"

namespace qv {

namespace {

using db::Connection;

// A snapshot column stored as JSON text comes back decoded; text that does
// not decode stays text.
void decodeSnapshot(QVariantMap& item, const char* key) {
  const QVariant v = item.value(QString::fromLatin1(key));
  if (v.typeId() != QMetaType::QString || v.toString().isEmpty()) return;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &err);
  if (err.error != QJsonParseError::NoError) return;
  if (doc.isArray())
    item.insert(QString::fromLatin1(key), doc.array().toVariantList());
  else if (doc.isObject())
    item.insert(QString::fromLatin1(key), doc.object().toVariantMap());
}

}  // namespace

// Shared with the refresh: the live items of one local order, marked local.
QVariantList localLiveItems(Connection& c, const QString& orderId) {
  QVariantList items;
  for (QVariantMap item : c.query(QStringLiteral("SELECT * FROM order_items WHERE order_id = ? AND "
                                                 "(status IS NULL OR status != ?)"),
                                  {orderId, QStringLiteral("cancelled")})) {
    decodeSnapshot(item, "promotion_snapshot");
    decodeSnapshot(item, "toppings_snapshot");
    item.insert("is_local", true);
    items << item;
  }
  return items;
}

int PosScreenState::comparePosProducts(const QVariantMap& a, const QVariantMap& b) const {
  if (!productOrder.isEmpty()) {
    const qsizetype ia = productOrder.indexOf(read::text(a.value("id")));
    const qsizetype ib = productOrder.indexOf(read::text(b.value("id")));
    if (ia >= 0 && ib >= 0 && ia != ib) return ia < ib ? -1 : 1;
    if (ia >= 0 && ib < 0) return -1;
    if (ib >= 0 && ia < 0) return 1;
  }
  const bool ra = read::text(a.value("item_type")) == QLatin1String("retail");
  const bool rb = read::text(b.value("item_type")) == QLatin1String("retail");
  if (ra != rb) return ra ? 1 : -1;
  constexpr qint64 kUnordered = qint64(1) << 30;
  const qint64 sa = NaturalSortHelper::parseSortOrder(a.value("sort_order")).value_or(kUnordered);
  const qint64 sb = NaturalSortHelper::parseSortOrder(b.value("sort_order")).value_or(kUnordered);
  if (sa != sb) return sa < sb ? -1 : 1;
  const QString ca = read::text(a.value("created_at"));
  const QString cb = read::text(b.value("created_at"));
  if (!ca.isEmpty() && !cb.isEmpty()) {
    const int c = QString::compare(ca, cb);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  const int c = QString::compare(read::text(a.value("id")), read::text(b.value("id")));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QCoro::Task<> PosScreenState::loadCachedPosData() {
  auto self = shared_from_this();
  const QString brand = brandId();
  try {
    auto dirJob = ensurePosImageDirectory();
    co_await std::move(dirJob);
    auto dbJob = DatabaseHelper::instance().database();
    std::shared_ptr<db::Database> database = co_await std::move(dbJob);

    struct Snapshot {
      db::Rows categories, masters, products, tables, discounts;
      QList<QVariantMap> localOrders;
    };
    // One job reads everything, so the picture of the cache is consistent.
    auto readJob = database->run([brand](Connection& c) {
      DatabaseHelper::ensureTablesTable(c);
      Snapshot s;
      s.categories =
          c.query(QStringLiteral("SELECT * FROM categories WHERE brand_id = ? ORDER BY sort_order ASC"), {brand});
      try {
        s.masters =
            c.query(QStringLiteral(
                        "SELECT * FROM master_categories WHERE brand_id = ? AND is_active = 1 ORDER BY sort_order ASC"),
                    {brand});
      } catch (const std::exception&) {
        s.masters.clear();
      }
      s.products =
          c.query(QStringLiteral(
                      "SELECT * FROM products WHERE brand_id = ? ORDER BY sort_order ASC, created_at ASC, rowid ASC"),
                  {brand});
      s.tables = c.query(QStringLiteral("SELECT * FROM tables WHERE brand_id = ? AND is_active = 1"), {brand});
      if (s.products.isEmpty() && s.tables.isEmpty()) return s;
      for (QVariantMap d : c.query(QStringLiteral("SELECT * FROM discounts WHERE brand_id = ?"), {brand})) {
        QVariantList links;
        for (const QVariantMap& l :
             c.query(QStringLiteral("SELECT * FROM discount_products WHERE discount_id = ?"), {d.value("id")}))
          links << l;
        d.insert("discount_products", links);
        s.discounts << d;
      }
      c.execute(QStringLiteral("DELETE FROM orders WHERE id LIKE 'table-group-%'"));
      c.execute(QStringLiteral("DELETE FROM order_items WHERE order_id LIKE 'table-group-%'"));
      for (QVariantMap row :
           c.query(QStringLiteral("SELECT * FROM orders WHERE brand_id = ? AND status = ? AND type = ? "
                                  "AND id NOT LIKE 'table-group-%'"),
                   {brand, QStringLiteral("pending"), QStringLiteral("table")})) {
        const QString id = read::trimmed(row.value("id"));
        if (id.isEmpty()) continue;
        row.insert("order_items", localLiveItems(c, id));
        row.insert("is_local", true);
        s.localOrders << row;
      }
      return s;
    });
    Snapshot snap = co_await std::move(readJob);
    if (snap.products.isEmpty() && snap.tables.isEmpty()) co_return;

    QList<QVariantMap> tables;
    for (QVariantMap t : snap.tables) {
      const QVariant active = t.value("is_active");
      t.insert("is_active", !(read::number(active) && *read::number(active) == 0));
      tables << t;
    }
    tables = NaturalSortHelper::sortTables(tables);

    QList<QVariantMap> categories{QVariantMap{{"id", "ALL"}, {"name", QStringLiteral("ทั้งหมด")}}};
    categories << snap.categories;

    // The store record, and its scanner configuration for a device that has
    // no mode of its own yet. (The printer configuration's re-apply comes
    // with the printer settings.)
    PreferenceStore& prefs = PreferenceStore::instance();
    std::optional<QVariantMap> record;
    try {
      record = BrandSettingsStore::cachedRecord(brand);
      const QVariant config = record ? record->value("config") : QVariant();
      if (config.typeId() == QMetaType::QVariantMap) {
        auto scanner = BleBarcodeService::instance().applyRemoteConfig(config.toMap(), brand, true);
        co_await std::move(scanner);
      }
    } catch (...) {
    }
    const std::optional<QString> toppingText = prefs.getString(QStringLiteral("cached_pos_topping_options_") + brand);
    const QStringList zones =
        prefs.getStringList(QStringLiteral("cached_table_zone_order_") + brand).value_or(QStringList());
    const QStringList catOrder =
        prefs.getStringList(QStringLiteral("cached_pos_category_order_") + brand).value_or(QStringList());
    const QStringList prodOrder =
        prefs.getStringList(QStringLiteral("cached_pos_product_order_") + brand).value_or(QStringList());

    if (!mounted()) co_return;
    setState([&] {
      if (unpaidOrders.isEmpty() && !snap.localOrders.isEmpty()) unpaidOrders = snap.localOrders;
      categoryList = categories;
      masterCategoryList = snap.masters;
      if (!zones.isEmpty()) tableZoneOrder = zones;
      if (!catOrder.isEmpty()) categoryOrder = catOrder;
      if (!prodOrder.isEmpty()) productOrder = prodOrder;
      QList<QVariantMap> products;
      for (QVariantMap p : snap.products) {
        p.insert("created_at", read::text(p.value("created_at")));
        const auto path = PosImagePathResolver::resolve(p.value("local_image_path"));
        p.insert("local_image_path", path ? QVariant(*path) : QVariant());
        QVariantList options;
        const QVariant stored = p.value("options");
        if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty()) {
          const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
          if (doc.isArray()) options = doc.array().toVariantList();
        }
        p.insert("options", options);
        products << p;
      }
      std::stable_sort(products.begin(), products.end(),
                       [this](const QVariantMap& a, const QVariantMap& b) { return comparePosProducts(a, b) < 0; });
      productList = products;
      if (!tables.isEmpty()) tableList = tables;
      discountList = snap.discounts;
      if (toppingText && !toppingText->trimmed().isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(toppingText->toUtf8());
        QList<QVariantMap> groups;
        if (doc.isArray())
          for (const QVariant& g : doc.array().toVariantList())
            if (g.typeId() == QMetaType::QVariantMap) groups << g.toMap();
        toppingGroups = groups;
      }
      if (record) brandRecord = *record;
    });
    publishTableSelectorData(false);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[OFFLINE POS] Cannot read local cache:" << QString::fromUtf8(e.what());
  } catch (...) {
    qDebug().noquote() << "[OFFLINE POS] Cannot read local cache: unknown error";
  }
}

}  // namespace qv
