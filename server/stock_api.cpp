// "/stock/...": the product stock of the store's retail goods. POST
// "/stock/receive" (goods-in) and "/stock/adjust" (waste, damage,
// corrections) book one transaction each, Bearer only, the store named in the
// body; a request sent again with the same "Idempotency-Key" and body is
// booked once and answered with its first answer (keyed_writes.h). GET "/stock/list", "/stock/overview" and
// "/stock/history" take the token as Bearer or in "x-pos-token".
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <random>
#include <sqlite3.h>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "db.h"
#include "demo_retail.h"
#include "keyed_writes.h"
#include "stock.h"
#include "store.h"

namespace qvs {

namespace stock {
namespace {

// Keeps a ledger of retail stock: bookStock writes a transaction row, moves each product's balance
// in retail_details and logs the balance after each line. Goods-in, adjustments, paid sales,
// cancelled sales and demo data all pass through it. stockRoute settles path, user, store and
// permission before it reads or writes, and a write checks its lines before opening a transaction.
// bookSaleStock and reverseSaleStock open none themselves, so the caller's transaction has to
// cover them; they recognise a repeat by the payment id kept in ref_no. Each entry point creates
// the tables before touching them.
constexpr qsizetype kStockMaxItems = 500;
// Bounds a single line in both directions, not the balance that results: 1000000 and -1000000 both
// pass wholeQty.
constexpr qint64 kStockMaxQty = 1000000;
constexpr qsizetype kStockMaxRef = 200;
constexpr qsizetype kStockMaxNote = 500;
constexpr int kStockHistoryMax = 1000;
constexpr int kStockRecentReceipts = 5;
const QString kStockPermission = QStringLiteral("inventory");

QString stockUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Puts the field before the message, as in "items[2].qty: must be 1 or more". It does not return,
// so callers use it as a guard with no return after it.
[[noreturn]] void badStockField(const QString& field, const QString& message) {
  fail(400, QStringLiteral("invalid_field"), field + QStringLiteral(": ") + message);
}

// Trimming comes before measuring, so blanks around the text do not count towards max. The size is
// in QString's UTF-16 units, not bytes.
QString stockText(const QJsonObject& o, const QString& key, qsizetype max) {
  const QString t = text(o, key).trimmed();
  if (t.size() > max) badStockField(key, QStringLiteral("is too long"));
  return t;
}

// A whole number of pieces: a JSON number or numeric text without a fraction.
qint64 wholeQty(const QJsonValue& v, const QString& field) {
  double d = 0;
  // A missing or null quantity is neither a number nor text, so ok stays false and it is refused
  // below instead of passing as 0.
  bool ok = v.isDouble();
  if (ok) d = v.toDouble();
  // Text is read in the C locale: " 12 " gives 12 and "1e3" gives 1000, but "1,000" clears ok.
  if (v.isString()) d = v.toString().trimmed().toDouble(&ok);
  // Text such as "inf" converts with ok set, so finiteness needs a test of its own.
  if (!ok || !std::isfinite(d)) badStockField(field, QStringLiteral("must be a whole number"));
  if (d != std::floor(d)) badStockField(field, QStringLiteral("must be a whole number"));
  // This has to come before the cast, because converting a double outside the range of qint64 is
  // undefined behaviour.
  if (std::fabs(d) > double(kStockMaxQty)) badStockField(field, QStringLiteral("is out of range"));
  return qint64(d);
}

// One movement of one product. The quantity is signed: above 0 adds to the stock, below 0 takes
// from it, and bookStock applies it as it stands.
struct StockLine {
  QString productId, type;
  qint64 qty = 0;
};

// The items of a submit: 1 to 500, each a product of the store's retail
// goods with its whole quantity; adjust lines also carry their type.
QList<StockLine> stockLines(Db& db, const QString& brand, const QJsonObject& body, bool adjust) {
  const QJsonValue given = body.value(QStringLiteral("items"));
  if (!given.isArray()) badStockField(QStringLiteral("items"), QStringLiteral("must be a list"));
  const QJsonArray items = given.toArray();
  if (items.isEmpty()) badStockField(QStringLiteral("items"), QStringLiteral("is empty"));
  // Tested before the loop because each item costs a product query.
  if (items.size() > kStockMaxItems)
    badStockField(QStringLiteral("items"), QStringLiteral("holds more than %1 lines").arg(kStockMaxItems));
  QList<StockLine> out;
  for (qsizetype i = 0; i < items.size(); ++i) {
    // The position counts from 0, so an error in the third item names "items[2]".
    const QString at = QStringLiteral("items[%1]").arg(i);
    if (!items[i].isObject()) badStockField(at, QStringLiteral("must be an object"));
    const QJsonObject o = items[i].toObject();
    StockLine line;
    const QJsonValue id = o.value(QStringLiteral("product_id"));
    if (!id.isString() || id.toString().trimmed().isEmpty())
      badStockField(at + QStringLiteral(".product_id"), QStringLiteral("is required as text"));
    line.productId = id.toString().trimmed();
    // Id, store and item type are matched together, so a product of another store or one that is
    // not retail is refused exactly like an unknown id.
    if (db.one(QStringLiteral("SELECT id FROM products WHERE id = ? AND brand_id = ? AND item_type = 'retail'"),
               {line.productId, brand})
            .isEmpty())
      badStockField(at + QStringLiteral(".product_id"), QStringLiteral("no such product in this store"));
    line.qty = wholeQty(o.value(QStringLiteral("qty")), at + QStringLiteral(".qty"));
    if (adjust) {
      line.type = text(o, QStringLiteral("type")).trimmed().toUpper();
      // The sign has to agree with the type and is not flipped for the caller: WASTE with -3
      // passes, WASTE with 3 is refused. Zero fails for each of the three types.
      if (line.type == QLatin1String("WASTE") || line.type == QLatin1String("DAMAGED")) {
        if (line.qty >= 0)
          badStockField(at + QStringLiteral(".qty"), QStringLiteral("must be below 0 for ") + line.type);
      } else if (line.type == QLatin1String("CORRECTION")) {
        if (line.qty <= 0) badStockField(at + QStringLiteral(".qty"), QStringLiteral("must be above 0 for CORRECTION"));
      } else {
        badStockField(at + QStringLiteral(".type"), QStringLiteral("must be WASTE, DAMAGED or CORRECTION"));
      }
    } else {
      line.type = QStringLiteral("RECEIVE");
      if (line.qty < 1) badStockField(at + QStringLiteral(".qty"), QStringLiteral("must be 1 or more"));
    }
    // A product listed twice stays as two lines; bookStock applies them one after the other, each
    // with its own balance.
    out << line;
  }
  return out;
}

// One transaction with its lines, each moving the product's balance.
QString bookStock(Db& db, const QString& brand, const QString& kind, const QString& refNo, const QString& note,
                  const QString& userId, const QList<StockLine>& lines, const QString& at) {
  // No transaction is begun or committed here. The header row, the balances and the logs hold
  // together only through the transaction the caller has open.
  const QString txId = stockUuid();
  db.run(QStringLiteral("INSERT INTO stock_transactions(id, brand_id, kind, ref_no, note, created_by, created_at) "
                        "VALUES(?,?,?,?,?,?,?)"),
         {txId, brand, kind, refNo, note, orNull(userId), at});
  for (const StockLine& l : lines) {
    // A product may have no detail row yet, and the UPDATE below would then match nothing. OR
    // IGNORE leaves an existing row as it is.
    db.run(QStringLiteral("INSERT OR IGNORE INTO retail_details(product_id, cost_price, stock) VALUES(?, 0, 0)"),
           {l.productId});
    // COALESCE is needed because NULL plus a number is NULL in SQL. The balance has no floor:
    // taking 3 from a stock of 2 leaves -1.
    db.run(QStringLiteral("UPDATE retail_details SET stock = COALESCE(stock, 0) + ? WHERE product_id = ?"),
           {l.qty, l.productId});
    // Read back after the update, so the log holds the balance as of this line: a stock of 10 with
    // lines of +5 and -2 for the same product logs 15 and then 13.
    const qint64 after = qint64(
        std::llround(db.one(QStringLiteral("SELECT stock FROM retail_details WHERE product_id = ?"), {l.productId})
                         .value("stock")
                         .toDouble()));
    db.run(QStringLiteral("INSERT INTO stock_logs(id, transaction_id, brand_id, product_id, change_amount, type, "
                          "balance_after, created_at) VALUES(?,?,?,?,?,?,?,?)"),
           {stockUuid(), txId, brand, l.productId, l.qty, l.type, after, at});
  }
  return txId;
}

// Works on the p_ columns of the LEFT JOIN in transactionsJson. A NULL p_id means no product row
// matched, and the empty object tells the caller to leave the key out.
QJsonObject productMasterJson(const QVariantMap& r) {
  if (r.value("p_id").isNull()) return {};
  return QJsonObject{
      {"id", r.value("p_id").toString()},
      {"name", r.value("p_name").toString()},
      {"barcode", r.value("p_barcode").isNull() ? QJsonValue() : QJsonValue(r.value("p_barcode").toString())},
      {"sku", r.value("p_sku").isNull() ? QJsonValue() : QJsonValue(r.value("p_sku").toString())},
      {"image_url", r.value("p_image").isNull() ? QJsonValue() : QJsonValue(r.value("p_image").toString())}};
}

// Transactions with their lines; the lines of all of them read in one query.
QJsonArray transactionsJson(Db& db, const QList<QVariantMap>& txRows) {
  if (txRows.isEmpty()) return {};
  QStringList marks;
  QVariantList ids;
  for (const QVariantMap& t : txRows) {
    // One placeholder per id, so three transactions give IN (?,?,?), with ids bound in the same
    // order.
    marks << QStringLiteral("?");
    ids << t.value("id");
  }
  QHash<QString, QJsonArray> logs;
  for (const QVariantMap& r :
       db.query(QStringLiteral("SELECT l.id, l.transaction_id, l.product_id, l.change_amount, l.type, l.balance_after, "
                               "l.created_at, p.id AS p_id, p.name AS p_name, p.barcode AS p_barcode, p.sku AS p_sku, "
                               "COALESCE(p.image_url, p.image_name) AS p_image FROM stock_logs l "
                               "LEFT JOIN products p ON p.id = l.product_id WHERE l.transaction_id IN (%1) "
                               "ORDER BY l.rowid")
                    .arg(marks.join(QLatin1Char(','))),
                ids)) {
    QJsonObject o{{"id", r.value("id").toString()},
                  {"transaction_id", r.value("transaction_id").toString()},
                  {"product_id", r.value("product_id").toString()},
                  {"change_amount", r.value("change_amount").toLongLong()},
                  {"type", r.value("type").toString()},
                  {"balance_after", r.value("balance_after").toLongLong()},
                  {"created_at", r.value("created_at").toString()}};
    const QJsonObject product = productMasterJson(r);
    // A product deleted since has no master record.
    if (!product.isEmpty()) o.insert(QStringLiteral("product_master"), product);
    // The lines arrive in rowid order across all the transactions; appending them under their
    // transaction id keeps that order within each.
    logs[r.value("transaction_id").toString()].append(o);
  }
  QJsonArray out;
  // The hash has no order of its own, so the result follows txRows and keeps the sorting of the
  // caller's query. A transaction without lines gets an empty list.
  for (const QVariantMap& t : txRows) {
    const QString id = t.value("id").toString();
    out.append(QJsonObject{{"id", id},
                           {"brand_id", t.value("brand_id").toString()},
                           {"type", t.value("kind").toString()},
                           {"ref_no", t.value("ref_no").toString()},
                           {"note", t.value("note").toString()},
                           {"created_at", t.value("created_at").toString()},
                           {"stock_logs", logs.value(id)}});
  }
  return out;
}

// A text as a JSON string, escaped as QJsonDocument escapes it.
void stringJson(QByteArray& out, const char* text, int size) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (int i = 0; i < size; ++i) {
    // The cast matters where char is signed: the bytes of UTF-8 text from 0x80 up would be
    // negative, fail the test below and be escaped instead of copied.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      out += char(c);
      continue;
    }
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\f': out += 'f'; break;
      case '\n': out += 'n'; break;
      case '\r': out += 'r'; break;
      case '\t': out += 't'; break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out += '"';
}

// A column as the text its QVariant gives (a real number as Qt writes it);
// null when it is NULL and nullable, else "".
void columnJson(QByteArray& out, sqlite3_stmt* st, int col, bool nullable) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL:
      if (nullable)
        out += "null";
      else
        out += "\"\"";
      return;
    case SQLITE_FLOAT: {
      // SQLite's own text for a real number differs from Qt's, for instance "5.0" against "5", so
      // reals are formatted here and do not take the default branch.
      const QByteArray t =
          QString::number(sqlite3_column_double(st, col), 'g', QLocale::FloatingPointShortest).toUtf8();
      stringJson(out, t.constData(), int(t.size()));
      return;
    }
    default: {
      // The text is fetched before its length, since sqlite3_column_bytes then counts the bytes of
      // that UTF-8 form. The length is passed on, so the copy does not stop at a zero byte.
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      stringJson(out, t, sqlite3_column_bytes(st, col));
    }
  }
}

// A column as QVariant::toDouble() reads it: text by its whole value, NULL as 0.
double columnDouble(sqlite3_stmt* st, int col) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER: return double(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: return sqlite3_column_double(st, col);
    default: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      // The whole text has to be a number: "12.5" gives 12.5, while "12 pcs" gives 0.
      return QByteArray(t, sqlite3_column_bytes(st, col)).toDouble();
    }
  }
}

// A JSON number as QJsonDocument writes a double.
void numberJson(QByteArray& out, double d) {
  // JSON has no form for infinity or NaN, so those become null.
  if (std::isfinite(d))
    out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
  else
    out += "null";
}

}  // namespace
}  // namespace stock

void stock::stockSchema(Db& db) {
  demo::retailSchema(db);
  // IF NOT EXISTS leaves a table that is already there untouched, so a column changed in this text
  // does not reach a database that has the table.
  db.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS stock_transactions (id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, kind TEXT NOT NULL, "
      "ref_no TEXT, note TEXT, created_by TEXT, created_at TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS stock_transactions_newest ON stock_transactions(brand_id, created_at);"
      "CREATE TABLE IF NOT EXISTS stock_logs (id TEXT PRIMARY KEY, transaction_id TEXT NOT NULL, brand_id TEXT NOT "
      "NULL, "
      "product_id TEXT NOT NULL, change_amount INTEGER NOT NULL, type TEXT NOT NULL, balance_after INTEGER, "
      "created_at TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS stock_logs_of ON stock_logs(transaction_id);"
      "CREATE INDEX IF NOT EXISTS stock_logs_product ON stock_logs(product_id, created_at);"));
}

namespace stock {
namespace {
// These are UTF-8 bytes and have to be read with QString::fromUtf8, as the booking calls do;
// fromLatin1 would garble the Thai.
constexpr char kSaleNote[] = "ขายสินค้า";
constexpr char kSaleReversalNote[] = "คืนสต็อกจากบิลที่ยกเลิก";

// The booked transaction is itself the once-only mark. The kind belongs to the lookup because a
// sale and its reversal carry the same payment id, and the sale must not make the reversal look
// done.
bool saleBooked(Db& db, const QString& brand, const QString& kind, const QString& paymentId) {
  return !db.one(QStringLiteral("SELECT 1 AS x FROM stock_transactions WHERE brand_id = ? AND kind = ? AND ref_no = ?"),
                 {brand, kind, paymentId})
              .isEmpty();
}
}  // namespace
}  // namespace stock

int stock::bookSaleStock(Db& db, const QString& brandId, const QString& paymentId, const QStringList& orderIds,
                         const QString& at) {
  stockSchema(db);
  // Without a payment id there would be nothing to recognise a repeat by, so such a call books
  // nothing.
  if (paymentId.isEmpty() || saleBooked(db, brandId, QStringLiteral("sale"), paymentId)) return 0;
  QList<StockLine> lines;
  QHash<QString, qsizetype> lineOf;  // one line per product
  for (const QString& orderId : orderIds)
    for (const QVariantMap& r : db.query(
             QStringLiteral("SELECT i.product_id, COALESCE(i.quantity, 1) AS qty FROM order_items i JOIN products p ON "
                            "p.id = i.product_id AND p.brand_id = i.brand_id AND p.item_type = 'retail' WHERE "
                            "i.order_id = ? AND i.brand_id = ? AND COALESCE(i.status, '') <> 'cancelled' "
                            "ORDER BY i.created_at, i.id"),
             {orderId, brandId})) {
      const QString pid = r.value("product_id").toString();
      // A quantity of 0 or less counts as one piece, just as a NULL one does through the COALESCE
      // in the query.
      const qint64 qty = qMax<qint64>(1, r.value("qty").toLongLong());
      // The stored quantity is already negative, so more pieces are subtracted: 2 in one order and
      // 3 in another make one line of -5. The hash keeps a position, not a pointer, because
      // appending may move the list's elements.
      if (const auto it = lineOf.constFind(pid); it != lineOf.constEnd()) {
        lines[*it].qty -= qty;
        continue;
      }
      lineOf.insert(pid, lines.size());
      lines.append({pid, QStringLiteral("SALE"), -qty});
    }
  // With no retail goods no transaction row is written, so saleBooked stays false and a later call
  // for this payment looks at the orders again.
  if (lines.isEmpty()) return 0;
  bookStock(db, brandId, QStringLiteral("sale"), paymentId, QString::fromUtf8(kSaleNote), QString(), lines, at);
  return int(lines.size());
}

int stock::reverseSaleStock(Db& db, const QString& brandId, const QString& paymentId, const QString& at) {
  stockSchema(db);
  // The sale's own row stays in place after a reversal, so bookSaleStock still finds this payment
  // booked and does not take the goods out again.
  if (paymentId.isEmpty() || saleBooked(db, brandId, QStringLiteral("sale_reversal"), paymentId)) return 0;
  QList<StockLine> lines;
  // The reversal mirrors what the sale logged and does not look at the orders, so order lines
  // changed since do not alter what comes back: a logged -5 returns as +5. A payment with no
  // booked sale yields no rows and ends in 0.
  for (const QVariantMap& r :
       db.query(QStringLiteral("SELECT l.product_id, l.change_amount FROM stock_logs l JOIN stock_transactions t ON "
                               "t.id = l.transaction_id WHERE t.brand_id = ? AND t.kind = 'sale' AND t.ref_no = ? "
                               "ORDER BY l.rowid"),
                {brandId, paymentId}))
    lines.append(
        {r.value("product_id").toString(), QStringLiteral("SALE_REVERSAL"), -r.value("change_amount").toLongLong()});
  if (lines.isEmpty()) return 0;
  bookStock(db, brandId, QStringLiteral("sale_reversal"), paymentId, QString::fromUtf8(kSaleReversalNote), QString(),
            lines, at);
  return int(lines.size());
}

HttpResponse Api::stockRoute(const HttpRequest& given) {
  using namespace stock;
  // A copy, because a token from "x-pos-token" may be put into its headers below, after which the
  // later calls find it in one place.
  HttpRequest req = given;
  // Every method other than GET is treated as a write from here on.
  const bool read = req.method == "GET";
  // Reads may carry the token in "x-pos-token"; writes take the Bearer token only.
  if (read && req.header("authorization").isEmpty() && !req.header("x-pos-token").isEmpty())
    req.headers.insert("authorization", "Bearer " + req.header("x-pos-token").trimmed());
  const QString what = req.path.mid(QStringLiteral("/api/stock/").size());
  static const QSet<QString> kReads{QStringLiteral("list"), QStringLiteral("overview"), QStringLiteral("history")};
  static const QSet<QString> kWrites{QStringLiteral("receive"), QStringLiteral("adjust")};
  // A name that exists for the other kind of request gives 405, an unknown one 404: GET on
  // "receive" is a 405, GET on "stores" a 404.
  if (!(read ? kReads : kWrites).contains(what)) {
    if ((read ? kWrites : kReads).contains(what))
      fail(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
    fail(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
  }
  const User u = requireUser(req);
  Db& db = store_.db();
  stockSchema(db);

  if (read) {
    const QString brand =
        scopeBrand(req, u, {req.query.queryItemValue(QStringLiteral("brand_id"), QUrl::FullyDecoded).trimmed()}, true);
    // The permission is checked for the store scopeBrand settled on, not for the raw query value,
    // so this has to follow it.
    requirePermission(u, brand, kStockPermission);
    if (what == QLatin1String("list")) {
      // Thousands of rows: written as JSON text straight from the statement,
      // the same text a QJsonDocument of them gives (keys in its order).
      QByteArray out;
      // Room for 1 MiB (1 << 20 bytes) up front spares repeated moves while the text grows. It is
      // not a limit.
      out.reserve(1 << 20);
      out += "{\"data\":[";
      bool first = true;
      // The LEFT JOIN keeps goods that have no detail row, with a stock of 0. updated_at is the
      // time of the latest stock log, or the product's creation time when it has none.
      db.eachRow(
          QStringLiteral(
              "SELECT p.id, p.name, p.barcode, p.sku, p.price, COALESCE(p.image_url, p.image_name) AS image_url, "
              "d.cost_price, COALESCE(d.stock, 0) AS stock, "
              "COALESCE((SELECT MAX(l.created_at) FROM stock_logs l WHERE l.product_id = p.id), p.created_at) "
              "AS updated_at FROM products p LEFT JOIN retail_details d ON d.product_id = p.id "
              "WHERE p.brand_id = ? AND p.item_type = 'retail' ORDER BY p.sort_order, p.name"),
          {brand}, [&](sqlite3_stmt* st) {
            // These count from 0 in the order of the SELECT's columns; a column moved or added
            // there has to be moved or added here too.
            enum { kId, kName, kBarcode, kSku, kPrice, kImage, kCost, kStock, kUpdated };
            // Each key with what comes before it ("{" or ","), then its value.
            const auto text = [&](const char* key, int col, bool nullable) {
              out += key;
              columnJson(out, st, col, nullable);
            };
            const auto number = [&](const char* key, int col) {
              out += key;
              numberJson(out, columnDouble(st, col));
            };
            if (!first) out += ',';
            first = false;
            // QJsonObject sorts its keys, so they are written alphabetically here, and a new key
            // belongs at its sorted place, not at the end.
            text("{\"barcode\":", kBarcode, true);
            // A product with no cost comes out as 0, not null, because columnDouble reads NULL as
            // 0.
            number(",\"cost_price\":", kCost);
            text(",\"id\":", kId, false);
            text(",\"image_url\":", kImage, true);
            text(",\"name\":", kName, false);
            number(",\"price\":", kPrice);
            text(",\"product_id\":", kId, false);
            out += ",\"quantity\":";
            out += QByteArray::number(qint64(std::llround(columnDouble(st, kStock))));
            text(",\"sku\":", kSku, true);
            text(",\"updated_at\":", kUpdated, true);
            out += '}';
          });
      out += "],\"success\":true}";
      HttpResponse r;  // 200, JSON
      r.body = std::move(out);
      return r;
    }
    if (what == QLatin1String("overview")) {
      // Goods at 0 or below add nothing to the totals, so an oversold good at -2 does not lower
      // them. The value is at selling price. Low means 1 to 5 and out means 0 or less, so no
      // product counts in both.
      const QVariantMap s = db.one(
          QStringLiteral("SELECT COALESCE(SUM(CASE WHEN d.stock > 0 THEN d.stock ELSE 0 END), 0) AS items, "
                         "COALESCE(SUM(CASE WHEN d.stock > 0 THEN d.stock * p.price ELSE 0 END), 0) AS value, "
                         "COALESCE(SUM(CASE WHEN COALESCE(d.stock, 0) BETWEEN 1 AND 5 THEN 1 ELSE 0 END), 0) AS low, "
                         "COALESCE(SUM(CASE WHEN COALESCE(d.stock, 0) <= 0 THEN 1 ELSE 0 END), 0) AS out "
                         "FROM products p LEFT JOIN retail_details d ON d.product_id = p.id "
                         "WHERE p.brand_id = ? AND p.item_type = 'retail'"),
          {brand});
      // Written off: waste and damage at the goods' cost (their price when no cost is kept).
      const QVariantMap lost =
          db.one(QStringLiteral("SELECT COALESCE(SUM(-l.change_amount), 0) AS items, COALESCE(SUM(-l.change_amount * "
                                "COALESCE(NULLIF(d.cost_price, 0), p.price, 0)), 0) AS value FROM stock_logs l "
                                "LEFT JOIN products p ON p.id = l.product_id LEFT JOIN retail_details d ON "
                                "d.product_id = l.product_id WHERE l.brand_id = ? AND l.type IN ('WASTE', 'DAMAGED')"),
                 {brand});
      // The rowid settles ties: of two transactions with the same created_at, the one inserted
      // later comes first.
      const QList<QVariantMap> recent =
          db.query(QStringLiteral("SELECT * FROM stock_transactions WHERE brand_id = ? AND kind = 'receive' "
                                  "ORDER BY created_at DESC, rowid DESC LIMIT ?"),
                   {brand, kStockRecentReceipts});
      // The losses were negated in the query, so a WASTE line of -3 at a cost of 20 counts as 3
      // items and 60 in value. It uses the present cost, so changing a product's cost also changes
      // the value of its past losses.
      const QJsonObject stats{{"totalItems", qint64(std::llround(s.value("items").toDouble()))},
                              {"totalValue", s.value("value").toDouble()},
                              {"lowStockCount", s.value("low").toLongLong()},
                              {"outOfStockCount", s.value("out").toLongLong()},
                              {"lostValue", lost.value("value").toDouble()},
                              {"lostItemsCount", lost.value("items").toLongLong()}};
      return HttpResponse::json(
          200, QJsonObject{{"success", true}, {"stats", stats}, {"recentTransactions", transactionsJson(db, recent)}});
    }
    // history: the newest first, at most `limit` (1,000 by default and at most).
    int limit = kStockHistoryMax;
    // Only an absent limit takes the default. One that is present but empty fails toInt and is
    // refused.
    if (req.query.hasQueryItem(QStringLiteral("limit"))) {
      bool ok = false;
      limit = req.query.queryItemValue(QStringLiteral("limit")).trimmed().toInt(&ok);
      if (!ok || limit < 1 || limit > kStockHistoryMax)
        badStockField(QStringLiteral("limit"),
                      QStringLiteral("must be a whole number from 1 to %1").arg(kStockHistoryMax));
    }
    const QList<QVariantMap> txs = db.query(QStringLiteral("SELECT * FROM stock_transactions WHERE brand_id = ? "
                                                           "ORDER BY created_at DESC, rowid DESC LIMIT ?"),
                                            {brand, limit});
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", transactionsJson(db, txs)}});
  }

  const bool adjust = what == QLatin1String("adjust");
  const QJsonObject body = parseObject(req.body);
  // The two writes spell their fields differently: adjust reads brandId and refNo, receive reads
  // brand_id and ref_no. The chosen key also goes into the error text, so callers see the name
  // they sent.
  const QString brandKey = adjust ? QStringLiteral("brandId") : QStringLiteral("brand_id");
  const QString refKey = adjust ? QStringLiteral("refNo") : QStringLiteral("ref_no");
  const QString named = idText(body, brandKey);
  if (named.isEmpty()) badStockField(brandKey, QStringLiteral("is required"));
  // The store is the body's; a header naming another is refused too.
  const QString brand = scopeBrand(req, u, {named}, true);
  requirePermission(u, brand, kStockPermission);
  // Booked once: the repeat gets the first answer.
  const keyed::Write write = keyed::of(req, brand, u.id);
  // Looked up before the lines are checked, so a repeat still gets its answer when one of its
  // products has been deleted since.
  if (const std::optional<keyed::First> first = keyed::seen(db, write)) return keyed::replay(*first);
  const QString refNo = stockText(body, refKey, kStockMaxRef);
  const QString note = stockText(body, QStringLiteral("note"), kStockMaxNote);
  // The whole list is checked before the transaction opens, so one bad line refuses the request
  // with nothing booked.
  const QList<StockLine> lines = stockLines(db, brand, body, adjust);
  Transaction tx(db);
  const QString at = nowIso();
  const QString txId =
      bookStock(db, brand, adjust ? QStringLiteral("adjust") : QStringLiteral("receive"), refNo, note, u.id, lines, at);
  // Here items is the number of lines, not pieces: two lines of 10 each give 2.
  const HttpResponse answer = HttpResponse::json(
      200, QJsonObject{{"success", true}, {"transaction_id", txId}, {"items", qint64(lines.size())}});
  // The answer has to be stored in the same transaction as the booking. Stored after the commit, a
  // failure in between would leave the stock moved with no answer on record, and the repeat would
  // be booked a second time.
  keyed::remember(db, write, answer, {txId});
  tx.commit();
  return answer;
}

int stock::seedDemoStock(Db& db, const QString& brand, const QDateTime& now) {
  stockSchema(db);
  // One transaction of whatever kind is enough to stop the seeding, which would otherwise
  // overwrite balances that are in use.
  if (db.one(QStringLiteral("SELECT COUNT(*) AS n FROM stock_transactions WHERE brand_id = ?"), {brand})
          .value("n")
          .toLongLong() > 0)
    return 0;
  const QList<QVariantMap> goods = db.query(
      QStringLiteral("SELECT p.id, COALESCE(d.stock, 0) AS stock FROM products p LEFT JOIN retail_details d ON "
                     "d.product_id = p.id WHERE p.brand_id = ? AND p.item_type = 'retail' ORDER BY p.sort_order, p.id"),
      {brand});
  if (goods.isEmpty()) return 0;
  const int n = int(goods.size());
  // Where each good ends: as it stands, except a few low and two sold out.
  QList<qint64> finalStock;
  for (const QVariantMap& g : goods) finalStock << qint64(std::llround(g.value("stock").toDouble()));
  // Pairs of a position in goods, counted from 0, and the stock it ends with: {6, 3} leaves the
  // seventh good with 3. Positions past the end are skipped, so a store with 10 goods gets only
  // the first two pairs.
  const QList<QPair<int, qint64>> kEnds{{6, 3}, {7, 0}, {11, 5}, {16, 2}, {20, 0}, {25, 1}};
  for (const auto& [at, level] : kEnds)
    if (at < n) finalStock[at] = level;

  // A transaction worked out in memory first, because the opening balances depend on the whole
  // plan and have to be set before a line is booked.
  struct Planned {
    QString kind, ref, note;
    QDateTime at;
    QList<StockLine> lines;
  };
  // The fixed seed makes the draws repeat from run to run in the same build. The order of the pick
  // calls is part of that, so an added call shifts the draws that follow it.
  std::mt19937 rng(46);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  QList<Planned> plan;
  const QDateTime start = now.addDays(-30);
  int receipt = 1;
  for (int day = 0; day < 30; ++day) {
    // The time is 8 to 18 hours after the start's own time of day. The last day is now minus one
    // day, so even 18 hours more stays before now.
    const QDateTime at = start.addDays(day).addSecs(pick(8 * 3600, 18 * 3600));
    // Goods come in on days 0, 4, 8 and so on to 28, eight receipts in all. Adjustments fall on
    // days 2, 7, 17, 22 and 27; day 12 fits both rules and goes to the receipt.
    if (day % 4 == 0) {
      Planned p{QStringLiteral("receive"),
                QStringLiteral("PO-%1").arg(receipt++, 4, 10, QLatin1Char('0')),
                QStringLiteral("รับเข้าผ่านแอป"),
                at,
                {}};
      QSet<int> used;
      for (int k = pick(4, 8); k > 0; --k) {
        const int g = pick(0, n - 1);
        // A good drawn twice is skipped without another draw, so a receipt can hold fewer lines
        // than k started with.
        if (used.contains(g)) continue;
        used.insert(g);
        p.lines << StockLine{goods[g].value("id").toString(), QStringLiteral("RECEIVE"), qint64(pick(6, 24))};
      }
      plan << p;
    } else if (day % 5 == 2) {
      static const char* const kTypes[] = {"WASTE", "DAMAGED", "CORRECTION"};
      Planned p{QStringLiteral("adjust"),
                QStringLiteral("ADJ-%1").arg(100000 + day * 1371),
                QStringLiteral("ปรับปรุงสต็อกหน้าร้าน"),
                at,
                {}};
      QSet<QString> used;
      for (int k = pick(1, 3); k > 0; --k) {
        const int g = pick(0, n - 1);
        const QString type = QString::fromLatin1(kTypes[pick(0, 2)]);
        // The key is good and type together, so one good may appear in an adjustment once as WASTE
        // and again as CORRECTION.
        if (used.contains(goods[g].value("id").toString() + type)) continue;
        used.insert(goods[g].value("id").toString() + type);
        const qint64 q = pick(1, 3);
        p.lines << StockLine{goods[g].value("id").toString(), type, type == QLatin1String("CORRECTION") ? q : -q};
      }
      plan << p;
    }
  }
  Transaction tx(db);
  // The opening balance each good needs to end where it does; a good that
  // would have to open below 0 gives up goods-in lines until it does not.
  for (int g = 0; g < n; ++g) {
    const QString id = goods[g].value("id").toString();
    // Sums the plan as it stands at the moment of the call, which is why the loops below call it
    // again after each removal and do not keep the first result.
    const auto moved = [&] {
      qint64 sum = 0;
      for (const Planned& p : plan)
        for (const StockLine& l : p.lines)
          if (l.productId == id) sum += l.qty;
      return sum;
    };
    // Lines are given up from the newest back. With an end of 3 and lines of +10, +8 and -2 the
    // opening would be 3 - 16 = -13; without the +8 it is -5, without the +10 it is 5, and 5 - 2
    // ends at 3. Going down through j keeps removeAt from shifting lines still to be visited.
    // CORRECTION lines are above 0 too and can also go.
    for (int i = int(plan.size()) - 1; i >= 0 && finalStock[g] - moved() < 0; --i)
      for (int j = int(plan[i].lines.size()) - 1; j >= 0; --j)
        if (plan[i].lines[j].productId == id && plan[i].lines[j].qty > 0 && finalStock[g] - moved() < 0)
          plan[i].lines.removeAt(j);
    db.run(QStringLiteral("INSERT OR IGNORE INTO retail_details(product_id, cost_price, stock) VALUES(?, 0, 0)"), {id});
    // This replaces the present stock with the opening balance and leaves no log; bookStock then
    // adds the remaining lines, which bring it to finalStock. It must therefore run for the goods
    // before the booking loop starts.
    db.run(QStringLiteral("UPDATE retail_details SET stock = ? WHERE product_id = ?"), {finalStock[g] - moved(), id});
  }
  int written = 0;
  for (const Planned& p : plan) {
    // Giving up lines above can leave a transaction empty, and such a one is neither booked nor
    // counted.
    if (p.lines.isEmpty()) continue;
    // The plan is in time order, so the logged balances run forward in time. UTC text of one fixed
    // format also sorts by time, which the queries on created_at rely on.
    bookStock(db, brand, p.kind, p.ref, p.note, {}, p.lines, p.at.toUTC().toString(Qt::ISODateWithMs));
    ++written;
  }
  tx.commit();
  return written;
}

}  // namespace qvs
