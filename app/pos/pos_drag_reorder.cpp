// The cashier's own order of products and categories: live moves while a
// tile is dragged, then the order kept in three places (this store's
// preferences, the local tables, the maker API). Every storage and network
// step fails on its own and silently; the screen keeps the new order in
// memory whatever happens to them.
#include <QJsonDocument>
#include <algorithm>

#include "core/clock.h"
#include "core/reorder_helper.h"
#include "core/value_reader.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "pos/pos_log.h"
#include "pos/pos_screen.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "pos/pos_catalogue_state.h"

namespace qv {

namespace {

// The value under this key is a map from request path to body, so each store keeps at most one
// waiting order per path.
QString pendingKey(const QString& brand) { return QStringLiteral("pending_pos_reorders_") + brand; }

// Rows without an id are skipped, so the result can be shorter than rows and its positions need
// not match theirs.
QStringList idsOf(const QList<QVariantMap>& rows) {
  QStringList out;
  for (const QVariantMap& r : rows) {
    const QString id = read::text(r.value("id"));
    if (!id.isEmpty()) out << id;
  }
  return out;
}

QVariantMap reorderBody(const QVariantList& items, const QString& brand) {
  QVariantMap body{{"action", "reorder"}, {"items", items}};
  if (!brand.isEmpty()) body.insert("brand_id", brand);
  return body;
}

}  // namespace

// Time 0 and no last target let the first move of a new drag through at once, whatever the
// previous drag left behind.
void PosScreenState::startPosDrag(const QString& productId) {
  catalogue.lastReorderTargetId.reset();
  catalogue.lastReorderAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  catalogue.reorderChanged = false;
  // Taken before any move. The lists are implicitly shared, so this copies no rows until one side
  // changes.
  catalogue.orderBeforeDrag.emplace(catalogue.productList, catalogue.productOrder);
  setState([&] { catalogue.draggingProductId = productId; });
}

bool PosScreenState::liveReorderPosProduct(const QString& draggedId, const QString& targetId) {
  PosCatalogueState& c = catalogue;
  if (draggedId.isEmpty() || targetId.isEmpty() || draggedId == targetId) return false;
  // Hovering on one tile moves the product once. Without this, repeated events over the same
  // target would keep moving it; another target must come between.
  if (c.lastReorderTargetId && *c.lastReorderTargetId == targetId) return false;
  const qint64 now = nowMs();
  // Limits how often the list is rebuilt: a call one millisecond short of the gap is refused, one
  // exactly at the gap goes through. The time and target are noted before the lookup, so a lookup
  // that fails uses up the gap too.
  if (now - c.lastReorderAt.toMSecsSinceEpoch() < kLiveReorderGapMs) return false;
  c.lastReorderAt = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
  c.lastReorderTargetId = targetId;
  qsizetype from = -1, to = -1;
  for (qsizetype i = 0; i < c.productList.size(); ++i) {
    const QString id = read::text(c.productList[i].value("id"));
    if (from < 0 && id == draggedId) from = i;
    if (to < 0 && id == targetId) to = i;
  }
  if (from < 0 || to < 0 || from == to) return false;
  // Every product is renumbered, not only those of the category on screen.
  const QList<QVariantMap> moved =
      ReorderListHelper::reindexAll(ReorderListHelper::moveItemByDrag(c.productList, draggedId, targetId)).rows;
  // finalizePosDragReorder saves and sends only when this is set.
  c.reorderChanged = true;
  setState([&] {
    c.productList = moved;
    // Must change together with the list: comparePosProducts looks at productOrder first, so an
    // old order here would undo the move at the next sort.
    c.productOrder = idsOf(moved);
    c.sourceHash.clear();
  });
  return true;
}

void PosScreenState::cancelPosDrag() {
  PosCatalogueState& c = catalogue;
  c.lastReorderTargetId.reset();
  c.reorderChanged = false;
  // A moved-from optional still counts as holding a value, hence the explicit reset on the next
  // line.
  auto before = std::move(c.orderBeforeDrag);
  c.orderBeforeDrag.reset();
  setState([&] {
    c.draggingProductId.reset();
    // Without a snapshot only the drag mark is cleared. Putting the snapshot back also rolls back
    // a refresh that came during the drag, so the hash is cleared to let the next answer be
    // applied.
    if (before) {
      c.productList = before->first;
      c.productOrder = before->second;
      c.sourceHash.clear();
    }
  });
}

QCoro::Task<> PosScreenState::finalizePosDragReorder() {
  auto self = shared_from_this();
  PosCatalogueState& c = catalogue;
  c.lastReorderTargetId.reset();
  // From here on a cancel can no longer restore the old order.
  c.orderBeforeDrag.reset();
  setState([&] { c.draggingProductId.reset(); });
  if (!c.reorderChanged) co_return;
  // Cleared before the first co_await, so a second call while this one is saving finds nothing to
  // do.
  c.reorderChanged = false;

  const QStringList order = idsOf(c.productList);
  setState([&] { c.productOrder = order; });
  // Copied before the first co_await, so the local save and both request bodies name the same
  // store.
  const QString brand = brandId_;
  if (!brand.isEmpty() &&
      !PreferenceStore::instance().setStringList(QStringLiteral("cached_pos_product_order_") + brand, order))
    qCWarning(lcPos).noquote() << "[POS] Could not keep the product order on this device";

  QVariantList menu, retail;
  PosStore::SortOrders local;
  for (const QVariantMap& p : c.productList) {
    const QString id = read::text(p.value("id"));
    if (id.isEmpty()) continue;
    // Numbers are kept from the whole list, not restarted per group. With coffee 0, a retail mug 1
    // and tea 2, the menu items carry 0 and 2 and the retail item carries 1.
    const qint64 sortOrder = read::integerOr(p.value("sort_order"), 0);
    const QVariantMap item{{"id", id}, {"sort_order", sortOrder}};
    (read::text(p.value("item_type")) == QLatin1String("retail") ? retail : menu) << item;
  }
  for (const QVariantList* list : {&menu, &retail})
    for (const QVariant& item : *list)
      local << qMakePair(read::text(item.toMap().value("id")), read::integerOr(item.toMap().value("sort_order"), 0));
  try {
    auto job = store_.saveProductSortOrders(brand, local);
    co_await std::move(job);
  } catch (const std::exception& e) {
    // A failed local save is only logged; the requests below still go out.
    qCWarning(lcPos).noquote() << "[POS] Saving the product order locally failed:" << e.what();
  }
  // The menu request is settled or kept for later before the retail one starts. A group without
  // items sends nothing.
  if (!menu.isEmpty()) {
    auto send = postReorder(QStringLiteral("/products"), reorderBody(menu, brand));
    co_await std::move(send);
  }
  if (!retail.isEmpty()) {
    auto send = postReorder(QStringLiteral("/master-products"), reorderBody(retail, brand));
    co_await std::move(send);
  }
}

QCoro::Task<> PosScreenState::savePosCategoriesOrder(QList<QVariantMap> chips) {
  auto self = shared_from_this();
  // This order keeps every chip with an id, including "ALL" and the topping chip, whereas the rows
  // saved and sent below leave those two out.
  const QStringList order = idsOf(chips);
  setState([&] { catalogue.categoryOrder = order; });
  const QString brand = brandId_;
  if (!brand.isEmpty() &&
      !PreferenceStore::instance().setStringList(QStringLiteral("cached_pos_category_order_") + brand, order))
    qCWarning(lcPos).noquote() << "[POS] Could not keep the category order on this device";

  QVariantList items;
  PosStore::SortOrders local;
  // Counts only real categories, so the numbers have no gaps: ALL, c5, topping_cat, c2 gives c5 =
  // 0 and c2 = 1.
  qint64 position = 0;
  for (const QVariantMap& chip : chips) {
    const QString id = read::text(chip.value("id"));
    if (id.isEmpty() || id == kAllCategoryId || id == kToppingCategoryId) continue;
    items << QVariantMap{{"id", id}, {"sort_order", position}};
    local << qMakePair(id, position);
    ++position;
  }
  // Master categories shown as chips have no local row; their update
  // changes nothing here.
  try {
    auto job = store_.saveCategorySortOrders(local);
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcPos).noquote() << "[POS] Saving the category order locally failed:" << e.what();
  }
  auto send = postReorder(QStringLiteral("/categories"), reorderBody(items, brand));
  co_await std::move(send);
}

// ------------------------------------------------------------------ requests

void PosScreenState::keepPendingReorder(const QString& path, const QVariantMap& body, bool pending) {
  PreferenceStore& prefs = PreferenceStore::instance();
  // A newer body replaces the one waiting under the same path, so only the latest order is sent
  // again. When there is nothing to remove, the preferences are not written at all.
  QVariantMap kept = prefs.value(pendingKey(brandId_)).toMap();
  if (pending)
    kept.insert(path, body);
  else if (!kept.remove(path))
    return;
  if (kept.isEmpty())
    prefs.remove(pendingKey(brandId_));
  else
    prefs.setValue(pendingKey(brandId_), kept);
}

// The result tells whether an answer came, not whether the order was accepted: a 500 gives true.
// False means that reading the token or sending threw, and the body is then kept for
// sendPendingReorders.
QCoro::Task<bool> PosScreenState::postReorder(QString path, QVariantMap body) {
  auto self = shared_from_this();
  const QString brand = brandId_;
  try {
    auto tokenJob = StorageService::getToken();
    const std::optional<QString> token = co_await std::move(tokenJob);
    auto job = net::send({.method = "POST",
                          .url = ApiService::baseUrl() + path,
                          .store = brand,
                          .token = token,
                          .body = QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact),
                          .timeoutMs = kReorderRequestTimeoutMs});
    const ApiResponse response = co_await std::move(job);
    // Any answer settles it: a refused order is not sent again.
    if (response.statusCode < 200 || response.statusCode >= 300)
      qCWarning(lcPos).noquote() << "[POS] Reorder" << path << "answered" << response.statusCode;
    // Also drops an older body still waiting for this path, which this newer order has overtaken.
    keepPendingReorder(path, body, false);
    co_return true;
  } catch (const std::exception& e) {
    qCWarning(lcPos).noquote() << "[POS] Reorder" << path << "got no answer, kept for later:" << e.what();
  }
  keepPendingReorder(path, body, true);
  co_return false;
}

QCoro::Task<> PosScreenState::sendPendingReorders() {
  auto self = shared_from_this();
  if (sendingPendingReorders_) co_return;
  const QVariantMap kept = PreferenceStore::instance().value(pendingKey(brandId_)).toMap();
  if (kept.isEmpty()) co_return;
  // Set before the first co_await, so a second call during the sending returns at the guard above
  // instead of sending everything twice.
  sendingPendingReorders_ = true;
  // Products before retail products, as a drag sends them.
  QStringList paths = kept.keys();
  // The map's keys come in alphabetical order, which would put "/products" last. With the rank the
  // order is "/products", "/categories", "/master-products".
  std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
    const auto rank = [](const QString& p) { return p == QLatin1String("/products") ? 0 : 1; };
    return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
  });
  for (const QString& path : paths) {
    // A newer order of the same kind may have gone out meanwhile.
    const QVariantMap current = PreferenceStore::instance().value(pendingKey(brandId_)).toMap();
    // The store is read again each round, so a body replaced during an earlier request goes out in
    // its new form, and one already settled is skipped.
    if (!current.contains(path)) continue;
    auto send = postReorder(path, current.value(path).toMap());
    const bool answered = co_await std::move(send);
    // The remaining paths stay stored for the next call, and the flag below is still cleared.
    if (!answered) break;  // still offline
  }
  sendingPendingReorders_ = false;
}

}  // namespace qv
