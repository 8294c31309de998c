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
#include "retail/widgets/master_product_canvas.h"
#include "ui/catalogue/catalogue_screen.h"

namespace qv::retail {

class MasterProductScreen : public ui::catalogue::ProductCatalogueScreen {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("คลังสินค้า");
  static inline const QString kDrawerKey = QStringLiteral("main_product");

  explicit MasterProductScreen(QWidget* parent = nullptr);
  ~MasterProductScreen() override;

  MasterProductScreenState& state() const { return *state_; }
  std::shared_ptr<MasterProductScreenState> sharedState() const { return state_; }

  QToolButton* importButton() const { return import_; }
  MasterProductCanvas* canvas() const { return canvas_; }
  ui::ReorderDragController* reorderDragController() const { return reorderDrag_; }
  void rebuild();

  void openMasterFormModal(std::optional<QVariantMap> initialProductData = std::nullopt);
  void openManageCategoriesModal();
  void openCloudImportModal();

 private:
  MasterProductScreen(std::shared_ptr<MasterProductScreenState> state, QWidget* parent);
  void rebuildBody(std::vector<int> shown);
  void rebuildReorderList() override;

  std::shared_ptr<MasterProductScreenState> state_;
  QToolButton* import_;
  MasterProductCanvas* canvas_;
  QString reorderKey_;
  quint64 drawnChange_ = ~quint64(0);
};

}  // namespace qv::retail
