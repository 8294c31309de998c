/*
 * Edits one menu product across four views: the base details, the option groups, the topping
 * groups and the recipe. The form's data lives in state_, which the widgets write to as the user
 * types or taps; refresh() and setSubView() rebuild the cards, lists, header and bottom bar from
 * it. Loading, uploading, saving and asking run as coroutines that hold a QPointer to the modal
 * and test it after a wait before they touch members again. Back, close, Escape and outside
 * dismissal all pass through requestClose(), and closeModal() does the actual finishing.
 */
#include "menu/add_product_modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/editor_parts.h"
#include "menu/group_editor_rules.h"
#include "menu/menu_log.h"
#include "ui/colour_scale.h"
#include "menu/product_editor_api.h"
#include "menu/product_form_rules.h"
#include "menu/product_recipe_slot.h"
#include "menu/widgets/group_editor_parts.h"
#include "menu/widgets/group_editors.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/cors_safe_network_image.h"
#include "ui/glyph_tile.h"
#include "ui/layout.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/widgets/notice_card.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/choice_picker.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/image_cropper_helper.h"

namespace qv::menu {

namespace {

using ui::form::TextLook;

// One manager serves every editor in the process. It is empty until setCategoryManager() fills it,
// and it has to be set before an editor is built for the manage button to show, because visibility
// is decided once during building.
AddProductModal::CategoryManager& categoryManager() {
  static AddProductModal::CategoryManager manager;
  return manager;
}

// A card that is one tap target.
class TapCard : public ui::form::TapFrame {
 public:
  // The colours are fixed for the card's lifetime. A change of state is shown by building a new
  // card, as refresh() does, and not by recolouring this one.
  TapCard(std::function<void()> onTap, QRgb ground, QRgb border, QWidget* parent)
      : ui::form::TapFrame(std::move(onTap), parent), ground_(ground), border_(border) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(border_), 1));
    p.setBrush(QColor::fromRgba(ground_));
    // The half-pixel inset keeps the 1 px outline inside the widget. On a card 100 px wide the
    // line runs from 0.5 to 99.5 and so covers whole pixels, where an outline on the bare edge
    // would be cut in half.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }

 private:
  QRgb ground_, border_;
};

// A summary or recipe card: icon, title (and counter), one line, the label
// at the right.
QWidget* summaryCard(const QString& objectName, ui::Glyph glyph, const QString& title, const QString& counter,
                     const QString& line, const QString& action, bool accent, std::function<void()> onTap,
                     QWidget* parent, bool locked = false) {
  // accent is tested before locked, so a card given both would look accented.
  const QRgb ground = accent ? ui::scale::kEmerald50 : locked ? ui::scale::kStone100 : ui::scale::kWhite;
  const QRgb ink = accent ? ui::scale::kEmerald600 : locked ? ui::scale::kStone400 : ui::scale::kStone800;
  auto* card = new TapCard(std::move(onTap), ground, accent ? ui::scale::kEmerald600 : ui::scale::kStone200, parent);
  card->setObjectName(objectName);
  auto* lay = new QHBoxLayout(card);
  lay->setContentsMargins(14, 12, 14, 12);
  lay->setSpacing(12);
  auto* icon = new ui::GlyphTile(glyph, 40, QColor::fromRgba(ink), QColor::fromRgba(ui::scale::kWhite), 12, 20, card);
  // The icon and the texts let mouse events through, so a tap on them reaches the card underneath;
  // otherwise only the bare ground would react.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  lay->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  auto* t = editorText(title, 15, QFont::DemiBold, locked ? ui::scale::kStone500 : ui::scale::kStone800, card);
  t->setAttribute(Qt::WA_TransparentForMouseEvents);
  head->addWidget(t);
  if (!counter.isEmpty()) {
    auto* c = ui::form::pill(counter, ui::scale::kWhite, ui::scale::kEmerald600, card);
    // The counter and the line take names derived from the card's, so topping_summary gives
    // topping_summary_counter and topping_summary_line. The counter exists only when its text is
    // not empty, so a lookup by name may find nothing.
    c->setObjectName(objectName + QStringLiteral("_counter"));
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    head->addWidget(c);
  }
  head->addStretch(1);
  texts->addLayout(head);
  auto* l = editorText(line, 12.5, QFont::Normal, ui::scale::kStone500, card, ui::form::Fit::OneLine);
  l->setObjectName(objectName + QStringLiteral("_line"));
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(l);
  lay->addLayout(texts, 1);
  auto* a = editorText(action, 13, QFont::DemiBold, ink, card);
  a->setAttribute(Qt::WA_TransparentForMouseEvents);
  lay->addWidget(a);
  return card;
}

// A group's card text: its name (else the kind's own word), the line of how
// many may be chosen, and its choices as shown.
GroupCardText groupCardTextOf(const QVariantMap& g, const QString& unnamed, const QString& typeLine, bool selected,
                              ui::Glyph placeholder) {
  GroupCardText t;
  // The name is trimmed before the test, so one made only of spaces also falls back to the given
  // word.
  t.name = read::text(g.value("name")).trimmed();
  if (t.name.isEmpty()) t.name = unnamed;
  t.typeLine = typeLine;
  t.required = read::isTrue(g.value("required"));
  t.selected = selected;
  t.choices = shownChoices(g.value("choices"));
  t.placeholder = placeholder;
  return t;
}

}  // namespace

// ------------------------------------------------------------------ editor

void AddProductModal::setCategoryManager(CategoryManager manager) { categoryManager() = std::move(manager); }

// state_ is opened before any widget is made, because the builders copy their starting texts and
// flags out of it.
AddProductModal::AddProductModal(Params params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("add_product_modal"));
  setAttribute(Qt::WA_TranslucentBackground);
  ProductEditorArgs args;
  args.categories = params_.categories;
  args.product = params_.product;
  args.brandId = params_.brandId;
  args.preselectedCategoryId = params_.preselectedCategoryId;
  args.displayPosition = params_.displayPosition;
  state_.open(args);

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(22, 18, 22, 16);
  lay->setSpacing(12);
  // The header and bottom holders stay empty here; setSubView() fills them and replaces their
  // content on each change of view.
  headerHolder_ = new QVBoxLayout;
  lay->addLayout(headerHolder_);

  scroll_ = editorScroll(this, QStringLiteral("product_editor_scroll"), ui::scale::kStone50);
  // The page container is made without a parent because the scroll area takes ownership of it in
  // setWidget().
  auto* pages = new QWidget;
  pages->setAutoFillBackground(false);
  auto* pagesLay = new QVBoxLayout(pages);
  pagesLay->setContentsMargins(0, 0, 6, 16);
  mainPage_ = new QWidget(pages);
  mainPage_->setObjectName(QStringLiteral("product_main_view"));
  auto* mainLay = new QVBoxLayout(mainPage_);
  mainLay->setContentsMargins(0, 0, 0, 0);
  mainLay->setSpacing(12);
  mainLay->addWidget(buildBaseDetailsTab());
  mainCards_ = new QVBoxLayout;
  mainCards_->setSpacing(10);
  mainLay->addLayout(mainCards_);
  optionsPage_ = new QWidget(pages);
  optionsPage_->setObjectName(QStringLiteral("product_options_view"));
  optionsList_ = new QVBoxLayout(optionsPage_);
  optionsList_->setContentsMargins(0, 0, 0, 0);
  optionsList_->setSpacing(10);
  toppingsPage_ = new QWidget(pages);
  toppingsPage_->setObjectName(QStringLiteral("product_toppings_view"));
  toppingsList_ = new QVBoxLayout(toppingsPage_);
  toppingsList_->setContentsMargins(0, 0, 0, 0);
  toppingsList_->setSpacing(10);
  // The three pages share one scroll area and setSubView() shows one of them at a time. The recipe
  // page stands outside it, in the same place of the outer layout, so the scroll area is hidden
  // while the recipe shows.
  for (QWidget* page : {mainPage_, optionsPage_, toppingsPage_}) pagesLay->addWidget(page);
  pagesLay->addStretch(1);
  scroll_->setWidget(pages);
  lay->addWidget(scroll_, 1);
  recipePage_ = new QWidget(this);
  recipePage_->setObjectName(QStringLiteral("product_recipe_view"));
  // A layout constructed with a widget installs itself on that widget. setSubView() later takes it
  // from recipePage_->layout() without a null test, so it must be created here.
  new QVBoxLayout(recipePage_);
  lay->addWidget(recipePage_, 1);
  bottomHolder_ = new QVBoxLayout;
  lay->addLayout(bottomHolder_);

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // This context makes Escape work while the focus is in one of the editor's fields, and not only
  // when the editor itself has it.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, [this] { startDetached(requestClose()); });

  // This first call also builds the header, the bottom bar and the cards, so it has to follow the
  // creation of all pages and holders.
  setSubView(ProductModalSubView::main);
  // Both loads start together; neither is waited for.
  startDetached(fetchOptionGroups());
  // A QCoro task runs at once up to its first real wait, so both loading flags are already up when
  // the constructor returns.
  startDetached(fetchToppingGroups());
}

AddProductModal::~AddProductModal() = default;

// Waits until the modal has closed and drops its result; changes reach the caller through the
// callbacks in params. Tapping the barrier does not close the editor by itself, which would skip
// the question about unsaved changes.
QCoro::Task<> AddProductModal::open(QWidget* context, Params params) {
  ui::ResponsiveModalOptions o;
  o.mobileTopRadius = 24;
  o.barrierDismissible = false;
  auto job = ui::showResponsiveModal(
      context, [params] { return new AddProductModal(params); }, kMaxWidth, o);
  co_await std::move(job);
}

// ----------------------------------------------------------- base details

QWidget* AddProductModal::buildBaseDetailsTab() {
  // The filter reports resizes of the details themselves, whose width can change inside the scroll
  // area without the modal being resized.
  baseDetails_ = new QWidget(this);
  baseDetails_->setObjectName(QStringLiteral("product_base_details"));
  baseDetails_->installEventFilter(this);
  auto* lay = new QVBoxLayout(baseDetails_);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(12);

  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  picture_ = new EditorPictureBox(QStringLiteral("food_picture"), baseDetails_);
  picture_->setSide(116);
  picture_->onTap = [this] { startDetached(pickAndUploadImage()); };
  top->addWidget(picture_, 0, Qt::AlignTop);
  auto* nameCol = new QVBoxLayout;
  nameCol->setSpacing(6);
  nameCol->addWidget(
      editorText(QStringLiteral("ชื่อเมนูอาหาร *"), 13, QFont::DemiBold, ui::scale::kStone700, baseDetails_));
  name_ = editorLineField(QStringLiteral("food_name"), QStringLiteral("เช่น ข้าวกะเพราหมูสับ, ชาเขียวนมสด"), baseDetails_);
  // Here as in the other fields, the text is set before the signal is connected, so filling the
  // form does not write back into state_.
  name_->setText(state_.nameText);
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.nameText = t; });
  nameCol->addWidget(name_);
  nameCol->addWidget(editorText(QStringLiteral("แตะที่รูปเพื่อถ่ายภาพหรือเปลี่ยนรูปเมนู"), 12, QFont::Normal, ui::scale::kStone500,
                                baseDetails_, ui::form::Fit::Wrap));
  nameCol->addStretch(1);
  top->addLayout(nameCol, 1);
  lay->addLayout(top);

  lay->addWidget(editorText(QStringLiteral("หมวดหมู่สินค้า *"), 13, QFont::DemiBold, ui::scale::kStone700, baseDetails_));
  auto* catRow = new QHBoxLayout;
  category_ = new ui::ChoicePicker(QStringLiteral("เลือกหมวดหมู่สินค้า"), baseDetails_);
  category_->setObjectName(QStringLiteral("food_category"));
  category_->setEditable(true);
  // Without this policy, pressing Enter on a typed name would add a row to the box that is no
  // category of the state.
  category_->setInsertPolicy(QComboBox::NoInsert);
  category_->setFont(ui::appFont(14));
  category_->setStyleSheet(editorFieldStyle());
  category_->lineEdit()->setPlaceholderText(QStringLiteral("พิมพ์ชื่อหมวดหมู่ เช่น เครื่องดื่ม, ข้าว, ของทานเล่น"));
  category_->setToolTip(QStringLiteral("เลือกจากหมวดหมู่ที่มี"));
  fillCategories();
  // textEdited fires for the user's typing and not for setText(). That lets fillCategories() put
  // the text back without it counting as a newly typed category.
  connect(category_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& t) { state_.categoryTyped(t); });
  // activated likewise fires for a user's choice and not for setCurrentIndex(), so refilling the
  // box picks nothing. Rows without an id are passed over.
  connect(category_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    const QString id = category_->itemData(index).toString();
    if (id.isEmpty()) return;
    for (const QVariantMap& c : categoryChoices(state_.categories))
      if (read::text(c.value("id")) == id) state_.categoryPicked(c);
    // Refilling moves the bold mark to the picked row and puts the state's text in the field in
    // place of what the box wrote there.
    fillCategories();
  });
  catRow->addWidget(category_, 1);
  manage_ = ui::form::button(QStringLiteral("จัดการ"), ui::form::outlined(ui::scale::kStone800, ui::scale::kStone300),
                             baseDetails_);
  manage_->setObjectName(QStringLiteral("food_manage_categories"));
  manage_->setToolTip(QStringLiteral("จัดการหมวดหมู่สินค้า (เพิ่ม / แก้ไข / ลบ)"));
  manage_->setVisible(bool(categoryManager()));
  connect(manage_, &QPushButton::clicked, this, [this] { startDetached(openManageCategories()); });
  catRow->addWidget(manage_);
  lay->addLayout(catRow);

  pricesBox_ = buildPriceSection();
  tilesBox_ = buildStatusToggles();
  auto* priceAndTiles = new QGridLayout;
  // layoutBaseDetails() finds this grid by its object name, so the two strings must stay equal; if
  // they differ, the boxes are never placed.
  priceAndTiles->setObjectName(QStringLiteral("price_tiles_grid"));
  priceAndTiles->setSpacing(12);
  lay->addLayout(priceAndTiles);
  lay->addWidget(buildSortOrderCard());
  buildImagePreview();
  // Until this call the price box and the tiles are in no cell of the grid. It has to come after
  // both exist, because it also reads the tiles' checkboxes.
  layoutBaseDetails();
  return baseDetails_;
}

// Rebuilds the rows from the state and leaves the field showing state_.categoryText. Whatever
// changes the categories, the selection or the text has to call this for the box to follow.
void AddProductModal::fillCategories() {
  filling_ = true;
  const QString typed = state_.categoryText;
  category_->clear();
  const QList<QVariantMap> choices = categoryChoices(state_.categories);
  fillCategoryBox(category_, choices);
  for (int i = 0; i < category_->count(); ++i) {
    const QString id = category_->itemData(i).toString();
    // A row is marked when its id is the selected one, or when its text equals the typed text
    // apart from case and outer spaces: typing " Tea" marks the row "tea". Rows without an id are
    // not marked.
    const bool marked = (!id.isEmpty() && state_.selectedCategoryId == id) ||
                        (!id.isEmpty() && category_->itemText(i).trimmed().toLower() == typed.trimmed().toLower());
    if (marked) {
      QFont f = ui::appFont(14, QFont::Bold);
      category_->setItemData(i, f, Qt::FontRole);
    }
  }
  // Filling an empty box makes its first row current, which would show a category nobody chose.
  // Clearing the index also clears the field, so the text must be set after it and not before.
  category_->setCurrentIndex(-1);
  category_->lineEdit()->setText(typed);
  filling_ = false;
}

QWidget* AddProductModal::buildPriceSection() {
  auto* box = new QFrame(baseDetails_);
  box->setObjectName(QStringLiteral("food_price_box"));
  // The #name selector limits the border and ground to this frame; a plain QFrame rule would also
  // apply to labels inside it, since QLabel is a QFrame.
  box->setStyleSheet(QStringLiteral("#food_price_box{background:%1;border:1px solid %2;border-radius:16px;}")
                         .arg(ui::css(ui::scale::kWhite), ui::css(ui::scale::kStone200)));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(14, 12, 14, 14);
  v->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->addWidget(editorText(QStringLiteral("กำหนดราคาอาหาร"), 14, QFont::DemiBold, ui::scale::kStone800, box), 1);
  head->addWidget(editorText(QStringLiteral("บาท (THB)"), 12, QFont::Normal, ui::scale::kStone500, box));
  v->addLayout(head);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  price_ = editorLineField(QStringLiteral("food_price"), QStringLiteral("0"), box, true);
  special_ = editorLineField(QStringLiteral("food_price_special"), QStringLiteral("0"), box, true);
  jumbo_ = editorLineField(QStringLiteral("food_price_jumbo"), QStringLiteral("0"), box, true);
  // Each entry ties a field to the state text it edits. The pointers lead into state_, a member of
  // the modal, so they stay valid as long as the connections made with them.
  const QList<std::tuple<QString, QLineEdit*, QString*>> fields{
      {QStringLiteral("ปกติ *"), price_, &state_.priceText},
      {QStringLiteral("พิเศษ (+)"), special_, &state_.priceSpecialText},
      {QStringLiteral("จัมโบ้ (+)"), jumbo_, &state_.priceJumboText}};
  for (int i = 0; i < fields.size(); ++i) {
    const auto& [label, field, valueRef] = fields[i];
    // A structured binding can't be captured by a lambda before C++20, so the pointer goes into a
    // plain variable first.
    QString* value = valueRef;
    grid->addWidget(editorText(label, 12.5, QFont::DemiBold, ui::scale::kStone700, box), 0, i, Qt::AlignHCenter);
    field->setText(*value);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // eventFilter() decides by these three fields what a tap does to the old price.
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, [value](const QString& t) { *value = t; });
    grid->addWidget(field, 1, i);
  }
  v->addLayout(grid);
  return box;
}

namespace {
// A status tile: tapping anywhere flips its switch.
class StatusTile : public QFrame {
 public:
  // The tile flips the checkbox and keeps no state of its own. Everything that depends on the
  // value hangs on the box's toggled signal, so a tap on the tile and a tap on the box have the
  // same effect.
  StatusTile(QCheckBox* box, QWidget* parent) : QFrame(parent), box_(box) { setCursor(Qt::PointingHandCursor); }
  QRgb ground = ui::scale::kWhite, border = ui::scale::kStone200;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The flip needs a left release inside the tile, so pressing and then dragging out cancels it.
    // A click on the checkbox is handled by the box itself and does not flip it a second time
    // here.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) box_->toggle();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(border), 1));
    p.setBrush(QColor::fromRgba(ground));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  }

 private:
  QCheckBox* box_;
};
}  // namespace

QWidget* AddProductModal::buildStatusToggles() {
  auto* holder = new QWidget(baseDetails_);
  holder->setObjectName(QStringLiteral("food_status_tiles"));
  auto* grid = new QGridLayout(holder);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(10);
  struct Tile {
    QCheckBox** box;
    bool* flag;
    QString name;
  };
  recommended_ = new QCheckBox(holder);
  available_ = new QCheckBox(holder);
  // Joins a checkbox with its tile: the box becomes a child of the tile, the tile is painted once
  // for the present value, and then again after each toggle. layoutBaseDetails() relies on that
  // parentage to find the tiles.
  const auto makeTile = [this, holder](QCheckBox* box, const QString& name, std::function<void(StatusTile*)> paint) {
    box->setObjectName(name);
    auto* tile = new StatusTile(box, holder);
    tile->setObjectName(name + QStringLiteral("_tile"));
    auto* h = new QHBoxLayout(tile);
    h->setContentsMargins(12, 10, 12, 10);
    box->setParent(tile);
    paint(tile);
    // The tile is the connection's context, so the connection ends with the tile that the lambda
    // points to.
    connect(box, &QCheckBox::toggled, tile, [tile, paint](bool) { paint(tile); });
    Q_UNUSED(this);
    return tile;
  };
  // The boxes take their values before the tiles are made, because the first paint reads
  // isChecked(), and before the connections to state_ below, so opening the editor changes nothing
  // there.
  recommended_->setChecked(state_.isRecommended);
  available_->setChecked(state_.isAvailable);
  const auto fill = [](StatusTile* tile, QCheckBox* box, ui::Glyph glyph, QRgb accent, QRgb accentGround,
                       const QString& title, const QString& sub) {
    auto* h = static_cast<QHBoxLayout*>(tile->layout());
    while (QLayoutItem* item = h->takeAt(0)) {
      // The checkbox is spared because it outlives each repaint and is usually the sender of the
      // signal being handled. The icon goes by deleteLater(), after the current event is done.
      if (item->widget() && item->widget() != box) item->widget()->deleteLater();
      delete item;
    }
    // paintEvent() reads these two colours, so the update() at the end is what makes a new value
    // visible on the ground and outline.
    tile->ground = accentGround;
    tile->border = accent;
    auto* icon =
        new ui::GlyphTile(glyph, 34, QColor::fromRgba(accent), QColor::fromRgba(ui::scale::kWhite), 10, 18, tile);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(icon);
    auto* v = new QVBoxLayout;
    v->setSpacing(0);
    auto* t = editorText(title, 14, QFont::DemiBold, ui::scale::kStone800, tile);
    t->setObjectName(box->objectName() + QStringLiteral("_title"));
    auto* s = editorText(sub, 12, QFont::Normal, ui::scale::kStone500, tile);
    s->setObjectName(box->objectName() + QStringLiteral("_subtitle"));
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->addWidget(t);
    v->addWidget(s);
    h->addLayout(v, 1);
    // The box was taken out of the row with the other items, so it has to be added again; coming
    // last puts it at the right edge.
    h->addWidget(box);
    tile->update();
  };
  // The paint functions run long after this method has returned, so they hold copies of the
  // pointers and of fill instead of references to locals.
  QCheckBox* rec = recommended_;
  QCheckBox* avail = available_;
  auto* recTile = makeTile(rec, QStringLiteral("food_recommended"), [rec, fill](StatusTile* tile) {
    const bool on = rec->isChecked();
    fill(tile, rec, ui::Glyph::Sparkles, on ? ui::colors::kWarning : ui::scale::kStone300,
         on ? ui::scale::kAmber50 : ui::scale::kWhite, QStringLiteral("เมนูแนะนำ"),
         on ? QStringLiteral("แสดงไฮไลต์") : QStringLiteral("เมนูปกติ"));
  });
  auto* availTile = makeTile(avail, QStringLiteral("food_available"), [avail, fill](StatusTile* tile) {
    const bool on = avail->isChecked();
    fill(tile, avail, on ? ui::Glyph::CheckCircle : ui::Glyph::Hourglass,
         on ? ui::colors::kSuccess : ui::colors::kError, on ? ui::scale::kEmerald50 : ui::scale::kRed50,
         on ? QStringLiteral("เปิดขาย") : QStringLiteral("ปิดการขาย"),
         on ? QStringLiteral("พร้อมรับออเดอร์") : QStringLiteral("พักการขาย"));
  });
  connect(recommended_, &QCheckBox::toggled, this, [this](bool on) { state_.isRecommended = on; });
  connect(available_, &QCheckBox::toggled, this, [this](bool on) { state_.isAvailable = on; });
  // These cells are only a start; layoutBaseDetails() puts the tiles above each other or side by
  // side according to the width.
  grid->addWidget(recTile, 0, 0);
  grid->addWidget(availTile, 1, 0);
  return holder;
}

QWidget* AddProductModal::buildSortOrderCard() {
  auto* card = new QFrame(baseDetails_);
  card->setObjectName(QStringLiteral("food_position_card"));
  card->setStyleSheet(QStringLiteral("#food_position_card{background:%1;border:1px solid %2;border-radius:16px;}")
                          .arg(ui::css(ui::scale::kWhite), ui::css(ui::scale::kStone200)));
  auto* h = new QHBoxLayout(card);
  h->setContentsMargins(14, 10, 14, 10);
  auto* v = new QVBoxLayout;
  v->setSpacing(2);
  v->addWidget(editorText(QStringLiteral("ลำดับการแสดงผล (#)"), 14, QFont::DemiBold, ui::scale::kStone800, card));
  v->addWidget(editorText(QStringLiteral("ใส่เลขน้อยขึ้นก่อน เช่น 1 = อันดับแรก (ปล่อยว่าง = ต่อท้าย)"), 12, QFont::Normal,
                          ui::scale::kStone500, card, ui::form::Fit::Wrap));
  h->addLayout(v, 1);
  position_ = editorLineField(QStringLiteral("food_position"), QStringLiteral("อัตโนมัติ"), card, true);
  position_->setFixedWidth(96);
  // The hint selects a digit keyboard on touch devices and does not itself refuse other
  // characters. The text goes to state_ as typed.
  position_->setInputMethodHints(Qt::ImhDigitsOnly);
  position_->setText(state_.positionText);
  connect(position_, &QLineEdit::textChanged, this, [this](const QString& t) { state_.positionText = t; });
  h->addWidget(position_);
  return card;
}

// Shows what state_ holds at this moment: the uploading flag, the picked bytes and the address of
// the stored picture, which is empty when there is no image name. Each change to one of the three
// needs another call.
void AddProductModal::buildImagePreview() {
  if (picture_)
    picture_->show(
        state_.isUploadingImage, state_.pickedImageBytes,
        state_.imageName && !state_.imageName->isEmpty() ? productPictureAddress(*state_.imageName) : QString());
}

// Arranges the price box and the status tiles for the width at hand. It can run on every resize,
// since it takes the widgets out of their cells and places the same ones again without creating
// any.
void AddProductModal::layoutBaseDetails() {
  if (!baseDetails_ || !pricesBox_) return;
  // A width of 0 means nothing has been laid out yet, so the widest case stands in: the maximum
  // width less 60.
  const int w = baseDetails_->width() > 0 ? baseDetails_->width() : int(kMaxWidth) - 60;
  picture_->setSide(w >= 360 ? 116 : 100);
  auto* grid = baseDetails_->findChild<QGridLayout*>(QStringLiteral("price_tiles_grid"));
  if (!grid) return;
  // The boxes are taken out first because both their cell and their column span differ between the
  // two arrangements.
  grid->removeWidget(pricesBox_);
  grid->removeWidget(tilesBox_);
  auto* tiles = static_cast<QGridLayout*>(tilesBox_->layout());
  // The checkbox's parent is its tile, since makeTile moved it there.
  QWidget* rec = recommended_->parentWidget();
  QWidget* avail = available_->parentWidget();
  tiles->removeWidget(rec);
  tiles->removeWidget(avail);
  // Column stretches outlast the widgets in a grid, so the 5 to 4 of an earlier wide layout has to
  // be cleared by hand.
  for (int c = 0; c < 2; ++c) grid->setColumnStretch(c, 0);
  if (w >= 540) {
    // Five ninths for the prices, four for the stacked tiles.
    grid->addWidget(pricesBox_, 0, 0);
    grid->addWidget(tilesBox_, 0, 1);
    // At 552 px, less the gap of 12, the columns share 540: 300 for the prices and 240 for the
    // tiles, as far as their minimum sizes allow.
    grid->setColumnStretch(0, 5);
    grid->setColumnStretch(1, 4);
    tiles->addWidget(rec, 0, 0);
    tiles->addWidget(avail, 1, 0);
  } else {
    // Below 540 px the prices take the full width and the tiles stand side by side in a row
    // beneath them.
    grid->addWidget(pricesBox_, 0, 0, 1, 2);
    grid->addWidget(tilesBox_, 1, 0, 1, 2);
    tiles->addWidget(rec, 0, 0);
    tiles->addWidget(avail, 0, 1);
  }
}

// Both cases only add to the normal handling: the base result is returned, so the watched widgets
// still get their events.
bool AddProductModal::eventFilter(QObject* o, QEvent* e) {
  if (o == baseDetails_ && e->type() == QEvent::Resize) layoutBaseDetails();
  // This acts on the release because the press places the cursor, which would undo a selection
  // made earlier. Tapping "45" selects it, so typing 50 gives "50" and not "4550"; moving in with
  // Tab does not come through here.
  if ((o == price_ || o == special_ || o == jumbo_) && e->type() == QEvent::MouseButtonRelease) {
    auto* field = static_cast<QLineEdit*>(o);
    // A "0" gives way to typing; another price is selected whole.
    if (field->text() == QLatin1String("0"))
      field->clear();
    else
      field->selectAll();
  }
  return QWidget::eventFilter(o, e);
}

// ------------------------------------------------------------ main cards

QWidget* AddProductModal::buildToppingSummaryCard() {
  // n counts the chosen groups and m the known ones. With 2 of 5 chosen the counter reads "2/5"
  // and the card is accented; with none it has no counter and stays plain.
  const qsizetype n = state_.selectedToppingGroupIds.size();
  const qsizetype m = state_.toppingGroups.size();
  return summaryCard(
      QStringLiteral("topping_summary"), ui::Glyph::Grid, QStringLiteral("ท็อปปิ้ง"),
      n >= 1 ? QStringLiteral("%1/%2").arg(n).arg(m) : QString(), toppingSummaryLine(n, m),
      QStringLiteral("จัดการท็อปปิ้ง ›"), n >= 1, [this] { setSubView(ProductModalSubView::toppings); }, mainPage_);
}

QWidget* AddProductModal::buildOptionsSummaryCard() {
  // The chosen number comes from customOptions(), the options the product carries, and the total
  // from the library.
  const qsizetype n = state_.customOptions().size();
  const qsizetype m = state_.optionGroupsLibrary.size();
  return summaryCard(
      QStringLiteral("options_summary"), ui::Glyph::Tune, QStringLiteral("ตัวเลือกเสริม"),
      n >= 1 ? QStringLiteral("%1/%2").arg(n).arg(m) : QString(), optionSummaryLine(n, m),
      QStringLiteral("จัดการตัวเลือก ›"), n >= 1, [this] { setSubView(ProductModalSubView::options); }, mainPage_);
}

QWidget* AddProductModal::buildRecipeSection() {
  return summaryCard(
      QStringLiteral("recipe_card"), ui::Glyph::Sparkles, QStringLiteral("สูตรวัตถุดิบและต้นทุน"), {},
      QStringLiteral("กำหนดวัตถุดิบและคำนวณต้นทุนต่อจาน"), QStringLiteral("ตั้งค่าสูตร ›"), false,
      [this] { setSubView(ProductModalSubView::recipe); }, mainPage_);
}

QWidget* AddProductModal::buildRecipeSaveHint() {
  // Stands in for the recipe card while the product is new, since the recipe view asks for a
  // product id. A tap explains that the product must be saved first and leaves the view as it is.
  return summaryCard(
      QStringLiteral("recipe_hint"), ui::Glyph::Lock, QStringLiteral("สูตรวัตถุดิบและต้นทุน"), {},
      QStringLiteral("บันทึกเมนูอาหารก่อน เพื่อเริ่มตั้งสูตรและคำนวณต้นทุน"), QStringLiteral("บันทึกก่อน"), false,
      [this] {
        ::AppToast::warning(this, QStringLiteral("กรุณากด \"บันทึกและอัปเดต\" เมนูนี้ก่อน จึงจะสามารถตั้งสูตรวัตถุดิบได้ครับ"));
      },
      mainPage_, true);
}

namespace {
QWidget* tabHeader(const QString& title, const QString& counter, std::function<void()> onAdd, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(editorText(title, 15, QFont::DemiBold, ui::scale::kStone800, row));
  if (!counter.isEmpty()) {
    auto* c = ui::form::pill(counter, ui::scale::kEmerald600, ui::scale::kEmerald50, row);
    c->setObjectName(QStringLiteral("tab_counter"));
    h->addWidget(c);
  }
  h->addStretch(1);
  ui::form::ButtonLook look = ui::form::filled(ui::scale::kStone800);
  look.height = 36;
  look.icon = ui::Glyph::Plus;
  auto* add = ui::form::button(QStringLiteral("เพิ่มกลุ่ม"), look, row);
  add->setObjectName(QStringLiteral("tab_add_group"));
  add->setToolTip(QStringLiteral("สร้างกลุ่มใหม่"));
  // The row is the context, so the connection goes when the tab is rebuilt. onAdd is copied into
  // the lambda because the parameter ends with this function.
  QObject::connect(add, &QPushButton::clicked, row, [onAdd] { onAdd(); });
  h->addWidget(add);
  return row;
}

QWidget* emptyCard(ui::Glyph glyph, const QString& title, const QString& hint, std::function<void()> onTap,
                   QWidget* parent) {
  // The whole card is a tap target for the same action as the add button in the tab's head.
  auto* card = new TapCard(std::move(onTap), ui::scale::kWhite, ui::scale::kStone200, parent);
  card->setObjectName(QStringLiteral("tab_empty_card"));
  ui::form::NoticeLook look;
  look.title = {15, QFont::DemiBold, ui::scale::kStone700, QStringLiteral("Sarabun")};
  look.message = {12.5, QFont::Normal, ui::scale::kStone500, QStringLiteral("Sarabun")};
  look.titleFit = look.messageFit = ui::form::Fit::Wrap;
  look.spacing = 6;
  look.padding = QMargins(16, 22, 16, 22);
  look.centred = false;
  ui::form::fillNotice(
      card, {ui::form::glyphMark(glyph, ui::scale::kStone400, ui::scale::kStone100, 44, 14, 24), title, hint}, look);
  return card;
}

QWidget* thinProgress(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QStringLiteral("tab_loading"));
  // Equal ends of the range turn the bar into a moving busy sign without a percentage, as the
  // progress of the load is not known.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(4);
  return bar;
}
}  // namespace

namespace {
// What one group tab shows above its cards.
struct GroupTab {
  QString title;
  // inUse is the chosen part of count. Zero in use leaves the counter out of the head, so 2 of 5
  // shows "2/5" after the word while 0 of 5 shows none.
  qsizetype inUse = 0, count = 0;
  bool loading = false;
  ui::Glyph emptyGlyph;
  QString emptyTitle, emptyHint;
};

// A group tab: its head with "เปิดใช้ N/M" while any is in use, then a thin
// bar while the groups load, the empty card, or a card per group.
void fillGroupTab(QVBoxLayout* list, QWidget* page, const GroupTab& tab, const std::function<void()>& add,
                  const std::function<QWidget*(qsizetype)>& card) {
  // The old rows go first, so repeated calls replace the list and do not lengthen it.
  ui::clearLayout(list);
  list->addWidget(tabHeader(
      tab.title, tab.inUse ? QStringLiteral("เปิดใช้ %1/%2").arg(tab.inUse).arg(tab.count) : QString(), add, page));
  if (tab.loading) {
    list->addWidget(thinProgress(page));
    // Groups already known stay out of sight while a load runs, and so does the empty card, which
    // would otherwise claim that there are none before the answer is in.
    return;
  }
  if (!tab.count) {
    list->addWidget(emptyCard(tab.emptyGlyph, tab.emptyTitle, tab.emptyHint, add, page));
    return;
  }
  // card gets the position in the state's list, from 0 to count - 1, and must return a widget for
  // each.
  for (qsizetype i = 0; i < tab.count; ++i) list->addWidget(card(i));
}
}  // namespace

void AddProductModal::buildOptionsTab() {
  // The state keeps no set of chosen option groups to count here, so each library group is asked
  // in turn.
  qsizetype selected = 0;
  for (const QVariantMap& g : state_.optionGroupsLibrary)
    if (state_.isOptionSelected(g)) ++selected;
  const GroupTab tab{QStringLiteral("รายการกลุ่มตัวเลือก"),
                     selected,
                     state_.optionGroupsLibrary.size(),
                     state_.isLoadingOptionGroups,
                     ui::Glyph::Tune,
                     QStringLiteral("ยังไม่มีกลุ่มตัวเลือกเสริม"),
                     QStringLiteral("กดปุ่ม “+ เพิ่มกลุ่ม” ที่มุมบนขวา เพื่อสร้าง เช่น ระดับความหวาน, ประเภทเส้น")};
  fillGroupTab(
      optionsList_, optionsPage_, tab, [this] { startDetached(openAddOptionGroupModal()); },
      [this](qsizetype i) {
        // The group is copied because the edit callback keeps it with its position. Both are as
        // they were when the card was built, so a change to the library needs a refresh() to give
        // the cards new positions.
        const QVariantMap g = state_.optionGroupsLibrary[i];
        return groupCard(
            groupCardTextOf(g, QStringLiteral("กลุ่มตัวเลือก"),
                            read::text(g.value("type")) == QLatin1String("multiple") ? QStringLiteral("เลือกได้หลายอย่าง")
                                                                                     : QStringLiteral("เลือกได้ 1 อย่าง"),
                            state_.isOptionSelected(g), ui::Glyph::Tune),
            [this, i] {
              state_.toggleOptionSelection(i);
              // refresh() removes the very card whose tap is being handled, so it waits for the
              // next turn of the event loop, when the handler has returned. Having this as context
              // drops the call if the modal goes first.
              QTimer::singleShot(0, this, [this] { refresh(); });
            },
            [this, i, g] { startDetached(openEditOptionGroupModal(i, g)); }, optionsPage_);
      });
}

void AddProductModal::buildToppingGroupsTab() {
  const GroupTab tab{QStringLiteral("รายการท็อปปิ้ง"),
                     state_.selectedToppingGroupIds.size(),
                     state_.toppingGroups.size(),
                     state_.isLoadingToppingGroups,
                     ui::Glyph::Menu,
                     QStringLiteral("ยังไม่มีกลุ่มท็อปปิ้ง"),
                     QStringLiteral("กดปุ่ม “+ เพิ่มกลุ่ม” ที่มุมบนขวา เพื่อสร้าง เช่น ไข่ (ไข่ดาว +10, ไข่เจียว +15)")};
  fillGroupTab(
      toppingsList_, toppingsPage_, tab, [this] { startDetached(openAddToppingGroupModal()); },
      [this](qsizetype i) {
        const QVariantMap g = state_.toppingGroups[i];
        // Topping groups are chosen by id, so a toggle does not depend on the position in the list
        // as it does for the option groups; only editing uses the position.
        const QString id = read::text(g.value("id"));
        return groupCard(
            groupCardTextOf(g, QStringLiteral("กลุ่มท็อปปิ้ง"), QStringLiteral("เลือกได้หลายอย่าง"),
                            state_.selectedToppingGroupIds.contains(id), ui::Glyph::Restaurant),
            [this, id] {
              state_.toggleToppingSelection(id);
              // The rebuild is put off here for the same reason as with the option cards: the
              // tapped card must outlive its own handler.
              QTimer::singleShot(0, this, [this] { refresh(); });
            },
            [this, i, g] { startDetached(openEditToppingGroupModal(i, g)); }, toppingsPage_);
      });
}

// Call this after any change to the groups, the selection or the loading flags. It renews the
// summary cards, the shown group list and the picture, but not the header or the bottom bar, which
// belong to setSubView().
void AddProductModal::refresh() {
  ui::clearLayout(mainCards_);
  mainCards_->addWidget(buildToppingSummaryCard());
  mainCards_->addWidget(buildOptionsSummaryCard());
  // The recipe entry depends on a registered recipe screen; without one, neither the card nor the
  // hint appears.
  if (productRecipeScreenBuilder())
    mainCards_->addWidget(state_.isNew() ? buildRecipeSaveHint() : buildRecipeSection());
  // The two group lists can hold hundreds of cards: each is built when its
  // view is shown, and again on a change only while it is.
  optionsTabStale_ = toppingsTabStale_ = true;
  buildShownGroupTab();
  buildImagePreview();
}

// Builds a group list only when it is both on show and out of date. A hidden list keeps its old
// cards and its stale mark until setSubView() comes to it.
void AddProductModal::buildShownGroupTab() {
  if (state_.subView == ProductModalSubView::options && optionsTabStale_) {
    optionsTabStale_ = false;
    buildOptionsTab();
  }
  if (state_.subView == ProductModalSubView::toppings && toppingsTabStale_) {
    toppingsTabStale_ = false;
    buildToppingGroupsTab();
  }
}

// ------------------------------------------------------------ views

void AddProductModal::buildHeader() {
  // The header is built anew for each view. Its button calls requestClose() in all of them, and
  // the view decides there whether that means closing or going back.
  ui::clearLayout(headerHolder_);
  const ProductModalSubView v = state_.subView;
  QString title, subtitle;
  switch (v) {
    case ProductModalSubView::main:
      title = state_.isNew() ? QStringLiteral("สร้างเมนูอาหาร") : QStringLiteral("แก้ไขเมนูอาหาร");
      subtitle = QStringLiteral("จัดการรายละเอียดสินค้าและราคา");
      break;
    case ProductModalSubView::options:
      title = QStringLiteral("จัดการตัวเลือกเสริม");
      subtitle = QStringLiteral("เช่น ระดับความหวาน, ประเภทเส้น, ขนาด");
      break;
    case ProductModalSubView::toppings:
      title = QStringLiteral("จัดการท็อปปิ้ง");
      subtitle = QStringLiteral("เลือกและเพิ่มท็อปปิ้งสำหรับเมนูนี้");
      break;
    case ProductModalSubView::recipe:
      title = QStringLiteral("สูตรวัตถุดิบและต้นทุน");
      subtitle = QStringLiteral("กำหนดวัตถุดิบและคำนวณต้นทุนต่อจาน");
      break;
  }
  if (v == ProductModalSubView::main) {
    const EditorHeader header =
        editorHeader(this, ui::Glyph::Restaurant, QColor::fromRgba(ui::colors::kInfo),
                     QColor::fromRgba(ui::scale::kBlue50), title, subtitle, QStringLiteral("add_product_close"));
    connect(header.close, &QAbstractButton::clicked, this, [this] { startDetached(requestClose()); });
    // The header's layout gets a widget of its own, so headerHolder_ holds a single widget here
    // just as in the other views. setLayout() also moves the header's parts from the modal to that
    // widget.
    auto* holder = new QWidget(this);
    holder->setLayout(header.layout);
    headerHolder_->addWidget(holder);
    return;
  }
  auto* row = new QWidget(this);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  ui::form::ButtonLook look = ui::form::outlined(ui::scale::kStone800, ui::scale::kStone300);
  look.height = 38;
  look.icon = ui::Glyph::Back;
  auto* back = ui::form::button(QStringLiteral("กลับ"), look, row);
  back->setObjectName(QStringLiteral("product_editor_back"));
  connect(back, &QPushButton::clicked, this, [this] { startDetached(requestClose()); });
  h->addWidget(back);
  auto* v2 = new QVBoxLayout;
  v2->setSpacing(2);
  auto* t = editorText(title, 17, QFont::DemiBold, ui::scale::kStone800, row);
  t->setObjectName(QStringLiteral("product_editor_title"));
  v2->addWidget(t);
  v2->addWidget(editorText(subtitle, 12.5, QFont::Normal, ui::scale::kStone500, row));
  h->addLayout(v2, 1);
  headerHolder_->addWidget(row);
}

void AddProductModal::buildBottomBar() {
  ui::clearLayout(bottomHolder_);
  // The old button goes with the old bar. Clearing the pointer lets setSaving() run on views
  // without a save button.
  saveButton_ = nullptr;
  const ProductModalSubView v = state_.subView;
  // The recipe view has no bar here; its only way out in this editor is back through
  // requestClose().
  if (v == ProductModalSubView::recipe) return;
  auto* bar = new QWidget(this);
  auto* h = new QHBoxLayout(bar);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  if (v != ProductModalSubView::main) {
    auto* done = ui::form::button(QStringLiteral("เสร็จสิ้น"), ui::form::filled(ui::scale::kStone800), bar);
    done->setObjectName(QStringLiteral("product_editor_done"));
    done->setMinimumHeight(46);
    // Done only returns to the main view. The choices are already in state_ and reach the save
    // callback with the rest of the product.
    connect(done, &QPushButton::clicked, this, [this] { setSubView(ProductModalSubView::main); });
    h->addWidget(done, 1);
    bottomHolder_->addWidget(bar);
    return;
  }
  // Delete is offered for an existing product only, and it is greyed out when the caller gave no
  // delete callback.
  if (!state_.isNew()) {
    ui::form::ButtonLook look = ui::form::outlined(ui::colors::kError, ui::colors::kError);
    look.height = 46;
    look.icon = ui::Glyph::Delete;
    look.disabledInk = ui::scale::kStone400;
    look.disabledBorder = ui::scale::kStone200;
    auto* del = ui::form::button(QStringLiteral("ลบ"), look, bar);
    del->setObjectName(QStringLiteral("food_delete"));
    del->setEnabled(bool(params_.onDelete));
    connect(del, &QPushButton::clicked, this, [this] { startDetached(confirmDelete()); });
    h->addWidget(del);
  }
  saveButton_ = new QPushButton(bar);
  saveButton_->setObjectName(QStringLiteral("food_save"));
  saveButton_->setCursor(Qt::PointingHandCursor);
  saveButton_->setFont(ui::appFont(15, QFont::DemiBold, "Kanit"));
  saveButton_->setMinimumHeight(46);
  saveButton_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:14px;}"
                                            "QPushButton:disabled{background:%2;}")
                                 .arg(ui::css(ui::scale::kStone800), ui::css(ui::scale::kStone400)));
  connect(saveButton_, &QPushButton::clicked, this, [this] { startDetached(saveAndClose()); });
  h->addWidget(saveButton_, 1);
  // The button has no text until this call. Taking the value from the state also keeps a bar built
  // during a save disabled.
  setSaving(state_.isSaving);
  bottomHolder_->addWidget(bar);
}

// The single way to change views. subView is set first because the header, bar, lists and height
// are all derived from it, and leaving for another view drops the recipe editor.
void AddProductModal::setSubView(ProductModalSubView view) {
  state_.subView = view;
  buildShownGroupTab();
  const bool recipe = view == ProductModalSubView::recipe;
  mainPage_->setVisible(view == ProductModalSubView::main);
  optionsPage_->setVisible(view == ProductModalSubView::options);
  toppingsPage_->setVisible(view == ProductModalSubView::toppings);
  scroll_->setVisible(!recipe);
  recipePage_->setVisible(recipe);
  // The recipe editor starts afresh each time the view is entered.
  QLayout* recipeLay = recipePage_->layout();
  ui::clearLayout(recipeLay);
  recipe_.reset();
  if (recipe) {
    // This guards the builder call below: the recipe screen needs a saved product's id and a
    // registered builder. Without either, the page shows a line of text and recipe_ stays empty.
    if (state_.isNew() || !productRecipeScreenBuilder()) {
      auto* none = editorText(QStringLiteral("ไม่มีข้อมูลสินค้า"), 14, QFont::Normal, ui::scale::kStone500, recipePage_);
      none->setAlignment(Qt::AlignCenter);
      recipeLay->addWidget(none);
    } else {
      recipe_ = productRecipeScreenBuilder()(state_.productId(), state_.availableVariants(), recipePage_);
      // The slot or its widget may be null, in which case the page stays blank.
      if (recipe_ && recipe_->widget()) recipeLay->addWidget(recipe_->widget());
    }
  }
  buildHeader();
  buildBottomBar();
  // The counters on the main cards may be out of date after a visit to a group view, so they are
  // renewed on each switch.
  refresh();
  applyDialogHeight();
}

// Fixes the editor's height as a share of the window around it. When the modal is built without a
// parent, as in open(), it is still its own window during construction, and no height is set then.
void AddProductModal::applyDialogHeight() {
  QWidget* w = window();
  if (!w || w == this) return;
  const int screenH = w->height();
  int h = int(screenH * 0.88);
  if (w->width() >= 700)
    h = state_.subView == ProductModalSubView::main ? std::clamp(int(screenH * 0.82), 620, 740) : int(screenH * 0.86);
  // In a window at least 700 wide and 1000 high, the main view wants 820, is held to 740, and
  // stays below the cap of 880. At a height of 700 it wants 574, is raised to 620, and the cap
  // brings it to 616.
  setFixedHeight(std::min(h, int(screenH * 0.88)));
}

void AddProductModal::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutBaseDetails();
}

// --------------------------------------------------------- close and save

QCoro::Task<> AddProductModal::requestClose() {
  // Nothing may close or change the view while a save is under way; its result decides whether the
  // editor closes.
  if (state_.isSaving) co_return;
  // The modal can be destroyed while one of the questions below is open, so its members are only
  // used again after this pointer has been tested.
  QPointer<AddProductModal> self(this);
  if (state_.subView == ProductModalSubView::recipe) {
    // The recipe view may hold changes of its own, so it is asked before it is left, and this call
    // ends there whatever the answer.
    auto leave = leaveRecipeView();
    co_await std::move(leave);
    co_return;
  }
  // From a group view, one step back leads to the main view without a question, since the choices
  // stay in state_. Leaving the editor then takes a second request.
  if (state_.subView != ProductModalSubView::main) {
    setSubView(ProductModalSubView::main);
    co_return;
  }
  if (!state_.hasUnsavedChanges()) {
    closeModal();
    co_return;
  }
  // In this question the cancel text stands for leaving without saving, and the confirm text for
  // saving. Staying in the editor has no button besides the cross.
  ConfirmText t{QStringLiteral("บันทึกก่อนออกไหม?"), QStringLiteral("มีข้อมูลที่ยังไม่ได้บันทึก"),
                QStringLiteral("เลือกบันทึกการเปลี่ยนแปลง หรือออกโดยไม่บันทึกข้อมูล"), QStringLiteral("ไม่บันทึก"),
                QStringLiteral("บันทึก")};
  t.danger = false;
  // The question answers "save", "discard" or nothing.
  auto job = ui::showResponsiveModal(
      this,
      [t] {
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("product_close_confirm"));
        card->setStyleSheet(QStringLiteral("#product_close_confirm{background:white;border-radius:20px;}"));
        card->setAttribute(Qt::WA_StyledBackground);
        auto* v = new QVBoxLayout(card);
        v->setContentsMargins(22, 18, 22, 18);
        v->setSpacing(8);
        auto* head = new QHBoxLayout;
        head->addWidget(editorText(t.title, 17, QFont::DemiBold, ui::scale::kStone800, card), 1);
        auto* x = new QToolButton(card);
        x->setObjectName(QStringLiteral("close_confirm_x"));
        x->setIcon(ui::glyphIcon(ui::Glyph::Close, QColor::fromRgba(ui::scale::kStone500)));
        x->setAutoRaise(true);
        // Finishing without a value gives an invalid QVariant, whose text is empty. It matches
        // neither answer below, so the editor stays open with its changes.
        QObject::connect(x, &QToolButton::clicked, card, [card] { ui::ResponsiveModal::finish(card); });
        head->addWidget(x);
        v->addLayout(head);
        v->addWidget(editorText(t.message, 14, QFont::Normal, ui::scale::kStone700, card));
        v->addWidget(editorText(t.note, 12.5, QFont::Normal, ui::scale::kStone500, card, ui::form::Fit::Wrap));
        auto* buttons = new QHBoxLayout;
        auto* discard =
            ui::form::button(t.cancel, ui::form::outlined(ui::scale::kStone700, ui::scale::kStone300), card);
        discard->setObjectName(QStringLiteral("close_confirm_discard"));
        auto* save = ui::form::button(t.confirm, ui::form::filled(ui::scale::kStone800), card);
        save->setObjectName(QStringLiteral("close_confirm_save"));
        QObject::connect(discard, &QPushButton::clicked, card,
                         [card] { ui::ResponsiveModal::finish(card, QStringLiteral("discard")); });
        QObject::connect(save, &QPushButton::clicked, card,
                         [card] { ui::ResponsiveModal::finish(card, QStringLiteral("save")); });
        buttons->addWidget(discard, 1);
        buttons->addWidget(save, 1);
        v->addLayout(buttons);
        return card;
      },
      420,
      [] {
        ui::ResponsiveModalOptions o;
        o.asDialog = true;
        o.barrierColor = QColor(0, 0, 0, 128);
        return o;
      }());
  const QVariant answer = co_await std::move(job);
  if (!self) co_return;
  if (answer.toString() == QLatin1String("save")) {
    // saveAndClose() closes the modal itself when the save succeeds. If fields are missing or the
    // save fails, the editor stays open, so choosing to save can't lose the input.
    auto save = saveAndClose();
    co_await std::move(save);
  } else if (answer.toString() == QLatin1String("discard")) {
    closeModal();
  }
}

void AddProductModal::dismissRequested(ui::DismissWay) {
  // Closing already: the dialog goes at the end of this frame.
  if (state_.isClosing) return;
  // The way of dismissal makes no difference; each goes through the same steps and questions as
  // the back button.
  startDetached(requestClose());
}

QCoro::Task<> AddProductModal::leaveRecipeView() {
  QPointer<AddProductModal> self(this);
  // Leaving is the default, for a recipe page that shows only the line of text and has no editor
  // to ask.
  bool leave = true;
  if (recipe_) {
    auto ask = recipe_->handleBack();
    leave = co_await std::move(ask);
  }
  // The recipe editor may refuse by answering false, for instance to keep its view open; the view
  // then stays as it is.
  if (self && leave) setSubView(ProductModalSubView::main);
}

void AddProductModal::closeModal() {
  // Repeated calls queue one finish only. dismissRequested() reads the same flag to ignore
  // requests that come in between.
  if (state_.isClosing) return;
  state_.isClosing = true;
  QPointer<AddProductModal> self(this);
  // Finishing waits for the next turn of the event loop, so the click handler or coroutine that
  // called this can end first. The pointer covers a modal that is gone by then.
  QTimer::singleShot(0, this, [self] {
    if (self) ui::ResponsiveModal::finish(self);
  });
}

void AddProductModal::setSaving(bool saving) {
  // The state is set even without a button, because saveAndClose() and requestClose() go by the
  // flag and a later bar takes its look from it.
  state_.isSaving = saving;
  if (!saveButton_) return;
  saveButton_->setEnabled(!saving);
  saveButton_->setText(saving ? QStringLiteral("กำลังบันทึก...") : QStringLiteral("บันทึกและอัปเดต"));
}

QCoro::Task<> AddProductModal::saveAndClose() {
  // A second tap, or a save from the close question, must not send the product twice.
  if (state_.isSaving) co_return;
  if (!state_.fieldsComplete()) {
    ::AppToast::warning(this, QStringLiteral("กรุณากรอกชื่อ หมวดหมู่ และราคาให้ครบ"));
    co_return;
  }
  // This has to precede buildProductData(), so the product is built with the category settled,
  // also when its name was only typed.
  state_.resolveCategoryForSave();
  QPointer<AddProductModal> self(this);
  setSaving(true);
  // The copy lives in the coroutine's frame, so the callback outlasts the modal if that is
  // destroyed during the wait.
  auto onSave = params_.onSave;
  bool saved = false;
  bool failed = false;
  try {
    // Building the map inside the try block means that an exception there is reported like a
    // failed save and does not leave the button disabled.
    const QVariantMap product = state_.buildProductData();
    if (onSave) {
      auto job = onSave(product);
      saved = co_await std::move(job);
    }
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Menu] Saving the product failed:" << e.what();
    failed = true;
  }
  if (!self) co_return;
  if (failed) ::AppToast::error(this, QStringLiteral("บันทึกสินค้าไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"));
  // A save can miss in two ways. An exception shows the error toast; a plain false, which is also
  // the result when no callback was given, only keeps the editor open and enables the button
  // again.
  if (failed || !saved) {
    setSaving(false);
    co_return;
  }
  // isSaving stays set on success, so no further save or close request gets in before the modal is
  // gone. That is why this calls closeModal() directly: requestClose() would refuse.
  closeModal();
}

QCoro::Task<> AddProductModal::confirmDelete() {
  if (!params_.onDelete) co_return;
  QPointer<AddProductModal> self(this);
  ConfirmText t{QStringLiteral("ยืนยันการลบสินค้า?"), QStringLiteral("การลบสินค้านี้จะไม่สามารถกู้คืนข้อมูลได้"),
                QStringLiteral("คุณแน่ใจหรือไม่ที่จะลบสินค้านี้ออกจากระบบอย่างถาวร?"), QStringLiteral("ยกเลิก"),
                QStringLiteral("ยืนยันการลบ")};
  auto ask = askConfirm(this, t);
  const bool yes = co_await std::move(ask);
  // Both a vanished editor and a refused question end here, before anything is deleted.
  if (!self || !yes) co_return;
  // The callback returns nothing to wait for, so the editor closes without knowing how the
  // deletion went.
  params_.onDelete();
  closeModal();
}

// ------------------------------------------------------------- categories

QCoro::Task<> AddProductModal::openManageCategories() {
  if (!categoryManager()) co_return;
  QPointer<AddProductModal> self(this);
  // The callbacks hold a QPointer and not this, because the manager could keep them and call them
  // after the editor has gone; they then do nothing.
  CategoryCallbacks callbacks;
  callbacks.onCategoriesChanged = [self](QList<QVariantMap> list) {
    if (!self) return;
    self->state_.categories = list;
    // The selection goes by id, so a renamed category stays selected and only its text has to be
    // taken from the new list.
    if (self->state_.selectedCategoryId)
      for (const QVariantMap& c : list)
        if (read::text(c.value("id")) == *self->state_.selectedCategoryId)
          self->state_.categoryText = read::text(c.value("name"));
    // The caller is told of each category in the new list, not only of added ones, so
    // onCategoryAdded has to cope with ids it already knows.
    if (self->params_.onCategoryAdded)
      for (const QVariantMap& c : list) self->params_.onCategoryAdded(c);
    self->fillCategories();
  };
  callbacks.onCategoryDeleted = [self](QString id) {
    // Deleting a category other than the selected one needs nothing here. Otherwise the first
    // category of the list as last handed over takes its place, or the selection and text are
    // emptied when that list is empty.
    if (!self || self->state_.selectedCategoryId != id) return;
    if (self->state_.categories.isEmpty()) {
      self->state_.selectedCategoryId.reset();
      self->state_.categoryText.clear();
    } else {
      self->state_.categoryPicked(self->state_.categories.first());
    }
    self->fillCategories();
  };
  callbacks.onSelectedCategoryChanged = [self](std::optional<QString> id) {
    if (!self) return;
    self->state_.selectedCategoryId = id;
    // Only an id that is found in the list changes the text; clearing the selection leaves the
    // text in the field.
    if (id)
      for (const QVariantMap& c : self->state_.categories)
        if (read::text(c.value("id")) == *id) self->state_.categoryText = read::text(c.value("name"));
    self->fillCategories();
  };
  auto job = categoryManager()(this, state_.brandId, state_.categories, state_.selectedCategoryId, callbacks);
  co_await std::move(job);
  // When the manager has closed, the text is matched once more to the selected category. Without a
  // selection, the typed text is left alone.
  if (!self || !state_.selectedCategoryId) co_return;
  for (const QVariantMap& c : state_.categories)
    if (read::text(c.value("id")) == *state_.selectedCategoryId) state_.categoryText = read::text(c.value("name"));
  fillCategories();
}

// ---------------------------------------------------------------- picture

QCoro::Task<> AddProductModal::pickAndUploadImage() {
  // One picture at a time: the flag goes up in uploadProcessed() and comes down when the answer is
  // in.
  if (state_.isUploadingImage) co_return;
  QPointer<AddProductModal> self(this);
  auto picking = pickSquarePicture(this, QStringLiteral("เลือกรูปภาพเมนูอาหาร"),
                                   QStringLiteral("เลือกถ่ายภาพด้วยกล้อง หรือเลือกจากคลังรูปภาพในเครื่อง"),
                                   QStringLiteral("ครอปรูปสินค้า (1:1)"));
  const std::optional<ui::ProcessedImage> image = co_await std::move(picking);
  // No picture means that the user backed out, so nothing changes and no message is shown.
  if (!self || !image) co_return;
  auto upload = uploadProcessed(*image);
  co_await std::move(upload);
}

QCoro::Task<> AddProductModal::uploadProcessed(ui::ProcessedImage image) {
  QPointer<AddProductModal> self(this);
  // The picked bytes go into the state before the upload starts, so the new picture is shown with
  // the busy state at once and not only after the answer.
  state_.isUploadingImage = true;
  state_.pickedImageBytes = image.bytes;
  buildImagePreview();
  UploadAnswer answer;
  try {
    auto job = ProductEditorApi::uploadPicture(state_.brandId, image.bytes, image.fileName, image.mediaType);
    answer = co_await std::move(job);
  } catch (const std::exception& e) {
    // A failed request is only logged here. The code runs on, so that the toast is shown and the
    // uploading flag is lowered below.
    qCWarning(lcMenu).noquote() << "[Menu] Uploading the product picture failed:" << e.what();
  }
  if (!self) co_return;
  // An answer without a file name is a failed upload: the picture kept
  // stays.
  if (answer.kind == UploadAnswer::Kind::Picture) {
    // Only a successful upload replaces the stored name, which makes it the one the preview
    // address is derived from.
    state_.imageName = answer.value;
    ::AppToast::success(this, QStringLiteral("อัปโหลดรูปภาพสำเร็จ!"));
  } else {
    ::AppToast::error(this, QStringLiteral("อัปโหลดรูปภาพไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"));
  }
  // This runs after success and failure alike; if the flag stayed up, pickAndUploadImage() would
  // refuse each further try.
  state_.isUploadingImage = false;
  buildImagePreview();
}

// --------------------------------------------------------- option groups

QCoro::Task<> AddProductModal::fetchOptionGroups() {
  QPointer<AddProductModal> self(this);
  state_.isLoadingOptionGroups = true;
  refresh();
  // The brand is copied because it is needed again after the first wait.
  const QString brand = state_.brandId;
  // An unset value means that the stored library could not be read or is not there. The cached
  // product options are passed along with it, so finishLibraryBuild() has both sources to build
  // from.
  std::optional<QString> preference;
  QVariantList cached;
  try {
    auto prefJob = ProductEditorApi::readOptionLibrary(brand);
    preference = co_await std::move(prefJob);
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "Error fetching option groups library: " << e.what();
  }
  // The second request is spared when the editor was closed during the first.
  if (self) {
    auto cachedJob = ProductEditorApi::cachedProductOptions(brand);
    cached = co_await std::move(cachedJob);
  }
  if (!self) co_return;
  state_.finishLibraryBuild(preference, cached);
  state_.isLoadingOptionGroups = false;
  refresh();
  // The library as just built is written back at once, after the list is already on screen, so the
  // user does not wait for the write.
  auto save = saveOptionGroupsLibrary();
  co_await std::move(save);
}

QCoro::Task<> AddProductModal::saveOptionGroupsLibrary() {
  try {
    // The arguments are read from state_ before the wait, and nothing of the modal is touched
    // after it, so no pointer test is needed. Neither a refusal nor an exception is shown to the
    // user; both are logged.
    auto job = ProductEditorApi::writeOptionLibrary(state_.brandId, state_.libraryJson());
    const bool ok = co_await std::move(job);
    if (!ok) qCWarning(lcMenu).noquote() << "Error saving option groups library: the preference store refused it";
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "Error saving option groups library: " << e.what();
  }
}

// Shows a group editor and returns the map it finishes with, or nothing when it was closed without
// one. For a new group, an exception from the dialog is logged and counts as no answer; for an
// edit it passes on to the caller.
QCoro::Task<std::optional<QVariantMap>> AddProductModal::askGroup(std::function<QWidget*()> build, double width,
                                                                  bool isNew) {
  QPointer<AddProductModal> self(this);
  QVariant result;
  if (!isNew) {
    auto job = showFixedDialog(this, std::move(build), width);
    result = co_await std::move(job);
  } else {
    // A quick second tap on the add button finds the flag up and gets no second dialog.
    if (state_.isOpeningGroupDialog) co_return std::nullopt;
    state_.isOpeningGroupDialog = true;
    try {
      auto job = showFixedDialog(this, std::move(build), width);
      result = co_await std::move(job);
    } catch (const std::exception& e) {
      qCWarning(lcMenu).noquote() << "[Menu] The group editor failed:" << e.what();
    }
    if (!self) co_return std::nullopt;
    // The flag is lowered after success and failure alike, and only once the modal is known to
    // exist, as the flag is part of its state.
    state_.isOpeningGroupDialog = false;
  }
  // The type test sorts out dialogs that were dismissed: they leave no map, so callers change
  // nothing.
  if (!self || result.typeId() != QMetaType::QVariantMap) co_return std::nullopt;
  co_return result.toMap();
}

QCoro::Task<> AddProductModal::openAddOptionGroupModal() {
  QPointer<AddProductModal> self(this);
  const QString brand = state_.brandId;
  auto asking =
      askGroup([brand] { return new AddOptionGroupModal(brand, std::nullopt); }, AddOptionGroupModal::kMaxWidth, true);
  const std::optional<QVariantMap> group = co_await std::move(asking);
  if (!self || !group) co_return;
  // The group goes into the state and on screen first, then to the store, so a slow or failed
  // write does not hold back the list.
  state_.applyAddedOptionGroup(*group);
  refresh();
  auto save = saveOptionGroupsLibrary();
  co_await std::move(save);
  // The new card is at the end of the list and may be out of view. The write was waited for, so
  // the pointer needs another test first.
  if (self) glideToEnd(scroll_);
}

// position and group describe the card as it was tapped. Both go to the state with the edited map,
// as the library may have changed while the dialog was open.
QCoro::Task<> AddProductModal::openEditOptionGroupModal(qsizetype position, QVariantMap group) {
  QPointer<AddProductModal> self(this);
  const QString brand = state_.brandId;
  auto asking =
      askGroup([brand, group] { return new AddOptionGroupModal(brand, group); }, AddOptionGroupModal::kMaxWidth, false);
  const std::optional<QVariantMap> edited = co_await std::move(asking);
  if (!self || !edited) co_return;
  // The same dialog can edit or delete. The result tells which it was, so that only a deletion
  // gets a message.
  const bool deleted = state_.applyEditedOptionGroup(position, group, *edited);
  refresh();
  auto save = saveOptionGroupsLibrary();
  co_await std::move(save);
  if (self && deleted) ::AppToast::success(this, QStringLiteral("ลบกลุ่มตัวเลือกเรียบร้อยแล้ว"));
}

// -------------------------------------------------------- topping groups

QCoro::Task<> AddProductModal::fetchToppingGroups() {
  QPointer<AddProductModal> self(this);
  state_.isLoadingToppingGroups = true;
  refresh();
  // Unset means that the load failed, while an empty list is a good answer with no groups in it;
  // only the first gives a warning.
  std::optional<QList<QVariantMap>> groups;
  QString failure;
  try {
    auto job = ProductEditorApi::fetchToppingGroups(state_.brandId);
    groups = co_await std::move(job);
  } catch (const std::exception& e) {
    failure = QString::fromStdString(e.what());
  }
  if (!self) co_return;
  if (groups)
    state_.applyLoadedToppingGroups(*groups);
  else
    ::AppToast::warning(this, QStringLiteral("โหลดท็อปปิ้งกลางไม่สำเร็จ: ") + withoutException(failure));
  // Lowered after a failure too, so the tab changes from the busy bar to the cards or the empty
  // card.
  state_.isLoadingToppingGroups = false;
  refresh();
}

QCoro::Task<> AddProductModal::openAddToppingGroupModal() {
  QPointer<AddProductModal> self(this);
  const QString brand = state_.brandId;
  auto asking =
      askGroup([brand] { return new AddToppingGroupModal(brand, std::nullopt); }, AddToppingGroupModal::kWidth, true);
  const std::optional<QVariantMap> group = co_await std::move(asking);
  if (!self || !group) co_return;
  // Unlike the option groups, nothing is written to the preference store here, so the scrolling
  // follows at once without another wait.
  state_.applyAddedToppingGroup(*group);
  refresh();
  glideToEnd(scroll_);
}

QCoro::Task<> AddProductModal::openEditToppingGroupModal(qsizetype position, QVariantMap group) {
  QPointer<AddProductModal> self(this);
  const QString brand = state_.brandId;
  auto asking =
      askGroup([brand, group] { return new AddToppingGroupModal(brand, group); }, AddToppingGroupModal::kWidth, false);
  const std::optional<QVariantMap> edited = co_await std::move(asking);
  if (!self || !edited) co_return;
  // As with the option groups, the tapped position and the original map go along with the edit,
  // and true means that the group was deleted.
  const bool deleted = state_.applyEditedToppingGroup(position, group, *edited);
  refresh();
  if (deleted) ::AppToast::success(this, QStringLiteral("ลบกลุ่มท็อปปิ้งเรียบร้อยแล้ว"));
}

void AddProductModal::paintEvent(QPaintEvent*) { paintEditorCard(this); }

}  // namespace qv::menu
