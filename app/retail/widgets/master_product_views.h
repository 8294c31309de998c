// How the retail goods screen draws one good: as a painted grid tile or list
// row (picture, name and price, scaled down to fit) and as a row of the
// reorder list, which only its handle lifts.
#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

#include "ui/catalogue/catalogue_screen.h"

class QWidget;

namespace qv::retail {

class MasterTileView : public ui::catalogue::ProductTileView {
 public:
  MasterTileView(QVariantMap product, bool list, QString category, std::function<void()> onTap);

 protected:
  void paintProduct(QPainter& p, const QRectF& box, const QString& name) override;

 private:
  void drawPicture(QPainter& p, const QRectF& area, double radius, ui::Glyph none);
  void paintGridTile(QPainter& p, const QRectF& box, const QString& name);
  void paintRow(QPainter& p, const QRectF& box, const QString& name);
};

// A row of the reorder list: rank, picture, name over category and price,
// and the handle ("master_reorder_handle").
QWidget* masterReorderRow(const QVariantMap& product, int rank, const QString& category);

}  // namespace qv::retail
