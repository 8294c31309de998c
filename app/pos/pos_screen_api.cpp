// The POS data refresh: everything at once from the backend, reconciled with
// this device's own pending table orders, stored for offline use; the store
// record; the product picture files; the table order restore and paid check.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <vector>

#include <qcoro/qcorosignal.h>

#include "net/api_service.h"
#include "data/database_helper.h"
#include "core/start_detached.h"
#include "pos/pos_image_path_resolver.h"
#include "pos/pos_screen.h"
#include "session/preference_store.h"
#include "core/app_config.h"
#include "core/natural_sort_helper.h"
#include "core/value_reader.h"

namespace qv {

using db::Connection;

QVariantList localLiveItems(Connection& c, const QString& orderId);

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

bool absent(const QVariant& v) { return !v.isValid() || v.isNull(); }
bool isFalse(const QVariant& v) { return v.typeId() == QMetaType::Bool && !v.toBool(); }

QList<QVariantMap> mapList(const QVariant& v) {
  QList<QVariantMap> out;
  if (v.typeId() != QMetaType::QVariantList) return out;
  for (const QVariant& e : v.toList())
    if (e.typeId() == QMetaType::QVariantMap) out << e.toMap();
  return out;
}

QString pictureReference(const QVariantMap& p) {
  QVariant v = p.value("image_url");
  if (absent(v)) v = p.value("image_name");
  return read::text(v);
}

QList<QVariantMap> sortedBySortOrder(QList<QVariantMap> list) {
  std::stable_sort(list.begin(), list.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return read::integerOr(a.value("sort_order"), 0) < read::integerOr(b.value("sort_order"), 0);
  });
  return list;
}

// A real number read from the value's text; a text that is not a number is
// an error that rolls the catalogue back.
double realFromText(const QVariant& v, const char* what) {
  const QString t = absent(v) ? QStringLiteral("0") : read::text(v).trimmed();
  bool ok = false;
  const double d = (t.isEmpty() ? QStringLiteral("0") : t).toDouble(&ok);
  if (!ok || !std::isfinite(d))
    throw std::runtime_error(std::string("not a number in ") + what + ": " + t.toStdString());
  return d;
}

QVariant sortOrderColumn(const QVariant& v) {
  const auto n = NaturalSortHelper::parseSortOrder(v);
  return n ? QVariant(*n) : QVariant();
}

QVariant textOrNull(const QVariant& v) { return absent(v) ? QVariant() : QVariant(read::text(v)); }

int flagColumn(const QVariant& v) { return isFalse(v) ? 0 : 1; }

QString jsonText(const QVariant& v) {
  return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
}

// The catalogue replacement of one refresh, as one transaction.
void storeCatalogue(Connection& c, const QString& brand, const QVariantMap& data, const QList<QVariantMap>& tables,
                    const QHash<QString, QString>& keptPaths) {
  for (const char* table : {"categories", "master_categories", "products", "tables", "discounts"})
    c.execute(QStringLiteral("DELETE FROM %1 WHERE brand_id = ?").arg(QLatin1String(table)), {brand});
  for (const QVariantMap& cat : mapList(data.value("categories")))
    c.execute(QStringLiteral("INSERT OR REPLACE INTO categories (id, brand_id, name, sort_order) VALUES (?, ?, ?, ?)"),
              {read::text(cat.value("id")), brand, textOrNull(cat.value("name")),
               absent(cat.value("sort_order")) ? QVariant(0) : cat.value("sort_order")});
  for (const QVariantMap& m : mapList(data.value("master_categories")))
    c.execute(QStringLiteral("INSERT OR REPLACE INTO master_categories (id, brand_id, name, sort_order, is_active) "
                             "VALUES (?, ?, ?, ?, ?)"),
              {read::text(m.value("id")), brand, read::text(m.value("name")), read::integerOr(m.value("sort_order"), 0),
               flagColumn(m.value("is_active"))});
  for (const QVariantMap& p : mapList(data.value("products"))) {
    const QString id = read::text(p.value("id"));
    const QVariant options = p.value("options");
    c.execute(
        QStringLiteral("INSERT OR REPLACE INTO products (id, category_id, brand_id, barcode, sku, name, price, "
                       "price_special, price_jumbo, image_url, local_image_path, options, is_available, "
                       "is_recommended, item_type, sort_order, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, textOrNull(p.value("category_id")), brand, textOrNull(p.value("barcode")), textOrNull(p.value("sku")),
         textOrNull(p.value("name")), realFromText(p.value("price"), "price"),
         realFromText(p.value("price_special"), "price_special"), realFromText(p.value("price_jumbo"), "price_jumbo"),
         textOrNull(absent(p.value("image_url")) ? p.value("image_name") : p.value("image_url")),
         keptPaths.contains(id) ? QVariant(keptPaths.value(id)) : QVariant(),
         absent(options) ? QStringLiteral("[]") : jsonText(options), flagColumn(p.value("is_available")),
         read::isTrue(p.value("is_recommended")) ? 1 : 0, textOrNull(p.value("item_type")),
         sortOrderColumn(p.value("sort_order")), textOrNull(p.value("created_at"))});
  }
  for (const QVariantMap& t : tables) {
    const QString id = read::text(t.value("id"));
    if (id.isEmpty()) continue;
    QString zone = read::trimmed(t.value("zone"));
    if (zone.isEmpty()) zone = QStringLiteral("ทั่วไป");
    c.execute(
        QStringLiteral("INSERT OR REPLACE INTO tables (id, brand_id, label, zone, capacity, status, access_token, "
                       "is_active, sort_order, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, brand, read::text(t.value("label")), zone, read::integerOr(t.value("capacity"), 4),
         absent(t.value("status")) ? QStringLiteral("available") : read::text(t.value("status")),
         read::text(t.value("access_token")), flagColumn(t.value("is_active")), sortOrderColumn(t.value("sort_order")),
         textOrNull(t.value("created_at"))});
  }
  for (const QVariantMap& d : mapList(data.value("discounts"))) {
    const QString id = read::text(d.value("id"));
    c.execute(
        QStringLiteral("INSERT OR REPLACE INTO discounts (id, brand_id, type, value, start_date, end_date, "
                       "apply_normal, apply_special, apply_jumbo, apply_to) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, brand, textOrNull(d.value("type")), realFromText(d.value("value"), "value"),
         textOrNull(d.value("start_date")), textOrNull(d.value("end_date")), flagColumn(d.value("apply_normal")),
         flagColumn(d.value("apply_special")), flagColumn(d.value("apply_jumbo")), textOrNull(d.value("apply_to"))});
    for (const QVariantMap& link : mapList(d.value("discount_products")))
      c.execute(QStringLiteral("INSERT OR REPLACE INTO discount_products (discount_id, product_id) VALUES (?, ?)"),
                {id, textOrNull(link.value("product_id"))});
  }
}

// What the reconciliation with this device's pending table orders found.
struct Reconciled {
  QList<QVariantMap> working;
  QString error;
};

// Ids an item is known by: its id, else its order_item_id.
QString itemId(const QVariantMap& item) {
  QString id = read::trimmed(item.value("id"));
  if (id.isEmpty()) id = read::trimmed(item.value("order_item_id"));
  return id;
}

// The extension of a picture URL's path; ".jpg" when none or too long.
QString urlExtension(const QString& url) {
  QString path = QUrl(url).path();
  if (path.isEmpty()) {
    path = url;
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    if (q >= 0) path.truncate(q);
  }
  const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
  QString ext;
  if (dot > 0) ext = segment.mid(dot);
  // Only plain extension characters: the extension becomes part of a file name.
  for (const QChar ch : ext.mid(1))
    if (!ch.isLetterOrNumber() || ch.unicode() > 0x7F) ext.clear();
  if (ext.size() <= 1 || ext.size() > 6) return QStringLiteral(".jpg");
  return ext;
}

}  // namespace

// ------------------------------------------------------------------ refresh

QCoro::Task<> PosScreenState::fetchPosData(bool forceRefreshIfRunning) {
  auto self = shared_from_this();
  if (!mounted()) co_return;
  if (isFetchingPosData) {
    if (forceRefreshIfRunning) refetchPending = true;
    // Joiners wait for the running refresh's end.
    co_await qCoro(this, &PosScreenState::fetchFinished);
    co_return;
  }
  isFetchingPosData = true;
  auto job = performFetchPosData();
  co_await std::move(job);
}

QCoro::Task<> PosScreenState::performFetchPosData() {
  auto self = shared_from_this();
  std::exception_ptr failure;
  bool endedUnmounted = false;
  try {
    publishTableSelectorData(true);
    bool fallBack = false;
    QString reason;
    try {
      auto job = refreshFromBackend();
      endedUnmounted = co_await std::move(job);
    } catch (const std::exception& e) {
      fallBack = true;
      reason = errorText(e);
    } catch (...) {
      fallBack = true;
      reason = QStringLiteral("unknown error");
    }
    if (fallBack) {
      auto cache = loadCachedPosData();
      co_await std::move(cache);
      if (mounted()) {
        setState();
        publishTableSelectorData(false);
      }
      qDebug().noquote() << QStringLiteral("โหลดข้อมูลล้มเหลว: ") + reason;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  isFetchingPosData = false;
  emit fetchFinished();
  if (!endedUnmounted && refetchPending && mounted()) {
    refetchPending = false;
    startDetached(fetchPosData());
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> PosScreenState::refreshFromBackend() {
  auto self = shared_from_this();
  const QString brand = brandId();
  PreferenceStore& prefs = PreferenceStore::instance();

  // 2: everything at once.
  auto request = ApiService::getAuth(ApiService::initPos());
  const ApiResponse response = co_await std::move(request);
  if (response.statusCode != 200)
    throw std::runtime_error(QStringLiteral("Server ตอบกลับ: %1").arg(response.statusCode).toStdString());
  QJsonParseError parseError{};
  const QJsonDocument doc = QJsonDocument::fromJson(response.rawBody, &parseError);
  if (parseError.error != QJsonParseError::NoError || !doc.isObject())
    throw std::runtime_error("the /pos/init reply is not a JSON object");
  const QVariantMap data = doc.object().toVariantMap();
  const QList<QVariantMap> backendOrders = mapList(data.value("unpaid_orders"));

  // Ids of the table order being billed; one that the backend never listed
  // was opened here and is still being built, so it is neither old nor paid.
  QStringList selectedIds;
  if (selectedTableOrder) {
    selectedIds = sourceOrderIdsFor(*selectedTableOrder);
    const QString own = read::trimmed(selectedTableOrder->value("id"));
    if (!own.isEmpty() && !selectedIds.contains(own)) selectedIds << own;
  }
  QSet<QString> builtHere;
  for (const QString& id : selectedIds)
    if (!backendListedOrderIds.contains(id)) builtHere.insert(id);

  // 3: reconcile with this device's pending table orders.
  auto reconciled = std::make_shared<Reconciled>();
  reconciled->working = backendOrders;
  try {
    auto dbJob = DatabaseHelper::instance().database();
    std::shared_ptr<db::Database> database = co_await std::move(dbJob);
    auto job = database->run([reconciled, brand, builtHere](Connection& c) {
      QList<QVariantMap>& working = reconciled->working;
      c.execute(QStringLiteral("DELETE FROM orders WHERE id LIKE 'table-group-%'"));
      c.execute(QStringLiteral("DELETE FROM order_items WHERE order_id LIKE 'table-group-%'"));
      c.execute(
          QStringLiteral("DELETE FROM sync_queue WHERE type = 'CANCEL_ORDER_ITEM' AND payload LIKE '%table-group-%'"));
      for (const QVariantMap& order : std::as_const(working))
        for (const QVariantMap& item : mapList(order.value("order_items")))
          if (read::text(item.value("status")).toLower() == QLatin1String("cancelled"))
            if (const QString id = itemId(item); !id.isEmpty())
              c.execute(QStringLiteral("UPDATE order_items SET status = 'cancelled' WHERE id = ?"), {id});
      QSet<QString> cancelledHere;
      for (const QVariantMap& r :
           c.query(QStringLiteral("SELECT id FROM order_items WHERE status = ?"), {QStringLiteral("cancelled")}))
        if (const QString id = read::trimmed(r.value("id")); !id.isEmpty()) cancelledHere.insert(id);
      if (!cancelledHere.isEmpty()) {
        for (QVariantMap& order : working) {
          const QVariant raw = order.value("order_items");
          if (raw.typeId() != QMetaType::QVariantList) continue;
          QVariantList items = raw.toList();
          for (QVariant& v : items) {
            if (v.typeId() != QMetaType::QVariantMap) continue;
            QVariantMap item = v.toMap();
            if (!cancelledHere.contains(itemId(item))) continue;
            item.insert("status", QStringLiteral("cancelled"));
            v = item;
          }
          order.insert("order_items", items);
        }
      }
      QSet<QString> listed;
      for (const QVariantMap& o : std::as_const(working)) listed.insert(read::trimmed(o.value("id")));
      const db::Rows locals = c.query(QStringLiteral("SELECT * FROM orders WHERE brand_id = ? AND status = ? AND "
                                                     "type = ? AND id NOT LIKE 'table-group-%'"),
                                      {brand, QStringLiteral("pending"), QStringLiteral("table")});
      for (const QVariantMap& row : locals) {
        const QString id = read::trimmed(row.value("id"));
        if (id.isEmpty() || listed.contains(id)) continue;
        const bool waiting =
            !c.query(QStringLiteral("SELECT * FROM sync_queue WHERE payload LIKE ? AND status = 'pending'"),
                     {QStringLiteral("%") + id + QStringLiteral("%")})
                 .isEmpty();
        if (!waiting && !builtHere.contains(id)) {
          qDebug().noquote() << QStringLiteral(
                                    "🧹 [POS Auto-clean] ลบออเดอร์เก่า/ที่คิดเงินแล้ว #%1 ออกจาก "
                                    "SQLite")
                                    .arg(id);
          c.execute(QStringLiteral("DELETE FROM orders WHERE id = ?"), {id});
          c.execute(QStringLiteral("DELETE FROM order_items WHERE order_id = ?"), {id});
          continue;
        }
        const QVariantList items = localLiveItems(c, id);
        if (items.isEmpty()) continue;
        QVariantMap order = row;
        order.insert("order_items", items);
        order.insert("is_local", true);
        working << order;
      }
    });
    co_await std::move(job);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[POS] Error merging local pending orders:" << errorText(e);
  }
  const QList<QVariantMap> working = reconciled->working;

  // 4: the zone order.
  QStringList zones;
  if (data.value("table_zone_order").typeId() == QMetaType::QVariantList)
    for (const QVariant& z : data.value("table_zone_order").toList())
      if (const QString t = read::text(z).trimmed(); !t.isEmpty()) zones << t;
  prefs.setStringList(QStringLiteral("cached_table_zone_order_") + brand, zones);

  // 5
  if (!mounted()) co_return true;

  // 6: one state change.
  QList<QVariantMap> newOrders;
  setState([&] {
    tableZoneOrder = zones;
    QList<QVariantMap> categories = sortedBySortOrder(mapList(data.value("categories")));
    if (categories.isEmpty() || read::text(categories.first().value("id")) != QLatin1String("ALL"))
      categories.prepend(QVariantMap{{"id", "ALL"}, {"name", QStringLiteral("ทั้งหมด")}});
    categoryList = categories;
    masterCategoryList = sortedBySortOrder(mapList(data.value("master_categories")));
    QList<QVariantMap> products = mapList(data.value("products"));
    std::stable_sort(products.begin(), products.end(),
                     [this](const QVariantMap& a, const QVariantMap& b) { return comparePosProducts(a, b) < 0; });
    productList = products;
    toppingGroups = mapList(data.value("topping_options"));
    QList<QVariantMap> tables;
    for (const QVariantMap& t : mapList(data.value("tables")))
      if (!isFalse(t.value("is_active"))) tables << t;
    tableList = NaturalSortHelper::sortTables(tables);
    discountList = mapList(data.value("discounts"));

    QHash<QString, QVariantMap> byId;
    for (const QVariantMap& p : std::as_const(productList)) byId.insert(read::text(p.value("id")), p);
    QList<QVariantMap> unpaid;
    for (QVariantMap order : working) {
      const QString status = read::text(order.value("status"));
      if (status != QLatin1String("pending") && status != QLatin1String("preparing") && status != QLatin1String("done"))
        continue;
      const QVariant raw = order.value("order_items");
      if (raw.typeId() == QMetaType::QVariantList) {
        QVariantList items = raw.toList();
        for (QVariant& v : items) {
          if (v.typeId() != QMetaType::QVariantMap) continue;
          QVariantMap item = v.toMap();
          const auto p = byId.constFind(read::text(item.value("product_id")));
          if (read::isEmpty(item.value("product_id")) || p == byId.constEnd()) continue;
          if (!item.contains("image_url") || absent(item.value("image_url")))
            item.insert("image_url", absent(p->value("image_url")) ? p->value("image_name") : p->value("image_url"));
          if (!item.contains("local_image_path") || absent(item.value("local_image_path")))
            item.insert("local_image_path", p->value("local_image_path"));
          v = item;
        }
        order.insert("order_items", items);
      }
      unpaid << order;
    }
    unpaidOrders = unpaid;
    for (const QVariantMap& o : backendOrders)
      if (const QString id = read::trimmed(o.value("id")); !id.isEmpty()) backendListedOrderIds.insert(id);

    if (!unpaidBaselineReady) {
      for (const QVariantMap& o : std::as_const(unpaidOrders))
        if (const QString id = read::trimmed(o.value("id")); !id.isEmpty()) seenUnpaidOrderIds.insert(id);
      unpaidBaselineReady = true;
    } else {
      for (const QVariantMap& o : std::as_const(unpaidOrders)) {
        const QString id = read::trimmed(o.value("id"));
        if (id.isEmpty() || seenUnpaidOrderIds.contains(id)) continue;
        seenUnpaidOrderIds.insert(id);
        const QString st = read::text(o.value("status")).toLower();
        const QString ch = read::text(o.value("channel")).toLower();
        if ((st == QLatin1String("pending") || st == QLatin1String("preparing")) &&
            (ch == QLatin1String("qr") || ch == QLatin1String("customer_qr") || ch == QLatin1String("table_qr")))
          newOrders << o;
      }
    }

    if (selectedTableOrder) {
      const QVariantMap s = *selectedTableOrder;
      const QString sId = read::trimmed(s.value("id"));
      const QString sTable = read::trimmed(s.value("table_id"));
      const QString sIdentity = tableIdentityForOrder(s);
      const QString sLabel = read::trimmed(s.value("table_label"));
      const QStringList sSources = sourceOrderIdsFor(s);
      std::optional<QVariantMap> fresh;
      for (const QVariantMap& g : unpaidTableOrders()) {
        bool match = (!sId.isEmpty() && sId == read::trimmed(g.value("id"))) ||
                     (!sIdentity.isEmpty() && sIdentity == tableIdentityForOrder(g)) ||
                     (!sTable.isEmpty() && sTable == read::trimmed(g.value("table_id"))) ||
                     (!sLabel.isEmpty() && sLabel == read::trimmed(g.value("table_label")));
        if (!match && !sSources.isEmpty())
          for (const QString& gid : sourceOrderIdsFor(g))
            if (sSources.contains(gid)) match = true;
        if (match) {
          fresh = g;
          break;
        }
      }
      if (!fresh)
        for (const QVariantMap& o : std::as_const(unpaidOrders)) {
          const QString oid = read::trimmed(o.value("id"));
          if ((!sId.isEmpty() && oid == sId) || (!oid.isEmpty() && sSources.contains(oid))) {
            fresh = o;
            break;
          }
        }
      const auto liveLine = [](const QVariant& v) {
        return v.typeId() == QMetaType::QVariantMap &&
               read::text(v.toMap().value("status")).toLower() != QLatin1String("cancelled");
      };
      if (fresh) {
        QVariantList items = fresh->value("order_items").toList();
        QSet<QString> have;
        for (const QVariant& v : std::as_const(items)) {
          const QVariantMap m = v.toMap();
          for (const char* k : {"id", "order_item_id"})
            if (const QString t = read::trimmed(m.value(QString::fromLatin1(k))); !t.isEmpty()) have.insert(t);
        }
        for (const QVariant& v : s.value("order_items").toList()) {
          if (!liveLine(v)) continue;
          const QVariantMap m = v.toMap();
          if (!read::isTrue(m.value("is_local"))) continue;
          const QString id = itemId(m);
          if (id.isEmpty() || have.contains(id)) continue;
          have.insert(id);
          items << m;
        }
        QVariantMap copy = *fresh;
        copy.insert("order_items", items);
        const auto cancelledCount = [](const QVariantList& list) {
          return std::count_if(list.begin(), list.end(), [](const QVariant& v) {
            return read::text(v.toMap().value("status")).toLower() == QLatin1String("cancelled");
          });
        };
        const QVariantList before = s.value("order_items").toList();
        const bool changed = before.size() != items.size() || cancelledCount(before) != cancelledCount(items);
        selectedTableOrder = copy;
        if (changed) triggerCartBounce();
      } else {
        bool stillBuilding = !sSources.isEmpty() || !sId.isEmpty();
        for (const QString& id : sSources.isEmpty() ? QStringList{sId} : sSources)
          if (!builtHere.contains(id)) stillBuilding = false;
        const bool known = !stillBuilding && (isUuid(sId) || !sSources.isEmpty() || seenUnpaidOrderIds.contains(sId));
        if (known) {
          selectedTableOrder.reset();
          PreferenceStore::instance().remove(QStringLiteral("active_table_order_id_") + brandId());
        } else {
          const QVariantList items = s.value("order_items").toList();
          if (std::none_of(items.begin(), items.end(), liveLine)) selectedTableOrder.reset();
        }
      }
    }
  });

  // 7-9
  publishTableSelectorData(false);
  for (const QVariantMap& o : std::as_const(newOrders)) startDetached(handleIncomingNewOrder(o));
  auto restore = restoreActiveTableOrderIfAny();
  co_await std::move(restore);

  // 10
  const QVariant toppings = data.value("topping_options");
  prefs.setString(QStringLiteral("cached_pos_topping_options_") + brand,
                  jsonText(toppings.typeId() == QMetaType::QVariantList ? toppings : QVariant(QVariantList())));

  // 11: picture files of unchanged references carry over; changed ones go.
  QHash<QString, QVariantMap> responseProducts;
  for (const QVariantMap& p : mapList(data.value("products"))) responseProducts.insert(read::text(p.value("id")), p);
  auto dbJob = DatabaseHelper::instance().database();
  std::shared_ptr<db::Database> database = co_await std::move(dbJob);
  auto previousJob = database->run([brand](Connection& c) {
    DatabaseHelper::ensureProductOptionsColumn(c);
    return c.query(QStringLiteral("SELECT id, image_url, local_image_path FROM products WHERE brand_id = ?"), {brand});
  });
  const db::Rows previous = co_await std::move(previousJob);
  QHash<QString, QString> keptPaths;
  for (const QVariantMap& row : previous) {
    const QString id = read::text(row.value("id"));
    const QString stored = read::text(row.value("local_image_path"));
    if (stored.isEmpty()) continue;
    const auto found = responseProducts.constFind(id);
    if (found != responseProducts.constEnd() && pictureReference(*found) == read::text(row.value("image_url"))) {
      if (const auto path = PosImagePathResolver::resolve(stored)) keptPaths.insert(id, *path);
      continue;
    }
    PosImagePathResolver::evictDecoded(stored);
    if (QFileInfo(stored).isFile()) QFile::remove(stored);
  }
  if (mounted())
    setState([&] {
      for (QVariantMap& p : productList) {
        const auto kept = keptPaths.constFind(read::text(p.value("id")));
        if (kept != keptPaths.constEnd()) p.insert("local_image_path", *kept);
      }
      syncCartImagesFromProducts();
    });

  // 12: the catalogue for offline use, all or nothing.
  auto tablesJob = DatabaseHelper::instance().ensureTablesTable();
  co_await std::move(tablesJob);
  const QList<QVariantMap> activeTables = tableList;
  auto storeJob = database->transaction([brand, data, activeTables, keptPaths](Connection& c) {
    storeCatalogue(c, brand, data, activeTables, keptPaths);
  });
  co_await std::move(storeJob);
  startDetached(cacheProductImages(productList));
  qDebug().noquote() << "✅ [SQLITE] แคช Master Data สำเร็จ";
  co_return false;
}

// ------------------------------------------------------------------ store record

QCoro::Task<> PosScreenState::fetchBrandSettings() {
  auto self = shared_from_this();
  const QString brand = brandId();
  try {
    auto request = ApiService::getAuth(ApiService::settings());
    const ApiResponse response = co_await std::move(request);
    if (response.statusCode != 200) co_return;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.rawBody, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
      throw std::runtime_error("the reply is not a JSON object");
    const QJsonObject body = doc.object();
    const QJsonValue brandValue = body.value(QStringLiteral("brand"));
    if (!brandValue.isUndefined() && !brandValue.isNull() && !brandValue.isObject())
      throw std::runtime_error("the store record is not a map");
    const QJsonObject recordJson = brandValue.isObject() ? brandValue.toObject() : body;
    const QJsonValue configValue = recordJson.value(QStringLiteral("config"));
    if (!configValue.isUndefined() && !configValue.isNull() && !configValue.isObject())
      throw std::runtime_error("the store config is not a map");
    const QVariantMap record = recordJson.toVariantMap();

    PreferenceStore& prefs = PreferenceStore::instance();
    const auto store = [&](const QString& key, const QVariant& value) {
      if (!prefs.setValue(key, value)) throw std::runtime_error("the preference store could not be written");
    };
    store(QStringLiteral("cached_brand_settings_") + brand,
          QString::fromUtf8(QJsonDocument(recordJson).toJson(QJsonDocument::Compact)));
    const QVariantMap config = configValue.isObject() ? configValue.toObject().toVariantMap() : QVariantMap();

    QString tax = read::trimmed(record.value("tax_id"));
    if (tax.isEmpty()) tax = read::trimmed(config.value("tax_id"));
    if (!tax.isEmpty()) {
      brandTaxId = tax;
      store(QStringLiteral("brand_tax_id_") + brand, tax);
    }
    if (config.contains("pos_product_size")) {
      const QString size = read::text(config.value("pos_product_size"));
      store(QStringLiteral("pos_product_size_") + brand, size);
      store(QStringLiteral("pos_product_size"), size);
      if (mounted()) setState([&] { productTileSize = size; });
    }
    const std::array<std::pair<const char*, bool PosScreenState::*>, 3> flags{
        {{"pos_show_product_images", &PosScreenState::showProductImages},
         {"pos_show_product_names", &PosScreenState::showProductNames},
         {"pos_show_barcode_products", &PosScreenState::showBarcodeProducts}}};
    for (const auto& [key, field] : flags) {
      const QString k = QString::fromLatin1(key);
      if (!config.contains(k)) continue;
      const bool on = read::isTrue(config.value(k));
      store(k + QStringLiteral("_") + brand, on);
      if (mounted()) setState([&, field = field] { this->*field = on; });
    }
    if (config.contains("table_qr_mode"))
      store(QStringLiteral("table_qr_mode_") + brand, read::text(config.value("table_qr_mode")));
    if (mounted()) setState([&] { brandRecord = record; });
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("โหลดข้อมูลร้านค้าล้มเหลว: ") + errorText(e);
  }
}

// ------------------------------------------------------------------ pictures

QCoro::Task<> PosScreenState::ensurePosImageDirectory() {
  try {
    PosImagePathResolver::setImageDirectory(PosImagePathResolver::imageFolderFor(brandId()));
  } catch (...) {
  }
  co_return;
}

QString PosScreenState::productImageUrl(const QVariantMap& product) const {
  QVariant raw = product.value("image_url");
  if (read::isEmpty(raw)) raw = product.value("image_name");
  const QString ref = read::trimmed(raw);
  if (ref.isEmpty()) return {};
  if (ref.startsWith(QLatin1String("http://")) || ref.startsWith(QLatin1String("https://"))) return ref;
  if (ref.contains(QLatin1Char('/'))) {
    QString base = AppConfig::imageHostBase();
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base + (ref.startsWith(QLatin1Char('/')) ? ref.mid(1) : ref);
  }
  QString store = AppConfig::backendBase();
  while (store.endsWith(QLatin1Char('/'))) store.chop(1);
  return store + QStringLiteral("/storage/v1/object/public/images/") + ref;
}

QString PosScreenState::deterministicUrlHash(const QString& url) {
  quint32 hash = 0x811C9DC5u;
  for (const QChar unit : url) {
    hash ^= quint32(unit.unicode());
    hash *= 0x01000193u;
  }
  return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

QCoro::Task<> PosScreenState::cacheProductImages(QList<QVariantMap> products) {
  auto self = shared_from_this();
  const QString brand = brandId();
  if (isCachingImages) {
    PosImagePathResolver::askRerun(brand);
    co_return;
  }
  isCachingImages = true;
  try {
    const QString folder = PosImagePathResolver::imageFolderFor(brand);
    PosImagePathResolver::setImageDirectory(folder);
    if (!QDir().mkpath(folder)) throw std::runtime_error("the picture folder cannot be created");

    auto updates = std::make_shared<QHash<QString, QString>>();
    auto downloaded = std::make_shared<bool>(false);
    QHash<QString, qsizetype> indexById;
    for (qsizetype i = 0; i < productList.size(); ++i) indexById.insert(read::text(productList[i].value("id")), i);

    // One product: its file by existence and size, else one plain download.
    const auto job = [self, folder, updates, downloaded](QVariantMap product) -> QCoro::Task<> {
      try {
        const QString id = read::trimmed(product.value("id"));
        const QString url = self->productImageUrl(product);
        if (id.isEmpty() || url.isEmpty()) co_return;
        const QString safeId = PosImagePathResolver::safeNamePart(id);
        const QString name = safeId + QStringLiteral("_") + deterministicUrlHash(url) + urlExtension(url);
        const QString target = QDir(folder).filePath(name);
        const QFileInfo info(target);
        if (info.isFile() && info.size() > 0) {
          if (read::text(product.value("local_image_path")) != target) updates->insert(id, target);
          co_return;
        }
        auto get = ApiService::send(QByteArrayLiteral("GET"), url, {}, {}, kImageDownloadTimeoutMs,
                                    ApiService::kMaxPictureAnswerBytes);
        const ApiResponse r = co_await std::move(get);
        if (r.statusCode != 200 || r.rawBody.isEmpty()) co_return;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return;
        if (out.write(r.rawBody) != r.rawBody.size() || !out.flush()) {
          out.close();
          QFile::remove(target);
          co_return;
        }
        out.close();
        updates->insert(id, target);
        try {
          const QDir dir(folder);
          for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            const QString n = f.fileName();
            if (n == name) continue;
            if (n.startsWith(safeId + QLatin1Char('_')) || n.startsWith(safeId + QLatin1Char('.'))) {
              PosImagePathResolver::evictDecoded(f.filePath());
              QFile::remove(f.filePath());
            }
          }
        } catch (...) {
        }
        PosImagePathResolver::evictDecoded(target);
        *downloaded = true;
      } catch (...) {
      }
    };

    for (qsizetype start = 0; start < products.size(); start += 4) {
      if (!mounted()) break;
      std::vector<QCoro::Task<>> group;
      for (qsizetype i = start; i < std::min(start + 4, products.size()); ++i) group.push_back(job(products[i]));
      for (auto& t : group) co_await std::move(t);
    }
    // The paths go to the maps the screen holds now.
    for (auto it = updates->constBegin(); it != updates->constEnd(); ++it) {
      const auto at = indexById.constFind(it.key());
      if (at != indexById.constEnd() && *at < productList.size() &&
          read::text(productList[*at].value("id")) == it.key())
        productList[*at].insert("local_image_path", it.value());
    }
    if (!updates->isEmpty()) {
      auto dbJob = DatabaseHelper::instance().database();
      std::shared_ptr<db::Database> database = co_await std::move(dbJob);
      const QHash<QString, QString> paths = *updates;
      auto write = database->transaction([paths, brand](Connection& c) {
        for (auto it = paths.constBegin(); it != paths.constEnd(); ++it)
          c.execute(QStringLiteral("UPDATE products SET local_image_path = ? WHERE id = ? AND brand_id = ?"),
                    {it.value(), it.key(), brand});
      });
      co_await std::move(write);
    }
    if (mounted() && (*downloaded || !updates->isEmpty())) setState([this] { syncCartImagesFromProducts(); });
  } catch (const std::exception& e) {
    qDebug().noquote() << "[POS] picture caching pass failed:" << errorText(e);
  }
  isCachingImages = false;
  if (PosImagePathResolver::takeRerun(brand) && mounted()) startDetached(cacheProductImages(productList));
}

void PosScreenState::syncCartImagesFromProducts() {
  if (productList.isEmpty()) return;
  QHash<QString, QVariantMap> byId;
  for (const QVariantMap& p : std::as_const(productList))
    if (const QString id = read::text(p.value("id")); !id.isEmpty()) byId.insert(id, p);
  const auto apply = [&byId](QVariantMap& line, const QString& key) {
    if (key.isEmpty()) return;
    const auto p = byId.constFind(key);
    if (p == byId.constEnd()) return;
    const QString own = read::text(line.value("image_url")).trimmed();
    const QString ref = pictureReference(*p);
    if ((own.isEmpty() || own == QLatin1String("null")) && !ref.isEmpty()) line.insert("image_url", ref);
    const QString path = read::text(p->value("local_image_path"));
    if (!path.isEmpty())
      line.insert("local_image_path", path);
    else if (!PosImagePathResolver::resolve(line.value("local_image_path")))
      line.insert("local_image_path", QVariant());
  };
  for (QVariantMap& line : cartLines) {
    QVariant key = line.value("product_id");
    if (absent(key)) key = line.value("id");
    apply(line, read::text(key));
  }
  const auto applyItems = [&](QVariantMap& order) {
    const QVariant raw = order.value("order_items");
    if (raw.typeId() != QMetaType::QVariantList) return;
    QVariantList items = raw.toList();
    for (QVariant& v : items) {
      if (v.typeId() != QMetaType::QVariantMap) continue;
      QVariantMap item = v.toMap();
      apply(item, read::text(item.value("product_id")));
      v = item;
    }
    order.insert("order_items", items);
  };
  if (selectedTableOrder) applyItems(*selectedTableOrder);
  for (QVariantMap& order : unpaidOrders) applyItems(order);
}

// ------------------------------------------------------------------ table checks

QCoro::Task<> PosScreenState::restoreActiveTableOrderIfAny() {
  auto self = shared_from_this();
  try {
    if (selectedTableOrder || !cartLines.isEmpty()) co_return;
    const QString stored =
        PreferenceStore::instance().getString(QStringLiteral("active_table_order_id_") + brandId()).value_or(QString());
    if (stored.isEmpty()) co_return;
    for (const QVariantMap& g : unpaidTableOrders()) {
      if (read::text(g.value("id")) != stored && !sourceOrderIdsFor(g).contains(stored)) continue;
      if (mounted())
        setState([&] {
          selectedTableOrder = g;
          posMode = QStringLiteral("pos");
        });
      break;
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[POS] _restoreActiveTableOrderIfAny error:" << errorText(e);
  }
}

QCoro::Task<bool> PosScreenState::checkIfOrderAlreadyPaid(QVariantMap order) {
  auto self = shared_from_this();
  try {
    QVariantList orderIds;
    for (const QString& id : sourceOrderIdsFor(order))
      if (isUuid(id)) orderIds << id;
    const QString tableId = read::trimmed(order.value("table_id"));
    const QString label = read::trimmed(order.value("table_label"));
    const bool tableKnown = isUuid(tableId);
    const bool labelled = !label.isEmpty() && label != QLatin1String("Walk-in");
    if (orderIds.isEmpty() && !tableKnown && !labelled) co_return false;
    QVariantMap body{{"brandId", brandId()}};
    if (!orderIds.isEmpty()) body.insert("order_ids", orderIds);
    if (tableKnown) body.insert("table_id", tableId);
    if (labelled) body.insert("table_label", label);
    auto request = ApiService::postAuth(ApiService::baseUrl() + QStringLiteral("/api/pos/check-order-status"), body,
                                        kPaidCheckTimeoutMs);
    const ApiResponse r = co_await std::move(request);
    if (r.statusCode != 200) co_return false;
    const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
    if (!doc.isObject()) co_return false;
    const QJsonValue paid = doc.object().value(QStringLiteral("is_paid"));
    if (paid.isBool() && paid.toBool()) {
      qDebug().noquote() << "🛡️ [POS] "
                            "ตรวจพบว่าออเดอร์/โต๊ะนี้ถูกชำระเงินแล้วจากเครื่องอื่น";
      co_return true;
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[POS] _checkIfOrderAlreadyPaid check error/timeout:" << errorText(e);
  }
  co_return false;
}

}  // namespace qv
