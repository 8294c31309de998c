/*
 * Puts menu products in order and builds the index that spares later steps from opening the
 * product maps. Both menuOrderPositions overloads end in one comparison over plain OrderKey
 * values: the overload for maps first reads a key per row and hands the keys on.
 * sortedMenuProducts copies rows by those positions, and MenuProductIndex::of uses them when its
 * caller brings no order of the right length. compareMenuOrder applies the same rules to two
 * single products.
 */
#include "menu/menu_catalogue_order.h"

#include <cmath>
#include <stdexcept>

#include "core/value_reader.h"

namespace qv::menu {

namespace {

// The keys read per product, made once: a menu of thousands is sorted on
// every load and drag step.
const QString kOrderIdKey = QStringLiteral("id");
const QString kOrderSortKey = QStringLiteral("sort_order");
const QString kOrderCreatedKey = QStringLiteral("created_at");
const QString kIndexNameKey = QStringLiteral("name");
const QString kIndexCategoryKey = QStringLiteral("category_id");

}  // namespace

qint64 menuSortOrderOf(const QVariant& v) {
  if (read::absent(v)) return 0;
  if (v.typeId() == QMetaType::Bool) throw std::runtime_error("sort_order is not a number");
  if (const std::optional<double> n = read::number(v)) return qint64(std::trunc(*n));
  throw std::runtime_error("sort_order is not a number: " + read::text(v).toStdString());
}

int compareMenuOrder(const QVariant& a, const QVariant& b) {
  const QVariantMap ma = read::map(a), mb = read::map(b);
  const qint64 sa = read::integerOr(ma.value(kOrderSortKey), 0), sb = read::integerOr(mb.value(kOrderSortKey), 0);
  if (sa != sb) return sa < sb ? -1 : 1;
  const QString ca = read::text(ma.value(kOrderCreatedKey)), cb = read::text(mb.value(kOrderCreatedKey));
  // The times are compared as text, and only when both are there; with one missing the id decides.
  if (!ca.isEmpty() && !cb.isEmpty()) {
    const int c = ca.compare(cb);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  const int c = read::text(ma.value(kOrderIdKey)).compare(read::text(mb.value(kOrderIdKey)));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<int> menuOrderPositions(std::vector<ui::catalogue::OrderKey> keys, bool byId) {
  using ui::catalogue::OrderKey;
  return ui::catalogue::orderedPositions(std::move(keys), [byId](const OrderKey& a, const OrderKey& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    if (!a.createdAt.isEmpty() && !b.createdAt.isEmpty()) {
      const int c = a.createdAt.compare(b.createdAt);
      if (c != 0) return c < 0;
    }
    return byId && a.id < b.id;
  });
}

std::vector<int> menuOrderPositions(const QList<QVariantMap>& rows, bool byId) {
  std::vector<ui::catalogue::OrderKey> keys;
  keys.reserve(size_t(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    const QVariantMap& r = rows[i];
    // Each key carries its row's position i, which is what the result is made of once the keys
    // have been moved about.
    keys.push_back({read::integerOr(r.value(kOrderSortKey), 0), read::text(r.value(kOrderCreatedKey)),
                    byId ? read::text(r.value(kOrderIdKey)) : QString(), i});
  }
  return menuOrderPositions(std::move(keys), byId);
}

QList<QVariantMap> sortedMenuProducts(const QList<QVariantMap>& rows) {
  QList<QVariantMap> out;
  out.reserve(rows.size());
  for (const int i : menuOrderPositions(rows, true)) out << rows[i];
  return out;
}

MenuProductIndex MenuProductIndex::of(const QList<QVariantMap>& list, quint64 revision, std::vector<int> order) {
  MenuProductIndex x;
  x.stamp = ui::catalogue::ListStamp::of(list, revision);
  x.ids.reserve(list.size());
  x.names.reserve(list.size());
  x.categoryIds.reserve(list.size());
  for (const QVariantMap& p : list) {
    x.ids << read::text(p.value(kOrderIdKey));
    x.names << read::text(p.value(kIndexNameKey));
    x.categoryIds << read::text(p.value(kIndexCategoryKey));
    if (!x.categoryIds.back().isEmpty()) ++x.categoryCounts[x.categoryIds.back()];
  }
  // An order of another length is dropped and the list sorted here, without ids, so rows that tie
  // keep the places they have in the list.
  x.order = order.size() == size_t(list.size()) ? std::move(order) : menuOrderPositions(list, false);
  return x;
}

}  // namespace qv::menu
