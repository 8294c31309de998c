#include "retail/widgets/master_product_canvas.h"

#include "retail/widgets/master_product_screen.h"
#include "retail/widgets/master_product_views.h"

namespace qv::retail {

namespace {
namespace cat = ui::catalogue;
}  // namespace

MasterProductCanvas::MasterProductCanvas(MasterProductScreenState& state, ui::ReorderDragController* drag,
                                         QScrollArea* scroll, QWidget* parent)
    : cat::ProductCanvas(state, &MasterProductScreenState::gridGeometry, kWideFrom, drag, scroll,
                         QStringLiteral("master_tile"), parent),
      state_(state) {
  setObjectName(QStringLiteral("master_product_canvas"));
}

void MasterProductCanvas::refresh(std::vector<int> shown) {
  const bool modeChanged = takeMode();
  // The goods and their ids are shared with the state, not copied, and
  // stay as they were even when the state takes a new list.
  show(state_.products, state_.productIds(), std::move(shown), modeChanged, state_.isMultiSelectMode);
}

void MasterProductCanvas::reload() { setRows(state_.products, state_.productIds(), state_.visiblePlaces()); }

bool MasterProductCanvas::slides() const { return state_.draggingId.has_value(); }

// The same product but for its place in the order (a reorder renumbers the
// goods and leaves their tiles as they are).
bool MasterProductCanvas::keeps(const cat::TileView& view, const QVariantMap& b) const {
  const QVariantMap& a = view.row();
  if (a.isSharedWith(b)) return true;
  const QString order = QStringLiteral("sort_order");
  auto ia = a.cbegin(), ib = b.cbegin();
  for (;;) {
    while (ia != a.cend() && ia.key() == order) ++ia;
    while (ib != b.cend() && ib.key() == order) ++ib;
    if (ia == a.cend() || ib == b.cend()) return ia == a.cend() && ib == b.cend();
    if (ia.key() != ib.key() || ia.value() != ib.value()) return false;
    ++ia;
    ++ib;
  }
}

// Neither in selection nor in reorder mode, and only with an id.
bool MasterProductCanvas::draggable(const QString& id) const {
  return !selectionShown() && !state_.isReorderMode && !id.isEmpty();
}

QString MasterProductCanvas::draggedId() const { return state_.draggingId.value_or(QString()); }

cat::TileView* MasterProductCanvas::makeView(const QVariantMap& product, const QString& id) {
  return new MasterTileView(product, isListView(), state_.categoryName(product.value("category_id")),
                            tap<MasterProductScreen>(id, [this, id, product](MasterProductScreen& screen) {
                              screen.openMasterFormModal(rowNow(id, product));
                            }));
}

}  // namespace qv::retail
