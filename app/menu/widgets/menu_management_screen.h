// The food menu screen ("/menu_management", drawer key "menu_management"):
// the page frame with the grid/list switch, the search and category filter,
// the chips, the grid or list of products (tiles made only for the rows in
// view, so a large menu scrolls and filters quickly), the reorder mode with
// its banner, the multi-select bar, the trash zone of a drag and the
// floating tools. Its state is MenuManagementScreenState.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "menu/menu_management_screen_state.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qv::ui {
class ChipStrip;
class FloatingToolsAndAddFab;
class IosSlideAnimationItem;
class ReorderDragController;
class ReorderModeBanner;
class Tween;
}  // namespace qv::ui

namespace qv::menu {

class MenuProductCanvas;
class MenuTrashZone;

class MenuManagementScreen : public QWidget {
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
  QLineEdit* searchField() const { return search_; }
  QToolButton* gridButton() const { return gridButton_; }
  QToolButton* listButton() const { return listButton_; }
  QToolButton* filterButton() const { return filter_; }
  QList<QAbstractButton*> chipButtons() const;
  MenuProductCanvas* canvas() const { return canvas_; }
  QScrollArea* scrollArea() const { return scroll_; }
  ui::FloatingToolsAndAddFab* floatingTools() const { return fab_; }
  MenuTrashZone* trashZone() const { return trash_; }
  ui::ReorderDragController* dragController() const { return drag_; }
  QWidget* reorderList() const { return reorderList_; }
  // Rebuilds what depends on the state now (setState does it on the next turn).
  void rebuild();

  void openManageCategoriesModal();
  void openProductFormModal(std::optional<QVariantMap> initialProductData = std::nullopt);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuildChips(const QList<MenuManagementScreenState::Chip>& entries);
  void rebuildBody(const QList<QVariantMap>& visible, const QStringList& ids);
  void rebuildReorderList();
  void placeFloating();
  void onHover(const QString& dragged, const QString& target);
  void onDropped(const QString& dragged, const QString& target);

  std::shared_ptr<MenuManagementScreenState> state_;
  QToolButton* gridButton_;
  QToolButton* listButton_;
  QLineEdit* search_;
  QToolButton* filter_;
  QWidget* chips_;
  ui::ChipStrip* chipsScroll_;
  ui::ReorderModeBanner* banner_;
  QWidget* selectionBar_;
  QLabel* selectionCount_;
  QToolButton* selectAll_;
  QWidget* bodyHost_;
  QVBoxLayout* bodyLayout_;
  QWidget* bodyView_ = nullptr;
  QScrollArea* scroll_;
  MenuProductCanvas* canvas_;
  QWidget* reorderList_ = nullptr;
  ui::ReorderDragController* reorderDrag_ = nullptr;
  MenuTrashZone* trash_;
  ui::FloatingToolsAndAddFab* fab_;
  ui::ReorderDragController* drag_;
  QString chipsKey_;
  std::optional<bool> filterStyled_;
};

// The grid or list: places a tile per visible product and makes widgets only
// for those near the viewport.
class MenuProductCanvas : public QWidget {
  Q_OBJECT
 public:
  MenuProductCanvas(MenuManagementScreenState& state, ui::ReorderDragController* drag, QScrollArea* scroll,
                    QWidget* parent = nullptr);
  // New visible products (a filter, a load): positions and tiles again.
  void refresh();
  void refresh(const QList<QVariantMap>& visible, const QStringList& ids);
  // Only the order changed (a live move): tiles slide to their new places.
  void relayout(bool animate);
  // Room kept under the last row for the floating buttons over the grid.
  void setFloatingRoom(int px);
  // The tiles shown now and the product each shows, for tests.
  QList<QWidget*> tiles() const;
  QWidget* tileFor(const QString& id) const;
  int visibleCount() const { return int(visible_.size()); }
  MenuManagementScreenState::Geometry geometry() const { return geometry_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void ensureTiles();
  QWidget* makeTile(const QVariantMap& product);
  MenuManagementScreenState& state_;
  ui::ReorderDragController* drag_;
  QPointer<QScrollArea> scroll_;
  QList<QVariantMap> visible_;
  void indexVisible(const QStringList& ids);
  QHash<QString, int> indexOf_;
  QHash<QString, ui::IosSlideAnimationItem*> tiles_;
  MenuManagementScreenState::Geometry geometry_;
  bool list_ = false;
  bool selection_ = false;
  QStringList selected_;
  int floatingRoom_ = 0;
};

// The bar a dragged product is dropped on to delete it.
class MenuTrashZone : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kFadeMs = 140;
  explicit MenuTrashZone(QWidget* parent = nullptr);
  void setHot(bool hot);
  bool isHot() const { return hot_; }
  QString text() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool hot_ = false;
  double heat_ = 0;
  ui::Tween* tween_ = nullptr;
};

}  // namespace qv::menu
