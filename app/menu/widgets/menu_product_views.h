// How the food menu draws one product: as a painted grid tile or list row
// (picture, name, price, in the list the category and the three prices, and
// the recommended marks), and as a row of the reorder list.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "ui/catalogue/catalogue_screen.h"

class QWidget;

namespace qv::menu {

// The picture a product names: image_name, else image_url.
QVariant menuPictureOf(const QVariantMap& product);

class MenuTileView : public ui::catalogue::ProductTileView {
 public:
  MenuTileView(QVariantMap product, bool list, QString category, std::function<void()> onTap);
  // Whether this tile still draws `product` under `category`: a move's new
  // sort_order is drawn by the tile's place, not by the tile.
  bool draws(const QVariantMap& product, const QString& category) const;

 protected:
  void paintProduct(QPainter& p, const QRectF& box, const QString& name) override;

 private:
  void drawPicture(QPainter& p, const QRectF& area, double radius);
  void paintGridTile(QPainter& p, const QRectF& box, const QString& name, bool recommended);
  void paintRow(QPainter& p, const QRectF& box, const QString& name, bool recommended);
};

// A row of the reorder list: its rank, picture, name, category, price and
// drag handle.
QWidget* menuReorderRow(const QVariantMap& product, int rank, const QString& category);

}  // namespace qv::menu
