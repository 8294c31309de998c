// Pairs each purchased line of a parsed receipt with the shop's best-fitting
// ingredient by a fuzzy name similarity and picks the unit it was bought in.
// The rows are what the review shows and the user confirms.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "ingredients/receipt_parser.h"

namespace qv::ingredients {

struct ScannedReceiptItem {
  QString receiptRawName;
  // Score at least 0.4; none also where a name found by its letter pairs
  // is about as near to another ingredient (the review asks).
  std::optional<QVariantMap> ingredient;
  std::optional<QString> unitId, unitName, unitSymbol;
  double conversionToBase = 1;
  double quantity = 1;
  std::optional<double> unitCost;
  double lineTotal = 0;
  bool isSelected = true;
  double matchScore = 0;
  // The unit as printed on the receipt (none when it showed none).
  std::optional<QString> receiptUnit;
  // The printed unit is none of the ingredient's: the unit above is only a
  // stand-in, and the review asks the user to choose one before importing.
  bool unitUnconfirmed = false;
};

class IngredientMatcher {
 public:
  IngredientMatcher() = delete;
  static constexpr double kMinScore = 0.4;

  static QString normalizeName(const QString& name);
  static double calculateSimilarity(const QString& a, const QString& b);
  static QSet<QString> getBigrams(const QString& text);
  // Whether a unit names the unit printed on a receipt: its label (symbol,
  // else name) and the printed word contain one another, or both are words
  // for one unit ("kg" and "กก.", "ขวด" and "bottle"); in lower case.
  static bool namesUnit(const QString& name, const QString& symbol, const QString& printed);
  // One row per item that is not a discount line, in receipt order.
  static QList<ScannedReceiptItem> matchReceiptItems(const QList<QVariantMap>& ingredients,
                                                     const QList<ReceiptParsedItem>& items);
};

}  // namespace qv::ingredients
