/*
 * Works out from loosely typed ingredient and unit maps what the ingredient screens show and
 * preselect: stock status, picture group and unit choices. The functions keep no state beyond
 * constant tables, so the same maps give the same answer. The status functions rest on
 * balanceQuantity and minimumStock, and the unit functions on searches whose order decides which
 * match wins.
 */
#include "ingredients/ingredient_rules.h"

#include <cmath>

#include "core/value_reader.h"
#include "ingredients/stock_format.h"

namespace qv::ingredients {

// The balance may arrive as one map or as a list, of which the first entry counts. Any other shape
// gives none.
std::optional<QVariantMap> balanceOf(const QVariantMap& ingredient) {
  const QVariant b = ingredient.value("ingredient_stock_balances");
  if (b.typeId() == QMetaType::QVariantMap) return b.toMap();
  if (b.typeId() == QMetaType::QVariantList) {
    const QVariantList l = b.toList();
    if (!l.isEmpty() && l.first().typeId() == QMetaType::QVariantMap) return l.first().toMap();
  }
  return std::nullopt;
}

// An ingredient without a balance row counts as 0 on hand, so stockStatus reports it as Out.
double balanceQuantity(const QVariantMap& ingredient) {
  const auto b = balanceOf(ingredient);
  return b ? stockNumber(b->value("quantity_on_hand")) : 0.0;
}

double minimumStock(const QVariantMap& ingredient) { return stockNumber(ingredient.value("minimum_stock")); }

// Negative and zero are tested before the minimum, as both could also pass b <= m. With a minimum
// of 5, a balance of -1 is Negative, 0 is Out, 5 is still Low and 5.5 is None.
StockStatus stockStatus(const QVariantMap& ingredient) {
  const double b = balanceQuantity(ingredient), m = minimumStock(ingredient);
  if (b < 0) return StockStatus::Negative;
  if (b == 0) return StockStatus::Out;
  if (b <= m) return StockStatus::Low;
  return StockStatus::None;
}

bool isAlert(const QVariantMap& ingredient) {
  const double b = balanceQuantity(ingredient);
  // The second test matters when the minimum itself is below zero: -2 against a minimum of -5
  // passes the first test as sufficient, yet is an alert.
  return b <= minimumStock(ingredient) || b < 0;
}

QString statusText(StockStatus s) {
  switch (s) {
    case StockStatus::Negative: return kStatusNegative;
    case StockStatus::Out: return kStatusOut;
    case StockStatus::Low: return kStatusLow;
    case StockStatus::None: break;
  }
  return {};
}

// The same as statusText except for Low, which takes kBadgeLow.
QString statusBadge(StockStatus s) {
  switch (s) {
    case StockStatus::Negative: return kStatusNegative;
    case StockStatus::Out: return kStatusOut;
    case StockStatus::Low: return kBadgeLow;
    case StockStatus::None: break;
  }
  return {};
}

// Joining a list keeps the separator out when category or status is missing; with neither, the
// subtitle is empty.
QString rowSubtitle(const QVariantMap& ingredient) {
  QStringList parts;
  const QString category = read::text(ingredient.value("category"));
  if (!read::isEmpty(ingredient.value("category")) && !category.isEmpty()) parts << category;
  const QString status = statusText(stockStatus(ingredient));
  if (!status.isEmpty()) parts << status;
  return parts.join(QStringLiteral(" · "));
}

AvatarGroup avatarGroup(const QVariantMap& ingredient) {
  QString category = read::text(ingredient.value("category"));
  // The joined category row stands in only when the plain field is absent.
  if (read::absent(ingredient.value("category"))) {
    const QVariant c = ingredient.value("ingredient_categories");
    if (c.typeId() == QMetaType::QVariantMap) category = read::text(c.toMap().value("name"));
  }
  // Category and name are searched as one lower-case text, so the Latin words in the table must be
  // lower case to match.
  const QString search = category.toLower() + QLatin1Char(' ') + read::text(ingredient.value("name")).toLower();
  static const QList<QPair<AvatarGroup, QStringList>> kGroups{
      {AvatarGroup::Meat, {"ไก่", "หมู", "เนื้อ", "เป็ด", "เบคอน", "ไส้กรอก", "กุนเชียง", "meat"}},
      {AvatarGroup::Seafood, {"ปลา", "กุ้ง", "หมึก", "หอย", "ปู", "ทะเล", "แซลมอน", "seafood", "fish"}},
      {AvatarGroup::Eggs, {"ไข่", "egg"}},
      {AvatarGroup::Vegetables, {"ผัก", "เห็ด", "หอม", "กระเทียม", "สลัด", "มะเขือ", "พริกหยวก", "มะนาว", "veg"}},
      {AvatarGroup::Drinks, {"ชา", "กาแฟ", "นม", "น้ำหวาน", "ไซรัป", "โซดา", "เครื่องดื่ม", "drink", "beverage"}},
      {AvatarGroup::Seasoning, {"ซอส", "ซีอิ๊ว", "น้ำมัน", "น้ำตาล", "เกลือ", "พริกไทย", "ผงชูรส", "เครื่องปรุง", "seasoning"}},
      {AvatarGroup::Packaging, {"กล่อง", "ถุง", "แก้ว", "หลอด", "ฝา", "บรรจุภัณฑ์", "packaging"}},
      {AvatarGroup::Bakery, {"แป้ง", "เนย", "ชีส", "ยีสต์", "bakery"}},
  };
  // The first group in table order with a word anywhere in the text wins. A name such as "ซอสหอย"
  // holds words of both Seafood and Seasoning and gets Seafood, so moving a row can change
  // pictures.
  for (const auto& [group, words] : kGroups)
    for (const QString& w : words)
      if (search.contains(w)) return group;
  return AvatarGroup::None;
}

// Anything but a full http or https address gives an empty text, relative paths included.
QString avatarPicture(const QVariantMap& ingredient) {
  const QString url = read::text(ingredient.value("image_url"));
  if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) return url;
  return {};
}

// Built on the first call and shared afterwards, so the returned reference stays valid.
const QList<QuickUnit>& quickUnits() {
  static const QList<QuickUnit> list{
      {QStringLiteral("กก. (kg)"), {"kg", "กก.", "กิโลกรัม"}},
      {QStringLiteral("กรัม (g)"), {"g", "กรัม"}},
      {QStringLiteral("ฟอง"), {"egg", "ฟอง"}},
      {QStringLiteral("ชิ้น / อัน"), {"piece", "ชิ้น", "อัน"}},
      {QStringLiteral("ขวด"), {"bottle", "ขวด"}},
      {QStringLiteral("ลิตร (L)"), {"l", "L", "ลิตร"}},
      {QStringLiteral("มล. (ml)"), {"ml", "มิลลิลิตร"}},
      {QStringLiteral("ถุง"), {"bag", "ถุง"}},
  };
  return list;
}

namespace {
// Whole texts are compared with case ignored: "L" matches "l", but "ml" does not. Empty fields are
// skipped, and one matching field is enough.
bool matchesCodes(const QVariantMap& unit, const QStringList& codes) {
  for (const char* key : {"code", "symbol", "name"}) {
    const QString v = read::text(unit.value(key)).toLower();
    if (v.isEmpty()) continue;
    for (const QString& c : codes)
      if (c.toLower() == v) return true;
  }
  return false;
}
}  // namespace

std::optional<QVariantMap> quickUnitMatch(const QuickUnit& quick, const QList<QVariantMap>& units) {
  for (const QVariantMap& u : units)
    if (matchesCodes(u, quick.codes)) return u;
  return std::nullopt;
}

bool isQuickUnit(const QVariantMap& unit) {
  for (const QuickUnit& q : quickUnits())
    if (matchesCodes(unit, q.codes)) return true;
  return false;
}

std::optional<QVariantMap> defaultBaseUnit(const QList<QVariantMap>& units) {
  // The whole list is searched for kilograms before grams are considered, so a kilogram at the end
  // still beats a gram at the start. Without either, the first unit is taken.
  for (const QVariantMap& u : units)
    if (read::text(u.value("code")) == QLatin1String("kg") || read::text(u.value("symbol")) == QStringLiteral("กก.") ||
        read::text(u.value("name")) == QStringLiteral("กิโลกรัม"))
      return u;
  for (const QVariantMap& u : units)
    if (read::text(u.value("code")) == QLatin1String("g")) return u;
  if (units.isEmpty()) return std::nullopt;
  return units.first();
}

QList<QVariantMap> purchaseCandidates(const QVariantMap& base, const QList<QVariantMap>& units) {
  // Units of the base's dimension (or all, for a custom base or unit) first,
  // as their conversion is known; then the rest, whose conversion is typed:
  // rice counted in kilograms is bought by the sack, sugar by the crate.
  const QString dim = read::text(base.value("dimension"));
  // Both groups keep the order of the list given, and the base unit itself is not filtered out.
  QList<QVariantMap> known, others;
  for (const QVariantMap& u : units) {
    const QString d = read::text(u.value("dimension"));
    (dim == QLatin1String("custom") || d == QLatin1String("custom") || d == dim ? known : others) << u;
  }
  return known + others;
}

// Gives how many base units one purchase unit holds. A result of 1 also stands for "nothing to
// suggest": other dimensions, or factors that cannot be used.
double suggestedConversion(const QVariantMap& base, const QVariantMap& purchase) {
  if (read::text(base.value("id")) == read::text(purchase.value("id"))) return 1;
  if (read::text(base.value("dimension")) != read::text(purchase.value("dimension"))) return 1;
  const QString bf = read::text(base.value("factor_to_canonical")).trimmed();
  const QString pf = read::text(purchase.value("factor_to_canonical")).trimmed();
  // Parsed strictly, so an empty or malformed factor ends in the fallback of 1 and is not taken as
  // zero.
  bool okB = false, okP = false;
  const double b = bf.toDouble(&okB), p = pf.toDouble(&okP);
  if (!okB || !okP || !std::isfinite(b) || !std::isfinite(p) || b <= 0) return 1;
  // With a base factor of 1 and a purchase factor of 1000 the suggestion is 1000; the other way
  // round it is 0.001.
  return p / b;
}

QString unitLabel(const QVariantMap& unit) {
  return read::text(unit.value("name")) + QStringLiteral(" (") + read::text(unit.value("symbol")) + QLatin1Char(')');
}

std::optional<QVariantMap> editCategory(const QVariantMap& ingredient, const QList<QVariantMap>& categories) {
  const QString id = read::text(ingredient.value("category_id"));
  const QString name = read::text(ingredient.value("category"));
  // An empty id or name takes no part in the match, so an ingredient without a category does not
  // pick up a row with blank fields.
  for (const QVariantMap& c : categories)
    if ((!id.isEmpty() && read::text(c.value("id")) == id) || (!name.isEmpty() && read::text(c.value("name")) == name))
      return c;
  return std::nullopt;
}

QVariantMap editBaseUnit(const QVariantMap& ingredient, const QList<QVariantMap>& units) {
  const QString id = read::text(ingredient.value("base_unit_id"));
  const QString base = read::text(ingredient.value("base_unit"));
  for (const QVariantMap& u : units)
    if (read::text(u.value("id")) == id || read::text(u.value("symbol")) == base || read::text(u.value("name")) == base)
      return u;
  // Without a match the first unit stands in, and with no units at all the result is an empty map.
  if (!units.isEmpty()) return units.first();
  return {};
}

QList<QVariantMap> unitsOf(const QVariantMap& ingredient) { return read::maps(ingredient.value("ingredient_units")); }

// The first row flagged as default purchase unit decides, then the base unit. The ids must be
// formed as the option builders form them: a flagged row 12 without a unit_id gives
// "ingredient-unit:12", and ingredient 7 with neither a default nor a base_unit_id gives "base:7".
QString defaultUnitId(const QVariantMap& ingredient) {
  for (const QVariantMap& u : unitsOf(ingredient)) {
    if (!read::isTrue(u.value("is_default_purchase_unit"))) continue;
    if (!read::absent(u.value("unit_id")) && !read::text(u.value("unit_id")).isEmpty())
      return read::text(u.value("unit_id"));
    return QStringLiteral("ingredient-unit:") + read::text(u.value("id"));
  }
  if (!read::absent(ingredient.value("base_unit_id")) && !read::text(ingredient.value("base_unit_id")).isEmpty())
    return read::text(ingredient.value("base_unit_id"));
  return QStringLiteral("base:") + read::text(ingredient.value("id"));
}

}  // namespace qv::ingredients
