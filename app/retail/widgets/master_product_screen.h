// The retail goods screen ("/master_product", drawer key "main_product"):
// the page frame with the central catalogue import and the grid/list
// switch, the selection bar, the search, the category chips with their
// counts, the reorder banner and list, the grid or list of goods (tiles made
// only for the rows in view) with long-press drag, and the floating tools.
// Its state is MasterProductScreenState.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "retail/master_product_screen_state.h"
#include "ui/catalogue/catalogue_parts.h"
#include "ui/catalogue/tile_canvas.h"

class QAbstractButton;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace qv::ui {
class FloatingToolsAndAddFab;
class ReorderDragController;
class ReorderModeBanner;
}  // namespace qv::ui

namespace qv::retail {

class MasterProductCanvas;

class MasterProductScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("คลังสินค้า");
  static inline const QString kDrawerKey = QStringLiteral("main_product");

  explicit MasterProductScreen(QWidget* parent = nullptr);
  ~MasterProductScreen() override;

  MasterProductScreenState& state() const { return *state_; }
  std::shared_ptr<MasterProductScreenState> sharedState() const { return state_; }

  QLineEdit* searchField() const { return search_; }
  QToolButton* gridButton() const { return gridButton_; }
  QToolButton* listButton() const { return listButton_; }
  QToolButton* importButton() const { return import_; }
  QList<QAbstractButton*> chipButtons() const { return chips_.buttons(); }
  MasterProductCanvas* canvas() const { return canvas_; }
  QScrollArea* scrollArea() const { return scroll_; }
  ui::FloatingToolsAndAddFab* floatingTools() const { return fab_; }
  ui::ReorderDragController* dragController() const { return drag_; }
  ui::ReorderDragController* reorderDragController() const { return reorderDrag_; }
  ui::ReorderModeBanner* reorderBanner() const { return banner_; }
  QWidget* reorderList() const { return reorderList_; }
  QWidget* selectionBar() const { return selectionBar_; }
  QToolButton* selectAllButton() const { return selectionBar_->selectAllButton(); }
  void rebuild();

  void openMasterFormModal(std::optional<QVariantMap> initialProductData = std::nullopt);
  void openManageCategoriesModal();
  void openCloudImportModal();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuildBody(std::vector<int> shown);
  void rebuildReorderList();
  void placeFloating();

  std::shared_ptr<MasterProductScreenState> state_;
  QToolButton* import_;
  QToolButton* gridButton_;
  QToolButton* listButton_;
  QLineEdit* search_;
  ui::catalogue::ChipRow chips_;
  ui::ReorderModeBanner* banner_;
  ui::catalogue::SelectionBar* selectionBar_;
  std::unique_ptr<ui::catalogue::BodySlot> body_;
  QScrollArea* scroll_;
  MasterProductCanvas* canvas_;
  QWidget* reorderList_ = nullptr;
  ui::ReorderDragController* reorderDrag_ = nullptr;
  ui::FloatingToolsAndAddFab* fab_;
  ui::ReorderDragController* drag_;
  QString reorderKey_;
  std::optional<bool> drawnListView_;
  quint64 drawnChange_ = ~quint64(0);
};

// The grid or list of the visible goods; widgets only near the viewport.
class MasterProductCanvas : public ui::catalogue::TileCanvas {
  Q_OBJECT
 public:
  MasterProductCanvas(MasterProductScreenState& state, ui::ReorderDragController* drag, QScrollArea* scroll,
                      QWidget* parent = nullptr);
  // shown: the shown goods as positions in the state's products.
  void refresh(std::vector<int> shown);

 protected:
  void reload() override;
  // Tiles slide only while a good is lifted.
  bool slides() const override;
  ui::catalogue::Geometry layoutFor(double availableWidth) const override;
  ui::catalogue::TileView* makeView(const QVariantMap& product, const QString& id) override;
  bool keeps(const ui::catalogue::TileView& view, const QVariantMap& product) const override;
  bool isSelected(const QString& id) const override;
  bool draggable(const QString& id) const override;
  QString draggedId() const override;

 private:
  MasterProductScreenState& state_;
  bool list_ = false;
};

}  // namespace qv::retail
