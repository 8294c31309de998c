/*
 * Builds the food menu page as a set of views over one shared state object and turns input into
 * calls on that state. The constructor wires the hooks, the header, the filter menu, the drag and
 * the floating tools, then starts the state; a change it signals comes back through rebuild(),
 * which sets the chips, bars, body and tools again. rebuildBody() picks between a status view, the
 * reorder list and the product canvas. Drags go through onHover() and onDropped(), while the two
 * modals reach the state through weak pointers, since they can call back after it is gone.
 */
#include "menu/widgets/menu_management_screen.h"

#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/add_product_modal.h"
#include "ui/colour_scale.h"
#include "menu/widgets/manage_categories_modal.h"
#include "menu/widgets/menu_delete_questions.h"
#include "menu/widgets/menu_product_views.h"
#include "ui/app_icons.h"
#include "ui/chip_strip.h"
#include "ui/layout.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_page_shell.h"
#include "ui/theme_tokens.h"

namespace qv::menu {

namespace {

using Screen = MenuManagementScreenState;
namespace tok = ui::colors;
namespace cat = ui::catalogue;

// The id is read as text because the drag controller names tiles by QString, so an id held as a
// number still compares equal.
QString productId(const QVariantMap& p) { return read::text(p.value("id")); }

QToolButton* toolButton(ui::Glyph g, const QString& name, const QString& tip) {
  return cat::toolButton(g, name, tip, {40, 40}, 20, tok::kSlate900);
}

// The parameters are taken by value: they live in the coroutine's frame until the modal has
// closed, long after the caller's own copies are gone. A context already destroyed shows nothing.
QCoro::Task<> showEditor(QPointer<QWidget> context, AddProductModal::Params p, ui::ResponsiveModalOptions o) {
  if (!context) co_return;
  auto shown = ui::showResponsiveModal(
      context, [p] { return new AddProductModal(p); }, AddProductModal::kMaxWidth, o);
  co_await std::move(shown);
}

}  // namespace

// --------------------------------------------------------------------- screen

MenuManagementScreen::MenuManagementScreen(QWidget* parent)
    : MenuManagementScreen(MenuManagementScreenState::create(), parent) {}

// The base class is built before state_, so it is given *state while the argument still holds the
// pointer; the move into state_ comes after. That is why the public constructor delegates here
// instead of creating the state in the body.
MenuManagementScreen::MenuManagementScreen(std::shared_ptr<MenuManagementScreenState> state, QWidget* parent)
    : ProductCatalogueScreen(*state, QStringLiteral("menu"), false, parent), state_(std::move(state)) {
  setObjectName(QStringLiteral("MenuManagementScreen"));
  // The hooks below are stored in the state, which sharedState() lets others keep alive after the
  // screen. They hold a QPointer, so a question asked late gets a null parent and not a dangling
  // one.
  QPointer<MenuManagementScreen> self(this);
  MenuManagementScreenState::Ui ui;
  ui.toast = cat::toastHook(this);
  ui.confirmDeleteOne = [self](QString name) { return askDeleteMenuProduct(QPointer<QWidget>(self.data()), name); };
  ui.confirmDeleteMany = [self](int n) { return askDeleteMenuProducts(QPointer<QWidget>(self.data()), n); };
  state_->setUi(ui);
  connect(state_.get(), &MenuManagementScreenState::changed, this, &MenuManagementScreen::rebuild);

  // Header switch.
  QWidget* toggle = makeViewSwitch({.button = {40, 40}, .iconPx = 20, .ink = tok::kSlate900, .spacing = 4});

  // Search and filter.
  makeSearch(QStringLiteral("ค้นหาชื่อเมนูอาหาร..."), 0, [this](const QString& t) { state_->setSearchQuery(t); });
  filter_ = toolButton(ui::Glyph::Tune, QStringLiteral("menu_category_filter"), {});
  filter_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(filter_);
  filter_->setMenu(menu);
  // The menu is filled again each time it opens, so its names and check marks follow the state at
  // that moment. clear() also deletes the actions of the last opening together with their
  // connections.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    for (const Screen::Chip& c : state_->chipEntries()) {
      QAction* a = menu->addAction(c.name);
      a->setCheckable(true);
      // The chip for all products has an empty id, while the filter holds kAll for the same
      // choice, so the empty id is mapped before the two are compared.
      a->setChecked((c.id.isEmpty() ? Screen::kAll : c.id) == state_->categoryFilterId);
      // A copy for the handler: c refers to an element of a temporary list that is gone by the
      // time an action is triggered.
      const QString id = c.id;
      connect(a, &QAction::triggered, this, [this, id] { state_->chooseCategoryFromMenu(id); });
    }
    if (!state_->brandId.value_or(QString()).isEmpty()) {
      menu->addSeparator();
      QAction* manage = menu->addAction(QStringLiteral("จัดการหมวดหมู่..."));
      manage->setData(QStringLiteral("__MANAGE_CATEGORIES__"));
      connect(manage, &QAction::triggered, this, [this] { openManageCategoriesModal(); });
    }
  });

  makeBanner(
      QStringLiteral("จัดเรียงลำดับเมนู"), QStringLiteral("ลากเพื่อสลับตำแหน่ง แล้วกดบันทึก"), [this] { state_->cancelReorder(); },
      [this] { startDetached(state_->saveProductSortOrder()); });
  makeSelectionBar(
      toolButton(ui::Glyph::Close, QStringLiteral("menu_selection_close"), {}),
      [this] { state_->exitMultiSelectMode(); }, [this] { state_->selectAllOrClear(); });

  // Body: views of the state; the grid and list scroll.
  trash_ = new MenuTrashZone(QStringLiteral("ลากมาวางที่นี่เพื่อลบเมนู"), QStringLiteral("ปล่อยเพื่อลบเมนูนี้"));
  trash_->setObjectName(QStringLiteral("menu_trash_zone"));
  trash_->hide();
  makeContent(ui::ReorderDragController::kDefaultLongPressMs);
  canvas_ = new MenuProductCanvas(*state_, drag_, scroll_);
  setCanvas(canvas_);
  // Registers the bar as a drop target under kTrashId, the id that onHover() and onDropped()
  // compare with to tell it from a product tile.
  drag_->attach(trash_, kTrashId);
  // The lifted tile waits above the bar so that its words stay readable.
  drag_->setKeepAbove(trash_);
  // The controller knows only ids, so the product's row is looked up here before the state is told
  // which product is being dragged.
  connect(drag_, &ui::ReorderDragController::dragStarted, this, [this](const QString& id) {
    for (const QVariantMap& p : state_->products)
      if (productId(p) == id) state_->beginDrag(p);
  });
  connect(drag_, &ui::ReorderDragController::hovered, this, &MenuManagementScreen::onHover);
  connect(drag_, &ui::ReorderDragController::dropped, this, &MenuManagementScreen::onDropped);
  // Runs whichever way the drag ended, so the bar loses its highlight after a drop elsewhere too.
  connect(drag_, &ui::ReorderDragController::dragEnded, this, [this](const QString&, bool) {
    trash_->setHot(false);
    state_->endDrag();
  });

  showPage({kTitle, QStringLiteral("เพิ่มและแก้ไขเมนูอาหาร"), ui::Glyph::Restaurant, toggle, kDrawerKey},
           ui::column({ui::row({ui::item(search_, 1), filter_}, 8), chips_.strip(), banner_, selectionBar_,
                       ui::item(body_->host(), 1), trash_},
                      8));

  makeProductFloating(
      {QStringLiteral("menu_add"), QStringLiteral("menu_tools"), QStringLiteral("menu_delete_selected")},
      [this] { openProductFormModal(); });

  // Comes after the widgets are made, because a change signalled by the state leads to rebuild(),
  // which uses the filter, the bars, the body and the floating tools. The direct rebuild() fills
  // the page at once instead of waiting for the first signal.
  state_->start();
  rebuild();
}

// The state is shared and may live on in another holder, so it is unmounted here and not left to
// the release of this pointer.
MenuManagementScreen::~MenuManagementScreen() { state_->unmount(); }

// Makes the list of rows for the reorder mode from state_->reorderList. The list widget reports
// the row's final place, the state wants the place before which it goes, so a downward move is one
// further: from 1 to 3 is passed on as 1 and 4, while from 3 to 1 stays 3 and 1.
void MenuManagementScreen::rebuildReorderList() {
  cat::ReorderListSpec spec;
  spec.name = QStringLiteral("menu_reorder_list");
  spec.margins = {16, 4, 16, 16};
  spec.longPressMs = 250;
  spec.fallbackPrefix = QStringLiteral("item_");
  const auto makeRow = [this](const QVariantMap& p, int rank) {
    return menuReorderRow(p, rank, state_->categoryName(p.value("category_id")));
  };
  // The state's move takes the place before which the row goes.
  reorderList_ = cat::reorderList(
      spec, state_->reorderList, makeRow, this, [this] { return state_->reorderList; },
      [this](int from, int to) { state_->onReorderProduct(from, from < to ? to + 1 : to); }, &reorderDrag_);
}

// Chooses what fills the body. A status view from the state goes first, then the reorder list in
// its mode, else the scrolling canvas.
void MenuManagementScreen::rebuildBody(const QList<QVariantMap>& visible, const QStringList& ids) {
  QWidget* next =
      statusView(state_->body(visible), [this] { return emptyStatus(ui::Glyph::Restaurant, Screen::kEmpty); });
  // True only when the reorder list is already on show: the cast rules out a status view, and the
  // comparison rules out the canvas's own scroll area. The scroll area is then kept and just its
  // content replaced, so the body does not have to switch views.
  if (!next && state_->isReorderMode && qobject_cast<QScrollArea*>(body_->current()) && body_->current() != scroll_) {
    // The arranged rows changed: the list again.
    rebuildReorderList();
    // QScrollArea::setWidget() deletes the widget it held before, so the old list needs no
    // clean-up and must not be used after this.
    static_cast<QScrollArea*>(body_->current())->setWidget(reorderList_);
    return;
  }
  if (!next) next = state_->isReorderMode ? reorderScroll() : scroll_;
  body_->put(next);
  // The canvas is refreshed only when it is the view on show. Behind a status view or the reorder
  // list it may hold older rows, and this call brings it up to date on its return.
  if (next == scroll_) canvas_->refresh(visible, ids);
}

// Sets the page from the state without keeping a record of what changed, so it can be called at
// any time after construction and as often as needed.
void MenuManagementScreen::rebuild() {
  const Screen& s = *state_;
  showViewMode();
  const bool filtered = s.categoryFilterId != Screen::kAll;
  // Stays at the word for all when no chip has the filter's id. That covers kAll itself, as the
  // chip for all carries an empty id, and a category that is no longer among the chips.
  QString current = QStringLiteral("ทั้งหมด");
  const QList<Screen::Chip> chips = s.chipEntries();
  QList<cat::Chip> shown;
  for (const Screen::Chip& c : chips) {
    if (c.id == s.categoryFilterId) current = c.name;
    shown << cat::Chip{c.id.isEmpty() ? Screen::kAll : c.id, c.name, c.count};
  }
  filter_->setToolTip(QStringLiteral("หมวดหมู่: ") + current);
  // Restyled only when the filter turns on or off: a style sheet set again
  // polishes the button again on every keystroke.
  if (!filterStyled_ || *filterStyled_ != filtered) {
    // The optional is empty before the first rebuild, so that pass styles the button whichever way
    // the filter stands.
    filterStyled_ = filtered;
    filter_->setIcon(ui::glyphIcon(ui::Glyph::Tune, QColor::fromRgba(filtered ? ui::scale::kWhite : tok::kSlate900)));
    filter_->setStyleSheet(
        QStringLiteral("QToolButton{background:%1;border:1px solid %2;border-radius:10px;}"
                       "QToolButton::menu-indicator{image:none;}")
            .arg(filtered ? ui::css(tok::kSlate900) : ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200)));
  }
  chips_.show(shown, s.categoryFilterId, this, [this](const QString& id) { state_->chooseCategoryChip(id); });
  banner_->setVisible(s.isReorderMode);
  selectionBar_->setVisible(s.isSelectionMode);
  QStringList ids;
  // Computed once per rebuild; the same rows and ids serve the selection count and the body, so
  // the two cannot disagree.
  const QList<QVariantMap> visible = s.visibleProducts(&ids);
  selectionBar_->showCount(int(s.selectedProductIds.size()), s.allVisibleSelected(visible.size()));
  rebuildBody(visible, ids);
  const bool dragging = s.draggedProduct.has_value();
  // The bar shows only for a drag that may delete. The reorder mode has its own drag, and in
  // multi-select mode the floating button deletes.
  trash_->setVisible(dragging && !s.isReorderMode && !s.isSelectionMode);
  // The floating area: delete-selected, nothing in reorder mode or a drag,
  // else the tools and the add button.
  const bool hasBrand = !s.brandId.value_or(QString()).isEmpty();
  QList<ui::FloatingToolAction> actions;
  actions << ui::FloatingToolAction{QStringLiteral("จัดเรียงเมนู"), ui::glyphIcon(ui::Glyph::Swap, Qt::white),
                                    QColor::fromRgba(tok::kSlate800), [this] {
                                      // The tools are closed first, since this action is picked
                                      // while they are open. The arranging then starts from the
                                      // visible products, so with a category filter on, only that
                                      // category's rows are put in order.
                                      state_->toggleTools();
                                      state_->startReorderProducts(state_->visibleProducts());
                                    }};
  // openManageCategoriesModal() returns at once without a brand, so the action is offered only
  // when there is one.
  if (hasBrand)
    actions << ui::FloatingToolAction{QStringLiteral("จัดการหมวดหมู่"), ui::glyphIcon(ui::Glyph::Grid, Qt::white),
                                      QColor::fromRgba(tok::kInfo), [this] {
                                        state_->toggleTools();
                                        openManageCategoriesModal();
                                      }};
  actions << ui::FloatingToolAction{QStringLiteral("เลือกหลายรายการ"), ui::glyphIcon(ui::Glyph::CheckCircle, Qt::white),
                                    QColor::fromRgba(tok::kBrandGreen), [this] { state_->startSelectionMode(); }};
  fab_->setActions(actions);
  fab_->setState(s.showFloatingTools, s.isSelectionMode, int(s.selectedProductIds.size()));
  // Selection mode comes first in the test because its delete button must stay in view; otherwise
  // the area gives way to the reorder banner and to a drag.
  fab_->setVisible(s.isSelectionMode || (!s.isReorderMode && !dragging));
  placeFloating();
}

// Moves tiles while the drag is still under way. The highlight is set before the early return, so
// leaving the bar for a tile or for empty space clears it. The canvas is laid out again only when
// the state reports that the order changed.
void MenuManagementScreen::onHover(const QString& dragged, const QString& target) {
  trash_->setHot(target == kTrashId);
  if (target == kTrashId || target.isEmpty()) return;
  if (state_->liveReorderProduct(dragged, target)) canvas_->relayout(true);
}

// Acts on a drop on the trash bar alone; a drop on a tile needs nothing here, as onHover() has
// already moved the products.
void MenuManagementScreen::onDropped(const QString& dragged, const QString& target) {
  if (target != kTrashId) return;
  for (const QVariantMap& p : state_->products)
    if (productId(p) == dragged) {
      // The drag is cleared before the question is asked, so the next rebuild hides the trash bar
      // and brings back the floating tools while the answer is awaited.
      state_->setState([this] { state_->draggedProduct.reset(); });
      startDetached(state_->confirmAndDeleteSingleProduct(p));
      return;
    }
}

void MenuManagementScreen::openManageCategoriesModal() {
  const QString brand = state_->brandId.value_or(QString());
  if (brand.isEmpty()) return;
  // Weak, so that an open modal does not keep the state alive; its callbacks do nothing once the
  // state is gone.
  std::weak_ptr<MenuManagementScreenState> weak = state_;
  startDetached(ManageCategoriesModal::show(
      this, brand, state_->categories,
      [weak](QList<QVariantMap> list) {
        if (auto s = weak.lock()) s->onCategoriesChanged(list);
      },
      [weak](QString id) {
        if (auto s = weak.lock()) s->onCategoryDeleted(id);
      },
      state_->categoryFilterId));
}

namespace {
// The editor's delete: the screen shows its own messages.
QCoro::Task<> deleteFromEditor(std::shared_ptr<MenuManagementScreenState> state, QString id) {
  // The state is held by value in this coroutine's frame, so it lives until the delete has
  // finished even if the screen closes meanwhile. The result is dropped.
  auto job = state->deleteProductData(id);
  co_await std::move(job);
}
}  // namespace

// Opens the editor for a new product when no data is given, else for the given one. The callbacks
// outlive this call, so they capture copies and a weak pointer, not references to the locals here.
void MenuManagementScreen::openProductFormModal(std::optional<QVariantMap> initialProductData) {
  if (!state_->brandId) return;
  const Screen::EditorArguments args = state_->editorArguments(initialProductData);
  AddProductModal::Params p;
  p.categories = args.categories;
  p.brandId = args.brandId;
  p.preselectedCategoryId = args.preselectedCategoryId;
  p.product = args.product;
  // Set only when the state supplies one; otherwise the editor's own default stays.
  if (args.displayPosition) p.displayPosition = *args.displayPosition;
  std::weak_ptr<MenuManagementScreenState> weak = state_;
  // Empty for a new product. This one value decides whether a save carries an existing id and
  // whether the editor gets a delete action.
  const QString productId = args.product ? read::text(args.product->value("id")) : QString();
  // The saves of this opening: a corrected save after a lost answer updates
  // the product the first one made.
  auto keys = std::make_shared<SaveKeys>(productId);
  p.onSave = [weak, keys, productId](QVariantMap product) -> QCoro::Task<bool> {
    // The lock is kept through the await below, so the state cannot go away in the middle of a
    // save. A state already gone counts as a failed save.
    auto s = weak.lock();
    if (!s) co_return false;
    // An existing product is saved under its id.
    if (!productId.isEmpty()) product.insert(QStringLiteral("id"), productId);
    auto job = s->saveProductData(std::move(product), keys);
    co_return co_await std::move(job);
  };
  p.onCategoryAdded = [weak](QVariantMap category) {
    if (auto s = weak.lock()) s->onCategoryAdded(category);
  };
  if (!productId.isEmpty())
    p.onDelete = [weak, productId] {
      if (auto s = weak.lock()) startDetached(deleteFromEditor(s, productId));
    };
  ui::ResponsiveModalOptions o;
  o.mobileTopRadius = 28;
  startDetached(showEditor(this, p, o));
}

}  // namespace qv::menu
