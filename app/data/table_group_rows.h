// The table groups: the POS shows a table's unpaid orders as one bill under
// an id of its own, "table-group-<identity>" (the table id, else its access
// token). The id lives only in memory, so a row stored under it belongs to
// no order: it is deleted wherever this device's table rows are put right,
// and never listed or counted.
#pragma once

#include <QLatin1String>
#include <QString>

namespace qv::db {

class Connection;

inline constexpr QLatin1String kTableGroupIdPrefix("table-group-");

// The id of the group of a table identity.
QString tableGroupId(const QString& identity);
bool isTableGroupId(const QString& id);
// The LIKE pattern that matches every group id.
QString tableGroupIdPattern();

// Deletes the orders and order_items rows stored under a group id, on the
// caller's connection (inside its transaction when it runs one).
void deleteTableGroupRows(Connection& c);

}  // namespace qv::db
