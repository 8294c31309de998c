/*
 * Fills the sellable lists from a backend answer or from this device's cache, and keeps them in
 * one agreed order. Both fills end in sortProducts, which reads productOrder, so a saved order has
 * to be in place before the sort runs. A refresh leaves productOrder alone and carries picture
 * paths over from the old list, while the cache fill resolves each path again.
 * applyLocalImagePaths later writes paths into the finished list without reordering it.
 */
#include "pos/pos_catalogue_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "core/picture_link.h"
#include "core/natural_sort_helper.h"
#include "core/value_reader.h"
#include "pos/pos_image_path_resolver.h"

namespace qv {

namespace {

// Rows with equal numbers stay in the order they arrived, since the sort is stable. A sort_order
// that gives no integer counts as 0 and so comes before the positive ones.
QList<QVariantMap> sortedBySortOrder(QList<QVariantMap> list) {
  std::stable_sort(list.begin(), list.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return read::integerOr(a.value("sort_order"), 0) < read::integerOr(b.value("sort_order"), 0);
  });
  return list;
}

QVariantMap allChip() { return QVariantMap{{"id", "ALL"}, {"name", kAllCategoryName}}; }

}  // namespace

// ------------------------------------------------------------------ order

int PosCatalogueState::comparePosProducts(const QVariantMap& a, const QVariantMap& b) const {
  // Two listed products follow their places in the list, and a listed one comes before an unlisted
  // one. With the order [b, a] and a new product c, the result is b, a, c. Two unlisted products
  // fall through to the rules below.
  if (!productOrder.isEmpty()) {
    const qsizetype ia = productOrder.indexOf(read::text(a.value("id")));
    const qsizetype ib = productOrder.indexOf(read::text(b.value("id")));
    if (ia >= 0 && ib >= 0 && ia != ib) return ia < ib ? -1 : 1;
    if (ia >= 0 && ib < 0) return -1;
    if (ib >= 0 && ia < 0) return 1;
  }
  const bool ra = read::text(a.value("item_type")) == QLatin1String("retail");
  const bool rb = read::text(b.value("item_type")) == QLatin1String("retail");
  if (ra != rb) return ra ? 1 : -1;
  // Stands in for a missing sort_order, so such products follow the numbered ones: 5, none and 2
  // come out as 2, 5, none.
  constexpr qint64 kUnordered = qint64(1) << 30;
  const qint64 sa = NaturalSortHelper::parseSortOrder(a.value("sort_order")).value_or(kUnordered);
  const qint64 sb = NaturalSortHelper::parseSortOrder(b.value("sort_order")).value_or(kUnordered);
  if (sa != sb) return sa < sb ? -1 : 1;
  const QString ca = read::text(a.value("created_at"));
  const QString cb = read::text(b.value("created_at"));
  // Compared as text, which follows time as long as both stamps share one format. If either is
  // missing, the id decides instead.
  if (!ca.isEmpty() && !cb.isEmpty()) {
    const int c = QString::compare(ca, cb);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  // The last tie-break is textual, so id "10" comes before "9". The result is 0 only when the ids
  // read the same.
  const int c = QString::compare(read::text(a.value("id")), read::text(b.value("id")));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void PosCatalogueState::sortProducts(QList<QVariantMap>& products) const {
  std::stable_sort(products.begin(), products.end(),
                   [this](const QVariantMap& a, const QVariantMap& b) { return comparePosProducts(a, b) < 0; });
}

// ------------------------------------------------------------------ fills

void PosCatalogueState::replaceFromBackend(QList<QVariantMap> categories, QList<QVariantMap> masterCategories,
                                           QList<QVariantMap> products, QList<QVariantMap> toppings,
                                           QList<QVariantMap> discounts) {
  // The chip goes in after sorting, as it has no sort_order of its own to hold it in front. A list
  // that already starts with "ALL" gets no second one.
  categories = sortedBySortOrder(std::move(categories));
  if (categories.isEmpty() || read::text(categories.first().value("id")) != QLatin1String("ALL"))
    categories.prepend(allChip());
  categoryList = std::move(categories);
  masterCategoryList = sortedBySortOrder(std::move(masterCategories));
  // The backend's products carry no paths on this device: a product whose
  // picture reference is unchanged keeps the file it shows, so its tile does
  // not fetch the picture again before the stored paths are read back.
  QHash<QString, std::pair<QString, QVariant>> shown;
  // Has to be collected before productList is replaced further down, because the old list is the
  // only source of these paths.
  for (const QVariantMap& p : productList) {
    const QVariant path = p.value("local_image_path");
    if (!read::isEmpty(path)) shown.insert(read::text(p.value("id")), {pictureReference(p), path});
  }
  for (QVariantMap& p : products) {
    if (!read::isEmpty(p.value("local_image_path"))) continue;
    const auto kept = shown.constFind(read::text(p.value("id")));
    // Both the id and the reference must match. A product whose image_url went from "a.png" to
    // "b.png" gets no path here, so the old picture is not shown for the new one.
    if (kept != shown.constEnd() && kept->first == pictureReference(p)) p.insert("local_image_path", kept->second);
  }
  sortProducts(products);
  productList = std::move(products);
  toppingGroups = std::move(toppings);
  discountList = std::move(discounts);
}

void PosCatalogueState::fillFromCache(const PosStore::CachedCatalogue& cached, const QStringList& cachedCategoryOrder,
                                      const QStringList& cachedProductOrder,
                                      const std::optional<QString>& cachedToppingText) {
  sourceHash.clear();
  // Cached categories keep the order they are handed over in; unlike a refresh, nothing is sorted
  // by sort_order here.
  QList<QVariantMap> categories{allChip()};
  categories << cached.categories;
  categoryList = categories;
  masterCategoryList = cached.masterCategories;
  // Set before sortProducts below, which would otherwise arrange the products by the previous
  // order.
  if (!cachedCategoryOrder.isEmpty()) categoryOrder = cachedCategoryOrder;
  if (!cachedProductOrder.isEmpty()) productOrder = cachedProductOrder;
  QList<QVariantMap> products;
  for (QVariantMap p : cached.products) {
    p.insert("created_at", read::text(p.value("created_at")));
    // The stored path is always overwritten, with null when the resolver finds nothing, so a stale
    // path does not stay on the product.
    const auto path = PosImagePathResolver::resolve(p.value("local_image_path"));
    p.insert("local_image_path", path ? QVariant(*path) : QVariant());
    QVariantList options;
    const QVariant stored = p.value("options");
    // Options are expected as JSON text. A null, an empty text, broken JSON or a JSON object such
    // as {"id":1} leaves an empty list, so the field is a list for every product.
    if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty()) {
      const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
      if (doc.isArray()) options = doc.array().toVariantList();
    }
    p.insert("options", options);
    products << p;
  }
  sortProducts(products);
  productList = products;
  discountList = cached.discounts;
  // Absent or blank text keeps the groups already in memory. Otherwise they are replaced, and
  // array entries that are not objects are dropped: [{"id":1}, 3] gives one group.
  if (cachedToppingText && !cachedToppingText->trimmed().isEmpty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(cachedToppingText->toUtf8());
    QList<QVariantMap> groups;
    if (doc.isArray())
      for (const QVariant& g : doc.array().toVariantList())
        if (g.typeId() == QMetaType::QVariantMap) groups << g.toMap();
    toppingGroups = groups;
  }
}

// ------------------------------------------------------------------ pictures

QString PosCatalogueState::pictureReference(const QVariantMap& p) {
  // replaceFromBackend compares this text to see whether a product's picture changed; it is the
  // raw field, not a download address.
  QVariant v = p.value("image_url");
  if (read::absent(v)) v = p.value("image_name");
  return read::text(v);
}

QString PosCatalogueState::productImageUrl(const QVariantMap& product) {
  QVariant raw = product.value("image_url");
  if (read::isEmpty(raw)) raw = product.value("image_name");
  return pictureLink(raw);
}

// Each 16-bit unit is mixed in whole, and the multiplication wraps at 32 bits by design. An empty
// URL gives "811c9dc5". Changing a constant or the padding would change the file names built from
// the result.
QString PosCatalogueState::deterministicUrlHash(const QString& url) {
  quint32 hash = 0x811C9DC5u;
  for (const QChar unit : url) {
    hash ^= quint32(unit.unicode());
    hash *= 0x01000193u;
  }
  return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

void PosCatalogueState::applyLocalImagePaths(const QHash<QString, QString>& pathsById) {
  // Read first, written only where a path differs: an unchanged list stays
  // shared, so the grid built from it is not built again.
  for (qsizetype i = 0; i < productList.size(); ++i) {
    // std::as_const picks the const operator[]; the plain one would detach a shared list even for
    // a read.
    const QVariantMap& p = std::as_const(productList)[i];
    const auto kept = pathsById.constFind(read::text(p.value("id")));
    if (kept == pathsById.constEnd() || read::text(p.value("local_image_path")) == *kept) continue;
    // The first write may detach the list and move its rows, which is why the loop goes by index
    // and p is not used after this. Products missing from pathsById keep the path they have.
    productList[i].insert("local_image_path", *kept);
  }
}

}  // namespace qv
