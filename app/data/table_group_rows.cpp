/*
 * Builds, recognises and matches ids that start with the table-group prefix, and deletes order and
 * item rows stored under them.
 */
#include "data/table_group_rows.h"

#include "data/sqlite_database.h"

namespace qv::db {

QString tableGroupId(const QString& identity) { return kTableGroupIdPrefix + identity; }

bool isTableGroupId(const QString& id) { return id.startsWith(kTableGroupIdPrefix); }

QString tableGroupIdPattern() { return kTableGroupIdPrefix + QLatin1Char('%'); }

void deleteTableGroupRows(Connection& c) {
  const QString pattern = tableGroupIdPattern();
  // The prefix has no % or _, so LIKE needs no escape.
  c.execute(QStringLiteral("DELETE FROM orders WHERE id LIKE ?"), {pattern});
  c.execute(QStringLiteral("DELETE FROM order_items WHERE order_id LIKE ?"), {pattern});
}

}  // namespace qv::db
