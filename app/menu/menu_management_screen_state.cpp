#include "menu/menu_management_screen_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <cmath>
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
#include "net/api_answer.h"
#include "net/cors_helper.h"
#include "data/pos_data_notifier.h"
#include "net/store_request.h"
#include "pos/pos_image_path_resolver.h"
#include "session/storage_service.h"

namespace qv::menu {

namespace {

using MenuState = MenuManagementScreenState;

// The keys read per product in the derived lists, made once: a menu of
// thousands is filtered and sorted on every keystroke and drag step.
const QString kIdKey = QStringLiteral("id");
const QString kNameKey = QStringLiteral("name");
const QString kCategoryKey = QStringLiteral("category_id");
const QString kSortKey = QStringLiteral("sort_order");
const QString kCreatedKey = QStringLiteral("created_at");

QString idOf(const QVariantMap& m) { return read::text(m.value(kIdKey)); }

// A price of the mirror: the value's text read as a real number; missing 0.
double mirrorPrice(const QVariant& v, const char* what) {
  if (read::absent(v)) return 0;
  const QString t = read::text(v).trimmed();
  bool ok = false;
  const double d = (t.isEmpty() ? QStringLiteral("0") : t).toDouble(&ok);
  if (!ok || !std::isfinite(d))
    throw std::runtime_error(std::string("not a number in ") + what + ": " + t.toStdString());
  return d;
}

// The same from the answer's value: a whole number (the usual price) is
// taken as it is, which is what its text reads back as; anything else goes
// the way of its text.
double mirrorPrice(const QJsonValue& j, const char* what) {
  if (j.isDouble()) {
    const double d = j.toDouble();
    // (A negative zero reads back as zero.)
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return d == 0 ? 0.0 : d;
  }
  return mirrorPrice(j.toVariant(), what);
}

QVariant textOrNone(const QVariant& v) {
  return read::absent(v) ? QVariant(QMetaType::fromType<QString>()) : QVariant(read::text(v));
}

QList<QVariantMap> mapsOf(const QJsonValue& v, const char* what) {
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) throw std::runtime_error(std::string(what) + " is not a list");
  QList<QVariantMap> out;
  for (const QJsonValue& e : v.toArray()) out << (e.isObject() ? e.toObject().toVariantMap() : QVariantMap());
  return out;
}

// Answers {"success": true} and, when present and not null, "error".
QString replyError(const QJsonObject& o) {
  const QString m = api::answerErrorMessage(o);
  const QJsonValue e = o.value(QStringLiteral("error"));
  // An error object with no text of its own is shown as it came.
  if (m.isEmpty() && e.isObject()) return QString::fromUtf8(QJsonDocument(e.toObject()).toJson(QJsonDocument::Compact));
  return m;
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

std::shared_ptr<MenuManagementScreenState> MenuManagementScreenState::create() {
  return std::make_shared<MenuManagementScreenState>();
}

// ------------------------------------------------------------------ catalogue

QCoro::Task<> MenuManagementScreenState::loadSessionAndFetch() {
  auto self = shared_from_this();
  try {
    auto opening = openSession(&token);
    const Session session = co_await std::move(opening);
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

qint64 MenuManagementScreenState::sortOrderOf(const QVariant& v) {
  if (read::absent(v)) return 0;
  if (v.typeId() == QMetaType::Bool) throw std::runtime_error("sort_order is not a number");
  if (const std::optional<double> n = read::number(v)) return qint64(std::trunc(*n));
  throw std::runtime_error("sort_order is not a number: " + read::text(v).toStdString());
}

int MenuManagementScreenState::compareMenuProducts(const QVariant& a, const QVariant& b) {
  const QVariantMap ma = read::map(a), mb = read::map(b);
  const qint64 sa = read::integerOr(ma.value("sort_order"), 0), sb = read::integerOr(mb.value("sort_order"), 0);
  if (sa != sb) return sa < sb ? -1 : 1;
  const QString ca = read::text(ma.value("created_at")), cb = read::text(mb.value("created_at"));
  if (!ca.isEmpty() && !cb.isEmpty()) {
    const int c = ca.compare(cb);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  const int c = idOf(ma).compare(idOf(mb));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {
using ui::catalogue::OrderKey;
// The catalogue order (by id last only when byId).
std::vector<int> sortedPositions(std::vector<OrderKey> keys, bool byId) {
  return ui::catalogue::orderedPositions(std::move(keys), [byId](const OrderKey& a, const OrderKey& b) {
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    if (!a.createdAt.isEmpty() && !b.createdAt.isEmpty()) {
      const int c = a.createdAt.compare(b.createdAt);
      if (c != 0) return c < 0;
    }
    return byId && a.id < b.id;
  });
}
std::vector<int> sortedPositions(const QList<QVariantMap>& rows, bool byId) {
  std::vector<OrderKey> keys;
  keys.reserve(size_t(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    const QVariantMap& r = rows[i];
    keys.push_back(
        {read::integerOr(r.value(kSortKey), 0), read::text(r.value(kCreatedKey)), byId ? idOf(r) : QString(), i});
  }
  return sortedPositions(std::move(keys), byId);
}
QList<QVariantMap> sortedByKeys(const QList<QVariantMap>& rows, bool byId) {
  QList<QVariantMap> out;
  out.reserve(rows.size());
  for (const int i : sortedPositions(rows, byId)) out << rows[i];
  return out;
}
}  // namespace

QList<QVariantMap> MenuManagementScreenState::sortedAllProducts() const { return sortedByKeys(products, true); }

MenuState::ProductIndex MenuManagementScreenState::indexOf(const QList<QVariantMap>& list, quint64 revision,
                                                           std::vector<int> order) {
  ProductIndex x;
  x.data = list.constData();
  x.size = list.size();
  x.revision = revision;
  x.ids.reserve(list.size());
  x.names.reserve(list.size());
  x.categoryIds.reserve(list.size());
  for (const QVariantMap& p : list) {
    x.ids << idOf(p);
    x.names << read::text(p.value(kNameKey));
    x.categoryIds << read::text(p.value(kCategoryKey));
    // A product without a category counts in no chip.
    if (!x.categoryIds.back().isEmpty()) ++x.categoryCounts[x.categoryIds.back()];
  }
  x.order = order.size() == size_t(list.size()) ? std::move(order) : sortedPositions(list, false);
  return x;
}

const MenuState::ProductIndex& MenuManagementScreenState::productIndex() const {
  if (indexCurrent(index_)) return index_;
  index_ = indexOf(products, productsRevision_);
  return index_;
}

QCoro::Task<> MenuManagementScreenState::fetchMenuData() {
  auto self = shared_from_this();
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
    if (r.statusCode == 401) throw std::runtime_error("เซสชันหมดอายุ กรุณาล็อกอินใหม่ (401)");
    const QJsonObject o = ui::catalogue::loadedAnswer(r, QStringLiteral("เซิร์ฟเวอร์ตอบรับล้มเหลว"), replyError);
    const QJsonValue productsValue = o.value(QStringLiteral("products"));
    if (!productsValue.isUndefined() && !productsValue.isNull() && !productsValue.isArray())
      throw std::runtime_error("products is not a list");
    const QJsonArray received = productsValue.toArray();
    QList<QVariantMap> cats = mapsOf(o.value(QStringLiteral("categories")), "categories");
    for (QVariantMap& c : cats)
      if (c.contains(QStringLiteral("sort_order")))
        c.insert(QStringLiteral("sort_order"), sortOrderOf(c.value("sort_order")));
    ui::catalogue::sortCategories(cats);
    // The catalogue order from the products' own keys; numeric texts read as
    // their numbers, and any other kind fails the load here, before this
    // device's copy is touched.
    std::vector<OrderKey> keys;
    keys.reserve(size_t(received.size()));
    for (qsizetype i = 0; i < received.size(); ++i) {
      const QJsonObject p = received.at(i).toObject();
      keys.push_back({sortOrderOf(p.value(kSortKey).toVariant()), read::text(p.value(kCreatedKey).toVariant()),
                      read::text(p.value(kIdKey).toVariant()), int(i)});
    }
    const std::vector<int> order = sortedPositions(keys, true);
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
      p.insert(kSortKey, keys[size_t(i)].sortOrder);
      prods << std::move(p);
      listed.push_back(keys[size_t(i)]);
      listed.back().index = int(listed.size() - 1);
    }
    ProductIndex ready = indexOf(prods, 0, sortedPositions(std::move(listed), false));
    co_await std::move(cache);
    if (!isCurrentLoad(load)) co_return;
    // The list and index this answer replaces are freed on a pool thread:
    // 5,000 maps took about 20 ms of this thread before the new grid could
    // be drawn. Nothing points into them once they are swapped out.
    auto replaced = std::make_shared<std::pair<QList<QVariantMap>, ProductIndex>>();
    finishLoad([this, &prods, &cats, &ready, &replaced] {
      replaced->first.swap(products);
      products = std::move(prods);
      ++productsRevision_;
      // Made from this very list: it stands as the index while the list does.
      ready.data = products.constData();
      ready.revision = productsRevision_;
      std::swap(replaced->second, index_);
      index_ = std::move(ready);
      categories = std::move(cats);
    });
    if (!replaced->first.isEmpty())
      QThreadPool::globalInstance()->start([gone = std::move(replaced)]() mutable { gone.reset(); });
    co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  qCWarning(lcMenu).noquote() << "[Menu] Loading the menu failed, reading this device's copy:" << failure;
  if (!isCurrentLoad(load)) co_return;
  auto fallback = loadMenuFromSqlite(brand);
  const bool shown = co_await std::move(fallback);
  if (!isCurrentLoad(load)) co_return;
  if (shown) {
    ++loadsFinished_;
    co_return;
  }
  finishLoad([this, failure] { errorMessage = failure; });
}

const QStringList& MenuManagementScreenState::mirrorProductColumns() {
  static const QStringList columns{"id",        "category_id",  "barcode",        "sku",         "name",
                                   "brand_id",  "price",        "price_special",  "price_jumbo", "image_url",
                                   "options",   "is_available", "is_recommended", "item_type",   "sort_order",
                                   "created_at"};
  return columns;
}

QVariantList MenuManagementScreenState::mirrorProductValues(const QString& brandId, const QJsonObject& received) {
  // Each field read as the screen's map holds it (the answer's value as a
  // variant); the kinds a menu is made of (whole prices, flags, lists) are
  // read from the answer directly, as this runs for every product.
  const auto field = [&received](const char* key) { return received.value(QLatin1String(key)); };
  const auto text = [](const QJsonValue& j) { return textOrNone(j.toVariant()); };
  const QJsonValue url = field("image_url");
  const QJsonValue image = url.isNull() || url.isUndefined() ? field("image_name") : url;
  const QJsonValue options = field("options");
  const QJsonValue available = field("is_available");
  const QJsonValue recommended = field("is_recommended");
  const QJsonValue sortOrder = field("sort_order");
  QString optionsText = QStringLiteral("[]");
  if (options.isArray() && !options.toArray().isEmpty())
    optionsText = QString::fromUtf8(QJsonDocument(options.toArray()).toJson(QJsonDocument::Compact));
  return {read::text(field("id").toVariant()),
          text(field("category_id")),
          text(field("barcode")),
          text(field("sku")),
          text(field("name")),
          brandId,
          mirrorPrice(field("price"), "price"),
          mirrorPrice(field("price_special"), "price_special"),
          mirrorPrice(field("price_jumbo"), "price_jumbo"),
          text(image),
          optionsText,
          available.isBool() && !available.toBool() ? 0 : 1,
          recommended.isBool() && recommended.toBool() ? 1 : 0,
          text(field("item_type")),
          sortOrder.isDouble() ? qint64(std::trunc(sortOrder.toDouble())) : sortOrderOf(sortOrder.toVariant()),
          text(field("created_at"))};
}

QCoro::Task<> MenuManagementScreenState::cacheMenuToSqlite(QString brandId, QList<QVariantMap> cats,
                                                           QJsonArray received, std::vector<int> order) {
  if (brandId.isEmpty()) co_return;
  try {
    db::Rows catRows;
    for (const QVariantMap& c : cats) {
      if (idOf(c).isEmpty()) continue;
      catRows << QVariantMap{{"id", idOf(c)},
                             {"brand_id", brandId},
                             {"name", textOrNone(c.value("name"))},
                             {"sort_order", read::integerOr(c.value("sort_order"), 0)}};
    }
    // The products' rows are made on the database's worker, in the
    // catalogue order; an entry that is not an object or has no id is left out.
    PosStore::MenuProducts rows{mirrorProductColumns(), qsizetype(order.size()),
                                [brandId, received, order](qsizetype k) {
                                  const QJsonValue v = received.at(order[size_t(k)]);
                                  if (!v.isObject() || read::text(v.toObject().value(kIdKey).toVariant()).isEmpty())
                                    return QVariantList();
                                  return mirrorProductValues(brandId, v.toObject());
                                }};
    auto job = PosStore(DatabaseHelper::instance()).replaceMenu(brandId, catRows, std::move(rows));
    co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "Error caching menu to SQLite: " << e.what();
  }
}

QVariantMap MenuManagementScreenState::productFromMirror(const QVariantMap& row) {
  QVariantMap p = row;
  p.insert(QStringLiteral("image_name"), textOrNone(row.value("image_url")));
  const QVariant avail = row.value("is_available");
  p.insert(QStringLiteral("is_available"), read::absent(avail) || read::integerOr(avail, 1) != 0);
  p.insert(QStringLiteral("is_recommended"), read::integerOr(row.value("is_recommended"), 0) == 1);
  const QJsonDocument options = QJsonDocument::fromJson(read::text(row.value("options")).toUtf8());
  p.insert(QStringLiteral("options"), options.isArray() ? options.array().toVariantList() : QVariantList());
  return p;
}

QCoro::Task<bool> MenuManagementScreenState::loadMenuFromSqlite(QString brandId) {
  auto self = shared_from_this();
  if (brandId.isEmpty()) co_return false;
  try {
    auto job = PosStore(DatabaseHelper::instance()).readMenu(brandId);
    const PosStore::MenuRows rows = co_await std::move(job);
    if (rows.categories.isEmpty() && rows.products.isEmpty()) co_return false;
    if (!mounted_) co_return false;
    QList<QVariantMap> prods;
    for (const QVariantMap& r : rows.products) prods << productFromMirror(r);
    setState([this, &rows, &prods] {
      categories = rows.categories;
      products = prods;
      ++productsRevision_;
      isLoading = false;
      errorMessage.clear();
    });
    co_return true;
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Menu] This device's copy of the menu could not be read:" << e.what();
    co_return false;
  }
}

// -------------------------------------------------------------------- derived

QList<MenuState::Chip> MenuManagementScreenState::chipEntries() const {
  return categoryChips(productIndex().categoryCounts);
}

QStringList MenuManagementScreenState::visibleIds() const {
  QStringList ids;
  visibleProducts(&ids);
  return ids;
}

QList<QVariantMap> MenuManagementScreenState::visibleProducts(QStringList* ids) const {
  const ProductIndex& x = productIndex();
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
  hasPendingDragOrder = false;
  liveOrder_.clear();
  lastLiveReorderTargetId.reset();
  setState([this, product] { draggedProduct = product; });
}

bool MenuManagementScreenState::liveReorderProduct(const QString& draggedId, const QString& targetId) {
  if (targetId.isEmpty() ||
      !ui::catalogue::admitLiveStep(draggedId, targetId, lastLiveReorderTargetId, lastLiveReorderAt, kLiveReorderGapMs))
    return false;
  // The whole order is sorted once per drag; each step then moves one entry
  // and renumbers only the products between the two places.
  bool fresh = liveOrder_.size() != products.size();
  for (int k = 0; !fresh && k < liveOrder_.size(); k += std::max<qsizetype>(1, liveOrder_.size() / 8))
    fresh = liveOrder_[k].index >= products.size() || idOf(products[liveOrder_[k].index]) != liveOrder_[k].id;
  const bool indexed = indexCurrent(index_);
  if (fresh) {
    liveOrder_.clear();
    liveOrderExact_ = true;
    QHash<QString, int> firstIndex;
    for (int i = 0; i < products.size(); ++i) {
      const QString id = idOf(products[i]);
      if (!firstIndex.contains(id)) firstIndex.insert(id, i);
    }
    for (const QVariantMap& p : sortedAllProducts()) {
      const QString id = idOf(p);
      const int at = firstIndex.value(id, -1);
      firstIndex.remove(id);
      liveOrderExact_ = liveOrderExact_ && !id.isEmpty() && at >= 0;
      liveOrder_.push_back({id, id.isEmpty() ? -1 : at});
    }
  }
  int a = -1, b = -1;
  for (int i = 0; i < liveOrder_.size() && (a < 0 || b < 0); ++i) {
    if (a < 0 && liveOrder_[i].id == draggedId) a = i;
    if (b < 0 && liveOrder_[i].id == targetId) b = i;
  }
  if (a < 0 || b < 0 || a == b) return false;
  liveOrder_.insert(b, liveOrder_.takeAt(a));
  const int from = fresh ? 0 : std::min(a, b), to = fresh ? int(liveOrder_.size()) - 1 : std::max(a, b);
  for (int i = from; i <= to; ++i)
    if (liveOrder_[i].index >= 0) products[liveOrder_[i].index].insert(kSortKey, i);
  // Every product now has its place as its number: the live order is the
  // catalogue order, and the index takes it as it is.
  if (indexed && liveOrderExact_) {
    index_.data = products.constData();
    for (int i = 0; i < liveOrder_.size(); ++i) index_.order[size_t(i)] = liveOrder_[i].index;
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
  if (!hasPendingDragOrder) co_return;
  hasPendingDragOrder = false;
  auto job = persistSortOrderPayload(sortedAllProducts(), kDragSaved);
  co_await std::move(job);
}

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
    if (!idOf(rows[i]).isEmpty() && it != firstIndex.constEnd()) products[*it].insert(QStringLiteral("sort_order"), i);
  }
  ++productsRevision_;
}

MenuState::ReorderVerdict MenuManagementScreenState::reorderVerdict(const ApiResponse& r) {
  ReorderVerdict v;
  v.message = QStringLiteral("Status %1").arg(r.statusCode);
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
  if (!doc.isObject()) return v;
  const QJsonObject o = doc.object();
  if (api::answerErrorIfAny(o)) v.message = replyError(o);
  v.accepted = r.statusCode == 200 && o.value(QStringLiteral("success")) == QJsonValue(true);
  return v;
}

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
  setState({});
  if (brand().isEmpty()) {
    if (toastMessage) toast(Toast::Success, *toastMessage);
    co_return;
  }
  // One send at a time; a newer order waiting replaces an older waiting one,
  // since each carries the whole order.
  reorderWaiting_ = ReorderSend{items, toastMessage};
  if (reorderRunning_) co_return;
  auto run = runReorderSends();
  co_await std::move(run);
}

QCoro::Task<> MenuManagementScreenState::runReorderSends() {
  auto self = shared_from_this();
  reorderRunning_ = true;
  while (reorderWaiting_) {
    const ReorderSend next = *reorderWaiting_;
    reorderWaiting_.reset();
    try {
      auto tokenJob = StorageService::getToken();
      const std::optional<QString> tok = co_await std::move(tokenJob);
      const QVariantMap body{{"action", "reorder"}, {"brand_id", brand()}, {"items", next.items}};
      auto job = send(QByteArrayLiteral("POST"), ApiService::products(),
                      QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact), kReorderTimeoutMs, tok);
      const ApiResponse r = co_await std::move(job);
      const ReorderVerdict v = reorderVerdict(r);
      if (!v.accepted) {
        qCWarning(lcMenu).noquote() << "Error syncing products sort_order: HTTP " << r.statusCode << " - " << v.message;
        toast(Toast::Error, kReorderRefused + QString::number(r.statusCode) + QStringLiteral("): ") + v.message);
      } else if (next.toastMessage) {
        toast(Toast::Success, *next.toastMessage);
      }
    } catch (const std::exception& e) {
      qCWarning(lcMenu).noquote() << "Error syncing products sort_order to backend: " << e.what();
      toast(Toast::Warning, kReorderOffline);
    }
  }
  reorderRunning_ = false;
}

// -------------------------------------------------------------------- requests

QCoro::Task<ApiResponse> MenuManagementScreenState::send(QByteArray method, QString url, std::optional<QByteArray> body,
                                                         int timeoutMs, std::optional<QString> bearer,
                                                         HttpHeaders extra) {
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

QCoro::Task<> MenuManagementScreenState::removeLocally(QString brandId, QString id) {
  try {
    auto job = PosStore(DatabaseHelper::instance()).deleteProduct(brandId, id);
    const QString picture = co_await std::move(job);
    if (picture.isEmpty()) co_return;
    // Only a file inside the store's own picture folder is deleted.
    const QString folder = QFileInfo(PosImagePathResolver::imageFolderFor(brandId)).canonicalFilePath();
    const QString file = QFileInfo(picture).canonicalFilePath();
    if (!folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + QLatin1Char('/')))
      QFile::remove(file);
    else
      qCWarning(lcMenu).noquote() << "[Menu] A picture outside the store's folder was left alone:" << picture;
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Menu] The deleted product stays on this device until the next load:" << e.what();
  }
}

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
  auto self = shared_from_this();
  try {
    QUrl url(ApiService::products() + QStringLiteral("/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
    auto job =
        send(QByteArrayLiteral("DELETE"), url.toString(QUrl::FullyEncoded), std::nullopt, kRequestTimeoutMs, bearer);
    const ApiResponse r = co_await std::move(job);
    if (!accepted(r)) {
      qCWarning(lcMenu).noquote() << "Delete product error: HTTP" << r.statusCode;
      co_return false;
    }
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "Delete product error: " << e.what();
    co_return false;
  }
  // Only once the server took it does the product leave this device.
  auto local = removeLocally(brand(), id);
  co_await std::move(local);
  co_return true;
}

QCoro::Task<bool> MenuManagementScreenState::deleteProductData(QString id) {
  auto self = shared_from_this();
  auto deleting = deleteWithToken(id, token);
  const bool deleted = co_await std::move(deleting);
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
    for (int i = 0; i < full.size(); ++i)
      if (idOf(full[i]) == idOf(*product)) a.displayPosition = i + 1;
  }
  return a;
}

QCoro::Task<bool> MenuManagementScreenState::saveProductData(QVariantMap product, std::shared_ptr<SaveKeys> keys) {
  auto self = shared_from_this();
  const std::optional<qint64> position = read::integer(product.value("display_order"));
  product.remove(QStringLiteral("display_order"));
  if (read::text(product.value("id")).isEmpty() && !read::text(product.value("category_id")).isEmpty())
    lastUsedCategoryId = read::text(product.value("category_id"));
  if (!keys) keys = std::make_shared<SaveKeys>(read::text(product.value("id")));
  std::weak_ptr<MenuManagementScreenState> weak = self;
  // 410: the record this key made was deleted since, which the toast says.
  auto lastStatus = std::make_shared<int>(0);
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
  co_return mounted_;
}

void MenuManagementScreenState::onCategoryAdded(const QVariantMap& category) {
  const QString id = idOf(category);
  if (!id.isEmpty()) lastUsedCategoryId = id;
  bool known = false;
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
