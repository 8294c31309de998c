/*
 * Keeps the drafts and the one unanswered batch of each kind in the local database, so that a
 * submit can be repeated exactly after a failure or a restart. Its methods get the database
 * through stockDatabase, which makes sure the tables exist. A batch is made by freeze, read back
 * by frozenBatch, and ended by complete or dropBatch; while one is stored, freeze returns it
 * instead of making another. Merges, freezing and completion each read and write inside one
 * transaction, so a quantity cannot change between the two.
 */
#include "stock/stock_draft_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "core/value_reader.h"
#include "data/catalogue_reads.h"
#include "data/database_helper.h"
#include "stock/stock_rules.h"

namespace qv::stock {

namespace {

QString draftUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// These words are the stored primary key of stock_submit_batches. Changing one would leave a batch
// already waiting on a device unfound.
QString kindKey(StockKind kind) {
  return kind == StockKind::Receive ? QStringLiteral("receive") : QStringLiteral("adjust");
}

// The tables this folder writes, on any file (an older one included).
void ensureStockTables(db::Connection& c) {
  // An existing table is left as it is, so a column added to this statement would not reach
  // databases that already have the table.
  c.execute(
      QStringLiteral("CREATE TABLE IF NOT EXISTS stock_drafts (id TEXT PRIMARY KEY, product_id TEXT, "
                     "barcode TEXT, name TEXT, qty INTEGER)"));
  DatabaseHelper::ensureStockAdjustmentDraftsTable(c);
  CatalogueReads::ensureBarcodeIndex(c);
  // With kind as the primary key there is room for one waiting batch per kind; a second insert
  // fails instead of replacing the first.
  c.execute(
      QStringLiteral("CREATE TABLE IF NOT EXISTS stock_submit_batches (kind TEXT PRIMARY KEY, "
                     "idempotency_key TEXT NOT NULL, body TEXT NOT NULL, parts TEXT NOT NULL, created_at TEXT)"));
}

// Opens the database for the methods below and creates the tables the first time each open
// database is seen.
QCoro::Task<std::shared_ptr<db::Database>> stockDatabase() {
  auto job = DatabaseHelper::instance().database();
  std::shared_ptr<db::Database> d = co_await std::move(job);
  // Once per open file: a deleted and reopened one needs the tables again.
  static std::weak_ptr<db::Database> ensuredFor;
  // The weak pointer does not keep a closed database alive. Once that one is gone, lock gives
  // null, which differs from the new pointer, and the tables are checked again.
  if (ensuredFor.lock() != d) {
    auto check = d->run([](db::Connection& c) { ensureStockTables(c); });
    co_await std::move(check);
    // Set after the check has succeeded; if it throws, the next call tries again.
    ensuredFor = d;
  }
  co_return d;
}

// Rebuilds a batch from its stored row. The query filters on the primary key, so there is at most
// one row, and none means that nothing waits.
std::optional<StockBatch> batchOf(const db::Rows& rows) {
  if (rows.isEmpty()) return std::nullopt;
  const QVariantMap& r = rows.first();
  StockBatch b;
  b.key = r.value("idempotency_key").toString();
  b.body = r.value("body").toString().toUtf8();
  // The parts are a JSON array written by freeze. Quantities pass through a double, which is exact
  // for whole numbers up to 2^53.
  for (const QJsonValue& v : QJsonDocument::fromJson(r.value("parts").toString().toUtf8()).array()) {
    const QJsonObject o = v.toObject();
    b.parts.append({o.value("id").toString(), qint64(o.value("qty").toDouble()), o.value("name").toString(),
                    o.value("barcode").toString()});
  }
  return b;
}

}  // namespace

// A signed sum: adjustment parts of 5 and -3 give 2, so 0 does not mean that the batch is empty.
qint64 StockBatch::total() const {
  qint64 t = 0;
  for (const StockBatchPart& p : parts) t += p.qty;
  return t;
}

bool StockBatch::holds(const QString& draftId) const {
  for (const StockBatchPart& p : parts)
    if (p.draftId == draftId) return true;
  return false;
}

QString StockDraftStore::draftTable(StockKind kind) {
  return kind == StockKind::Receive ? QStringLiteral("stock_drafts") : QStringLiteral("stock_adjustment_drafts");
}

QCoro::Task<QList<QVariantMap>> StockDraftStore::loadDrafts(StockKind kind) {
  auto dbJob = stockDatabase();
  auto d = co_await std::move(dbJob);
  // A table name cannot be bound as a value, so it is put into the text; draftTable gives just two
  // fixed names. Rowid order is also the order in which freeze fills a batch.
  auto job = d->query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(draftTable(kind)));
  const db::Rows rows = co_await std::move(job);
  co_return rows;
}

QCoro::Task<std::optional<QVariantMap>> StockDraftStore::findProduct(QString brandId, QString code) {
  auto dbJob = stockDatabase();
  auto d = co_await std::move(dbJob);
  auto job = CatalogueReads::findProduct(d, brandId, code);
  co_return co_await std::move(job);
}

// Merges by product. With 5 stored, a qty of -2 leaves 3 and a qty of -5 deletes the draft; with
// no draft, -2 writes nothing.
QCoro::Task<QList<QVariantMap>> StockDraftStore::saveToDraft(QVariantMap product, qint64 qty) {
  auto dbJob = stockDatabase();
  auto d = co_await std::move(dbJob);
  const QString productId = read::text(product.value("id"));
  const QString id = draftUuid();
  // Captured by value, since the job runs on the database's thread. Reading the old quantity and
  // writing the sum in one transaction keeps two quick merges from overwriting each other.
  auto job = d->transaction([=](db::Connection& c) -> db::Rows {
    const db::Rows rows = c.query(
        QStringLiteral("SELECT qty FROM stock_drafts WHERE product_id = ? ORDER BY rowid LIMIT 1"), {productId});
    if (!rows.isEmpty()) {
      const qint64 sum = qty + wholeCount(rows.first().value("qty"));
      if (sum > 0)
        c.execute(QStringLiteral("UPDATE stock_drafts SET qty = ? WHERE product_id = ?"), {sum, productId});
      else
        c.execute(QStringLiteral("DELETE FROM stock_drafts WHERE product_id = ?"), {productId});
    } else if (qty > 0) {
      c.execute(QStringLiteral("INSERT INTO stock_drafts(id, product_id, barcode, name, qty) VALUES(?,?,?,?,?)"),
                {id, productId, product.value("barcode"), product.value("name"), qty});
    }
    return c.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(draftTable(StockKind::Receive)));
  });
  co_return co_await std::move(job);
}

// Merges by product and type, so the same product can have one line for each type. Sums may be
// negative here: -3 and then -2 of one type gives -5, and a further 5 deletes the line.
QCoro::Task<> StockDraftStore::addToDraft(QVariantMap product, qint64 qty, QString type, QString pictureName) {
  auto dbJob = stockDatabase();
  auto d = co_await std::move(dbJob);
  QString productId = read::text(product.value("id"));
  // Without an id of its own, the map is taken to name its product in product_id, as a draft row
  // does.
  if (read::absent(product.value("id"))) productId = read::text(product.value("product_id"));
  const QString id = draftUuid();
  auto job = d->transaction([=](db::Connection& c) {
    const db::Rows rows =
        c.query(QStringLiteral("SELECT qty FROM stock_adjustment_drafts WHERE product_id = ? AND type = ? LIMIT 1"),
                {productId, type});
    if (!rows.isEmpty()) {
      const qint64 sum = qty + wholeCount(rows.first().value("qty"));
      if (sum != 0)
        c.execute(QStringLiteral("UPDATE stock_adjustment_drafts SET qty = ? WHERE product_id = ? AND type = ?"),
                  {sum, productId, type});
      else
        c.execute(QStringLiteral("DELETE FROM stock_adjustment_drafts WHERE product_id = ? AND type = ?"),
                  {productId, type});
    } else if (qty != 0) {
      c.execute(
          QStringLiteral("INSERT INTO stock_adjustment_drafts(id, product_id, barcode, sku, name, image_url, qty, "
                         "type) VALUES(?,?,?,?,?,?,?,?)"),
          {id, productId, product.value("barcode"), product.value("sku"), product.value("name"), pictureName, qty,
           type});
    }
  });
  co_await std::move(job);
}

// A batch already frozen is not altered: it still sends this line, and complete skips a draft it
// no longer finds.
QCoro::Task<> StockDraftStore::removeDraft(StockKind kind, QString id) {
  auto dbJob = stockDatabase();
  auto d = co_await std::move(dbJob);
  auto job = d->execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(draftTable(kind)), {id});
  co_await std::move(job);
}

QCoro::Task<std::optional<StockBatch>> StockDraftStore::frozenBatch(StockKind kind) {
  auto dbJob = stockDatabase();
  auto d = co_await std::move(dbJob);
  auto job = d->query(QStringLiteral("SELECT * FROM stock_submit_batches WHERE kind = ?"), {kindKey(kind)});
  const db::Rows rows = co_await std::move(job);
  co_return batchOf(rows);
}

// Returns the batch to send next. The row is stored before the caller sends anything, so an app
// that stops in mid-request finds the same key and body again.
QCoro::Task<std::optional<StockBatch>> StockDraftStore::freeze(StockKind kind, QString newKey, BodyMaker makeBody,
                                                               std::optional<QSet<QString>> only) {
  auto dbJob = stockDatabase();
  auto d = co_await std::move(dbJob);
  const QString table = draftTable(kind);
  const QString k = kindKey(kind);
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  auto job = d->transaction([=](db::Connection& c) -> std::optional<StockBatch> {
    // A waiting batch wins: newKey, makeBody and the id filter are then ignored. The check shares
    // a transaction with the insert below, so no other batch can come between them.
    if (auto waiting = batchOf(c.query(QStringLiteral("SELECT * FROM stock_submit_batches WHERE kind = ?"), {k})))
      return waiting;
    db::Rows drafts;
    // The limit counts rows that pass the filter, not rows read. With 1200 drafts and 700 ids
    // still allowed, the 500 skipped ones take no room and the first 500 allowed are frozen.
    for (const QVariantMap& r : c.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
      if (drafts.size() == kBatchLines) break;
      if (!only || only->contains(read::text(r.value("id")))) drafts << r;
    }
    if (drafts.isEmpty()) return std::nullopt;
    StockBatch b;
    b.key = newKey;
    // Built from the same rows as the parts, so what is sent and what is later subtracted agree.
    b.body = makeBody(drafts);
    QJsonArray parts;
    for (const QVariantMap& r : drafts) {
      // Uses wholeCount as the request body does; a different rounding here would make complete
      // take off another amount than was sent.
      const qint64 q = wholeCount(r.value("qty"));
      b.parts.append({read::text(r.value("id")), q, read::text(r.value("name")), read::text(r.value("barcode"))});
      parts.append(QJsonObject{{"id", read::text(r.value("id"))},
                               {"qty", double(q)},
                               {"name", read::text(r.value("name"))},
                               {"barcode", read::text(r.value("barcode"))}});
    }
    c.execute(QStringLiteral("INSERT INTO stock_submit_batches(kind, idempotency_key, body, parts, created_at) "
                             "VALUES(?,?,?,?,?)"),
              {k, b.key, QString::fromUtf8(b.body),
               QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact)), now});
    return b;
  });
  std::optional<StockBatch> b = co_await std::move(job);
  co_return b;
}

// Settles a booked batch against the drafts as they are now, which may have been edited since it
// froze. Subtracting, rather than deleting the drafts, is what keeps those edits.
QCoro::Task<> StockDraftStore::complete(StockKind kind, QString key) {
  auto dbJob = stockDatabase();
  auto d = co_await std::move(dbJob);
  const QString table = draftTable(kind);
  const QString k = kindKey(kind);
  auto job = d->transaction([=](db::Connection& c) {
    const std::optional<StockBatch> b = batchOf(
        c.query(QStringLiteral("SELECT * FROM stock_submit_batches WHERE kind = ? AND idempotency_key = ?"), {k, key}));
    // A repeated call, or one with an outdated key, finds no batch and changes nothing, so
    // quantities are not taken off twice.
    if (!b) return;
    for (const StockBatchPart& part : b->parts) {
      const QString& id = part.draftId;
      const qint64 sent = part.qty;
      const db::Rows rows = c.query(QStringLiteral("SELECT qty FROM %1 WHERE id = ?").arg(table), {id});
      if (rows.isEmpty()) continue;  // removed meanwhile
      const qint64 now = wholeCount(rows.first().value("qty"));
      // With 10 sent, a draft raised to 15 keeps 5, while one lowered to 7 gives -3, a changed
      // sign, and is deleted. With -4 sent, a draft now at -6 keeps -2.
      const qint64 left = now - sent;
      // What is left keeps the draft's sign; a draft at 0, or past it, is done.
      const bool keep = left != 0 && ((now > 0) == (left > 0));
      if (keep)
        c.execute(QStringLiteral("UPDATE %1 SET qty = ? WHERE id = ?").arg(table), {left, id});
      else
        c.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {id});
    }
    // In the same transaction as the subtractions: if the batch outlived them, a retry would
    // subtract its quantities a second time.
    c.execute(QStringLiteral("DELETE FROM stock_submit_batches WHERE kind = ?"), {k});
  });
  co_await std::move(job);
}

// The key is matched as well as the kind, so a late refusal cannot remove a newer batch. The
// drafts are untouched and can be frozen again under a new key.
QCoro::Task<> StockDraftStore::dropBatch(StockKind kind, QString key) {
  auto dbJob = stockDatabase();
  auto d = co_await std::move(dbJob);
  auto job = d->execute(QStringLiteral("DELETE FROM stock_submit_batches WHERE kind = ? AND idempotency_key = ?"),
                        {kindKey(kind), key});
  co_await std::move(job);
}

}  // namespace qv::stock
