/*
 * Writes the walk-in bill to the orders and order_items tables and rebuilds it from there. Each
 * operation is a coroutine that first awaits open() and then runs its SQL on that database. Adding
 * a line creates the order if needed, writes the line and sets the total; loading reverses this,
 * turning rows back into cart lines split into live and cancelled. Snapshots are JSON text in the
 * rows and decoded values in the lines. The coroutines use the store's members, so the store must
 * outlive every task it has started.
 */
#include "cart/walk_in_draft_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cart/cart_log.h"
#include "cart/walk_in_bill.h"
#include "core/value_reader.h"
#include "data/database_helper.h"

namespace qv::cart {

namespace {
// QJsonDocument is built from maps and lists; a null value gives an empty document and so empty
// text, which is why callers put "{}" in place of an absent promotion.
QString jsonText(const QVariant& v) {
  const QJsonDocument doc = QJsonDocument::fromVariant(v);
  return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// The way back from jsonText. Values that are not text, blank text and text that does not parse
// are returned unchanged, so one bad snapshot does not stop a bill from loading.
QVariant decodedSnapshot(const QVariant& v) {
  if (v.typeId() != QMetaType::QString || v.toString().trimmed().isEmpty()) return v;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &err);
  if (err.error != QJsonParseError::NoError) return v;
  return doc.toVariant();
}

// OR IGNORE lets every add run this statement: the first creates the order with total 0.0, and
// later ones leave the existing row alone.
const char* const kInsertDraftOrderIgnore =
    "INSERT OR IGNORE INTO orders (id, brand_id, table_label, status, total_price, type, created_at, updated_at) "
    "VALUES (?, ?, 'Walk-in', 'pending', 0.0, 'pos', ?, ?)";
// A line's row keeps its place in the bill when it is written again (a
// raise); a new line goes after every line of the draft.
const char* const kUpsertItem =
    "INSERT OR REPLACE INTO order_items (id, order_id, product_id, product_name, quantity, price, original_price, "
    "discount, variant, promotion_snapshot, status, created_at, updated_at, note, toppings_snapshot, line_position) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?, ?, ?, ?, "
    "COALESCE((SELECT line_position FROM order_items WHERE id = ?), "
    "(SELECT COALESCE(MAX(line_position), -1) + 1 FROM order_items WHERE order_id = ?)))";
// created_at and rowid only settle rows whose line_position is equal or null.
const char* const kDraftItemsInOrder =
    "SELECT * FROM order_items WHERE order_id = ? ORDER BY line_position, created_at, rowid";
const char* const kUpdateTotal = "UPDATE orders SET total_price = ?, updated_at = ? WHERE id = ?";
}  // namespace

WalkInDraftStore::WalkInDraftStore(QString brandId, Opener opener)
    : brandId_(std::move(brandId)), opener_(std::move(opener)) {}

// The hook is looked at on each call, so a changed opener takes effect with the next operation.
QCoro::Task<std::shared_ptr<db::Database>> WalkInDraftStore::open() {
  if (opener_) {
    auto task = opener_();
    co_return co_await std::move(task);
  }
  auto task = DatabaseHelper::instance().database();
  co_return co_await std::move(task);
}

// The arguments are taken by value because the caller's objects may be gone by the time the
// coroutine resumes after an await.
QCoro::Task<> WalkInDraftStore::persistWalkInCartItem(QString addTime, QString draftOrderId, QString lineId,
                                                      QVariantMap linePrice, QVariantMap product, qint64 quantity,
                                                      QVariantList toppings, double rawTotal) {
  try {
    auto opening = open();
    std::shared_ptr<db::Database> db = co_await std::move(opening);
    // A local copy lets the lambda below capture the brand itself rather than the store's this
    // pointer.
    const QString brand = brandId_;
    const QVariant snapshot = linePrice.value("promotion_snapshot");
    const QString promo = read::absent(snapshot) ? QStringLiteral("{}") : jsonText(snapshot);
    const QString now = isoNowUtc();
    auto write = db->run([=](db::Connection& c) {
      // Runs before the line is written, since the insert reads and writes line_position.
      DatabaseHelper::ensureOrderItemPositionColumn(c);
      c.execute(QString::fromLatin1(kInsertDraftOrderIgnore), {draftOrderId, brand, addTime, addTime});
      // lineId and draftOrderId are bound a second time for the position lookup. A known line
      // keeps its position; otherwise it gets the highest one plus 1, so after 0, 1, 2 comes 3,
      // and the first line gets -1 + 1 = 0. Cancelled rows count too, as the lookup does not
      // filter by status. The replace writes a whole new row, so the old position has to be
      // carried over here.
      c.execute(QString::fromLatin1(kUpsertItem),
                {lineId, draftOrderId, product.value("id"), product.value("name"), quantity, linePrice.value("final"),
                 linePrice.value("original"), linePrice.value("discount"), QStringLiteral("normal"), promo, addTime,
                 now, QVariant(), jsonText(toppings), lineId, draftOrderId});
      // Comes after the order insert, because on the first add there would be no row to update
      // before it.
      c.execute(QString::fromLatin1(kUpdateTotal), {rawTotal, now, draftOrderId});
    });
    co_await std::move(write);
  } catch (const std::exception& e) {
    qCWarning(lcCart).noquote() << "[POS] _persistWalkInCartItem error: " + QString::fromUtf8(e.what());
  }
}

// Unlike persistWalkInCartItem this catches nothing, so a database error reaches whoever awaits
// the task.
QCoro::Task<> WalkInDraftStore::updateWalkInDraftTotal(std::optional<QString> draftOrderId, double rawTotal) {
  if (!draftOrderId || draftOrderId->isEmpty()) co_return;
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  const QVariantList args{rawTotal, isoNowUtc(), *draftOrderId};
  auto update = db->execute(QString::fromLatin1(kUpdateTotal), args);
  co_await std::move(update);
}

// Builds a line with the keys addProductToWalkIn uses. Names and prices come from the row as they
// were sold; only the pictures are looked up in the current product list.
QVariantMap WalkInDraftStore::cartItemFromDraftRow(const QVariantMap& row, const QString& orderId,
                                                   const QList<QVariantMap>& productList) {
  std::optional<QVariantMap> product;
  if (!read::absent(row.value("product_id"))) {
    // Ids are compared as text, so a number in the row matches the same id held as a string in the
    // product list.
    const QString key = read::text(row.value("product_id"));
    for (const QVariantMap& p : productList)
      if (read::text(p.value("id")) == key) {
        product = p;
        break;
      }
  }
  QVariant image;
  if (product) {
    // The first field present wins, in the order image_url, image_name, image. When the product is
    // no longer listed, the line is kept without a picture.
    image = product->value("image_url");
    if (read::absent(image)) image = product->value("image_name");
    if (read::absent(image)) image = product->value("image");
  }
  bool ok = false;
  // Text that is not a whole number, or is empty, counts as one unit; a stored 0 parses and stays
  // 0.
  qint64 qty = read::text(row.value("quantity")).trimmed().toLongLong(&ok);
  if (!ok) qty = 1;
  return {{"order_item_id", row.value("id")},
          {"order_id", orderId},
          {"id", row.value("product_id")},
          {"name", row.value("product_name")},
          {"image_url", image},
          {"local_image_path", product ? product->value("local_image_path") : QVariant()},
          {"variant", row.value("variant")},
          {"price", row.value("price")},
          {"original_price", row.value("original_price")},
          {"discount", row.value("discount")},
          {"promotion_snapshot", decodedSnapshot(row.value("promotion_snapshot"))},
          {"toppings_snapshot", decodedSnapshot(row.value("toppings_snapshot"))},
          {"note", row.value("note")},
          {"qty", qty}};
}

QCoro::Task<std::optional<RestoredDraft>> WalkInDraftStore::loadNewestDraft(QList<QVariantMap> productList) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  const QString brand = brandId_;
  // Both reads happen in one callback on the same connection. The lines are queried only if an
  // order was found, as taking the first of an empty list is not allowed.
  auto read = db->run([brand](db::Connection& c) {
    DatabaseHelper::ensureOrderItemPositionColumn(c);
    std::pair<db::Rows, db::Rows> out;
    out.first = c.query(QStringLiteral("SELECT * FROM orders WHERE brand_id = ? AND type = ? AND status = ? "
                                       "ORDER BY updated_at DESC, created_at DESC LIMIT 1"),
                        {brand, QStringLiteral("pos"), QStringLiteral("pending")});
    if (!out.first.isEmpty())
      out.second = c.query(QString::fromLatin1(kDraftItemsInOrder), {out.first.first().value("id")});
    return out;
  });
  const auto [orders, items] = co_await std::move(read);
  if (orders.isEmpty()) co_return std::nullopt;
  RestoredDraft draft;
  draft.orderId = read::text(orders.first().value("id"));
  // Without an id the lines could not be tied to a draft by later writes, so such an order is
  // treated as no draft.
  if (draft.orderId.isEmpty()) co_return std::nullopt;
  for (const QVariantMap& row : items) {
    QVariantMap line = cartItemFromDraftRow(row, draft.orderId, productList);
    // A null status counts as active, and case does not matter: "Cancelled" goes to the cancelled
    // lines, any other status to the live ones.
    const QString status =
        read::absent(row.value("status")) ? QStringLiteral("active") : read::text(row.value("status"));
    if (status.toLower() == QLatin1String("cancelled")) {
      line.insert("status", QStringLiteral("cancelled"));
      line.insert("cancelled_by", row.value("cancelled_by"));
      line.insert("cancelled_at", row.value("cancelled_at"));
      draft.cancelledLines << line;
    } else {
      draft.liveLines << line;
    }
  }
  // A draft whose lines are all cancelled is not restored, and its cancelled lines are not handed
  // back either.
  if (draft.liveLines.isEmpty()) co_return std::nullopt;
  co_return draft;
}

// Rewrites only the customised columns of an existing row; quantity, status and line_position keep
// their values. When no row has this id, the update changes nothing.
QCoro::Task<> WalkInDraftStore::updateCustomisedItem(QString lineId, QVariantMap line) {
  if (lineId.isEmpty()) co_return;
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  const QVariant snapshot = line.value("promotion_snapshot");
  // The order of these values must match the question marks of the statement below, with the row
  // id last.
  const QVariantList args{line.value("variant"),
                          line.value("price"),
                          line.value("original_price"),
                          line.value("discount"),
                          read::absent(snapshot) ? QStringLiteral("{}") : jsonText(snapshot),
                          line.value("note"),
                          jsonText(line.value("toppings_snapshot")),
                          isoNowUtc(),
                          lineId};
  auto update = db->execute(QStringLiteral("UPDATE order_items SET variant = ?, price = ?, original_price = ?, "
                                           "discount = ?, promotion_snapshot = ?, note = ?, toppings_snapshot = ?, "
                                           "updated_at = ? WHERE id = ?"),
                            args);
  co_await std::move(update);
}

QCoro::Task<int> WalkInDraftStore::countPausedBills() {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  const QVariantList args{brandId_, QStringLiteral("pos"), QStringLiteral("paused")};
  auto read = db->query(QStringLiteral("SELECT id FROM orders WHERE brand_id = ? AND type = ? AND status = ?"), args);
  const db::Rows rows = co_await std::move(read);
  co_return int(rows.size());
}

QCoro::Task<> WalkInDraftStore::markItemsCancelled(QList<QVariantMap> cancelledCopies, QVariant cancelledBy,
                                                   QString cancelledAt) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  // Rows are updated one after another, each awaited before the next. A copy without an
  // order_item_id has no row to find and is passed over.
  for (const QVariantMap& copy : cancelledCopies) {
    const QString id = read::text(copy.value("order_item_id"));
    if (id.isEmpty()) continue;
    // The try sits inside the loop so that a failed row is logged and the rest are still marked.
    // An error while opening the database lies outside it and reaches the caller.
    try {
      const QVariantList args{cancelledBy, cancelledAt, cancelledAt, id};
      auto update = db->execute(QStringLiteral("UPDATE order_items SET status = 'cancelled', cancelled_by = ?, "
                                               "cancelled_at = ?, updated_at = ? WHERE id = ?"),
                                args);
      co_await std::move(update);
    } catch (const std::exception& e) {
      qCWarning(lcCart).noquote() << "[POS] cancel line row update failed:" << e.what();
    }
  }
}

// Meant for a draft with no live lines left: it cancels the order row but does not change the
// status of the item rows.
QCoro::Task<> WalkInDraftStore::cancelEmptyWalkInDraftOrder(QString cancelledAt, QVariant cancelledBy,
                                                            QString draftOrderId) {
  auto opening = open();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  const QString brand = brandId_;
  // One transaction covers the status change and the queue entry, so a failure in either undoes
  // both and no cancelled order is left without its entry.
  auto job = db->transaction([=](db::Connection& c) {
    // The order is read before the update, so this copy still holds the old status and total; the
    // inserts further down bring it in line.
    const db::Rows orders = c.query(QStringLiteral("SELECT * FROM orders WHERE id = ? LIMIT 1"), {draftOrderId});
    db::Rows items = c.query(QStringLiteral("SELECT * FROM order_items WHERE order_id = ?"), {draftOrderId});
    c.execute(QStringLiteral("UPDATE orders SET status = 'cancelled', total_price = 0.0, cancelled_by = ?, "
                             "cancelled_at = ?, updated_at = ? WHERE id = ?"),
              {cancelledBy, cancelledAt, cancelledAt, draftOrderId});
    QVariantMap order;
    if (!orders.isEmpty()) {
      order = orders.first();
    } else {
      // When the order has no local row, the update above matches nothing, and the entry carries
      // this minimal order so that it is still complete. The cancel time then stands in for the
      // unknown creation time.
      order = {{"id", draftOrderId},
               {"brand_id", brand},
               {"table_label", QStringLiteral("Walk-in")},
               {"type", QStringLiteral("pos")},
               {"created_at", cancelledAt}};
    }
    // Sets the same five fields as the update statement, with the same values, so a draft read as
    // "pending" goes into the entry as "cancelled" with total 0.0.
    order.insert("status", QStringLiteral("cancelled"));
    order.insert("total_price", 0.0);
    order.insert("cancelled_by", cancelledBy);
    order.insert("cancelled_at", cancelledAt);
    order.insert("updated_at", cancelledAt);
    QVariantList itemsToSave;
    // Works on the rows already read, so the columns are dropped from the payload only and stay in
    // the table.
    for (db::Row& r : items) {
      r.remove("updated_at");
      // The line's place and marks are this device's own bookkeeping.
      for (const char* mine : {"line_position", "is_local", "cloud_qty"}) r.remove(QString::fromLatin1(mine));
      itemsToSave << r;
    }
    const QVariantMap payload{{"action", QStringLiteral("cancel_order")},
                              {"orderId", draftOrderId},
                              {"brandId", brand},
                              {"cancelledBy", cancelledBy},
                              {"cancelledAt", cancelledAt},
                              {"isNewOffline", true},
                              {"newOrderData", order},
                              {"itemsToSave", itemsToSave}};
    // The row's type is "PAYMENT"; what is to be done stands in the payload's action,
    // "cancel_order".
    c.execute(QStringLiteral("INSERT INTO sync_queue (type, payload, status) VALUES (?, ?, ?)"),
              {QStringLiteral("PAYMENT"), jsonText(payload), QStringLiteral("pending")});
  });
  co_await std::move(job);
}

}  // namespace qv::cart
