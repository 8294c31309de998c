// The retail goods' grid or list of painted tiles (MasterTileView) over the
// state's goods as they are (not copied): tiles placed for every visible
// good, made only for those near the viewport; a tap opens the good in its
// screen's editor, a long press lifts it for a live reorder.
#pragma once

#include <vector>

#include "retail/master_product_screen_state.h"
#include "ui/catalogue/catalogue_screen.h"

namespace qv::retail {

class MasterProductCanvas : public ui::catalogue::ProductCanvas {
  Q_OBJECT
 public:
  // The window width from which the layout is wide.
  static constexpr double kWideFrom = 1024;
  MasterProductCanvas(MasterProductScreenState& state, ui::ReorderDragController* drag, QScrollArea* scroll,
                      QWidget* parent = nullptr);
  // shown: the shown goods as positions in the state's products.
  void refresh(std::vector<int> shown);

 protected:
  void reload() override;
  // Tiles slide only while a good is lifted.
  bool slides() const override;
  ui::catalogue::TileView* makeView(const QVariantMap& product, const QString& id) override;
  bool keeps(const ui::catalogue::TileView& view, const QVariantMap& product) const override;
  bool draggable(const QString& id) const override;
  QString draggedId() const override;

 private:
  MasterProductScreenState& state_;
};

}  // namespace qv::retail
