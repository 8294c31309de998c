// Pricing a product in one size after the best active discount, and the
// readers of a product's toppings and option groups.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace qv::cart {

// {original, final, discount, promotion_snapshot}; final is rounded to the
// nearest 0.25 baht.
QVariantMap calculatePrice(const QVariantMap& product, const QString& variant, const QList<QVariantMap>& discounts,
                           const QDateTime& now);

bool isValidPrice(const QVariant& value);
// Same toppings with the same counts in any order give the same key.
QString toppingsKey(const QList<QVariantMap>& toppings);

// A stored picture reference made into the link to load (the one picture
// rule of core/picture_link.h); null when there is no picture.
QVariant resolveToppingImageUrl(const QVariant& value);
QList<QVariantMap> standaloneToppingProducts(const QList<QVariantMap>& toppingGroups);
QList<QVariantMap> getToppingGroupsForProduct(const QVariantMap& product, const QList<QVariantMap>& toppingGroups);
QList<QVariantMap> getProductOptions(const QVariantMap& product);
// Whether a line's product offers the customise action.
bool hasItemOptions(const QVariantMap& line, const QList<QVariantMap>& productList,
                    const QList<QVariantMap>& toppingGroups);

}  // namespace qv::cart
