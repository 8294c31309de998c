// The catalogue order of a live drag on the food menu, kept between its
// steps: the whole order is sorted once per drag (again only when the
// products changed under it), and each step then moves one product and
// renumbers only the products between its two places.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace qv::menu {

class MenuLiveOrder {
 public:
  // Forgets the order: the next step sorts afresh.
  void clear() { entries_.clear(); }
  // The dragged product moved onto the target's place, the sort_order of
  // each product it passed (of all, when the order was made afresh) written
  // in `products` as its new place. `sorted` gives the catalogue order of
  // `products`, asked for only when the kept order no longer stands for
  // them. False, and nothing changed, when either id is not in the order or
  // both are at one place.
  bool move(QList<QVariantMap>& products, const QString& draggedId, const QString& targetId,
            const std::function<QList<QVariantMap>()>& sorted);
  // Whether every product holds its place as its number (each has an id,
  // and each id is held once): the order is then the products' catalogue
  // order, as positions in `products` (positionsInto, as long as their
  // count).
  bool exact() const { return exact_; }
  void positionsInto(std::vector<int>& order) const;

 private:
  // A product's id and its position in `products` (-1 for none).
  struct Entry {
    QString id;
    int index;
  };
  bool standsFor(const QList<QVariantMap>& products) const;
  QList<Entry> entries_;
  bool exact_ = false;
};

}  // namespace qv::menu
