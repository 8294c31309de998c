/*
 * Builds the fixed widgets of the goods screen once, in the constructor, and wires them to one
 * shared state object. Control then runs in a loop: a widget calls the state, the state emits
 * changed, and rebuild() reads the state back into the chips, banner, selection bar, body and
 * floating button. The body shows the reorder list, a status view or the scrolled canvas, as the
 * state's body() decides. The modals are started as detached coroutines that may outlast the
 * screen, so their callbacks hold the state weakly and do nothing once it is gone.
 */
#include "retail/widgets/master_product_screen.h"

#include <QScrollArea>
#include <QToolButton>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/widgets/manage_categories_modal.h"
#include "retail/retail_palette.h"
#include "retail/widgets/add_master_product_modal.h"
#include "retail/widgets/admin_import_dialog.h"
#include "retail/widgets/master_delete_question.h"
#include "retail/widgets/master_product_views.h"
#include "ui/app_icons.h"
#include "ui/chip_strip.h"
#include "ui/layout.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_page_shell.h"
#include "ui/theme_tokens.h"

namespace qv::retail {

namespace {

using Screen = MasterProductScreenState;
namespace tok = ui::colors;
namespace rpal = retail_palette;
namespace cat = ui::catalogue;

QString productId(const QVariantMap& p) { return read::text(p.value("id")); }

// Measures the top-level window, not the widget itself, so a narrow widget in a wide window still
// counts as wide. A null widget counts as narrow.
bool isWideWindow(const QWidget* w) {
  const QWidget* win = w ? w->window() : nullptr;
  return win && win->width() >= MasterProductCanvas::kWideFrom;
}

QToolButton* headerButton(ui::Glyph g, const QString& name, const QString& tip) {
  return cat::toolButton(g, name, tip, {38, 38}, 18, tok::kSlate900);
}

}  // namespace

// ---------------------------------------------------------------------- screen

MasterProductScreen::MasterProductScreen(QWidget* parent)
    : MasterProductScreen(MasterProductScreenState::create(), parent) {}

// The base class is initialised before state_, so *state is read before the shared_ptr is moved
// from. The move changes only who holds the pointer; the state object stays where it is, and
// references to it stay good.
MasterProductScreen::MasterProductScreen(std::shared_ptr<MasterProductScreenState> state, QWidget* parent)
    : ProductCatalogueScreen(*state, QStringLiteral("master"), true, parent), state_(std::move(state)) {
  setObjectName(QStringLiteral("MasterProductScreen"));
  // The confirm hook is kept by the state, which can outlive the screen. The QPointer turns null
  // when the screen is destroyed, where a captured this would dangle.
  QPointer<MasterProductScreen> self(this);
  MasterProductScreenState::Ui ui;
  ui.toast = cat::toastHook(this);
  ui.confirmDeleteMany = [self](int n) { return askDeleteMasterProducts(QPointer<QWidget>(self.data()), n); };
  state_->setUi(ui);
  connect(state_.get(), &MasterProductScreenState::changed, this, [this] {
    // A change already drawn by a direct rebuild is not drawn twice.
    if (state_->changeCount() != drawnChange_) rebuild();
  });

  // Header: the import and the view switch.
  import_ = headerButton(ui::Glyph::CloudDone, QStringLiteral("master_import"), QStringLiteral("ดึงสินค้าจากแอดมินกลาง"));
  import_->setIcon(ui::glyphIcon(ui::Glyph::CloudDone, QColor::fromRgba(tok::kBrandGreenDark)));
  import_->setStyleSheet(
      QStringLiteral("QToolButton{background:%1;border:none;border-radius:10px;}").arg(ui::css(tok::kBrandGreenPale)));
  connect(import_, &QToolButton::clicked, this, [this] { openCloudImportModal(); });
  QWidget* toggle = makeViewSwitch({.button = {34, 32},
                                    .iconPx = 18,
                                    .ink = tok::kSlate900,
                                    .spacing = 2,
                                    .margins = {2, 2, 2, 2},
                                    .frameRadius = 11,
                                    .onRadius = 9});
  auto* trailing = ui::hold(new QWidget, ui::row({import_, toggle}, 8));

  makeSearch(Screen::kSearchHint, 44, [this](const QString& t) { state_->setSearchQuery(t); });
  // The title starts empty because rebuild() sets it with the current number of items on each
  // pass.
  makeBanner(
      QString(), QStringLiteral("ลากปุ่ม ≡ เพื่อสลับตำแหน่ง แล้วกดบันทึก"), [this] { state_->cancelReorderMasterProducts(); },
      [this] { startDetached(state_->saveReorderedMasterProducts()); });
  makeSelectionBar(
      headerButton(ui::Glyph::Close, QStringLiteral("master_selection_close"), {}),
      [this] { state_->exitMultiSelectMode(); }, [this] { state_->selectAllOrClear(); });

  makeContent(Screen::kLongPressMs);
  canvas_ = new MasterProductCanvas(*state_, drag_, scroll_);
  setCanvas(canvas_);
  connect(drag_, &ui::ReorderDragController::dragStarted, this, [this](const QString& id) { state_->beginDrag(id); });
  // Reorders while the drag is still going on. Only a report with two different, non-empty ids
  // reaches the state, so hovering over the dragged tile itself changes nothing, and the canvas is
  // laid out again only when the state answers true.
  connect(drag_, &ui::ReorderDragController::hovered, this, [this](const QString& dragged, const QString& target) {
    if (target.isEmpty() || dragged.isEmpty() || dragged == target) return;
    if (state_->liveReorderMasterProduct(dragged, target, canvas_->visible())) canvas_->relayout(true);
  });
  // Both arguments are dropped: endDrag() runs for each ended drag, whatever flag came with it,
  // and so pairs with the beginDrag() above.
  connect(drag_, &ui::ReorderDragController::dragEnded, this, [this](const QString&, bool) { state_->endDrag(); });

  // The body is the one entry with a stretch factor, so it takes the height that the bars above it
  // leave.
  showPage({kTitle, QStringLiteral("เพิ่มและแก้ไขสินค้าหลัก"), ui::Glyph::Store, trailing, kDrawerKey},
           ui::column({selectionBar_, search_, chips_.strip(), banner_, ui::item(body_->host(), 1)}, 8));

  makeProductFloating({QStringLiteral("add_master_product"), QStringLiteral("tools_master_products"),
                       QStringLiteral("delete_selected_master")},
                      [this] { openMasterFormModal(); });
  QList<ui::FloatingToolAction> actions;
  // Reordering starts from the goods visible at that moment, so a search or a chosen category
  // narrows what can be rearranged.
  actions << ui::FloatingToolAction{QStringLiteral("จัดเรียงสินค้า"), ui::glyphIcon(ui::Glyph::Swap, Qt::white),
                                    QColor::fromRgba(tok::kBrandGreen),
                                    [this] { state_->startReorderMasterProducts(state_->visibleProducts()); }};
  // The tools are folded through setState() before the modal opens, so the screen behind it is
  // redrawn without them.
  actions << ui::FloatingToolAction{QStringLiteral("จัดการหมวดหมู่"), ui::glyphIcon(ui::Glyph::Grid, Qt::white),
                                    QColor::fromRgba(tok::kInfo), [this] {
                                      state_->setState([this] { state_->isToolsOpen = false; });
                                      openManageCategoriesModal();
                                    }};
  actions << ui::FloatingToolAction{QStringLiteral("เลือกหลายรายการ"), ui::glyphIcon(ui::Glyph::CheckCircle, Qt::white),
                                    QColor::fromRgba(tok::kSlate800), [this] { state_->startMultiSelectMode(); }};
  fab_->setActions(actions);

  // Started last, once the widgets exist: a change reported from here runs rebuild(), which uses
  // them without null checks. The explicit rebuild() then gives the first drawing even if start()
  // reports nothing.
  state_->start();
  rebuild();
}

// Others may still hold the state, through sharedState() or an import in progress, so it is told
// that its screen is gone instead of being expected to die with it.
MasterProductScreen::~MasterProductScreen() { state_->unmount(); }

void MasterProductScreen::rebuildReorderList() {
  cat::ReorderListSpec spec;
  spec.name = QStringLiteral("master_reorder_list");
  spec.margins = {16, 4, 16, isWideWindow(this) ? 60 : 100};
  // A hold of 1 ms is as good as a plain press, so the handle lifts its row at once. Presses on
  // the rest of the row's content are swallowed in masterReorderRow().
  spec.longPressMs = 1;
  spec.fallbackPrefix = QStringLiteral("idx_");
  const auto makeRow = [this](const QVariantMap& p, int rank) {
    return masterReorderRow(p, rank, state_->categoryName(p.value("category_id")));
  };
  // The rows are built from the items as they are now, while the lambda reads the state's list
  // anew at each call, so it gives the current order and not the one the rows were made from.
  reorderList_ = cat::reorderList(
      spec, state_->reorderItems, makeRow, this, [this] { return state_->reorderItems; },
      [this](int from, int to) { state_->onReorderMasterProductItem(from, to); }, &reorderDrag_);
}

// Puts the widget for the state's current mode into the body. The places shown are taken by value
// so that they can be moved on to the canvas, the only view that needs them.
void MasterProductScreen::rebuildBody(std::vector<int> shown) {
  const Screen::Body body = state_->body(qsizetype(shown.size()));
  if (body == Screen::Body::Reorder) {
    QStringList key;
    for (const QVariantMap& p : state_->reorderItems) key << productId(p);
    const QString joined = key.join(QLatin1Char(','));
    // Changes that leave the order alone, such as the saving flag, also end up here, and the list
    // in place is then kept. Ids 7,3,9 becoming 3,7,9 give a new key and a new list. An empty list
    // joins to an empty key, the same as the cleared one, so the object name must match too.
    QWidget* shownNow = body_->current();
    if (shownNow && shownNow->objectName() == QLatin1String("master_reorder_scroll") && joined == reorderKey_) return;
    reorderKey_ = joined;
    // A new arrangement replaces the list shown, of the same name.
    body_->put(reorderScroll(QStringLiteral("master_reorder_scroll")), true);
    return;
  }
  // Forgotten outside reorder mode, so that the next reorder does not start from an old
  // arrangement's key.
  reorderKey_.clear();
  // A null result means that this mode has no status view of its own, and the goods are shown
  // instead.
  QWidget* next = statusView(body, [this] { return emptyStatus(ui::Glyph::Inbox, Screen::kEmpty); });
  if (!next) next = scroll_;
  body_->put(next);
  // The canvas is refreshed only when it is the view chosen; behind a status view it would be work
  // for nothing.
  if (next == scroll_) canvas_->refresh(std::move(shown));
}

void MasterProductScreen::rebuild() {
  const Screen& s = *state_;
  // Noted before anything is drawn. The changed handler then skips a signal for this same count,
  // but still rebuilds for a count reached during the drawing.
  drawnChange_ = s.changeCount();
  showViewMode();
  chips_.show(s.chipEntries(), s.selectedCategoryId, this,
              [this](const QString& id) { state_->chooseCategoryChip(id); });
  banner_->setVisible(s.isReorderMode);
  banner_->setTitle(QStringLiteral("จัดเรียงลำดับสินค้าหลัก (%1 รายการ)").arg(s.reorderItems.size()));
  banner_->setSaving(s.isSavingReorder);
  selectionBar_->setVisible(s.isMultiSelectMode);
  // Worked out once for both uses: the selection bar needs only the size, which must be read
  // before the list is moved into rebuildBody().
  std::vector<int> shown = s.visiblePlaces();
  selectionBar_->showCount(int(s.selectedIds.size()), s.allVisibleSelected(qsizetype(shown.size())));
  rebuildBody(std::move(shown));
  fab_->setState(s.isToolsOpen, s.isMultiSelectMode, int(s.selectedIds.size()));
  fab_->setVisible(!s.isReorderMode);
  placeFloating();
}

// Does nothing without a brand, since the modal is opened for one. The "all" chip is no real
// category, so it is passed as nullopt.
void MasterProductScreen::openManageCategoriesModal() {
  const QString brand = state_->brandId.value_or(QString());
  if (brand.isEmpty()) return;
  std::weak_ptr<MasterProductScreenState> weak = state_;
  const std::optional<QString> selected =
      state_->selectedCategoryId == Screen::kAll ? std::nullopt : std::optional<QString>(state_->selectedCategoryId);
  startDetached(menu::ManageCategoriesModal::show(
      this, brand, state_->categories,
      [weak](QList<QVariantMap> list) {
        if (auto s = weak.lock()) s->onCategoriesChanged(list);
      },
      [weak](QString id) {
        if (auto s = weak.lock()) s->onCategoryDeleted(id);
      },
      selected, true,
      [weak](std::optional<QString> id) {
        if (auto s = weak.lock()) s->onSelectedCategoryChanged(id);
      }));
}

namespace {
// Takes its arguments by value because the coroutine runs on after the caller has returned. A
// context already destroyed ends it before any modal is made.
QCoro::Task<> showEditor(QPointer<QWidget> context, AddMasterProductModal::Params p) {
  if (!context) co_return;
  ui::ResponsiveModalOptions o;
  o.mobileTopRadius = 28;
  o.mobileBackgroundColor = QColor::fromRgba(rpal::kNearWhite);
  // Only the editor's own controls close it: it asks before losing input.
  o.barrierDismissible = false;
  auto shown = ui::showResponsiveModal(
      context, [p] { return new AddMasterProductModal(p); }, AddMasterProductModal::kMaxWidth, o);
  co_await std::move(shown);
}

QCoro::Task<> runImport(QPointer<QWidget> context, std::weak_ptr<MasterProductScreenState> weak, QString token,
                        QString brand, QList<QVariantMap> categories, QSet<QString> barcodes) {
  if (!context) co_return;
  auto picking = AdminImportDialog::show(context, token, brand, categories, barcodes);
  const std::optional<QVariantMap> picked = co_await std::move(picking);
  // Locked only after the dialog has closed: while it is open, this coroutine does not keep the
  // state alive. From here on the local shared_ptr does, until the import has ended. A dialog left
  // without a pick ends here as well.
  auto s = weak.lock();
  if (!s || !picked) co_return;
  auto job = s->importProducts(*picked);
  co_await std::move(job);
}
}  // namespace

// Opens the editor for a new good, or for the given one. What decides is the id, not the presence
// of data: data without an id is saved as a new good and gets no delete action.
void MasterProductScreen::openMasterFormModal(std::optional<QVariantMap> initialProductData) {
  if (!state_->brandId) return;
  AddMasterProductModal::Params p;
  p.brandId = *state_->brandId;
  p.categories = state_->categories;
  p.product = initialProductData;
  p.preselectedCategoryId = state_->editorPreselection();
  std::weak_ptr<MasterProductScreenState> weak = state_;
  const QString id = initialProductData ? productId(*initialProductData) : QString();
  // The id is fixed when the editor opens and written into the product on saving, so an edit goes
  // to the same good whatever id the editor returns. For a new good the category is remembered:
  // saving one in category "12" sets lastNewProductCategoryId to "12", while saving one without a
  // category keeps the earlier value.
  p.onSave = [weak, id](QVariantMap product) {
    auto s = weak.lock();
    if (!s) return;
    if (id.isEmpty()) {
      const QString category = read::text(product.value("category_id"));
      if (!category.isEmpty()) s->lastNewProductCategoryId = category;
    } else {
      product.insert(QStringLiteral("id"), id);
    }
    startDetached(s->saveMasterProductData(product));
  };
  // Without an id the callback stays an empty std::function, so it must be tested before it is
  // called.
  if (!id.isEmpty())
    p.onDelete = [weak, id] {
      if (auto s = weak.lock()) startDetached(s->deleteMasterProductData(id));
    };
  p.onCategoriesChanged = [weak](QList<QVariantMap> list) {
    if (auto s = weak.lock()) s->setState([s, list] { s->categories = list; });
  };
  startDetached(showEditor(this, p));
}

// The token, categories and known barcodes are copies taken at the click; changes made while the
// dialog is open do not reach it. A missing token or brand is passed as an empty string.
void MasterProductScreen::openCloudImportModal() {
  startDetached(runImport(this, state_, state_->authToken.value_or(QString()), state_->brandId.value_or(QString()),
                          state_->categories, state_->existingBarcodes()));
}

}  // namespace qv::retail
