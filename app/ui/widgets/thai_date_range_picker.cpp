/*
 * Shows a dialog for picking a range of days, by preset, by whole months or on a calendar, and
 * returns the chosen range. The dialog keeps no selection of its own: clicks go to state_, and its
 * changed signal makes rebuild throw the whole body away and build a new one from the state.
 * Fields set directly on the state, such as the tab and the right panel's mode, need a rebuild
 * call by hand. The window's width chooses between a two-column body and a tabbed one. apply
 * finishes the modal with the range, cancel without one.
 */
#include "ui/widgets/thai_date_range_picker.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/clock.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/layout.h"
#include "ui/theme_tokens.h"
#include "ui/ui_palette.h"
#include "ui/widgets/form_kit.h"

namespace qv::ui {

namespace {

const QString kFamily = QStringLiteral("Kanit");
constexpr QRgb kDark = colors::kSlate900;

// These labels lie on top of buttons, so they let the mouse through: the click has to reach the
// button underneath. The transparent background lets the button's ground show, whichever state it
// is drawn in.
QLabel* text(const QString& t, double px, int weight = QFont::Normal,
             const QString& colour = ui::css(ui::colors::kSlate900)) {
  auto* l = new QLabel(t);
  l->setFont(appFont(px, weight, kFamily));
  l->setStyleSheet(QStringLiteral("color:%1; background:transparent;").arg(colour));
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

QLabel* mark(Glyph g, const QColor& c, int size = 18) {
  auto* l = new QLabel;
  l->setPixmap(glyphIcon(g, c).pixmap(size, size));
  l->setFixedSize(size, size);
  l->setStyleSheet(QStringLiteral("background:transparent;"));
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

// A flat button whose look comes from a style sheet and whose content is a
// layout of labels.
QPushButton* plate(const QString& name, const QString& style) {
  auto* b = new QPushButton;
  b->setObjectName(name);
  b->setCursor(Qt::PointingHandCursor);
  // The selector names this one button, so its border and ground do not spread to the labels laid
  // out inside it. The name therefore has to work as a style sheet id, and style holds bare
  // declarations without a selector.
  b->setStyleSheet(QStringLiteral("QPushButton#%1{%2}").arg(name, style));
  return b;
}

// Returns declarations only, to go between the braces that plate adds. The closing semicolon
// matters, because callers append more, such as a text colour or padding.
QString darkStyle(int radius) {
  return QStringLiteral("background:%1; border:none; border-radius:%2px;")
      .arg(ui::css(ui::colors::kSlate900))
      .arg(radius);
}
QString lightStyle(int radius) {
  return QStringLiteral("background:white; border:1px solid %1; border-radius:%2px;")
      .arg(ui::css(ui::scale::kSlate200))
      .arg(radius);
}

// A radius of 16 on a 32 x 32 button makes it a circle. The disabled rule only pales the ground;
// the glyph's ink is the same dark colour either way.
QPushButton* arrow(Glyph g, const QString& name, const QString& tooltip, bool enabled) {
  auto* b = new QPushButton(glyphIcon(g, color(kDark)), QString());
  b->setObjectName(name);
  b->setToolTip(tooltip);
  b->setEnabled(enabled);
  b->setFixedSize(32, 32);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1; border:none; border-radius:16px;}"
                                  "QPushButton:disabled{background:%2;}")
                       .arg(ui::css(ui::colors::kSlate100), ui::css(ui::scale::kSlate50)));
  return b;
}

// One day of the calendar, drawn by its state.
class DayCell : public QPushButton {
 public:
  // The object name carries the ISO date, such as day_2024-02-29, so a single day can be found by
  // name. Only the height is fixed; the width follows the equal columns of the month grid.
  DayCell(const QDate& day, const DayCellState& s) : day_(day), s_(s) {
    setObjectName(QStringLiteral("day_%1").arg(day.toString(Qt::ISODate)));
    setFixedHeight(38);
    setMinimumWidth(30);
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
  }

 protected:
  // Replaces the button's own painting entirely. The order matters: the range band goes first,
  // then the day's plate over it, then the number and the small line beneath it.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool selected = s_.rangeStart || s_.rangeEnd || s_.single;
    // The range band joins the start, the days between and the end.
    if (s_.inRange || s_.rangeStart || s_.rangeEnd) {
      // The band runs the cell's full width, without the plate's inset of 1, so that neighbouring
      // cells join with no seam; this relies on the grid's horizontal spacing of 0. At the start
      // it begins at the middle of the cell and at the end it stops there, so nothing sticks out
      // past the range. With both set it shrinks to no width.
      QRectF band = QRectF(rect()).adjusted(0, 3, 0, -3);
      if (s_.rangeStart) band.setLeft(r.center().x());
      if (s_.rangeEnd) band.setRight(r.center().x());
      p.fillRect(band, QColor::fromRgba(ui::scale::kSlate200));
    }
    const bool revenue = s_.revenue > 0;
    // The first match wins: a selected day is dark even with revenue, and the green plate and the
    // outline of the last date are left off inside a range so that the band stays unbroken.
    if (selected) {
      p.setPen(Qt::NoPen);
      p.setBrush(color(kDark));
      p.drawRoundedRect(r, 9, 9);
    } else if (revenue && !s_.inRange) {
      p.setPen(QPen(QColor::fromRgba(ui::scale::kGreen300), 1));
      p.setBrush(QColor::fromRgba(ui::scale::kGreen50));
      p.drawRoundedRect(r, 9, 9);
    } else if (s_.lastDate && !s_.inRange && !s_.disabled) {
      p.setPen(QPen(color(kDark), 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(r, 9, 9);
    }
    QColor number =
        s_.disabled ? (s_.beforeFirst ? QColor::fromRgba(ui::scale::kSlate400) : QColor::fromRgba(ui::scale::kSlate300))
        : selected  ? QColor(Qt::white)
                    : color(kDark);
    const int weight = s_.disabled ? QFont::Light : (selected || revenue || s_.lastDate) ? QFont::Bold : QFont::Normal;
    p.setFont(appFont(13, weight, kFamily));
    p.setPen(number);
    // For a cell 38 high, r is 36 high: the number's box runs from 3 to 24.6 and the lower one
    // from 20.8 to 37. The small overlap is harmless because both texts are centred in their
    // boxes.
    const QRectF top(r.left(), r.top() + 2, r.width(), r.height() * 0.6);
    p.drawText(top, Qt::AlignCenter, QString::number(day_.day()));
    const QRectF bottom(r.left(), r.top() + r.height() * 0.55, r.width(), r.height() * 0.45);
    if (s_.disabled) {
      if (s_.beforeFirst) paintGlyph(p, QRectF(bottom.center() - QPointF(4, 4), QSizeF(8, 8)), Glyph::Lock, number);
      // A disabled day ends here, so it shows neither revenue nor the dot; the lock appears only
      // on days before the first.
      return;
    }
    if (revenue) {
      p.setFont(appFont(8, QFont::DemiBold, kFamily));
      p.setPen(selected ? QColor(Qt::white) : QColor::fromRgba(ui::colors::kSuccess));
      p.drawText(bottom, Qt::AlignCenter, ThaiDateRangePickerDialogState::formatCellRevenue(s_.revenue));
      return;
    }
    p.setFont(appFont(10, QFont::Bold, kFamily));
    // On the dark plate the dot is white at an alpha of 77 out of 255, about 30 %, to stay fainter
    // than the number.
    p.setPen(selected ? QColor(255, 255, 255, 77) : QColor::fromRgba(ui::scale::kSlate400));
    p.drawText(bottom, Qt::AlignCenter, QStringLiteral("·"));
  }

 private:
  QDate day_;
  DayCellState s_;
};

}  // namespace

ThaiDateRangePickerDialog::ThaiDateRangePickerDialog(ThaiDateRangePickerParams params, QWidget* parent)
    : QWidget(parent), state_(new ThaiDateRangePickerDialogState(std::move(params), this)) {
  setObjectName(QStringLiteral("thai_date_range_picker"));
  // A plain QWidget subclass does not paint a style sheet's background or border without this
  // attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#thai_date_range_picker{background:%1; border:1px solid %2;"
                               "border-radius:24px;}")
                    .arg(ui::css(ui::ui_palette::kPaper), ui::css(ui::scale::kStone200)));
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
  root_->setSpacing(0);
  connect(state_, &ThaiDateRangePickerDialogState::changed, this, [this] { rebuild(); });
  followWindow(this, [this] { followWindowWidth(); });
  // root_ has to exist by now, because a change of layout can come back through changed into
  // rebuild, which adds to it. The rebuild after this makes sure there is a body even when the
  // width changed nothing.
  followWindowWidth();
  rebuild();
}

ThaiDateRangePickerDialog::~ThaiDateRangePickerDialog() = default;

// Only a surrounding window counts. While the dialog is its own window, as before it is placed in
// the modal, 1280 stands in for the width. The wide limit of 760 equals the width the modal is
// opened with.
void ThaiDateRangePickerDialog::followWindowWidth() {
  const QWidget* w = window();
  const int width = w && w != this ? w->width() : 1280;
  const bool wide = width >= kWideFrom;
  setMaximumWidth(wide ? 760 : 420);
  state_->setWide(wide);  // redraws when the layout changes
}

// mobileTab is a plain field that signals nothing, so the redraw is asked for here. Choosing the
// tab already shown returns early and keeps the body, along with its scroll position.
void ThaiDateRangePickerDialog::setMobileTab(int page) {
  if (page == state_->safeMobileTab()) return;
  state_->mobileTab = page;
  rebuild();
}

void ThaiDateRangePickerDialog::apply() {
  // The button is already disabled when nothing can be applied; this check keeps the rule for
  // other callers of apply too.
  if (!state_->canApply()) return;
  ResponsiveModal::finish(this, QVariant::fromValue(state_->result()));
}

void ThaiDateRangePickerDialog::cancel() { ResponsiveModal::finish(this); }

// Makes the body anew from state_. Whatever lived only in the old widgets, such as scroll
// positions and focus, is lost, so anything that must outlast a click belongs in the state.
void ThaiDateRangePickerDialog::rebuild() {
  // The old body may hold the button whose click led here: it goes later.
  if (body_) {
    // Deletion waits for the event loop, so the old body is still in root_ when the new one is
    // added. Hiding it takes it out of the layout's reckoning, and the two never show one above
    // the other.
    body_->hide();
    body_->deleteLater();
  }
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("picker_body"));
  auto* v = new QVBoxLayout(body_);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(buildHeader());
  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kStone200)));
  v->addWidget(divider);
  v->addWidget(state_->isWide() ? buildWideBody() : buildNarrowBody());
  root_->addWidget(body_);
  // A child made after its parent became visible starts hidden, so later rebuilds need this call.
  body_->show();
}

QWidget* ThaiDateRangePickerDialog::buildHeader() {
  auto* w = new QWidget;
  form::HeaderLook look;
  look.title = form::TextLook(17, QFont::DemiBold, kDark, kFamily);
  look.subtitle = form::TextLook(12, QFont::Normal, colors::kSlate500, kFamily);
  look.titleFit = form::Fit::Natural;
  look.spacing = 12;
  look.textSpacing = 0;
  look.alignMarkTop = false;
  look.alignEndTop = false;
  look.sheetMark = true;
  look.closeSize = 32;
  look.closeRadius = 16;
  look.closeInk = kDark;
  const QString help = state_->params().helpText.value_or(QStringLiteral("เลือกช่วงเวลาฝั่งซ้าย หรือระบุวันที่บนปฏิทินฝั่งขวา"));
  const form::Header h = form::header(w, form::glyphMark(Glyph::Calendar, scale::kWhite, colors::kSlate900, 40, 12, 22),
                                      QStringLiteral("เลือกช่วงเวลาดูข้อมูล"), help, look, QStringLiteral("picker_close"));
  w->setLayout(h.layout);
  h.layout->setContentsMargins(20, 16, 16, 12);
  h.title->setAttribute(Qt::WA_TransparentForMouseEvents);
  QLabel* helpLine = h.subtitle;
  helpLine->setObjectName(QStringLiteral("picker_help"));
  helpLine->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Measured with the font the header gave the label, so the cut comes after the header is built.
  // The limit is 560 pixels in the wide layout and 260 in the narrow one, which keeps a long help
  // text from widening the dialog.
  helpLine->setText(helpLine->fontMetrics().elidedText(help, Qt::ElideRight, state_->isWide() ? 560 : 260));
  helpLine->setToolTip(help);
  connect(h.close, &QPushButton::clicked, this, [this] { cancel(); });
  return w;
}

// Returns null when there is no message, so callers test the result before adding it. Each call
// makes a new box, since a widget can sit in only one layout and the wide body shows the warning
// in both columns.
QWidget* ThaiDateRangePickerDialog::buildWarningBox() {
  if (!state_->warningMessage) return nullptr;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("picker_warning"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#picker_warning{background:%1; border:1px solid %2; border-radius:12px;}")
                         .arg(ui::css(ui::scale::kAmber50), ui::css(ui::scale::kAmber200)));
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(10, 8, 10, 8);
  h->addWidget(mark(Glyph::Info, QColor::fromRgba(ui::colors::kWarning), 16));
  auto* t = text(*state_->warningMessage, 12, QFont::Medium, ui::css(ui::scale::kAmber800));
  t->setWordWrap(true);
  h->addWidget(t, 1);
  return box;
}

QWidget* ThaiDateRangePickerDialog::buildLeftPresetItem(const DatePresetEntry& e) {
  const bool custom = e.id == QLatin1String("custom");
  const bool active = state_->isPresetActive(e.id);
  auto* b = plate(QStringLiteral("preset_") + e.id, active ? darkStyle(14) : lightStyle(14));
  b->setProperty("active", active);
  b->setMinimumHeight(54);
  const QString fg = active ? QStringLiteral("white") : ui::css(ui::colors::kSlate900);
  auto* h = new QHBoxLayout(b);
  h->setContentsMargins(12, 6, 12, 6);
  h->setSpacing(10);
  h->addWidget(mark(glyphNamed(e.icon), QColor(fg)));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->addWidget(text(e.title, 14, QFont::Medium, fg));
  texts->addWidget(
      text(e.rangeText, 11, QFont::Normal, active ? ui::css(ui::scale::kSlate300) : ui::css(ui::colors::kSlate500)));
  h->addLayout(texts, 1);
  // The custom entry keeps its chevron even while active; the check mark is for the other presets.
  if (custom)
    h->addWidget(mark(Glyph::ChevronRight, QColor(fg), 16));
  else if (active)
    h->addWidget(mark(Glyph::CheckCircle, Qt::white, 16));
  // e points into a list that is gone once the body is built, so the click handler keeps its own
  // copy of the id.
  const QString id = e.id;
  connect(b, &QPushButton::clicked, this, [this, id] { state_->onPresetSelected(id); });
  return b;
}

// Sets the presets beside the month or calendar panel. The height is fixed at 485 and the left
// column at 235, so changing the panel does not resize the dialog; the preset list scrolls within
// what is left, while the summary and the buttons stay under the right panel.
QWidget* ThaiDateRangePickerDialog::buildWideBody() {
  auto* w = new QWidget;
  w->setFixedHeight(485);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* left = new QWidget;
  left->setFixedWidth(235);
  auto* lv = new QVBoxLayout(left);
  lv->setContentsMargins(14, 12, 10, 12);
  lv->setSpacing(8);
  auto* label = new QHBoxLayout;
  label->addWidget(mark(Glyph::Bolt, color(kDark), 14));
  label->addWidget(text(QStringLiteral("ช่วงเวลายอดนิยม"), 12, QFont::DemiBold));
  label->addStretch();
  const QList<DatePresetEntry> presets = state_->getPresetsList();
  label->addWidget(
      text(QStringLiteral("เลื่อนดู (%1)").arg(presets.size()), 11, QFont::Normal, ui::css(ui::scale::kSlate400)));
  lv->addLayout(label);
  if (QWidget* warn = buildWarningBox()) lv->addWidget(warn);
  auto* list = new QWidget;
  auto* listV = new QVBoxLayout(list);
  listV->setContentsMargins(0, 0, 4, 0);
  listV->setSpacing(5);
  for (const DatePresetEntry& e : presets) listV->addWidget(buildLeftPresetItem(e));
  listV->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("preset_list"));
  scroll->setWidget(list);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;} QScrollBar:vertical{width:4px;}"));
  lv->addWidget(scroll, 1);
  row->addWidget(left);

  auto* line = new QFrame;
  line->setFixedWidth(1);
  line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kStone200)));
  row->addWidget(line);

  auto* right = new QWidget;
  auto* rv = new QVBoxLayout(right);
  rv->setContentsMargins(14, 12, 16, 14);
  rv->setSpacing(8);
  auto* sw = new QHBoxLayout;
  sw->setSpacing(0);
  // Only the exact word "month" selects the month panel; another value shows the calendar.
  const bool month = state_->rightPanelMode == QLatin1String("month");
  for (const auto& [mode, title] : {std::pair{QStringLiteral("month"), QStringLiteral("เลือกเดือน/ปี (ติ๊กเอง)")},
                                    std::pair{QStringLiteral("calendar"), QStringLiteral("ปฏิทินรายวัน (เลือกวัน)")}}) {
    // Compares two yes-or-no answers, not the strings. In calendar mode month is false: the
    // calendar button also gives false, and false == false lights it, while the month button gives
    // true and stays light.
    const bool on = (mode == QLatin1String("month")) == month;
    auto* b = plate(QStringLiteral("mode_") + mode, on ? darkStyle(10) : lightStyle(10));
    b->setMinimumHeight(34);
    auto* h = new QHBoxLayout(b);
    h->setContentsMargins(8, 0, 8, 0);
    h->addStretch();
    h->addWidget(mark(mode == QLatin1String("month") ? Glyph::MonthGrid : Glyph::Calendar,
                      on ? QColor(Qt::white) : color(kDark), 14));
    h->addWidget(text(title, 12, QFont::Medium, on ? QStringLiteral("white") : ui::css(ui::colors::kSlate900)));
    h->addStretch();
    const QString m = mode;
    connect(b, &QPushButton::clicked, this, [this, m] {
      // rightPanelMode signals nothing when set, hence the rebuild after it. The handler uses the
      // copy m because mode refers to a loop item that is gone by the time of the click.
      state_->rightPanelMode = m;
      rebuild();
    });
    sw->addWidget(b, 1);
  }
  rv->addLayout(sw);
  rv->addWidget(month ? buildMonthYearContent() : buildRightCalendarColumn(), 1);
  if (QWidget* warn = buildWarningBox()) rv->addWidget(warn);
  rv->addWidget(buildDateRangeSummaryBox());
  rv->addWidget(buildDialogActionButtons());
  row->addWidget(right, 1);
  return w;
}

QWidget* ThaiDateRangePickerDialog::buildMobileSegmentedControl() {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  struct Tab {
    const char* title;
    Glyph icon;
  };
  // The order is a contract: a tab's index is the page number handed to setMobileTab and must
  // match the order in which buildNarrowBody adds pages to the pager, 0 for presets, 1 for months
  // and 2 for the calendar.
  const Tab tabs[] = {{"พรีเซ็ต", Glyph::Bolt}, {"เลือกเดือน/ปี", Glyph::MonthGrid}, {"ปฏิทินวัน", Glyph::Calendar}};
  for (int page = 0; page < 3; ++page) {
    const bool on = state_->safeMobileTab() == page;
    auto* b = plate(QStringLiteral("tab_%1").arg(page), on ? darkStyle(10) : lightStyle(10));
    b->setProperty("active", on);
    b->setMinimumHeight(36);
    auto* t = new QHBoxLayout(b);
    t->setContentsMargins(4, 0, 4, 0);
    t->addStretch();
    t->addWidget(mark(tabs[page].icon, on ? QColor(Qt::white) : color(kDark), 14));
    t->addWidget(text(QString::fromUtf8(tabs[page].title), 12, QFont::Medium,
                      on ? QStringLiteral("white") : ui::css(ui::colors::kSlate900)));
    t->addStretch();
    connect(b, &QPushButton::clicked, this, [this, page] { setMobileTab(page); });
    h->addWidget(b, 1);
  }
  return w;
}

// e is used only while the card is built; the handler keeps a copy of its id. A null e gives a
// plain empty widget, so the other cards stay in their grid places.
QWidget* ThaiDateRangePickerDialog::buildMobilePresetCard(const DatePresetEntry* e) {
  if (!e) return new QWidget;  // an id not in the list leaves its place empty
  const bool active = state_->isPresetActive(e->id);
  auto* b = plate(QStringLiteral("card_") + e->id, active ? darkStyle(12) : lightStyle(12));
  b->setProperty("active", active);
  b->setMinimumHeight(52);
  const QString fg = active ? QStringLiteral("white") : ui::css(ui::colors::kSlate900);
  auto* v = new QVBoxLayout(b);
  v->setContentsMargins(10, 6, 10, 6);
  v->setSpacing(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(mark(glyphNamed(e->icon), QColor(fg), 14));
  top->addWidget(text(e->title, 13, QFont::Medium, fg), 1);
  if (active) top->addWidget(mark(Glyph::CheckCircle, Qt::white, 14));
  v->addLayout(top);
  v->addWidget(
      text(e->rangeText, 10, QFont::Normal, active ? ui::css(ui::scale::kSlate300) : ui::css(ui::colors::kSlate500)));
  const QString id = e->id;
  connect(b, &QPushButton::clicked, this, [this, id] { state_->onPresetSelected(id); });
  return b;
}

// A dashed tile that selects nothing itself and only moves to another tab. page is that tab's
// index: 1 is the month page and takes the month glyph, and 2 is the calendar.
QWidget* ThaiDateRangePickerDialog::buildMobileCustomTile(const QString& title, int page) {
  auto* b = plate(QStringLiteral("tile_%1").arg(page),
                  QStringLiteral("background:%1; border:1px dashed %2;"
                                 "border-radius:12px;")
                      .arg(ui::css(ui::colors::kSlate100), ui::css(ui::scale::kSlate300)));
  b->setMinimumHeight(48);
  auto* h = new QHBoxLayout(b);
  h->setContentsMargins(8, 4, 8, 4);
  h->addWidget(mark(page == 1 ? Glyph::MonthGrid : Glyph::EditCalendar, color(kDark), 16));
  auto* t = text(title, 12, QFont::Medium);
  t->setWordWrap(true);
  h->addWidget(t, 1);
  connect(b, &QPushButton::clicked, this, [this, page] { setMobileTab(page); });
  return b;
}

QWidget* ThaiDateRangePickerDialog::buildMobilePresetsContent() {
  const QList<DatePresetEntry> presets = state_->getPresetsList();
  // The returned pointer leads into presets, so it is good only inside this method, while that
  // list lives. An unknown id gives null, which buildMobilePresetCard accepts.
  const auto find = [&](const char* id) -> const DatePresetEntry* {
    for (const DatePresetEntry& e : presets)
      if (e.id == QLatin1String(id)) return &e;
    return nullptr;
  };
  auto* w = new QWidget;
  auto* g = new QGridLayout(w);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(6);
  // The cards follow this table and not the order of the preset list, so a preset added to the
  // state stays off the narrow layout until its id is placed here. The two tiles below fill row 5,
  // so more rows would mean moving them down.
  const char* rows[5][2] = {{"today", "yesterday"},
                            {"last7days", "last30days"},
                            {"last60days", "last90days"},
                            {"last120days", "last180days"},
                            {"thisMonth", "lastMonth"}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 2; ++c) g->addWidget(buildMobilePresetCard(find(rows[r][c])), r, c);
  g->addWidget(buildMobileCustomTile(QStringLiteral("เลือกเดือน/ปี (ติ๊กเอง)"), 1), 5, 0);
  g->addWidget(buildMobileCustomTile(QStringLiteral("ปฏิทินวัน (ระบุวันเอง)"), 2), 5, 1);
  auto* scroll = new QScrollArea;
  scroll->setWidget(w);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return scroll;
}

// Builds all three pages on each rebuild, though only one is seen. The pager's fixed height of 335
// keeps the summary and the buttons in the same place from tab to tab.
QWidget* ThaiDateRangePickerDialog::buildNarrowBody() {
  auto* inner = new QWidget;
  auto* v = new QVBoxLayout(inner);
  v->setContentsMargins(14, 12, 14, 14);
  v->setSpacing(8);
  v->addWidget(buildMobileSegmentedControl());
  auto* pager = new QStackedWidget;
  pager->setObjectName(QStringLiteral("picker_pager"));
  pager->setFixedHeight(335);
  pager->addWidget(buildMobilePresetsContent());
  pager->addWidget(buildMonthYearContent());
  auto* days = new QScrollArea;
  days->setWidget(buildRightCalendarColumn());
  days->setWidgetResizable(true);
  days->setFrameShape(QFrame::NoFrame);
  pager->addWidget(days);
  // The pager is new after each rebuild and would open on its first page, so the tab is set again
  // from the state.
  pager->setCurrentIndex(state_->safeMobileTab());
  v->addWidget(pager);
  if (QWidget* warn = buildWarningBox()) v->addWidget(warn);
  v->addWidget(buildDateRangeSummaryBox());
  v->addWidget(buildDialogActionButtons());
  return inner;
}

QWidget* ThaiDateRangePickerDialog::buildSelectEntireMonthButton() {
  const QDate month = state_->displayedMonth;
  // A fully selected month takes precedence over a locked one in the look, the icon and the text.
  // The locked look does not disable the button: its click still reaches selectEntireMonth.
  const bool full = state_->isMonthFullySelected(month);
  const bool locked = state_->monthEndsBeforeFirst(month);
  const QString fg = full     ? QStringLiteral("white")
                     : locked ? ui::css(ui::scale::kSlate400)
                              : ui::css(ui::colors::kSlate900);
  const QString ground =
      full     ? darkStyle(10)
      : locked ? QStringLiteral("background:%1; border:none; border-radius:10px;").arg(ui::css(ui::colors::kSlate100))
               : lightStyle(10);
  // The ground strings end in a semicolon, so the text colour and padding can be added straight
  // after them.
  auto* b = plate(QStringLiteral("whole_month"), ground + QStringLiteral("color:%1; padding:4px 10px;").arg(fg));
  b->setIcon(glyphIcon(full ? Glyph::CheckCircle : locked ? Glyph::Lock : Glyph::Calendar, QColor(fg)));
  b->setIconSize(QSize(14, 14));
  b->setText(full ? QStringLiteral("ทั้งเดือน") : QStringLiteral("เลือกทั้งเดือน"));
  b->setFont(appFont(12, QFont::Medium, kFamily));
  b->setMinimumHeight(30);
  connect(b, &QPushButton::clicked, this, [this] { state_->selectEntireMonth(state_->displayedMonth); });
  return b;
}

QWidget* ThaiDateRangePickerDialog::buildMonthGrid() {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("month_grid"));
  auto* g = new QGridLayout(w);
  g->setContentsMargins(0, 0, 0, 0);
  g->setHorizontalSpacing(0);
  g->setVerticalSpacing(2);
  // The list holds the cells in reading order, seven to a row, with invalid dates as blanks. Index
  // 9 lands in row 1, column 2.
  const QList<QDate> cells = state_->monthGrid();
  for (int i = 0; i < cells.size(); ++i) {
    const QDate d = cells[i];
    QWidget* cell = nullptr;
    if (d.isValid()) {
      auto* day = new DayCell(d, state_->dayCell(d));
      // Days drawn as disabled are connected too. DayCell only paints that state and the button
      // stays enabled, so their taps arrive at onDateTap like the others.
      connect(day, &QPushButton::clicked, this, [this, d] { state_->onDateTap(d); });
      cell = day;
    } else {
      // The blank has the height of a DayCell, so a row keeps its height wherever the blanks fall.
      cell = new QWidget;
      cell->setFixedHeight(38);
    }
    g->addWidget(cell, i / 7, i % 7);
  }
  // Equal stretch makes the seven columns the same width, in step with the weekday labels above,
  // which also share their row equally and without spacing.
  for (int c = 0; c < 7; ++c) g->setColumnStretch(c, 1);
  return w;
}

// Lays out the month's header, the weekday names and the day grid. The month title is itself a
// button and selects the whole month, as the button beside it does. The previous arrow stays
// enabled at all times, while the next one asks the state whether there is a month to go to.
QWidget* ThaiDateRangePickerDialog::buildRightCalendarColumn() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 4, 0, 0);
  v->setSpacing(6);
  auto* header = new QHBoxLayout;
  auto* prev = arrow(Glyph::ChevronLeft, QStringLiteral("month_previous"), QString(), true);
  connect(prev, &QPushButton::clicked, this, [this] { state_->previousMonth(); });
  auto* title =
      plate(QStringLiteral("month_title"),
            QStringLiteral("background:transparent; border:none; color:%1;").arg(ui::css(ui::colors::kSlate900)));
  title->setText(ThaiDateRangePickerDialogState::monthTitle(state_->displayedMonth));
  title->setFont(appFont(15, QFont::DemiBold, kFamily));
  title->setMinimumHeight(30);
  connect(title, &QPushButton::clicked, this, [this] { state_->selectEntireMonth(state_->displayedMonth); });
  auto* next = arrow(Glyph::ChevronRight, QStringLiteral("month_next"), QString(), state_->canGoToNextMonth());
  connect(next, &QPushButton::clicked, this, [this] { state_->nextMonth(); });
  header->addWidget(prev);
  header->addWidget(title);
  header->addStretch();
  header->addWidget(buildSelectEntireMonthButton());
  header->addWidget(next);
  v->addLayout(header);
  auto* weekdays = new QHBoxLayout;
  weekdays->setSpacing(0);
  for (const QString& d : ThaiDateRangePickerDialogState::weekdayLabels()) {
    auto* l = text(d, 11, QFont::Medium, ui::css(ui::colors::kSlate500));
    l->setAlignment(Qt::AlignCenter);
    weekdays->addWidget(l, 1);
  }
  v->addLayout(weekdays);
  v->addWidget(buildMonthGrid());
  v->addStretch();
  return w;
}

QWidget* ThaiDateRangePickerDialog::buildYearHeader() {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  // Unlike the calendar's previous arrow, this one is bounded as well: both ends of the year range
  // come from the state, read afresh at each rebuild.
  auto* prev = arrow(Glyph::ChevronLeft, QStringLiteral("year_previous"), QStringLiteral("ปีก่อนหน้า"),
                     state_->canGoToPreviousYear());
  connect(prev, &QPushButton::clicked, this, [this] { state_->previousYear(); });
  auto* next =
      arrow(Glyph::ChevronRight, QStringLiteral("year_next"), QStringLiteral("ปีถัดไป"), state_->canGoToNextYear());
  connect(next, &QPushButton::clicked, this, [this] { state_->nextYear(); });
  auto* title = text(ThaiDateRangePickerDialogState::yearTitle(state_->selectedYear), 15, QFont::DemiBold);
  title->setObjectName(QStringLiteral("year_title"));
  title->setAlignment(Qt::AlignCenter);
  h->addWidget(prev);
  h->addWidget(title, 1);
  h->addWidget(next);
  return w;
}

QWidget* ThaiDateRangePickerDialog::buildMonthShortcutsBar() {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  // The position gives the object name: shortcut_0 to shortcut_3 are the quarters and shortcut_4
  // the whole year. A new chip put in the middle would rename those after it.
  const std::pair<const char*, QList<int>> chips[] = {{"Q1 (ม.ค.-มี.ค.)", {1, 2, 3}},
                                                      {"Q2 (เม.ย.-มิ.ย.)", {4, 5, 6}},
                                                      {"Q3 (ก.ค.-ก.ย.)", {7, 8, 9}},
                                                      {"Q4 (ต.ค.-ธ.ค.)", {10, 11, 12}},
                                                      {"เลือกทั้งปี", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};
  int i = 0;
  for (const auto& [label, months] : chips) {
    const bool on = state_->isShortcutActive(months);
    auto* b = plate(QStringLiteral("shortcut_%1").arg(i++),
                    (on ? darkStyle(14) + QStringLiteral("color:white;")
                        : lightStyle(14) + QStringLiteral("color:%1;").arg(ui::css(ui::colors::kSlate900))) +
                        QStringLiteral("padding:4px 10px;"));
    b->setText(QString::fromUtf8(label));
    b->setFont(appFont(11, QFont::Medium, kFamily));
    b->setProperty("active", on);
    b->setMinimumHeight(28);
    // The handler needs its own list, because chips is local to this method and gone before the
    // first click.
    const QList<int> m = months;
    connect(b, &QPushButton::clicked, this, [this, m] { state_->selectSpecificMonths(m); });
    h->addWidget(b);
  }
  h->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setWidget(w);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Room for the chips' minimum height of 28 and a little over. With vertical scrolling off, chips
  // that do not fit the width are reached by scrolling sideways.
  scroll->setFixedHeight(34);
  return scroll;
}

// Draws one month of the selected year; month runs from 1 to 12. A ticked month wins over a grey
// one, and grey over the current month's blue border. Grey cards stay clickable, and their taps go
// to onMonthCardTapped like the rest.
QWidget* ThaiDateRangePickerDialog::buildMonthGridCard(int month) {
  const MonthCardState c = state_->monthCard(month);
  const bool grey = c.endsBeforeFirst || c.notYet;
  QString style = c.ticked ? darkStyle(12)
                  : grey   ? QStringLiteral("background:%1; border:1px solid %1; border-radius:12px;")
                               .arg(ui::css(ui::colors::kSlate100))
                  : c.current ? QStringLiteral("background:white; border:1.5px solid %1; border-radius:12px;")
                                    .arg(ui::css(ui::colors::kInfo))
                              : lightStyle(12);
  auto* b = plate(QStringLiteral("month_%1").arg(month), style);
  b->setProperty("ticked", c.ticked);
  b->setMinimumHeight(54);
  const QString fg = c.ticked ? QStringLiteral("white")
                     : grey   ? ui::css(ui::scale::kSlate400)
                              : ui::css(ui::colors::kSlate900);
  auto* v = new QVBoxLayout(b);
  v->setContentsMargins(10, 6, 10, 6);
  v->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->addWidget(text(ThaiDateRangePickerDialogState::monthAbbreviations().at(month - 1), 14, QFont::DemiBold, fg), 1);
  // The corner shows one sign only, in this order: check mark, lock, badge of the current month,
  // empty ring. A month not yet reached has no sign of its own, so it gets the ring unless an
  // earlier case applies.
  if (c.ticked) {
    top->addWidget(mark(Glyph::CheckCircle, Qt::white, 16));
  } else if (c.endsBeforeFirst) {
    top->addWidget(mark(Glyph::Lock, QColor::fromRgba(ui::scale::kSlate400), 14));
  } else if (c.current) {
    auto* badge = text(QStringLiteral("นี้"), 10, QFont::DemiBold, QStringLiteral("white"));
    badge->setStyleSheet(QStringLiteral("color:white; background:%1; border-radius:7px; padding:0 5px;")
                             .arg(ui::css(ui::colors::kInfo)));
    top->addWidget(badge);
  } else {
    auto* ring = new QLabel;
    ring->setFixedSize(14, 14);
    ring->setStyleSheet(QStringLiteral("border:1.5px solid %1; border-radius:7px; background:transparent;")
                            .arg(ui::css(ui::scale::kSlate300)));
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(ring);
  }
  v->addLayout(top);
  // The line stays empty for a month that ends before the first date. Otherwise it counts the
  // whole month's days for the selected year, so February gives 29 in 2024 and 28 in 2025.
  QString second;
  if (c.notYet)
    second = QStringLiteral("ยังไม่ถึง");
  else if (!c.endsBeforeFirst)
    second = QStringLiteral("%1 วัน").arg(QDate(state_->selectedYear, month, 1).daysInMonth());
  v->addWidget(
      text(second, 10, QFont::Normal, c.ticked ? ui::css(ui::scale::kSlate300) : ui::css(ui::scale::kSlate400)));
  connect(b, &QPushButton::clicked, this, [this, month] { state_->onMonthCardTapped(month); });
  return b;
}

QWidget* ThaiDateRangePickerDialog::buildMonthYearContent() {
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 4, 0, 0);
  v->setSpacing(8);
  v->addWidget(buildYearHeader());
  v->addWidget(buildMonthShortcutsBar());
  auto* grid = new QGridLayout;
  grid->setSpacing(6);
  // Three cards to a row: month 8 gives 7 / 3 = 2 and 7 % 3 = 1, the second card of the third row.
  for (int m = 1; m <= 12; ++m) grid->addWidget(buildMonthGridCard(m), (m - 1) / 3, (m - 1) % 3);
  v->addLayout(grid);
  v->addStretch();
  return w;
}

QWidget* ThaiDateRangePickerDialog::buildDateRangeSummaryBox() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("picker_summary"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(
      QStringLiteral("#picker_summary{background:%1; border-radius:12px;}").arg(ui::css(ui::colors::kSlate100)));
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(12, 8, 8, 8);
  h->setSpacing(8);
  h->addWidget(mark(state_->isMonthMode() ? Glyph::MonthGrid : Glyph::DateRange, color(kDark), 16));
  const QString summary = state_->summaryText();
  auto* t = text(QString(), 13, QFont::Medium);
  t->setObjectName(QStringLiteral("picker_summary_text"));
  // With the Ignored policy the text's own width does not push the box wider; it takes whatever
  // the icon and the badge leave.
  t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The label was made empty so that its font is there to measure with. Only the cut text is
  // shown, at most 380 or 250 pixels wide; the full one stays readable in the fullText property.
  t->setText(t->fontMetrics().elidedText(summary, Qt::ElideRight, state_->isWide() ? 380 : 250));
  t->setProperty("fullText", summary);
  h->addWidget(t, 1);
  if (const auto days = state_->dayCountBadge()) {
    auto* badge = text(QStringLiteral("%1 วัน").arg(*days), 11, QFont::DemiBold, QStringLiteral("white"));
    badge->setObjectName(QStringLiteral("picker_badge"));
    badge->setStyleSheet(QStringLiteral("color:white; background:%1; border-radius:10px; padding:2px 8px;")
                             .arg(ui::css(ui::colors::kSlate900)));
    h->addWidget(badge);
  }
  return box;
}

QWidget* ThaiDateRangePickerDialog::buildDialogActionButtons() {
  auto* w = new QWidget;
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 2, 0, 0);
  h->setSpacing(10);
  auto* cancelButton = new QPushButton(QStringLiteral("ยกเลิก"));
  cancelButton->setObjectName(QStringLiteral("picker_cancel"));
  cancelButton->setFont(appFont(14, QFont::Medium, kFamily));
  cancelButton->setMinimumHeight(42);
  cancelButton->setCursor(Qt::PointingHandCursor);
  cancelButton->setStyleSheet(QStringLiteral("QPushButton{background:white; border:1px solid %1;"
                                             "border-radius:12px; color:%2;}")
                                  .arg(ui::css(ui::scale::kSlate300), ui::css(ui::scale::kSlate700)));
  connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
  // Read once per build. It stays right because a change signalled by the state makes the buttons
  // anew; a field set without a signal needs its own rebuild call.
  const bool enabled = state_->canApply();
  auto* applyButton = new QPushButton(
      glyphIcon(Glyph::CheckCircle, enabled ? QColor(Qt::white) : QColor::fromRgba(ui::scale::kSlate400)),
      QStringLiteral("ใช้ช่วงเวลานี้"));
  applyButton->setObjectName(QStringLiteral("picker_apply"));
  applyButton->setFont(appFont(14, QFont::DemiBold, kFamily));
  applyButton->setMinimumHeight(42);
  applyButton->setEnabled(enabled);
  applyButton->setCursor(Qt::PointingHandCursor);
  applyButton->setStyleSheet(
      QStringLiteral("QPushButton{background:%1; border:none; border-radius:12px; color:white;}"
                     "QPushButton:disabled{background:%2; color:%3;}")
          .arg(ui::css(ui::colors::kSlate900), ui::css(ui::scale::kSlate200), ui::css(ui::scale::kSlate400)));
  connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
  h->addWidget(cancelButton, 1);
  // Apply gets twice cancel's share of the row.
  h->addWidget(applyButton, 2);
  return w;
}

// Gathers the arguments into the picker's parameters, opens the dialog in a modal and awaits the
// range it finishes with. Times of day are dropped from both limits, so the picker works in whole
// days. Without a lastDate the limit is today by the program's clock, in local time.
QCoro::Task<std::optional<ThaiDateRangeWithPreset>> showThaiDateRangePicker(
    QWidget* context, QDateTime firstDate, ThaiDateRangeWithPreset initialDateRange, std::optional<QDateTime> lastDate,
    std::optional<DailyRevenue> dailyRevenueMap, std::optional<QString> helpText, std::optional<QString> initialPreset,
    MonthRevenueLoader onFetchMonthRevenue) {
  ThaiDateRangePickerParams params;
  params.firstDate = firstDate.date();
  params.lastDate = lastDate ? lastDate->date() : QDateTime::fromMSecsSinceEpoch(nowMs()).date();
  params.initialDateRange = std::move(initialDateRange);
  params.initialPreset = std::move(initialPreset);
  params.helpText = std::move(helpText);
  params.dailyRevenueMap = std::move(dailyRevenueMap);
  params.onFetchMonthRevenue = std::move(onFetchMonthRevenue);
  ResponsiveModalOptions options;
  options.asDialog = true;
  options.barrierColor = QColor(0, 0, 0, 0x80);
  options.desktopMaxHeightFactor = 1.0;
  options.dialogInsets = QMargins(16, 24, 16, 24);
  auto shown = showResponsiveModalAs<ThaiDateRangeWithPreset>(
      context, [params] { return new ThaiDateRangePickerDialog(params); }, 760, options);
  co_return co_await std::move(shown);
}

}  // namespace qv::ui
