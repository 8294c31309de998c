// The food menu's grid or list of painted product tiles (MenuTileView):
// tiles placed for every visible product, made only for those near the
// viewport; a tap opens the product in its screen's editor.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include "menu/menu_management_screen_state.h"
#include "ui/catalogue/catalogue_screen.h"

namespace qv::menu {

class MenuProductCanvas : public ui::catalogue::ProductCanvas {
  Q_OBJECT
 public:
  MenuProductCanvas(MenuManagementScreenState& state, ui::ReorderDragController* drag, QScrollArea* scroll,
                    QWidget* parent = nullptr);
  // New visible products (a filter, a load): positions and tiles again.
  void refresh();
  void refresh(const QList<QVariantMap>& visible, const QStringList& ids);

 protected:
  void reload() override;
  ui::catalogue::TileView* makeView(const QVariantMap& product, const QString& id) override;
  bool keeps(const ui::catalogue::TileView& view, const QVariantMap& product) const override;
  bool draggable(const QString& id) const override;
  QString draggedId() const override;

 private:
  MenuManagementScreenState& state_;
};

}  // namespace qv::menu
