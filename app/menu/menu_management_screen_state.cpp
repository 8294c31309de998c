/*
 * Runs the menu management screen's data: it loads products and categories from the server or this
 * device's copy, filters them for the grid, and handles new orders, saves and deletes.
 * loadSessionAndFetch starts fetchMenuData, and saves and deletes run it again. The lists are read
 * through productIndex, which stands while its stamp matches products and productsRevision_, so
 * code that changes products has to raise the revision or bring the stamp along. Drags and
 * arranging end in persistSortOrderPayload, which writes memory, the device, then the server.
 * Coroutines that touch the state after a wait hold a shared pointer to it.
 */
#include "menu/menu_management_screen_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/object_maps.h"
#include "core/picture_link.h"
#include "core/reorder_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/pos_store.h"
#include "menu/menu_log.h"
#include "menu/menu_mirror.h"
#include "menu/product_removal.h"
#include "net/cors_helper.h"
#include "data/pos_data_notifier.h"
#include "net/store_request.h"
#include "session/storage_service.h"

namespace qv::menu {

namespace {

using MenuState = MenuManagementScreenState;
using ui::catalogue::OrderKey;

// The keys read per product of a load's answer, made once: a menu of
// thousands is read on every load.
const QString kIdKey = QStringLiteral("id");
const QString kSortKey = QStringLiteral("sort_order");
const QString kCreatedKey = QStringLiteral("created_at");

QString idOf(const QVariantMap& m) { return read::text(m.value(kIdKey)); }

// A missing or null value is an empty list, another kind throws with the given name in the text.
// An entry that is not an object becomes an empty map, so the count stays that of the answer.
QList<QVariantMap> mapsOf(const QJsonValue& v, const char* what) {
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) throw std::runtime_error(std::string(what) + " is not a list");
  QList<QVariantMap> out;
  for (const QJsonValue& e : v.toArray()) out << (e.isObject() ? e.toObject().toVariantMap() : QVariantMap());
  return out;
}

}  // namespace

MenuManagementScreenState::MenuManagementScreenState() : WithUi(lcMenu, QStringLiteral("[Menu]"), kGeneralCategory) {
  own({.categoryFilter = &categoryFilterId,
       .selecting = &isSelectionMode,
       .chosen = &selectedProductIds,
       .toolsOpen = &showFloatingTools,
       .arranged = &reorderList,
       .rememberedCategory = &lastUsedCategoryId});
}

// The coroutines call shared_from_this, which throws on an object no shared_ptr owns, so the state
// is to be made here and not on the stack.
std::shared_ptr<MenuManagementScreenState> MenuManagementScreenState::create() {
  return std::make_shared<MenuManagementScreenState>();
}

// ------------------------------------------------------------------ catalogue

QCoro::Task<> MenuManagementScreenState::loadSessionAndFetch() {
  auto self = shared_from_this();
  try {
    auto opening = openSession(&token);
    const Session session = co_await std::move(opening);
    // A closed session ends here with nothing more changed; an open one goes on to the load, and
    // the remaining case shows kNoSession and ends the loading.
    if (session == Session::Closed) co_return;
    if (session == Session::Open) {
      auto fetch = fetchMenuData();
      co_await std::move(fetch);
    } else {
      setState([this] {
        errorMessage = kNoSession;
        isLoading = false;
      });
    }
  } catch (const std::exception& e) {
    const QString why = QString::fromUtf8(e.what());
    setState([this, why] {
      errorMessage = QStringLiteral("เกิดข้อผิดพลาดคลังหน่วยความจำเครื่อง: ") + why;
      isLoading = false;
    });
  }
}

const MenuProductIndex& MenuManagementScreenState::productIndex() const {
  // Built at the first read after a change and kept until the next, so several readers of one list
  // share the work.
  if (indexCurrent(index_.stamp)) return index_;
  index_ = MenuProductIndex::of(products, productsRevision_);
  return index_;
}

QCoro::Task<> MenuManagementScreenState::fetchMenuData() {
  auto self = shared_from_this();
  // Each load gets a number, and isCurrentLoad is asked again after the waits: of two overlapping
  // loads, the earlier one stops there and cannot overwrite what the later one shows.
  const quint64 load = beginLoad([this] { errorMessage.clear(); });
  QString brand = brandId.value_or(QString());
  if (!brandId) {
    auto job = StorageService::getBrandId();
    brand = co_await std::move(job);
  }
  brand = brand.trimmed();
  QString failure;
  try {
    HttpHeaders extra;
    auto job = send(QByteArrayLiteral("GET"), ApiService::products(), std::nullopt, kRequestTimeoutMs, token);
    const ApiResponse r = co_await std::move(job);
    // A 401 goes the way of the other failures: this device's copy is tried first, and the message
    // is shown only when there is none.
    if (r.statusCode == 401) throw std::runtime_error("เซสชันหมดอายุ กรุณาล็อกอินใหม่ (401)");
    const QJsonObject o = ui::catalogue::loadedAnswer(r, QStringLiteral("เซิร์ฟเวอร์ตอบรับล้มเหลว"), menuReplyError);
    const QJsonValue productsValue = o.value(QStringLiteral("products"));
    // Asked before toArray, which turns a value of another kind into an empty array: the menu
    // would look empty and that would be written over the device's copy.
    if (!productsValue.isUndefined() && !productsValue.isNull() && !productsValue.isArray())
      throw std::runtime_error("products is not a list");
    const QJsonArray received = productsValue.toArray();
    QList<QVariantMap> cats = mapsOf(o.value(QStringLiteral("categories")), "categories");
    for (QVariantMap& c : cats)
      if (c.contains(QStringLiteral("sort_order")))
        c.insert(QStringLiteral("sort_order"), menuSortOrderOf(c.value("sort_order")));
    ui::catalogue::sortCategories(cats);
    // The catalogue order from the products' own keys; numeric texts read as
    // their numbers, and any other kind fails the load here, before this
    // device's copy is touched.
    std::vector<OrderKey> keys;
    keys.reserve(size_t(received.size()));
    for (qsizetype i = 0; i < received.size(); ++i) {
      // An entry that is not an object gives an empty key with order 0; it keeps its position i,
      // so keys and received stay in step.
      const QJsonObject p = received.at(i).toObject();
      keys.push_back({menuSortOrderOf(p.value(kSortKey).toVariant()), read::text(p.value(kCreatedKey).toVariant()),
                      read::text(p.value(kIdKey).toVariant()), int(i)});
    }
    const std::vector<int> order = menuOrderPositions(keys, true);
    if (!isCurrentLoad(load)) co_return;  // a newer load began: its answer wins
    // The copy is written on the database's worker from the answer itself,
    // while this thread makes the screen's maps and their index; the screen
    // takes them only once the copy is written.
    auto cache = cacheMenuToSqlite(brand, cats, received, order);
    QList<QVariantMap> prods;
    prods.reserve(received.size());
    // The screen's order within that list comes from the same keys, taken in
    // the list's order: they are not read from the maps again.
    std::vector<OrderKey> listed;
    listed.reserve(order.size());
    read::ObjectMaps toMap;
    for (const int i : order) {
      QVariantMap p = received.at(i).isObject() ? toMap(received.at(i).toObject()) : QVariantMap();
      // The map takes the number the key was sorted by, so a sort_order of "12" or 12.7 is held as
      // 12 from here on.
      p.insert(kSortKey, keys[size_t(i)].sortOrder);
      prods << std::move(p);
      listed.push_back(keys[size_t(i)]);
      // The copied key still holds its position in the answer. With order 2, 0, 1 the first listed
      // key holds 2 and has to become 0, or the index would point at the wrong product.
      listed.back().index = int(listed.size() - 1);
    }
    // Revision 0 is a filler: the stamp is made again below once products holds the list. Ties are
    // left in list order, which the sort above has already settled by id.
    MenuProductIndex ready = MenuProductIndex::of(prods, 0, menuOrderPositions(std::move(listed), false));
    co_await std::move(cache);
    if (!isCurrentLoad(load)) co_return;
    // The list and index this answer replaces are freed on a pool thread:
    // 5,000 maps took about 20 ms of this thread before the new grid could
    // be drawn. Nothing points into them once they are swapped out.
    auto replaced = std::make_shared<std::pair<QList<QVariantMap>, MenuProductIndex>>();
    // The closure works on this coroutine's locals by reference, so it has to run before
    // finishLoad returns; the check of replaced below relies on that too.
    finishLoad([this, &prods, &cats, &ready, &replaced] {
      replaced->first.swap(products);
      products = std::move(prods);
      // The revision is raised before the stamp is made, so that the stamp carries the new number
      // and productIndex accepts the index as it is.
      ++productsRevision_;
      // Made from this very list: it stands as the index while the list does.
      ready.stamp = ui::catalogue::ListStamp::of(products, productsRevision_);
      std::swap(replaced->second, index_);
      index_ = std::move(ready);
      categories = std::move(cats);
    });
    if (!replaced->first.isEmpty())
      QThreadPool::globalInstance()->start([gone = std::move(replaced)]() mutable { gone.reset(); });
    co_return;
  } catch (const std::exception& e) {
    // Only the text is kept here, because C++ allows no co_await inside a catch block; the
    // device's copy is read after it.
    failure = QString::fromUtf8(e.what());
  }
  qCWarning(lcMenu).noquote() << "[Menu] Loading the menu failed, reading this device's copy:" << failure;
  if (!isCurrentLoad(load)) co_return;
  auto fallback = loadMenuFromSqlite(brand);
  const bool shown = co_await std::move(fallback);
  if (!isCurrentLoad(load)) co_return;
  if (shown) {
    // loadMenuFromSqlite has already ended the loading and cleared the error, so this way counts
    // the load itself instead of calling finishLoad.
    ++loadsFinished_;
    co_return;
  }
  finishLoad([this, failure] { errorMessage = failure; });
}

QCoro::Task<> MenuManagementScreenState::cacheMenuToSqlite(QString brandId, QList<QVariantMap> cats,
                                                           QJsonArray received, std::vector<int> order) {
  return MenuMirror::write(std::move(brandId), std::move(cats), std::move(received), std::move(order));
}

QCoro::Task<bool> MenuManagementScreenState::loadMenuFromSqlite(QString brandId) {
  auto self = shared_from_this();
  auto reading = MenuMirror::read(brandId);
  std::optional<MenuMirror::Menu> menu = co_await std::move(reading);
  if (!menu || !mounted_) co_return false;
  setState([this, &menu] {
    categories = std::move(menu->categories);
    products = std::move(menu->products);
    ++productsRevision_;
    isLoading = false;
    errorMessage.clear();
  });
  co_return true;
}

// -------------------------------------------------------------------- derived

QList<MenuState::Chip> MenuManagementScreenState::chipEntries() const {
  // The counts come from the whole product list, so the search text does not change them.
  return categoryChips(productIndex().categoryCounts);
}

QStringList MenuManagementScreenState::visibleIds() const {
  QStringList ids;
  visibleProducts(&ids);
  return ids;
}

// One walk over the index gives the rows and, when asked, their ids in the same order, so ids[n]
// belongs to row n. Both filters have to pass; an empty search and kAll switch theirs off.
QList<QVariantMap> MenuManagementScreenState::visibleProducts(QStringList* ids) const {
  const MenuProductIndex& x = productIndex();
  const bool byName = !searchQuery.isEmpty(), byCategory = categoryFilterId != kAll;
  QList<QVariantMap> out;
  out.reserve(products.size());
  if (ids) {
    ids->clear();
    ids->reserve(products.size());
  }
  for (const int i : x.order) {
    if (byName && !x.names[i].contains(searchQuery, Qt::CaseInsensitive)) continue;
    if (byCategory && x.categoryIds[i] != categoryFilterId) continue;
    out << products[i];
    if (ids) *ids << x.ids[i];
  }
  return out;
}

MenuState::Body MenuManagementScreenState::body() const { return body(visibleProducts()); }

MenuState::Body MenuManagementScreenState::body(const QList<QVariantMap>& visible) const {
  return bodyFor(!errorMessage.isEmpty(), visible.isEmpty());
}

QString MenuManagementScreenState::getImageUrl(const QVariant& value) {
  const QString link = pictureLink(value);
  return link.isEmpty() ? QString() : wrapWebCorsProxy(link);
}

MenuState::Geometry MenuManagementScreenState::gridGeometry(double available, bool wide, const QString& size) {
  Geometry g = ui::catalogue::productGrid(available, wide, size);
  g.columns = g.layoutColumns;
  return g;
}

// ----------------------------------------------------------- filters and modes

void MenuManagementScreenState::setSearchQuery(const QString& q) {
  setState([this, q] {
    searchQuery = q;
    showFloatingTools = false;
  });
}

void MenuManagementScreenState::chooseCategoryFromMenu(const QString& id) {
  setState([this, id] { categoryFilterId = id.isEmpty() ? kAll : id; });
}

void MenuManagementScreenState::startSelectionMode() { startSelecting(); }

// ---------------------------------------------------------------------- order

void MenuManagementScreenState::startReorderProducts(const QList<QVariantMap>& shown) {
  if (!startArranging(shown, false)) toast(Toast::Warning, kReorderTooFew);
}

void MenuManagementScreenState::onReorderProduct(int oldIndex, int newIndex) {
  // newIndex counts the places before the row is taken out. Moving row 1 of A B C D to the end
  // gives 4, and with B gone the place is 3; moving up needs no correction.
  if (oldIndex < newIndex) --newIndex;
  moveArranged(oldIndex, newIndex);
}

void MenuManagementScreenState::cancelReorder() {
  setState([this] { isReorderMode = false; });
}

QCoro::Task<> MenuManagementScreenState::saveProductSortOrder() {
  auto self = shared_from_this();
  setState([this] { isReorderMode = false; });
  if (reorderList.isEmpty()) co_return;
  const QList<QVariantMap> full = sortedAllProducts();
  QSet<QString> listed;
  for (const QVariantMap& p : full) listed.insert(idOf(p));
  // A reload may have landed while the list was arranged: the arranged
  // products still listed keep their new order.
  QList<QVariantMap> arranged;
  for (const QVariantMap& r : std::as_const(reorderList))
    if (!idOf(r).isEmpty() && listed.contains(idOf(r))) arranged << r;
  // Merged only when every arranged row was found once; otherwise the order
  // is stored as it was.
  const ReorderResult merged =
      ReorderListHelper::mergeSubsetAndReindex(full, arranged, ReorderListHelper::Merge::OnlyWhenAllFound);
  auto job = persistSortOrderPayload(merged.rows, kReorderSaved);
  co_await std::move(job);
}

void MenuManagementScreenState::beginDrag(const QVariantMap& product) {
  // A new drag starts with nothing to store and no kept order, so its first step sorts the
  // products as they are then.
  hasPendingDragOrder = false;
  liveOrder_.clear();
  lastLiveReorderTargetId.reset();
  setState([this, product] { draggedProduct = product; });
}

bool MenuManagementScreenState::liveReorderProduct(const QString& draggedId, const QString& targetId) {
  if (targetId.isEmpty() ||
      !ui::catalogue::admitLiveStep(draggedId, targetId, lastLiveReorderTargetId, lastLiveReorderAt, kLiveReorderGapMs))
    return false;
  // Asked before the move, because writing into products can detach the list to new storage, after
  // which the old stamp no longer fits.
  const bool indexed = indexCurrent(index_.stamp);
  if (!liveOrder_.move(products, draggedId, targetId, [this] { return sortedAllProducts(); })) return false;
  // Every product now has its place as its number: the live order is the
  // catalogue order, and the index takes it as it is.
  if (indexed && liveOrder_.exact()) {
    // Names, ids and counts are untouched by a move, so only the stamp's address and the order are
    // brought up to date, with the revision left alone; the index is not built again.
    index_.stamp.data = products.constData();
    liveOrder_.positionsInto(index_.order);
  } else {
    ++productsRevision_;
  }
  hasPendingDragOrder = true;
  // Only the order changed: the caller lays the grid out again; chips, bars
  // and the rest of the screen stay as they are.
  return true;
}

void MenuManagementScreenState::endDrag() {
  liveOrder_.clear();
  setState([this] {
    draggedProduct.reset();
    lastLiveReorderTargetId.reset();
  });
  startDetached(finalizeDragReorder());
}

QCoro::Task<> MenuManagementScreenState::finalizeDragReorder() {
  auto self = shared_from_this();
  lastLiveReorderTargetId.reset();
  // A drag that moved nothing stores nothing. The flag is cleared before the wait, so a second
  // call meanwhile finds nothing to store.
  if (!hasPendingDragOrder) co_return;
  hasPendingDragOrder = false;
  auto job = persistSortOrderPayload(sortedAllProducts(), kDragSaved);
  co_await std::move(job);
}

// Positions count from 1, as editorArguments hands them out. No toast text is passed on;
// saveProductData has announced the save before it calls this.
QCoro::Task<> MenuManagementScreenState::applyExplicitDisplayPosition(QString id, qint64 position) {
  auto self = shared_from_this();
  const QList<QVariantMap> full = sortedAllProducts();
  // Unlike the shared step, an unknown id or a menu of one stores nothing.
  const bool known = std::any_of(full.begin(), full.end(), [&id](const QVariantMap& p) { return idOf(p) == id; });
  if (!known || full.size() == 1) co_return;
  auto job = persistSortOrderPayload(ReorderListHelper::applyExplicitDisplayPosition(full, id, position).rows);
  co_await std::move(job);
}

void MenuManagementScreenState::writeSortOrders(const QList<QVariantMap>& rows) {
  QHash<QString, int> firstIndex;
  for (int i = 0; i < products.size(); ++i) {
    const QString id = idOf(products[i]);
    if (!firstIndex.contains(id)) firstIndex.insert(id, i);
  }
  for (int i = 0; i < rows.size(); ++i) {
    const auto it = firstIndex.constFind(idOf(rows[i]));
    // Rows without an id still use up their number: A, a row without an id, and C give 0 and 2.
    if (!idOf(rows[i]).isEmpty() && it != firstIndex.constEnd()) products[*it].insert(QStringLiteral("sort_order"), i);
  }
  ++productsRevision_;
}

// Numbers the rows from 0, then writes the numbers to products, the device's database and, given a
// brand, the server. A failed database write is only logged, so the order still goes on to the
// screen and the server.
QCoro::Task<> MenuManagementScreenState::persistSortOrderPayload(QList<QVariantMap> rows,
                                                                 std::optional<QString> toastMessage) {
  auto self = shared_from_this();
  QVariantList items;
  PosStore::SortOrders orders;
  for (int i = 0; i < rows.size(); ++i) {
    rows[i].insert(QStringLiteral("sort_order"), i);
    const QString id = idOf(rows[i]);
    if (id.isEmpty()) continue;
    items << QVariantMap{{"id", id}, {"sort_order", i}};
    orders.append({id, qint64(i)});
  }
  writeSortOrders(rows);
  try {
    auto job = PosStore(DatabaseHelper::instance()).saveProductSortOrders(brand(), orders);
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "Error updating local products sort_order: " << e.what();
  }
  // The POS reloads the order now, whatever the server says.
  PosDataNotifier::notifyProductsChanged();
  // products was written outside setState, so an empty change is passed to have the screen drawn
  // again.
  setState({});
  if (brand().isEmpty()) {
    if (toastMessage) toast(Toast::Success, *toastMessage);
    co_return;
  }
  // The callback holds the state weakly, so the queue does not keep a closed screen alive through
  // it; a message that comes too late is dropped.
  std::weak_ptr<MenuManagementScreenState> weak = self;
  auto sending = sends_->queue(brand(), items, toastMessage, [weak](Toast kind, QString message) {
    if (auto s = weak.lock()) s->toast(kind, message);
  });
  co_await std::move(sending);
}

// -------------------------------------------------------------------- requests

QCoro::Task<ApiResponse> MenuManagementScreenState::send(QByteArray method, QString url, std::optional<QByteArray> body,
                                                         int timeoutMs, std::optional<QString> bearer,
                                                         HttpHeaders extra) {
  // The store comes from brand(), the sign-in from the caller, and a missing body is sent as empty
  // bytes.
  auto job = net::send({.method = method,
                        .url = url,
                        .store = brand(),
                        .token = bearer,
                        .body = body.value_or(QByteArray()),
                        .timeoutMs = timeoutMs,
                        .extra = extra});
  co_return co_await std::move(job);
}

// --------------------------------------------------------------------- deletes

QCoro::Task<> MenuManagementScreenState::confirmAndDeleteSingleProduct(QVariantMap product) {
  auto self = shared_from_this();
  const QString id = idOf(product);
  if (id.isEmpty()) co_return;
  const QString name = read::absent(product.value("name")) ? QStringLiteral("เมนูนี้") : read::text(product.value("name"));
  auto asking = confirmed(ui_.confirmDeleteOne, name);
  if (!co_await std::move(asking)) co_return;
  auto job = deleteProductData(id);
  co_await std::move(job);
}

QCoro::Task<bool> MenuManagementScreenState::deleteWithToken(QString id, std::optional<QString> bearer) {
  // The id is encoded so that it stays one piece of the path: a/b becomes a%2Fb and not two
  // segments. The sign-in is the caller's: deleteProductData passes token, deleteSingleProduct a
  // freshly read one.
  const QUrl url(ApiService::products() + QStringLiteral("/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
  return deleteProductThenHere({.method = QByteArrayLiteral("DELETE"),
                                .url = url.toString(QUrl::FullyEncoded),
                                .store = brand(),
                                .token = bearer,
                                .timeoutMs = kRequestTimeoutMs},
                               brand(), id, lcMenu, "Delete product error: HTTP", "Delete product error: ");
}

QCoro::Task<bool> MenuManagementScreenState::deleteProductData(QString id) {
  auto self = shared_from_this();
  auto deleting = deleteWithToken(id, token);
  const bool deleted = co_await std::move(deleting);
  // A failure leaves the list as it is, without a reload. After a delete the POS is told first, so
  // it does not wait for this screen's load.
  if (!deleted) {
    toast(Toast::Error, kDeleteFailed);
    co_return false;
  }
  PosDataNotifier::notifyProductsChanged();
  toast(Toast::Success, kDeleted);
  auto reload = fetchMenuData();
  co_await std::move(reload);
  co_return true;
}

QCoro::Task<bool> MenuManagementScreenState::confirmDeleteSelected() {
  auto self = shared_from_this();
  const int n = int(selectedProductIds.size());
  if (n == 0 || !ui_.confirmDeleteMany) co_return false;
  auto ask = ui_.confirmDeleteMany(n);
  const std::optional<bool> answer = co_await std::move(ask);
  // No answer at all leaves the selection mode, while a plain no keeps the selection for another
  // try.
  if (!answer) exitMultiSelectMode();
  co_return answer.value_or(false);
}

QCoro::Task<> MenuManagementScreenState::deleteSelectedProducts() {
  auto self = shared_from_this();
  const int n = int(selectedProductIds.size());
  auto asking = confirmDeleteSelected();
  const bool yes = co_await std::move(asking);
  if (!yes) co_return;
  const QStringList ids = selectedProductIds;
  exitMultiSelectMode();
  auto deleting = deleteEach(ids);
  const int count = co_await std::move(deleting);
  if (count > 0) PosDataNotifier::notifyProductsChanged();
  // The reload runs even when some or all deletes failed. The toast comes after it and reads, for
  // example, 3/5 when two of five failed.
  auto reload = fetchMenuData();
  co_await std::move(reload);
  const QString message = QStringLiteral("ลบเมนูสำเร็จ %1/%2 รายการ").arg(count).arg(n);
  toast(ui::catalogue::batchToast(count, n), message);
}

QCoro::Task<bool> MenuManagementScreenState::deleteSingleProduct(QString id) {
  auto self = shared_from_this();
  // A step of the bulk delete reads the stored sign-in afresh.
  std::optional<QString> tok;
  try {
    auto tokenJob = StorageService::getToken();
    tok = co_await std::move(tokenJob);
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "Delete product error: " << e.what();
    co_return false;
  }
  auto deleting = deleteWithToken(id, tok);
  co_return co_await std::move(deleting);
}

// ----------------------------------------------------------------- product save

MenuState::EditorArguments MenuManagementScreenState::editorArguments(const std::optional<QVariantMap>& product) const {
  EditorArguments a;
  a.categories = categories;
  a.brandId = brand();
  a.preselectedCategoryId = editorPreselection();
  if (product) {
    a.product = *product;
    const QList<QVariantMap> full = sortedAllProducts();
    // The place shown counts from 1: the third product in catalogue order, i = 2, gets 3. A
    // product not in the list leaves displayPosition at its default.
    for (int i = 0; i < full.size(); ++i)
      if (idOf(full[i]) == idOf(*product)) a.displayPosition = i + 1;
  }
  return a;
}

QCoro::Task<bool> MenuManagementScreenState::saveProductData(QVariantMap product, std::shared_ptr<SaveKeys> keys) {
  auto self = shared_from_this();
  // The display position is not sent with the product: it is taken out of the body and used after
  // the save, by way of applyExplicitDisplayPosition.
  const std::optional<qint64> position = read::integer(product.value("display_order"));
  product.remove(QStringLiteral("display_order"));
  if (read::text(product.value("id")).isEmpty() && !read::text(product.value("category_id")).isEmpty())
    lastUsedCategoryId = read::text(product.value("category_id"));
  if (!keys) keys = std::make_shared<SaveKeys>(read::text(product.value("id")));
  std::weak_ptr<MenuManagementScreenState> weak = self;
  // 410: the record this key made was deleted since, which the toast says.
  auto lastStatus = std::make_shared<int>(0);
  // A lambda's captures live in the lambda, not in its coroutine's frame, so post has to outlast
  // the calls it started; this frame keeps it through the save. lastStatus stays 0 when no answer
  // came.
  SaveKeys::Send post = [weak, lastStatus](QVariantMap body, QString key) -> QCoro::Task<SaveKeys::Answer> {
    auto s = weak.lock();
    if (!s) co_return SaveKeys::Answer{};
    try {
      const HttpHeaders extra{{QByteArrayLiteral("Idempotency-Key"), key.toUtf8()}};
      auto job =
          s->send(QByteArrayLiteral("POST"), ApiService::products(),
                  QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact), kRequestTimeoutMs, s->token, extra);
      const ApiResponse r = co_await std::move(job);
      *lastStatus = r.statusCode;
      const bool ok = accepted(r);
      if (!ok) qCWarning(lcMenu).noquote() << "[Menu] Saving a product answered" << r.statusCode;
      // A body without a readable data object gives an empty record. The status alone decides the
      // outcome, but without an id the position below is not stored.
      co_return SaveKeys::Answer{
          SaveKeys::outcomeOf(r.statusCode, ok),
          QJsonDocument::fromJson(r.rawBody).object().value(QStringLiteral("data")).toObject().toVariantMap()};
    } catch (const std::exception& e) {
      qCWarning(lcMenu).noquote() << "[Menu] Saving a product failed:" << e.what();
      co_return SaveKeys::Answer{};
    }
  };
  auto saving = keys->save(product, post);
  const SaveKeys::Answer answer = co_await std::move(saving);
  if (answer.outcome != SaveKeys::Outcome::Saved) {
    toast(Toast::Error, *lastStatus == 410 ? kSaveGone : kSaveFailed);
    co_return false;
  }
  const QVariantMap data = answer.record;
  // The reload has to come before the position is stored: applyExplicitDisplayPosition looks the
  // id up in products and would find no new product there.
  auto reload = fetchMenuData();
  co_await std::move(reload);
  // Said before the place is stored, so that a refusal of the order's send
  // stays the last word on screen.
  if (mounted_) toast(Toast::Success, kSaved);
  if (position && *position > 0 && !idOf(data).isEmpty()) {
    auto place = applyExplicitDisplayPosition(idOf(data), *position);
    co_await std::move(place);
  }
  PosDataNotifier::notifyProductsChanged();
  // True needs an open screen: when it closed during the waits, the answer is false although the
  // product is saved.
  co_return mounted_;
}

void MenuManagementScreenState::onCategoryAdded(const QVariantMap& category) {
  const QString id = idOf(category);
  if (!id.isEmpty()) lastUsedCategoryId = id;
  bool known = false;
  // A category already listed is not added twice, but it still becomes the remembered one.
  for (const QVariantMap& c : categories)
    if (idOf(c) == id) known = true;
  if (!known) setState([this, category] { categories << category; });
  PosDataNotifier::notifyProductsChanged();
}

void MenuManagementScreenState::onCategoriesChanged(const QList<QVariantMap>& list) {
  setState([this, list] { categories = list; });
  PosDataNotifier::notifyProductsChanged();
}

void MenuManagementScreenState::onCategoryDeleted(const QString& id) {
  dropFilterOn(id);
  PosDataNotifier::notifyProductsChanged();
}

}  // namespace qv::menu
