// The food menu's catalogue order and the index the screen reads its
// products through: sort_order (missing 0), then created_at when both have
// one, then id; and, built once per change of the product list, the texts
// the search, the chips and the order read of each product, so that a
// keystroke on a menu of thousands walks plain texts.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <vector>

#include "ui/catalogue/catalogue_state.h"

namespace qv::menu {

// A sort_order as the load reads it: missing 0, a number truncated, a
// numeric text as its number; anything else throws.
qint64 menuSortOrderOf(const QVariant& v);
// The catalogue order of two products (negative, 0, positive); a value that
// is not a map counts as an empty product.
int compareMenuOrder(const QVariant& a, const QVariant& b);
// The rows' positions in the catalogue order, equal rows in their first
// order; by id last only when byId.
std::vector<int> menuOrderPositions(std::vector<ui::catalogue::OrderKey> keys, bool byId);
std::vector<int> menuOrderPositions(const QList<QVariantMap>& rows, bool byId);
// A copy of the rows in the catalogue order.
QList<QVariantMap> sortedMenuProducts(const QList<QVariantMap>& rows);

// What the derived lists read of each product of one list; it stands for
// the list while the list's stamp is the one it was made with.
struct MenuProductIndex {
  ui::catalogue::ListStamp stamp;
  // Positions in the list, in the catalogue order (ids not compared).
  std::vector<int> order;
  QStringList ids, names, categoryIds;
  // Products per category id; one without a category counts in none.
  QHash<QString, int> categoryCounts;

  // `order`, when given for every row, is the list's catalogue order already
  // worked out.
  static MenuProductIndex of(const QList<QVariantMap>& list, quint64 revision, std::vector<int> order = {});
};

}  // namespace qv::menu
