// "/dashboard": a store's sales report for a period of calendar days, summed
// from its payments, their orders and their lines. A sale is a payment that
// was not cancelled, of an order that was not cancelled; a bill cancelled
// whole is a cancelled payment, or an order cancelled before anyone paid it
// (a bill merged into another is neither). Every sum runs in SQLite over the
// receipt indexes by store and time, so a longer period costs the rows it
// holds and no more.
#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QTimeZone>
#include <QTimer>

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

// A JSON text column read in SQL only when it holds JSON.
QString jsonNumber(const char* column, const char* path) {
  return QStringLiteral("(CASE WHEN json_valid(%1) THEN json_extract(%1, '%2') END)")
      .arg(QLatin1String(column), QLatin1String(path));
}

// The toppings of a line as rows of json_each (nothing for a text that is
// not a JSON list).
QString toppingsOf(const char* column) {
  return QStringLiteral("json_each(CASE WHEN json_valid(%1) AND json_type(%1) = 'array' THEN %1 ELSE '[]' END)")
      .arg(QLatin1String(column));
}

// The value of a line: its unit price with its toppings, times its quantity.
QString lineValue(const char* alias) {
  const QString a = QLatin1String(alias);
  return QStringLiteral(
             "(COALESCE(%1.quantity, 1) * (COALESCE(%1.price, 0) + COALESCE((SELECT SUM(COALESCE(json_extract(t.value, "
             "'$.price'), 0) * COALESCE(json_extract(t.value, '$.qty'), 1)) FROM %2 t), 0)))")
      .arg(a, toppingsOf(qPrintable(a + QStringLiteral(".toppings_snapshot"))));
}

double reportMoney(double v) { return std::round(v * 100.0) / 100.0; }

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
  const QVariantList binds{brand, fromMs, toMs, offsetMs};

  const QString paidAt = msOf("p.created_at");
  const QString sold = QStringLiteral(
                           "WITH sold AS (SELECT p.id AS id, p.order_id AS order_id, COALESCE(p.total_amount, 0) AS "
                           "amount, UPPER(COALESCE(p.payment_method, '')) AS method, %1 AS vat, %2 AS pre_vat, "
                           "%3 + ?4 AS local_ms, o.table_label AS table_label, o.type AS type, "
                           "COALESCE(o.staff_id, %4) AS cashier FROM pai_orders p LEFT JOIN orders o ON o.id = "
                           "p.order_id WHERE p.brand_id = ?1 AND %3 >= ?2 AND %3 < ?3 AND COALESCE(p.status, '') <> "
                           "'cancelled' AND COALESCE(o.status, '') <> 'cancelled') ")
                           .arg(QStringLiteral("COALESCE(%1, %2, 0)")
                                    .arg(jsonNumber("p.vat_snapshot", "$.vat_amount"),
                                         jsonNumber("p.data", "$.vat_amount")),
                                QStringLiteral("COALESCE(%1, %2)")
                                    .arg(jsonNumber("p.vat_snapshot", "$.subtotal_before_vat"),
                                         jsonNumber("p.data", "$.subtotal_before_vat")),
                                paidAt, jsonNumber("p.data", "$.cashier_id"));
  const auto q = [&](const QString& tail) { return db.query(sold + tail, binds); };

  // The sales summed in SQLite, one split at a time (each query computes
  // only the columns it reads, and hands back a few rows).
  struct Sum {
    double revenue = 0;
    qint64 n = 0;
  };
  const auto sums = [&](const QString& key) {
    QList<std::pair<QString, Sum>> rows;
    for (const QVariantMap& r : q(QStringLiteral("SELECT %1 AS k, SUM(amount) AS revenue, COUNT(*) AS n FROM sold "
                                                 "GROUP BY 1 ORDER BY 2 DESC")
                                      .arg(key)))
      rows.append({r.value("k").toString(), Sum{r.value("revenue").toDouble(), r.value("n").toLongLong()}});
    return rows;
  };
  const QVariantMap totals =
      q(QStringLiteral("SELECT COUNT(*) AS n, SUM(amount) AS revenue, SUM(vat) AS vat, "
                       "SUM(COALESCE(pre_vat, amount - vat)) AS pre_vat, "
                       "SUM(CASE WHEN vat > 0 THEN amount ELSE 0 END) AS vat_bearing, "
                       "SUM(CASE WHEN method = 'CASH' THEN amount ELSE 0 END) AS cash, "
                       "SUM(CASE WHEN method IN ('PROMPTPAY', 'QR', 'TRANSFER') THEN amount ELSE 0 END) AS transfer "
                       "FROM sold"))
          .value(0);
  Sum all{totals.value("revenue").toDouble(), totals.value("n").toLongLong()};
  const double vatSum = totals.value("vat").toDouble(), preVatSum = totals.value("pre_vat").toDouble();
  // The sales of the bills that carry VAT: VAT is rounded per bill, so the
  // VAT sum alone cannot tell an all-VAT period from one with a few bills
  // without it.
  const double vatBearing = reportMoney(totals.value("vat_bearing").toDouble());
  const Sum cashSum{totals.value("cash").toDouble(), 0}, transferSum{totals.value("transfer").toDouble(), 0};
  QHash<qint64, Sum> byDay, byHour;
  for (const auto& [k, v] : sums(QStringLiteral("local_ms / %1").arg(kDayMs))) byDay.insert(k.toLongLong(), v);
  for (const auto& [k, v] : sums(QStringLiteral("(local_ms / 3600000) % 24"))) byHour.insert(k.toLongLong(), v);
  const auto byMethod = sums(QStringLiteral("LOWER(method)"));
  const auto byCashier = sums(QStringLiteral("cashier"));
  QList<std::pair<std::pair<QString, QString>, Sum>> byTable;
  for (const auto& [k, v] : sums(QStringLiteral(
           "CASE WHEN type = 'takeaway' THEN 'takeaway|กลับบ้าน' WHEN type = 'table' OR (COALESCE(table_label, '') "
           "<> '' AND table_label <> 'Walk-in') THEN 'dine_in|' || COALESCE(table_label, '') ELSE 'walkin|walk-in' "
           "END")))
    byTable.append({{k.section(QLatin1Char('|'), 0, 0), k.section(QLatin1Char('|'), 1)}, v});
  const qint64 orders = all.n;
  const double revenue = reportMoney(all.revenue);
  const double vat = reportMoney(vatSum);
  const double preVat = reportMoney(preVatSum);
  const double cash = reportMoney(cashSum.revenue);
  const double transfer = reportMoney(transferSum.revenue);

  // Bills cancelled whole: cancelled payments, and orders cancelled before
  // they were paid.
  const QString voidedAt = msOf("o.created_at");
  const QVariantMap cb = db.one(
      QStringLiteral("SELECT COUNT(*) AS n, SUM(amount) AS amount FROM ("
                     "SELECT COALESCE(p.total_amount, 0) AS amount FROM pai_orders p LEFT JOIN orders o ON o.id = "
                     "p.order_id WHERE p.brand_id = ?1 AND %1 >= ?2 AND %1 < ?3 AND (COALESCE(p.status, '') = "
                     "'cancelled' OR COALESCE(o.status, '') = 'cancelled') "
                     "UNION ALL SELECT COALESCE(o.total_price, 0) FROM orders o WHERE o.brand_id = ?1 AND "
                     "o.status = 'cancelled' AND %2 >= ?2 AND %2 < ?3 AND COALESCE(o.cancel_reason, '') NOT LIKE "
                     "'merged:%' AND NOT EXISTS (SELECT 1 FROM pai_orders x WHERE x.order_id = o.id))")
          .arg(paidAt, voidedAt),
      {brand, fromMs, toMs});
  // Lines cancelled out of bills that stayed paid.
  const QVariantMap ci =
      q(QStringLiteral("SELECT SUM(COALESCE(i.quantity, 1)) AS n, SUM(%1) AS amount FROM sold s JOIN order_items i "
                       "ON i.order_id = s.order_id WHERE i.status = 'cancelled'")
            .arg(lineValue("i")))
          .value(0);
  const qint64 cancelledBills = cb.value("n").toLongLong();
  const double cancelledBillsAmount = reportMoney(cb.value("amount").toDouble());
  const qint64 cancelledItems = ci.value("n").toLongLong();
  const double cancelledItemsAmount = reportMoney(ci.value("amount").toDouble());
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
    hourly.append(QJsonObject{
        {"hour", h}, {"revenue", reportMoney(byHour.value(h).revenue)}, {"orders", byHour.value(h).n}});

  QJsonArray payments;
  for (const auto& [method, sum] : byMethod)
    payments.append(QJsonObject{{"method", method}, {"revenue", reportMoney(sum.revenue)}, {"orders", sum.n}});

  // Tables by their label; the counter's bills as walk-in, take-away apart.
  QJsonArray tables;
  for (const auto& [key, sum] : byTable)
    tables.append(QJsonObject{
        {"table", key.second}, {"type", key.first}, {"revenue", reportMoney(sum.revenue)}, {"orders", sum.n}});

  QHash<QString, QString> names;
  for (const QVariantMap& r : db.query(QStringLiteral("SELECT id, full_name FROM users")))
    names.insert(r.value("id").toString(), r.value("full_name").toString());
  QJsonArray cashiers;
  for (const auto& [id, sum] : byCashier) {
    QJsonObject row{{"revenue", reportMoney(sum.revenue)}, {"orders", sum.n}};
    if (!names.value(id).isEmpty()) row.insert("name", names.value(id));
    if (!id.isEmpty()) row.insert("id", id);
    cashiers.append(row);
  }

  // Menu items sold (lines not cancelled), best revenue first. The full
  // lists carry at most "report-list-rows" rows; the counts and the items
  // sold below cover every item.
  QJsonArray products;
  qint64 itemsSold = 0;
  for (const QVariantMap& r : q(QStringLiteral(
           "SELECT i.product_id AS id, COALESCE(MAX(pr.name), MAX(i.product_name)) AS name, MAX(pr.image_url) AS "
           "image_url, SUM(COALESCE(i.quantity, 1)) AS qty, SUM(COALESCE(i.quantity, 1) * COALESCE(i.price, 0)) AS "
           "revenue FROM sold s JOIN order_items i ON i.order_id = s.order_id LEFT JOIN products pr ON pr.id = "
           "i.product_id AND pr.brand_id = ?1 WHERE COALESCE(i.status, '') <> 'cancelled' "
           "GROUP BY COALESCE(i.product_id, i.product_name) ORDER BY 5 DESC, 4 DESC, 2"))) {
    QJsonObject row{{"name", r.value("name").toString()},
                    {"qty", r.value("qty").toLongLong()},
                    {"revenue", reportMoney(r.value("revenue").toDouble())}};
    if (!r.value("id").toString().isEmpty()) row.insert("id", r.value("id").toString());
    if (!r.value("image_url").toString().isEmpty()) row.insert("image_url", r.value("image_url").toString());
    itemsSold += r.value("qty").toLongLong();
    products.append(row);
  }

  // Toppings of those lines, most ordered first.
  QJsonArray toppings;
  for (const QVariantMap& r : q(QStringLiteral(
           "SELECT json_extract(t.value, '$.name') AS name, MAX(json_extract(t.value, '$.group_name')) AS grp, "
           "MAX(json_extract(t.value, '$.image_url')) AS image_url, "
           "SUM(COALESCE(json_extract(t.value, '$.qty'), 1) * COALESCE(i.quantity, 1)) AS qty, "
           "SUM(COALESCE(json_extract(t.value, '$.price'), 0) * COALESCE(json_extract(t.value, '$.qty'), 1) * "
           "COALESCE(i.quantity, 1)) AS revenue FROM sold s JOIN order_items i ON i.order_id = s.order_id, %1 t "
           "WHERE COALESCE(i.status, '') <> 'cancelled' AND json_type(t.value) = 'object' GROUP BY 1 "
           "ORDER BY 4 DESC, 5 DESC, 1")
           .arg(toppingsOf("i.toppings_snapshot")))) {
    QJsonObject row{{"name", r.value("name").toString()},
                    {"groupName", r.value("grp").toString()},
                    {"qty", r.value("qty").toLongLong()},
                    {"revenue", reportMoney(r.value("revenue").toDouble())}};
    if (!r.value("image_url").toString().isEmpty()) row.insert("image_url", r.value("image_url").toString());
    toppings.append(row);
  }

  const qint64 productCount = products.size(), toppingCount = toppings.size();
  const auto firstRows = [](const QJsonArray& rows, qint64 n) {
    return QJsonArray::fromVariantList(rows.toVariantList().mid(0, qsizetype(n)));
  };
  const QJsonObject summary{{"totalRevenue", revenue},       {"total_revenue", revenue},
                            {"totalOrders", orders},         {"total_orders", orders},
                            {"vatAmount", vat},              {"vat_amount", vat},
                            {"subtotalBeforeVat", preVat},   {"subtotal_before_vat", preVat},
                            {"vatBearingRevenue", vatBearing}, {"vat_bearing_revenue", vatBearing},
                            {"totalCash", cash},             {"total_cash", cash},
                            {"totalTransfer", transfer},     {"total_transfer", transfer},
                            {"totalItemsSold", itemsSold},   {"total_items_sold", itemsSold},
                            {"productCount", productCount},  {"product_count", productCount},
                            {"toppingCount", toppingCount},  {"topping_count", toppingCount},
                            {"cancellationStats", cancellation}};
  const QJsonObject data{{"summary", summary},
                         {"chartData", chart},
                         {"topProducts", firstRows(products, kTopRows)},
                         {"allProducts", productCount > limits_.reportListRows
                                             ? firstRows(products, limits_.reportListRows)
                                             : products},
                         {"topToppings", firstRows(toppings, kTopRows)},
                         {"allToppings", toppingCount > limits_.reportListRows
                                             ? firstRows(toppings, limits_.reportListRows)
                                             : toppings},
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
