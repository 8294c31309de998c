#include "data/unsent_local_bills.h"

#include <memory>

#include "data/database_helper.h"
#include "data/table_group_rows.h"

namespace qv {

namespace {

int countOf(db::Connection& c, const QString& sql, const QVariantList& binds = {}) {
  const db::Rows rows = c.query(sql, binds);
  return rows.isEmpty() ? 0 : rows.first().value(QStringLiteral("n")).toInt();
}

// Orders of a type and status with at least one line that is not cancelled
// (a table group's rows are not a bill).
const QString kOrdersWithLiveLines =
    QStringLiteral("SELECT COUNT(*) AS n FROM orders o WHERE o.type = ? AND o.status = ? AND o.id NOT LIKE '") +
    db::tableGroupIdPattern() +
    QStringLiteral(
        "' AND EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id AND (i.status IS NULL OR "
        "i.status <> 'cancelled'))");

}  // namespace

UnsentLocalBills UnsentLocalBills::count(db::Connection& c) {
  // Files older than the hand-over mark count their rows as handed over.
  DatabaseHelper::ensureOrderSentColumn(c);
  DatabaseHelper::ensureOrderItemLocalColumns(c);
  UnsentLocalBills n;
  n.queued = countOf(c, QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE status IS NULL OR status <> ?"),
                     {QStringLiteral("done")});
  // Never handed over, or handed over with live lines added here since.
  n.tableBills = countOf(
      c,
      kOrdersWithLiveLines + QStringLiteral(" AND (o.sent_at IS NULL OR EXISTS (SELECT 1 FROM order_items j WHERE "
                                            "j.order_id = o.id AND j.is_local = 1 AND (j.status IS NULL OR "
                                            "j.status <> 'cancelled')))"),
      {QStringLiteral("table"), QStringLiteral("pending")});
  n.heldBills = countOf(c, kOrdersWithLiveLines, {QStringLiteral("pos"), QStringLiteral("paused")});
  n.walkInBills = countOf(c, kOrdersWithLiveLines, {QStringLiteral("pos"), QStringLiteral("pending")});
  return n;
}

QCoro::Task<UnsentLocalBills> UnsentLocalBills::count() {
  auto opening = DatabaseHelper::instance().database();
  std::shared_ptr<db::Database> database = co_await std::move(opening);
  auto job = database->transaction([](db::Connection& c) { return count(c); });
  const UnsentLocalBills n = co_await std::move(job);
  co_return n;
}

}  // namespace qv
