// The retail goods screen ("/master_product", drawer key "main_product"):
// the page frame with the central catalogue import and the grid/list
// switch, the selection bar, the search, the category chips with their
// counts, the reorder banner and list, the grid or list of goods (tiles made
// only for the rows in view) with long-press drag, and the floating tools.
// Its state is MasterProductScreenState.
#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "retail/master_product_screen_state.h"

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
  QList<QAbstractButton*> chipButtons() const;
  MasterProductCanvas* canvas() const { return canvas_; }
  QScrollArea* scrollArea() const { return scroll_; }
  ui::FloatingToolsAndAddFab* floatingTools() const { return fab_; }
  ui::ReorderDragController* dragController() const { return drag_; }
  ui::ReorderDragController* reorderDragController() const { return reorderDrag_; }
  ui::ReorderModeBanner* reorderBanner() const { return banner_; }
  QWidget* reorderList() const { return reorderList_; }
  QWidget* selectionBar() const { return selectionBar_; }
  QToolButton* selectAllButton() const { return selectAll_; }
  void rebuild();

  void openMasterFormModal(std::optional<QVariantMap> initialProductData = std::nullopt);
  void openManageCategoriesModal();
  void openCloudImportModal();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuildChips();
  void rebuildBody(std::vector<int> shown);
  void rebuildReorderList();
  void placeFloating();

  std::shared_ptr<MasterProductScreenState> state_;
  QToolButton* import_;
  QToolButton* gridButton_;
  QToolButton* listButton_;
  QLineEdit* search_;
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
  MasterProductCanvas* canvas_;
  QWidget* reorderList_ = nullptr;
  ui::ReorderDragController* reorderDrag_ = nullptr;
  ui::FloatingToolsAndAddFab* fab_;
  ui::ReorderDragController* drag_;
  QString chipsKey_;
  QString reorderKey_;
  std::optional<bool> drawnListView_;
  quint64 drawnChange_ = ~quint64(0);
};

// The grid or list of the visible goods; widgets only near the viewport.
class MasterProductCanvas : public QWidget {
  Q_OBJECT
 public:
  MasterProductCanvas(MasterProductScreenState& state, ui::ReorderDragController* drag, QScrollArea* scroll,
                      QWidget* parent = nullptr);
  // shown: the shown goods as positions in the state's products.
  void refresh(std::vector<int> shown);
  // Only the order changed (a live move): tiles slide to their places.
  void relayout(bool animate);
  // Room kept under the last row for the floating buttons over the grid.
  void setFloatingRoom(int px);
  QList<QWidget*> tiles() const;
  QWidget* tileFor(const QString& id) const;
  QList<QVariantMap> visible() const;
  MasterProductScreenState::Geometry geometry() const { return geometry_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  int floatingRoom_ = 0;
  // The shown positions that get tiles (the rows in view and one more row
  // either side), and those whose tiles are kept.
  struct Span {
    int from = 0, to = -1, keepFrom = 0, keepTo = -1;
  };
  Span span() const;
  void layOut();
  void locateTiles();
  void placeTiles(bool animate);
  void ensureTiles();
  void dropTile(ui::IosSlideAnimationItem* tile);
  QWidget* makeTile(const QVariantMap& product);
  MasterProductScreenState& state_;
  ui::ReorderDragController* drag_;
  QPointer<QScrollArea> scroll_;
  void takeShown(std::vector<int> shown);
  const QVariantMap& productAt(int i) const { return rows_[shown_[size_t(i)]]; }
  const QString& idAt(int i) const { return rowIds_[shown_[size_t(i)]]; }
  QList<QVariantMap> rows_;
  QStringList rowIds_;
  std::vector<int> shown_;
  QHash<QString, ui::IosSlideAnimationItem*> tiles_;
  // Each tile's position in shown_.
  QHash<QString, int> tileAt_;
  MasterProductScreenState::Geometry geometry_;
  bool list_ = false;
  bool selection_ = false;
};

}  // namespace qv::retail
