// How many of a receipt's true item lines a scan got right: a matched row of
// the same ingredient with the same quantity and line total, each row
// counted for one true line at most.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <cmath>

#include "ingredients/receipt_matcher.h"
#include "support/photographed_receipts.h"

namespace qvtest {

inline int itemLinesRight(const QList<TrueItem>& truth, const QList<qv::ingredients::ScannedReceiptItem>& rows) {
  QList<bool> used(rows.size(), false);
  int right = 0;
  for (const TrueItem& t : truth)
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const auto& row = rows.at(i);
      if (used.at(i) || !row.ingredient || row.ingredient->value(QStringLiteral("name")).toString() != t.ingredient)
        continue;
      if (std::fabs(row.quantity - t.quantity) > 1e-6 || std::fabs(row.lineTotal - t.lineTotal) > 0.005) continue;
      used[i] = true;
      ++right;
      break;
    }
  return right;
}

// A shop that stocks every ingredient of the set and the demo store's others.
inline QList<QVariantMap> photographedReceiptShop() {
  QStringList names = photographedReceiptIngredients();
  names << QStringList{"เมล็ดกาแฟคั่วเข้ม",   "ผงมัทฉะ",   "ไซรัปคาราเมล", "ไซรัปพีช",
                       "แก้วพลาสติก 16 oz", "ฝาแก้วโดม", "หลอดดูด",      "กล่องอาหารกระดาษ"};
  QList<QVariantMap> out;
  for (qsizetype i = 0; i < names.size(); ++i)
    out << QVariantMap{{QStringLiteral("id"), QString::number(i + 1)},
                       {QStringLiteral("name"), names.at(i)},
                       {QStringLiteral("base_unit"), QStringLiteral("กรัม")},
                       {QStringLiteral("base_unit_id"), QStringLiteral("unit-g")}};
  return out;
}

// The shop with more ingredients in grams, their ids `prefix` and a count.
inline QList<QVariantMap> stockingAlso(QList<QVariantMap> shop, const QStringList& names, const QString& prefix) {
  for (qsizetype i = 0; i < names.size(); ++i)
    shop << QVariantMap{{QStringLiteral("id"), prefix + QString::number(i + 1)},
                        {QStringLiteral("name"), names.at(i)},
                        {QStringLiteral("base_unit"), QStringLiteral("กรัม")},
                        {QStringLiteral("base_unit_id"), QStringLiteral("unit-g")}};
  return shop;
}

// The shop for the held-out set: it stocks the ingredients of both sets.
inline QList<QVariantMap> heldOutReceiptShop() {
  return stockingAlso(photographedReceiptShop(), heldOutReceiptIngredients(), QStringLiteral("h"));
}

}  // namespace qvtest
