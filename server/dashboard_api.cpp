// "/dashboard": a store's sales report for a period of calendar days, summed
// from its payments, their orders and their lines. A sale is a payment that
// was not cancelled, of an order that was not cancelled; a bill cancelled
// whole is a cancelled payment, or an order cancelled before anyone paid it
// (a bill merged into another is neither). The report is one pass over the
// period's payments by the receipt index (store and time), each with its
// bill and its lines, summed here as the rows come: a longer period costs
// the rows it holds, read once.
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>
#include <sqlite3.h>
#include <vector>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "report_period.h"
#include "store.h"

namespace qvs {

namespace {

constexpr int kMaxDays = 400;
constexpr int kTopRows = 10;
constexpr qint64 kDayMs = ReportPeriod::kDayMs;

QDate dateOf(const HttpRequest& req, const QString& key) {
  const QString raw = req.query.queryItemValue(key, QUrl::FullyDecoded).trimmed();
  if (raw.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Query \"%1\" is required").arg(key));
  const QDate d = QDate::fromString(raw, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid())
    fail(400, QStringLiteral("invalid_date"), QStringLiteral("Query \"%1\" must be a date yyyy-MM-dd").arg(key));
  return d;
}

// The store's calendar: its configured "timezone" (an IANA name), else the
// zone of the machine the stand-in runs on, which is the device's own here.
QTimeZone storeZone(Db& db, const QString& brand) {
  const QJsonObject config = parseObjectText(
      db.one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand}).value("config").toString());
  const QByteArray name = config.value(QStringLiteral("timezone")).toString().toUtf8();
  if (!name.isEmpty() && QTimeZone::isTimeZoneIdAvailable(name)) return QTimeZone(name);
  return QTimeZone::systemTimeZone();
}

QString msOf(const char* column) { return QString::fromLatin1(kTimeMsSql).arg(QLatin1String(column)); }

double reportMoney(double v) { return std::round(v * 100.0) / 100.0; }

// A text column as bytes (null for NULL), compared as SQLite compares text.
QByteArray textAt(sqlite3_stmt* st, int col) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return t ? QByteArray(t, sqlite3_column_bytes(st, col)) : QByteArray();
}

// A JSON text column as a document; nothing for NULL, "" or text that is
// not JSON.
QJsonDocument jsonAt(sqlite3_stmt* st, int col) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  const int n = sqlite3_column_bytes(st, col);
  if (!t || n == 0) return {};
  return QJsonDocument::fromJson(QByteArray::fromRawData(t, n));
}

// A JSON value as a number the way SQL arithmetic takes it (true is 1, a
// numeric text its value); absent or null is none.
std::optional<double> numberOf(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Double: return v.toDouble();
    case QJsonValue::Bool: return v.toBool() ? 1.0 : 0.0;
    case QJsonValue::String: return v.toString().trimmed().toDouble();
    case QJsonValue::Null:
    case QJsonValue::Undefined: return std::nullopt;
    default: return 0.0;
  }
}

// A JSON value as text (a name, a group, a picture); null when absent.
QByteArray textOf(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String: return v.toString().toUtf8();
    case QJsonValue::Null:
    case QJsonValue::Undefined: return {};
    case QJsonValue::Object: return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    case QJsonValue::Array: return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    default: return v.toVariant().toString().toUtf8();
  }
}

// The greater of two texts, a null one counting as none (MAX in SQL).
void keepGreater(QByteArray& held, const char* t, int n) {
  if (!t) return;
  const QByteArray v = QByteArray::fromRawData(t, n);
  if (held.isNull() || v > held) held = QByteArray(t, n);
}
void keepGreater(QByteArray& held, const QByteArray& v) {
  if (!v.isNull()) keepGreater(held, v.constData(), int(v.size()));
}

QByteArray asciiLower(QByteArray s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The sales of one split: their revenue and their bills.
struct Sum {
  double revenue = 0;
  qint64 n = 0;
  void add(double amount) {
    revenue += amount;
    ++n;
  }
};

// A split's rows, best revenue first; equal revenues by their key from the
// last, so that a report reads the same each time.
QList<std::pair<QByteArray, Sum>> byRevenue(const QHash<QByteArray, Sum>& sums) {
  QList<std::pair<QByteArray, Sum>> rows;
  rows.reserve(sums.size());
  for (auto it = sums.begin(); it != sums.end(); ++it) rows.append({it.key(), it.value()});
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.second.revenue != b.second.revenue ? a.second.revenue > b.second.revenue : a.first > b.first;
  });
  return rows;
}

}  // namespace

ReportPeriod reportPeriod(const HttpRequest& req, Db& db, const QString& brand) {
  ReportPeriod p;
  p.first = dateOf(req, QStringLiteral("start_date"));
  p.last = dateOf(req, QStringLiteral("end_date"));
  if (p.last < p.first)
    fail(400, QStringLiteral("invalid_range"), QStringLiteral("Query \"end_date\" must not be before \"start_date\""));
  if (p.first.daysTo(p.last) + 1 > kMaxDays)
    fail(400, QStringLiteral("invalid_range"),
         QStringLiteral("Query \"end_date\" must be at most %1 days after \"start_date\"").arg(kMaxDays));
  p.zone = storeZone(db, brand);
  p.fromMs = QDateTime(p.first, QTime(0, 0), p.zone).toMSecsSinceEpoch();
  p.toMs = QDateTime(p.last.addDays(1), QTime(0, 0), p.zone).toMSecsSinceEpoch();
  // Days and hours are counted at the offset the period starts with (stores
  // here keep one offset the whole year).
  p.offsetMs = qint64(p.zone.offsetFromUtc(QDateTime(p.first, QTime(0, 0), p.zone))) * 1000;
  return p;
}

HttpResponse Api::dashboard(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  Db& db = store_.db();
  const ReportPeriod period = reportPeriod(req, db, brand);
  // Today's takings are the cashier's too (the POS's today summary): the
  // store's own today alone is open to a user of the POS.
  const bool todayAlone =
      period.first == period.last && period.first == QDateTime::currentDateTimeUtc().toTimeZone(period.zone).date();
  try {
    requirePermission(u, brand, QStringLiteral("dashboard"));
  } catch (const ApiError&) {
    if (!todayAlone) throw;
    requirePermission(u, brand, QStringLiteral("pos"));
  }
  const QDate first = period.first, last = period.last;
  const QTimeZone zone = period.zone;
  const qint64 fromMs = period.fromMs, toMs = period.toMs, offsetMs = period.offsetMs;

  // One pass over the period's payments in time order, each with its bill
  // and, for a sale, its lines: every sum below is taken from these rows as
  // they come, and each JSON text is read once.
  const QString paidAt = msOf("p.created_at");
  const QString soldSql =
      QStringLiteral("COALESCE(p.status, '') <> 'cancelled' AND COALESCE(o.status, '') <> 'cancelled'");
  enum Col {
    kPayment,
    kPaidMs,
    kAmount,
    kMethod,
    kSold,
    kVatSnapshot,
    kPaymentData,
    kStaff,
    kType,
    kTableLabel,
    kLine,
    kProductId,
    kProductName,
    kQuantity,
    kPrice,
    kLineCancelled,
    kToppings
  };
  const QString scan = QStringLiteral(
                           "SELECT p.rowid, %1, COALESCE(p.total_amount, 0), UPPER(COALESCE(p.payment_method, '')), "
                           "(%2), p.vat_snapshot, p.data, o.staff_id, o.type, o.table_label, i.rowid, i.product_id, "
                           "i.product_name, COALESCE(i.quantity, 1), COALESCE(i.price, 0), i.status = 'cancelled', "
                           "i.toppings_snapshot FROM pai_orders p LEFT JOIN orders o ON o.id = p.order_id "
                           "LEFT JOIN order_items i ON i.order_id = p.order_id AND %2 "
                           "WHERE p.brand_id = ?1 AND %1 >= ?2 AND %1 < ?3 ORDER BY %1, p.id")
                           .arg(paidAt, soldSql);

  Sum all, cancelledPaid;
  double vatSum = 0, preVatSum = 0, vatBearingSum = 0, cashSum = 0, transferSum = 0;
  QHash<qint64, Sum> byDay, byHour;
  QHash<QByteArray, Sum> byMethod, byCashier, byTable;
  // Lines cancelled out of bills that stayed paid: their pieces and value
  // (toppings included).
  double cancelledPieces = 0, cancelledLinesAmount = 0;
  // Items sold, by product (else by their name); toppings by name ("" for
  // none, else "n" and the name).
  struct ItemSum {
    QByteArray lineName;
    bool byProduct = false;
    double qty = 0, revenue = 0;
  };
  struct ToppingSum {
    QByteArray name, group, image;
    double qty = 0, revenue = 0;
  };
  QHash<QByteArray, ItemSum> items;
  QHash<QByteArray, ToppingSum> toppingSums;

  sqlite3_int64 payment = 0;
  bool firstRow = true, sold = false;
  db.eachRow(scan, {brand, fromMs, toMs}, [&](sqlite3_stmt* st) {
    const sqlite3_int64 id = sqlite3_column_int64(st, kPayment);
    if (firstRow || id != payment) {
      firstRow = false;
      payment = id;
      sold = sqlite3_column_int(st, kSold) != 0;
      const double amount = sqlite3_column_double(st, kAmount);
      if (!sold) {
        cancelledPaid.add(amount);
        return;
      }
      all.add(amount);
      // VAT from the payment's snapshot, else from its own data.
      const QJsonObject snapshot = jsonAt(st, kVatSnapshot).object();
      std::optional<QJsonObject> data;
      const auto dataObject = [&]() -> const QJsonObject& {
        if (!data) data = jsonAt(st, kPaymentData).object();
        return *data;
      };
      std::optional<double> vat = numberOf(snapshot.value(QLatin1String("vat_amount")));
      if (!vat) vat = numberOf(dataObject().value(QLatin1String("vat_amount")));
      std::optional<double> preVat = numberOf(snapshot.value(QLatin1String("subtotal_before_vat")));
      if (!preVat) preVat = numberOf(dataObject().value(QLatin1String("subtotal_before_vat")));
      vatSum += vat.value_or(0);
      preVatSum += preVat.value_or(amount - vat.value_or(0));
      if (vat.value_or(0) > 0) vatBearingSum += amount;
      const QByteArray method = textAt(st, kMethod);
      if (method == "CASH") cashSum += amount;
      if (method == "PROMPTPAY" || method == "QR" || method == "TRANSFER") transferSum += amount;
      byMethod[asciiLower(method)].add(amount);
      const QByteArray cashier = sqlite3_column_type(st, kStaff) != SQLITE_NULL
                                     ? textAt(st, kStaff)
                                     : textOf(dataObject().value(QLatin1String("cashier_id")));
      byCashier[cashier].add(amount);
      // Tables by their label; the counter's bills as walk-in, take-away apart.
      const QByteArray type = textAt(st, kType), label = textAt(st, kTableLabel);
      const QByteArray table = type == "takeaway" ? QByteArray("takeaway|กลับบ้าน")
                               : type == "table" || (!label.isEmpty() && label != "Walk-in")
                                   ? "dine_in|" + label
                                   : QByteArray("walkin|walk-in");
      byTable[table].add(amount);
      const qint64 localMs = sqlite3_column_int64(st, kPaidMs) + offsetMs;
      byDay[localMs / kDayMs].add(amount);
      byHour[(localMs / 3600000) % 24].add(amount);
    }
    if (!sold || sqlite3_column_type(st, kLine) == SQLITE_NULL) return;

    // A line of a sale.
    const double qty = sqlite3_column_double(st, kQuantity), price = sqlite3_column_double(st, kPrice);
    const bool cancelledLine = sqlite3_column_int(st, kLineCancelled) != 0;
    QJsonArray toppingList;
    const auto* toppingsText = reinterpret_cast<const char*>(sqlite3_column_text(st, kToppings));
    if (toppingsText && qstrcmp(toppingsText, "[]") != 0) toppingList = jsonAt(st, kToppings).array();
    if (cancelledLine) {
      double withToppings = price;
      for (const QJsonValue& t : toppingList)
        withToppings += numberOf(t[QLatin1String("price")]).value_or(0) * numberOf(t[QLatin1String("qty")]).value_or(1);
      cancelledPieces += qty;
      cancelledLinesAmount += qty * withToppings;
      return;
    }
    const bool byProduct = sqlite3_column_type(st, kProductId) != SQLITE_NULL;
    const int keyCol = byProduct ? kProductId : kProductName;
    const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(st, keyCol));
    const QByteArray key = keyText ? QByteArray::fromRawData(keyText, sqlite3_column_bytes(st, keyCol)) : QByteArray();
    auto it = items.find(key);
    if (it == items.end()) it = items.insert(QByteArray(key.constData(), key.size()), {});
    it->byProduct = it->byProduct || byProduct;
    keepGreater(it->lineName, reinterpret_cast<const char*>(sqlite3_column_text(st, kProductName)),
                sqlite3_column_bytes(st, kProductName));
    it->qty += qty;
    it->revenue += qty * price;
    for (const QJsonValue& v : toppingList) {
      if (!v.isObject()) continue;
      const QJsonObject t = v.toObject();
      const QByteArray name = textOf(t.value(QLatin1String("name")));
      ToppingSum& sum = toppingSums[name.isNull() ? QByteArray("") : "n" + name];
      sum.name = name;
      keepGreater(sum.group, textOf(t.value(QLatin1String("group_name"))));
      keepGreater(sum.image, textOf(t.value(QLatin1String("image_url"))));
      const double times = numberOf(t.value(QLatin1String("qty"))).value_or(1) * qty;
      sum.qty += times;
      sum.revenue += numberOf(t.value(QLatin1String("price"))).value_or(0) * times;
    }
  });

  const qint64 orders = all.n;
  const double revenue = reportMoney(all.revenue);
  const double vat = reportMoney(vatSum);
  const double preVat = reportMoney(preVatSum);
  // The sales of the bills that carry VAT: VAT is rounded per bill, so the
  // VAT sum alone cannot tell an all-VAT period from one with a few bills
  // without it.
  const double vatBearing = reportMoney(vatBearingSum);
  const double cash = reportMoney(cashSum);
  const double transfer = reportMoney(transferSum);

  // Bills cancelled whole: the cancelled payments above, and orders
  // cancelled before they were paid.
  const QString voidedAt = msOf("o.created_at");
  const QVariantMap unpaid = db.one(
      QStringLiteral("SELECT COUNT(*) AS n, SUM(COALESCE(o.total_price, 0)) AS amount FROM orders o WHERE "
                     "o.brand_id = ?1 AND o.status = 'cancelled' AND %1 >= ?2 AND %1 < ?3 AND "
                     "COALESCE(o.cancel_reason, '') NOT LIKE 'merged:%' AND NOT EXISTS (SELECT 1 FROM pai_orders x "
                     "WHERE x.order_id = o.id)")
          .arg(voidedAt),
      {brand, fromMs, toMs});
  const qint64 cancelledBills = cancelledPaid.n + unpaid.value("n").toLongLong();
  const double cancelledBillsAmount = reportMoney(cancelledPaid.revenue + unpaid.value("amount").toDouble());
  const qint64 cancelledItems = qRound64(cancelledPieces);
  const double cancelledItemsAmount = reportMoney(cancelledLinesAmount);
  const QJsonObject cancellation{{"cancelledBillsCount", cancelledBills},
                                 {"cancelledBillsAmount", cancelledBillsAmount},
                                 {"cancelledItemsCount", cancelledItems},
                                 {"cancelledItemsAmount", cancelledItemsAmount},
                                 {"totalCancelledAmount", reportMoney(cancelledBillsAmount + cancelledItemsAmount)}};

  // Every day of the period up to today, with or without sales.
  const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(zone).date();
  const QDate chartEnd = last > today && first <= today ? today : last;
  const QDate epoch(1970, 1, 1);
  QJsonArray chart;
  for (QDate d = first; d <= chartEnd; d = d.addDays(1)) {
    const Sum day = byDay.value(epoch.daysTo(d));
    chart.append(QJsonObject{{"report_date", d.toString(QStringLiteral("yyyy-MM-dd"))},
                             {"total_revenue", reportMoney(day.revenue)},
                             {"total_orders", day.n}});
  }

  QList<qint64> hours = byHour.keys();
  std::sort(hours.begin(), hours.end());
  QJsonArray hourly;
  for (qint64 h : hours)
    hourly.append(
        QJsonObject{{"hour", h}, {"revenue", reportMoney(byHour.value(h).revenue)}, {"orders", byHour.value(h).n}});

  QJsonArray payments;
  for (const auto& [method, sum] : byRevenue(byMethod))
    payments.append(
        QJsonObject{{"method", QString::fromUtf8(method)}, {"revenue", reportMoney(sum.revenue)}, {"orders", sum.n}});

  QJsonArray tables;
  for (const auto& [key, sum] : byRevenue(byTable)) {
    const QString k = QString::fromUtf8(key);
    tables.append(QJsonObject{{"table", k.section(QLatin1Char('|'), 1)},
                              {"type", k.section(QLatin1Char('|'), 0, 0)},
                              {"revenue", reportMoney(sum.revenue)},
                              {"orders", sum.n}});
  }

  QHash<QString, QString> names;
  for (const QVariantMap& r : db.query(QStringLiteral("SELECT id, full_name FROM users")))
    names.insert(r.value("id").toString(), r.value("full_name").toString());
  QJsonArray cashiers;
  for (const auto& [key, sum] : byRevenue(byCashier)) {
    const QString id = QString::fromUtf8(key);
    QJsonObject row{{"revenue", reportMoney(sum.revenue)}, {"orders", sum.n}};
    if (!names.value(id).isEmpty()) row.insert("name", names.value(id));
    if (!id.isEmpty()) row.insert("id", id);
    cashiers.append(row);
  }

  // Menu items sold (lines not cancelled), best revenue first, named as the
  // store's product is named now. The full lists carry at most
  // "report-list-rows" rows; the counts and the items sold below cover
  // every item.
  struct Catalogued {
    QByteArray name, image;
  };
  QHash<QByteArray, Catalogued> catalogue;
  db.eachRow(QStringLiteral("SELECT id, name, image_url FROM products WHERE brand_id = ?1"), {brand},
             [&](sqlite3_stmt* st) {
               catalogue.insert(textAt(st, 0), {textAt(st, 1), textAt(st, 2)});
             });
  struct ItemRow {
    QByteArray id, name, image;
    double qty, revenue;
  };
  std::vector<ItemRow> itemRows;
  itemRows.reserve(size_t(items.size()));
  for (auto it = items.begin(); it != items.end(); ++it) {
    const Catalogued* product = nullptr;
    if (it->byProduct) {
      const auto found = catalogue.constFind(it.key());
      if (found != catalogue.constEnd()) product = &found.value();
    }
    ItemRow row{it->byProduct ? it.key() : QByteArray(), it->lineName, {}, it->qty, it->revenue};
    if (product && !product->name.isNull()) row.name = product->name;
    if (product) row.image = product->image;
    itemRows.push_back(std::move(row));
  }
  std::sort(itemRows.begin(), itemRows.end(), [](const ItemRow& a, const ItemRow& b) {
    if (a.revenue != b.revenue) return a.revenue > b.revenue;
    if (a.qty != b.qty) return a.qty > b.qty;
    return a.name.isNull() != b.name.isNull() ? a.name.isNull() : a.name < b.name;
  });
  QJsonArray products;
  qint64 itemsSold = 0;
  for (const ItemRow& r : itemRows) {
    const qint64 qty = qRound64(r.qty);
    QJsonObject row{{"name", QString::fromUtf8(r.name)}, {"qty", qty}, {"revenue", reportMoney(r.revenue)}};
    if (!r.id.isEmpty()) row.insert("id", QString::fromUtf8(r.id));
    if (!r.image.isEmpty()) row.insert("image_url", QString::fromUtf8(r.image));
    itemsSold += qty;
    products.append(row);
  }

  // Toppings of those lines, most ordered first.
  std::vector<ToppingSum> toppingRows;
  toppingRows.reserve(size_t(toppingSums.size()));
  for (const ToppingSum& t : std::as_const(toppingSums)) toppingRows.push_back(t);
  std::sort(toppingRows.begin(), toppingRows.end(), [](const ToppingSum& a, const ToppingSum& b) {
    if (a.qty != b.qty) return a.qty > b.qty;
    if (a.revenue != b.revenue) return a.revenue > b.revenue;
    return a.name.isNull() != b.name.isNull() ? a.name.isNull() : a.name < b.name;
  });
  QJsonArray toppings;
  for (const ToppingSum& t : toppingRows) {
    QJsonObject row{{"name", QString::fromUtf8(t.name)},
                    {"groupName", QString::fromUtf8(t.group)},
                    {"qty", qRound64(t.qty)},
                    {"revenue", reportMoney(t.revenue)}};
    if (!t.image.isEmpty()) row.insert("image_url", QString::fromUtf8(t.image));
    toppings.append(row);
  }
  const qint64 productCount = products.size(), toppingCount = toppings.size();
  const auto firstRows = [](const QJsonArray& rows, qint64 n) {
    return QJsonArray::fromVariantList(rows.toVariantList().mid(0, qsizetype(n)));
  };
  const QJsonObject summary{{"totalRevenue", revenue},
                            {"total_revenue", revenue},
                            {"totalOrders", orders},
                            {"total_orders", orders},
                            {"vatAmount", vat},
                            {"vat_amount", vat},
                            {"subtotalBeforeVat", preVat},
                            {"subtotal_before_vat", preVat},
                            {"vatBearingRevenue", vatBearing},
                            {"vat_bearing_revenue", vatBearing},
                            {"totalCash", cash},
                            {"total_cash", cash},
                            {"totalTransfer", transfer},
                            {"total_transfer", transfer},
                            {"totalItemsSold", itemsSold},
                            {"total_items_sold", itemsSold},
                            {"productCount", productCount},
                            {"product_count", productCount},
                            {"toppingCount", toppingCount},
                            {"topping_count", toppingCount},
                            {"cancellationStats", cancellation}};
  const QJsonObject data{
      {"summary", summary},
      {"chartData", chart},
      {"topProducts", firstRows(products, kTopRows)},
      {"allProducts", productCount > limits_.reportListRows ? firstRows(products, limits_.reportListRows) : products},
      {"topToppings", firstRows(toppings, kTopRows)},
      {"allToppings", toppingCount > limits_.reportListRows ? firstRows(toppings, limits_.reportListRows) : toppings},
      {"hourlySales", hourly},
      {"paymentStats", payments},
      {"tableStats", tables},
      {"cashierStats", cashiers},
      {"cancellationStats", cancellation}};
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", data}});
}

void Api::dashboardRoute(const HttpRequest& req, Respond respond) {
  HttpResponse answer = dashboard(req);
  // Admin switch "dashboard-hold N MS": the next N answers wait MS ms, so a
  // test can let a newer request overtake an older one.
  const int held = store_.setting(QStringLiteral("dashboard_hold_answers"), QStringLiteral("0")).toInt();
  if (held > 0) {
    store_.setSetting(QStringLiteral("dashboard_hold_answers"), QString::number(held - 1));
    const int ms = store_.setting(QStringLiteral("dashboard_hold_ms"), QStringLiteral("0")).toInt();
    QTimer::singleShot(ms, [respond, answer] { respond(answer); });
    return;
  }
  respond(answer);
}

}  // namespace qvs
