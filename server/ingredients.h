// The store's ingredients, their units, stock balances and movements, and
// the recipes that consume them when a sale is paid: the tables (made on
// first use, so older data folders gain them too) and the demo café's stock.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "db.h"

namespace qvs {

void ensureIngredientTables(Db& db);
// Recipe consumption names the product that used it, and a receipt line its
// cost per base unit (older data folders gain the columns; their movements
// name neither).
void ensureMovementProductColumn(Db& db);

// Writes one SALE_CONSUMPTION movement per recipe line of each paid line of
// the orders (their stored order_items), at most once per payment id. A line
// of a size without a recipe of its own uses the product's normal recipe.
// Returns the number of movements written.
int bookSaleConsumption(Db& db, const QString& brandId, const QString& paymentId, const QStringList& orderIds,
                        const QString& at);

// A paid bill cancelled: one SALE_REVERSAL movement per SALE_CONSUMPTION
// movement of the payment, giving its quantity back, at most once per
// payment id. Returns the number of movements written.
int bookSaleReversal(Db& db, const QString& brandId, const QString& paymentId, const QString& at);

// About 25 ingredients of the demo café with categories, purchase units and
// balances (some low, one out, one negative), a few recipes, and two months
// of movements ending at `now` (UTC).
void seedDemoIngredients(Db& db, const QString& brandId, const QDateTime& now);

// The store's ingredient id of a recipe line: empty when it is not the
// store's or was deleted.
bool isLiveIngredient(Db& db, const QString& brandId, const QString& ingredientId);

}  // namespace qvs
