/*
 * Keeps the device's SQLite copy of the POS catalogue and joins table orders saved here to the
 * list the backend sends. Public methods wait for the shared database and send it a job that owns
 * copies of its inputs. Catalogue changes run as one transaction, and the write counter rises
 * after that transaction has succeeded; saving picture paths is the change that is not counted.
 * Replacing products deletes rows first, so the paths of pictures stored on the device are read or
 * passed in beforehand and put back.
 */
#include "data/pos_store.h"
#include "core/start_detached.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/row_writer.h"
#include "data/table_group_rows.h"
#include "data/data_log.h"

namespace qv {

using db::Connection;

namespace {

const QString kCancelled = QStringLiteral("cancelled");
// A plain integer without a lock, so raising and reading it must stay on one thread.
quint64 g_posStoreCatalogueWrites = 0;

// Matches a real boolean false and nothing else: a number 0, a text or a missing value does not
// count as false.
bool isFalse(const QVariant& v) { return v.typeId() == QMetaType::Bool && !v.toBool(); }

// A real number read from the value's text; a text that is not a number is
// an error that rolls the catalogue back.
double realFromText(const QVariant& v, const char* what) {
  const QString t = read::absent(v) ? QStringLiteral("0") : read::text(v).trimmed();
  bool ok = false;
  const double d = (t.isEmpty() ? QStringLiteral("0") : t).toDouble(&ok);
  if (!ok || !std::isfinite(d))
    throw std::runtime_error(std::string("not a number in ") + what + ": " + t.toStdString());
  return d;
}

// A value that yields no sort order is stored as NULL, not 0. SQLite puts NULL first in an
// ascending sort, so such rows come before the numbered ones.
QVariant sortOrderColumn(const QVariant& v) {
  const auto n = NaturalSortHelper::parseSortOrder(v);
  return n ? QVariant(*n) : QVariant();
}

// Keeps an absent value as NULL, distinct from a text that is present but empty.
QVariant textOrNull(const QVariant& v) { return read::absent(v) ? QVariant() : QVariant(read::text(v)); }

// Flags default to on: a missing or null value is stored as 1, and a boolean false is what gives
// 0.
int flagColumn(const QVariant& v) { return isFalse(v) ? 0 : 1; }

QString jsonText(const QVariant& v) {
  return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
}

// Ids an item is known by: its id, else its order_item_id.
QString itemId(const QVariantMap& item) {
  QString id = read::trimmed(item.value("id"));
  if (id.isEmpty()) id = read::trimmed(item.value("order_item_id"));
  // May be empty. Callers treat an empty id as matching no other line.
  return id;
}

// A snapshot column stored as JSON text comes back decoded; text that does
// not decode stays text.
void decodeSnapshot(QVariantMap& item, const char* key) {
  const QVariant v = item.value(QString::fromLatin1(key));
  // Values that are already a list or map are left alone, so decoding the same item twice does no
  // harm.
  if (v.typeId() != QMetaType::QString || v.toString().isEmpty()) return;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &err);
  if (err.error != QJsonParseError::NoError) return;
  if (doc.isArray())
    item.insert(QString::fromLatin1(key), doc.array().toVariantList());
  else if (doc.isObject())
    item.insert(QString::fromLatin1(key), doc.object().toVariantMap());
}

// The live items of one local order, marked local; with onlyAddedHere, only
// those added or changed here and not sent yet.
QVariantList liveItems(Connection& c, const QString& orderId, bool onlyAddedHere = false) {
  QVariantList items;
  // The extra condition needs the is_local column, so a caller asking for it must have run
  // ensureOrderItemLocalColumns first, as mergeInto does.
  const QString added = onlyAddedHere ? QStringLiteral(" AND is_local = 1") : QString();
  // The IS NULL test is needed because in SQL a NULL status compared with != gives NULL, which
  // would drop lines that have no status.
  for (QVariantMap item : c.query(QStringLiteral("SELECT * FROM order_items WHERE order_id = ? AND "
                                                 "(status IS NULL OR status != ?)") +
                                      added,
                                  {orderId, kCancelled})) {
    decodeSnapshot(item, "promotion_snapshot");
    decodeSnapshot(item, "toppings_snapshot");
    // Set on each returned line whatever the column holds: here it tells the screen that the line
    // came from this device's database.
    item.insert("is_local", true);
    // Only a line the backend holds has a count there.
    if (read::absent(item.value("cloud_qty"))) item.remove("cloud_qty");
    items << item;
  }
  return items;
}

// The lines added here to an order the backend lists, shown in the backend's
// copy: each in place of the line of its id (in whichever listed order holds
// it: a table's bill is saved under one of its orders), else appended to
// the order. A line the backend has cancelled stays cancelled.
void showLinesAddedHere(Connection& c, const QString& orderId, QList<QVariantMap>& working) {
  const QVariantList lines = liveItems(c, orderId, true);
  if (lines.isEmpty()) return;
  // Finds the listed order that takes lines with no counterpart. If the order is not in the list,
  // nothing is changed at all.
  qsizetype home = -1;
  for (qsizetype i = 0; i < working.size() && home < 0; ++i)
    if (read::trimmed(working[i].value("id")) == orderId) home = i;
  if (home < 0) return;
  for (const QVariant& v : lines) {
    const QVariantMap line = v.toMap();
    const QString id = itemId(line);
    bool placed = false;
    for (QVariantMap& order : working) {
      // A line without an id cannot be matched, so the search ends at once and the line is
      // appended below.
      if (id.isEmpty()) break;
      QVariantList items = read::list(order.value("order_items"));
      for (QVariant& it : items) {
        if (it.typeId() != QMetaType::QVariantMap || itemId(it.toMap()) != id) continue;
        // A cancelled counterpart still counts as placed. If the backend shows line L7 as
        // cancelled and L7 is also stored here, the backend's line stays and no second L7 is
        // appended.
        if (read::text(it.toMap().value("status")).toLower() != kCancelled) it = line;
        placed = true;
        break;
      }
      if (placed) {
        // The list read from the map is a copy, so the change must be written back to show in the
        // order.
        order.insert("order_items", items);
        break;
      }
    }
    if (placed) continue;
    // Read afresh for each line, because an earlier pass may have replaced or appended lines in
    // this same order.
    QVariantList items = read::list(working[home].value("order_items"));
    items << line;
    working[home].insert("order_items", items);
  }
}

// Table-group rows are kept out by their id pattern, so they are neither merged nor shown as
// ordinary bills.
db::Rows pendingTableOrderRows(Connection& c, const QString& brand) {
  return c.query(
      QStringLiteral("SELECT * FROM orders WHERE brand_id = ? AND status = ? AND type = ? AND id NOT LIKE ?"),
      {brand, QStringLiteral("pending"), QStringLiteral("table"), db::tableGroupIdPattern()});
}

// The lines are deleted by their own statement, so their removal does not depend on a cascading
// foreign key.
void deleteOrder(Connection& c, const QString& id) {
  c.execute(QStringLiteral("DELETE FROM orders WHERE id = ?"), {id});
  c.execute(QStringLiteral("DELETE FROM order_items WHERE order_id = ?"), {id});
}

// Looks for the id anywhere in the payload text of entries still pending, whatever their type. A
// queued payment that names the order among its source_order_ids therefore counts too. The id must
// not be empty, since "%%" would match any payload; mergeInto skips empty ids before calling.
bool waitsInSyncQueue(Connection& c, const QString& orderId) {
  return !c.query(QStringLiteral("SELECT * FROM sync_queue WHERE payload LIKE ? AND status = ?"),
                  {QStringLiteral("%") + orderId + QStringLiteral("%"), QStringLiteral("pending")})
              .isEmpty();
}

// Items of the backend's orders whose id is in ids get status "cancelled".
void showCancelled(QList<QVariantMap>& orders, const QSet<QString>& ids) {
  for (QVariantMap& order : orders) {
    const QVariant raw = order.value("order_items");
    // An order without a proper list of items is passed over and keeps whatever it has.
    if (raw.typeId() != QMetaType::QVariantList) continue;
    QVariantList items = raw.toList();
    for (QVariant& v : items) {
      if (v.typeId() != QMetaType::QVariantMap) continue;
      QVariantMap item = v.toMap();
      if (!ids.contains(itemId(item))) continue;
      item.insert("status", kCancelled);
      // Maps and lists are edited as copies, so the item goes back into the list here and the list
      // back into the order after the loop.
      v = item;
    }
    order.insert("order_items", items);
  }
}

// Reconciles both sides in a fixed order. Table-group leftovers go first, then cancellations are
// exchanged both ways, then listed orders are marked as sent, and last the pending table orders
// stored here are shown, kept or deleted. The marks must come before the last step, because a
// missing sent_at is what protects an unsent bill from deletion. The working list is changed in
// place and grows at its end.
void mergeInto(Connection& c, const QString& brand, const QSet<QString>& keepIds, const QSet<QString>& onScreen,
               QList<QVariantMap>& working) {
  db::deleteTableGroupRows(c);
  // Queued item cancellations that mention a table-group id go together with the group rows just
  // removed.
  c.execute(QStringLiteral("DELETE FROM sync_queue WHERE type = ? AND payload LIKE ?"),
            {QStringLiteral("CANCEL_ORDER_ITEM"), QLatin1Char('%') + db::tableGroupIdPattern()});
  // From the backend to the device: lines it shows as cancelled are marked so here. This comes
  // before the query below, which then also picks them up.
  for (const QVariantMap& order : std::as_const(working))
    for (const QVariantMap& item : read::maps(order.value("order_items")))
      if (read::text(item.value("status")).toLower() == kCancelled)
        if (const QString id = itemId(item); !id.isEmpty())
          c.execute(QStringLiteral("UPDATE order_items SET status = ? WHERE id = ?"), {kCancelled, id});
  // From the device to the backend's copy: a line cancelled here shows as cancelled even when the
  // backend still lists it as live. Empty ids stay out of the set, so lines without an id cannot
  // match.
  QSet<QString> cancelledHere;
  for (const QVariantMap& r : c.query(QStringLiteral("SELECT id FROM order_items WHERE status = ?"), {kCancelled}))
    if (const QString id = read::trimmed(r.value("id")); !id.isEmpty()) cancelledHere.insert(id);
  if (!cancelledHere.isEmpty()) showCancelled(working, cancelledHere);

  // Both columns must exist before the statements below use them: sent_at in the update and
  // is_local when looking for lines added here.
  DatabaseHelper::ensureOrderSentColumn(c);
  DatabaseHelper::ensureOrderItemLocalColumns(c);
  // Collected before the loop below appends local orders, so it holds the backend's orders alone.
  QSet<QString> listed;
  for (const QVariantMap& o : std::as_const(working)) listed.insert(read::trimmed(o.value("id")));
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  // Being listed proves that the backend knows the order. The IS NULL condition keeps the first
  // time recorded when later merges list it again.
  for (const QString& id : std::as_const(listed))
    if (!id.isEmpty())
      c.execute(QStringLiteral("UPDATE orders SET sent_at = ? WHERE id = ? AND sent_at IS NULL"), {now, id});
  for (const QVariantMap& row : pendingTableOrderRows(c, brand)) {
    const QString id = read::trimmed(row.value("id"));
    if (id.isEmpty()) continue;
    if (listed.contains(id)) {
      // An order in onScreen keeps the backend's lines as they came; for the others the lines
      // added here are laid over them.
      if (!onScreen.contains(id)) showLinesAddedHere(c, id, working);
      continue;
    }
    // An order never handed to the backend cannot have been paid or
    // cancelled elsewhere: a bill saved here and not parked yet stays.
    const QVariantList items = liveItems(c, id);
    // Take an order missing from the backend's list, not queued and not in keepIds. With sent_at
    // set it is deleted, since it was once listed and is now gone. With sent_at NULL and two live
    // lines it stays. With sent_at NULL and no live lines it is deleted.
    const bool unsentBill = read::absent(row.value("sent_at")) && !items.isEmpty();
    if (!waitsInSyncQueue(c, id) && !keepIds.contains(id) && !unsentBill) {
      qCDebug(qv::lcData).noquote() << QStringLiteral(
                                           "🧹 [POS Auto-clean] "
                                           "ลบออเดอร์เก่า/ที่คิดเงินแล้ว "
                                           "#%1 "
                                           "ออกจาก "
                                           "SQLite")
                                           .arg(id);
      deleteOrder(c, id);
      continue;
    }
    // Kept in the database because it is queued or in keepIds, but without live lines there is
    // nothing to show.
    if (items.isEmpty()) continue;
    QVariantMap order = row;
    order.insert("order_items", items);
    order.insert("is_local", true);
    working << order;
  }
}

// The rows of a /pos/init reply and the screen's active tables, all five
// tables replaced. A value that cannot be stored throws.
PosStore::CatalogueRows refreshRows(const QString& brand, const QVariantMap& data, const QList<QVariantMap>& tables,
                                    const QHash<QString, QString>& keptPaths) {
  // The five lists start out present, though empty. writeCatalogue therefore clears a table even
  // when the reply brings no rows for it.
  PosStore::CatalogueRows rows{db::Rows(), db::Rows(), db::Rows(), db::Rows(), db::Rows(), {}};
  for (const QVariantMap& cat : read::maps(data.value("categories")))
    rows.categories->append(
        {{"id", read::text(cat.value("id"))},
         {"brand_id", brand},
         {"name", textOrNull(cat.value("name"))},
         {"sort_order", read::absent(cat.value("sort_order")) ? QVariant(0) : cat.value("sort_order")}});
  for (const QVariantMap& m : read::maps(data.value("master_categories")))
    rows.masterCategories->append({{"id", read::text(m.value("id"))},
                                   {"brand_id", brand},
                                   {"name", read::text(m.value("name"))},
                                   {"sort_order", read::integerOr(m.value("sort_order"), 0)},
                                   {"is_active", flagColumn(m.value("is_active"))}});
  // Prices go through realFromText, so one unreadable price stops the whole refresh. Absent
  // options become an empty JSON list, an absent image_url falls back to image_name, and
  // is_recommended defaults to off while is_available defaults to on.
  for (const QVariantMap& p : read::maps(data.value("products"))) {
    const QString id = read::text(p.value("id"));
    const QVariant options = p.value("options");
    rows.products->append(
        {{"id", id},
         {"category_id", textOrNull(p.value("category_id"))},
         {"brand_id", brand},
         {"barcode", textOrNull(p.value("barcode"))},
         {"sku", textOrNull(p.value("sku"))},
         {"name", textOrNull(p.value("name"))},
         {"price", realFromText(p.value("price"), "price")},
         {"price_special", realFromText(p.value("price_special"), "price_special")},
         {"price_jumbo", realFromText(p.value("price_jumbo"), "price_jumbo")},
         {"image_url", textOrNull(read::absent(p.value("image_url")) ? p.value("image_name") : p.value("image_url"))},
         {"local_image_path", keptPaths.contains(id) ? QVariant(keptPaths.value(id)) : QVariant()},
         {"options", read::absent(options) ? QStringLiteral("[]") : jsonText(options)},
         {"is_available", flagColumn(p.value("is_available"))},
         {"is_recommended", read::isTrue(p.value("is_recommended")) ? 1 : 0},
         {"item_type", textOrNull(p.value("item_type"))},
         {"sort_order", sortOrderColumn(p.value("sort_order"))},
         {"created_at", textOrNull(p.value("created_at"))}});
  }
  for (const QVariantMap& t : tables) {
    const QString id = read::text(t.value("id"));
    // A table without an id is dropped, as later updates find tables by id.
    if (id.isEmpty()) continue;
    QString zone = read::trimmed(t.value("zone"));
    // A zone that is missing or just spaces gets this default name, so a stored table has a zone
    // to be grouped under.
    if (zone.isEmpty()) zone = QStringLiteral("ทั่วไป");
    rows.tables->append(
        {{"id", id},
         {"brand_id", brand},
         {"label", read::text(t.value("label"))},
         {"zone", zone},
         {"capacity", read::integerOr(t.value("capacity"), 4)},
         {"status", read::absent(t.value("status")) ? QStringLiteral("available") : read::text(t.value("status"))},
         {"access_token", read::text(t.value("access_token"))},
         {"is_active", flagColumn(t.value("is_active"))},
         {"sort_order", sortOrderColumn(t.value("sort_order"))},
         {"created_at", textOrNull(t.value("created_at"))}});
  }
  // A discount is split in two: its own row, and one link row per product that carries the
  // discount's id from this loop.
  for (const QVariantMap& d : read::maps(data.value("discounts"))) {
    const QString id = read::text(d.value("id"));
    rows.discounts->append({{"id", id},
                            {"brand_id", brand},
                            {"type", textOrNull(d.value("type"))},
                            {"value", realFromText(d.value("value"), "value")},
                            {"start_date", textOrNull(d.value("start_date"))},
                            {"end_date", textOrNull(d.value("end_date"))},
                            {"apply_normal", flagColumn(d.value("apply_normal"))},
                            {"apply_special", flagColumn(d.value("apply_special"))},
                            {"apply_jumbo", flagColumn(d.value("apply_jumbo"))},
                            {"apply_to", textOrNull(d.value("apply_to"))}});
    for (const QVariantMap& link : read::maps(d.value("discount_products")))
      rows.discountProducts.append({{"discount_id", id}, {"product_id", textOrNull(link.value("product_id"))}});
  }
  return rows;
}

// The one place that writes the catalogue tables.
void writeCatalogue(Connection& c, const QString& brand, const PosStore::CatalogueRows& rows, bool keepStoredPictures) {
  // The stored picture files are read in the same job, so nothing can slip
  // in between reading and replacing.
  QHash<QString, QString> storedPictures;
  // Needed when the new rows bring no picture paths of their own. It must run before the delete
  // below, which removes the stored paths along with the products.
  if (keepStoredPictures && rows.products)
    for (const QVariantMap& row :
         c.query(QStringLiteral("SELECT id, local_image_path FROM products WHERE brand_id = ? AND "
                                "local_image_path IS NOT NULL AND local_image_path <> ''"),
                 {brand})) {
      const QString id = read::text(row.value("id"));
      const QString path = read::text(row.value("local_image_path"));
      if (!id.isEmpty() && !path.isEmpty()) storedPictures.insert(id, path);
    }
  // Pairs each table name with the address of its optional list. A list that is not set leaves its
  // table untouched; a list that is set but empty clears the store's rows.
  const std::pair<const char*, const std::optional<db::Rows>*> tables[] = {
      {"categories", &rows.categories},
      {"master_categories", &rows.masterCategories},
      {"products", &rows.products},
      {"tables", &rows.tables},
      {"discounts", &rows.discounts}};
  // Clears the chosen tables for this store before anything is inserted; rows of other stores
  // stay.
  for (const auto& [table, list] : tables)
    if (*list)
      c.execute(QStringLiteral("DELETE FROM %1 WHERE brand_id = ?").arg(db::quoteIdentifier(QLatin1String(table))),
                {brand});
  for (const auto& [table, list] : tables) {
    if (!*list) continue;
    const QString name = QLatin1String(table);
    // Compares addresses, not contents, to tell whether this entry is the products list.
    const bool products = list == &rows.products;
    for (const QVariantMap& row : **list) {
      // A path in the new row wins. If the row for p1 has none and "a.png" was stored for p1, a
      // copy of the row with "a.png" is written instead.
      if (products && read::isEmpty(row.value("local_image_path"))) {
        const auto kept = storedPictures.constFind(read::text(row.value("id")));
        if (kept != storedPictures.constEnd()) {
          QVariantMap withPicture = row;
          withPicture.insert("local_image_path", *kept);
          db::insertOrReplace(c, name, withPicture);
          continue;
        }
      }
      db::insertOrReplace(c, name, row);
    }
  }
  // Links come last, after the discounts and products they refer to.
  for (const QVariantMap& link : rows.discountProducts)
    db::insertOrReplace(c, QStringLiteral("discount_products"), link);
}

// A change to this device's catalogue copy: `change` in one transaction on
// the worker, counted (for the screens that reload after one) once it is in.
template <typename Change>
QCoro::Task<> changeCatalogue(DatabaseHelper& helper, Change change) {
  // The helper is used before the first wait and not after it, so the reference need not last for
  // the whole change.
  auto dbJob = helper.database();
  // The local shared pointer keeps the database object alive while the job runs.
  std::shared_ptr<db::Database> database = co_await std::move(dbJob);
  auto job = database->transaction(std::move(change));
  co_await std::move(job);
  // Not reached when the transaction throws, so a failed change leaves the counter as it was.
  ++g_posStoreCatalogueWrites;
}

// The sort order of each row of `table` by id, within the store when one is
// named.
void writeSortOrders(Connection& c, const QString& table, const PosStore::SortOrders& orders,
                     const std::optional<QString>& brand) {
  // For products within a store this gives "UPDATE products SET sort_order = ? WHERE id = ? AND
  // brand_id = ?". The table name goes into the text unquoted, so callers pass fixed names.
  const QString sql = QStringLiteral("UPDATE %1 SET sort_order = ? WHERE id = ?%2")
                          .arg(table, brand ? QStringLiteral(" AND brand_id = ?") : QString());
  // The argument list must have as many values as the statement has placeholders: three with a
  // store, two without. An id with no row changes nothing.
  for (const auto& [id, order] : orders)
    c.execute(sql, brand ? QVariantList{order, id, *brand} : QVariantList{order, id});
}

}  // namespace

PosStore::PosStore(DatabaseHelper& helper) : helper_(helper) {}

// Reads the stored catalogue and the pending table orders in one job, so the parts are not fetched
// through separate waits. It also writes: the tables table is ensured, and table-group rows are
// deleted before the orders are read.
QCoro::Task<PosStore::CachedCatalogue> PosStore::readCachedCatalogue(QString brandId) {
  auto dbJob = helper_.database();
  std::shared_ptr<db::Database> database = co_await std::move(dbJob);
  auto readJob = database->run([brand = brandId](Connection& c) {
    DatabaseHelper::ensureTablesTable(c);
    CachedCatalogue s;
    s.categories =
        c.query(QStringLiteral("SELECT * FROM categories WHERE brand_id = ? ORDER BY sort_order ASC"), {brand});
    // A failure in this query leaves the master categories empty and lets the rest of the
    // catalogue load.
    try {
      s.masterCategories =
          c.query(QStringLiteral(
                      "SELECT * FROM master_categories WHERE brand_id = ? AND is_active = ? ORDER BY sort_order ASC"),
                  {brand, 1});
    } catch (const std::exception&) {
      s.masterCategories.clear();
    }
    // Products with equal sort orders fall back to creation time and then rowid, which keeps their
    // order the same from one read to the next.
    s.products = c.query(
        QStringLiteral("SELECT * FROM products WHERE brand_id = ? ORDER BY sort_order ASC, created_at ASC, rowid ASC"),
        {brand});
    s.tables = c.query(QStringLiteral("SELECT * FROM tables WHERE brand_id = ? AND is_active = ?"), {brand, 1});
    // An empty catalogue returns here, without discounts or pending orders and without the
    // clean-up of table-group rows.
    if (s.empty()) return s;
    for (QVariantMap d : c.query(QStringLiteral("SELECT * FROM discounts WHERE brand_id = ?"), {brand})) {
      QVariantList links;
      for (const QVariantMap& l :
           c.query(QStringLiteral("SELECT * FROM discount_products WHERE discount_id = ?"), {d.value("id")}))
        links << l;
      // The links are nested under discount_products, the same shape in which refreshRows reads
      // them from a reply.
      d.insert("discount_products", links);
      s.discounts << d;
    }
    db::deleteTableGroupRows(c);
    for (QVariantMap row : pendingTableOrderRows(c, brand)) {
      const QString id = read::trimmed(row.value("id"));
      if (id.isEmpty()) continue;
      // Unlike the merge, an order without live lines is still returned here, with an empty list.
      row.insert("order_items", liveItems(c, id));
      row.insert("is_local", true);
      s.pendingTableOrders << row;
    }
    return s;
  });
  co_return co_await std::move(readJob);
}

QCoro::Task<PosStore::MergedOrders> PosStore::mergePendingTableOrders(QString brandId, QList<QVariantMap> backendOrders,
                                                                      QSet<QString> keepIds, QSet<QString> onScreen) {
  // The job edits the list in place, so a failure leaves what it did so far.
  auto merged = std::make_shared<MergedOrders>();
  merged->orders = std::move(backendOrders);
  try {
    auto dbJob = helper_.database();
    std::shared_ptr<db::Database> database = co_await std::move(dbJob);
    auto job = database->run([merged, brand = brandId, keep = keepIds, shown = onScreen](Connection& c) {
      mergeInto(c, brand, keep, shown, merged->orders);
    });
    co_await std::move(job);
  } catch (const std::exception& e) {
    merged->error = exceptionText(e);
  }
  co_return *merged;
}

// Returns the products without a stored picture too, so a caller can compare image_url with
// local_image_path for the whole store.
QCoro::Task<db::Rows> PosStore::storedProductPictures(QString brandId) {
  auto dbJob = helper_.database();
  std::shared_ptr<db::Database> database = co_await std::move(dbJob);
  auto job = database->run([brand = brandId](Connection& c) {
    DatabaseHelper::ensureProductOptionsColumn(c);
    return c.query(QStringLiteral("SELECT id, image_url, local_image_path FROM products WHERE brand_id = ?"), {brand});
  });
  co_return co_await std::move(job);
}

QCoro::Task<> PosStore::replaceCatalogue(QString brandId, QVariantMap reply, QList<QVariantMap> tables,
                                         QHash<QString, QString> localImagePaths) {
  // Callers may hold the store only for the call: nothing of it is read after a wait.
  DatabaseHelper& helper = helper_;
  // Awaited first, because the transaction deletes from and inserts into the tables table.
  auto tablesJob = helper.ensureTablesTable();
  co_await std::move(tablesJob);
  // refreshRows runs before writeCatalogue starts, so a value that cannot be stored throws before
  // the first delete. Stored pictures are not looked up here: the paths passed in by the caller
  // are the ones used.
  auto job = changeCatalogue(
      helper, [brand = brandId, data = std::move(reply), active = std::move(tables), kept = std::move(localImagePaths)](
                  Connection& c) { writeCatalogue(c, brand, refreshRows(brand, data, active, kept), false); });
  co_await std::move(job);
}

QCoro::Task<> PosStore::replaceCatalogue(QString brandId, CatalogueRows rows) {
  // Callers may hold the store only for the call: nothing of it is read after a wait.
  DatabaseHelper& helper = helper_;
  auto tablesJob = helper.ensureTablesTable();
  co_await std::move(tablesJob);
  // Passes true, so rows that bring no picture path take over the one stored for their id.
  auto job = changeCatalogue(
      helper, [brand = brandId, list = std::move(rows)](Connection& c) { writeCatalogue(c, brand, list, true); });
  co_await std::move(job);
}

// Two readings that differ mean that a catalogue change was completed between them.
quint64 PosStore::catalogueWrites() { return g_posStoreCatalogueWrites; }

// Does not raise the write counter, so screens that watch it do not reload because of a saved
// picture. A path whose product is no longer in this store changes no row.
QCoro::Task<> PosStore::saveLocalImagePaths(QString brandId, QHash<QString, QString> pathsById) {
  auto dbJob = helper_.database();
  std::shared_ptr<db::Database> database = co_await std::move(dbJob);
  auto job = database->transaction([brand = brandId, paths = std::move(pathsById)](Connection& c) {
    for (auto it = paths.constBegin(); it != paths.constEnd(); ++it)
      c.execute(QStringLiteral("UPDATE products SET local_image_path = ? WHERE id = ? AND brand_id = ?"),
                {it.value(), it.key(), brand});
  });
  co_await std::move(job);
}

// Not a coroutine itself: it returns the task of changeCatalogue, whose job owns the list, so
// nothing of this store is needed once the call has returned.
QCoro::Task<> PosStore::saveProductSortOrders(QString brandId, SortOrders orders) {
  return changeCatalogue(helper_, [brand = brandId, list = std::move(orders)](Connection& c) {
    writeSortOrders(c, QStringLiteral("products"), list, brand);
  });
}

// No store is given, so the id alone selects the category.
QCoro::Task<> PosStore::saveCategorySortOrders(SortOrders orders) {
  return changeCatalogue(helper_, [list = std::move(orders)](Connection& c) {
    writeSortOrders(c, QStringLiteral("categories"), list, std::nullopt);
  });
}

// Replaces the master categories and updates the product order in the same transaction, so the two
// cannot get out of step. Products themselves are neither added nor removed.
QCoro::Task<> PosStore::replaceMasterMirror(QString brandId, db::Rows masterCategories, SortOrders productOrders) {
  // Callers may hold the store only for the call: nothing of it is read after a wait.
  DatabaseHelper& helper = helper_;
  auto tablesJob = helper.ensureTablesTable();
  co_await std::move(tablesJob);
  auto job = changeCatalogue(
      helper, [brand = brandId, cats = std::move(masterCategories), orders = std::move(productOrders)](Connection& c) {
        c.execute(QStringLiteral("DELETE FROM master_categories WHERE brand_id = ?"), {brand});
        // The rows are written as given. They must carry their own brand_id, or the delete above
        // will not find them next time.
        for (const db::Row& row : cats) db::insertOrReplace(c, QStringLiteral("master_categories"), row);
        writeSortOrders(c, QStringLiteral("products"), orders, brand);
      });
  co_await std::move(job);
}

namespace {
// The IS NULL part is needed because NULL <> 'retail' is NULL in SQL, which would leave products
// without a type out of the menu. It limits both the delete and the read, so retail products
// survive a menu replacement.
const QString kMenuKind = QStringLiteral("(item_type IS NULL OR item_type <> 'retail')");

// The first half of replacing a store's menu: the pictures saved on this
// device by product id (a new answer names none of them), the categories
// written afresh, and the food products gone.
QHash<QString, QVariant> clearMenuKeepingPictures(Connection& c, const QString& brand, const db::Rows& cats) {
  // Must be filled before the products are deleted, since the paths are stored in those rows.
  QHash<QString, QVariant> pictures;
  for (const db::Row& r :
       c.query(QStringLiteral("SELECT id, local_image_path FROM products WHERE brand_id = ?"), {brand}))
    if (!read::isEmpty(r.value("id")) && !read::isEmpty(r.value("local_image_path")))
      pictures.insert(read::text(r.value("id")), r.value("local_image_path"));
  c.execute(QStringLiteral("DELETE FROM categories WHERE brand_id = ?"), {brand});
  for (const db::Row& row : cats) db::insertOrReplace(c, QStringLiteral("categories"), row);
  c.execute(QStringLiteral("DELETE FROM products WHERE brand_id = ? AND %1").arg(kMenuKind), {brand});
  return pictures;
}
}  // namespace

// Takes ready row maps, unlike the overload below, which takes column names and fetches values row
// by row. In both, categories and food products change together or not at all.
QCoro::Task<> PosStore::replaceMenu(QString brandId, db::Rows categories, db::Rows products) {
  // Callers may hold the store only for the call: nothing of it is read after a wait.
  DatabaseHelper& helper = helper_;
  auto tablesJob = helper.ensureTablesTable();
  co_await std::move(tablesJob);
  auto job = changeCatalogue(
      helper, [brand = brandId, cats = std::move(categories), prods = std::move(products)](Connection& c) {
        const QHash<QString, QVariant> pictures = clearMenuKeepingPictures(c, brand, cats);
        for (db::Row row : prods) {
          // Overwrites any path the row brings. An id without a saved picture yields an empty
          // QVariant, so its column becomes NULL.
          row.insert(QStringLiteral("local_image_path"), pictures.value(read::text(row.value("id"))));
          db::insertOrReplace(c, QStringLiteral("products"), row);
        }
      });
  co_await std::move(job);
}

QCoro::Task<> PosStore::replaceMenu(QString brandId, db::Rows categories, MenuProducts products) {
  // Callers may hold the store only for the call: nothing of it is read after a wait.
  // The columns' check runs in the same job, so that with the database open
  // the job is on the worker before this call returns, and the caller's own
  // work runs beside it.
  return changeCatalogue(helper_,
                         [brand = brandId, cats = std::move(categories), prods = std::move(products)](Connection& c) {
                           DatabaseHelper::ensureTablesTable(c);
                           // The id's position is looked up once and used for each row. Its
                           // absence is an error raised before anything is deleted, because
                           // pictures could not be matched without it.
                           const qsizetype idAt = prods.columns.indexOf(QStringLiteral("id"));
                           if (idAt < 0) throw db::DbError(QStringLiteral("the menu's rows carry no id"));
                           const QHash<QString, QVariant> pictures = clearMenuKeepingPictures(c, brand, cats);
                           // The batch has one column more than the caller's list, with the
                           // picture path last. For columns id, name, price a row is written as
                           // four values.
                           db::RowBatch rows(c, QStringLiteral("products"),
                                             prods.columns + QStringList{QStringLiteral("local_image_path")}, true);
                           for (qsizetype k = 0; k < prods.count; ++k) {
                             QVariantList values = prods.values(k);
                             // A row without values is skipped; appending the picture to it would
                             // give one value for several columns.
                             if (values.isEmpty()) continue;
                             // Exactly one value is appended, in the place of the extra last
                             // column. An id without a picture gets an empty value.
                             values << pictures.value(read::text(values.value(idAt)));
                             rows.write(values);
                           }
                         });
}

// Reads categories and food products in one job. Retail products are left out, and the sort
// matches the one in readCachedCatalogue.
QCoro::Task<PosStore::MenuRows> PosStore::readMenu(QString brandId) {
  // Callers may hold the store only for the call: nothing of it is read after a wait.
  DatabaseHelper& helper = helper_;
  auto tablesJob = helper.ensureTablesTable();
  co_await std::move(tablesJob);
  auto dbJob = helper.database();
  std::shared_ptr<db::Database> database = co_await std::move(dbJob);
  auto job = database->run([brand = brandId](Connection& c) {
    MenuRows out;
    out.categories =
        c.query(QStringLiteral("SELECT * FROM categories WHERE brand_id = ? ORDER BY sort_order ASC"), {brand});
    out.products = c.query(QStringLiteral("SELECT * FROM products WHERE brand_id = ? AND %1 "
                                          "ORDER BY sort_order ASC, created_at ASC, rowid ASC")
                               .arg(kMenuKind),
                           {brand});
    return out;
  });
  co_return co_await std::move(job);
}

// Returns the path of the product's stored picture, so the caller still knows the file after the
// row is gone. The text is empty when no such product exists in this store.
QCoro::Task<QString> PosStore::deleteProduct(QString brandId, QString productId) {
  auto dbJob = helper_.database();
  std::shared_ptr<db::Database> database = co_await std::move(dbJob);
  auto job = database->transaction([brand = brandId, id = productId](Connection& c) {
    // Read before the delete, in the same transaction, as the path goes away with the row.
    const db::Rows rows =
        c.query(QStringLiteral("SELECT local_image_path FROM products WHERE id = ? AND brand_id = ?"), {id, brand});
    c.execute(QStringLiteral("DELETE FROM products WHERE id = ? AND brand_id = ?"), {id, brand});
    return rows.isEmpty() ? QString() : read::text(rows.first().value("local_image_path"));
  });
  const QString picture = co_await std::move(job);
  // Counted by hand because changeCatalogue returns no result. It rises for a product that was not
  // found too, as long as the transaction succeeds.
  ++g_posStoreCatalogueWrites;
  co_return picture;
}

// Inserts or replaces, so calling it with an id that already exists overwrites that category.
QCoro::Task<> PosStore::insertCategory(QString brandId, QString id, QString name, qint64 sortOrder) {
  return changeCatalogue(helper_, [brand = brandId, id, name, sortOrder](Connection& c) {
    db::insertOrReplace(c, QStringLiteral("categories"),
                        {{"id", id}, {"brand_id", brand}, {"name", name}, {"sort_order", sortOrder}});
  });
}

// An unknown id changes no row but still counts as a catalogue write.
QCoro::Task<> PosStore::renameCategory(QString brandId, QString id, QString name) {
  return changeCatalogue(helper_, [brand = brandId, id, name](Connection& c) {
    c.execute(QStringLiteral("UPDATE categories SET name = ? WHERE id = ? AND brand_id = ?"), {name, id, brand});
  });
}

QCoro::Task<> PosStore::deleteCategory(QString brandId, QString id) {
  return changeCatalogue(helper_, [brand = brandId, id](Connection& c) {
    c.execute(QStringLiteral("DELETE FROM categories WHERE id = ? AND brand_id = ?"), {id, brand});
    // The category's products are kept and lose their category. Being in the same transaction as
    // the delete, this never leaves a stored product pointing at the removed category.
    c.execute(QStringLiteral("UPDATE products SET category_id = NULL WHERE category_id = ? AND brand_id = ?"),
              {id, brand});
  });
}

// An empty list removes all tables of the store. The new rows must carry their own brand_id, as
// none is filled in here.
QCoro::Task<> PosStore::replaceTables(QString brandId, db::Rows tables) {
  return changeCatalogue(helper_, [brand = brandId, rows = std::move(tables)](Connection& c) {
    DatabaseHelper::ensureTablesTable(c);
    c.execute(QStringLiteral("DELETE FROM tables WHERE brand_id = ?"), {brand});
    for (const db::Row& row : rows) db::insertOrReplace(c, QStringLiteral("tables"), row);
  });
}

QCoro::Task<> PosStore::saveTableSortOrders(QString brandId, SortOrders orders) {
  return changeCatalogue(helper_, [brand = brandId, list = std::move(orders)](Connection& c) {
    // Ensured inside the transaction, so the update finds the table even on a database that did
    // not have it yet.
    DatabaseHelper::ensureTablesTable(c);
    writeSortOrders(c, QStringLiteral("tables"), list, brand);
  });
}

// Writes the zone exactly as given; the default name that refreshRows uses for a blank zone is not
// applied here.
QCoro::Task<> PosStore::saveTableZone(QString brandId, QString tableId, QString zone) {
  return changeCatalogue(helper_, [brand = brandId, id = tableId, value = zone](Connection& c) {
    DatabaseHelper::ensureTablesTable(c);
    c.execute(QStringLiteral("UPDATE tables SET zone = ? WHERE id = ? AND brand_id = ?"), {value, id, brand});
  });
}

}  // namespace qv
