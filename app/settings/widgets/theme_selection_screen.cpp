/*
 * Shows the store's themes as cards and lets the owner switch to another one. The state object
 * supplies the visible list, the categories and the current mode; its changed signal leads to
 * redraw(), which picks the page to show and has the grid rebuild its cards. A tap runs the other
 * way: the card calls back into the grid, the grid emits the card's position, and choose() looks
 * that position up in the visible list, asks in a dialog and hands the theme to the state. A
 * position has meaning only against the list the cards were built from, so a changed list has to
 * be followed by a redraw.
 */
#include "settings/widgets/theme_selection_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "settings/theme_selection_screen_state.h"
#include "settings/widgets/iphone_mockup.h"
#include "ui/colour_scale.h"
#include "settings/widgets/store_settings_parts.h"
#include "ui/app_toast.h"
#include "ui/glyph_tile.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/page_frame.h"
#include "ui/zarvopos_loading.h"
#include "ui/zarvopos_page_header.h"

namespace qv {

using ui::Glyph;
using ThemeState = ThemeSelectionScreenState;

namespace {

// One theme: the phone, its name and the in-use or choose label (painted
// here, so a grid of many cards builds quickly); the whole card takes the tap.
class ThemeCard : public QWidget {
 public:
  ThemeCard(const ShopTheme& theme, const QString& link, bool inUse, std::function<void()> onTap)
      : onTap_(std::move(onTap)), name_(theme.displayName()), inUse_(inUse) {
    setObjectName(QStringLiteral("theme_card_") + theme.id);
    setProperty("inUse", inUse);
    setCursor(Qt::PointingHandCursor);
    phone_ = new IphoneMockup(link, inUse, this);
    phone_->setObjectName(QStringLiteral("theme_phone"));
    // Otherwise the phone, which covers the upper part of the card, would be the target of the
    // mouse events instead of the card.
    phone_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QString stateText() const { return inUse_ ? ThemeSelectionScreen::kInUse : ThemeSelectionScreen::kChoose; }

 protected:
  // The phone is 0.48 times as wide as it is high, so a card 120 wide gets a phone 250 high.
  // paintEvent() computes the same height to place the texts below it; the two must change
  // together.
  void resizeEvent(QResizeEvent*) override { phone_->setGeometry(0, 0, width(), int(width() / 0.48)); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int phoneH = int(width() / 0.48);
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ui::color(ui::colors::kSlate900));
    const QRect nameBox(0, phoneH + 5, width(), 16);
    p.drawText(nameBox, Qt::AlignCenter, QFontMetrics(f).elidedText(name_, Qt::ElideRight, width()));
    // The label: in use (green, a check) or choose (white, grey border).
    QFont lf = font();
    lf.setPixelSize(11);
    lf.setWeight(QFont::DemiBold);
    p.setFont(lf);
    const QString text = stateText();
    const int textW = QFontMetrics(lf).horizontalAdvance(text);
    // 34 is the room around the text: 9 before the mark, 12 for the mark, 4 between mark and text,
    // and 9 at the end. A text 60 wide gives a pill of 94; a narrower card caps it at the card's
    // width.
    const int w = qMin(width(), textW + 34);
    const QRectF pill((width() - w) / 2.0, phoneH + 26, w, 20);
    p.setPen(inUse_ ? Qt::NoPen : QPen(QColor::fromRgba(ui::scale::kSlate300), 1));
    p.setBrush(inUse_ ? ui::color(ui::colors::kBrandGreen) : QColor(Qt::white));
    // The border is drawn centred on the path, so the half-pixel inset keeps its 1 px inside the
    // pill's box.
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QColor ink = inUse_ ? QColor(Qt::white) : ui::color(ui::colors::kSlate800);
    const QRectF mark(pill.left() + 9, pill.center().y() - 6, 12, 12);
    if (inUse_) {
      ui::paintGlyph(p, mark, Glyph::CheckCircle, ink);
    } else {
      // A finger's tap: a dot in a ring.
      p.setPen(QPen(ink, 1.4));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(mark.adjusted(1, 1, -1, -1));
      p.setBrush(ink);
      p.drawEllipse(QRectF(mark.center() - QPointF(2, 2), QSizeF(4, 4)));
    }
    p.setPen(ink);
    p.drawText(QRectF(mark.right() + 4, pill.top(), textW + 2, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Letting go outside the card, after dragging off it, does not count as a tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
  QString name_;
  bool inUse_;
  IphoneMockup* phone_;
};

// Builds the question for choose() and returns the scroll area that owns it. The buttons end the
// modal through the inner frame with false or true; room caps the minimum height the dialog asks
// for.
QWidget* themeConfirmDialog(const ShopTheme& theme, const QString& link, int room) {
  auto* w = new QFrame;
  w->setObjectName("theme_confirm_dialog");
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet("#theme_confirm_dialog{background:white;border-radius:20px;}");
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(20, 20, 20, 18);
  col->setSpacing(12);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(new ui::GlyphTile(Glyph::Sparkles, 40, Qt::white, ui::color(ui::colors::kBrandGreen), 12, 22));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(ui::form::label(ThemeSelectionScreen::kConfirmTitle, {16, QFont::Bold, ui::colors::kSlate900}));
  texts->addWidget(ui::form::label(theme.displayName(), {12, QFont::Normal, ui::colors::kSlate500}, nullptr,
                                   ui::form::Fit::OneLine));
  head->addLayout(texts, 1);
  col->addLayout(head);
  if (!link.isEmpty()) {
    auto* frame = new QFrame;
    frame->setObjectName("theme_confirm_frame");
    frame->setStyleSheet(
        QStringLiteral("#theme_confirm_frame{background:%1;border-radius:16px;}").arg(ui::css(ui::scale::kSlate50)));
    auto* fl = new QVBoxLayout(frame);
    fl->setContentsMargins(12, 12, 12, 12);
    auto* phone = new IphoneMockup(link, false);
    phone->setObjectName("theme_confirm_phone");
    // The cards' ratio again: 100.8 is cut to 100, so the phone is 100 by 210.
    phone->setFixedSize(int(210 * 0.48), 210);
    fl->addWidget(phone, 0, Qt::AlignCenter);
    col->addWidget(frame);
  }
  auto* question = ui::form::label(QStringLiteral("คุณต้องการเปลี่ยนไปใช้ธีม \"") + theme.displayName() +
                                       QStringLiteral("\" สำหรับแสดงผลบนมือถือของลูกค้าใช่หรือไม่?"),
                                   {14, QFont::Normal, ui::scale::kSlate700}, nullptr, ui::form::Fit::Wrap);
  question->setAlignment(Qt::AlignCenter);
  col->addWidget(question);
  auto* cancel =
      ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::colors::kSlate500, ui::scale::kSlate300));
  cancel->setObjectName("theme_confirm_cancel");
  auto* ok = ui::form::button(ThemeSelectionScreen::kConfirmButton, ui::form::filled(ui::colors::kBrandGreen));
  ok->setObjectName("theme_confirm_ok");
  QObject::connect(cancel, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w, false); });
  QObject::connect(ok, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w, true); });
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(cancel, 1);
  row->addWidget(ok, 1);
  col->addLayout(row);
  // Scrolls when the window is short of room.
  auto* scroll = new QScrollArea;
  scroll->setObjectName("theme_confirm_scroll");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(w);
  scroll->setStyleSheet("#theme_confirm_scroll{background:transparent;}");
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A content 420 high with a room of 500 asks for 420 and shows whole; with a room of 300 it asks
  // for 300 and the rest is reached by scrolling.
  scroll->setMinimumHeight(qMin(w->sizeHint().height(), room));
  return scroll;
}

}  // namespace

// ------------------------------------------------------------------ grid

ThemeGridView::ThemeGridView(ThemeState* state, QWidget* parent) : QWidget(parent), state_(state) {
  QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The number of columns, and with it the number of rows, follows the width, so a layout has to
  // ask heightForWidth() for the height.
  p.setHeightForWidth(true);
  setSizePolicy(p);
}

// Replaces the cards with new ones for the visible themes. The old ones disappear at once but are
// deleted later, so a card whose tap handler is still running would not be destroyed under it.
void ThemeGridView::rebuild() {
  for (QWidget* old : cards_) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  cards_.clear();
  const QList<ShopTheme> shown = state_->visibleThemes();
  for (int i = 0; i < shown.size(); ++i) {
    const ShopTheme& t = shown[i];
    auto* card =
        new ThemeCard(t, state_->pictureLinkOf(t), t.themeMode() == state_->currentMode, [this, i] { emit chosen(i); });
    card->setParent(this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    card->show();
    cards_ << card;
  }
  // New cards have no geometry yet, and a resize event comes only when the grid's own size
  // changes.
  place();
  updateGeometry();
}

// Rounds the rows up: 7 cards in 3 columns give (7 + 2) / 3 = 3 rows. With cards 300 high and a
// spacing of 16 that is 2 + 900 + 32 + 28 = 962. The 2 is the top margin place() uses, the 28 is
// left below the last row. gridFor() must give at least one column.
int ThemeGridView::heightForWidth(int width) const {
  const ThemeGrid g = ThemeState::gridFor(width);
  const int rows = (int(cards_.size()) + g.columns - 1) / g.columns;
  if (rows == 0) return 0;
  return 2 + rows * int(g.cardHeight(width)) + (rows - 1) * g.verticalSpacing + 28;
}

void ThemeGridView::resizeEvent(QResizeEvent*) { place(); }

void ThemeGridView::place() {
  const double W = width();
  const ThemeGrid g = ThemeState::gridFor(W);
  columns_ = g.columns;
  const double cw = g.cardWidth(W), ch = g.cardHeight(W);
  for (int i = 0; i < cards_.size(); ++i) {
    const int r = i / g.columns, c = i % g.columns;
    // Card 7 in 3 columns is in row 2, column 1: with cards 200 by 420 and spacings of 16 and 20
    // it sits at x 236, y 882. Rounding down comes last, so fractions do not add up from card to
    // card.
    cards_[i]->setGeometry(int(20 + c * (cw + g.horizontalSpacing)), int(2 + r * (ch + g.verticalSpacing)), int(cw),
                           int(ch));
  }
  // Keeps the grid from being squeezed below its rows. If this causes another resize, the same
  // width gives the same minimum, so the calls settle.
  setMinimumHeight(heightForWidth(int(W)));
}

// ---------------------------------------------------------------- screen

ThemeSelectionScreen::ThemeSelectionScreen(QWidget* parent) : QWidget(parent), state_(new ThemeState(this)) {
  setObjectName("ThemeSelectionScreen");
  QVBoxLayout* col = ui::form::pageColumn(this);
  auto* filter = new QPushButton;
  filter->setObjectName("theme_filter");
  filter->setFixedSize(36, 36);
  filter->setCursor(Qt::PointingHandCursor);
  filter->setIcon(ui::glyphIcon(Glyph::Tune, Qt::white));
  filter->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;border:none;border-radius:10px;}").arg(ui::css(ui::colors::kSlate900)));
  connect(filter, &QPushButton::clicked, this, &ThemeSelectionScreen::openCategoryMenu);
  filter_ = filter;
  header_ = new ui::ZarvoPosPageHeader(
      ui::glyphIcon(Glyph::Sparkles, Qt::white), kTitle, QStringLiteral("เลือกธีมที่ชอบและปรับแต่งสีสันของแอป"),
      [] { openAppDrawer(QStringLiteral("themes")); }, filter);
  header_->setObjectName("theme_header");
  header_->setWayOut({}, [] { openAppDrawer(QStringLiteral("themes")); });
  col->addWidget(header_);
  body_ = new QStackedWidget;
  auto* loading = new ui::ZarvoPosLoading(ThemeState::kLoadingMessage, false);
  loading->setObjectName("theme_loading");
  // The order in which the pages are added is the index redraw() sets: 0 loading, 1 empty, 2 grid.
  body_->addWidget(loading);
  auto* empty = ui::form::label(ThemeState::kEmptyMessage, {14, QFont::Normal, ui::colors::kSlate500});
  empty->setObjectName("theme_empty");
  empty->setAlignment(Qt::AlignCenter);
  body_->addWidget(empty);
  grid_ = new ThemeGridView(state_);
  grid_->setObjectName("theme_grid");
  body_->addWidget(store_settings_ui::pageScroll(grid_, "theme_scroll"));
  col->addWidget(body_, 1);
  connect(grid_, &ThemeGridView::chosen, this, [this](int i) { startDetached(choose(i)); });
  connect(state_, &ThemeState::changed, this, &ThemeSelectionScreen::redraw);
  connect(state_, &ThemeState::toastRequested, this,
          [this](const QString& m, bool ok) { AppToast::show(this, m, ok); });
  redraw();
  // Opened last, so that a signal sent while opening already finds its connections and the pages.
  state_->open();
}

// The state is a child of this widget, so it still exists here; the base class deletes it
// afterwards.
ThemeSelectionScreen::~ThemeSelectionScreen() { state_->close(); }

void ThemeSelectionScreen::redraw() {
  if (state_->loading) {
    body_->setCurrentIndex(0);
    return;
  }
  // The rebuild comes first because the choice between the empty page and the grid counts the new
  // cards.
  grid_->rebuild();
  body_->setCurrentIndex(grid_->cards().isEmpty() ? 1 : 2);
}

void ThemeSelectionScreen::openCategoryMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName("theme_category_menu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setStyleSheet(QStringLiteral("QMenu{background:white;border:1px solid %1;border-radius:10px;padding:4px;}"
                                     "QMenu::item{min-height:40px;padding:4px 16px 4px 8px;border-radius:8px;}"
                                     "QMenu::item:selected{background:%2;}")
                          .arg(ui::css(ui::scale::kSlate200), ui::css(ui::colors::kSlate100)));
  QPointer<ThemeState> state(state_);
  for (const ThemeCategory& c : state_->categories) {
    QAction* a = menu->addAction(ui::glyphIcon(Glyph::Tune, ui::color(ui::colors::kSlate500)), c.name.toUpper());
    a->setData(c.id);
    connect(a, &QAction::triggered, this, [state, id = c.id] {
      if (state) state->selectCategory(id);
    });
  }
  // Lines the menu's right edge up with the button's: for a menu 180 wide the offset is 36 - 180 =
  // -144, and it opens 4 px below. popup() returns at once, so the menu deletes itself on closing.
  menu->popup(filter_->mapToGlobal(QPoint(filter_->width() - menu->sizeHint().width(), filter_->height() + 4)));
}

QCoro::Task<> ThemeSelectionScreen::choose(int visibleIndex) {
  QPointer<ThemeSelectionScreen> self(this);
  const QList<ShopTheme> shown = state_->visibleThemes();
  // One dialog at a time; the range check covers a position that no longer fits the list.
  if (choosing_ || visibleIndex < 0 || visibleIndex >= shown.size()) co_return;
  const ShopTheme theme = shown[visibleIndex];
  if (!state_->canChoose(theme)) co_return;
  choosing_ = true;
  const QString link = state_->pictureLinkOf(theme);
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  // Whole when the window has room, else it scrolls.
  const int room = qMax(200, int(window()->height() * o.desktopMaxHeightFactor) - 2 * o.dialogInsets.top());
  auto dialog = ui::showResponsiveModal(
      this, [theme, link, room] { return themeConfirmDialog(theme, link, room); }, 340, o);
  const QVariant answer = co_await std::move(dialog);
  // The screen may have been destroyed while the dialog was open, so no member is touched before
  // this check.
  if (!self) co_return;
  self->choosing_ = false;
  // An empty answer also reads as false and changes nothing.
  if (!answer.toBool()) co_return;
  auto apply = self->state_->applyTheme(theme);
  co_await std::move(apply);
}

}  // namespace qv
