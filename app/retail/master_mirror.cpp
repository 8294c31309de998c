/*
 * Turns the server's category and product maps into rows and id-to-position pairs, and has
 * PosStore write them to the device's tables. Entries without an id are left out. Standard
 * exceptions from the writing are logged and go no further, so a caller gets no sign of a failure.
 */
#include "retail/master_mirror.h"

#include <cmath>

#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/pos_store.h"
#include "retail/retail_log.h"

namespace qv::retail {

namespace {

QString mirroredIdOf(const QVariantMap& m) { return read::text(m.value("id")); }

}  // namespace

QCoro::Task<> writeMasterMirror(QString shop, QList<QVariantMap> prods, QList<QVariantMap> cats) {
  db::Rows rows;
  // The index also counts skipped categories: if the first has no id, the second still falls back
  // to place 1.
  for (int i = 0; i < cats.size(); ++i) {
    const QVariantMap& c = cats[i];
    if (mirroredIdOf(c).isEmpty()) continue;
    const QVariant order = c.value("sort_order");
    const QVariant active = c.value("is_active");
    // A sort_order of 2.7 is stored as 2, and an unreadable one on the third category also as 2,
    // its place. Only a real boolean false makes is_active 0; a number 0 or a text "false" is
    // stored as 1.
    rows << QVariantMap{{"id", mirroredIdOf(c)},
                        {"brand_id", shop},
                        {"name", read::text(c.value("name"))},
                        {"sort_order", read::number(order) ? qint64(std::trunc(*read::number(order))) : qint64(i)},
                        {"is_active", active.typeId() == QMetaType::Bool && !active.toBool() ? 0 : 1}};
  }
  PosStore::SortOrders orders;
  for (int i = 0; i < prods.size(); ++i) {
    const QString id = mirroredIdOf(prods[i]);
    if (id.isEmpty()) continue;
    orders.append({id, NaturalSortHelper::parseSortOrder(prods[i].value("sort_order")).value_or(i)});
  }
  try {
    auto job = PosStore(DatabaseHelper::instance()).replaceMasterMirror(shop, rows, orders);
    co_await std::move(job);
  } catch (const std::exception& e) {
    // Rolled back: the POS keeps the copy it had until the next load.
    qCWarning(lcRetail).noquote() << "[Retail] The retail order was not mirrored on this device:" << e.what();
  }
}

QCoro::Task<> storeMasterOrder(QString shop, QList<QVariantMap> items) {
  PosStore::SortOrders orders;
  // Unlike the full mirror, a missing sort_order becomes 0 here and not the place in the list.
  for (const QVariantMap& i : items)
    if (!mirroredIdOf(i).isEmpty()) orders.append({mirroredIdOf(i), qint64(read::integerOr(i.value("sort_order"), 0))});
  try {
    auto job = PosStore(DatabaseHelper::instance()).saveProductSortOrders(shop, orders);
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcRetail).noquote() << "[Retail] The retail order was not stored on this device:" << e.what();
  }
}

}  // namespace qv::retail
