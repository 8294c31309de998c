#include "menu/widgets/menu_management_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <algorithm>
#include <numeric>

#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/add_product_modal.h"
#include "ui/colour_scale.h"
#include "menu/widgets/manage_categories_modal.h"
#include "ui/app_icons.h"
#include "ui/chip_strip.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/reorder_drag_controller.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/responsive_modal.h"
#include "ui/responsive_page_shell.h"
#include "ui/responsive_rules.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/question_dialog.h"

namespace qv::menu {

namespace {

using Screen = MenuManagementScreenState;
namespace tok = ui::colors;
namespace cat = ui::catalogue;

constexpr QRgb kOrange = ui::scale::kOrange500;
constexpr QRgb kRose = ui::scale::kRose600;
constexpr QRgb kAmberRim = ui::scale::kAmber500;

QString productId(const QVariantMap& p) { return read::text(p.value("id")); }

// The picture a product names: image_name, else image_url.
QVariant pictureOf(const QVariantMap& p) {
  return read::isEmpty(p.value("image_name")) ? p.value("image_url") : p.value("image_name");
}

// One product as a grid tile or a list row, painted: picture, name, price
// (and in the list the category and the three prices) and the recommended
// marks.
class MenuTileView : public cat::ProductTileView {
 public:
  MenuTileView(QVariantMap product, bool list, QString category, std::function<void()> onTap)
      : cat::ProductTileView(product, list, std::move(category), Screen::getImageUrl(pictureOf(product)),
                             {QStringLiteral("menu_grid_tile"), QStringLiteral("menu_list_row")}, std::move(onTap)) {}
  // Whether this tile still draws `product` under `category`: a move's new
  // sort_order is drawn by the tile's place, not by the tile.
  bool draws(const QVariantMap& product, const QString& category) const {
    if (category != this->category()) return false;
    if (product.size() != row().size()) return false;
    for (auto it = product.cbegin(); it != product.cend(); ++it) {
      if (it.key() == QLatin1String("sort_order")) continue;
      const auto mine = row().constFind(it.key());
      if (mine == row().cend() || *mine != it.value()) return false;
    }
    return true;
  }

 protected:
  void paintProduct(QPainter& p, const QRectF& box, const QString& name) override {
    const bool recommended =
        read::isTrue(row().value("is_recommended")) || read::integerOr(row().value("is_recommended"), 0) == 1;
    if (isList())
      paintRow(p, box, name, recommended);
    else
      paintGridTile(p, box, name, recommended);
  }

 private:
  void drawPicture(QPainter& p, const QRectF& area, double radius) {
    if (!paintCover(p, area, radius, picture()))
      ui::paintTintedIcon(p, placeholderBox(area), ui::glyphIcon(ui::Glyph::ImageOutline),
                          QColor::fromRgba(ui::scale::kSlate400));
  }
  void paintGridTile(QPainter& p, const QRectF& box, const QString& name, bool recommended) {
    const double textH = 44;
    drawPicture(p, QRectF(box.left() + 6, box.top() + 6, box.width() - 12, box.height() - textH - 12), 10);
    QFont f = paintTileName(p, box, name, textH);
    f.setPixelSize(13);
    p.setFont(f);
    const QVariant price = row().value("price");
    const QString shown = read::absent(price)   ? QStringLiteral("0")
                          : read::number(price) ? CurrencyHelper::format(price)
                                                : read::text(price);
    p.setPen(QColor::fromRgba(recommended ? kRose : tok::kBrandGreenDark));
    p.drawText(QRectF(box.left() + 8, box.bottom() - 24, box.width() - 16, 20), Qt::AlignLeft | Qt::AlignVCenter,
               shown);
    paintRim(p, box, recommended ? kOrange : ui::scale::kSlate200, recommended ? 2 : 1);
    if (recommended && !inSelection()) {
      const QRectF badge(box.right() - 42, box.top() + 8, 36, 18);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(kRose));
      p.drawRoundedRect(badge, 9, 9);
      QFont b = font();
      b.setPixelSize(10);
      b.setBold(true);
      p.setFont(b);
      p.setPen(Qt::white);
      p.drawText(badge, Qt::AlignCenter, QStringLiteral("SALE"));
    }
  }
  void paintRow(QPainter& p, const QRectF& box, const QString& name, bool recommended) {
    drawPicture(p, QRectF(box.left() + 6, box.top() + (box.height() - 64) / 2, 64, 64), 10);
    QFont f = paintRowTexts(p, box, name, 122);
    QStringList lines{QStringLiteral("ปกติ ฿") +
                      (read::absent(row().value("price")) ? QStringLiteral("0") : read::text(row().value("price")))};
    const auto extra = [&](const char* key, const QString& label) {
      const QString t = read::text(row().value(key));
      if (!read::absent(row().value(key)) && !t.isEmpty() && t != QLatin1String("null")) lines << label + t;
    };
    extra("price_special", QStringLiteral("พิเศษ ฿"));
    extra("price_jumbo", QStringLiteral("จัมโบ้ ฿"));
    const double colTop = box.top() + (box.height() - lines.size() * 18) / 2;
    for (int i = 0; i < lines.size(); ++i) {
      f.setBold(i == 0);
      p.setFont(f);
      p.setPen(QColor::fromRgba(i == 0 ? tok::kSlate900 : tok::kSlate500));
      p.drawText(QRectF(box.right() - 118, colTop + i * 18, 110, 18), Qt::AlignRight | Qt::AlignVCenter, lines[i]);
    }
    paintRim(p, box, recommended ? kAmberRim : ui::scale::kSlate200, recommended ? 2 : 1);
  }
};

QToolButton* toolButton(ui::Glyph g, const QString& name, const QString& tip) {
  return cat::toolButton(g, name, tip, {40, 40}, 20, tok::kSlate900);
}

QCoro::Task<bool> confirmOne(QPointer<QWidget> context, QString name) {
  ui::form::Question q;
  q.title = QStringLiteral("ลบเมนูอาหาร?");
  q.yes = QStringLiteral("ลบเมนู");
  ui::form::QuestionLook look =
      cat::questionLook(QStringLiteral("menu_delete_one"), QStringLiteral("menu_delete_cancel"),
                        QStringLiteral("menu_delete_confirm"), 20, 360);
  look.spacing = 14;
  look.equalButtons = false;
  look.maxWidth = 420;
  auto asked = cat::deleteQuestion(context, q, QStringLiteral("คุณต้องการลบ \"%1\" ออกจากร้านใช่หรือไม่?").arg(name),
                                   tok::kSlate500, look);
  co_return co_await std::move(asked) == ui::form::Answer::Yes;
}

QCoro::Task<std::optional<bool>> confirmMany(QPointer<QWidget> context, int count) {
  ui::form::Question q;
  q.mark = ui::form::glyphMark(ui::Glyph::Delete, tok::kError, ui::scale::kSlate50, 48, 24, 24);
  q.title = QStringLiteral("ยืนยันการลบเมนู");
  q.subtitle = QStringLiteral("ข้อมูลที่ลบจะไม่สามารถกู้คืนได้");
  q.yes = QStringLiteral("ลบรายการ");
  ui::form::QuestionLook look =
      cat::questionLook(QStringLiteral("menu_delete_many"), QStringLiteral("menu_delete_many_cancel"),
                        QStringLiteral("menu_delete_many_confirm"), 20, 360);
  look.centred = true;
  look.maxWidth = 440;
  look.modal.barrierDismissible = false;
  auto asked = cat::deleteQuestion(
      context, q, QStringLiteral("คุณต้องการลบรายการอาหารที่เลือกจำนวน %1 รายการใช่หรือไม่?").arg(count), tok::kSlate900, look);
  const ui::form::Answer answer = co_await std::move(asked);
  if (answer == ui::form::Answer::None) co_return std::nullopt;
  co_return answer == ui::form::Answer::Yes;
}

QCoro::Task<> showEditor(QPointer<QWidget> context, AddProductModal::Params p, ui::ResponsiveModalOptions o) {
  if (!context) co_return;
  auto shown = ui::showResponsiveModal(
      context, [p] { return new AddProductModal(p); }, AddProductModal::kMaxWidth, o);
  co_await std::move(shown);
}

}  // namespace

// --------------------------------------------------------------------- canvas

MenuProductCanvas::MenuProductCanvas(MenuManagementScreenState& state, ui::ReorderDragController* drag,
                                     QScrollArea* scroll, QWidget* parent)
    : cat::ProductCanvas(state, &Screen::gridGeometry, ui::kWideBreakpoint, drag, scroll, QStringLiteral("menu_tile"),
                         parent),
      state_(state) {
  setObjectName(QStringLiteral("menu_product_canvas"));
}

void MenuProductCanvas::refresh() {
  QStringList ids;
  const QList<QVariantMap> visible = state_.visibleProducts(&ids);
  refresh(visible, ids);
}

namespace {
std::vector<int> everyPlace(qsizetype n) {
  std::vector<int> places{};
  places.resize(size_t(n));
  std::iota(places.begin(), places.end(), 0);
  return places;
}
}  // namespace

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
  return state_.draggedProduct ? productId(*state_.draggedProduct) : QString();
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

// --------------------------------------------------------------------- screen

MenuManagementScreen::MenuManagementScreen(QWidget* parent)
    : MenuManagementScreen(MenuManagementScreenState::create(), parent) {}

MenuManagementScreen::MenuManagementScreen(std::shared_ptr<MenuManagementScreenState> state, QWidget* parent)
    : ProductCatalogueScreen(*state, QStringLiteral("menu"), false, parent), state_(std::move(state)) {
  setObjectName(QStringLiteral("MenuManagementScreen"));
  QPointer<MenuManagementScreen> self(this);
  MenuManagementScreenState::Ui ui;
  ui.toast = cat::toastHook(this);
  ui.confirmDeleteOne = [self](QString name) { return confirmOne(QPointer<QWidget>(self.data()), name); };
  ui.confirmDeleteMany = [self](int n) { return confirmMany(QPointer<QWidget>(self.data()), n); };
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
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    for (const Screen::Chip& c : state_->chipEntries()) {
      QAction* a = menu->addAction(c.name);
      a->setCheckable(true);
      a->setChecked((c.id.isEmpty() ? Screen::kAll : c.id) == state_->categoryFilterId);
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
  drag_->attach(trash_, kTrashId);
  // The lifted tile waits above the bar so that its words stay readable.
  drag_->setKeepAbove(trash_);
  connect(drag_, &ui::ReorderDragController::dragStarted, this, [this](const QString& id) {
    for (const QVariantMap& p : state_->products)
      if (productId(p) == id) state_->beginDrag(p);
  });
  connect(drag_, &ui::ReorderDragController::hovered, this, &MenuManagementScreen::onHover);
  connect(drag_, &ui::ReorderDragController::dropped, this, &MenuManagementScreen::onDropped);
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

  state_->start();
  rebuild();
}

MenuManagementScreen::~MenuManagementScreen() { state_->unmount(); }

void MenuManagementScreen::rebuildReorderList() {
  cat::ReorderListSpec spec;
  spec.name = QStringLiteral("menu_reorder_list");
  spec.margins = {16, 4, 16, 16};
  spec.longPressMs = 250;
  spec.fallbackPrefix = QStringLiteral("item_");
  const auto makeRow = [this](const QVariantMap& p, int rank) -> QWidget* {
    QFrame* row = cat::reorderRowFrame(QStringLiteral("menu_reorder_row"), 60);
    auto* badge = new ui::SortOrderRankBadge(rank);
    QLabel* pic = cat::reorderPicture(Screen::getImageUrl(pictureOf(p)), 120, ui::Glyph::Restaurant, 28);
    const QString name = read::absent(p.value("name")) ? Screen::kNoName : read::text(p.value("name"));
    auto* title = ui::form::label(name, {14, QFont::DemiBold}, nullptr, ui::form::Fit::OneLine);
    auto* chip = ui::form::pill(state_->categoryName(p.value("category_id")), tok::kSlate500, tok::kSlate100);
    auto* price = ui::form::label(
        QStringLiteral("฿") + (read::absent(p.value("price")) ? QStringLiteral("0") : read::text(p.value("price"))),
        {13, QFont::Bold, tok::kBrandGreenDark});
    auto* handle = ui::form::mark(ui::form::glyphMark(ui::Glyph::DragHandle, tok::kSlate500, 0, 0, 0, 20));
    row->setLayout(ui::row({badge, pic, ui::item(title, 1), chip, price, handle}, 10, {10, 6, 10, 6}));
    return row;
  };
  // The state's move takes the place before which the row goes.
  reorderList_ = cat::reorderList(
      spec, state_->reorderList, makeRow, this, [this] { return state_->reorderList; },
      [this](int from, int to) { state_->onReorderProduct(from, from < to ? to + 1 : to); }, &reorderDrag_);
}

void MenuManagementScreen::rebuildBody(const QList<QVariantMap>& visible, const QStringList& ids) {
  QWidget* next =
      statusView(state_->body(visible), [this] { return emptyStatus(ui::Glyph::Restaurant, Screen::kEmpty); });
  if (!next && state_->isReorderMode && qobject_cast<QScrollArea*>(body_->current()) && body_->current() != scroll_) {
    // The arranged rows changed: the list again.
    rebuildReorderList();
    static_cast<QScrollArea*>(body_->current())->setWidget(reorderList_);
    return;
  }
  if (!next) next = state_->isReorderMode ? reorderScroll() : scroll_;
  body_->put(next);
  if (next == scroll_) canvas_->refresh(visible, ids);
}

void MenuManagementScreen::rebuild() {
  const Screen& s = *state_;
  showViewMode();
  const bool filtered = s.categoryFilterId != Screen::kAll;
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
  const QList<QVariantMap> visible = s.visibleProducts(&ids);
  selectionBar_->showCount(int(s.selectedProductIds.size()), s.allVisibleSelected(visible.size()));
  rebuildBody(visible, ids);
  const bool dragging = s.draggedProduct.has_value();
  trash_->setVisible(dragging && !s.isReorderMode && !s.isSelectionMode);
  // The floating area: delete-selected, nothing in reorder mode or a drag,
  // else the tools and the add button.
  const bool hasBrand = !s.brandId.value_or(QString()).isEmpty();
  QList<ui::FloatingToolAction> actions;
  actions << ui::FloatingToolAction{QStringLiteral("จัดเรียงเมนู"), ui::glyphIcon(ui::Glyph::Swap, Qt::white),
                                    QColor::fromRgba(tok::kSlate800), [this] {
                                      state_->toggleTools();
                                      state_->startReorderProducts(state_->visibleProducts());
                                    }};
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
  fab_->setVisible(s.isSelectionMode || (!s.isReorderMode && !dragging));
  placeFloating();
}

void MenuManagementScreen::onHover(const QString& dragged, const QString& target) {
  trash_->setHot(target == kTrashId);
  if (target == kTrashId || target.isEmpty()) return;
  if (state_->liveReorderProduct(dragged, target)) canvas_->relayout(true);
}

void MenuManagementScreen::onDropped(const QString& dragged, const QString& target) {
  if (target != kTrashId) return;
  for (const QVariantMap& p : state_->products)
    if (productId(p) == dragged) {
      state_->setState([this] { state_->draggedProduct.reset(); });
      startDetached(state_->confirmAndDeleteSingleProduct(p));
      return;
    }
}

void MenuManagementScreen::openManageCategoriesModal() {
  const QString brand = state_->brandId.value_or(QString());
  if (brand.isEmpty()) return;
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
  auto job = state->deleteProductData(id);
  co_await std::move(job);
}
}  // namespace

void MenuManagementScreen::openProductFormModal(std::optional<QVariantMap> initialProductData) {
  if (!state_->brandId) return;
  const Screen::EditorArguments args = state_->editorArguments(initialProductData);
  AddProductModal::Params p;
  p.categories = args.categories;
  p.brandId = args.brandId;
  p.preselectedCategoryId = args.preselectedCategoryId;
  p.product = args.product;
  if (args.displayPosition) p.displayPosition = *args.displayPosition;
  std::weak_ptr<MenuManagementScreenState> weak = state_;
  const QString productId = args.product ? read::text(args.product->value("id")) : QString();
  // The saves of this opening: a corrected save after a lost answer updates
  // the product the first one made.
  auto keys = std::make_shared<SaveKeys>(productId);
  p.onSave = [weak, keys, productId](QVariantMap product) -> QCoro::Task<bool> {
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
