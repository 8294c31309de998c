// The POS screen's rows on this device: the catalogue of the last refresh,
// kept so the screen can sell offline, the picture files of its products,
// and this device's pending table orders merged with the backend's list.
// Every value is bound; catalogue rows are written through the row writer.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/sqlite_database.h"

namespace qv {

class DatabaseHelper;

class PosStore {
 public:
  explicit PosStore(DatabaseHelper& helper);

  // What earlier refreshes stored for a store, read in one job so that it is
  // one consistent picture. Discounts carry their "discount_products" rows.
  // Pending table orders (status "pending", type "table") carry their live
  // items, snapshots decoded, and both are marked is_local; stored rows of
  // in-memory table groups ("table-group-…") are deleted first. When neither
  // products nor tables are stored, nothing else is read.
  struct CachedCatalogue {
    db::Rows categories, masterCategories, products, tables, discounts;
    QList<QVariantMap> pendingTableOrders;
    bool empty() const { return products.isEmpty() && tables.isEmpty(); }
  };
  QCoro::Task<CachedCatalogue> readCachedCatalogue(QString brandId);

  // The backend's unpaid orders merged with this device's table orders, in
  // one job:
  // - stored rows of in-memory table groups go, with the item-cancel queue
  //   entries that name one;
  // - a line the backend reports cancelled is marked so in order_items, and a
  //   line cancelled here shows as cancelled in the backend's order;
  // - a pending table order the backend does not list is deleted with its
  //   items unless a pending sync-queue entry still names it or its id is in
  //   keepIds; a kept one with live items is appended (is_local);
  // - the live lines added or changed here on an order the backend lists,
  //   and not sent yet (order_items.is_local), are shown in the backend's
  //   copy (is_local, with their cloud_qty): in place of the line of the same
  //   id, else appended to it. Orders in onScreen are left out: the screen
  //   holds their lines itself.
  // Never throws: a failure is given in error, and orders then holds the list
  // as far as the merge got.
  struct MergedOrders {
    QList<QVariantMap> orders;
    QString error;
  };
  QCoro::Task<MergedOrders> mergePendingTableOrders(QString brandId, QList<QVariantMap> backendOrders,
                                                    QSet<QString> keepIds, QSet<QString> onScreen = {});

  // Id, picture reference and local picture file of each stored product of
  // the store (what the previous refresh stored).
  QCoro::Task<db::Rows> storedProductPictures(QString brandId);

  // Replaces the store's categories, master categories, products, tables and
  // discounts with those of a /pos/init reply and the given active tables, in
  // one transaction; links of discounts to products are added, never removed.
  // localImagePaths: product id -> its picture file kept from before. A value
  // that cannot be stored (a price that is not a number) rolls everything
  // back and is thrown.
  QCoro::Task<> replaceCatalogue(QString brandId, QVariantMap reply, QList<QVariantMap> tables,
                                 QHash<QString, QString> localImagePaths);

  // Catalogue rows a caller read from an answer by rules of its own: each
  // list given replaces the store's rows of its table, a table whose list is
  // absent keeps its rows; discount links are added, never removed.
  struct CatalogueRows {
    std::optional<db::Rows> categories, masterCategories, products, tables, discounts;
    db::Rows discountProducts;
  };
  // The same replacement from rows, in one transaction; a product row that
  // names no picture file keeps the one the store's row of that product had
  // (read in the same transaction). A failed write rolls everything back
  // and is thrown. The two forms are the one writer of the catalogue tables.
  QCoro::Task<> replaceCatalogue(QString brandId, CatalogueRows rows);

  // How many times this run has written catalogue rows (a replacement, a
  // sort order), by any writer and for any store: a caller that wrote the
  // catalogue can tell whether its rows are still the last ones written.
  static quint64 catalogueWrites();

  // Points products of the store at their downloaded picture files, in one
  // transaction (product id -> file).
  QCoro::Task<> saveLocalImagePaths(QString brandId, QHash<QString, QString> pathsById);

  // The cashier's order: sort_order of the store's products, and of
  // categories by id, each list in one transaction (id, position).
  using SortOrders = QList<QPair<QString, qint64>>;
  QCoro::Task<> saveProductSortOrders(QString brandId, SortOrders orders);
  QCoro::Task<> saveCategorySortOrders(SortOrders orders);
  // The retail screen's mirror, in one transaction: the store's master
  // categories replaced by the rows given, and sort_order of the store's
  // products by id. A failure rolls back and is thrown.
  QCoro::Task<> replaceMasterMirror(QString brandId, db::Rows masterCategories, SortOrders productOrders);

  // The food menu screen's mirror: the store's categories and its menu
  // products (those whose item_type is not "retail": the POS sells retail
  // goods offline from the same table) replaced in one transaction; a
  // product keeps the picture file its stored row named. Rows are written
  // as given (the caller maps them); a failure rolls back and is thrown.
  QCoro::Task<> replaceMenu(QString brandId, db::Rows categories, db::Rows products);
  // The same with the products' rows made on the database's worker:
  // values(k) gives the k-th row of `count` (one value per column, in order;
  // an empty list leaves it out), written in that order through one
  // statement, so a menu of thousands costs the UI thread nothing per row.
  // `values` may throw to refuse the write.
  struct MenuProducts {
    QStringList columns;
    qsizetype count = 0;
    std::function<QVariantList(qsizetype k)> values;
  };
  QCoro::Task<> replaceMenu(QString brandId, db::Rows categories, MenuProducts products);
  struct MenuRows {
    db::Rows categories, products;
  };
  // The mirror back: categories by sort_order, menu products by
  // "sort_order, created_at, rowid".
  QCoro::Task<MenuRows> readMenu(QString brandId);
  // A product of the store removed from this device; answers the picture
  // file its row named (empty when none).
  QCoro::Task<QString> deleteProduct(QString brandId, QString productId);
  // Categories as the category manager changes them; a deleted category's
  // products of the store lose it.
  QCoro::Task<> insertCategory(QString brandId, QString id, QString name, qint64 sortOrder);
  QCoro::Task<> renameCategory(QString brandId, QString id, QString name);
  QCoro::Task<> deleteCategory(QString brandId, QString id);

  // The table manager's mirror: the store's tables replaced by the rows
  // given (written as given), in one transaction; a failure rolls back and
  // is thrown.
  QCoro::Task<> replaceTables(QString brandId, db::Rows tables);
  // sort_order of the store's tables by id, in one transaction.
  QCoro::Task<> saveTableSortOrders(QString brandId, SortOrders orders);
  // The zone of one of the store's tables.
  QCoro::Task<> saveTableZone(QString brandId, QString tableId, QString zone);

 private:
  DatabaseHelper& helper_;
};

}  // namespace qv
