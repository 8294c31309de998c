/*
 * Shows today's sales in a dialog and lets the user go on from it to the full dashboard. The
 * constructor builds the head and the footer once and starts the first fetch, while the part
 * between them is a single body widget that rebuild() replaces. Two signals drive rebuild(): a
 * change in the modal's state and a change in the count of bills waiting to sync. Refresh and
 * retry only start another fetch, and the new figures come back through the state's signal. show()
 * wraps the widget in a responsive modal, waits for it to close and does the navigation itself,
 * depending on the value the dialog was finished with.
 */
#include "dashboard/widgets/today_sales_summary_modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/widgets/form_kit.h"
#include "account/permission_route_helper.h"
#include "core/clock.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "dashboard/dashboard_report.h"
#include "dashboard/dashboard_screen_state.h"
#include "data/sync/sync_manager.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv::dashboard {

namespace {

// The ink and the dark ground share one tone but have separate names: kTodayInk colours text,
// kTodayDark fills the purse tile and the footer buttons.
constexpr QRgb kTodayInk = ui::scale::kStone900;
constexpr QRgb kTodayGrey = ui::scale::kStone500;
constexpr QRgb kTodayLight = ui::scale::kStone100;
constexpr QRgb kTodayLine = ui::scale::kStone200;
constexpr QRgb kTodayDark = ui::scale::kStone900;

// A strip with symbol, label and value on one line. The label takes all the spare width, which
// pushes the value to the right edge. Without a name the panel gets the shared object name
// "info-row"; the value label is "info-value" in either case, so it has to be looked up inside its
// own strip.
QWidget* infoRow(const QString& symbol, const QString& label, const QString& value, QRgb valueInk = kTodayInk,
                 const QString& name = {}) {
  QWidget* box = ui::form::panel(name.isEmpty() ? QStringLiteral("info-row") : name, kTodayLight, 0, 12);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 9, 12, 9);
  row->setSpacing(8);
  row->addWidget(ui::form::label(symbol, {14, 400, kTodayGrey}, box));
  row->addWidget(ui::form::label(label, {12, 500, kTodayInk}, box), 1);
  auto* v = ui::form::label(value, {12, 700, valueInk}, box);
  v->setObjectName(QStringLiteral("info-value"));
  row->addWidget(v);
  return box;
}

// One payment channel as a tinted card: symbol and label above, the amount below, all in the same
// ink. Label and amount are elided, so a long amount does not widen the card and squeeze its
// neighbour in the row.
QWidget* channelCard(QRgb ink, const QString& value, QRgb fill, QRgb border, const QString& symbol,
                     const QString& label, const QString& name) {
  QWidget* box = ui::form::panel(name, fill, border, 14);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(ui::form::label(symbol, {13, 400, ink}, box));
  top->addWidget(ui::form::label(label, {12, 700, ink}, box, ui::form::Fit::Elide), 1);
  col->addLayout(top);
  auto* v = ui::form::label(value, {15, 900, ink}, box, ui::form::Fit::Elide);
  v->setObjectName(QStringLiteral("channel-value"));
  col->addWidget(v);
  return box;
}

// A small figure on the hero's dark ground. The name serves as object name and as the style
// sheet's selector, so the translucent ground applies to the box alone and not to the labels
// inside it. The box is made without a parent and gets one when its row is added to the hero's
// layout.
QWidget* heroMiniStat(const QString& symbol, const QString& label, const QString& value, const QString& name) {
  auto* box = new QWidget;
  box->setObjectName(name);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#%1 { background: rgba(255,255,255,0.08); border-radius: 12px; }").arg(name));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(8);
  row->addWidget(ui::form::label(symbol, {14, 400, ui::scale::kSlate300}, box));
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  col->addWidget(ui::form::label(label, {10, 500, ui::scale::kSlate400}, box));
  auto* v = ui::form::label(value, {13, 700, ui::scale::kWhite}, box, ui::form::Fit::Elide);
  v->setObjectName(QStringLiteral("mini-value"));
  col->addWidget(v);
  row->addLayout(col, 1);
  return box;
}

// The common shape of the done, open dashboard and retry buttons: 42 high with bold text, either
// filled or outlined in the dark tone.
QPushButton* footerButton(const QString& text, bool filled, const QString& name) {
  ui::form::ButtonLook look = filled ? ui::form::filled(kTodayDark) : ui::form::outlined(kTodayDark, kTodayLine);
  look.height = 42;
  look.padding.clear();
  look.font = ui::form::TextLook{0, 700};
  look.disabledGround = look.disabledInk = look.disabledBorder = 0;
  auto* b = ui::form::button(text, look);
  b->setObjectName(name);
  return b;
}

}  // namespace

// Day, short Thai month name and Buddhist year, which is the Gregorian year plus 543: 2026 gives
// 2569.
QString TodaySalesSummaryModal::formatTodayThai(const QDate& today) {
  return QStringLiteral("%1 %2 %3").arg(today.day()).arg(monthAbbreviation(today.month())).arg(today.year() + 543);
}

// Adds up the revenue of the payment methods that have no card of their own. The method is
// lower-cased and must then equal one of the known names exactly. A missing method becomes an
// empty text, which is not in the list, so its revenue counts as other too. With cash 500, QR 200,
// credit 300 and 50 without a method, the result is 350.
double TodaySalesSummaryModal::otherChannelsRevenue(const QList<QVariantMap>& paymentStats) {
  static const QStringList kKnown{"cash", "transfer", "promptpay", "qr"};
  double sum = 0;
  for (const QVariantMap& p : paymentStats) {
    const QVariant m = p.value("method");
    const QString method = read::absent(m) ? QString() : read::text(m).toLower();
    if (!kKnown.contains(method)) sum += amountOf(p.value("revenue"));
  }
  return sum;
}

TodaySalesSummaryModal::TodaySalesSummaryModal(MoneyText formatCurrency, QWidget* parent)
    : QWidget(parent), money_(std::move(formatCurrency)), state_(new TodaySalesSummaryModalState(this)) {
  // buildSummaryContent() calls money_ without testing it, and calling an empty std::function
  // throws, so a caller who passes no formatter gets the default one here.
  if (!money_) money_ = [](double v) { return CurrencyHelper::format(v); };
  setObjectName(QStringLiteral("today-summary"));
  // A QWidget subclass does not paint the background of its style sheet unless this attribute is
  // set; without it the white rounded ground would be missing.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#today-summary { background: white; border-radius: 24px; }"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 14);
  col->setSpacing(10);

  // The head: the purse tile, the title over the day's line, and at the end
  // the refresh and the close.
  auto* tile = ui::form::label(QStringLiteral("👛"), {18, 400, ui::scale::kWhite}, this);
  tile->setFixedSize(40, 40);
  tile->setAlignment(Qt::AlignCenter);
  // setStyleSheet replaces the whole sheet, so the tile's ground is appended to the one the label
  // already has. The pending note, the rank badges and the no-sales note below do the same.
  tile->setStyleSheet(tile->styleSheet() +
                      QStringLiteral("background: %1; border-radius: 12px;").arg(ui::css(kTodayDark)));
  auto* end = new QWidget(this);
  refresh_ = new QPushButton(QStringLiteral("🔄"), end);
  refresh_->setObjectName(QStringLiteral("today-refresh"));
  refresh_->setToolTip(QStringLiteral("รีเฟรชยอดล่าสุด"));
  refresh_->setFixedSize(36, 36);
  refresh_->setCursor(Qt::PointingHandCursor);
  // The fetch runs detached and reports through the state's changed signal. rebuild() disables
  // this button while the state is loading, so a second click cannot start a parallel fetch from
  // here.
  connect(refresh_, &QPushButton::clicked, this, [this] { startDetached(state_->fetchTodaySummary()); });
  auto* close = new QPushButton(QStringLiteral("×"), end);
  close->setObjectName(QStringLiteral("today-close"));
  close->setToolTip(QStringLiteral("ปิด"));
  close->setFixedSize(36, 36);
  close->setCursor(Qt::PointingHandCursor);
  // Finishing without a value means a plain close: show() then navigates nowhere.
  connect(close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  for (QPushButton* b : {refresh_, close})
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 18px; color: %2; "
                                    "font-size: 15px; } QPushButton:disabled { color: %3; }")
                         .arg(ui::css(kTodayLight), ui::css(kTodayInk), ui::css(ui::scale::kSlate300)));
  ui::hold(end, ui::row({refresh_, close}, 10));
  ui::form::HeaderLook look;
  look.title = {16, 800, kTodayInk};
  look.subtitle = {11, 400, kTodayGrey};
  look.titleFit = ui::form::Fit::Natural;
  look.subtitleFit = ui::form::Fit::Elide;
  look.spacing = 10;
  look.textSpacing = 0;
  look.alignMarkTop = false;
  look.alignEndTop = false;
  const ui::form::Header head =
      ui::form::header(this, ui::form::widgetMark(tile), kTitle,
                       QStringLiteral("ประจำวันที่ ") + formatTodayThai(storeToday(CurrentAccess::brandId())) +
                           QStringLiteral(" • อ้างอิงยอดแดชบอร์ด"),
                       look, {}, end);
  head.subtitle->setObjectName(QStringLiteral("today-date"));
  col->addLayout(head.layout);
  col->addWidget(ui::form::divider(ui::colors::kSlate100, this));
  // The slot between the two dividers. It takes the spare height and holds one widget at a time,
  // body_, which rebuild() swaps.
  bodyHost_ = new QVBoxLayout;
  col->addLayout(bodyHost_, 1);
  col->addWidget(ui::form::divider(ui::colors::kSlate100, this));
  auto* footer = new QHBoxLayout;
  footer->setSpacing(10);
  auto* done = footerButton(kClose, true, QStringLiteral("today-done"));
  // Only for a user the dashboard's route lets in: for anyone else it would
  // open their first screen again.
  if (CurrentAccess::rule().hasPermission(QStringLiteral("dashboard"))) {
    auto* open = footerButton(QStringLiteral("📊  ") + kOpenDashboard, false, QStringLiteral("today-open-dashboard"));
    // The value "dashboard" is the answer show() looks for once the dialog has closed. The
    // navigation is left to show(), because this widget is on its way out at that point. The text
    // here and the one compared there must stay the same.
    connect(open, &QPushButton::clicked, this,
            [this] { ui::ResponsiveModal::finish(this, QStringLiteral("dashboard")); });
    footer->addWidget(open, 1);
  }
  connect(done, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  footer->addWidget(done, 1);
  col->addLayout(footer);

  // Connected before the first fetch starts: a QCoro task runs at once up to its first suspension,
  // so the state may already report a change during the call below. With this dialog as the
  // context object, both connections end when it is destroyed.
  connect(state_, &TodaySalesSummaryModalState::changed, this, &TodaySalesSummaryModal::rebuild);
  // The pending note follows the sync queue without a reload.
  connect(&SyncManager::pendingCountNotifier(), &SyncNotifier::changed, this, [this](int) { rebuild(); });
  rebuild();
  startDetached(state_->fetchTodaySummary());
}

// Chooses the body from the state. The loading and the error view appear only while there is no
// summary yet; once one has arrived, a reload or a failed reload keeps the last figures on screen
// and only the refresh button shows the progress. With no summary, no error and no loading, the
// content is drawn from an empty summary.
void TodaySalesSummaryModal::rebuild() {
  refresh_->setEnabled(!state_->isLoading);
  refresh_->setText(state_->isLoading ? QStringLiteral("⏳") : QStringLiteral("🔄"));
  // The old body is taken off the page at once but deleted later. rebuild() can run inside the
  // click of the retry button, which is a child of that body, and deleting it directly would
  // destroy the button while its signal is still being handled. Removing the parent also takes the
  // body out of bodyHost_, and each branch below sets body_ anew.
  if (body_) {
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  if (state_->isLoading && !state_->summary) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("today-loading"));
    auto* lay = new QVBoxLayout(box);
    lay->addStretch(1);
    auto* l = ui::form::label(QStringLiteral("⏳\n") + kLoading, {13, 500, kTodayGrey}, box);
    l->setAlignment(Qt::AlignCenter);
    lay->addWidget(l);
    lay->addStretch(1);
    body_ = box;
  } else if (state_->errorMessage && !state_->summary) {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("today-error"));
    auto* lay = new QVBoxLayout(box);
    lay->addStretch(1);
    auto* icon = ui::form::label(QStringLiteral("☁"), {36, 400, ui::scale::kRose600}, box);
    icon->setAlignment(Qt::AlignCenter);
    lay->addWidget(icon);
    auto* m = ui::form::label(*state_->errorMessage, {13, 500, kTodayInk}, box);
    m->setObjectName(QStringLiteral("today-error-text"));
    m->setAlignment(Qt::AlignCenter);
    m->setWordWrap(true);
    lay->addWidget(m);
    auto* retry = footerButton(QStringLiteral("🔄  ") + kRetry, true, QStringLiteral("today-retry"));
    // Same path as the refresh button: the fetch changes the state, and the resulting rebuild()
    // replaces this error view.
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(state_->fetchTodaySummary()); });
    lay->addWidget(retry, 0, Qt::AlignCenter);
    lay->addStretch(1);
    body_ = box;
  } else {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("today-body"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the scroll area, so with the horizontal bar switched off
    // the rows are laid out to fit and only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(buildSummaryContent(state_->summary.value_or(TodaySalesSummaryData{})));
    body_ = scroll;
  }
  bodyHost_->addWidget(body_);
}

// Builds the whole scrolling page anew from d, plus two values that are not part of it: the
// pending count and the time of the last update. The hero and the two channel cards are always
// there; the other blocks add themselves, with the spacing above them, only when they have
// something to show.
QWidget* TodaySalesSummaryModal::buildSummaryContent(const TodaySalesSummaryData& d) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("today-content"));
  content->setStyleSheet(QStringLiteral("#today-content { background: white; }"));
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 4, 4, 4);
  col->setSpacing(0);
  // Read from the notifier at build time and not from the summary, which is why a change of the
  // queue has to run rebuild(). At zero the note is left out.
  const int pending = SyncManager::pendingCountNotifier().value();
  if (pending >= 1) {
    auto* note =
        ui::form::label(QStringLiteral("⬆  ") + pendingNote(pending), {12, 600, ui::scale::kAmber700}, content);
    note->setObjectName(QStringLiteral("today-pending"));
    note->setWordWrap(true);
    note->setStyleSheet(note->styleSheet() +
                        QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px; "
                                       "padding: 8px 10px;")
                            .arg(ui::css(ui::scale::kAmber50), ui::css(ui::scale::kAmber200)));
    col->addWidget(note);
    col->addSpacing(10);
  }
  auto* hero = new QWidget(content);
  hero->setObjectName(QStringLiteral("today-hero"));
  hero->setAttribute(Qt::WA_StyledBackground);
  hero->setStyleSheet(QStringLiteral("#today-hero { border-radius: 18px; background: qlineargradient(x1:0, y1:0, x2:1, "
                                     "y2:1, stop:0 %1, stop:1 %2); }")
                          .arg(ui::css(ui::scale::kStone900), ui::css(ui::scale::kSlate700)));
  auto* hl = new QVBoxLayout(hero);
  hl->setContentsMargins(16, 14, 16, 14);
  hl->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->addWidget(ui::form::label(QStringLiteral("ยอดขายรวมวันนี้"), {12, 500, ui::scale::kSlate300}, hero), 1);
  // The time is optional; without one the title has the line to itself.
  if (state_->lastUpdated) {
    auto* at = ui::form::label(
        QStringLiteral("อัปเดต ") + state_->lastUpdated->toString(QStringLiteral("HH:mm")) + QStringLiteral(" น."),
        {11, 500, ui::scale::kSlate400}, hero);
    at->setObjectName(QStringLiteral("today-updated"));
    top->addWidget(at);
  }
  hl->addLayout(top);
  auto* total = ui::form::label(money_(d.totalRevenue), {28, 900, ui::scale::kWhite}, hero, ui::form::Fit::Elide);
  total->setObjectName(QStringLiteral("today-total"));
  hl->addWidget(total);
  auto* minis = new QHBoxLayout;
  minis->setSpacing(8);
  minis->addWidget(heroMiniStat(QStringLiteral("🧾"), QStringLiteral("จำนวนบิล"),
                                QString::number(d.totalOrders) + QStringLiteral(" บิล"), QStringLiteral("today-bills")),
                   1);
  minis->addWidget(heroMiniStat(QStringLiteral("📈"), QStringLiteral("เฉลี่ย / บิล"), money_(d.averagePerBill),
                                QStringLiteral("today-average")),
                   1);
  hl->addLayout(minis);
  col->addWidget(hero);
  col->addSpacing(12);
  auto* channels = new QHBoxLayout;
  channels->setSpacing(10);
  // Cash and transfer come as finished totals in the summary, while the row for other channels
  // below is summed here from the payment statistics.
  channels->addWidget(
      channelCard(ui::colors::kBrandGreenDark, money_(d.totalCash), ui::scale::kGreen50, ui::scale::kGreen200,
                  QStringLiteral("💵"), QStringLiteral("เงินสด"), QStringLiteral("today-cash")),
      1);
  channels->addWidget(channelCard(ui::scale::kBlue800, money_(d.totalTransfer), ui::scale::kBlue50, ui::scale::kBlue200,
                                  QStringLiteral("📲"), QStringLiteral("เงินโอน / QR"), QStringLiteral("today-transfer")),
                      1);
  col->addLayout(channels);
  const double other = otherChannelsRevenue(d.paymentStats);
  // The row is dropped when nothing, or a negative sum, remains outside the known methods.
  if (other > 0) {
    col->addSpacing(8);
    col->addWidget(
        infoRow(QStringLiteral("💳"), kOtherChannels, money_(other), kTodayInk, QStringLiteral("today-other")));
  }
  if (d.vatAmount > 0) {
    col->addSpacing(10);
    QWidget* vat = ui::form::panel(QStringLiteral("today-vat"), kTodayLight, 0, 12, content);
    auto* vl = new QHBoxLayout(vat);
    vl->setContentsMargins(12, 8, 12, 8);
    vl->addWidget(ui::form::label(QStringLiteral("ก่อน VAT ") + money_(d.subtotalBeforeVat), {12, 500, kTodayGrey}, vat),
                  1);
    vl->addWidget(ui::form::label(QStringLiteral("VAT ") + money_(d.vatAmount), {12, 800, kTodayInk}, vat));
    col->addWidget(vat);
  }
  // Either figure is enough, so a cancelled bill with an amount of zero is still reported.
  if (d.cancelledBillsCount > 0 || d.totalCancelledAmount > 0) {
    col->addSpacing(8);
    col->addWidget(infoRow(QStringLiteral("🚫"), QStringLiteral("ยกเลิกวันนี้ (%1 บิล)").arg(d.cancelledBillsCount),
                           money_(d.totalCancelledAmount), ui::colors::kError, QStringLiteral("today-cancelled")));
  }
  if (!d.topProducts.isEmpty()) {
    col->addSpacing(14);
    col->addWidget(ui::form::label(QStringLiteral("เมนูขายดีวันนี้"), {13, 800, kTodayInk}, content));
    col->addSpacing(8);
    QWidget* box = ui::form::panel(QStringLiteral("today-top"), ui::scale::kStone50, kTodayLine, 12, content);
    auto* bl = new QVBoxLayout(box);
    bl->setContentsMargins(10, 4, 10, 4);
    bl->setSpacing(0);
    // mid() stops at the end of the list, so three products give three rows. Nothing is sorted
    // here: rank 1 is simply the first entry, and the list has to arrive in the order to be shown.
    const QList<QVariantMap> five = d.topProducts.mid(0, 5);
    for (int i = 0; i < five.size(); ++i) {
      // The divider goes in front of each row but the first, so five rows have four lines between
      // them.
      if (i > 0) bl->addWidget(ui::form::divider(ui::colors::kSlate100, box));
      const QVariantMap& p = five.at(i);
      auto* row = new QWidget(box);
      row->setObjectName(QStringLiteral("today-top-row"));
      auto* rl = new QHBoxLayout(row);
      rl->setContentsMargins(0, 6, 0, 6);
      rl->setSpacing(8);
      auto* rank =
          ui::form::label(QString::number(i + 1), {11, 800, i == 0 ? ui::scale::kAmber700 : ui::scale::kStone700}, row);
      rank->setFixedSize(22, 22);
      rank->setAlignment(Qt::AlignCenter);
      rank->setStyleSheet(rank->styleSheet() + QStringLiteral("background: %1; border-radius: 11px;")
                                                   .arg(ui::css(i == 0 ? ui::scale::kAmber50 : kTodayLight)));
      rl->addWidget(rank);
      const QVariant name = p.value("name");
      rl->addWidget(ui::form::label(read::absent(name) ? QStringLiteral("-") : read::text(name), {12, 500, kTodayInk},
                                    row, ui::form::Fit::Elide),
                    1);
      auto* qty =
          ui::form::label(QStringLiteral("x") + QString::number(countOf(p.value("qty"))), {12, 600, kTodayGrey}, row);
      qty->setObjectName(QStringLiteral("today-top-qty"));
      rl->addWidget(qty);
      rl->addWidget(ui::form::label(money_(amountOf(p.value("revenue"))), {12, 700, kTodayInk}, row));
      bl->addWidget(row);
    }
    col->addWidget(box);
  } else if (d.totalOrders == 0) {
    // Reached only without top products. If there are bills but no product list, neither the list
    // nor this note is shown, since "no sales" would contradict the bill count above.
    col->addSpacing(14);
    auto* none = ui::form::label(kNoSales, {12, 500, kTodayGrey}, content);
    none->setObjectName(QStringLiteral("today-no-sales"));
    none->setAlignment(Qt::AlignCenter);
    none->setStyleSheet(
        none->styleSheet() +
        QStringLiteral("background: %1; border-radius: 12px; padding: 14px;").arg(ui::css(kTodayLight)));
    col->addWidget(none);
  }
  // Takes up the height left over when the content is shorter than the dialog, keeping the blocks
  // together at the top.
  col->addStretch(1);
  return content;
}

// The task lasts as long as the dialog is open and ends after the optional navigation. A null
// context completes at once without showing anything.
QCoro::Task<> TodaySalesSummaryModal::show(QWidget* context, MoneyText formatCurrency) {
  if (!context) co_return;
  QWidget* window = context->window();
  const int ww = window ? window->width() : 1280;
  const int wh = window ? window->height() : 800;
  // The sizes are taken from the window once, when the dialog opens: a window 1280 wide gives a
  // dialog of 440, one of 400 gives 372.
  const int width = widthFor(ww);
  auto builder = [formatCurrency, width, wh]() -> QWidget* {
    auto* dialog = new TodaySalesSummaryModal(formatCurrency);
    dialog->setFixedWidth(width);
    dialog->setMaximumHeight(int(wh * 0.84));
    // The minimum is capped by the same 84 percent as the maximum, so it cannot exceed it. A
    // window 800 high gives 560 to 672; one 600 high gives 504 for both, which fixes the height.
    dialog->setMinimumHeight(std::min(560, int(wh * 0.84)));
    return dialog;
  };
  ui::ResponsiveModalOptions options;
  options.asDialog = true;
  options.barrierColor = QColor(0, 0, 0, 115);
  options.dialogInsets = QMargins(14, 20, 14, 20);
  // The same share of the window as in the builder above; changing one without the other would
  // make the two limits disagree.
  options.desktopMaxHeightFactor = 0.84;
  auto showing = ui::showResponsiveModal(context, builder, width, options);
  // The context is not touched after this wait, as it may be gone by the time the user closes the
  // dialog.
  const QVariant result = co_await std::move(showing);
  // A plain close gives a value other than "dashboard" and ends here. Without a global navigator
  // the request is dropped silently.
  if (result.toString() == QLatin1String("dashboard"))
    if (Navigator* nav = Navigator::global()) nav->pushNamed(QStringLiteral("/dashboard"));
}

}  // namespace qv::dashboard
