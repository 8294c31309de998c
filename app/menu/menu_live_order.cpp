/*
 * Moves one product at a time through a kept order of ids and writes the new places into the
 * caller's products as sort_order. Each move first asks standsFor whether the kept entries still
 * fit the list and, if not, rebuilds them from the sorted callback. positionsInto then hands the
 * kept order out as positions.
 */
#include "menu/menu_live_order.h"

#include <QHash>
#include <algorithm>

#include "core/value_reader.h"

namespace qv::menu {

namespace {

const QString kLiveIdKey = QStringLiteral("id");
const QString kLiveSortKey = QStringLiteral("sort_order");

QString liveIdOf(const QVariantMap& m) { return read::text(m.value(kLiveIdKey)); }

}  // namespace

bool MenuLiveOrder::standsFor(const QList<QVariantMap>& products) const {
  // A few samples: a reload or another list makes ids differ at most places.
  if (entries_.size() != products.size()) return false;
  // With 5000 entries the step is 625 and eight are looked at; below 16 entries the step is 1 and
  // every one is.
  for (int k = 0; k < entries_.size(); k += std::max<qsizetype>(1, entries_.size() / 8))
    if (entries_[k].index >= products.size() || liveIdOf(products[entries_[k].index]) != entries_[k].id) return false;
  return true;
}

bool MenuLiveOrder::move(QList<QVariantMap>& products, const QString& draggedId, const QString& targetId,
                         const std::function<QList<QVariantMap>()>& sorted) {
  const bool fresh = !standsFor(products);
  if (fresh) {
    entries_.clear();
    exact_ = true;
    QHash<QString, int> firstIndex;
    for (int i = 0; i < products.size(); ++i) {
      const QString id = liveIdOf(products[i]);
      if (!firstIndex.contains(id)) firstIndex.insert(id, i);
    }
    // A second product with an id already placed has no position: it is not
    // renumbered.
    for (const QVariantMap& p : sorted()) {
      const QString id = liveIdOf(p);
      const int at = firstIndex.value(id, -1);
      firstIndex.remove(id);
      exact_ = exact_ && !id.isEmpty() && at >= 0;
      entries_.push_back({id, id.isEmpty() ? -1 : at});
    }
  }
  int a = -1, b = -1;
  for (int i = 0; i < entries_.size() && (a < 0 || b < 0); ++i) {
    if (a < 0 && entries_[i].id == draggedId) a = i;
    if (b < 0 && entries_[i].id == targetId) b = i;
  }
  if (a < 0 || b < 0 || a == b) return false;
  // The dragged product lands on the target's old index both ways: in A B C D, moving B onto D
  // takes B from 1 and inserts it at 3, giving A C D B. Unless the order is fresh, only 1 to 3 are
  // renumbered.
  entries_.insert(b, entries_.takeAt(a));
  const int from = fresh ? 0 : std::min(a, b), to = fresh ? int(entries_.size()) - 1 : std::max(a, b);
  for (int i = from; i <= to; ++i)
    if (entries_[i].index >= 0) products[entries_[i].index].insert(kLiveSortKey, i);
  return true;
}

void MenuLiveOrder::positionsInto(std::vector<int>& order) const {
  for (int i = 0; i < entries_.size() && size_t(i) < order.size(); ++i) order[size_t(i)] = entries_[i].index;
}

}  // namespace qv::menu
