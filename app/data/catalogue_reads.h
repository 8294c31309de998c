// The reads of the catalogue tables that features other than the POS make:
// with the writers in PosStore, the only SQL on those tables outside this
// folder's own jobs. Every value is bound.
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/sqlite_database.h"

namespace qv {

class CatalogueReads {
 public:
  CatalogueReads() = delete;

  // The store's active tables as this device stored them.
  static QCoro::Task<db::Rows> activeTables(QString brandId);
  // Each distinct options text of the store's products once, in the order
  // the products were stored.
  static QCoro::Task<QVariantList> productOptionSets(QString brandId);
  // Id, name and picture reference of the store's products (of every store
  // when brandId is empty).
  static QCoro::Task<db::Rows> productPictures(QString brandId);

  // The first local product of the store (any store when brandId is empty)
  // whose barcode or SKU is the code or whose name begins with it (case of
  // ASCII letters ignored); an exact barcode, then an exact SKU, win.
  static QCoro::Task<std::optional<QVariantMap>> findProduct(std::shared_ptr<db::Database> database, QString brandId,
                                                             QString code);
  // The same lookup on an open connection (the benchmark's raw path).
  static QString findProductSql(bool withBrand);
  // The exact barcode alone, by its index: what a scanner sends, tried first.
  static QString findBarcodeSql(bool withBrand);
  static QString likePrefix(const QString& code);
  // The index a scan looks its code up by, among thousands of goods (on a
  // file that has the products table).
  static void ensureBarcodeIndex(db::Connection& c);
};

}  // namespace qv
