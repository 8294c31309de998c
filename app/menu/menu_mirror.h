// This device's copy of a store's food menu (its categories and products in
// the catalogue tables, through PosStore): written from each load's answer,
// read back when a load fails, so the screen shows the last menu offline.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace qv::menu {

class MenuMirror {
 public:
  MenuMirror() = delete;

  // A product's row of the copy: its columns, and its values in their order
  // as read from the answer's product (a price that is not a number throws).
  static const QStringList& productColumns();
  static QVariantList productValues(const QString& brandId, const QJsonObject& product);
  // A product as the screen holds it, read back from its row.
  static QVariantMap productFromRow(const QVariantMap& row);

  // The store's copy replaced in one go by the sorted categories and the
  // answer's products written in `order` (their catalogue order; an entry
  // that is not an object or has no id is left out). Nothing for no store;
  // a failure is printed and leaves the copy as it was.
  static QCoro::Task<> write(QString brandId, QList<QVariantMap> categories, QJsonArray products,
                             std::vector<int> order);

  struct Menu {
    QList<QVariantMap> categories, products;
  };
  // The store's copy in its order; none for no store, a copy that holds
  // nothing, or one that could not be read (printed).
  static QCoro::Task<std::optional<Menu>> read(QString brandId);
};

}  // namespace qv::menu
