// qvtest::fillLargestStore: a store of the local server as large as its
// per-store limits let it become: every list a device loads at its count and
// every entry at its size (texts in Thai, three bytes a letter), written
// straight into the server's database while the server is stopped. The
// store's own lists are replaced; its unpaid orders are left as they are.
//
// The server makes some of these tables at their first use: ask it for the
// store's "/api/pos/init" and "/api/master-products" once before stopping it.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <sqlite3.h>

#include "server_limits.h"

namespace qvtest {

namespace largest {

// n letters of the Thai alphabet, each three bytes in UTF-8 and in JSON.
inline QString thai(int n, int seed = 0) {
  QString s;
  s.reserve(n);
  // Walks the 46 code points from U+0E01 to U+0E2E and wraps round: with seed 45 the text starts
  // at U+0E2E and goes on at U+0E01. Seeds 46 apart give the same text.
  for (int i = 0; i < n; ++i) s.append(QChar(0x0E01 + (i + seed) % 46));
  return s;
}
// One byte a letter in UTF-8, for texts whose size has to be met exactly.
inline QString ascii(int n, QChar fill = QLatin1Char('x')) { return QString(n, fill); }
inline QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
inline qsizetype jsonBytes(const QJsonValue& v) {
  // A QJsonDocument holds only an array or an object, so the value is wrapped in an array and the
  // two brackets are taken off again: 1 becomes [1], three bytes, and counts as one.
  return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).size() - 2;
}

// A list of `limit` bytes at most as JSON, filled with entries made by
// `entry(i)` until the next would not fit, in at most `maxEntries`.
template <typename Make>
QJsonArray filledList(qint64 limit, qint64 maxEntries, Make entry) {
  QJsonArray out;
  for (int i = 0; i < maxEntries; ++i) {
    // Tried on a copy, so the entry that goes over the limit is dropped and `out` stays at the
    // last size that fitted. If even the first entry is too large, the list is empty.
    QJsonArray next = out;
    next.append(entry(i));
    // Measures the whole list with its commas and brackets, not the sum of its entries.
    if (jsonBytes(next) > limit) break;
    out = next;
  }
  return out;
}

// Runs statements on a connection it does not own or close. The first failure sticks: later calls
// return false without touching the database, so a long run of inserts needs just one look at ok()
// at the end.
class Writer {
 public:
  explicit Writer(sqlite3* db) : db_(db) {}
  bool exec(const char* sql) {
    if (!ok_) return false;
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) fail(err ? err : "exec");
    // SQLite allocates the message and the caller has to free it. fail() has copied it by now, and
    // freeing null does nothing.
    sqlite3_free(err);
    return ok_;
  }
  bool run(const char* sql, const QVariantList& binds) {
    if (!ok_) return false;
    sqlite3_stmt* st = nullptr;
    // A failed prepare leaves the statement null, so there is nothing to finalize on this way out.
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db_));
    // The list counts from 0, SQLite's parameters from 1. Types other than null, int, long long
    // and double are bound as text, a bool as "true" or "false", so flags have to be passed as 0
    // or 1.
    for (int i = 0; i < binds.size(); ++i) {
      const QVariant& v = binds[i];
      if (v.isNull()) {
        sqlite3_bind_null(st, i + 1);
      } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(st, i + 1, v.toLongLong());
      } else if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(st, i + 1, v.toDouble());
      } else {
        const QByteArray t = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy; the bytes here are gone at the end of
        // this branch, before the statement runs.
        sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
      }
    }
    // Only SQLITE_DONE counts as success, so a statement that returns a row is reported as failed.
    // Reads cannot go through here.
    const bool done = sqlite3_step(st) == SQLITE_DONE;
    if (!done) fail(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    return ok_;
  }
  bool ok() const { return ok_; }
  QString error() const { return error_; }

 private:
  bool fail(const char* why) {
    // Keeps the first message, the one that names the cause.
    if (ok_) error_ = QString::fromUtf8(why);
    ok_ = false;
    return false;
  }
  sqlite3* db_;
  bool ok_ = true;
  QString error_;
};

}  // namespace largest

// What fillLargestStore wrote, for the figures.
struct LargestStore {
  // Raised once for each insert asked for, without a look at its result, so the figures hold only
  // when the fill returned true.
  int menuProducts = 0, retailProducts = 0, discounts = 0, discountLinks = 0, toppingGroups = 0, categories = 0,
      masterCategories = 0, banners = 0, tables = 0, tableTickets = 0;
};

inline bool fillLargestStore(const QString& dbPath, const QString& brand, const qvs::Limits& l,
                             LargestStore* made = nullptr, QString* error = nullptr) {
  using namespace largest;
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK) {
    if (error) *error = QStringLiteral("cannot open ") + dbPath;
    // SQLite usually hands out a connection even when opening fails, and it has to be closed too.
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, 5000);
  Writer w(db);
  LargestStore m;
  const QString now = QStringLiteral("2026-01-05T03:00:00.000Z");
  // One transaction, so the old lists go and the new ones come together or not at all. In the
  // deletes that follow, discount_products and retail_details come before the discounts and
  // products through which their rows are found; the other way round they would be left behind.
  w.exec("BEGIN");
  // The store's own lists go first.
  for (const char* sql :
       {"DELETE FROM discount_products WHERE discount_id IN (SELECT id FROM discounts WHERE brand_id = ?1)",
        "DELETE FROM discounts WHERE brand_id = ?1",
        "DELETE FROM retail_details WHERE product_id IN (SELECT id FROM products WHERE brand_id = ?1)",
        "DELETE FROM products WHERE brand_id = ?1", "DELETE FROM categories WHERE brand_id = ?1",
        "DELETE FROM topping_groups WHERE brand_id = ?1", "DELETE FROM banners WHERE brand_id = ?1",
        "DELETE FROM table_tokens WHERE brand_id = ?1", "DELETE FROM tables WHERE brand_id = ?1"})
    w.run(sql, {brand});

  // Topping groups: choices filling their bytes.
  QStringList groupIds;
  for (int g = 0; g < l.storeToppingGroups; ++g) {
    // The byte limit normally ends the list; 100 choices is the most it may take.
    const QJsonArray choices = filledList(l.toppingGroupBytes, 100, [&](int i) {
      return QJsonObject{{"id", uuid()}, {"name", thai(12, i)}, {"price", 10}};
    });
    groupIds << uuid();
    w.run(
        "INSERT INTO topping_groups(id, brand_id, name, type, required, choices, sort_order, created_at, updated_at) "
        "VALUES(?,?,?,?,?,?,?,?,?)",
        {groupIds.last(), brand, thai(200, g), QStringLiteral("multiple"), 0,
         QString::fromUtf8(QJsonDocument(choices).toJson(QJsonDocument::Compact)), g, now, now});
    ++m.toppingGroups;
  }
  // Food categories, and the retail ones in the configuration.
  QStringList categoryIds;
  QJsonArray masters;
  // Each round makes a food category as a row and a retail one for the configuration, with
  // separate ids, so both lists reach the same count.
  for (int c = 0; c < l.storeCategories; ++c) {
    categoryIds << uuid();
    w.run("INSERT INTO categories(id, brand_id, name, sort_order, created_at) VALUES(?,?,?,?,?)",
          {categoryIds.last(), brand, thai(200, c), c, now});
    masters.append(QJsonObject{
        {"id", uuid()}, {"brand_id", brand}, {"name", thai(200, c)}, {"sort_order", c}, {"is_active", true}});
    ++m.categories;
    ++m.masterCategories;
  }
  // A product's five texts add up to its bytes: name, SKU and barcode, and
  // the picture links take the rest.
  const auto links = [&](int fixedBytes, int parts) {
    // What is left for the last texts once the fixed ones and two bytes for each part are taken
    // off, and never below zero. Were productBytes 3000, a menu product with a name of 600 bytes,
    // a SKU of 300 and a barcode of 13 would have 3000 - 913 - 10 = 2077 left.
    const qint64 rest = qMax<qint64>(0, l.productBytes - fixedBytes - 2 * parts);
    return rest;
  };
  // Built once and written into each menu product. It stops at the byte limit or at the number of
  // groups, whichever comes first.
  const QJsonArray options = filledList(l.productOptionsBytes, l.productOptionGroups, [&](int g) {
    QJsonArray choices;
    for (int i = 0; i < 12; ++i) choices.append(QJsonObject{{"name", thai(10, i)}, {"price", i}});
    return QJsonObject{{"id", QStringLiteral("opt_%1").arg(g)},
                       {"name", thai(20, g)},
                       {"type", QStringLiteral("single")},
                       {"required", false},
                       {"choices", choices}};
  });
  QJsonArray named;
  // Names the first topping groups made above, as many as a product may have option groups, or
  // fewer if the store has fewer.
  for (int i = 0; i < l.productOptionGroups && i < groupIds.size(); ++i) named.append(groupIds[i]);
  const QString optionsText = QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact));
  const QString namedText = QString::fromUtf8(QJsonDocument(named).toJson(QJsonDocument::Compact));
  // Menu products first, then retail ones; the discounts pick from this list by position.
  QStringList productIds;
  for (int p = 0; p < l.storeMenuProducts; ++p) {
    // The number is padded to ten digits, so product 7 gets 8850000000007 and no two menu products
    // share a barcode.
    const QString name = thai(200, p), sku = thai(100, p),
                  barcode = QStringLiteral("885%1").arg(p, 10, 10, QLatin1Char('0'));
    const qint64 rest = links(int(name.toUtf8().size() + sku.toUtf8().size() + barcode.size()), 5);
    // The link takes up to 500 bytes and the picture name the remainder: of 2077 bytes, 500 and
    // 1577.
    const QString url = ascii(int(qMin<qint64>(500, rest)), QLatin1Char('u'));
    const QString picture = ascii(int(rest - url.size()), QLatin1Char('n'));
    productIds << uuid();
    // Products go round the categories: with three of them, products 0 to 3 land in 0, 1, 2 and 0.
    // qMax avoids a division by zero, and value() gives an empty id when there are no categories.
    w.run(
        "INSERT INTO products(id, brand_id, category_id, barcode, sku, name, price, price_special, price_jumbo, "
        "image_url, image_name, options, topping_group_ids, is_available, is_recommended, item_type, sort_order, "
        "created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,1,0,'food',?,?)",
        {productIds.last(), brand, categoryIds.value(p % qMax(1, int(categoryIds.size()))), barcode, sku, name, 55.0,
         65.0, 75.0, url, picture, optionsText, namedText, p, now});
    ++m.menuProducts;
  }
  for (int p = 0; p < l.storeRetailProducts; ++p) {
    const QString name = thai(200, p), sku = ascii(200, QLatin1Char('s')),
                  barcode = QStringLiteral("990%1").arg(p, 10, 10, QLatin1Char('0'));
    const qint64 rest = links(int(name.toUtf8().size() + sku.size() + barcode.size()), 5);
    const QString url = ascii(int(qMin<qint64>(500, rest)), QLatin1Char('u'));
    // Three bytes a letter, hence the division: 1677 bytes left make 559 letters. Rounding down
    // may leave one or two bytes unused but does not go over.
    const QString description = thai(int((rest - url.size()) / 3), p);
    const QString id = uuid();
    productIds << id;
    // The category id comes from the retail list bound for the configuration, not from the
    // categories table.
    w.run(
        "INSERT INTO products(id, brand_id, category_id, barcode, sku, name, price, image_url, options, "
        "is_available, item_type, sort_order, created_at) VALUES(?,?,?,?,?,?,?,?,'[]',1,'retail',?,?)",
        {id, brand, masters[p % qMax(1, int(masters.size()))].toObject().value("id").toString(), barcode, sku, name,
         25.0, url, p, now});
    w.run("INSERT INTO retail_details(product_id, cost_price, stock, description) VALUES(?,?,?,?)",
          {id, 12.5, 100, description});
    ++m.retailProducts;
  }
  // Discounts, their products shared out among them.
  const int perDiscount = int(l.storeDiscountProducts / qMax<qint64>(1, l.storeDiscounts));
  for (int d = 0; d < l.storeDiscounts; ++d) {
    const QString id = uuid();
    w.run(
        "INSERT INTO discounts(id, brand_id, name, type, value, apply_to, apply_normal, apply_special, apply_jumbo, "
        "start_date, end_date, created_at) VALUES(?,?,?,'percentage',5,'specific',1,1,1,NULL,NULL,?)",
        {id, brand, thai(200, d), now});
    // Stopping at the number of products keeps a discount from naming the same product twice.
    for (int k = 0; k < perDiscount && k < productIds.size(); ++k) {
      // Each discount starts where the one before ended and wraps round at the end of the list.
      // With 3 links each and 7 products, discount 2 gets products 6, 0 and 1.
      w.run("INSERT INTO discount_products(discount_id, product_id, position) VALUES(?,?,?)",
            {id, productIds[(d * perDiscount + k) % productIds.size()], k});
      ++m.discountLinks;
    }
    ++m.discounts;
  }
  for (int b = 0; b < l.storeBanners; ++b) {
    w.run(
        "INSERT INTO banners(id, brand_id, image_name, title, link_url, sort_order, is_active, created_at, "
        "updated_at) VALUES(?,?,?,?,?,?,1,?,?)",
        {uuid(), brand, ascii(2000, QLatin1Char('b')), thai(200, b), QStringLiteral("https://") + ascii(1990) + ".th",
         b, now, now});
    ++m.banners;
  }
  // Tables with their longest label and zone, and the QR tickets a table
  // keeps (200, the oldest dropped).
  for (int t = 0; t < l.storeTables; ++t) {
    const QString id = uuid();
    // The access token is the table's number padded on the left with the letter t to 64
    // characters, so it differs from table to table. The zones repeat after 20 tables.
    w.run(
        "INSERT INTO tables(id, brand_id, label, zone, capacity, status, access_token, is_active, sort_order, "
        "created_at) VALUES(?,?,?,?,4,'available',?,1,?,?)",
        {id, brand, thai(100, t), thai(100, t % 20), QStringLiteral("%1").arg(t, 64, 10, QLatin1Char('t')), t, now});
    for (int k = 0; k < 200; ++k) {
      // Table and ticket number, twelve digits each, make a token used once: ticket 3 of table 7
      // is 000000000007000000000003. The sequence runs from 1 to 200.
      w.run("INSERT INTO table_tokens(token, brand_id, table_id, created_at, seq) VALUES(?,?,?,?,?)",
            {QStringLiteral("%1%2").arg(t, 12, 10, QLatin1Char('0')).arg(k, 12, 10, QLatin1Char('0')), brand, id, now,
             k + 1});
      ++m.tableTickets;
    }
    ++m.tables;
  }
  // The retail categories live in the configuration.
  sqlite3_stmt* st = nullptr;
  // Read without the Writer, which takes a returned row for a failure. The object stays empty if
  // the store has no row or its text is no JSON object.
  QJsonObject config;
  if (sqlite3_prepare_v2(db, "SELECT config FROM brands WHERE id = ?", -1, &st, nullptr) == SQLITE_OK) {
    const QByteArray b = brand.toUtf8();
    sqlite3_bind_text(st, 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW)
      config = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))).object();
  }
  // An unfinished statement would keep the connection from closing. Finalizing null does nothing,
  // so this also covers a failed prepare.
  sqlite3_finalize(st);
  // Replaces this one key; the store's other settings go back as they were read.
  config.insert(QStringLiteral("master_categories"), masters);
  w.run("UPDATE brands SET config = ? WHERE id = ?",
        {QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)), brand});
  w.exec(w.ok() ? "COMMIT" : "ROLLBACK");
  sqlite3_close(db);
  // Empty after a success, so a caller's old message is cleared.
  if (error) *error = w.error();
  if (made) *made = m;
  return w.ok();
}

}  // namespace qvtest
