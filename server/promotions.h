// The store's discounts and storefront banners: their tables (made on first
// use, so older data folders gain them too) and the demo store's examples.
#pragma once

#include <QString>

#include "db.h"

namespace qvs {

void ensurePromotionTables(Db& db);

// Three discounts (10 % off everything this month; 5 baht off two drinks in
// their normal size only; one that ended yesterday) and three 2:1 banners
// (one switched off) for the demo store. `now` is local wall time.
void seedDemoPromotions(Db& db, const QString& brandId, const QDateTime& now);

}  // namespace qvs
