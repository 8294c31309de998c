// What the two product editors of the quick add read from their fields and
// the product maps they build: plain rules, no widgets.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv::menu {

// A price field: a decimal number as typed (no thousands separators);
// none when the text does not read as one.
std::optional<double> readDecimal(const QString& text);
// A whole number field; none otherwise.
std::optional<qint64> readWhole(const QString& text);
// A stored price as a field shows it: above 0 in its shortest decimal form
// (45 for 45.0, 45.5, 10.05); 0, negative or unreadable: empty.
QString priceFieldText(const QVariant& price);
// 8-4-4-4-12 hexadecimal digits with hyphens, the whole text.
bool isUuidShaped(const QString& text);
// The category choices of a list: maps with a non-empty id, each id once
// (its first entry), in list order.
QList<QVariantMap> categoryChoices(const QList<QVariantMap>& categories);
// The id of the first choice whose trimmed name matches the trimmed text,
// letter case ignored.
std::optional<QString> categoryIdForName(const QList<QVariantMap>& choices, const QString& text);

// The food editor's fields as typed.
struct FoodFields {
  QString name, categoryText;
  std::optional<QString> selectedCategoryId;
  QString price, priceSpecial, priceJumbo;
  bool isRecommended = false;
  bool isAvailable = true;
  QString position;
};
// Name, category text and a readable normal price are required.
bool foodFieldsComplete(const FoodFields& f);
// The saved map, keys in the order the editor sends them.
QVariantMap buildFoodProduct(const FoodFields& f, const QVariantList& toppingGroupIds = {},
                             const QVariantList& options = {}, const QVariant& imageName = {});

// The retail editor's fields as typed.
struct MasterFields {
  QString name, sku, barcode, price, costPrice, stock, position, description;
  std::optional<QString> categoryId;
  QString imageUrl;
};
// The message under each failing field (empty when it passes).
struct MasterErrors {
  QString name, price;
  bool ok() const { return name.isEmpty() && price.isEmpty(); }
};
MasterErrors validateMaster(const MasterFields& f);
// The form map, keys in the editor's order: name, barcode, sku (trimmed),
// price (0 when unreadable), cost_price (null when blank or unreadable),
// stock (0 when not a whole number), description, category_id, image_url
// and, for a position n above 0, display_order n and sort_order n - 1.
QVariantMap buildMasterProduct(const MasterFields& f);
// The fields of a product map again (a failed save reopens the editor).
MasterFields masterFieldsOf(const QVariantMap& product);
// The fields of a stored product opened for editing: the price above 0 in
// its shortest form, the stock above 0, the position sort_order + 1.
MasterFields masterFieldsForEdit(const QVariantMap& product);
// The category a new product starts with: the preselected one when listed,
// else the first choice's id, else none.
std::optional<QString> initialMasterCategory(const QList<QVariantMap>& choices,
                                             const std::optional<QString>& preselected);
// Whether closing would lose something: against an empty form for a new
// product, against the stored product when editing; a picked picture
// always counts.
bool masterHasUnsavedChanges(const MasterFields& now, const std::optional<QVariantMap>& product, bool picturePicked);

}  // namespace qv::menu
