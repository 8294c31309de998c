// Replaces a store's local categories, menu products and dining tables with
// the maker API's "/pos/init" answer in one transaction, keeping each
// product's cached picture path. The rows are read here; the POS store
// (data/pos_store.h), the catalogue's one writer, writes them.
// Single-flight: a second call while one runs gives false at once.
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class ProductSyncService {
 public:
  ProductSyncService() = delete;

  // True when the answer was applied (also when some lists were absent);
  // false otherwise. Never throws.
  static QCoro::Task<bool> syncProductsFromCloud(std::optional<QString> brandId = std::nullopt);
  static bool isSyncing();

  // The rows written for one answer element; they throw std::invalid_argument
  // on a value that cannot be stored (a price that is not a number, for one).
  static QVariantMap categoryRow(const QVariantMap& category, const QString& brandId);
  static QVariantMap productRow(const QVariantMap& product, const QString& brandId, const QVariant& localImagePath);
  static QVariantMap tableRow(const QVariantMap& table, const QString& brandId);
};

}  // namespace qv
