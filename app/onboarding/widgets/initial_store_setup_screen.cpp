/*
 * Shows the set-up page on which a new store enters its first dishes and its number of tables. The
 * screen keeps almost no data: its state object holds the items, the count and the submitting
 * flag, and each changed signal makes rebuild create the form and the bottom bar again from those
 * values. Buttons call the state or start a coroutine, so their effect comes back to the screen
 * through that signal. While a submission runs, a loading page stands in for the form. The skip
 * question and the product editor are modals whose results reach the state through callbacks set
 * here.
 */
#include "onboarding/widgets/initial_store_setup_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/add_product_modal.h"
#include "onboarding/onboarding_palette.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/cors_safe_network_image.h"
#include "ui/glyph_tile.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/colour_scale.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_loading.h"

namespace qv::onboarding {

namespace {

namespace form = ui::form;
using ui::colors::kBrandGreen;

// A card of the set-up page: white, rounded, its content column.
QFrame* setupCard(const QString& name) {
  // The layout is always a QVBoxLayout: the sections cast card->layout() back to that type without
  // a check, so another layout here would break them.
  auto* card = new QFrame;
  card->setObjectName(name);
  // The rule is tied to the object name because labels are QFrames too; a plain QFrame rule would
  // draw the border around each text in the card.
  card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %2; border-radius: 18px; }")
                          .arg(name, QColor::fromRgba(ui::scale::kSlate200).name()));
  auto* lay = new QVBoxLayout(card);
  lay->setContentsMargins(18, 16, 18, 18);
  lay->setSpacing(12);
  return card;
}

// All icon buttons share one size and look, so the delete button of a row and the plus and minus
// of the table section match. An empty tip means that no tooltip appears.
QPushButton* setupIconButton(const QString& name, ui::Glyph glyph, QRgb ink, const QString& tip) {
  auto* b = new QPushButton;
  b->setObjectName(name);
  b->setIcon(ui::glyphIcon(glyph, QColor::fromRgba(ink)));
  b->setFixedSize(36, 36);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                  "QPushButton:disabled { background: %3; }")
                       .arg(QColor(Qt::white).name(), QColor::fromRgba(ui::scale::kSlate200).name(),
                            QColor::fromRgba(ui::colors::kSlate100).name()));
  return b;
}

// The preset chips: a row that goes on to the next line when the card is
// too narrow for all of them.
class ChipFlow : public QLayout {
 public:
  // The margins are set to zero because arrange doesn't take them into account; the gap serves
  // both between chips and between lines.
  explicit ChipFlow(int gap) : gap_(gap) { setContentsMargins(0, 0, 0, 0); }
  // The layout owns its items, not the widgets in them: those belong to their parent widget. The
  // loop ends when takeAt finds nothing at position 0 and returns null.
  ~ChipFlow() override {
    while (QLayoutItem* it = takeAt(0)) delete it;
  }
  void addItem(QLayoutItem* item) override { items_ << item; }
  int count() const override { return int(items_.size()); }
  // value returns null for a position out of range, which is how Qt's own loops over a layout
  // learn that they have reached the end.
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return {}; }
  // Makes the parent layout ask heightForWidth, without which a second line of chips would get no
  // room.
  bool hasHeightForWidth() const override { return true; }
  // A trial run of the same arrangement that moves nothing, so the height asked for and the height
  // later used can't differ.
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  // The preferred size is all chips on one line: three chips 90 wide with a gap of 8 ask for 286.
  QSize sizeHint() const override {
    int w = 0, h = 0;
    for (QLayoutItem* it : items_) {
      w += it->sizeHint().width() + (w ? gap_ : 0);
      h = qMax(h, it->sizeHint().height());
    }
    return {w, h};
  }
  // Only the widest single chip is needed, so the card may shrink until each chip stands on a line
  // of its own.
  QSize minimumSize() const override {
    QSize s;
    for (QLayoutItem* it : items_) s = s.expandedTo(it->minimumSize());
    return s;
  }
  // The base call records the rectangle that geometry() reports; the chips themselves are placed
  // by arrange.
  void setGeometry(const QRect& r) override {
    QLayout::setGeometry(r);
    arrange(r, true);
  }

 private:
  // Places the items from left to right and returns the height used. With width 200, gap 8 and
  // three chips of 90 x 34, the first two start at 0 and 98; the third would start at 196 and end
  // at 286, so it goes to x 0, y 42, and the result is 76.
  int arrange(const QRect& r, bool place) const {
    int x = r.x(), y = r.y(), line = 0;
    for (QLayoutItem* it : items_) {
      const QSize s = it->sizeHint();
      // QRect::right() is one less than left plus width, hence the + 1. The first chip of a line
      // is never moved on, or a chip wider than the card would leave an empty line above it.
      if (x > r.x() && x + s.width() > r.right() + 1) {
        x = r.x();
        y += line + gap_;
        line = 0;
      }
      if (place) it->setGeometry(QRect(QPoint(x, y), s));
      x += s.width() + gap_;
      // A line is as high as its tallest chip, and the next line starts below that.
      line = qMax(line, s.height());
    }
    return y + line - r.y();
  }
  QList<QLayoutItem*> items_;
  int gap_;
};

// Replaces the whole page stack, so back from the POS doesn't return to the set-up. Without a
// global navigator nothing happens.
void openStorePos(const QString& brand) {
  if (Navigator* nav = Navigator::global())
    nav->replaceAll(buildScreen(QStringLiteral("PosScreen"), {{"brandId", brand}}), QStringLiteral("PosScreen"));
}

}  // namespace

// The description comes before the title in the parameters, though the title is shown above it;
// both are strings, so swapping them compiles without a warning.
QWidget* buildSkipFeatureRow(ui::Glyph glyph, QRgb tint, QRgb ink, const QString& description, const QString& title) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("skip_feature_row"));
  auto* tile = new ui::GlyphTile(glyph, 38, QColor::fromRgba(ink), QColor::fromRgba(tint), 10, 20);
  auto* t = form::label(title, {13.5, QFont::Bold, ui::colors::kSlate900}, nullptr, form::Fit::Wrap);
  auto* d = form::label(description, {12, QFont::Normal, ui::colors::kSlate500}, nullptr, form::Fit::Wrap);
  ui::hold(row, ui::row({ui::item(tile, 0, Qt::AlignTop), ui::item(ui::column({t, d}, 2), 1)}, 12,
                        QMargins(12, 10, 12, 10)));
  return row;
}

InitialStoreSetupScreen::InitialStoreSetupScreen(SetupInputs inputs, QWidget* parent)
    : QWidget(parent), state_(new InitialStoreSetupScreenState(std::move(inputs), this)) {
  setObjectName(QStringLiteral("InitialStoreSetupScreen"));
  // A child widget doesn't paint its palette's window colour by itself; this flag makes it fill
  // its ground.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor::fromRgba(palette::kSetupPage));
  setPalette(pal);
  state_->context = this;
  // The state asks its skip question through this callback and so needs no knowledge of dialogs.
  // If the screen has gone, the answer is empty, the same as for a dialog closed without a choice.
  state_->confirmSkip = [self = QPointer<InitialStoreSetupScreen>(this)]() -> QCoro::Task<std::optional<bool>> {
    if (!self) co_return std::nullopt;
    auto ask = self->askSkip();
    co_return co_await std::move(ask);
  };
  // Captures nothing of the screen, so the POS can also be opened after the screen was destroyed.
  state_->openPos = [](QString brand) { openStorePos(brand); };

  // App bar: back, title over the step line, skip.
  auto* back =
      setupIconButton(QStringLiteral("setup_back"), ui::Glyph::Back, ui::colors::kSlate900, QStringLiteral("ย้อนกลับ"));
  connect(back, &QPushButton::clicked, this, [this] { goBack(); });
  auto* title = form::label(kTitle, {17, QFont::Bold, ui::colors::kSlate900});
  auto* step = form::label(stepLine(), {12.5, QFont::Medium, kBrandGreen}, nullptr, form::Fit::OneLine);
  step->setObjectName(QStringLiteral("setup_step_line"));
  skip_ = new QToolButton;
  skip_->setObjectName(QStringLiteral("setup_skip"));
  skip_->setText(kSkipText);
  skip_->setIcon(ui::glyphIcon(ui::Glyph::ArrowForward, QColor::fromRgba(kBrandGreen)));
  skip_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  skip_->setCursor(Qt::PointingHandCursor);
  skip_->setStyleSheet(QStringLiteral("QToolButton { border: none; color: %1; font-weight: 600; padding: 6px 10px; }"
                                      "QToolButton:disabled { color: %2; }")
                           .arg(QColor::fromRgba(kBrandGreen).name(), QColor::fromRgba(ui::scale::kSlate400).name()));
  // The coroutine runs on without its caller waiting for it. The button is disabled in rebuild
  // while a submission is under way.
  connect(skip_, &QToolButton::clicked, this, [self = QPointer<InitialStoreSetupScreen>(this)] {
    if (self) startDetached(self->state_->skipToPos());
  });
  auto* bar = ui::hold(new QWidget,
                       ui::row({back, ui::item(ui::column({title, step}, 1), 1), skip_}, 12, QMargins(12, 10, 12, 10)));
  bar->setObjectName(QStringLiteral("setup_app_bar"));
  bar->setAutoFillBackground(true);
  QPalette barPal = bar->palette();
  barPal.setColor(QPalette::Window, Qt::white);
  bar->setPalette(barPal);

  // The order of the pages counts: rebuild selects the form as index 0 and the loading view as
  // index 1.
  body_ = new QStackedWidget;
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("setup_scroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->verticalScrollBar()->setStyleSheet(ui::thinScrollBarSheet());
  scroll_->viewport()->setAutoFillBackground(true);
  // The viewport paints its own ground, so it gets the page's palette too; otherwise the area
  // around the form could differ in colour from the page.
  scroll_->viewport()->setPalette(pal);
  auto* formPage = new QWidget;
  ui::hold(formPage, ui::column({ui::item(scroll_, 1)}, 0));
  body_->addWidget(formPage);
  auto* loadingPage = new QWidget;
  loading_ = new ui::ZarvoPosLoading(state_->progressMessage, false);
  loading_->setObjectName(QStringLiteral("setup_loading"));
  ui::hold(loadingPage, ui::column({ui::stretch(), ui::item(loading_, 0, Qt::AlignCenter), ui::stretch()}));
  body_->addWidget(loadingPage);

  auto* root = ui::column({bar, ui::item(body_, 1)}, 0);
  // The layout has to be in place before the first rebuild, which adds the bottom bar through
  // layout().
  setLayout(root);
  connect(state_, &InitialStoreSetupScreenState::changed, this, [this] { rebuild(); });
  rebuild();
}

// Tells the state that its screen is going, before the base destructors take the widgets apart.
InitialStoreSetupScreen::~InitialStoreSetupScreen() {
  if (state_) state_->setMounted(false);
}

// A widget gets a show event each time it becomes visible again, so the flag limits the session
// read to the first one.
void InitialStoreSetupScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (started_) return;
  started_ = true;
  startDetached(state_->initSessionData());
}

// Read once, when the app bar is built; rebuild doesn't renew this line. A missing or blank shop
// name gives the general wording for "your shop".
QString InitialStoreSetupScreen::stepLine() const {
  const QString shop = state_->inputs().shopName.value_or(QString()).trimmed();
  return QStringLiteral("ขั้นตอนที่ 2/2: อาหาร & โต๊ะ • ") + (shop.isEmpty() ? QStringLiteral("ร้านของคุณ") : shop);
}

// Runs on every change of the state. During a submission it only updates the message and switches
// the page; in the other case it replaces the form and the bottom bar completely, so no widget has
// to be kept in step with the data by hand.
void InitialStoreSetupScreen::rebuild() {
  skip_->setEnabled(!state_->submitting);
  if (state_->submitting) {
    if (auto* l = qobject_cast<ui::ZarvoPosLoading*>(loading_)) l->setMessage(state_->progressMessage);
    body_->setCurrentIndex(1);
    // The bar lies outside the page stack and would stay visible under the loading view if it
    // weren't hidden here. It is null until the first form has been built.
    if (bottom_) bottom_->hide();
    return;
  }
  body_->setCurrentIndex(0);
  // Taken before the old form is removed, as the scroll bar loses its position with it. Without
  // this, adding a dish or changing the tables would throw the user back to the top.
  const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("setup_form"));
  // On a wide window the form stops growing at 680 pixels, and the stretches on both sides keep it
  // in the middle.
  column->setMaximumWidth(680);
  ui::hold(column, ui::column({buildStepBanner(), buildProductsSection(), buildTableSection(), ui::stretch()}, 14,
                              QMargins(16, 16, 16, 24)));
  auto* centre = ui::hold(new QWidget, ui::row({ui::stretch(), ui::item(column, 100), ui::stretch()}, 0));
  // The old form may hold the button whose click led here: it goes later.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  // setWidget deletes a widget the area still holds at once. That is why the old form was taken
  // out first and left to deleteLater.
  scroll_->setWidget(centre);
  form_ = column;
  if (scroll_->verticalScrollBar()) scroll_->verticalScrollBar()->setValue(scrolled);
  QWidget* next = buildBottomBar();
  // The first run appends the bar below the page stack. Later runs put the new bar in the old
  // one's place in the layout.
  if (bottom_) {
    layout()->replaceWidget(bottom_, next);
    bottom_->hide();
    bottom_->setParent(nullptr);
    bottom_->deleteLater();
  } else {
    layout()->addWidget(next);
  }
  // A layout shows a widget added to a visible page only on a later turn of
  // the event loop; the bar would be missing, and the form stretched over
  // its place, until then.
  next->show();
  bottom_ = next;
}

// Its texts are fixed and read nothing from the state; it is built anew only because it is part of
// the form.
QWidget* InitialStoreSetupScreen::buildStepBanner() {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("setup_step_banner"));
  card->setStyleSheet(
      QStringLiteral("QFrame#setup_step_banner { background: %1; border: 1px solid %2; "
                     "border-radius: 16px; }")
          .arg(QColor::fromRgba(ui::scale::kGreen50).name(), QColor::fromRgba(ui::scale::kGreen200).name()));
  // The glyph colour comes first and the ground second: white on green here, the reverse of the
  // pale tiles in the cards below.
  auto* icon = new ui::GlyphTile(ui::Glyph::Menu, 40, Qt::white, QColor::fromRgba(kBrandGreen), 12, 20);
  auto* title = form::label(QStringLiteral("ตั้งค่าเมนูอาหารและโต๊ะเริ่มต้น"), {15, QFont::Bold, ui::scale::kGreen900});
  auto* text = form::label(QStringLiteral("เพิ่มรายการอาหารอย่างน้อย 1 รายการ และกำหนดจำนวนโต๊ะ เพื่อพร้อมขายบน POS ทันที"),
                           {12.5, QFont::Normal, ui::scale::kSlate700}, nullptr, form::Fit::Wrap);
  ui::hold(card, ui::row({ui::item(icon, 0, Qt::AlignTop), ui::item(ui::column({title, text}, 2), 1)}, 12,
                         QMargins(16, 14, 16, 14)));
  return card;
}

// Has two shapes: an empty menu shows a dashed box with a second add button and returns early, and
// a filled one shows the count and one row per dish.
QWidget* InitialStoreSetupScreen::buildProductsSection() {
  QFrame* card = setupCard(QStringLiteral("setup_products_card"));
  auto* lay = static_cast<QVBoxLayout*>(card->layout());
  auto* icon = new ui::GlyphTile(ui::Glyph::Restaurant, 36, QColor::fromRgba(ui::scale::kAmber500),
                                 QColor::fromRgba(ui::scale::kAmber100), 10, 18);
  auto* title = form::label(QStringLiteral("เมนูอาหารในร้าน *"), {15, QFont::Bold, ui::colors::kSlate900});
  // Wraps beside the button on a narrow window rather than widening the page.
  auto* hint = form::label(QStringLiteral("อย่างน้อย 1 รายการเพื่อเปิดใช้งานระบบ"),
                           {12, QFont::Normal, ui::colors::kSlate500}, nullptr, form::Fit::Wrap);
  form::ButtonLook addLook = form::filled(kBrandGreen);
  addLook.icon = ui::Glyph::Plus;
  addLook.height = 38;
  auto* add = form::button(QStringLiteral("เพิ่มอาหาร"), addLook);
  add->setObjectName(QStringLiteral("setup_add_product"));
  // The modal outlives the click, so opening it runs as a detached coroutine. The pointer is
  // checked because the handler holds the screen only weakly.
  connect(add, &QPushButton::clicked, this, [self = QPointer<InitialStoreSetupScreen>(this)] {
    if (self) startDetached(self->openAddProductModal());
  });
  lay->addLayout(ui::row({icon, ui::item(ui::column({title, hint}, 1), 1), add}, 10));
  // A reference into the state, not a copy. It is used only while the section is being built, and
  // nothing here changes the list.
  const QList<QVariantMap>& items = state_->menuItems;
  if (items.isEmpty()) {
    auto* empty = new QFrame;
    empty->setObjectName(QStringLiteral("setup_empty_menu"));
    empty->setStyleSheet(
        QStringLiteral("QFrame#setup_empty_menu { background: %1; border: 1px dashed %2; "
                       "border-radius: 14px; }")
            .arg(QColor::fromRgba(ui::scale::kAmber50).name(), QColor::fromRgba(ui::scale::kAmber200).name()));
    auto* meal = new ui::GlyphTile(ui::Glyph::Restaurant, 44, QColor::fromRgba(ui::scale::kAmber500),
                                   QColor::fromRgba(ui::scale::kAmber100), -1, 22);
    auto* head = form::label(kEmptyMenu, {14, QFont::Bold, ui::scale::kAmber800});
    auto* text = form::label(QStringLiteral("กดปุ่ม \"เพิ่มอาหาร\" ด้านบน เพื่อสร้างเมนูแรกของร้าน"),
                             {12, QFont::Normal, ui::scale::kAmber800}, nullptr, form::Fit::Wrap);
    text->setAlignment(Qt::AlignCenter);
    form::ButtonLook look = form::outlined(ui::scale::kAmber800, ui::scale::kAmber500);
    look.icon = ui::Glyph::Plus;
    look.height = 38;
    auto* again = form::button(QStringLiteral("คลิกที่นี่เพื่อเพิ่มเมนูอาหาร"), look);
    again->setObjectName(QStringLiteral("setup_empty_add"));
    connect(again, &QPushButton::clicked, this, [self = QPointer<InitialStoreSetupScreen>(this)] {
      if (self) startDetached(self->openAddProductModal());
    });
    // The hint takes the box's width (its lines are centred): a wrapped label
    // placed by alignment keeps its one-line height and loses its second line.
    ui::hold(empty, ui::column({ui::item(meal, 0, Qt::AlignHCenter), ui::item(head, 0, Qt::AlignHCenter), text,
                                ui::item(again, 0, Qt::AlignHCenter)},
                               8, QMargins(16, 18, 16, 18)));
    lay->addWidget(empty);
    return card;
  }
  auto* tag = form::pill(QStringLiteral("✓ เพิ่มแล้ว %1 รายการ (พร้อมใช้งาน)").arg(items.size()), kBrandGreen,
                         ui::colors::kBrandGreenPale);
  tag->setObjectName(QStringLiteral("setup_menu_count"));
  lay->addWidget(tag, 0, Qt::AlignLeft);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(8);
  // Each row is given its position in the list, which its delete button uses later.
  for (qsizetype i = 0; i < items.size(); ++i) rows->addWidget(buildMenuRow(i, items[i]));
  // The rows get their parent here: adding a layout to one that is already installed hands its
  // widgets to the card.
  lay->addLayout(rows);
  return card;
}

// Builds one dish from a loose map in which any field may be missing, so name, picture, category
// and price each have a fallback.
QWidget* InitialStoreSetupScreen::buildMenuRow(qsizetype index, const QVariantMap& item) {
  auto* row = new QFrame;
  row->setObjectName(QStringLiteral("setup_item_row"));
  row->setStyleSheet(
      QStringLiteral("QFrame#setup_item_row { background: %1; border: 1px solid %2; border-radius: 12px; }")
          .arg(QColor::fromRgba(ui::scale::kSlate50).name(), QColor::fromRgba(ui::scale::kSlate200).name()));
  auto* food = new ui::GlyphTile(ui::Glyph::Restaurant, 40, QColor::fromRgba(ui::scale::kSlate400),
                                 QColor::fromRgba(ui::colors::kSlate100), 10, 20);
  QWidget* picture = food;
  // An empty link means there is no picture to load, and the plain dish tile is used as it is.
  const QString link = state_->resolveImageUrl(item.value("image_name"));
  if (!link.isEmpty()) {
    // The tile is handed to the image widget along with the link, so only the image goes into the
    // row's layout.
    auto* image = ui::corsSafeNetworkImage(food, link);
    image->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
    image->setCornerRadius(10);
    image->setFixedSize(40, 40);
    image->setObjectName(QStringLiteral("setup_item_picture"));
    picture = image;
  }
  const QString name =
      read::text(item.value("name")).isEmpty() ? QStringLiteral("ไม่มีชื่อ") : read::text(item.value("name"));
  auto* title = form::label(name, {14, QFont::DemiBold, ui::colors::kSlate900}, nullptr, form::Fit::OneLine);
  title->setObjectName(QStringLiteral("setup_item_name"));
  // The category is searched for in three places, and the first that isn't blank wins: the item's
  // category_name, its category, then the name the state finds for category_id.
  QString category = read::trimmed(item.value("category_name"));
  if (category.isEmpty()) category = read::trimmed(item.value("category"));
  if (category.isEmpty()) category = state_->getCategoryName(item.value("category_id"));
  // Rounded to whole baht for display only: 59.9 reads "฿60" and the item keeps its value. A
  // missing or unreadable price reads "฿0".
  const QString price = QStringLiteral("฿") + QString::number(read::numberOr(item.value("price"), 0), 'f', 0);
  // The separator is added only with a category, so the tag reads "Drinks • ฿60" or just "฿60".
  auto* tag = form::pill((category.isEmpty() ? QString() : category + QStringLiteral(" • ")) + price,
                         ui::colors::kSlate500, ui::colors::kSlate100, nullptr, {11, QFont::Medium});
  tag->setObjectName(QStringLiteral("setup_item_tag"));
  auto* del = setupIconButton(QStringLiteral("setup_item_delete"), ui::Glyph::Delete, ui::colors::kError,
                              QStringLiteral("ลบรายการนี้"));
  // The index holds for this build of the list only. With rows 0, 1 and 2, deleting 1 makes the
  // last dish number 1, and its button must be made again, which rebuild does on the state's
  // changed signal.
  connect(del, &QPushButton::clicked, this, [self = QPointer<InitialStoreSetupScreen>(this), index] {
    if (self) self->state_->removeMenuItem(index);
  });
  ui::hold(row, ui::row({picture, ui::item(ui::column({title, ui::item(tag, 0, Qt::AlignLeft)}, 3), 1), del}, 10,
                        QMargins(10, 8, 10, 8)));
  return row;
}

// Offers three ways to the same count, namely minus, plus and the presets. All go through the
// state's setTableCount, and the number shown is the one read from the state at the next build.
QWidget* InitialStoreSetupScreen::buildTableSection() {
  QFrame* card = setupCard(QStringLiteral("setup_tables_card"));
  auto* lay = static_cast<QVBoxLayout*>(card->layout());
  auto* icon = new ui::GlyphTile(ui::Glyph::Table, 36, QColor::fromRgba(ui::scale::kBlue600),
                                 QColor::fromRgba(ui::scale::kBlue100), 10, 18);
  auto* title = form::label(QStringLiteral("จำนวนโต๊ะในร้าน"), {15, QFont::Bold, ui::colors::kSlate900});
  auto* hint = form::label(QStringLiteral("ระบบจะสร้างรหัสโต๊ะ T-01 ถึง T-XX ให้โดยอัตโนมัติ"),
                           {12, QFont::Normal, ui::colors::kSlate500}, nullptr, form::Fit::Wrap);
  lay->addLayout(ui::row({icon, ui::item(ui::column({title, hint}, 1), 1)}, 10));
  const int count = state_->tableCount;
  auto* minus = setupIconButton(QStringLiteral("setup_table_minus"), ui::Glyph::Minus, ui::colors::kSlate900, {});
  // The limits show as disabled buttons: minus at one table, plus at kMaxSetupTables.
  minus->setEnabled(count > 1);
  connect(minus, &QPushButton::clicked, this, [self = QPointer<InitialStoreSetupScreen>(this)] {
    // Reads the count at the time of the click instead of using the one from the build, and checks
    // the lower limit again, so two quick clicks at 2 can't lead to 0.
    if (self && self->state_->tableCount > 1) self->state_->setTableCount(self->state_->tableCount - 1);
  });
  auto* plus = setupIconButton(QStringLiteral("setup_table_plus"), ui::Glyph::Plus, ui::colors::kSlate900, {});
  plus->setEnabled(count < kMaxSetupTables);
  connect(plus, &QPushButton::clicked, this, [self = QPointer<InitialStoreSetupScreen>(this)] {
    if (self) self->state_->setTableCount(self->state_->tableCount + 1);
  });
  auto* shown = form::label(QStringLiteral("%1 โต๊ะ").arg(count), {16, QFont::Bold, kBrandGreen});
  shown->setObjectName(QStringLiteral("setup_table_count"));
  // A fixed least width keeps the two buttons from shifting when the number gains a digit.
  shown->setMinimumWidth(72);
  shown->setAlignment(Qt::AlignCenter);
  lay->addLayout(ui::row({form::label(QStringLiteral("จำนวนโต๊ะเริ่มต้น:"), {13.5, QFont::Medium, ui::scale::kSlate700}),
                          ui::stretch(), minus, shown, plus},
                         8));
  auto* chips = new ChipFlow(8);
  for (int preset : kPresets) {
    // A count that isn't among the presets leaves all chips unmarked; 11 reached with plus is an
    // example if only 10 is offered.
    const bool selected = preset == count;
    form::ButtonLook look = selected ? form::outlined(kBrandGreen, kBrandGreen)
                                     : form::outlined(ui::scale::kSlate700, ui::scale::kSlate200);
    if (selected) look.ground = ui::scale::kGreen50;
    look.height = 34;
    look.radius = 17;
    auto* chip = form::button(QStringLiteral("%1 โต๊ะ").arg(preset), look);
    chip->setObjectName(QStringLiteral("setup_preset_%1").arg(preset));
    // The mark is set from the count at each build, and the chips aren't grouped, so the state
    // alone decides which one is marked.
    chip->setCheckable(true);
    chip->setChecked(selected);
    connect(chip, &QPushButton::clicked, this, [self = QPointer<InitialStoreSetupScreen>(this), preset] {
      if (self) self->state_->setTableCount(preset);
    });
    chips->addWidget(chip);
  }
  // The chips have no parent until this call, which hands them to the card by walking the flow's
  // count and itemAt.
  lay->addLayout(chips);
  return card;
}

// Sums up the choice and holds the save button. It is made again with each form because its text
// and colours depend on the number of dishes.
QWidget* InitialStoreSetupScreen::buildBottomBar() {
  auto* bar = new QFrame;
  bar->setObjectName(QStringLiteral("setup_bottom_bar"));
  bar->setStyleSheet(QStringLiteral("QFrame#setup_bottom_bar { background: white; border-top: 1px solid %1; }")
                         .arg(QColor::fromRgba(ui::scale::kSlate200).name()));
  const qsizetype items = state_->menuItems.size();
  auto* summary = form::label(QStringLiteral("เมนู %1 รายการ • โต๊ะ %2 โต๊ะ").arg(items).arg(state_->tableCount),
                              {14, QFont::Bold, ui::colors::kSlate900}, nullptr, form::Fit::OneLine);
  summary->setObjectName(QStringLiteral("setup_summary"));
  auto* status =
      form::label(items > 0 ? kReady : kNeedMenu, {12, QFont::Medium, items > 0 ? kBrandGreen : ui::colors::kWarning});
  status->setObjectName(QStringLiteral("setup_status"));
  // Without a dish the button turns grey but stays clickable, so a click still reaches
  // submitSetup; the line beside it names what is missing.
  form::ButtonLook look = items > 0 ? form::filled(kBrandGreen) : form::filled(ui::scale::kSlate400);
  look.icon = ui::Glyph::CheckCircle;
  look.height = 46;
  auto* save = form::button(kSaveText, look);
  save->setObjectName(QStringLiteral("setup_save"));
  // The submitting flag is tested at the click as well, so a second click during a running
  // submission doesn't start another.
  connect(save, &QPushButton::clicked, this, [self = QPointer<InitialStoreSetupScreen>(this)] {
    if (self && !self->state_->submitting) startDetached(self->state_->submitSetup());
  });
  ui::hold(bar, ui::row({ui::item(ui::column({summary, status}, 2), 1), save}, 12, QMargins(16, 10, 16, 12)));
  return bar;
}

// Opens the product editor with copies of the current categories and waits until it closes. New
// dishes arrive through onSave, not through the modal's result.
QCoro::Task<> InitialStoreSetupScreen::openAddProductModal() {
  QPointer<InitialStoreSetupScreen> self(this);
  menu::AddProductModal::Params p;
  p.categories = state_->categories;
  p.brandId = state_->editorBrandId();
  // The first category is preselected if it has an id, given as text whatever type the id has in
  // the map.
  if (!state_->categories.isEmpty() && !read::absent(state_->categories.first().value("id")))
    p.preselectedCategoryId = read::text(state_->categories.first().value("id"));
  // The callbacks hold the state weakly instead of the screen, as the editor may call them after
  // this page has been torn down.
  QPointer<InitialStoreSetupScreenState> state = state_;
  // The returned bool tells the editor whether the dish was taken: false when the state no longer
  // exists, true after it was added.
  p.onSave = [state](QVariantMap product) -> QCoro::Task<bool> {
    if (!state) co_return false;
    // addMenuItem may lead to a rebuild of the form while the editor is still open. The toast is
    // therefore tied to the state's context, the screen, and not to a widget of the form.
    state->addMenuItem(product);
    AppToast::success(state->context,
                      QStringLiteral("เพิ่มเมนู \"%1\" เรียบร้อยแล้ว").arg(read::text(product.value("name"))));
    co_return true;
  };
  p.onCategoryAdded = [state](QVariantMap category) {
    if (state) state->addCategory(category);
  };
  auto shown = menu::AddProductModal::open(this, std::move(p));
  co_await std::move(shown);
}

// Has three answers: true for the confirm button, false for the stay and close buttons, and an
// empty value when the dialog ends without any of them. No member is read after the wait, so the
// screen may be gone by then.
QCoro::Task<std::optional<bool>> InitialStoreSetupScreen::askSkip() {
  ui::ResponsiveModalOptions options;
  options.asDialog = true;
  auto shown = ui::showResponsiveModal(
      this,
      [] {
        // The box is created inside the builder, and the buttons get it by value: finish needs it
        // to find the dialog that is to be closed with the given answer.
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("setup_skip_dialog"));
        box->setStyleSheet(QStringLiteral("QFrame#setup_skip_dialog { background: white; border-radius: 24px; "
                                          "border: 1px solid %1; }")
                               .arg(QColor::fromRgba(ui::scale::kSlate200).name()));
        form::HeaderLook headLook;
        headLook.title = {17, QFont::Bold, ui::colors::kSlate900};
        headLook.subtitle = {12.5, QFont::Normal, ui::colors::kSlate500};
        headLook.titleFit = headLook.subtitleFit = form::Fit::Wrap;
        headLook.spacing = 12;
        headLook.textSpacing = 2;
        headLook.closeSize = 32;
        headLook.closeGround = 0;
        const form::Header head = form::header(
            box, form::glyphMark(ui::Glyph::ArrowForward, ui::scale::kWhite, ui::scale::kEmerald600, 48, 14, 24),
            kSkipTitle, QStringLiteral("เข้าสู่หน้าขาย (POS) ทันทีโดยไม่ต้องเพิ่มอาหารตอนนี้"), headLook,
            QStringLiteral("skip_close"));
        QPushButton* close = head.close;
        // Drops the button's own cursor, so it takes over that of the dialog around it.
        close->unsetCursor();
        QObject::connect(close, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box, false); });
        auto* features = new QFrame;
        features->setObjectName(QStringLiteral("skip_features"));
        features->setStyleSheet(QStringLiteral("QFrame#skip_features { background: %1; border-radius: 14px; }")
                                    .arg(QColor::fromRgba(ui::scale::kSlate50).name()));
        // The three rows are fixed texts about what skipping brings: ten tables, dishes added
        // later, and a set-up that counts as done.
        ui::hold(features,
                 ui::column(
                     {buildSkipFeatureRow(ui::Glyph::Table, ui::scale::kBlue100, ui::scale::kBlue600,
                                          QStringLiteral("ระบบจะสร้างโต๊ะ T-01 ถึง T-10 เพื่อให้พร้อมเปิดโต๊ะและรับออเดอร์ได้ทันที"),
                                          QStringLiteral("สร้างโต๊ะเริ่มต้น 10 โต๊ะให้อัตโนมัติ")),
                      buildSkipFeatureRow(
                          ui::Glyph::Restaurant, ui::scale::kAmber100, ui::scale::kAmber500,
                          QStringLiteral("คุณสามารถเข้าไปสร้างหมวดหมู่และเพิ่มเมนูอาหารในแถบ \"จัดการอาหาร\" ได้ในภายหลัง"),
                          QStringLiteral("เพิ่มเมนูอาหารภายหลังได้ตลอดเวลา")),
                      buildSkipFeatureRow(
                          ui::Glyph::CheckCircle, ui::colors::kBrandGreenPale, kBrandGreen,
                          QStringLiteral("ระบบจะบันทึกสถานะลงฐานข้อมูล เปิดแอปครั้งถัดไปจะเข้าสู่หน้า POS โดยตรง ไม่ต้องผ่านหน้านี้อีก"),
                          QStringLiteral("บันทึกสถานะเสร็จสิ้นถาวร"))},
                     0));
        auto* stay = form::button(kSkipBack, form::outlined(ui::scale::kSlate700, ui::scale::kSlate300));
        stay->setObjectName(QStringLiteral("skip_stay"));
        // Gives the same answer as the close mark in the header, so both ways of staying look
        // alike to the caller.
        QObject::connect(stay, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box, false); });
        form::ButtonLook go = form::filled(kBrandGreen);
        go.icon = ui::Glyph::ArrowForward;
        auto* confirm = form::button(kSkipConfirm, go);
        confirm->setObjectName(QStringLiteral("skip_confirm"));
        QObject::connect(confirm, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box, true); });
        ui::hold(box, ui::column({head.layout, features, ui::row({ui::item(stay, 1), ui::item(confirm, 1)}, 10)}, 16,
                                 QMargins(22, 22, 22, 22)));
        return box;
      },
      460, options);
  const QVariant answer = co_await std::move(shown);
  // A dialog that ended without finish yields no usable value. It is kept apart from false so that
  // the state can tell a dismissal from a refusal.
  if (!answer.isValid() || answer.isNull()) co_return std::nullopt;
  co_return answer.toBool();
}

// First tries to close just this page. Only if the navigator can't pop it, for instance as there
// is nothing beneath, is the POS opened in its place.
void InitialStoreSetupScreen::goBack() {
  Navigator* nav = Navigator::global();
  if (!nav || nav->popPageOf(this)) return;
  // A missing or blank brand falls back to kPreviewBrand, so the POS is never opened with an empty
  // id.
  const QString brand = state_->brandId.value_or(QString()).trimmed();
  // Nothing is sent or stored: the next start opens the set-up again.
  openStorePos(brand.isEmpty() ? kPreviewBrand : brand);
}

}  // namespace qv::onboarding
