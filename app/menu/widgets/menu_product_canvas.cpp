#include "menu/widgets/menu_product_canvas.h"

#include <numeric>
#include <vector>

#include "core/value_reader.h"
#include "menu/widgets/menu_management_screen.h"
#include "menu/widgets/menu_product_views.h"
#include "ui/responsive_rules.h"

namespace qv::menu {

namespace {

namespace cat = ui::catalogue;

// Every visible product in its own place: the menu's visible list is its
// order already.
std::vector<int> everyPlace(qsizetype n) {
  std::vector<int> places{};
  places.resize(size_t(n));
  std::iota(places.begin(), places.end(), 0);
  return places;
}

}  // namespace

MenuProductCanvas::MenuProductCanvas(MenuManagementScreenState& state, ui::ReorderDragController* drag,
                                     QScrollArea* scroll, QWidget* parent)
    : cat::ProductCanvas(state, &MenuManagementScreenState::gridGeometry, ui::kWideBreakpoint, drag, scroll,
                         QStringLiteral("menu_tile"), parent),
      state_(state) {
  setObjectName(QStringLiteral("menu_product_canvas"));
}

void MenuProductCanvas::refresh() {
  QStringList ids;
  const QList<QVariantMap> visible = state_.visibleProducts(&ids);
  refresh(visible, ids);
}

void MenuProductCanvas::refresh(const QList<QVariantMap>& visible, const QStringList& ids) {
  const bool modeChanged = takeMode();
  show(visible, ids, everyPlace(visible.size()), modeChanged, state_.isSelectionMode);
}

void MenuProductCanvas::reload() {
  // A live move changed sort_order: the visible order follows it.
  QStringList ids;
  QList<QVariantMap> visible = state_.visibleProducts(&ids);
  const qsizetype n = visible.size();
  setRows(std::move(visible), std::move(ids), everyPlace(n));
}

bool MenuProductCanvas::keeps(const cat::TileView& view, const QVariantMap& product) const {
  return static_cast<const MenuTileView&>(view).draws(product, state_.categoryName(product.value("category_id")));
}

// The painted tile takes the press, so it is what the drag watches.
bool MenuProductCanvas::draggable(const QString&) const { return !selectionShown(); }

QString MenuProductCanvas::draggedId() const {
  return state_.draggedProduct ? read::text(state_.draggedProduct->value("id")) : QString();
}

cat::TileView* MenuProductCanvas::makeView(const QVariantMap& product, const QString& id) {
  // Outside multi-select mode a tap opens the product in the editor, as the
  // screen holds it now (a tile can outlive a move's new sort_order). The
  // tile is painted and taps by itself: the drag lifts it with an effect of
  // its own.
  return new MenuTileView(product, isListView(), state_.categoryName(product.value("category_id")),
                          tap<MenuManagementScreen>(id, [this, id, product](MenuManagementScreen& screen) {
                            screen.openProductFormModal(rowNow(id, product));
                          }));
}

}  // namespace qv::menu
