/*
 * Turns text typed into product forms into values and maps, and turns maps back into field text.
 * The number readers return none for text they can't read, and each builder then decides whether
 * that becomes 0, null or a missing key. Checking and building are separate steps: the builders
 * don't refuse incomplete fields, so a caller has to check first. Nothing is kept between calls.
 * Reopening a form and testing it for changes depend on each other, since both must derive the
 * same text from a stored product.
 */
#include "menu/product_form_rules.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "core/value_reader.h"

namespace qv::menu {

std::optional<double> readDecimal(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);  // C locale: "1,000" does not read
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Blank text, "12.5" and a number too large for 64 bits all give none; a negative whole number is
// returned as it is.
std::optional<qint64> readWhole(const QString& text) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return v;
}

QString priceFieldText(const QVariant& price) {
  const std::optional<double> v = read::number(price);
  if (!v || *v <= 0) return {};
  // Fifteen significant digits hide binary rounding: 10.05 shows as "10.05", where 17 digits would
  // show 10.050000000000001.
  return QString::number(*v, 'g', 15);
}

bool isUuidShaped(const QString& text) {
  // Static, so the pattern is built on the first call and reused. Only the shape is tested, not
  // the version or variant digits.
  static const QRegularExpression uuid(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return uuid.match(text).hasMatch();
}

QList<QVariantMap> categoryChoices(const QList<QVariantMap>& categories) {
  QList<QVariantMap> out;
  QSet<QString> seen;
  for (const QVariantMap& c : categories) {
    const QString id = read::text(c.value("id"));
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    out << c;
  }
  return out;
}

std::optional<QString> categoryIdForName(const QList<QVariantMap>& choices, const QString& text) {
  const QString wanted = text.trimmed().toLower();
  for (const QVariantMap& c : choices)
    if (read::text(c.value("name")).trimmed().toLower() == wanted) return read::text(c.value("id"));
  return std::nullopt;
}

// The number only has to be readable, so "0" passes. The special and jumbo prices and the position
// aren't checked here; unreadable ones don't block a save.
bool foodFieldsComplete(const FoodFields& f) {
  return !f.name.trimmed().isEmpty() && !f.categoryText.trimmed().isEmpty() && readDecimal(f.price).has_value();
}

namespace {
// Keeps "no such price" apart from a price of zero: blank or unreadable text gives null, while "0"
// gives 0.0.
QVariant optionalPrice(const QString& text) {
  const std::optional<double> v = readDecimal(text);
  return v ? QVariant(*v) : QVariant();
}
// A typed position above 0: display_order and sort_order one less.
void insertPosition(QVariantMap& m, const QString& position) {
  // A typed 3 gives display_order 3 and sort_order 2. For blank, unreadable, zero or negative text
  // both keys stay out of the map, rather than being set to null.
  if (const std::optional<qint64> pos = readWhole(position); pos && *pos > 0) {
    m.insert("display_order", *pos);
    m.insert("sort_order", *pos - 1);
  }
}
}  // namespace

QVariantMap buildFoodProduct(const FoodFields& f, const QVariantList& toppingGroupIds, const QVariantList& options,
                             const QVariant& imageName) {
  const QString categoryId = f.selectedCategoryId.value_or(QString()).trimmed();
  const QString category = f.categoryText.trimmed();
  QVariantMap m{
      {"name", f.name.trimmed()},
      {"category_id", isUuidShaped(categoryId) ? QVariant(categoryId) : QVariant()},
      {"category_name", category},
      {"category", category},
      {"price", readDecimal(f.price).value_or(0.0)},
      {"price_special", optionalPrice(f.priceSpecial)},
      {"price_jumbo", optionalPrice(f.priceJumbo)},
      {"is_recommended", f.isRecommended},
      {"is_available", f.isAvailable},
      {"topping_group_ids", toppingGroupIds},
      {"options", options},
      {"image_name", imageName.isValid() ? imageName : QVariant()},
  };
  insertPosition(m, f.position);
  return m;
}

MasterErrors validateMaster(const MasterFields& f) {
  MasterErrors e;
  if (f.name.trimmed().isEmpty()) e.name = QStringLiteral("กรุณาระบุชื่อสินค้า");
  if (!readDecimal(f.price)) e.price = QStringLiteral("กรุณาระบุราคา");
  return e;
}

// Unreadable numbers don't stop the build, so run validateMaster first: otherwise a mistyped price
// is stored as 0. Unlike the food map, category_id is passed on whatever its shape.
QVariantMap buildMasterProduct(const MasterFields& f) {
  QVariantMap m{
      {"name", f.name.trimmed()},
      {"barcode", f.barcode.trimmed()},
      {"sku", f.sku.trimmed()},
      {"price", readDecimal(f.price).value_or(0.0)},
      {"cost_price", readDecimal(f.costPrice) ? QVariant(*readDecimal(f.costPrice)) : QVariant()},
      {"stock", readWhole(f.stock).value_or(0)},
      {"description", f.description.trimmed()},
      {"category_id", f.categoryId ? QVariant(*f.categoryId) : QVariant()},
      {"image_url", f.imageUrl.isEmpty() ? QVariant() : QVariant(f.imageUrl)},
  };
  insertPosition(m, f.position);
  return m;
}

// Reads the keys buildMasterProduct writes, taking the position from display_order without a
// shift.
MasterFields masterFieldsOf(const QVariantMap& p) {
  MasterFields f;
  f.name = read::text(p.value("name"));
  f.sku = read::text(p.value("sku"));
  f.barcode = read::text(p.value("barcode"));
  // The price was required and readable: 0 and negative ones come back too.
  if (const std::optional<double> price = read::number(p.value("price"))) f.price = QString::number(*price, 'g', 15);
  f.costPrice = priceFieldText(p.value("cost_price"));
  const qint64 stock = read::integerOr(p.value("stock"), 0);
  // Zero becomes a blank field, which buildMasterProduct reads as 0 again, so the round trip loses
  // nothing.
  f.stock = stock > 0 ? QString::number(stock) : QString();
  const qint64 position = read::integerOr(p.value("display_order"), 0);
  f.position = position > 0 ? QString::number(position) : QString();
  f.description = read::text(p.value("description"));
  const QString category = read::text(p.value("category_id"));
  if (!category.isEmpty()) f.categoryId = category;
  f.imageUrl = read::text(p.value("image_url"));
  return f;
}

MasterFields masterFieldsForEdit(const QVariantMap& p) {
  MasterFields f;
  f.name = read::text(p.value("name"));
  f.barcode = read::text(p.value("barcode"));
  f.sku = read::text(p.value("sku"));
  // Copied as text, not through priceFieldText, because masterHasUnsavedChanges compares this
  // field with the stored text; reformatting it could make an untouched form look changed.
  f.costPrice = read::text(p.value("cost_price"));
  f.description = read::text(p.value("description"));
  f.price = priceFieldText(p.value("price"));
  const qint64 stock = read::integerOr(p.value("stock"), 0);
  f.stock = stock > 0 ? QString::number(stock) : QString();
  // sort_order counts from 0: a stored 0 shows as "1". A missing or negative order leaves the
  // field blank.
  if (const std::optional<qint64> order = read::integer(p.value("sort_order")); order && *order >= 0)
    f.position = QString::number(*order + 1);
  const QString category = read::text(p.value("category_id"));
  if (!read::absent(p.value("category_id"))) f.categoryId = category;
  f.imageUrl = read::text(p.value("image_url"));
  return f;
}

std::optional<QString> initialMasterCategory(const QList<QVariantMap>& choices,
                                             const std::optional<QString>& preselected) {
  // A preselected id that isn't in the list is dropped, and the first choice is used instead.
  if (preselected)
    for (const QVariantMap& c : choices)
      if (read::text(c.value("id")) == *preselected) return *preselected;
  if (!choices.isEmpty()) return read::text(choices.first().value("id"));
  return std::nullopt;
}

bool masterHasUnsavedChanges(const MasterFields& now, const std::optional<QVariantMap>& product, bool picturePicked) {
  if (picturePicked) return true;
  // The category isn't weighed for a new product, as initialMasterCategory may have filled it
  // before the user did anything.
  if (!product) {
    return !now.name.isEmpty() || !now.barcode.isEmpty() || !now.sku.isEmpty() ||
           readDecimal(now.price).value_or(0) > 0 || !now.costPrice.isEmpty() || !now.description.isEmpty() ||
           readWhole(now.stock).value_or(0) >= 1 || !now.position.trimmed().isEmpty();
  }
  const QVariantMap& p = *product;
  // Compares exact text without trimming, so even an added trailing space counts as a change.
  const auto differs = [&p](const QString& typed, const char* key) { return typed != read::text(p.value(key)); };
  if (differs(now.name, "name") || differs(now.barcode, "barcode") || differs(now.sku, "sku") ||
      differs(now.costPrice, "cost_price") || differs(now.description, "description"))
    return true;
  // Compared as numbers, so "45" equals a stored 45.0. Blank or unreadable counts as 0 on both
  // sides, which matches the blank field shown for a stored 0.
  if (readDecimal(now.price).value_or(0) != read::number(p.value("price")).value_or(0)) return true;
  if (readWhole(now.stock).value_or(0) != read::integerOr(p.value("stock"), 0)) return true;
  const std::optional<qint64> order = read::integer(p.value("sort_order"));
  // Uses the same shift by one as masterFieldsForEdit; changing only one of them would report a
  // change on an untouched form.
  const QString storedPosition = order ? QString::number(*order + 1) : QString();
  if (now.position.trimmed() != storedPosition) return true;
  // Having no category selected isn't a change by itself; only a selected id that differs from the
  // stored one is.
  if (now.categoryId && *now.categoryId != read::text(p.value("category_id"))) return true;
  return now.imageUrl != read::text(p.value("image_url"));
}

}  // namespace qv::menu
