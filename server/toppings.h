// The store's shared topping groups: their tables, and the demo store's.
#pragma once

#include <QString>

namespace qvs {

class Db;

// The topping group tables and the products' topping_group_ids column,
// made when missing.
void ensureToppingTables(Db& db);
// The demo store's groups "ไข่" and "ท็อปปิ้งชา", referenced by a few of its
// products, and its drinks' sweetness option group.
void seedDemoToppings(Db& db, const QString& brand);

}  // namespace qvs
