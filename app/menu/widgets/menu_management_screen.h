// The food menu screen ("/menu_management", drawer key "menu_management"):
// the page frame with the grid/list switch, the search and category filter,
// the chips, the grid or list of products (tiles made only for the rows in
// view, so a large menu scrolls and filters quickly), the reorder mode with
// its banner, the multi-select bar, the trash zone of a drag and the
// floating tools. Its state is MenuManagementScreenState.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "menu/menu_management_screen_state.h"
#include "menu/widgets/menu_product_canvas.h"
#include "ui/catalogue/catalogue_screen.h"

namespace qv::menu {

// The bar a dragged product is dropped on to delete it.
using MenuTrashZone = ui::catalogue::TrashZone;

class MenuManagementScreen : public ui::catalogue::ProductCatalogueScreen {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("เมนูอาหาร");
  static inline const QString kDrawerKey = QStringLiteral("menu_management");
  static inline const QString kTrashId = QStringLiteral("__menu_trash__");

  explicit MenuManagementScreen(QWidget* parent = nullptr);
  ~MenuManagementScreen() override;

  MenuManagementScreenState& state() const { return *state_; }
  std::shared_ptr<MenuManagementScreenState> sharedState() const { return state_; }

  // Parts tests and benchmarks drive.
  QToolButton* filterButton() const { return filter_; }
  MenuProductCanvas* canvas() const { return canvas_; }
  MenuTrashZone* trashZone() const { return trash_; }
  // Rebuilds what depends on the state now (setState does it on the next turn).
  void rebuild();

  void openManageCategoriesModal();
  void openProductFormModal(std::optional<QVariantMap> initialProductData = std::nullopt);

 private:
  MenuManagementScreen(std::shared_ptr<MenuManagementScreenState> state, QWidget* parent);
  void rebuildBody(const QList<QVariantMap>& visible, const QStringList& ids);
  void rebuildReorderList() override;
  void onHover(const QString& dragged, const QString& target);
  void onDropped(const QString& dragged, const QString& target);

  std::shared_ptr<MenuManagementScreenState> state_;
  QToolButton* filter_;
  MenuProductCanvas* canvas_;
  MenuTrashZone* trash_;
  std::optional<bool> filterStyled_;
};

}  // namespace qv::menu
