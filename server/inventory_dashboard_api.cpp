// "/inventory/dashboard": the dashboard's two stock reports of a period.
// "products": the store's barcode goods (their stock column) and the sales of
// those goods in the period. "ingredients": the ingredient balances and the
// movements of the period (recipe consumption, waste, receipts), with the
// consumption split by the product that used it. Ingredients carry no price
// here, so their values are 0.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "ingredients.h"
#include "report_period.h"
#include "store.h"

namespace qvs {

namespace {

// A good at or under this stock counts as low when it names no minimum.
constexpr double kDefaultRetailMinimum = 5;

// Rounds to 1/unit steps, halves away from zero: with unit 100, 2.346 becomes 234.6, then 235,
// then 2.35.
double invRound(double v, double unit = 100.0) { return std::round(v * unit) / unit; }

// Quantities as JSON: whole values as integers.
QJsonValue invQuantity(double v) {
  // Three decimals are kept, so 0.0004 goes out as the integer 0 while 1.5 stays a double. The
  // 9e15 bound is below 2^53, where a double still holds whole numbers exactly, and keeps the cast
  // inside qint64.
  const double r = invRound(v, 1000.0);
  if (r == std::floor(r) && std::abs(r) < 9e15) return QJsonValue(qint64(r));
  return QJsonValue(r);
}

// Baht to the satang.
double invMoney(double v) { return invRound(v, 100.0); }

// Puts a column into the shared time expression and returns SQL text, not a value. The column is
// pasted in as it stands, so pass only literals from the code.
QString invMs(const char* column) { return QString::fromLatin1(kTimeMsSql).arg(QLatin1String(column)); }

// Reads the table's column list from SQLite. A table that does not exist gives no rows and so
// false, the same answer as a missing column. A table name cannot be bound, so it is pasted into
// the statement and must be a literal.
bool hasColumn(Db& db, const QString& table, const QString& column) {
  for (const QVariantMap& r : db.query(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
    if (r.value("name").toString() == column) return true;
  return false;
}

// Every day of the period up to today (a period in the future lists its days).
QList<QDate> invDays(const ReportPeriod& p) {
  // Today is taken in the period's own time zone: at 18:00 UTC on 1 May a store at UTC+7 is
  // already in 2 May.
  const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(p.zone).date();
  // The end is cut only when today lies inside the period: for 1 to 31 May seen on 10 May the list
  // stops at the 10th. A past period ends before today anyway, and a wholly future one keeps its
  // last day.
  const QDate end = p.last > today && p.first <= today ? today : p.last;
  QList<QDate> days;
  for (QDate d = p.first; d <= end; d = d.addDays(1)) days.append(d);
  return days;
}

// Days since 1970-01-01, so 3 January 1970 is 2. It must equal the day number the queries compute
// as (time + offset) / kDayMs, because the trends look their sums up by this key.
qint64 invDayKey(const QDate& d) { return QDate(1970, 1, 1).daysTo(d); }

// The CREATE leaves min_stock out on purpose of order: the column check after it then serves a
// table just made and one made earlier alike. The table has to exist before the ALTER, and a
// second run changes nothing.
void ensureRetailMinimumColumn(Db& db) {
  db.exec(
      QStringLiteral("CREATE TABLE IF NOT EXISTS retail_details (product_id TEXT PRIMARY KEY REFERENCES "
                     "products(id), cost_price REAL DEFAULT 0, stock REAL DEFAULT 0, description TEXT)"));
  if (!hasColumn(db, QStringLiteral("retail_details"), QStringLiteral("min_stock")))
    db.exec(QStringLiteral("ALTER TABLE retail_details ADD COLUMN min_stock REAL"));
}

// Stock figures and low stock alerts show the stock as it is now, whatever the period; only the
// sales, the best sellers and the trend are bound to it. The column is ensured first because the
// stock queries read min_stock.
QJsonObject productsReport(Db& db, const QString& brand, const ReportPeriod& p) {
  ensureRetailMinimumColumn(db);
  // A minimum of 0 counts as none given, so the default steps in: with min_stock 0 a stock of 4 is
  // low, with min_stock 3 it is not. Both the count and the alert list use this one expression,
  // which keeps their limits the same.
  const QString minimum = QStringLiteral("COALESCE(NULLIF(d.min_stock, 0), %1)").arg(kDefaultRetailMinimum);
  // The two-argument MAX lifts a negative stock to 0, so oversold goods do not lower the items or
  // the value. The value uses the cost price and falls back to the selling price: stock 3, cost 0,
  // price 20 adds 60. A good at 0 or less counts as out and not as low, so the two counts never
  // overlap. With no goods the sums are null and read as 0 below.
  const QVariantMap stock = db.one(
      QStringLiteral("SELECT COUNT(*) AS goods, SUM(MAX(COALESCE(d.stock, 0), 0)) AS items, "
                     "SUM(MAX(COALESCE(d.stock, 0), 0) * COALESCE(NULLIF(d.cost_price, 0), p.price, 0)) AS value, "
                     "SUM(CASE WHEN COALESCE(d.stock, 0) <= 0 THEN 1 ELSE 0 END) AS out_n, "
                     "SUM(CASE WHEN COALESCE(d.stock, 0) > 0 AND d.stock <= %1 THEN 1 ELSE 0 END) AS low_n "
                     "FROM products p JOIN retail_details d ON d.product_id = p.id "
                     "WHERE p.brand_id = ? AND p.item_type = 'retail'")
          .arg(minimum),
      {brand});

  // Lines of goods sold: paid, not cancelled, of bills not cancelled.
  const QString sold = QStringLiteral(
                           "WITH sold AS (SELECT i.product_id AS product_id, COALESCE(i.quantity, 1) AS qty, "
                           "COALESCE(i.quantity, 1) * COALESCE(i.price, 0) AS revenue, (%1 + ?4) / %2 AS day "
                           "FROM pai_orders pay LEFT JOIN orders o ON o.id = pay.order_id JOIN order_items i ON "
                           "i.order_id = pay.order_id JOIN products g ON g.id = i.product_id AND g.brand_id = ?1 AND "
                           "g.item_type = 'retail' WHERE pay.brand_id = ?1 AND %1 >= ?2 AND %1 < ?3 AND "
                           "COALESCE(pay.status, '') <> 'cancelled' AND COALESCE(o.status, '') <> 'cancelled' AND "
                           "COALESCE(i.status, '') <> 'cancelled') ")
                           .arg(invMs("pay.created_at"))
                           .arg(ReportPeriod::kDayMs);
  // Bound by number in the queries built on sold: ?1 brand, ?2 start (included), ?3 end
  // (excluded), ?4 zone offset. The offset is added before the division so that days break at
  // local midnight: 18:00 UTC on 1 January 1970 is 64,800,000 ms, plus 25,200,000 for UTC+7 is
  // 90,000,000, which falls in day 1, 2 January.
  const QVariantList binds{brand, p.fromMs, p.toMs, p.offsetMs};
  // sold is only the WITH part; each query appends its own SELECT and passes the same binds, so
  // totals, best sellers and trend rest on the same lines. A payment without an order row still
  // counts, as the missing status is read as not cancelled.
  const QVariantMap totals =
      db.one(sold + QStringLiteral("SELECT SUM(qty) AS qty, SUM(revenue) AS revenue FROM sold"), binds);

  // Every good sold in the period is listed, with no cut-off.
  QJsonArray top;
  // ORDER BY goes by position: quantity, then revenue, both falling, then name. Moving a selected
  // column changes the sort. MAX with one argument is the aggregate here, not a clamp, so a
  // negative stock is shown as it is; a good without a details row shows 0.
  for (const QVariantMap& r : db.query(
           sold + QStringLiteral("SELECT s.product_id AS id, MAX(g.name) AS name, MAX(g.image_url) AS image_url, "
                                 "SUM(s.qty) AS qty, SUM(s.revenue) AS revenue, MAX(COALESCE(d.stock, 0)) AS stock "
                                 "FROM sold s JOIN products g ON g.id = s.product_id LEFT JOIN retail_details d ON "
                                 "d.product_id = s.product_id GROUP BY s.product_id ORDER BY 4 DESC, 5 DESC, 2"),
           binds)) {
    QJsonObject row{{"product_id", r.value("id").toString()},
                    {"name", r.value("name").toString()},
                    {"quantity", invQuantity(r.value("qty").toDouble())},
                    {"revenue", invRound(r.value("revenue").toDouble())},
                    {"current_stock", invQuantity(r.value("stock").toDouble())}};
    // The key is left out when there is no image, so readers must expect it to be missing.
    if (!r.value("image_url").toString().isEmpty()) row.insert("image_url", r.value("image_url").toString());
    top.append(row);
  }

  // Holds only days that had sales, keyed by day number, with quantity first and revenue second.
  QHash<qint64, std::pair<double, double>> byDay;
  for (const QVariantMap& r : db.query(
           sold + QStringLiteral("SELECT day, SUM(qty) AS qty, SUM(revenue) AS revenue FROM sold GROUP BY day"), binds))
    byDay.insert(r.value("day").toLongLong(), {r.value("qty").toDouble(), r.value("revenue").toDouble()});
  QJsonArray trend;
  // Walking the calendar rather than the rows fills the gaps: a day without sales gets the default
  // pair and goes out as 0 and 0.
  for (const QDate& d : invDays(p)) {
    const auto day = byDay.value(invDayKey(d));
    trend.append(QJsonObject{{"date", d.toString(QStringLiteral("yyyy-MM-dd"))},
                             {"sold_qty", invQuantity(day.first)},
                             {"revenue", invRound(day.second)}});
  }

  // Goods that are out of stock are listed here too, though low_stock_count leaves them out: with
  // one good at 0 and one at 2 under a minimum of 5, the count is 1 and the list holds both. The
  // lowest stock comes first, then by name.
  QJsonArray low;
  for (const QVariantMap& r :
       db.query(QStringLiteral("SELECT p.id, p.name, p.image_url, COALESCE(d.stock, 0) AS stock, %1 AS minimum "
                               "FROM products p JOIN retail_details d ON d.product_id = p.id WHERE p.brand_id = ? AND "
                               "p.item_type = 'retail' AND COALESCE(d.stock, 0) <= %1 ORDER BY 4, p.name")
                    .arg(minimum),
                {brand})) {
    QJsonObject row{{"product_id", r.value("id").toString()},
                    {"name", r.value("name").toString()},
                    {"current_stock", invQuantity(r.value("stock").toDouble())},
                    {"minimum_stock", invQuantity(r.value("minimum").toDouble())}};
    if (!r.value("image_url").toString().isEmpty()) row.insert("image_url", r.value("image_url").toString());
    low.append(row);
  }

  const QJsonObject summary{{"total_inventory_value", invRound(stock.value("value").toDouble())},
                            {"total_inventory_items", invQuantity(stock.value("items").toDouble())},
                            {"total_sold_units", invQuantity(totals.value("qty").toDouble())},
                            {"total_sold_revenue", invRound(totals.value("revenue").toDouble())},
                            {"low_stock_count", stock.value("low_n").toLongLong()},
                            {"out_of_stock_count", stock.value("out_n").toLongLong()}};
  return QJsonObject{{"success", true},
                     {"summary", summary},
                     {"top_selling_products", top},
                     {"daily_sales_trend", trend},
                     {"low_stock_alerts", low}};
}

// Filled by position from the ingredient query, so the order of the fields is part of its use. A
// lookup of an unknown id yields one with empty texts and zeros, which the code below relies on
// instead of testing each time.
struct InvIngredient {
  QString id, name, unit, category, image;
  double onHand = 0, minimum = 0;
};

// The common start of each ingredient object in the answer; callers add their own figures to it.
// Category and image are left out when empty.
QJsonObject ingredientEntry(const InvIngredient& i) {
  QJsonObject o{{"ingredient_id", i.id}, {"name", i.name}, {"base_unit", i.unit}};
  if (!i.category.isEmpty()) o.insert("category", i.category);
  if (!i.image.isEmpty()) o.insert("image_url", i.image);
  return o;
}

// Loads the live ingredients, sums the period's movements, prices them, then builds each list from
// those maps. Stock on hand, its value and the low list are as of now; consumption, waste and
// receipts belong to the period.
QJsonObject ingredientsReport(Db& db, const QString& brand, const ReportPeriod& p) {
  ensureIngredientTables(db);
  // The hash serves lookups but has no order of its own; order keeps the ids by name. The
  // consumed, waste and low lists start from it and use a stable sort, so equal entries stay in
  // name order.
  QHash<QString, InvIngredient> all;
  QList<QString> order;
  for (const QVariantMap& r : db.query(
           QStringLiteral("SELECT i.id, i.name, i.image_url, i.quantity_on_hand, i.minimum_stock, c.name AS category, "
                          "COALESCE(NULLIF(mu.symbol, ''), mu.name) AS unit FROM ingredients i LEFT JOIN "
                          "ingredient_categories c ON c.id = i.category_id LEFT JOIN measurement_units mu ON mu.id = "
                          "i.base_unit_id WHERE i.brand_id = ? AND i.deleted_at IS NULL ORDER BY i.name"),
           {brand})) {
    // The values must follow the member order of InvIngredient: both doubles and all five strings
    // would swap places without a compile error. An ingredient without a unit or category gets an
    // empty text.
    InvIngredient i{r.value("id").toString(),           r.value("name").toString(),
                    r.value("unit").toString(),         r.value("category").toString(),
                    r.value("image_url").toString(),    r.value("quantity_on_hand").toDouble(),
                    r.value("minimum_stock").toDouble()};
    all.insert(i.id, i);
    order.append(i.id);
  }

  // Consumption of the sales that stand: a cancelled bill's, given back by
  // its reversal, is no use.
  const QString standing = QStringLiteral(
      "(m.movement_type = 'SALE_CONSUMPTION' AND NOT EXISTS (SELECT 1 FROM ingredient_movements r WHERE "
      "r.payment_id = m.payment_id AND r.movement_type = 'SALE_REVERSAL'))");
  // The period's movements of the store's live ingredients, summed by kind.
  const QString at = invMs("m.created_at");
  // The same four values serve each query on the period. Queries that need no day carry "?4 = ?4",
  // which is always true here and only gives the offset a parameter to bind to.
  const QVariantList binds{brand, p.fromMs, p.toMs, p.offsetMs};
  // The start is included and the end excluded, so adjoining periods never count a movement twice.
  // Deleted ingredients are kept out here, which makes the sums cover the same set as order.
  const QString inPeriod =
      QStringLiteral(
          "m.brand_id = ?1 AND %1 >= ?2 AND %1 < ?3 AND m.ingredient_id IN (SELECT id FROM ingredients "
          "WHERE brand_id = ?1 AND deleted_at IS NULL)")
          .arg(at);
  // Amounts that left the stock are held as positive numbers, since the query turns the sign of
  // quantity_delta.
  struct Sums {
    double consumed = 0, waste = 0, received = 0;
  };
  QHash<QString, Sums> byIngredient;
  Sums total;
  // One pass gives all three sums per ingredient. A sale stored as -3 adds 3 to consumed, unless
  // its payment has a reversal. Only positive receipts count as received. The placeholder is
  // filled after the parts are joined, so a percent sign followed by a digit in any part would be
  // taken for one.
  for (const QVariantMap& r : db.query(
           (QStringLiteral("SELECT m.ingredient_id AS id, "
                           "SUM(CASE WHEN ") +
            standing +
            QStringLiteral(" THEN -m.quantity_delta ELSE 0 END) AS "
                           "consumed, SUM(CASE WHEN m.movement_type = 'WASTE' THEN -m.quantity_delta ELSE 0 END) AS "
                           "waste, SUM(CASE WHEN m.movement_type IN ('RECEIVE', 'PURCHASE') AND m.quantity_delta > 0 "
                           "THEN m.quantity_delta ELSE 0 END) AS received FROM ingredient_movements m WHERE %1 "
                           "AND ?4 = ?4 GROUP BY 1"))
               .arg(inPeriod),
           binds)) {
    const Sums s{r.value("consumed").toDouble(), r.value("waste").toDouble(), r.value("received").toDouble()};
    byIngredient.insert(r.value("id").toString(), s);
    // These totals add across units: 500 of one unit and 3 of another give 503. The by_unit lists
    // of the summary keep them apart.
    total.consumed += s.consumed;
    total.waste += s.waste;
    total.received += s.received;
  }

  // Each ingredient's cost per base unit: the average of its receipt lines
  // that carried a cost, weighted by their quantities. Stock, consumption
  // and waste are valued at it; an ingredient never received with a cost
  // counts as 0.
  QHash<QString, double> costOf;
  // No dates are bound: the average runs over all receipts so far, not just the period's. 10 units
  // at 2 and 30 at 4 give (20 + 120) / 40 = 3.5. The filter on positive quantities also keeps the
  // divisor above 0.
  for (const QVariantMap& r :
       db.query(QStringLiteral(
                    "SELECT m.ingredient_id AS id, SUM(m.quantity_delta * m.unit_cost) / SUM(m.quantity_delta) AS "
                    "cost FROM ingredient_movements m WHERE m.brand_id = ? AND m.movement_type IN ('RECEIVE', "
                    "'PURCHASE') AND m.quantity_delta > 0 AND m.unit_cost IS NOT NULL GROUP BY 1"),
                {brand}))
    costOf.insert(r.value("id").toString(), r.value("cost").toDouble());
  // A negative stock is valued at 0, so it does not eat into the value of the others. Ids without
  // a cost or without movements read as 0 from the hashes.
  double stockValue = 0, wasteCost = 0;
  for (const QString& id : order) {
    stockValue += std::max(all.value(id).onHand, 0.0) * costOf.value(id);
    wasteCost += byIngredient.value(id).waste * costOf.value(id);
  }
  // The period's quantities per base unit: grams and pieces are not summed
  // into one figure.
  QMap<QString, Sums> byUnit;
  // The ingredients and the movements come from separate queries, so an id is checked against the
  // first before its unit is used; an unknown one would be summed under the empty unit.
  for (auto it = byIngredient.cbegin(); it != byIngredient.cend(); ++it) {
    if (!all.contains(it.key())) continue;
    Sums& u = byUnit[all.value(it.key()).unit];
    u.consumed += it->consumed;
    u.waste += it->waste;
    u.received += it->received;
  }
  // The member pointer lets one function build the consumed, waste and received lists. Units with
  // nothing above 0 are dropped and the largest comes first; equal ones stay in the map's order by
  // unit name. It reads byUnit by reference, so that must be filled before the call.
  const auto perUnit = [&](double Sums::*field) {
    QList<QString> units;
    for (auto it = byUnit.cbegin(); it != byUnit.cend(); ++it)
      if ((*it).*field > 0) units.append(it.key());
    std::stable_sort(units.begin(), units.end(), [&](const QString& a, const QString& b) {
      return byUnit.value(a).*field > byUnit.value(b).*field;
    });
    QJsonArray out;
    for (const QString& unit : units)
      out.append(QJsonObject{{"base_unit", unit}, {"quantity", invQuantity(byUnit.value(unit).*field)}});
    return out;
  };

  // Only ingredients with a net use above 0 are listed.
  QList<QString> consumedOrder;
  for (const QString& id : order)
    if (byIngredient.value(id).consumed > 0) consumedOrder.append(id);
  std::stable_sort(consumedOrder.begin(), consumedOrder.end(), [&](const QString& a, const QString& b) {
    return byIngredient.value(a).consumed > byIngredient.value(b).consumed;
  });
  QJsonArray topConsumed;
  for (const QString& id : consumedOrder) {
    QJsonObject o = ingredientEntry(all.value(id));
    o.insert("quantity", invQuantity(byIngredient.value(id).consumed));
    // Cost is rounded once, at the end: 250 units at 0.035 give 8.75, while rounding the unit cost
    // first to 0.04 would give 10.
    o.insert("cost_value", invMoney(byIngredient.value(id).consumed * costOf.value(id)));
    topConsumed.append(o);
  }

  // Waste with its notes as reasons, most wasted first.
  QHash<QString, QStringList> reasons;
  // Grouping by ingredient and trimmed note lists each reason once, however often it was entered;
  // "spoiled" and " spoiled" are one. They stand in the order of their first use in the period.
  for (const QVariantMap& r : db.query(
           QStringLiteral("SELECT m.ingredient_id AS id, TRIM(m.note) AS note FROM ingredient_movements m WHERE %1 AND "
                          "?4 = ?4 AND m.movement_type = 'WASTE' AND TRIM(COALESCE(m.note, '')) <> '' GROUP BY 1, 2 "
                          "ORDER BY MIN(m.created_at)")
               .arg(inPeriod),
           binds))
    reasons[r.value("id").toString()].append(r.value("note").toString());
  QList<QString> wasteOrder;
  for (const QString& id : order)
    if (byIngredient.value(id).waste > 0) wasteOrder.append(id);
  std::stable_sort(wasteOrder.begin(), wasteOrder.end(), [&](const QString& a, const QString& b) {
    return byIngredient.value(a).waste > byIngredient.value(b).waste;
  });
  QJsonArray waste;
  for (const QString& id : wasteOrder) {
    QJsonObject o = ingredientEntry(all.value(id));
    o.insert("quantity", invQuantity(byIngredient.value(id).waste));
    o.insert("cost_value", invMoney(byIngredient.value(id).waste * costOf.value(id)));
    // Waste without notes still gets the key, with an empty list.
    o.insert("reasons", QJsonArray::fromStringList(reasons.value(id)));
    waste.append(o);
  }

  // Sums of standing sales only, by local day as in the goods report; waste is not part of it.
  // Each arg fills the lowest placeholder left, so the three calls must stay in this order.
  QHash<qint64, double> byDay;
  for (const QVariantMap& r : db.query(
           (QStringLiteral("SELECT (%1 + ?4) / %2 AS day, SUM(-m.quantity_delta) AS used FROM ingredient_movements m "
                           "WHERE %3 AND ") +
            standing + QStringLiteral(" GROUP BY 1"))
               .arg(at)
               .arg(ReportPeriod::kDayMs)
               .arg(inPeriod),
           binds))
    byDay.insert(r.value("day").toLongLong(), r.value("used").toDouble());
  QJsonArray trend;
  // Days without consumption get 0, so the trend has no gaps.
  for (const QDate& d : invDays(p))
    trend.append(QJsonObject{{"date", d.toString(QStringLiteral("yyyy-MM-dd"))},
                             {"consumed_qty", invQuantity(byDay.value(invDayKey(d)))}});

  // An ingredient with no minimum is never low; unlike for the goods, no default takes its place.
  // Stock equal to the minimum already counts.
  QList<QString> lowOrder;
  for (const QString& id : order)
    if (all.value(id).minimum > 0 && all.value(id).onHand <= all.value(id).minimum) lowOrder.append(id);
  // Sorted by the share of the minimum still there, which compares across units: 2 of 10 (0.2)
  // comes before 4 of 8 (0.5). The filter above keeps the divisor from being 0.
  std::stable_sort(lowOrder.begin(), lowOrder.end(), [&](const QString& a, const QString& b) {
    return all.value(a).onHand / all.value(a).minimum < all.value(b).onHand / all.value(b).minimum;
  });
  QJsonArray low;
  for (const QString& id : lowOrder) {
    QJsonObject o = ingredientEntry(all.value(id));
    o.insert("current_stock", invQuantity(all.value(id).onHand));
    o.insert("minimum_stock", invQuantity(all.value(id).minimum));
    low.append(o);
  }

  // Recipe consumption by the product that used it. A product's portions are
  // its lines' units in the bills that consumed, one a bill without lines
  // here (the demo history's bills).
  const QString uses =
      (QStringLiteral(
           "WITH uses AS (SELECT m.order_id AS order_id, m.product_id AS product_id, m.ingredient_id AS "
           "ingredient_id, -m.quantity_delta AS used FROM ingredient_movements m WHERE %1 AND ?4 = ?4 AND ") +
       standing + QStringLiteral(" AND m.product_id IS NOT NULL) "))
          .arg(inPeriod);
  // A sorted map, so that its keys come out by id and products with equal portions keep a fixed
  // order.
  QMap<QString, QVariantMap> products;  // by id
  // A recipe with five ingredients writes several movements for one bill; DISTINCT reduces them to
  // one pair of bill and product, or its portions would be counted five times. Bills with 2 and 3
  // units plus one without lines make 2 + 3 + 1 = 6. A bill whose lines of the product are all
  // cancelled also falls back to 1.
  for (const QVariantMap& r : db.query(
           uses + QStringLiteral("SELECT u.product_id AS id, SUM(COALESCE((SELECT SUM(COALESCE(i.quantity, 1)) FROM "
                                 "order_items i WHERE i.order_id = u.order_id AND i.product_id = u.product_id AND "
                                 "COALESCE(i.status, '') <> 'cancelled'), 1)) AS portions, MAX(pr.name) AS name, "
                                 "MAX(pr.image_url) AS image_url FROM (SELECT DISTINCT order_id, product_id FROM uses) "
                                 "u LEFT JOIN products pr ON pr.id = u.product_id GROUP BY 1"),
           binds))
    products.insert(r.value("id").toString(), r);
  // The same rows seen from both sides: ingredients of a product, and products of an ingredient,
  // each with the amount used.
  QHash<QString, QList<std::pair<QString, double>>> linesOfProduct, productsOfIngredient;
  QHash<QString, double> usedOfIngredient;
  // The rows come with the largest use first, and appending keeps that order in each inner list,
  // so none is sorted again. Dropping the ORDER BY would scramble the lines and top_products.
  for (const QVariantMap& r :
       db.query(uses + QStringLiteral("SELECT product_id, ingredient_id, SUM(used) AS used FROM uses GROUP BY 1, 2 "
                                      "ORDER BY 3 DESC"),
                binds)) {
    const QString pid = r.value("product_id").toString(), iid = r.value("ingredient_id").toString();
    const double used = r.value("used").toDouble();
    linesOfProduct[pid].append({iid, used});
    productsOfIngredient[iid].append({pid, used});
    // Only movements that name a product are summed, so this can be less than the quantity in
    // top_consumed_ingredients.
    usedOfIngredient[iid] += used;
  }
  // A product that is gone or has no name is shown under a general Thai word for a menu, so the
  // entry keeps a label.
  const auto productName = [&](const QString& pid) {
    const QString n = products.value(pid).value("name").toString();
    return n.isEmpty() ? QStringLiteral("เมนู") : n;
  };
  // Most portions first.
  QList<QString> productOrder = products.keys();
  std::stable_sort(productOrder.begin(), productOrder.end(), [&](const QString& a, const QString& b) {
    return products.value(a).value("portions").toLongLong() > products.value(b).value("portions").toLongLong();
  });
  QJsonArray byProduct;
  for (const QString& pid : productOrder) {
    QJsonArray lines;
    for (const auto& [iid, used] : linesOfProduct.value(pid)) {
      QJsonObject line = ingredientEntry(all.value(iid));
      line.insert("ingredient_name", all.value(iid).name);
      line.insert("total_used", invQuantity(used));
      lines.append(line);
    }
    QJsonObject o{{"product_id", pid},
                  {"product_name", productName(pid)},
                  {"sold_qty", products.value(pid).value("portions").toLongLong()},
                  {"ingredients", lines}};
    if (!products.value(pid).value("image_url").toString().isEmpty())
      o.insert("image_url", products.value(pid).value("image_url").toString());
    byProduct.append(o);
  }
  // Hash keys come in no fixed order, so the name settles equal amounts; the stable sorts above
  // get that from order instead.
  QList<QString> ingredientOrder = usedOfIngredient.keys();
  std::sort(ingredientOrder.begin(), ingredientOrder.end(), [&](const QString& a, const QString& b) {
    const double ua = usedOfIngredient.value(a), ub = usedOfIngredient.value(b);
    return ua != ub ? ua > ub : all.value(a).name < all.value(b).name;
  });
  QJsonArray byIngredientList;
  for (const QString& iid : ingredientOrder) {
    QJsonArray tops;
    for (const auto& [pid, used] : productsOfIngredient.value(iid)) {
      QJsonObject t{{"product_id", pid}, {"product_name", productName(pid)}, {"consumed_amount", invQuantity(used)}};
      if (!products.value(pid).value("image_url").toString().isEmpty())
        t.insert("image_url", products.value(pid).value("image_url").toString());
      tops.append(t);
    }
    QJsonObject o = ingredientEntry(all.value(iid));
    o.insert("ingredient_name", all.value(iid).name);
    o.insert("total_used", invQuantity(usedOfIngredient.value(iid)));
    o.insert("top_products", tops);
    byIngredientList.append(o);
  }

  // The low count is the length of the alert list, so the two agree. Ingredients are counted
  // whether or not they moved in the period.
  const QJsonObject summary{{"total_ingredient_value", invMoney(stockValue)},
                            {"total_ingredients_count", qint64(order.size())},
                            {"total_consumed_qty", invQuantity(total.consumed)},
                            {"total_waste_qty", invQuantity(total.waste)},
                            {"total_waste_cost", invMoney(wasteCost)},
                            {"low_stock_ingredients_count", qint64(lowOrder.size())},
                            {"total_received_qty", invQuantity(total.received)},
                            {"consumed_by_unit", perUnit(&Sums::consumed)},
                            {"waste_by_unit", perUnit(&Sums::waste)},
                            {"received_by_unit", perUnit(&Sums::received)}};
  return QJsonObject{
      {"success", true},
      {"summary", summary},
      {"low_stock_alerts", low},
      {"top_consumed_ingredients", topConsumed},
      {"waste_breakdown", waste},
      {"daily_consumption_trend", trend},
      {"product_ingredient_usage", QJsonObject{{"by_product", byProduct}, {"by_ingredient", byIngredientList}}}};
}

}  // namespace

// Adds the columns the ingredient report reads. Rows from before get null: without product_id they
// stay out of the use by product, without unit_cost out of the average cost. The movements table
// must exist already, as a missing one looks like a missing column and the ALTER would then fail.
void ensureMovementProductColumn(Db& db) {
  if (!hasColumn(db, QStringLiteral("ingredient_movements"), QStringLiteral("product_id")))
    db.exec(QStringLiteral("ALTER TABLE ingredient_movements ADD COLUMN product_id TEXT"));
  if (!hasColumn(db, QStringLiteral("ingredient_movements"), QStringLiteral("unit_cost")))
    db.exec(QStringLiteral("ALTER TABLE ingredient_movements ADD COLUMN unit_cost REAL"));
}

// The user, the brand and the permission are settled before any stock is read, and the brand found
// here is the one both reports are limited to.
HttpResponse Api::inventoryDashboard(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  requirePermission(u, brand, QStringLiteral("dashboard"));
  // Decoded and trimmed but compared with case, so "Products" is refused, as is a missing type,
  // which reads as empty.
  const QString type = req.query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded).trimmed();
  // The last statement relies on fail not returning: it treats whatever is not "products" as
  // "ingredients".
  if (type != QLatin1String("products") && type != QLatin1String("ingredients"))
    fail(400, QStringLiteral("invalid_type"), QStringLiteral("Query \"type\" must be \"products\" or \"ingredients\""));
  Db& db = store_.db();
  const ReportPeriod period = reportPeriod(req, db, brand);
  return HttpResponse::json(200, type == QLatin1String("products") ? productsReport(db, brand, period)
                                                                   : ingredientsReport(db, brand, period));
}

}  // namespace qvs
