// The store's discounts and storefront banners: their tables (made on first
// use, so older data folders gain them too) and the demo store's examples.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "db.h"

namespace qvs {

void ensurePromotionTables(Db& db);

namespace promotions {

// A line's price as the POS prices it: `price` is the product's price in
// the size, `discounts` the store's discounts in the form and order
// "/pos/init" serves them. The largest amount off among the discounts in
// force at `now` for the product and size (the first of equal ones), the
// net rounded to the nearest 0.25 baht, halves away from zero.
struct LinePrice {
  double original = 0, final = 0, discount = 0;
  QJsonObject promotion;  // the discount applied; empty when none
};
LinePrice priceLine(const QJsonArray& discounts, const QString& productId, double price, const QString& variant,
                    const QDateTime& now);

}  // namespace promotions

// Three discounts (10 % off everything this month; 5 baht off two drinks in
// their normal size only; one that ended yesterday) and three 2:1 banners
// (one switched off) for the demo store. `now` is local wall time.
void seedDemoPromotions(Db& db, const QString& brandId, const QDateTime& now);

}  // namespace qvs
