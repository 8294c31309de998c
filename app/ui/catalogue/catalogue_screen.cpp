/*
 * Builds the pieces the catalogue screens are put together from and paints a product's tile. The
 * base constructor makes no widgets: a derived screen calls the make functions itself, with
 * makeContent before showPage, makeFloating and setCanvas, which use the content, body slot and
 * scroll area it creates. Taps go to the state object, and the switch buttons follow it only when
 * showViewMode is called. A resize places the floating buttons and then lays out the canvas, so
 * both have to exist before the screen is first resized.
 */
#include "ui/catalogue/catalogue_screen.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/reorder_drag_controller.h"
#include "ui/responsive_page_shell.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::ui::catalogue {

// Only a reference to the state is kept, so the state has to outlive the screen.
CatalogueScreen::CatalogueScreen(ScreenState& state, QString prefix, QWidget* parent)
    : QWidget(parent), prefix_(std::move(prefix)), base_(state) {}

CatalogueScreen::~CatalogueScreen() = default;

// A click changes nothing but the state; the buttons get their on and off looks from showViewMode,
// which also needs the onRadius_ stored here.
QWidget* CatalogueScreen::makeViewSwitch(const SwitchLook& look) {
  gridButton_ = toolButton(Glyph::Grid, prefix_ + QStringLiteral("_view_grid"), QStringLiteral("ตาราง"), look.button,
                           look.iconPx, look.ink);
  listButton_ = toolButton(Glyph::AlignLeft, prefix_ + QStringLiteral("_view_list"), QStringLiteral("รายการ"),
                           look.button, look.iconPx, look.ink);
  onRadius_ = look.onRadius;
  connect(gridButton_, &QToolButton::clicked, this, [this] { startDetached(base_.setListView(false)); });
  connect(listButton_, &QToolButton::clicked, this, [this] { startDetached(base_.setListView(true)); });
  auto* toggle = hold(new QWidget, row({gridButton_, listButton_}, look.spacing, look.margins));
  if (look.frameRadius > 0) {
    const QString name = prefix_ + QStringLiteral("_view_toggle");
    toggle->setObjectName(name);
    toggle->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the frame's style off the two buttons inside. With the prefix "menu"
    // and a radius of 10 the sheet starts "#menu_view_toggle{" and ends "border-radius:10px;}".
    toggle->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:%4px;}")
                              .arg(name, css(scale::kWhite), css(scale::kSlate200))
                              .arg(look.frameRadius));
    toggle->setFixedHeight(38);
  }
  return toggle;
}

void CatalogueScreen::showViewMode() {
  // shownListView_ starts empty and an empty optional equals neither true nor false, so the first
  // call styles both buttons even in grid mode.
  if (shownListView_ == base_.isListView) return;
  shownListView_ = base_.isListView;
  styleToggle(gridButton_, Glyph::Grid, !base_.isListView, onRadius_);
  styleToggle(listButton_, Glyph::AlignLeft, base_.isListView, onRadius_);
}

// textChanged also fires when code sets or clears the text, so onText runs then too, not just on
// typing.
void CatalogueScreen::makeSearch(const QString& hint, int height, std::function<void(const QString&)> onText) {
  search_ = form::lineField(hint, {}, QStringLiteral("🔍"));
  search_->setObjectName(prefix_ + QStringLiteral("_search"));
  if (height > 0) search_->setFixedHeight(height);
  connect(search_, &QLineEdit::textChanged, this, [onText = std::move(onText)](const QString& t) { onText(t); });
}

// The scroll area comes first because the body slot is built around it, and the content before the
// drag controller that works in it. The content has no layout until showPage gives it one.
void CatalogueScreen::makeContent(qint64 longPressMs) {
  scroll_ = gridScroll(prefix_ + QStringLiteral("_scroll"));
  body_ = std::make_unique<BodySlot>(new QWidget, scroll_);
  content_ = new QWidget;
  content_->setObjectName(prefix_ + QStringLiteral("_content"));
  drag_ = tileDrag(content_, longPressMs);
}

// To be called once, after makeContent: Qt refuses a second layout on a widget that already has
// one.
void CatalogueScreen::showPage(const Page& page, QLayout* content) {
  ResponsivePageShell::Config shell;
  shell.title = page.title;
  shell.subtitle = page.subtitle;
  shell.icon = glyphIcon(page.icon, Qt::white);
  shell.trailing = page.trailing;
  // The drawer key is copied because page may be gone by the time of the tap. The brand is read at
  // the tap, so one found after the page was built is used; until then the drawer gets an empty
  // string.
  shell.onIconTap = [this, key = page.drawerKey] { openAppDrawer(key, base_.brandId.value_or(QString())); };
  shell.body = content_;
  content_->setLayout(content);
  fill(this, new ResponsivePageShell(shell, this));
}

void CatalogueScreen::makeFloating(const FloatingToolsAndAddFab::Config& config) {
  fab_ = new FloatingToolsAndAddFab(config, body_->host());
}

// `empty` is called only for Body::Empty, so its view is not built in vain. Body::Loaded gives
// nullptr, which tells the caller to show its own rows.
QWidget* CatalogueScreen::statusView(Body body, const std::function<QWidget*()>& empty) const {
  if (body == Body::Error) return loadingView(ScreenState::kOffline, prefix_ + QStringLiteral("_error_view"));
  if (body == Body::Loading) return loadingView(ScreenState::kPreparing, prefix_ + QStringLiteral("_loading_view"));
  return body == Body::Empty ? empty() : nullptr;
}

QWidget* CatalogueScreen::emptyStatus(Glyph glyph, const QString& text) const {
  return emptyView(prefix_ + QStringLiteral("_empty_view"), glyph, text);
}

// The free function needs its namespace here, as this method's name hides it. The room it returns
// goes through the virtual setFloatingRoom, which passes it to the canvas on product screens and
// does nothing in the base.
void CatalogueScreen::placeFloating() { setFloatingRoom(catalogue::placeFloating(fab_, body_->host(), this)); }

void CatalogueScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The room for the buttons is set before the canvas is laid out, so the new layout can count it
  // in.
  placeFloating();
  relayoutCanvas();
}

// ------------------------------------------------------------ product screens

ProductCatalogueScreen::ProductCatalogueScreen(ProductScreenState& state, const QString& prefix, bool fixedChips,
                                               QWidget* parent)
    : CatalogueScreen(state, prefix, parent),
      chips_(prefix + QStringLiteral("_chip_strip"), prefix + QStringLiteral("_chips"),
             prefix + QStringLiteral("_chip"), fixedChips),
      product_(state) {}

void ProductCatalogueScreen::makeBanner(const QString& title, const QString& hint, std::function<void()> onCancel,
                                        std::function<void()> onSave) {
  banner_ = new ReorderModeBanner(title, hint, false, std::move(onCancel), std::move(onSave));
  banner_->setObjectName(prefix_ + QStringLiteral("_reorder_banner"));
}

// Has to run before selectAllButton(), which goes through selectionBar_.
void ProductCatalogueScreen::makeSelectionBar(QToolButton* close, std::function<void()> onClose,
                                              std::function<void()> onSelectAll) {
  selectionBar_ = new SelectionBar(prefix_, close, std::move(onClose), std::move(onSelectAll));
}

void ProductCatalogueScreen::makeProductFloating(const FloatingTags& tags, std::function<void()> openEditor) {
  FloatingToolsAndAddFab::Config fab;
  fab.addTag = tags.add;
  fab.toolsTag = tags.tools;
  fab.deleteTag = tags.remove;
  fab.onToggleTools = [this] { product_.toggleTools(); };
  fab.onAdd = [this, openEditor = std::move(openEditor)] {
    // The toggle is called only while the tools are open, so adding a product can close them but
    // never open them.
    if (product_.toolsOpen()) product_.toggleTools();
    openEditor();
  };
  fab.onDeleteSelected = [this] { startDetached(product_.deleteSelectedProducts()); };
  makeFloating(fab);
}

// The scroll area takes ownership of the canvas and deletes the one it held before; tiles_ is a
// plain pointer and is moved to the new canvas first.
void ProductCatalogueScreen::setCanvas(TileCanvas* canvas) {
  tiles_ = canvas;
  scroll_->setWidget(canvas);
}

// The derived screen's rebuildReorderList has to set reorderList_, which the scroll area then
// owns. Being pure virtual there, it cannot be reached from this class's own constructor. The
// returned area has no parent yet; the caller places it.
QScrollArea* ProductCatalogueScreen::reorderScroll(const QString& name) {
  auto* s = new QScrollArea;
  if (!name.isEmpty()) s->setObjectName(name);
  s->setFrameShape(QFrame::NoFrame);
  s->setWidgetResizable(true);
  rebuildReorderList();
  s->setWidget(reorderList_);
  return s;
}

void ProductCatalogueScreen::setFloatingRoom(int room) { tiles_->setFloatingRoom(room); }

void ProductCatalogueScreen::relayoutCanvas() { tiles_->relayout(false); }

// ------------------------------------------------------------- product tiles

ProductCanvas::ProductCanvas(ProductScreenState& state, Grid grid, double wideFrom, ReorderDragController* drag,
                             QScrollArea* scroll, QString tileName, QWidget* parent)
    : TileCanvas(drag, scroll, std::move(tileName), QStringLiteral("product_id"), parent),
      product_(state),
      grid_(grid),
      wideFrom_(wideFrom) {}

// The comparison comes before list_ is overwritten, or a change of view would go unseen. Only the
// view mode is stored here; what the tiles show of the selection comes from selectionShown().
bool ProductCanvas::takeMode() {
  const bool changed = product_.isListView != list_ || product_.selecting() != selectionShown();
  list_ = product_.isListView;
  return changed;
}

// Wide is judged by the whole window, while the tiles are fitted to the canvas's own width. The
// limit counts as wide: with wideFrom 900, a 900 px window is wide and an 899 px one is not.
Geometry ProductCanvas::layoutFor(double available) const {
  const QWidget* win = window();
  const bool wide = win && win->width() >= wideFrom_;
  return list_ ? ProductScreenState::listGeometry(available, wide) : grid_(available, wide, product_.productSize);
}

bool ProductCanvas::isSelected(const QString& id) const { return product_.isChosen(id); }

ProductTileView::ProductTileView(QVariantMap product, bool list, QString category, const QString& pictureUrl,
                                 const Names& names, std::function<void()> onTap, QWidget* parent)
    : TileView(std::move(product), list, std::move(onTap), parent), category_(std::move(category)) {
  setObjectName(list ? names.list : names.grid);
  loadPicture(pictureUrl, list ? 150 : 300);
}

void ProductTileView::paintTile(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The card sits 1 px inside the tile because a rim is stroked half outside its path: a 2 px rim
  // just fits. A 100 by 140 tile gets a 98 by 138 box.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath card;
  card.addRoundedRect(box, 14, 14);
  p.fillPath(card, QColor::fromRgba(scale::kWhite));
  const QString name =
      read::absent(row().value("name")) ? ProductScreenState::kNoName : read::text(row().value("name"));
  paintProduct(p, box, name);
  // Painted last, so the selection lies over whatever paintProduct drew.
  if (inSelection()) paintSelection(p, box, isList(), isSelected());
}

// The radius has to stay equal to the card's in paintTile. Without NoBrush a brush left on the
// painter would fill the path and cover the product.
void ProductTileView::paintRim(QPainter& p, const QRectF& box, QRgb colour, double width) {
  QPainterPath card;
  card.addRoundedRect(box, 14, 14);
  p.setPen(QPen(QColor::fromRgba(colour), width));
  p.setBrush(Qt::NoBrush);
  p.drawPath(card);
}

namespace {

// A tile's name: bold, of the given size, in the card's ink; the font set
// on the painter is handed back for the lines under it.
QFont nameFont(QPainter& p, QFont f, int px) {
  f.setPixelSize(px);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor::fromRgba(colors::kSlate900));
  return f;
}

}  // namespace

// textH is counted up from the card's bottom edge. With the box's bottom at 139 and textH 44, the
// name takes 93 to 113 and leaves 26 px below it for the price.
QFont ProductTileView::paintTileName(QPainter& p, const QRectF& box, const QString& name, double textH) const {
  const QFont f = nameFont(p, font(), 13);
  const QRectF nameBox(box.left() + 8, box.bottom() - textH - 2, box.width() - 16, 20);
  p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(f).elidedText(name, Qt::ElideRight, int(nameBox.width())));
  return f;
}

// The texts start 82 px into the card and end rightRoom before its right edge: a 358 px box with
// rightRoom 90 leaves 186 px, and a longer name is cut with an ellipsis.
QFont ProductTileView::paintRowTexts(QPainter& p, const QRectF& box, const QString& name, double rightRoom) const {
  QFont f = nameFont(p, font(), 14);
  const double left = box.left() + 82, textW = box.width() - 82 - rightRoom;
  p.drawText(QRectF(left, box.top() + 14, textW, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(f).elidedText(name, Qt::ElideRight, int(textW)));
  // The name's font is turned into the category's, which stays set on the painter and is returned
  // so the caller can measure or go on with it.
  f.setBold(false);
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(QColor::fromRgba(colors::kSlate500));
  p.drawText(QRectF(left, box.top() + 40, textW, 20), Qt::AlignLeft | Qt::AlignVCenter, category_);
  return f;
}

}  // namespace qv::ui::catalogue
