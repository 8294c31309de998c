/*
 * Looks up stored tables and products in the local SQLite file. The coroutines await a shared
 * database, opened through DatabaseHelper or handed in by the caller, then queue a job and await
 * its rows. findProduct tries the barcode statement first and falls back to the wider one, so the
 * SQL builders here and the values it binds must keep the same placeholder order.
 */
#include "data/catalogue_reads.h"

#include "data/database_helper.h"

namespace qv {

// The table check runs in the same job as the SELECT, so the query finds its table even on a file
// that never had one.
QCoro::Task<db::Rows> CatalogueReads::activeTables(QString brandId) {
  auto opening = DatabaseHelper::instance().database();
  std::shared_ptr<db::Database> database = co_await std::move(opening);
  auto job = database->run([brand = brandId](db::Connection& c) {
    DatabaseHelper::ensureTablesTable(c);
    return c.query(QStringLiteral("SELECT * FROM tables WHERE brand_id = ? AND is_active = 1"), {brand});
  });
  co_return co_await std::move(job);
}

QCoro::Task<QVariantList> CatalogueReads::productOptionSets(QString brandId) {
  auto opening = DatabaseHelper::instance().database();
  const std::shared_ptr<db::Database> database = co_await std::move(opening);
  auto job = database->query(
      // A menu's products mostly share their sets, and the option library
      // keeps a name's first arrival.
      QStringLiteral("SELECT options FROM products WHERE brand_id = ? AND options IS NOT NULL AND options != '' "
                     "GROUP BY options ORDER BY MIN(rowid)"),
      {brandId});
  const db::Rows rows = co_await std::move(job);
  QVariantList out;
  for (const QVariantMap& r : rows) out << r.value(QStringLiteral("options"));
  co_return out;
}

QCoro::Task<db::Rows> CatalogueReads::productPictures(QString brandId) {
  auto opening = DatabaseHelper::instance().database();
  const std::shared_ptr<db::Database> database = co_await std::move(opening);
  auto job =
      brandId.isEmpty()
          ? database->query(QStringLiteral("SELECT id, name, image_url FROM products"))
          : database->query(QStringLiteral("SELECT id, name, image_url FROM products WHERE brand_id = ?"), {brandId});
  co_return co_await std::move(job);
}

// Escapes the two LIKE wildcards and the escape character itself, then adds the one wildcard that
// is meant: 50%_a becomes 50\%\_a%. It works only in a statement that says ESCAPE '\'. An empty
// code gives a bare %, which matches any name.
QString CatalogueReads::likePrefix(const QString& code) {
  QString e;
  for (const QChar ch : code) {
    if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\')) e += QLatin1Char('\\');
    e += ch;
  }
  return e + QLatin1Char('%');
}

// The placeholders are brand (if asked for), barcode, SKU, name pattern, barcode, SKU. A
// comparison yields 1 or 0 in SQLite, so the descending sort puts an exact barcode before an exact
// SKU, and both before a name match.
QString CatalogueReads::findProductSql(bool withBrand) {
  return QStringLiteral(
             "SELECT * FROM products WHERE %1(barcode = ? OR sku = ? OR name LIKE ? ESCAPE '\\') "
             "ORDER BY (barcode = ?) DESC, (sku = ?) DESC LIMIT 1")
      .arg(withBrand ? QStringLiteral("brand_id = ? AND ") : QString());
}

QString CatalogueReads::findBarcodeSql(bool withBrand) {
  return QStringLiteral("SELECT * FROM products WHERE %1barcode = ? LIMIT 1")
      .arg(withBrand ? QStringLiteral("brand_id = ? AND ") : QString());
}

QCoro::Task<std::optional<QVariantMap>> CatalogueReads::findProduct(std::shared_ptr<db::Database> database,
                                                                    QString brandId, QString code) {
  // A barcode match comes first in the wider lookup too; the wider one
  // cannot use an index (its OR and the name prefix).
  QVariantList exact;
  if (!brandId.isEmpty()) exact << brandId;
  exact << code;
  auto exactJob = database->query(findBarcodeSql(!brandId.isEmpty()), exact);
  const db::Rows hit = co_await std::move(exactJob);
  if (!hit.isEmpty()) co_return hit.first();
  QVariantList args;
  if (!brandId.isEmpty()) args << brandId;
  // Code and pattern follow the order of findProductSql: three values for the WHERE, two for the
  // ORDER BY.
  args << code << code << likePrefix(code) << code << code;
  auto job = database->query(findProductSql(!brandId.isEmpty()), args);
  const db::Rows rows = co_await std::move(job);
  if (rows.isEmpty()) co_return std::nullopt;
  co_return rows.first();
}

void CatalogueReads::ensureBarcodeIndex(db::Connection& c) {
  // CREATE INDEX fails on a missing table even with IF NOT EXISTS, hence the look into
  // sqlite_master.
  if (!c.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'products'")).isEmpty())
    c.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode)"));
}

}  // namespace qv
