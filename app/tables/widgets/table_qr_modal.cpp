/*
 * Shows a table's ordering QR or its list of tickets, asks the backend for new tickets and sends
 * slips to the printer. The screen is derived from state_: a handler changes it and then calls
 * refresh(), which builds the head and one of two bodies anew, or countControlsChanged(), which
 * updates the existing count controls in place. Generating and printing are coroutines that
 * buttons start detached. They can outlast the dialog, so after a wait they check a QPointer
 * before touching a member. show() turns the caller's request into the dialog's inputs and opens
 * it as a modal.
 */
#include "tables/widgets/table_qr_modal.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "printing/print_loading_overlay.h"
#include "printing/printer_service.h"
#include "tables/tables_log.h"
#include "tables/widgets/tables_palette.h"
#include "ui/app_toast.h"
#include "ui/cross_fade.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::tables {

namespace pal = tables_palette;
using S = TableQrModalState;

namespace {

ui::form::ButtonLook darkLook(int height) {
  ui::form::ButtonLook look = ui::form::filled(ui::colors::kSlate900);
  look.height = height;
  look.radius = 14;
  look.font = ui::form::TextLook{14, QFont::Bold, 0, QStringLiteral("Kanit")};
  return look;
}

ui::form::ButtonLook outlineLook(int height) {
  ui::form::ButtonLook look = ui::form::outlined(ui::colors::kSlate900, ui::scale::kSlate300);
  look.height = height;
  look.radius = 14;
  look.font = ui::form::TextLook{14, QFont::DemiBold, 0, QStringLiteral("Kanit")};
  return look;
}

// The style rule names the object because QLabel is itself a QFrame: a bare QFrame rule would also
// draw the border and rounding around each label inside the card.
QFrame* whiteCard(QWidget* parent, int radius) {
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("table_qr_card"));
  card->setStyleSheet(QStringLiteral("QFrame#table_qr_card{background:%1;border:1px solid %2;border-radius:%3px;}")
                          .arg(ui::css(ui::scale::kWhite), ui::css(ui::scale::kSlate200))
                          .arg(radius));
  return card;
}

}  // namespace

// Paints the modules into a square inset by the quiet zone: with 200 px and a zone of 10 that is
// 180 by 180 px starting at (10, 10). The white fill supplies the quiet zone itself. Painting may
// throw for a link that is too long, and the caller has to catch that.
QImage TableQrModal::qrImage(const QString& link) {
  QImage img(kQrSize, kQrSize, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  PrinterService::paintQrModules(p, link,
                                 QRectF(kQuietZone, kQuietZone, kQrSize - 2 * kQuietZone, kQrSize - 2 * kQuietZone),
                                 PrinterService::QrLevel::low);
  return img;
}

// Builds the parts that stay for the dialog's life: the slot for the head, the dividing line and
// the scroll area. refresh() comes last because it puts the changing parts into headHost_ and
// scroll_, so both must exist by then.
TableQrModal::TableQrModal(TableQrInputs inputs, PrintFailure onPrintFailure, QWidget* parent)
    : QWidget(parent),
      state_(std::move(inputs)),
      onPrintFailure_(std::move(onPrintFailure)),
      fade_(new ui::CrossFade(kFadeMs, this)) {
  setObjectName(QStringLiteral("table_qr"));
  // A QWidget subclass paints no style sheet background of its own without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#table_qr{background:%1;border-radius:22px;}").arg(ui::css(pal::kOffWhite)));
  setFixedWidth(kCardWidth);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(12);
  headHost_ = new QVBoxLayout;
  headHost_->setContentsMargins(0, 0, 0, 0);
  col->addLayout(headHost_);
  auto* line = new QFrame(this);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kSlate200)));
  col->addWidget(line);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("table_qr_body"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  col->addWidget(scroll_, 1);
  refresh();
}

TableQrModal::~TableQrModal() = default;

// Replaces the whole head instead of editing it, since title row, mark and subtitle all depend on
// the view. The old head goes through deleteLater() because the click on its own back button leads
// here by way of refresh(), and a button must not be destroyed while it is still emitting.
void TableQrModal::buildHead() {
  if (head_) {
    head_->hide();
    head_->deleteLater();
  }
  head_ = new QWidget(this);
  const bool multi = state_.multiViewShown();
  ui::form::HeaderLook look;
  look.title = ui::form::TextLook{17, 800, ui::colors::kSlate900};
  look.subtitle = ui::form::TextLook{12, QFont::Normal, ui::colors::kSlate500};
  look.subtitleFit = ui::form::Fit::Natural;
  look.spacing = 12;
  look.alignMarkTop = false;
  const ui::form::Header head =
      ui::form::header(head_,
                       multi ? ui::form::Mark{}
                             : ui::form::glyphMark(ui::Glyph::Qr, ui::scale::kWhite, ui::colors::kSlate900, 42, 12, 22),
                       QStringLiteral("โต๊ะ: ") + state_.inputs().tableLabel, multi ? S::kManyTickets : S::kScanToOrder,
                       look, QStringLiteral("table_qr_close"));
  head_->setLayout(head.layout);
  // The multi view was given an empty mark above, so the back button takes that first place in the
  // row.
  if (multi) {
    auto* back = new QPushButton(head_);
    back->setObjectName(QStringLiteral("table_qr_back"));
    back->setFixedSize(38, 38);
    back->setIcon(ui::glyphIcon(ui::Glyph::Back, ui::color(ui::colors::kSlate900)));
    back->setAccessibleName(QStringLiteral("กลับ"));
    back->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:19px;}")
                            .arg(ui::css(ui::colors::kSlate100)));
    connect(back, &QPushButton::clicked, this, [this] {
      state_.showMultiView = false;
      refresh();
    });
    head.layout->insertWidget(0, back);
  }
  head.title->setObjectName(QStringLiteral("table_qr_title"));
  head.subtitle->setObjectName(QStringLiteral("table_qr_subtitle"));
  QPushButton* close = head.close;
  close->unsetCursor();
  close->setAccessibleName(QStringLiteral("ปิด"));
  connect(close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  headHost_->addWidget(head_);
  // A child made while its parent is already on screen starts hidden, which is the case for each
  // head after the first.
  head_->show();
}

// Rebuilds head and body from state_. The order matters: the old view is captured before anything
// changes, the pointers into the old body are cleared before the new one is built, and the fade
// starts once the new body is in place. Anything the user should keep across a call, such as the
// typed count, therefore has to live in state_.
void TableQrModal::refresh() {
  const bool multi = state_.multiViewShown();
  // body_ is null on the first call, so opening the dialog does not fade. A refresh within the
  // same view does not fade either.
  const bool viewChanged = body_ && multi != bodyIsMulti_;
  if (viewChanged) fade_->capture(scroll_);
  buildHead();
  // These point into the body about to be replaced. The main view sets none of them, and
  // countControlsChanged() relies on a null countField_ to know that there is nothing to update.
  countField_ = nullptr;
  minus_ = plus_ = generate_ = nullptr;
  quick_.clear();
  QWidget* body = multi ? buildMultiView() : buildMainView();
  // The old body is taken out first because QScrollArea::setWidget() deletes the widget it
  // replaces at once, and the button whose click caused this refresh may be inside it.
  QWidget* old = scroll_->takeWidget();
  scroll_->setWidget(body);
  body->setAutoFillBackground(false);  // setWidget turns it on; the card shows through
  if (old) old->deleteLater();
  body_ = body;
  bodyIsMulti_ = multi;
  if (viewChanged) fade_->start(scroll_);
  // The card takes the height its body wants, within the window.
  const int wanted = body->sizeHint().height() + 4;
  // A body that asks for 300 px gives a minimum of 304. One that asks for 700 gives 704, which is
  // cut to 560, and the scroll area covers the rest.
  scroll_->setMinimumHeight(std::min(wanted, 560));
}

// Builds the single QR view: the picture or a notice, the way into the ticket view, and the print
// button. The widget is returned without a parent; scroll_ takes ownership when refresh() sets it.
QWidget* TableQrModal::buildMainView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("table_qr_main"));
  view->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(view);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(12);
  QFrame* card = whiteCard(view, 24);
  auto* cl = new QVBoxLayout(card);
  cl->setContentsMargins(20, 20, 20, 20);
  if (state_.showsQr()) {
    auto* qr = new QLabel(card);
    qr->setObjectName(QStringLiteral("table_qr_picture"));
    qr->setFixedSize(kQrSize, kQrSize);
    // A link too long for a QR code makes qrImage() throw. Catching it here keeps the dialog
    // usable: the label stays in place with its fixed size and shows a message instead of a
    // picture.
    try {
      qr->setPixmap(QPixmap::fromImage(qrImage(state_.orderUrl())));
    } catch (const std::exception& e) {
      qCWarning(lcTables).noquote() << "[TABLE_QR] the link does not fit in a QR code:" << e.what();
      qr->setText(QStringLiteral("ลิงก์ยาวเกินกว่าจะทำเป็น QR ได้"));
    }
    cl->addWidget(qr, 0, Qt::AlignHCenter);
  } else {
    QLabel* none = ui::form::label(S::kNoTicketsYet, ui::form::TextLook{13, QFont::Medium, ui::colors::kSlate500}, card,
                                   ui::form::Fit::Wrap);
    none->setObjectName(QStringLiteral("table_qr_no_ticket"));
    none->setAlignment(Qt::AlignCenter);
    cl->addWidget(none);
  }
  col->addWidget(card);
  // A static QR has no tickets to make or choose, so it offers no way into the multi view.
  if (!state_.isStaticQr()) {
    QPushButton* many = ui::form::button(S::printManyText(int(state_.activeTokens.size())), outlineLook(44), view);
    many->setObjectName(QStringLiteral("table_qr_print_many"));
    connect(many, &QPushButton::clicked, this, [this] {
      state_.showMultiView = true;
      refresh();
    });
    col->addWidget(many);
  }
  // Only what would print: the static link, or a ticket.
  if (state_.showsQr()) {
    ui::form::ButtonLook look = darkLook(46);
    look.icon = ui::Glyph::Receipt;
    QPushButton* print = ui::form::button(S::kPrintThis, look, view);
    print->setObjectName(QStringLiteral("table_qr_print"));
    // The token is read when the button is clicked, not when it is built, and travels as a list of
    // one through the same path as printing all tickets.
    connect(print, &QPushButton::clicked, this, [this] { startDetached(printTokens({state_.previewToken()})); });
    col->addWidget(print);
  }
  col->addStretch(1);
  return view;
}

// Builds the ticket view: the count controls with the generate button, the list of ready tickets,
// and the button that prints them all. It stores the count controls in members and finishes with
// countControlsChanged(), which gives them their text, look and enabled state.
QWidget* TableQrModal::buildMultiView() {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("table_qr_multi"));
  view->setAutoFillBackground(false);
  auto* col = new QVBoxLayout(view);
  col->setContentsMargins(0, 4, 0, 4);
  col->setSpacing(12);
  // How many to make.
  QFrame* card = whiteCard(view, 18);
  auto* cl = new QVBoxLayout(card);
  cl->setContentsMargins(14, 14, 14, 14);
  cl->setSpacing(10);
  cl->addWidget(ui::form::label(S::kHowMany, ui::form::TextLook{13, QFont::Bold, ui::colors::kSlate900}, card));
  auto* quick = new QHBoxLayout;
  quick->setSpacing(6);
  // quick_ must keep the order of kQuickCounts, because countControlsChanged() matches button and
  // number by index.
  for (int n : S::kQuickCounts) {
    QPushButton* b = ui::form::button(QString::number(n), outlineLook(34), card);
    b->setObjectName(QStringLiteral("table_qr_quick_%1").arg(n));
    b->setMinimumWidth(0);
    connect(b, &QPushButton::clicked, this, [this, n] { updateCount(n); });
    quick->addWidget(b, 1);
    quick_ << b;
  }
  cl->addLayout(quick);
  auto* stepper = new QHBoxLayout;
  stepper->setSpacing(8);
  minus_ = ui::form::button(QStringLiteral("−"), outlineLook(36), card);
  minus_->setObjectName(QStringLiteral("table_qr_minus"));
  minus_->setFixedWidth(44);
  // The count is read at the click, so repeated clicks step on from the current value although the
  // button is not rebuilt in between.
  connect(minus_, &QPushButton::clicked, this, [this] { updateCount(state_.ticketCount - 1); });
  countField_ = new QLineEdit(card);
  countField_->setObjectName(QStringLiteral("table_qr_count"));
  countField_->setFixedSize(50, 36);
  countField_->setAlignment(Qt::AlignCenter);
  countField_->setInputMethodHints(Qt::ImhDigitsOnly);
  countField_->setText(state_.countText);
  // textEdited fires for typing and not for setText(), so the correction that
  // countControlsChanged() may write back does not come round to this handler again.
  connect(countField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    state_.countTyped(text);
    countControlsChanged();
  });
  plus_ = ui::form::button(QStringLiteral("+"), outlineLook(36), card);
  plus_->setObjectName(QStringLiteral("table_qr_plus"));
  plus_->setFixedWidth(44);
  connect(plus_, &QPushButton::clicked, this, [this] { updateCount(state_.ticketCount + 1); });
  stepper->addStretch(1);
  stepper->addWidget(minus_);
  stepper->addWidget(countField_);
  stepper->addWidget(
      ui::form::label(QStringLiteral("ใบ"), ui::form::TextLook{13, QFont::Medium, ui::colors::kSlate900}, card));
  stepper->addWidget(plus_);
  stepper->addStretch(1);
  cl->addLayout(stepper);
  // Asking for tickets needs the signed-in user's token.
  if (state_.canGenerate()) {
    ui::form::ButtonLook look = ui::form::filled(ui::colors::kInfo);
    look.height = 44;
    look.radius = 12;
    look.font = ui::form::TextLook{14, QFont::Bold, 0, QStringLiteral("Kanit")};
    // Made without text: the caption depends on the count and on whether a request is running, and
    // countControlsChanged() sets it below. When the user may not generate, generate_ stays null
    // and is skipped there.
    generate_ = ui::form::button({}, look, card);
    generate_->setObjectName(QStringLiteral("table_qr_generate"));
    connect(generate_, &QPushButton::clicked, this, [this] { startDetached(generateTokens()); });
    cl->addWidget(generate_);
  }
  col->addWidget(card);

  const int n = int(state_.activeTokens.size());
  auto* ready = new QHBoxLayout;
  QLabel* count = ui::form::label(S::readyText(n), ui::form::TextLook{13, QFont::Bold, ui::colors::kSlate900}, view);
  count->setObjectName(QStringLiteral("table_qr_ready"));
  ready->addWidget(count, 1);
  // With one ticket or none there is nothing to reduce to one.
  if (n > 1) {
    QPushButton* reset = new QPushButton(S::kResetToOne, view);
    reset->setObjectName(QStringLiteral("table_qr_reset"));
    reset->setFlat(true);
    reset->setCursor(Qt::PointingHandCursor);
    reset->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:none;background:transparent;font-weight:600;}")
                             .arg(ui::css(ui::colors::kError)));
    connect(reset, &QPushButton::clicked, this, [this] {
      state_.resetToOne();
      refresh();
    });
    ready->addWidget(reset);
  }
  col->addLayout(ready);

  auto* box = new QScrollArea(view);
  box->setObjectName(QStringLiteral("table_qr_tickets"));
  box->setFrameShape(QFrame::NoFrame);
  box->setWidgetResizable(true);
  box->setMaximumHeight(kTicketsMaxHeight);
  box->viewport()->setAutoFillBackground(false);
  auto* host = new QWidget;
  host->setAutoFillBackground(false);
  auto* grid = new QGridLayout(host);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(8);
  // The notice spans both columns of the grid that the tickets would otherwise fill.
  if (n == 0) {
    QLabel* none = ui::form::label(S::kNoTicketsYet, ui::form::TextLook{12, QFont::Normal, ui::colors::kSlate500}, host,
                                   ui::form::Fit::Wrap);
    none->setObjectName(QStringLiteral("table_qr_no_ticket"));
    none->setAlignment(Qt::AlignCenter);
    grid->addWidget(none, 0, 0, 1, 2);
  }
  // The previewed ticket is the one the main view shows as its QR; it gets the dark look in the
  // list.
  const QString shown = state_.previewToken();
  for (int i = 0; i < n; ++i) {
    // The handlers below capture this copy of the token and not the index, since removing a ticket
    // shifts the positions of those after it.
    const QString token = state_.activeTokens[i];
    const bool current = token == shown;
    auto* ticket = new QWidget(host);
    ticket->setObjectName(QStringLiteral("table_qr_ticket_%1").arg(i + 1));
    auto* tl = new QHBoxLayout(ticket);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(4);
    ui::form::ButtonLook look = current ? darkLook(38) : outlineLook(38);
    look.icon = ui::Glyph::Qr;
    look.font = ui::form::TextLook{13, QFont::DemiBold, 0, QStringLiteral("Kanit")};
    QPushButton* pick = ui::form::button(S::ticketText(i + 1), look, ticket);
    pick->setObjectName(QStringLiteral("table_qr_ticket_pick"));
    connect(pick, &QPushButton::clicked, this, [this, token] {
      state_.pickTicket(token);
      refresh();
    });
    tl->addWidget(pick, 1);
    // The last remaining ticket gets no remove button, so the list cannot be emptied from here.
    if (n >= 2) {
      auto* remove = new QPushButton(ticket);
      remove->setObjectName(QStringLiteral("table_qr_ticket_remove"));
      remove->setFixedSize(26, 26);
      remove->setIcon(ui::glyphIcon(ui::Glyph::Close, ui::color(ui::colors::kError)));
      remove->setAccessibleName(QStringLiteral("ลบ ") + S::ticketText(i + 1));
      remove->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;}"));
      connect(remove, &QPushButton::clicked, this, [this, token] {
        state_.removeTicket(token);
        refresh();
      });
      tl->addWidget(remove);
    }
    // Two tickets to a row, filled from the left: the fourth, i = 3, goes to row 1, column 1.
    grid->addWidget(ticket, i / 2, i % 2);
  }
  box->setWidget(host);
  host->setAutoFillBackground(false);
  // The list takes the height of its rows up to the limit: a host of 84 px gets 84, one of 176 px
  // gets 140 and scrolls.
  box->setMinimumHeight(std::min(kTicketsMaxHeight, host->sizeHint().height()));
  col->addWidget(box);

  ui::form::ButtonLook look = darkLook(48);
  look.icon = ui::Glyph::Receipt;
  QPushButton* all = ui::form::button(S::printAllText(n), look, view);
  all->setObjectName(QStringLiteral("table_qr_print_all"));
  // Set just once per build. generateTokens() refreshes both when a request starts and when its
  // answer is in, which is what turns the button off and on again.
  all->setEnabled(n > 0 && !state_.isGenerating);
  connect(all, &QPushButton::clicked, this, [this] { startDetached(printTokens(state_.activeTokens)); });
  col->addWidget(all);
  col->addStretch(1);
  // Has to come after the controls are made, as it fills in the generate caption, the highlighted
  // quick count and the limits of minus and plus.
  countControlsChanged();
  return view;
}

// Brings the count controls in line with state_ without rebuilding the view, so the field keeps
// its focus while the user types. Does nothing in the main view, where countField_ is null; when
// it is set, minus_ and plus_ are set too.
void TableQrModal::countControlsChanged() {
  if (!countField_) return;
  const int c = state_.ticketCount;
  // Written just when it differs, because setText() moves the cursor to the end even if the text
  // is the same.
  if (countField_->text() != state_.countText) countField_->setText(state_.countText);
  // At the lowest count minus is off and at the highest plus is off, so stepping by one stays
  // within the range.
  minus_->setEnabled(c > S::kMinCount);
  plus_->setEnabled(c < S::kMaxCount);
  for (int i = 0; i < quick_.size(); ++i)
    ui::form::restyle(quick_[i], S::kQuickCounts[i] == c ? darkLook(34) : outlineLook(34));
  if (generate_) {
    generate_->setText(state_.isGenerating ? S::kGenerating : S::generateText(c));
    generate_->setEnabled(!state_.isGenerating);
  }
}

// state_ takes the number first and the controls then read both ticketCount and countText back
// from it, so they show what the state made of n and not n itself.
void TableQrModal::updateCount(int n) {
  state_.updateCount(n);
  countControlsChanged();
}

// Asks the backend for the chosen number of tickets and puts the answer into state_. The flag is
// set before the wait, so a second call meanwhile returns at once, and the refresh on either side
// of the wait shows the running and the finished state.
QCoro::Task<> TableQrModal::generateTokens() {
  if (!state_.canGenerate() || state_.isGenerating) co_return;
  QPointer<TableQrModal> guard(this);
  state_.isGenerating = true;
  refresh();
  // These copies live in the coroutine's frame, so they remain valid during the request even when
  // the dialog and its state_ are gone.
  const QString bearer = state_.inputs().bearerToken;
  const QString brand = state_.inputs().brandId;
  auto asking = requestTableTokens(bearer, brand, state_.generateBody());
  const GenerateAnswer answer = co_await std::move(asking);
  // A dialog closed meanwhile takes nothing and says nothing.
  if (!guard) co_return;
  // A transport error is taken as the failure and the answer is then not applied to state_.
  // Otherwise applying it yields either a failure text or nothing, and nothing means success.
  const std::optional<QString> failure =
      answer.transportError ? answer.transportError : state_.applyGenerateAnswer(answer.status, answer.body);
  state_.isGenerating = false;
  refresh();
  // Comes after the refresh, so the generate button is usable again by the time the message
  // appears.
  if (failure) AppToast::error(this, S::generateFailureToast(*failure));
}

// Prints without overlay or messages and hands the outcome to its caller. Returns false when none
// of the tokens gives a link to print. Nothing of the dialog is used after the wait, so no guard
// is needed.
QCoro::Task<bool> TableQrModal::sendTokensToPrinter(QStringList tokens) {
  const S::PrintList list = state_.printList(tokens);
  if (list.links.isEmpty()) co_return false;
  const TableQrInputs in = state_.inputs();
  auto printing = PrinterService::printTableQrList(in.brandId, in.shopName, list.links, list.printed, in.tableLabel);
  co_return co_await std::move(printing);
}

// Prints slips under the loading overlay and reports the result. The list of links is worked out
// once, before the wait, so tickets removed or added meanwhile do not change the job. With no
// links it returns without printing or reporting.
QCoro::Task<> TableQrModal::printTokens(QStringList tokens) {
  const S::PrintList list = state_.printList(tokens);
  if (list.links.isEmpty()) co_return;
  QPointer<TableQrModal> guard(this);
  const TableQrInputs in = state_.inputs();
  // The job prints what was asked for even if the dialog closes meanwhile.
  auto job = [in, list]() -> QCoro::Task<bool> {
    return PrinterService::printTableQrList(in.brandId, in.shopName, list.links, list.printed, in.tableLabel);
  };
  // The job is passed as a callable and not as a running task, because the same callable is handed
  // on below as the retry.
  auto running = PrintLoadingOverlay::runPrint(job);
  const PrintAttempt attempt = co_await std::move(running);
  if (!guard) co_return;
  if (attempt.isCompleted && attempt.success) {
    AppToast::success(this, S::kPrinted);
    co_return;
  }
  // Without a callback a failed print ends here, with no message of its own.
  if (!onPrintFailure_) co_return;
  // A job that ended unsuccessfully passes null. One that has not ended passes its pending result,
  // so the callback can tell the two apart and need not start a second print over the first.
  auto failing = onPrintFailure_(S::kPrintFailed, job, attempt.isCompleted ? nullptr : attempt.printResult);
  co_await std::move(failing);
}

// Copies the request into the dialog's inputs and waits for the modal to finish. Without a context
// it returns at once and no dialog opens.
QCoro::Task<> TableQrModal::show(QWidget* context, TableQrRequest request, PrintFailure onPrintFailure) {
  if (!context) co_return;
  TableQrInputs in;
  in.tableLabel = request.tableLabel;
  in.tableId = request.tableId;
  in.brandId = request.brandId;
  in.shopName = request.shopName;
  in.bearerToken = request.bearerToken;
  in.qrMode = request.qrMode;
  // Blank tokens are dropped, but the others are kept exactly as given: " " is left out while " a1
  // " goes in with its spaces.
  for (const QString& t : request.tokens)
    if (!t.trimmed().isEmpty()) in.tokens << t;
  ui::ResponsiveModalOptions options;
  options.asDialog = true;
  // The page beneath blurred and darkened; the dialog's insets glide (over
  // the modal's 100 ms) when an on-screen keyboard covers part of the window.
  options.barrierColor = QColor(0, 0, 0, 178);
  options.backdropBlurRadius = 8;
  options.dialogInsets = QMargins(20, 0, 20, 0);
  auto showing = ui::showResponsiveModal(
      context, [in, onPrintFailure] { return new TableQrModal(in, onPrintFailure); }, kCardWidth, options);
  co_await std::move(showing);
}

}  // namespace qv::tables
