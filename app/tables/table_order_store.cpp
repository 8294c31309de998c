/*
 * Stores table orders, the walk-in draft and held bills as rows of orders and order_items, with
 * entries bound for the backend in sync_queue. Database operations first await open, which checks
 * the order columns once, and then run their statements on the connection it gives. A held bill is
 * the draft itself under another status: holdBill pauses it, recallHeldBill makes it pending
 * again, and mergeHeldBill folds it into another draft. Saves of table orders also share a ticket
 * per order id, by which a save that had to wait learns that a later one replaced it.
 */
#include "tables/table_order_store.h"

#include <QHash>
#include <QJsonDocument>

#include "cart/walk_in_bill.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/row_writer.h"
#include "data/table_group_rows.h"

namespace qv::tables {

namespace {

// Empty until a test sets one; while it is empty, open uses the real database.
TableOrderStore::Opener& opener() {
  static TableOrderStore::Opener o;
  return o;
}

// The newest save asked for, per order id.
QHash<QString, quint64>& latestSave() {
  static QHash<QString, quint64> h;
  return h;
}
// Tickets are shared by all orders and start at 1, so the 0 that latestSave().value() gives for an
// id without an entry never equals a save's own ticket.
quint64 saveCounter = 0;
bool columnsChecked = false;

QString jsonText(const QVariant& v) {
  // Text passes through untouched, so a snapshot already held as JSON text is not encoded a second
  // time; other values become compact JSON.
  if (v.typeId() == QMetaType::QString) return v.toString();
  return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
}

// Two separate statements, so callers run this inside a transaction; otherwise a failure between
// them would leave line rows without their order.
void deleteDraftRows(db::Connection& c, const QString& id) {
  c.execute(QStringLiteral("DELETE FROM orders WHERE id = ?"), {id});
  c.execute(QStringLiteral("DELETE FROM order_items WHERE order_id = ?"), {id});
}

// The lines are written in bill order, each with its place in the bill.
void writeDraftRows(db::Connection& c, const QString& brandId, const QString& draftId, const QList<QVariantMap>& lines,
                    double total, const QString& createdAt, const QString& now) {
  DatabaseHelper::ensureOrderItemPositionColumn(c);
  // An order row that already exists keeps its status, label and created_at, because the insert is
  // then ignored. The 0.0 total only lasts until the update at the end. Line rows already stored
  // under ids that are not in lines stay, so a caller that wants nothing but these lines must
  // clear the old ones first, as mergeHeldBill does.
  c.execute(QStringLiteral("INSERT OR IGNORE INTO orders (id, brand_id, table_label, status, total_price, type, "
                           "created_at, updated_at) VALUES (?, ?, 'Walk-in', 'pending', 0.0, 'pos', ?, ?)"),
            {draftId, brandId, createdAt, now});
  qint64 position = 0;
  for (const QVariantMap& l : lines) {
    QVariantMap row = TableOrderStore::walkInItemRow(l, draftId, now);
    // Positions count from 0 in list order: three lines get 0, 1 and 2, and heldLiveRows sorts by
    // them.
    row.insert("line_position", position++);
    db::insertOrReplace(c, QStringLiteral("order_items"), row);
  }
  c.execute(QStringLiteral("UPDATE orders SET total_price = ?, updated_at = ? WHERE id = ?"), {total, now, draftId});
}

}  // namespace

void TableOrderStore::setOpenerForTests(Opener o) { opener() = std::move(o); }

QCoro::Task<std::shared_ptr<db::Database>> TableOrderStore::open() {
  // A test's database is used as it comes, without the column checks below.
  if (opener()) {
    auto task = opener()();
    co_return co_await std::move(task);
  }
  if (!columnsChecked) {
    // Older files get the columns a table order writes.
    auto a = DatabaseHelper::instance().ensureOrderTokenColumns();
    co_await std::move(a);
    auto b = DatabaseHelper::instance().ensureOrderItemToppingsColumn();
    co_await std::move(b);
    auto c = DatabaseHelper::instance().ensureOrderItemStaffIdColumn();
    co_await std::move(c);
    // Set only after all three checks have finished, so if one throws, the next open tries them
    // again.
    columnsChecked = true;
  }
  auto task = DatabaseHelper::instance().database();
  co_return co_await std::move(task);
}

QVariantMap TableOrderStore::walkInItemRow(const QVariantMap& l, const QString& draftId, const QString& now) {
  // The line's own id is what lets a later write replace the same row. A line without one gets a
  // fresh id here that is not handed back to the caller's line, so lines written more than once
  // need an order_item_id.
  QString id = read::text(l.value("order_item_id"));
  if (id.isEmpty()) id = cart::newUuid();
  const QVariant promo = l.value("promotion_snapshot");
  const QVariant toppings = l.value("toppings_snapshot");
  // Missing values get defaults: quantity 1, price 0, variant normal, and empty JSON for the
  // snapshots. original_price falls back to price, so a line at 45 with no original price stores
  // 45 in both. Any status other than cancelled, including none, is stored as active.
  QVariantMap row{
      {"id", id},
      {"order_id", draftId},
      {"product_id", l.value("id")},
      {"product_name", l.value("name")},
      {"quantity", read::integerOr(l.value("qty"), 1)},
      {"price", read::numberOr(l.value("price"), 0.0)},
      {"original_price", read::numberOr(l.value("original_price"), read::numberOr(l.value("price"), 0.0))},
      {"discount", read::numberOr(l.value("discount"), 0.0)},
      {"variant", read::absent(l.value("variant")) ? QStringLiteral("normal") : read::text(l.value("variant"))},
      {"promotion_snapshot", read::absent(promo) ? QStringLiteral("{}") : jsonText(promo)},
      {"toppings_snapshot", read::absent(toppings) ? QStringLiteral("[]") : jsonText(toppings)},
      {"note", l.value("note")},
      {"status", read::text(l.value("status")) == QLatin1String("cancelled") ? QStringLiteral("cancelled")
                                                                             : QStringLiteral("active")},
      {"created_at", read::absent(l.value("created_at")) ? QVariant(now) : l.value("created_at")},
      {"updated_at", now}};
  if (row.value("status") == QLatin1String("cancelled")) {
    row.insert("cancelled_at", l.value("cancelled_at"));
    row.insert("cancelled_by", l.value("cancelled_by"));
  }
  return row;
}

// The ticket is taken before the first co_await, so the order of the calls decides which save is
// newest, not the order in which the database opens. If saves 1 and 2 of one order both wait, 2
// holds the entry and 1 gives up. Should 2 finish and remove the entry before 1 wakes, 1 reads 0
// and still gives up. Orderless jobs have an empty key and are never skipped.
QCoro::Task<SaveResult> TableOrderStore::save(OrderSave job) {
  const QString key = job.orderless ? QString() : read::text(job.orderRow.value("id"));
  const quint64 mine = ++saveCounter;
  if (!key.isEmpty()) latestSave().insert(key, mine);
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  // A newer save of this order was asked for while this one waited: it
  // holds the newer lines, so this one writes nothing.
  if (!key.isEmpty() && latestSave().value(key) != mine) co_return SaveResult{};
  const QString now = cart::isoNowUtc();
  auto writing = db->transaction([job, now](db::Connection& c) -> qint64 {
    if (!job.orderless) {
      const QString id = read::text(job.orderRow.value("id"));
      DatabaseHelper::ensureOrderSentColumn(c);
      DatabaseHelper::ensureOrderItemLocalColumns(c);
      // Whether the order ever went to the backend outlives the row's
      // rewrite: the refresh keeps a bill that never did.
      QVariantMap orderRow = job.orderRow;
      QVariant sentAt;
      if (job.queueEntry || job.backendHolds) {
        // A queued order counts as handed over as soon as its entry is written, before any answer
        // from the backend.
        sentAt = read::text(job.orderRow.value("updated_at"));
      } else {
        // The old mark has to be read before the row is replaced below. With no earlier row it
        // stays null, which handedOver reads as never handed over.
        const db::Rows old = c.query(QStringLiteral("SELECT sent_at FROM orders WHERE id = ?"), {id});
        if (!old.isEmpty()) sentAt = old.first().value("sent_at");
      }
      orderRow.insert("sent_at", sentAt);
      db::insertOrReplace(c, QStringLiteral("orders"), orderRow);
      // All stored lines go first, so a line dropped from the bill since the last save does not
      // survive it; itemRows must therefore be the complete set.
      c.execute(QStringLiteral("DELETE FROM order_items WHERE order_id = ?"), {id});
      for (const QVariantMap& row : job.itemRows) db::insertOrReplace(c, QStringLiteral("order_items"), row);
    }
    // The draft is removed before walkIn is written, so if both name the same draft, the new rows
    // remain.
    if (job.releaseDraftId && !job.releaseDraftId->isEmpty()) deleteDraftRows(c, *job.releaseDraftId);
    if (job.walkIn)
      writeDraftRows(c, job.walkIn->brandId, job.walkIn->draftId, job.walkIn->lines, job.walkIn->total,
                     job.walkIn->createdAt, now);
    // A queue id of 0 tells the caller that nothing was queued.
    if (!job.queueEntry) return 0;
    const QVariantMap payload = job.queueEntry->value("payload").toMap();
    return db::insertRow(
        c, QStringLiteral("sync_queue"),
        {{"type", job.queueEntry->value("type")},
         {"payload", QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson(QJsonDocument::Compact))},
         {"status", QStringLiteral("pending")}});
  });
  const qint64 queueId = co_await std::move(writing);
  // Removed only while it is still this save's ticket. If a newer save was asked for during the
  // write, its entry must stay, or that save would find 0 and skip itself.
  if (!key.isEmpty() && latestSave().value(key) == mine) latestSave().remove(key);
  co_return SaveResult{true, queueId};
}

// The id is the queueId that save returned for its entry.
QCoro::Task<> TableOrderStore::deleteQueueRow(qint64 id) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  auto run = db->execute(QStringLiteral("DELETE FROM sync_queue WHERE id = ?"), {id});
  co_await std::move(run);
}

QCoro::Task<QStringList> TableOrderStore::handedOver(QStringList orderIds) {
  // Returning here avoids building an IN condition with no values.
  if (orderIds.isEmpty()) co_return QStringList();
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  auto run = db->run([orderIds](db::Connection& c) {
    DatabaseHelper::ensureOrderSentColumn(c);
    QVariantList args;
    for (const QString& id : orderIds) args << id;
    QStringList out;
    // The result follows the database's row order, not that of orderIds, and ids without an orders
    // row are simply left out.
    for (const QVariantMap& r : c.query(QStringLiteral("SELECT id FROM orders WHERE sent_at IS NOT NULL AND ") +
                                            db::inCondition(QStringLiteral("id"), int(orderIds.size())),
                                        args))
      out << read::text(r.value("id"));
    return out;
  });
  co_return co_await std::move(run);
}

// Removes the line row alone; the order's total_price is not recalculated here.
QCoro::Task<> TableOrderStore::deleteItem(QString itemId) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  auto run = db->execute(QStringLiteral("DELETE FROM order_items WHERE id = ?"), {itemId});
  co_await std::move(run);
}

// Unlike deleteItem, this keeps the row, with the time and the name of whoever cancelled it.
QCoro::Task<> TableOrderStore::markItemCancelled(QString itemId, QString at, QString by) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  auto run = db->execute(
      QStringLiteral("UPDATE order_items SET status = 'cancelled', cancelled_at = ?, cancelled_by = ? WHERE id = ?"),
      {at, by, itemId});
  co_await std::move(run);
}

QCoro::Task<> TableOrderStore::deleteWalkInDraft(QString draftId) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  auto run = db->transaction([draftId](db::Connection& c) { deleteDraftRows(c, draftId); });
  co_await std::move(run);
}

QCoro::Task<> TableOrderStore::writeWalkInDraft(QString brandId, QString draftId, QList<QVariantMap> lines,
                                                double total, QString createdAt) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  const QString now = cart::isoNowUtc();
  auto run =
      db->transaction([=](db::Connection& c) { writeDraftRows(c, brandId, draftId, lines, total, createdAt, now); });
  co_await std::move(run);
}

QCoro::Task<db::Rows> TableOrderStore::select(QString sql, QVariantList binds) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  auto q = db->query(sql, binds);
  co_return co_await std::move(q);
}

// Filters on status and type, so a bill leaves this list once recallHeldBill sets it to pending.
QCoro::Task<QList<QVariantMap>> TableOrderStore::heldBills(QString brandId) {
  auto q = select(QStringLiteral("SELECT * FROM orders WHERE brand_id = ? AND status = 'paused' AND type = 'pos' "
                                 "ORDER BY created_at DESC"),
                  {brandId});
  co_return co_await std::move(q);
}

QCoro::Task<> TableOrderStore::holdBill(QString brandId, QString draftId, QList<QVariantMap> liveLines,
                                        QList<QVariantMap> cancelledLines, double total, QString label) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  const QString now = cart::isoNowUtc();
  auto run = db->transaction([=](db::Connection& c) {
    // Lines held only in memory are written first: the held bill is all
    // there is of them once the screen is emptied.
    writeDraftRows(c, brandId, draftId, liveLines + cancelledLines, total, now, now);
    c.execute(QStringLiteral("UPDATE orders SET status = 'paused', table_label = ?, updated_at = ? WHERE id = ?"),
              {label, now, draftId});
  });
  co_await std::move(run);
}

QCoro::Task<QList<QVariantMap>> TableOrderStore::heldLiveRows(QString heldId) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  auto q = db->run([heldId](db::Connection& c) {
    DatabaseHelper::ensureOrderItemPositionColumn(c);
    // The IS NULL test is needed because in SQL a null status compared with <> gives null, which
    // would drop the row. created_at and then rowid settle the order of rows with equal or no
    // position.
    return c.query(QStringLiteral("SELECT * FROM order_items WHERE order_id = ? AND (status IS NULL OR status <> "
                                  "'cancelled') ORDER BY line_position, created_at, rowid"),
                   {heldId});
  });
  co_return co_await std::move(q);
}

QCoro::Task<> TableOrderStore::deleteOrderWithItems(QString orderId) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  auto run = db->transaction([orderId](db::Connection& c) { deleteDraftRows(c, orderId); });
  co_await std::move(run);
}

// Only the status and update time change; the line rows stay under the same order id, so that id
// becomes the current draft's.
QCoro::Task<> TableOrderStore::recallHeldBill(QString heldId) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  auto run = db->execute(QStringLiteral("UPDATE orders SET status = 'pending', updated_at = ? WHERE id = ?"),
                         {cart::isoNowUtc(), heldId});
  co_await std::move(run);
}

// The caller passes lines already merged; nothing is added up here. The held bill's removal and
// the draft's rewrite share a transaction, so a failure can neither lose the held lines nor leave
// them in both bills.
QCoro::Task<> TableOrderStore::mergeHeldBill(QString brandId, QString heldId, QString draftId, QList<QVariantMap> lines,
                                             double total, QString createdAt) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  const QString now = cart::isoNowUtc();
  auto run = db->transaction([=](db::Connection& c) {
    deleteDraftRows(c, heldId);
    // writeDraftRows does not remove rows, so the draft's old lines are cleared here. Its orders
    // row is kept, with its created_at.
    c.execute(QStringLiteral("DELETE FROM order_items WHERE order_id = ?"), {draftId});
    QList<QVariantMap> stamped;
    // Every line gets the same created_at, which leaves their order to line_position.
    for (QVariantMap l : lines) {
      l.insert("created_at", createdAt);
      stamped << l;
    }
    writeDraftRows(c, brandId, draftId, stamped, total, createdAt, now);
  });
  co_await std::move(run);
}

QCoro::Task<> TableOrderStore::cancelTableOrders(QStringList orderIds, QString by, QString at,
                                                 QVariantMap queuePayload) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  const QString payload = QString::fromUtf8(QJsonDocument::fromVariant(queuePayload).toJson(QJsonDocument::Compact));
  auto run = db->transaction([=](db::Connection& c) {
    db::deleteTableGroupRows(c);
    // The binds follow the placeholders: by, then at for both cancelled_at and updated_at, then
    // the ids. Two orders make five values.
    QVariantList args{by, at, at};
    for (const QString& id : orderIds) args << id;
    c.execute(QStringLiteral("UPDATE orders SET status = 'cancelled', cancelled_by = ?, cancelled_at = ?, "
                             "updated_at = ? WHERE ") +
                  db::inCondition(QStringLiteral("id"), int(orderIds.size())),
              args);
    // Queued in the same transaction as the cancellation, so neither can be stored without the
    // other.
    c.execute(QStringLiteral("INSERT INTO sync_queue (type, payload, status) VALUES ('PAYMENT', ?, 'pending')"),
              {payload});
  });
  co_await std::move(run);
}

// The order row is written whole rather than updated, so the bill need not have been stored
// before. Line rows are replaced by id, and others already stored for the order are left alone.
QCoro::Task<> TableOrderStore::cancelWalkInOrder(QVariantMap orderRow, QList<QVariantMap> itemRows,
                                                 QVariantMap queuePayload) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  const QString payload = QString::fromUtf8(QJsonDocument::fromVariant(queuePayload).toJson(QJsonDocument::Compact));
  auto run = db->transaction([=](db::Connection& c) {
    db::insertOrReplace(c, QStringLiteral("orders"), orderRow);
    for (const QVariantMap& r : itemRows) db::insertOrReplace(c, QStringLiteral("order_items"), r);
    c.execute(QStringLiteral("INSERT INTO sync_queue (type, payload, status) VALUES ('PAYMENT', ?, 'pending')"),
              {payload});
  });
  co_await std::move(run);
}

}  // namespace qv::tables
