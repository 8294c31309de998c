// The table screen's grid or list of the visible tables as painted cards
// (number square, zone badge, the NFC marks while tags are written);
// widgets only near the viewport.
#pragma once

#include <QString>
#include <QVariantMap>
#include <vector>

#include "ui/catalogue/tile_canvas.h"

class QScrollArea;

namespace qv::ui {
class ReorderDragController;
}  // namespace qv::ui

namespace qv::tables {

class TableManagementScreenState;

// The grid or list of the visible tables; widgets only near the viewport,
// also for a table without an id (which is never dragged).
class TableCanvas : public ui::catalogue::TileCanvas {
  Q_OBJECT
 public:
  TableCanvas(TableManagementScreenState& state, ui::ReorderDragController* drag, QScrollArea* scroll,
              QWidget* parent = nullptr);
  // shown: the visible tables as places in the state's tables.
  void refresh(std::vector<int> shown);

 protected:
  void reload() override;
  ui::catalogue::Geometry layoutFor(double availableWidth) const override;
  ui::catalogue::TileView* makeView(const QVariantMap& table, const QString& id) override;
  bool keeps(const ui::catalogue::TileView& view, const QVariantMap& table) const override;
  bool isSelected(const QString&) const override { return false; }
  bool draggable(const QString& id) const override;
  QString draggedId() const override;

 private:
  TableManagementScreenState& state_;
  QString modeKey_;
};

}  // namespace qv::tables
