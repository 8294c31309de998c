/*
 * Loads a store's retail goods and categories, derives the filtered list for the grid, and sends
 * edits, deletions, imports and new orders to the server. The shared state is products: each
 * replacement also raises productsRevision_, from which goodsIndex() sees that its index is out of
 * date. Saves, deletions and imports reload through fetchMasterData(), which also refreshes the
 * device's mirror. Reordering changes the list first and sends the positions afterwards.
 * Coroutines that use members after a wait hold shared_from_this(), so the object must be owned by
 * a shared_ptr, as create() gives.
 */
#include "retail/master_product_screen_state.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <vector>

#include "core/picture_link.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/product_removal.h"
#include "data/pos_data_notifier.h"
#include "net/store_request.h"
#include "retail/master_mirror.h"
#include "retail/retail_log.h"
#include "session/storage_service.h"

namespace qv::retail {

namespace {

using State = MasterProductScreenState;

QString idOf(const QVariantMap& m) { return read::text(m.value("id")); }

// An entry that is not an object becomes an empty map instead of being dropped, and a value that
// is not an array gives an empty list.
QList<QVariantMap> mapsIn(const QJsonValue& v) {
  QList<QVariantMap> out;
  for (const QJsonValue& e : v.toArray()) out << (e.isObject() ? e.toObject().toVariantMap() : QVariantMap());
  return out;
}

}  // namespace

// Three of five deleted reads "3/5".
QString MasterProductScreenState::bulkDeleteText(int deleted, int n) {
  return QStringLiteral("ลบสินค้าสำเร็จ %1/%2 รายการ").arg(deleted).arg(n);
}

QString MasterProductScreenState::importText(int count) {
  return QStringLiteral("นำเข้าสินค้าสำเร็จ %1 รายการ!").arg(count);
}

MasterProductScreenState::MasterProductScreenState()
    : WithUi(lcRetail, QStringLiteral("[Retail]"), kGeneral), MergedDrag(*this, draggingId, lastReorderTargetId) {
  // The base code gets pointers to this object's own fields and works on them in place, so there
  // is no second copy to keep in step.
  own({.categoryFilter = &selectedCategoryId,
       .selecting = &isMultiSelectMode,
       .chosen = &selectedIds,
       .toolsOpen = &isToolsOpen,
       .arranged = &reorderItems,
       .rememberedCategory = &lastNewProductCategoryId});
}

std::shared_ptr<MasterProductScreenState> MasterProductScreenState::create() {
  return std::make_shared<MasterProductScreenState>();
}

void MasterProductScreenState::unmount() {
  // The remembered category does not outlive the visit, so a later one starts without it.
  lastNewProductCategoryId.reset();
  WithUi::unmount();
}

// ----------------------------------------------------------------------- data

QCoro::Task<> MasterProductScreenState::loadSessionAndFetch() {
  // The shared pointer lives in the coroutine's frame and keeps the object alive across the waits
  // below, even if its owner lets go meanwhile.
  auto self = shared_from_this();
  try {
    auto opening = openSession(&authToken);
    const Session session = co_await std::move(opening);
    // A closed session ends quietly and changes nothing. Any result other than Closed or Open
    // falls through to the error state below, as does a failed read of the sign-in.
    if (session == Session::Closed) co_return;
    if (session == Session::Open) {
      auto fetch = fetchMasterData();
      co_await std::move(fetch);
      co_return;
    }
  } catch (const std::exception& e) {
    qCWarning(lcRetail).noquote() << "[Retail] The stored sign-in could not be read:" << e.what();
  }
  setState([this] {
    hasLoadError = true;
    isLoading = false;
  });
}

// The index is rebuilt only when read after a change. The reference is to a member that a later
// call may replace, so it must not be kept across a wait or a change of products.
const MasterGoodsIndex& MasterProductScreenState::goodsIndex() const {
  // Every change of the goods here puts a new list in place and counts it;
  // a list set from outside shows by its storage.
  if (!indexCurrent(index_.stamp)) index_ = MasterGoodsIndex::of(products, productsRevision_);
  return index_;
}

QCoro::Task<> MasterProductScreenState::fetchMasterData() {
  auto self = shared_from_this();
  // The number identifies this load. It is compared after the waits, so that an older answer
  // arriving late cannot overwrite a newer one.
  const quint64 load = beginLoad([this] { hasLoadError = false; });
  QList<QVariantMap> prods, cats;
  bool ok = false;
  try {
    // A secure store that cannot be read ends the load in its error state,
    // as a failed answer does.
    if (!brandId) {
      auto job = StorageService::getBrandId();
      const QString stored = (co_await std::move(job)).trimmed();
      // A blank stored id leaves brandId unset, so the next load looks it up again.
      if (!stored.isEmpty()) brandId = stored;
    }
    auto job = send(QByteArrayLiteral("GET"), ApiService::baseUrl() + QStringLiteral("/master-products"), std::nullopt);
    const ApiResponse r = co_await std::move(job);
    const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
    // Only a JSON true counts as success: an answer of 200 with "success": 1 is handled as a
    // failure.
    if (r.statusCode == 200 && doc.isObject() && doc.object().value(QStringLiteral("success")) == QJsonValue(true)) {
      // The goods are sorted before they are kept, so products itself starts out in display order.
      prods = sortedMasterGoods(mapsIn(doc.object().value(QStringLiteral("products"))));
      cats = mapsIn(doc.object().value(QStringLiteral("categories")));
      ui::catalogue::sortCategories(cats);
      ok = true;
    } else {
      qCWarning(lcRetail).noquote() << "[Retail] Loading the retail goods answered" << r.statusCode;
    }
  } catch (const std::exception& e) {
    qCWarning(lcRetail).noquote() << "[Retail] Loading the retail goods failed:" << e.what();
  }
  // A newer load began meanwhile: its answer wins, whichever comes first.
  if (!isCurrentLoad(load)) co_return;
  // Only the flag is set: the goods and categories of an earlier load stay in memory while body()
  // reports the error.
  if (!ok) {
    finishLoad([this] { hasLoadError = true; });
    co_return;
  }
  finishLoad([this, &prods, &cats] {
    // Copied and not moved, because the mirror below still needs both lists.
    products = prods;
    ++productsRevision_;
    categories = cats;
  });
  // The mirror is written only while mounted, and only after the screen's own state is up to date.
  if (!mounted_) co_return;
  auto mirror = syncMasterSortToSqlite(prods, cats);
  co_await std::move(mirror);
}

QCoro::Task<> MasterProductScreenState::syncMasterSortToSqlite(QList<QVariantMap> prods, QList<QVariantMap> cats) {
  auto self = shared_from_this();
  // The session's store id comes first; the stored one is read only when that is empty. Without
  // either there is no store to write the mirror for, and the call ends without writing.
  QString shop = brand();
  if (shop.isEmpty()) {
    try {
      auto job = StorageService::getBrandId();
      shop = co_await std::move(job);
    } catch (const std::exception& e) {
      // Nothing is mirrored: the POS keeps the copy it had.
      qCWarning(lcRetail).noquote() << "[Retail] The store of the mirror could not be read:" << e.what();
      co_return;
    }
  }
  shop = shop.trimmed();
  if (shop.isEmpty()) co_return;
  auto writing = writeMasterMirror(shop, std::move(prods), std::move(cats));
  co_await std::move(writing);
}

// Sends the positions to the server first, and only an accepted order is stored on the device. The
// result tells whether the server took it: storeMasterOrder() logs its own failures, so a failed
// local write still returns true.
QCoro::Task<bool> MasterProductScreenState::persistMasterSortOrderPayload(QList<QVariantMap> items,
                                                                          bool showErrorToast) {
  auto self = shared_from_this();
  QString shop = brand();
  bool ok = false;
  try {
    if (shop.isEmpty()) {
      auto job = StorageService::getBrandId();
      shop = (co_await std::move(job)).trimmed();
    }
    QVariantList list;
    for (const QVariantMap& i : items) list << i;
    const QVariantMap body{{"action", "reorder"}, {"items", list}};
    auto job = send(QByteArrayLiteral("POST"), ApiService::baseUrl() + QStringLiteral("/master-products"),
                    QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact));
    const ApiResponse r = co_await std::move(job);
    ok = accepted(r);
    if (!ok) qCWarning(lcRetail).noquote() << "[Retail] Saving the retail order answered" << r.statusCode;
  } catch (const std::exception& e) {
    qCWarning(lcRetail).noquote() << "[Retail] Saving the retail order failed:" << e.what();
  }
  if (!ok) {
    if (showErrorToast) toast(Toast::Error, kReorderFailed);
    co_return false;
  }
  // Without a store id the local write is skipped, yet the call succeeds because the server has
  // the order.
  if (!shop.isEmpty()) {
    auto storing = storeMasterOrder(shop, items);
    co_await std::move(storing);
  }
  // Told after the local write, so a listener that reads the device's tables finds the new order.
  PosDataNotifier::notifyProductsChanged();
  co_return true;
}

// -------------------------------------------------------------------- derived

QList<State::Chip> MasterProductScreenState::chipEntries() const { return categoryChips(goodsIndex().categoryCounts); }

// Walks the ready-made display order and drops what the filters exclude, so the result needs no
// sorting. With an order of 2, 0, 1 and hits on 0 and 2, it gives 2, 0.
std::vector<int> MasterProductScreenState::visiblePlaces() const {
  const MasterGoodsIndex& x = goodsIndex();
  // A null pointer stands for no search: the scan is skipped and every good passes the test below.
  const std::vector<char>* hits = searchQuery.isEmpty() ? nullptr : &x.hits(searchQuery);
  const bool everyCategory = selectedCategoryId == kAll;
  std::vector<int> out;
  out.reserve(x.order.size());
  for (const int i : x.order) {
    if (!everyCategory && x.categoryIds[i] != selectedCategoryId) continue;
    if (hits && !(*hits)[size_t(i)]) continue;
    out.push_back(i);
  }
  return out;
}

QStringList MasterProductScreenState::visibleIds() const {
  const MasterGoodsIndex& x = goodsIndex();
  QStringList ids;
  for (const int i : visiblePlaces()) ids << x.ids[i];
  return ids;
}

QList<QVariantMap> MasterProductScreenState::visibleProducts(QStringList* ids) const {
  const std::vector<int> places = visiblePlaces();
  const MasterGoodsIndex& x = goodsIndex();
  QList<QVariantMap> out;
  out.reserve(qsizetype(places.size()));
  if (ids) {
    ids->clear();
    ids->reserve(qsizetype(places.size()));
  }
  for (const int i : places) {
    // Places are positions in products, the list the index was made from. Goods and ids are
    // appended together, so the same place in both outputs means the same good.
    out << products[i];
    if (ids) *ids << x.ids[i];
  }
  return out;
}

// The error comes before loading, so beginning a load has to clear hasLoadError for the loading
// state to show. Arranging comes before the count, so an empty filter result does not hide it.
State::Body MasterProductScreenState::body(qsizetype shownCount) const {
  if (hasLoadError) return Body::Error;
  if (isLoading) return Body::Loading;
  if (isReorderMode) return Body::Reorder;
  return shownCount == 0 ? Body::Empty : Body::Loaded;
}

QString MasterProductScreenState::getImageUrl(const QVariant& imageUrl) { return pictureLink(imageUrl); }

State::Geometry MasterProductScreenState::gridGeometry(double available, bool wide, const QString& size) {
  return ui::catalogue::productGrid(available, wide, size);
}

// ---------------------------------------------------------- filters and modes

void MasterProductScreenState::setSearchQuery(const QString& q) {
  setState([this, q] { searchQuery = q; });
}

void MasterProductScreenState::startMultiSelectMode() { startSelecting(); }

// ---------------------------------------------------------------------- order

void MasterProductScreenState::startReorderMasterProducts(const QList<QVariantMap>& visible) {
  if (!startArranging(visible, true)) toast(Toast::Warning, kReorderTooFew);
}

void MasterProductScreenState::onReorderMasterProductItem(int oldIndex, int newIndex) {
  moveArranged(oldIndex, newIndex);
}

QCoro::Task<> MasterProductScreenState::saveReorderedMasterProducts() {
  auto self = shared_from_this();
  if (isSavingReorder) co_return;
  isSavingReorder = true;
  // A reload may have landed while the list was arranged: the arranged goods
  // still listed, in their new order and as the list holds them now (a good
  // gone since would come back in another's place).
  QHash<QString, qsizetype> listed;
  // Maps each id to its place in the current list. If an id occurs twice, the later place wins.
  for (qsizetype i = 0; i < products.size(); ++i) listed.insert(idOf(products[i]), i);
  QList<QVariantMap> arranged;
  for (const QVariantMap& r : std::as_const(reorderItems))
    if (const auto it = listed.constFind(idOf(r)); !idOf(r).isEmpty() && it != listed.constEnd())
      arranged << products[*it];
  const ReorderResult merged = ReorderListHelper::mergeSubsetAndReindex(sortedAllMasterProducts(), arranged);
  // The new order shows at once, before the server answers. If it is refused, the toast says so
  // and the list keeps this order until the next load.
  setState([this, &merged] {
    products = merged.rows;
    ++productsRevision_;
    isReorderMode = false;
    reorderItems.clear();
    isSavingReorder = false;
  });
  // Of the merge result, rows went into the list above, and positions is what the server and the
  // device store.
  auto job = persistMasterSortOrderPayload(merged.positions, true);
  const bool ok = co_await std::move(job);
  if (ok) toast(Toast::Success, kReorderSaved);
}

void MasterProductScreenState::cancelReorderMasterProducts() {
  setState([this] {
    isReorderMode = false;
    reorderItems.clear();
    isSavingReorder = false;
  });
}

bool MasterProductScreenState::liveReorderMasterProduct(const QString& draggedId, const QString& targetId,
                                                        const QList<QVariantMap>& visible) {
  // No rows means that this step changes nothing. A step moves only the list on screen; the
  // request is left to finalizeMasterDragReorder(), so a drag across many goods does not send one
  // for each.
  std::optional<QList<QVariantMap>> rows = mergedStep(
      draggedId, targetId, visible, [this] { return sortedAllMasterProducts(); }, kLiveReorderGapMs);
  if (!rows) return false;
  setState([this, &rows] {
    products = std::move(*rows);
    ++productsRevision_;
  });
  return true;
}

QCoro::Task<> MasterProductScreenState::finalizeMasterDragReorder() {
  auto self = shared_from_this();
  // Without pending positions nothing was moved, and no request is sent.
  const std::optional<QList<QVariantMap>> items = takePending();
  if (!items) co_return;
  // The positions are applied to a copy, and the list is replaced only if placeAt() reports true.
  // The request below goes out either way.
  if (QList<QVariantMap> rows = products; placeAt(rows, *items))
    setState([this, &rows] {
      products = std::move(rows);
      ++productsRevision_;
    });
  // With false, a refused order is logged but shows no toast.
  auto job = persistMasterSortOrderPayload(*items, false);
  co_await std::move(job);
}

// --------------------------------------------------------------------- writes

QCoro::Task<ApiResponse> MasterProductScreenState::send(QByteArray method, QString url, std::optional<QByteArray> body,
                                                        QString idempotencyKey) {
  HttpHeaders extra;
  if (!idempotencyKey.isEmpty()) extra.append({QByteArrayLiteral("Idempotency-Key"), idempotencyKey.toUtf8()});
  // The json flag follows the presence of a body, not its length: a GET with nullopt is sent
  // without it, while an empty but present body would still set it.
  auto job = net::send({.method = method,
                        .url = url,
                        .store = brand(),
                        .token = authToken,
                        .body = body.value_or(QByteArray()),
                        .timeoutMs = kRequestTimeoutMs,
                        .extra = extra,
                        .json = body.has_value()});
  co_return co_await std::move(job);
}

QCoro::Task<bool> MasterProductScreenState::saveMasterProductData(QVariantMap product) {
  auto self = shared_from_this();
  // A product without an id is a new one. Only those use an idempotency key, since an edit names
  // its product by id.
  const bool creating = idOf(product).isEmpty();
  // The editor closes on save, so a retry comes from a new opening: the same
  // new product typed again goes under the key of its unanswered send.
  std::optional<ApiResponse> answer;
  // A second send happens only after a 410 on a new product: answered() drops the kept key,
  // keyFor() then gives a fresh one, and the second result stands, whatever it is.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const QString key = creating ? unanswered_.keyFor(product) : QString();
    // Without this, an exception in the second send would leave the first send's 410 standing as
    // the answer.
    answer.reset();
    try {
      auto job = send(QByteArrayLiteral("POST"), ApiService::baseUrl() + QStringLiteral("/master-products"),
                      QJsonDocument::fromVariant(product).toJson(QJsonDocument::Compact), key);
      answer = co_await std::move(job);
    } catch (const std::exception& e) {
      qCWarning(lcRetail).noquote() << "[Retail] Saving a retail product failed:" << e.what();
    }
    // 410: what the kept key made (a lost answer's save) was deleted since,
    // so this save asks for a new one, under a key of its own.
    if (!creating || !answer || answer->statusCode != 410) break;
    unanswered_.answered(product);
  }
  // 0 stands for a send that ended in an exception and so has no status.
  const int status = answer ? answer->statusCode : 0;
  if (creating && UnansweredKeys::mayHaveBeenTaken(status)) {
    // It may have been made: the list is read again to show it.
    toast(Toast::Error, kSaveUnanswered);
    // The key is deliberately not released on this path, so saving the same product again repeats
    // the request under it.
    auto reload = fetchMasterData();
    co_await std::move(reload);
    co_return false;
  }
  // The answer is definite here, accepted or refused, so the key has done its work and a later
  // save of the same product gets a new one.
  if (creating) unanswered_.answered(product);
  if (!answer || !accepted(*answer)) {
    qCWarning(lcRetail).noquote() << "[Retail] Saving a retail product answered" << status;
    toast(Toast::Error, kSaveFailed);
    co_return false;
  }
  toast(Toast::Success, kSaved);
  // The reload comes before the placing, which needs the saved product among the listed goods to
  // move it to its typed position.
  auto reload = fetchMasterData();
  co_await std::move(reload);
  auto placing = placeAtTypedPosition(
      product, answer->rawBody, idOf(product), [this] { return sortedAllMasterProducts(); },
      [this](QList<QVariantMap> rows) {
        products = std::move(rows);
        ++productsRevision_;
      },
      [this](QList<QVariantMap> positions) { return persistMasterSortOrderPayload(std::move(positions), false); });
  const bool placed = co_await std::move(placing);
  // An accepted order has already notified from persistMasterSortOrderPayload(), so this covers
  // the case where nothing was placed.
  if (!placed) PosDataNotifier::notifyProductsChanged();
  co_return true;
}

// The id is percent-encoded to stay one segment of the path: "a/b" goes out as "a%2Fb".
QCoro::Task<bool> MasterProductScreenState::deleteSingleProduct(QString id) {
  // Only what the server gave up leaves this device, with its picture.
  return menu::deleteProductThenHere({.method = QByteArrayLiteral("DELETE"),
                                      .url = ApiService::baseUrl() + QStringLiteral("/master-products/") +
                                             QString::fromLatin1(QUrl::toPercentEncoding(id)),
                                      .store = brand(),
                                      .token = authToken,
                                      .timeoutMs = kRequestTimeoutMs,
                                      .json = false},
                                     brand(), id, lcRetail, "[Retail] Deleting a retail product answered",
                                     "[Retail] Deleting a retail product failed:");
}

QCoro::Task<bool> MasterProductScreenState::deleteMasterProductData(QString id) {
  auto self = shared_from_this();
  auto step = deleteSingleProduct(id);
  const bool ok = co_await std::move(step);
  // After a failure the list is not reloaded and nobody is notified, as nothing changed.
  if (!ok) {
    toast(Toast::Error, kDeleteFailed);
    co_return false;
  }
  toast(Toast::Success, kDeleted);
  PosDataNotifier::notifyProductsChanged();
  auto reload = fetchMasterData();
  co_await std::move(reload);
  co_return true;
}

QCoro::Task<> MasterProductScreenState::deleteSelectedProducts() {
  auto self = shared_from_this();
  const int n = int(selectedIds.size());
  if (n == 0) co_return;
  auto asking = confirmed(ui_.confirmDeleteMany, n);
  if (!co_await std::move(asking)) co_return;
  // Copied out of the set, so the deletions do not depend on the selection once the mode is left
  // below.
  QStringList ids(selectedIds.begin(), selectedIds.end());
  // The order of the list on screen, not of the set.
  QStringList ordered;
  for (const QVariantMap& p : sortedAllMasterProducts())
    if (ids.contains(idOf(p))) ordered << idOf(p);
  // Chosen goods that are no longer listed go last, so they are still deleted.
  for (const QString& id : ids)
    if (!ordered.contains(id)) ordered << id;
  exitMultiSelectMode();
  auto deleting = deleteEach(ordered);
  const int deleted = co_await std::move(deleting);
  // Reloaded whatever the count, so after a partly failed batch the list shows what is left.
  auto reload = fetchMasterData();
  co_await std::move(reload);
  toast(ui::catalogue::batchToast(deleted, n), bulkDeleteText(deleted, n));
}

QCoro::Task<> MasterProductScreenState::importProducts(QVariantMap picked) {
  auto self = shared_from_this();
  const QList<QVariantMap> items = read::maps(picked.value("products"));
  if (items.isEmpty()) co_return;
  // Nothing below clears this flag directly; that is left to the reload at the end, so no path
  // after this line may return early.
  setState([this] { isLoading = true; });
  const QVariant category = picked.value("local_category_id");
  int count = 0;
  QVariantList importedIds;
  // The entries are sent one after another. One that is refused or throws is logged and passed
  // over, and the rest still go.
  for (const QVariantMap& item : items) {
    const auto copied = [&item](const char* key) { return item.value(key); };
    // A missing amount is sent as 0, while a missing text field goes through copied() and is sent
    // as null.
    const auto amount = [&item](const char* key) {
      return read::absent(item.value(key)) ? QVariant(0) : item.value(key);
    };
    // Each entry arrives active and with a stock of 0, whatever the picked entry says. Without a
    // chosen category, category_id is null.
    const QVariantMap body{{"category_id", read::absent(category) ? QVariant() : category},
                           {"barcode", copied("barcode")},
                           {"sku", copied("sku")},
                           {"name", copied("name")},
                           {"description", copied("description")},
                           {"image_url", copied("image_url")},
                           {"price", amount("price")},
                           {"cost_price", amount("cost_price")},
                           {"is_active", true},
                           {"stock", 0}};
    try {
      auto job = send(QByteArrayLiteral("POST"), ApiService::baseUrl() + QStringLiteral("/master-products"),
                      QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact));
      const ApiResponse r = co_await std::move(job);
      if (!accepted(r)) {
        qCWarning(lcRetail).noquote() << "[Retail] Importing a catalogue entry answered" << r.statusCode;
        continue;
      }
      ++count;
      // This is the picked entry's own id, not that of the product just made. Only accepted
      // entries are collected, so refused ones do not raise the import counter.
      if (!read::text(item.value("id")).isEmpty()) importedIds << read::text(item.value("id"));
    } catch (const std::exception& e) {
      qCWarning(lcRetail).noquote() << "[Retail] Importing a catalogue entry failed:" << e.what();
    }
  }
  if (!importedIds.isEmpty()) {
    try {
      const QVariantMap body{{"action", "increment_import"}, {"product_ids", importedIds}};
      auto job = send(QByteArrayLiteral("PATCH"), ApiService::adminProducts(),
                      QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact));
      const ApiResponse r = co_await std::move(job);
      if (!accepted(r)) qCWarning(lcRetail).noquote() << "[Retail] The import counter answered" << r.statusCode;
    } catch (const std::exception& e) {
      // The counter is the catalogue's statistics; the goods are in.
      qCWarning(lcRetail).noquote() << "[Retail] The import counter failed:" << e.what();
    }
  }
  // The total is the number of entries picked, so four accepted out of five counts as a partial
  // batch.
  toast(ui::catalogue::batchToast(count, int(items.size())), importText(count));
  auto reload = fetchMasterData();
  co_await std::move(reload);
}

QSet<QString> MasterProductScreenState::existingBarcodes() const {
  QSet<QString> out;
  for (const QVariantMap& p : products) {
    const QString b = read::text(p.value("barcode"));
    // Empty barcodes are left out, or goods without one would look like duplicates of each other.
    if (!b.isEmpty()) out.insert(b);
  }
  return out;
}

void MasterProductScreenState::onCategoriesChanged(const QList<QVariantMap>& list) {
  setState([this, list] { categories = list; });
  // Not waited for: the coroutine takes its lists by value and holds the object itself, so it can
  // finish after this method returns.
  startDetached(syncMasterSortToSqlite(products, list));
  PosDataNotifier::notifyProductsChanged();
}

void MasterProductScreenState::onCategoryDeleted(const QString& id) {
  // A filter left on the deleted category would match none of its chips any more, so it is dropped
  // before the others are told.
  dropFilterOn(id);
  PosDataNotifier::notifyProductsChanged();
}

void MasterProductScreenState::onSelectedCategoryChanged(const std::optional<QString>& id) {
  // No id means no choice was made, and the filter stays. Showing every category takes the value
  // kAll.
  if (id) setState([this, v = *id] { selectedCategoryId = v; });
}

}  // namespace qv::retail
