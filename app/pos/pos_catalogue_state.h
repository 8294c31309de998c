// What the POS sells: categories (with the "ALL" chip first), master
// categories, products in POS order, discounts and topping groups; the
// cashier's own orders of categories and products and the drag that changes
// them; and the product pictures. Plain data with its rules; the screen
// state owns one and changes it through its setState.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "data/pos_store.h"

namespace qv {

// The category row\'s "all products" chip and the toppings\' own category.
inline const QString kAllCategoryId = QStringLiteral("ALL");
inline const QString kToppingCategoryId = QStringLiteral("topping_cat");
inline const QString kAllCategoryName = QStringLiteral("ทั้งหมด");
inline const QString kToppingCategoryName = QStringLiteral("ท็อปปิ้ง");

class PosCatalogueState {
 public:
  // ---- product order ------------------------------------------------------
  // The cashier's order first, then food before retail, then sort_order,
  // created_at and id. Negative when a comes first.
  int comparePosProducts(const QVariantMap& a, const QVariantMap& b) const;
  void sortProducts(QList<QVariantMap>& products) const;

  // ---- what a refresh or the cache brings --------------------------------
  // From a refresh: categories and master categories by sort_order (the
  // "ALL" chip first), products in POS order, topping groups, discounts.
  void replaceFromBackend(QList<QVariantMap> categories, QList<QVariantMap> masterCategories,
                          QList<QVariantMap> products, QList<QVariantMap> toppings, QList<QVariantMap> discounts);
  // From this device's cache: the cashier's orders only when there are some;
  // products with their picture file re-found (or none) and their options
  // decoded; topping groups only when cached (text that does not decode
  // gives none).
  void fillFromCache(const PosStore::CachedCatalogue& cached, const QStringList& cachedCategoryOrder,
                     const QStringList& cachedProductOrder, const std::optional<QString>& cachedToppingText);

  // ---- pictures -----------------------------------------------------------
  // The picture reference of a product: image_url, else image_name.
  static QString pictureReference(const QVariantMap& product);
  // Where the picture is downloaded from: a full URL as it is, a path on the
  // image host, or a name in the public image store; "" without a picture.
  static QString productImageUrl(const QVariantMap& product);
  // FNV-1a of the URL's UTF-16 units, as 8 hex digits (part of file names).
  static QString deterministicUrlHash(const QString& url);
  // Sets local_image_path of the products named (product id -> file).
  void applyLocalImagePaths(const QHash<QString, QString>& pathsById);

  // ---- state --------------------------------------------------------------
  // "ALL", "topping_cat" or a category id.
  QString selectedCategoryId = QStringLiteral("ALL");
  QList<QVariantMap> categoryList;
  QList<QVariantMap> masterCategoryList;
  QStringList categoryOrder;
  QStringList productOrder;
  QList<QVariantMap> productList;
  QList<QVariantMap> discountList;
  QList<QVariantMap> toppingGroups;
  std::optional<QString> draggingProductId;
  std::optional<QString> lastReorderTargetId;
  QDateTime lastReorderAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  bool reorderChanged = false;
  // The products and their order when the current drag lifted, so a
  // cancelled drag can put them back.
  std::optional<std::pair<QList<QVariantMap>, QStringList>> orderBeforeDrag;
  // A picture caching pass of this screen runs.
  bool isCachingImages = false;
  // The catalogue hash of the backend answer the lists were last replaced
  // from (PosInitReply::catalogueHash); empty once anything else (this
  // device's cache, a drag) replaced them, so the next answer is applied.
  QByteArray sourceHash;
  // Picture addresses answered 404 on this screen: not asked again until
  // the catalogue changes (or the screen is opened anew).
  QSet<QString> missingPictures;
};

}  // namespace qv
