// "/recipes": a menu product's recipe per size, what a paid sale consumes
// of the store's ingredients, and the demo café's stock.
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>
#include <cmath>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "ingredients.h"
#include "store.h"

namespace qvs {

namespace recipes {
namespace {

// Exactly 100 lines are accepted; 101 are refused.
constexpr qsizetype kMaxLines = 100;
// Inclusive upper bound for both the yield of a recipe and the quantity of one line.
constexpr double kMaxRecipeQuantity = 1e6;
// The variant keys a recipe can be saved under. "normal" has a second role: bookSaleConsumption
// falls back to it when the sold variant has no recipe.
const QStringList kVariants{QStringLiteral("normal"), QStringLiteral("special"), QStringLiteral("jumbo")};
// What a paid line writes; the app shows it as "ตัดสต็อกตามสูตร".
constexpr char kConsumptionNote[] = "Auto deduct from recipe";
// Not ASCII, so it has to be read with fromUtf8; the consumption note above can go through
// fromLatin1.
constexpr char kReversalNote[] = "คืนสต็อกจากบิลที่ยกเลิก";

QString makeId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Builds the error code from the field name, for example "invalid_yield_quantity". Because it does
// not return, callers go on without an else and may rely on the checked value.
[[noreturn]] void badRecipeField(const QString& field, const QString& message) {
  fail(400, QStringLiteral("invalid_") + field, message);
}

// Reads a number that may come as a JSON number or as text, such as 12.5 or "12.5". The upper
// bound is inclusive; loOpen decides whether the lower one is. With lo 0, a zero yield is refused
// (open) while a zero waste_percent passes (closed).
double finiteIn(const QJsonObject& o, const QString& key, double lo, double hi, bool loOpen, double fallback) {
  const QJsonValue v = o.value(key);
  // The fallback is returned without a range check, so a caller can pass a value outside the range
  // to recognise a missing field.
  if (v.isUndefined() || v.isNull()) return fallback;
  bool ok = v.isDouble();
  double d = v.toDouble();
  if (v.isString()) d = v.toString().trimmed().toDouble(&ok);
  // The isfinite test is needed because text such as "nan" can convert successfully, and NaN would
  // pass both range comparisons.
  if (!ok || !std::isfinite(d) || d > hi || (loOpen ? d <= lo : d < lo))
    badRecipeField(key, QStringLiteral("%1 must be a number %2 %3 and at most %4")
                            .arg(key, loOpen ? QStringLiteral("above") : QStringLiteral("from"))
                            .arg(lo)
                            .arg(hi));
  return d;
}

// Adds the journal row only. It does not touch quantity_on_hand, so a caller recording a real
// change must update the balance by the same amount. The delta is signed: negative takes stock
// out, positive puts it in.
void writeMovement(Db& db, const QString& brand, const QString& ingredient, const QString& type, double delta,
                   const QVariant& note, const QVariant& orderId, const QVariant& paymentId, const QString& at,
                   const QVariant& productId = {}, const QVariant& unitCost = {}) {
  // A missing product or cost is bound as a null of the column's type, text or double, instead of
  // an untyped QVariant.
  db.run(QStringLiteral("INSERT INTO ingredient_movements(id, brand_id, ingredient_id, movement_type, quantity_delta, "
                        "note, order_id, payment_id, created_at, product_id, unit_cost) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
         {makeId(), brand, ingredient, type, delta, note, orderId, paymentId, at,
          productId.isNull() ? QVariant(QMetaType::fromType<QString>()) : productId,
          unitCost.isNull() ? QVariant(QMetaType::fromType<double>()) : unitCost});
}

}  // namespace
}  // namespace recipes

// --- GET/POST /recipes -----------------------------------------------------------

HttpResponse Api::recipesRoute(const HttpRequest& req) {
  using namespace recipes;
  const User u = requireUser(req);
  // A GET carries its parameters in the query, so its body is not parsed and stays an empty
  // object.
  const QJsonObject body = req.method == "POST" ? parseObject(req.body) : QJsonObject();
  const QString brand = scopeBrand(req, u, {idText(body, QStringLiteral("brand_id"))}, true);
  if (req.method == "GET")
    requireAnyPermission(u, brand, {QStringLiteral("menu_management"), QStringLiteral("inventory")});
  else
    requirePermission(u, brand, QStringLiteral("menu_management"));
  Db& db = store_.db();
  // Has to come before the first query on the recipe tables below, in both the GET and the POST
  // path.
  ensureIngredientTables(db);

  const QString productId = req.method == "GET"
                                ? req.query.queryItemValue(QStringLiteral("product_id"), QUrl::FullyDecoded).trimmed()
                                : idText(body, QStringLiteral("product_id"));
  if (productId.isEmpty()) badRecipeField(QStringLiteral("product_id"), QStringLiteral("product_id is required"));
  // The product is looked up together with the store, so another store's product gives the same
  // 404 as an unknown id.
  if (db.one(QStringLiteral("SELECT 1 AS x FROM products WHERE id = ? AND brand_id = ?"), {productId, brand}).isEmpty())
    fail(404, QStringLiteral("not_found"), QStringLiteral("No such product in this store"));

  if (req.method == "GET") {
    QJsonArray list;
    // Sorted by the text of the key, so a product with all three comes back as jumbo, normal,
    // special. A product without recipes gives an empty list and status 200.
    for (const QVariantMap& r : db.query(
             QStringLiteral("SELECT * FROM product_recipes WHERE product_id = ? AND brand_id = ? ORDER BY variant_key"),
             {productId, brand})) {
      QJsonArray items;
      for (const QVariantMap& i :
           db.query(QStringLiteral("SELECT ingredient_id, quantity_base, waste_percent FROM product_recipe_items "
                                   "WHERE recipe_id = ? ORDER BY position"),
                    {r.value("id")}))
        items.append(QJsonObject{{"ingredient_id", i.value("ingredient_id").toString()},
                                 {"quantity_base", i.value("quantity_base").toDouble()},
                                 {"waste_percent", i.value("waste_percent").toDouble()}});
      list.append(QJsonObject{{"id", r.value("id").toString()},
                              {"product_id", productId},
                              {"variant_key", r.value("variant_key").toString()},
                              {"yield_quantity", r.value("yield_quantity").toDouble()},
                              {"product_recipe_items", items}});
    }
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"recipes", list}});
  }

  // Trimmed but matched by case: " jumbo " is accepted, "Jumbo" is not.
  const QString variant = text(body, QStringLiteral("variant_key")).trimmed();
  if (!kVariants.contains(variant))
    badRecipeField(QStringLiteral("variant_key"), QStringLiteral("variant_key must be normal, special or jumbo"));
  // Must be above zero because bookSaleConsumption divides by it. A missing yield means 1, so the
  // lines then describe a single portion.
  const double yield = finiteIn(body, QStringLiteral("yield_quantity"), 0, kMaxRecipeQuantity, true, 1);
  const QJsonArray items = array(body, QStringLiteral("items"));
  if (items.isEmpty())
    badRecipeField(QStringLiteral("items"), QStringLiteral("A recipe needs at least one ingredient"));
  if (items.size() > kMaxLines) badRecipeField(QStringLiteral("items"), QStringLiteral("Too many recipe lines"));
  struct Line {
    QString ingredient;
    double quantity, waste;
  };
  // The lines are all checked and collected before anything is written, so one bad line in the
  // request leaves the stored recipe as it was.
  QList<Line> lines;
  for (const QJsonValue& v : items) {
    if (!v.isObject()) badRecipeField(QStringLiteral("items"), QStringLiteral("Recipe lines must be objects"));
    const QJsonObject o = v.toObject();
    const QString ingredient = idText(o, QStringLiteral("ingredient_id"), true);
    // Checked against the same store as the product, so a recipe cannot draw on another store's
    // stock.
    if (!isLiveIngredient(db, brand, ingredient))
      fail(404, QStringLiteral("unknown_ingredient_id"), QStringLiteral("No such ingredient in this store"));
    // The fallback of -1 lies outside the allowed range, which lets the next line tell a missing
    // quantity from a given one. A given 0 has already been refused by finiteIn.
    const double quantity = finiteIn(o, QStringLiteral("quantity_base"), 0, kMaxRecipeQuantity, true, -1);
    if (quantity <= 0) badRecipeField(QStringLiteral("quantity_base"), QStringLiteral("quantity_base is required"));
    // Waste is a percentage from 0 to 100, both ends allowed; 5 means five percent on top of the
    // quantity, not a factor of 5.
    lines.append({ingredient, quantity, finiteIn(o, QStringLiteral("waste_percent"), 0, 100, false, 0)});
  }
  // The old lines are deleted before the new ones are inserted. Without a transaction a failure in
  // between would leave a recipe with no lines or only some of them.
  Transaction tx(db);
  // A recipe is identified by product and variant. Saving the same pair again keeps its id and
  // changes the yield and the lines.
  const QVariantMap known = db.one(
      QStringLiteral("SELECT id FROM product_recipes WHERE product_id = ? AND variant_key = ?"), {productId, variant});
  const QString recipeId = known.isEmpty() ? makeId() : known.value("id").toString();
  if (known.isEmpty())
    db.run(QStringLiteral("INSERT INTO product_recipes(id, brand_id, product_id, variant_key, yield_quantity, "
                          "updated_at) VALUES(?,?,?,?,?,?)"),
           {recipeId, brand, productId, variant, yield, nowIso()});
  else
    db.run(QStringLiteral("UPDATE product_recipes SET yield_quantity = ?, updated_at = ? WHERE id = ?"),
           {yield, nowIso(), recipeId});
  // The lines are replaced as a whole, not merged: an ingredient left out of the request is gone
  // from the recipe. For a new recipe this deletes nothing.
  db.run(QStringLiteral("DELETE FROM product_recipe_items WHERE recipe_id = ?"), {recipeId});
  // Numbers the lines from 0 in request order; the GET path and the sale booking read them back in
  // that order.
  int position = 0;
  for (const Line& l : lines)
    db.run(QStringLiteral("INSERT INTO product_recipe_items(recipe_id, position, ingredient_id, quantity_base, "
                          "waste_percent) VALUES(?,?,?,?,?)"),
           {recipeId, position++, l.ingredient, l.quantity, l.waste});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"recipe_id", recipeId}});
}

// --- consumption of a paid sale ------------------------------------------------------

int bookSaleConsumption(Db& db, const QString& brandId, const QString& paymentId, const QStringList& orderIds,
                        const QString& at) {
  using namespace recipes;
  ensureIngredientTables(db);
  // The row in sale_consumptions is what makes a repeated call for the same payment harmless: it
  // returns 0 before any stock is touched.
  if (!db.one(QStringLiteral("SELECT 1 AS x FROM sale_consumptions WHERE payment_id = ?"), {paymentId}).isEmpty())
    return 0;
  // Written even if no line turns out to have a recipe, so a recipe added later does not make an
  // old sale consume stock. No transaction is opened here; a caller that needs the marker,
  // movements and balances to stand or fall together has to hold one.
  db.run(QStringLiteral("INSERT INTO sale_consumptions(payment_id, brand_id, booked_at) VALUES(?,?,?)"),
         {paymentId, brandId, nowIso()});
  // Counts the movements written, not the order lines: one drink with five ingredients adds 5.
  int written = 0;
  for (const QString& orderId : orderIds) {
    // Cancelled lines and lines without a product use no stock. COALESCE keeps lines whose status
    // is null, which the comparison alone would drop.
    for (const QVariantMap& line :
         db.query(QStringLiteral(
                      "SELECT product_id, variant, quantity FROM order_items WHERE order_id = ? AND brand_id = ? "
                      "AND COALESCE(status, '') <> 'cancelled' AND product_id IS NOT NULL ORDER BY created_at, id"),
                  {orderId, brandId})) {
      // Order lines may have no variant; those count as "normal".
      const QString variant =
          line.value("variant").toString().isEmpty() ? QStringLiteral("normal") : line.value("variant").toString();
      QVariantMap recipe = db.one(
          QStringLiteral("SELECT id, yield_quantity FROM product_recipes WHERE product_id = ? AND brand_id = ? AND "
                         "variant_key = ?"),
          {line.value("product_id"), brandId, variant});
      // A variant without its own recipe uses the normal one, unscaled: a jumbo then consumes the
      // same amounts as a normal portion.
      if (recipe.isEmpty())
        recipe = db.one(QStringLiteral("SELECT id, yield_quantity FROM product_recipes WHERE product_id = ? AND "
                                       "brand_id = ? AND variant_key = 'normal'"),
                        {line.value("product_id"), brandId});
      // A product without any recipe is no error; the line is passed over and the rest of the sale
      // is still booked.
      if (recipe.isEmpty()) continue;
      // Guards the division below against a stored yield that is null, zero or negative.
      const double yield =
          recipe.value("yield_quantity").toDouble() > 0 ? recipe.value("yield_quantity").toDouble() : 1;
      // How many times the recipe is used up. Selling 3 of a recipe that yields 2 gives 1.5. A
      // quantity that is null, zero or negative counts as 1.
      const double portions = qMax<qlonglong>(1, line.value("quantity").toLongLong()) / yield;
      // The join leaves out ingredients deleted since the recipe was saved and those of another
      // store; the other lines of the recipe are still booked.
      for (const QVariantMap& item :
           db.query(QStringLiteral(
                        "SELECT ri.ingredient_id, ri.quantity_base, ri.waste_percent FROM product_recipe_items ri "
                        "JOIN ingredients i ON i.id = ri.ingredient_id AND i.brand_id = ? AND i.deleted_at IS NULL "
                        "WHERE ri.recipe_id = ? ORDER BY ri.position"),
                    {brandId, recipe.value("id")})) {
        // For example 10 g with 10 percent waste and 2 portions is 10 * 1.1 * 2 = 22 g. The
        // movement records -22 and the balance drops by the same 22.
        const double used =
            item.value("quantity_base").toDouble() * (1 + item.value("waste_percent").toDouble() / 100) * portions;
        // A sale is never refused for stock: the balance may go below zero.
        writeMovement(db, brandId, item.value("ingredient_id").toString(), QStringLiteral("SALE_CONSUMPTION"), -used,
                      QString::fromLatin1(kConsumptionNote), orderId, paymentId, at, line.value("product_id"));
        // Subtracts inside the statement instead of writing a computed balance, so several lines
        // using the same ingredient add up correctly.
        db.run(QStringLiteral("UPDATE ingredients SET quantity_on_hand = quantity_on_hand - ?, updated_at = ? "
                              "WHERE id = ?"),
               {used, nowIso(), item.value("ingredient_id")});
        ++written;
      }
    }
  }
  return written;
}

// Undoes what bookSaleConsumption wrote for a payment by adding opposite movements; the original
// ones stay as history. It returns the number of movements added, which is 0 for a sale that
// consumed nothing.
int bookSaleReversal(Db& db, const QString& brandId, const QString& paymentId, const QString& at) {
  using namespace recipes;
  ensureIngredientTables(db);
  // Without a payment id there is nothing to look up. The marker table allows one reversal per
  // payment, so a second call cannot give the stock back twice.
  if (paymentId.isEmpty() ||
      !db.one(QStringLiteral("SELECT 1 AS x FROM sale_reversals WHERE payment_id = ?"), {paymentId}).isEmpty())
    return 0;
  // Written even if no consumption is found. Consumption therefore has to be booked first: if it
  // came after this marker, a later reversal would return 0 and leave it standing.
  db.run(QStringLiteral("INSERT INTO sale_reversals(payment_id, brand_id, booked_at) VALUES(?,?,?)"),
         {paymentId, brandId, nowIso()});
  int written = 0;
  // Works from the recorded movements, not from the recipes, so it returns exactly what was taken
  // even if a recipe has been edited since.
  for (const QVariantMap& m :
       db.query(QStringLiteral(
                    "SELECT ingredient_id, quantity_delta, order_id, product_id FROM ingredient_movements "
                    "WHERE payment_id = ? AND brand_id = ? AND movement_type = 'SALE_CONSUMPTION' ORDER BY rowid"),
                {paymentId, brandId})) {
    // The stored delta is negative, so -22 becomes 22 to put back.
    const double back = -m.value("quantity_delta").toDouble();
    writeMovement(db, brandId, m.value("ingredient_id").toString(), QStringLiteral("SALE_REVERSAL"), back,
                  QString::fromUtf8(kReversalNote), m.value("order_id"), paymentId, at, m.value("product_id"));
    // Unlike the consumption query this has no test for deleted ingredients: one deleted after the
    // sale still gets its balance back.
    db.run(
        QStringLiteral("UPDATE ingredients SET quantity_on_hand = quantity_on_hand + ?, updated_at = ? WHERE id = ?"),
        {back, nowIso(), m.value("ingredient_id")});
    ++written;
  }
  return written;
}

// --- the demo café's stock ---------------------------------------------------------

namespace recipes {
namespace {

// One row of the demo stock. balance and minimum are in the base unit, and conversion says how
// many base units one purchase unit holds: 1000 for kilograms over grams, 30 for a tray of eggs.
// It is 0 where purchaseUnit is empty, and then not used.
struct DemoIngredient {
  const char* name;
  const char* category;
  const char* baseUnit;  // a system unit id or a custom unit's symbol
  double balance, minimum;
  const char* purchaseUnit;  // "" for none
  double conversion;
  const char* sku;
};

// The names double as keys: demoRecipes refers to ingredients by exactly this text, so renaming
// one here means renaming it there too. The balances deliberately differ in kind: above the
// minimum, below it, zero and, for one syrup, negative.
constexpr DemoIngredient kDemoIngredients[] = {
    {"เมล็ดกาแฟคั่วเข้ม", "กาแฟและชา", "unit-g", 3200, 1000, "unit-kg", 1000, "ING-001"},
    {"ผงชาไทย", "กาแฟและชา", "unit-g", 450, 500, "unit-kg", 1000, "ING-002"},
    {"ผงมัทฉะ", "กาแฟและชา", "unit-g", 0, 200, "unit-kg", 1000, "ING-003"},
    {"ผงโกโก้", "กาแฟและชา", "unit-g", 1200, 300, "unit-kg", 1000, "ING-004"},
    {"นมสด", "นมและครีม", "unit-ml", 8000, 4000, "unit-l", 1000, "ING-005"},
    {"นมข้นหวาน", "นมและครีม", "unit-g", 2400, 1000, "กระป๋อง", 380, "ING-006"},
    {"วิปปิ้งครีม", "นมและครีม", "unit-ml", 900, 1000, "unit-l", 1000, "ING-007"},
    {"ไซรัปคาราเมล", "ไซรัปและน้ำตาล", "unit-ml", 650, 250, "unit-bottle", 750, "ING-008"},
    {"ไซรัปพีช", "ไซรัปและน้ำตาล", "unit-ml", -150, 200, "unit-bottle", 750, "ING-009"},
    {"น้ำตาลทราย", "ไซรัปและน้ำตาล", "unit-kg", 12.5, 5, "", 0, "ING-010"},
    {"หมูสับ", "เนื้อสัตว์", "unit-kg", 3.2, 2, "", 0, "ING-011"},
    {"อกไก่", "เนื้อสัตว์", "unit-kg", 1.8, 2, "", 0, "ING-012"},
    {"กุ้งสด", "เนื้อสัตว์", "unit-kg", 0.75, 1, "", 0, "ING-013"},
    {"เนื้อปูก้อน", "เนื้อสัตว์", "unit-kg", 0.4, 0.5, "", 0, "ING-014"},
    {"ไข่ไก่", "ไข่", "unit-egg", 84, 30, "แผง", 30, "ING-015"},
    {"ใบกะเพรา", "ผักและสมุนไพร", "unit-g", 300, 200, "unit-kg", 1000, "ING-016"},
    {"กระเทียม", "ผักและสมุนไพร", "unit-g", 1500, 500, "unit-kg", 1000, "ING-017"},
    {"พริกขี้หนู", "ผักและสมุนไพร", "unit-g", 0, 100, "unit-kg", 1000, "ING-018"},
    {"ข้าวหอมมะลิ", "ข้าวและเส้น", "unit-kg", 24, 10, "กระสอบ", 15, "ING-019"},
    {"เส้นจันทน์", "ข้าวและเส้น", "unit-g", 2000, 1000, "unit-kg", 1000, "ING-020"},
    {"แป้งสาลี", "เบเกอรี่", "unit-kg", 6, 2, "", 0, "ING-021"},
    {"เนยสด", "เบเกอรี่", "unit-g", 1800, 500, "unit-kg", 1000, "ING-022"},
    {"แก้วพลาสติก 16 oz", "บรรจุภัณฑ์", "unit-piece", 420, 200, "unit-pack", 50, "ING-023"},
    {"ฝาแก้วโดม", "บรรจุภัณฑ์", "unit-piece", 380, 200, "unit-pack", 50, "ING-024"},
    {"หลอดดูด", "บรรจุภัณฑ์", "unit-piece", 150, 200, "unit-pack", 100, "ING-025"},
    {"กล่องอาหารกระดาษ", "บรรจุภัณฑ์", "unit-piece", 260, 100, "unit-pack", 50, "ING-026"},
};

// quantity is in the ingredient's own base unit, so 0.12 of an ingredient kept in kilograms is 120
// g, while 10 of one kept in grams is 10 g. waste is a percentage.
struct DemoLine {
  const char* ingredient;
  double quantity;
  double waste;
};
// product has to equal the name of a product in the store; seedDemoIngredients skips a recipe
// whose product it cannot find.
struct DemoRecipe {
  const char* product;
  const char* variant;
  QList<DemoLine> lines;
};

// The list is built on the first call and then shared by reference, as a QList cannot sit in a
// constexpr table like the ingredients.
const QList<DemoRecipe>& demoRecipes() {
  static const QList<DemoRecipe> list{
      {"ลาเต้",
       "normal",
       {{"เมล็ดกาแฟคั่วเข้ม", 18, 0}, {"นมสด", 150, 5}, {"แก้วพลาสติก 16 oz", 1, 0}, {"ฝาแก้วโดม", 1, 0}, {"หลอดดูด", 1, 0}}},
      {"ลาเต้",
       "special",
       {{"เมล็ดกาแฟคั่วเข้ม", 27, 0}, {"นมสด", 200, 5}, {"แก้วพลาสติก 16 oz", 1, 0}, {"ฝาแก้วโดม", 1, 0}, {"หลอดดูด", 1, 0}}},
      {"อเมริกาโน่", "normal", {{"เมล็ดกาแฟคั่วเข้ม", 18, 0}, {"แก้วพลาสติก 16 oz", 1, 0}, {"ฝาแก้วโดม", 1, 0}}},
      {"ชาไทย",
       "normal",
       {{"ผงชาไทย", 20, 0}, {"นมข้นหวาน", 30, 0}, {"นมสด", 60, 0}, {"แก้วพลาสติก 16 oz", 1, 0}, {"หลอดดูด", 1, 0}}},
      {"ข้าวผัดกะเพราหมูสับ",
       "normal",
       {{"หมูสับ", 0.12, 0},
        {"ใบกะเพรา", 10, 10},
        {"กระเทียม", 8, 0},
        {"พริกขี้หนู", 5, 0},
        {"ข้าวหอมมะลิ", 0.15, 0},
        {"ไข่ไก่", 1, 0},
        {"กล่องอาหารกระดาษ", 1, 0}}},
  };
  return list;
}

}  // namespace
}  // namespace recipes

// Fills one store with ingredients, recipes and sixty days of movements. Nothing here looks for an
// earlier run, and the ids are new each time, so it is meant to be called once per store. The
// store's products must exist beforehand, or no recipes or sales are made. Movements are collected
// in memory first and written last, because the opening balance depends on the sales.
void seedDemoIngredients(Db& db, const QString& brandId, const QDateTime& now) {
  using namespace recipes;
  ensureIngredientTables(db);
  const QString stamp = nowIso();
  QHash<QString, QString> categoryIds, ingredientIds, unitIds;
  // A reference starting with "unit-" is already an id. Anything else is a symbol, for which a
  // custom unit is inserted at first use and reused afterwards. Its factor is null; the conversion
  // is kept per ingredient in ingredient_units.
  const auto unitId = [&](const QString& ref) {
    if (ref.startsWith(QLatin1String("unit-"))) return ref;
    if (!unitIds.contains(ref)) {
      const QString id = makeId();
      db.run(QStringLiteral("INSERT INTO measurement_units(id, brand_id, code, name, symbol, dimension, "
                            "factor_to_canonical, sort_order, created_at) VALUES(?,?,NULL,?,?,'custom',NULL,1000,?)"),
             {id, brandId, ref, ref, stamp});
      unitIds.insert(ref, id);
    }
    return unitIds.value(ref);
  };
  // Two months of history per ingredient: a receipt every ten days, a little
  // waste and a count correction, the rest taken up by the opening balance,
  // so the movements sum to the balance shown.
  QRandomGenerator rng(44);
  const QDateTime start = now.addDays(-60);
  // A movement not yet written. Its delta may still change, which is the case for the INITIAL
  // ones.
  struct Pending {
    QString ingredient, type;
    double delta;
    QString note, orderId;
    QDateTime at;
    QString productId;
  };
  QList<Pending> moves;
  // What the market receipts paid per base unit: a plain price by the kind
  // of unit, so that the stock and its waste have a value.
  QHash<QString, double> receiptCost;
  for (const DemoIngredient& d : kDemoIngredients) {
    const QString cat = QString::fromUtf8(d.category);
    // Ingredients share categories, so a category row is inserted only when its name first turns
    // up.
    if (!categoryIds.contains(cat)) {
      categoryIds.insert(cat, makeId());
      db.run(QStringLiteral("INSERT INTO ingredient_categories(id, brand_id, name, created_at) VALUES(?,?,?,?)"),
             {categoryIds.value(cat), brandId, cat, stamp});
    }
    const QString id = makeId();
    const QString name = QString::fromUtf8(d.name);
    // Lets the recipes below find the ingredient by its name.
    ingredientIds.insert(name, id);
    const QLatin1String base(d.baseUnit);
    receiptCost.insert(id, base == QLatin1String("unit-g") ? 0.35 : base == QLatin1String("unit-ml") ? 0.05 : 6.0);
    // The final balance is stored right here. The movements written at the end only explain it and
    // must not be applied to it again.
    db.run(QStringLiteral("INSERT INTO ingredients(id, brand_id, name, sku, category_id, base_unit_id, minimum_stock, "
                          "allow_negative, image_url, quantity_on_hand, created_at, updated_at) "
                          "VALUES(?,?,?,?,?,?,?,1,NULL,?,?,?)"),
           {id, brandId, name, QString::fromLatin1(d.sku), categoryIds.value(cat),
            unitId(QString::fromUtf8(d.baseUnit)), d.minimum, d.balance, start.toString(Qt::ISODateWithMs), stamp});
    // Tests the first character, so an empty purchase unit gets no ingredient_units row.
    if (*d.purchaseUnit)
      db.run(QStringLiteral("INSERT INTO ingredient_units(id, ingredient_id, unit_id, conversion_to_base, "
                            "is_default_purchase_unit, position) VALUES(?,?,?,?,1,0)"),
             {makeId(), id, unitId(QString::fromUtf8(d.purchaseUnit)), d.conversion});
    // The size of a delivery follows the minimum stock; the fallback of 1 keeps it above zero when
    // there is no minimum.
    const double lot = d.minimum > 0 ? d.minimum : 1;
    double sum = 0;
    // Runs for days 5, 15, 25, 35, 45 and 55, which makes six deliveries.
    for (int day = 5; day < 60; day += 10) {
      const QDateTime at = start.addDays(day).addSecs(8 * 3600 + rng.bounded(3600));
      moves.append({id, QStringLiteral("RECEIVE"), lot, QStringLiteral("รับของจากตลาด"), {}, at});
      sum += lot;
    }
    // Five percent of a delivery, rounded to two decimals. The same amount is used twice, as
    // spoiled goods and as the count correction.
    const double waste = std::round(lot * 0.05 * 100) / 100;
    moves.append({id,
                  QStringLiteral("WASTE"),
                  -waste,
                  QStringLiteral("ของหมดอายุ"),
                  {},
                  start.addDays(33).addSecs(20 * 3600 + rng.bounded(3600))});
    moves.append({id,
                  QStringLiteral("ADJUST_OUT"),
                  -waste,
                  QStringLiteral("นับสต็อกปลายเดือน"),
                  {},
                  start.addDays(45).addSecs(21 * 3600)});
    // For a minimum of 1000 and a balance of 3200: six deliveries less twice 50 make 5900, so the
    // opening delta starts at 3200 - 5900 = -2700. The quantity sold is added to it further down.
    sum -= 2 * waste;
    moves.append({id, QStringLiteral("INITIAL"), 0, QStringLiteral("ยอดยกมา"), {}, start});
    moves.last().delta = d.balance - sum;  // adjusted after the sales are known
  }
  // The recipes, and two or three bills a day that sold their products.
  struct Use {
    // What one sold portion takes of an ingredient, waste included.
    QString ingredient;
    double quantity;
  };
  // This list and soldProduct are filled together and share an index; a recipe added to one must
  // be added to the other.
  QList<QList<Use>> sold;   // one per recipe
  QStringList soldProduct;  // the product of each
  for (const DemoRecipe& r : demoRecipes()) {
    const QVariantMap product = db.one(QStringLiteral("SELECT id FROM products WHERE brand_id = ? AND name = ?"),
                                       {brandId, QString::fromUtf8(r.product)});
    // Skipping here keeps the product out of the sales too, since only recipes in sold can be
    // picked.
    if (product.isEmpty()) continue;
    const QString recipeId = makeId();
    db.run(QStringLiteral("INSERT INTO product_recipes(id, brand_id, product_id, variant_key, yield_quantity, "
                          "updated_at) VALUES(?,?,?,?,1,?)"),
           {recipeId, brandId, product.value("id"), QString::fromLatin1(r.variant), stamp});
    int position = 0;
    QList<Use> uses;
    for (const DemoLine& l : r.lines) {
      const QString ing = ingredientIds.value(QString::fromUtf8(l.ingredient));
      db.run(QStringLiteral("INSERT INTO product_recipe_items(recipe_id, position, ingredient_id, quantity_base, "
                            "waste_percent) VALUES(?,?,?,?,?)"),
             {recipeId, position++, ing, l.quantity, l.waste});
      // 150 ml with 5 percent waste gives 157.5 ml. This is the same formula bookSaleConsumption
      // uses, with a yield of 1 and one portion.
      uses.append({ing, l.quantity * (1 + l.waste / 100)});
    }
    sold.append(uses);
    soldProduct.append(product.value("id").toString());
  }
  // Total sold per ingredient, needed to correct the opening balances afterwards.
  QHash<QString, double> consumed;
  // Without any recipe there is nothing to pick from, so the loop must not run: sold.at() needs a
  // valid index.
  for (int day = 1; day < 60 && !sold.isEmpty(); ++day) {
    // bounded(2) gives 0 or 1, hence two or three bills.
    const int bills = 2 + int(rng.bounded(2));
    for (int b = 0; b < bills; ++b) {
      // Ties the movements of one bill together. No order row is inserted for it here.
      const QString orderId = makeId();
      // At the latest this is day 59 plus just under 19 hours, so no sale falls after now.
      const QDateTime at = start.addDays(day).addSecs(10 * 3600 + rng.bounded(9 * 3600));
      // A bill sells one portion of one recipe, chosen at random.
      const int pick = int(rng.bounded(qsizetype(sold.size())));
      for (const Use& use : sold.at(pick)) {
        moves.append({use.ingredient, QStringLiteral("SALE_CONSUMPTION"), -use.quantity,
                      QString::fromLatin1(kConsumptionNote), orderId, at, soldProduct.at(pick)});
        consumed[use.ingredient] += use.quantity;
      }
    }
  }
  // Completes the opening balance. If 9000 was sold in the example with -2700, the opening becomes
  // 6300, and 6300 + 5900 - 9000 is the 3200 shown. Without this step the movements would fall
  // short of the balance by what was sold.
  for (Pending& m : moves)
    if (m.type == QLatin1String("INITIAL")) m.delta += consumed.value(m.ingredient);
  // The movements were collected by ingredient and then by bill, so they are put in time order
  // before writing. The stable sort keeps the ingredients of one bill, which share a time, in
  // recipe order. The opening entries sit at start and come first.
  std::stable_sort(moves.begin(), moves.end(), [](const Pending& a, const Pending& b) { return a.at < b.at; });
  // Only deliveries carry a unit cost. The payment id stays null, so bookSaleReversal, which
  // searches by payment, does not find these sales.
  for (const Pending& m : moves)
    writeMovement(db, brandId, m.ingredient, m.type, m.delta, m.note.isEmpty() ? QVariant() : QVariant(m.note),
                  m.orderId.isEmpty() ? QVariant() : QVariant(m.orderId), QVariant(),
                  m.at.toUTC().toString(Qt::ISODateWithMs), m.productId.isEmpty() ? QVariant() : QVariant(m.productId),
                  m.type == QLatin1String("RECEIVE") ? QVariant(receiptCost.value(m.ingredient)) : QVariant());
}

}  // namespace qvs
