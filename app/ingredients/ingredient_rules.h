// What the ingredient screens derive from the records of "/ingredients":
// balance and low-stock status, the picture's keyword group, the editor's
// quick units, purchase-unit candidates and suggested conversion, the unit
// ids of the receive flows, and picture addresses.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace qv::ingredients {

// ingredient_stock_balances when it is a map, else the first element of a
// non-empty list whose first element is a map; else none.
std::optional<QVariantMap> balanceOf(const QVariantMap& ingredient);
double balanceQuantity(const QVariantMap& ingredient);
double minimumStock(const QVariantMap& ingredient);

enum class StockStatus { None, Low, Out, Negative };
StockStatus stockStatus(const QVariantMap& ingredient);
// balance <= minimum or balance < 0.
bool isAlert(const QVariantMap& ingredient);

inline const QString kStatusNegative = QStringLiteral("สต็อกติดลบ");
inline const QString kStatusOut = QStringLiteral("หมดสต็อก");
inline const QString kStatusLow = QStringLiteral("สต็อกใกล้หมด");
inline const QString kBadgeLow = QStringLiteral("ต่ำกว่าเกณฑ์");
// The subtitle text and the badge under the amount ("" for none).
QString statusText(StockStatus s);
QString statusBadge(StockStatus s);
// The row's subtitle: its category when present, then the status text,
// joined by " · ".
QString rowSubtitle(const QVariantMap& ingredient);

// The picture's icon group by keywords of category and name, first hit in
// the table's order: meat, seafood, eggs, vegetables, drinks, seasoning,
// packaging, bakery; None without a hit.
enum class AvatarGroup { Meat, Seafood, Eggs, Vegetables, Drinks, Seasoning, Packaging, Bakery, None };
AvatarGroup avatarGroup(const QVariantMap& ingredient);
// image_url when it starts with "http://" or "https://" (not trimmed), else "".
QString avatarPicture(const QVariantMap& ingredient);

// The add dialog's quick base units: label and the codes that find the
// system unit.
struct QuickUnit {
  QString label;
  QStringList codes;
};
const QList<QuickUnit>& quickUnits();
// The first unit whose code, symbol or name (lower-cased) is one of the codes.
std::optional<QVariantMap> quickUnitMatch(const QuickUnit& quick, const QList<QVariantMap>& units);
bool isQuickUnit(const QVariantMap& unit);
// The add dialog's starting base unit: code "kg" or symbol "กก." or name
// "กิโลกรัม", else code "g", else the first.
std::optional<QVariantMap> defaultBaseUnit(const QList<QVariantMap>& units);
// Every unit: first those of the base's dimension (all of them for a
// "custom" base, and the custom units), then the others, whose conversion
// the user types.
QList<QVariantMap> purchaseCandidates(const QVariantMap& base, const QList<QVariantMap>& units);
// Base units in one purchase unit: the factors' ratio when both are known
// and the base's is above 0 and the dimensions agree; else 1.
double suggestedConversion(const QVariantMap& base, const QVariantMap& purchase);
// "name (symbol)".
QString unitLabel(const QVariantMap& unit);

// The edit dialog's choices for an ingredient.
std::optional<QVariantMap> editCategory(const QVariantMap& ingredient, const QList<QVariantMap>& categories);
QVariantMap editBaseUnit(const QVariantMap& ingredient, const QList<QVariantMap>& units);

// The map elements of "ingredient_units", copied; empty when it is no list.
QList<QVariantMap> unitsOf(const QVariantMap& ingredient);
// The receive flows' default unit: the first default purchase unit's
// "unit_id" (or "ingredient-unit:" + its "id"), else "base_unit_id" (or
// "base:" + the ingredient's "id").
QString defaultUnitId(const QVariantMap& ingredient);

}  // namespace qv::ingredients
