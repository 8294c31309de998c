/*
 * Puts a finished bill's slip on screen as a dialog over a dimmed overlay.
 * CompletedReceiptModal::show() finds or installs the host, builds the dialog and hands it to a
 * ReceiptOverlay, which owns and centres it. Button presses go to the CompletedReceiptDialogState;
 * its changed signal runs rebuild(), which copies the state into the widgets and ends in
 * layoutParts(), and then the overlay's place(), which fits the dialog to its new size. The
 * state's closeRequested signal deletes the overlay and the dialog with it. Voiding a bill first
 * goes through confirmCancel(), a coroutine that waits for a reason.
 */
#include "checkout/widgets/completed_receipt_modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "checkout/completed_receipt_dialog_state.h"
#include "checkout/widgets/checkout_palette.h"
#include "checkout/widgets/dialog_parts.h"
#include "checkout/widgets/receipt_paper.h"
#include "core/start_detached.h"
#include "ui/app_icons.h"
#include "ui/overlay_host.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv {

namespace {

constexpr QRgb kPaperGrey = checkout_palette::kPaperGrey;
constexpr QRgb kAmber = ui::colors::kWarning;
constexpr QRgb kBlue = ui::colors::kInfo;

QFont kanit(double px, int weight = QFont::Normal) { return ui::appFont(px, weight, QStringLiteral("Kanit")); }

QLabel* label(const QString& t, double px, int weight, QRgb colour, QWidget* parent) {
  return checkout_ui::plainLabel(t, px, weight, colour, parent);
}

// A rebuild runs on every change of the dialog's state (each step of its
// animations among them): a style sheet or font set again re-polishes the
// widget although nothing changed, so only what differs is set.
void setSheet(QWidget* w, const QString& css) {
  if (w->styleSheet() != css) w->setStyleSheet(css);
}
void setOwnFont(QWidget* w, const QFont& f) {
  // A widget without a font of its own may compare equal through the font it inherits. The
  // attribute test makes sure the font is still set once, so a later change of the parent's font
  // does not reach it.
  if (!w->testAttribute(Qt::WA_SetFont) || w->font() != f) w->setFont(f);
}

QLabel* badge(const QString& t, QRgb colour, QWidget* parent) {
  auto* l = label(t, 11, QFont::DemiBold, colour, parent);
  // The ground is the text colour at 12% opacity. It has to be written as HexArgb, because the
  // plain name() drops the alpha and the text would vanish into a solid ground of its own colour.
  l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 1px 7px;")
                       .arg(QColor::fromRgba(colour).name(), ui::withAlpha(colour, 0.12).name(QColor::HexArgb)));
  return l;
}

// The overlay entry: a dim barrier that takes every tap (none closes the
// dialog) with the dialog centred on it.
class ReceiptOverlay : public QWidget {
 public:
  ReceiptOverlay(ui::OverlayHost* host, CompletedReceiptDialog* dialog) : QWidget(host), dialog_(dialog) {
    setObjectName(QStringLiteral("completed-receipt-overlay"));
    // From here the overlay owns the dialog, and the dialog's geometry is counted from the
    // overlay's corner. That is why this comes before place().
    dialog_->setParent(this);
    setGeometry(host->rect());
    connect(host, &ui::OverlayHost::resized, this, [this](const QSize& s) {
      setGeometry(QRect(QPoint(), s));
      place();
    });
    place();
  }
  void place() {
    // The pointer clears itself if the dialog is destroyed before the overlay, and a late resize
    // then does nothing.
    if (!dialog_) return;
    // Leaves 16 px free on either side. In a window 390 px wide an 80mm dialog gets min(470, 358)
    // = 358 and starts at x = 16.
    const double w = std::min(dialog_->bodyWidth(), double(width() - 32));
    // Below a window height of 480 the fixed 48 px margin is the tighter limit, above it the 90%
    // is: 400 gives min(360, 352) = 352, 800 gives min(720, 752) = 720.
    const int maxH = int(std::min(height() * 0.9, double(height() - 48)));
    const int h = std::min(maxH, dialog_->sizeHint().height());
    dialog_->setGeometry(int((width() - w) / 2), (height() - h) / 2, int(w), h);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The top byte 0x99 is the alpha, 153 of 255 or 60%. fromRgba() keeps it, whereas the
    // QColor(QRgb) constructor would paint an opaque barrier.
    p.fillRect(rect(), QColor::fromRgba(0x990F172A));
  }
  // QWidget's own handler would ignore the press and so pass it on to the parent. Accepting it
  // ends it here.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  QPointer<CompletedReceiptDialog> dialog_;
};

// Asks for a reason and then voids the bill. The QPointer is taken by value so that it lives in
// the coroutine's frame: the dialog can be destroyed while the question is open, and the pointer
// then reads null.
QCoro::Task<> confirmCancel(QPointer<CompletedReceiptDialog> dialog) {
  if (!dialog) co_return;
  // Static, so the click handlers below can still read the list after the builder has returned.
  // The order matters too: a chip's index is the index of its reason here.
  static const QStringList reasons{QStringLiteral("คีย์ออเดอร์ผิด"), QStringLiteral("ลูกค้าขอยกเลิก"),
                                   QStringLiteral("เปลี่ยนวิธีชำระเงิน"), QStringLiteral("ทดสอบระบบ")};
  auto builder = [] {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("receipt-cancel-confirm"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#receipt-cancel-confirm { background: white; border-radius: 20px; }"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(20, 20, 20, 20);
    col->setSpacing(10);
    col->addWidget(label(QStringLiteral("ยืนยันการยกเลิกใบเสร็จ (Void)"), 19, QFont::Bold, ui::colors::kSlate900, w));
    col->addWidget(
        label(QStringLiteral("บิลจะย้ายไปอยู่ในแท็บ \"ยกเลิก\" ถาวร"), 13, QFont::Normal, ui::colors::kSlate500, w));
    auto* notice = label(QStringLiteral("• หักยอดขายรวม เงินสด/โอน และภาษี VAT ออกทันที\n"
                                        "• หักจำนวนเมนูขายดีและท็อปปิ้งของบิลนี้ออกทั้งหมด\n"
                                        "• คืนสต็อกสินค้าและวัตถุดิบตามสูตรกลับเข้าคลังอัตโนมัติ"),
                         12, QFont::Normal, ui::scale::kRose800, w);
    notice->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 8px;")
                              .arg(ui::css(ui::scale::kRose800), ui::css(ui::scale::kRose50)));
    col->addWidget(notice);
    col->addWidget(label(QStringLiteral("ระบุสาเหตุการยกเลิก:"), 13, QFont::DemiBold, ui::colors::kSlate800, w));
    auto* chipsRow = new QHBoxLayout;
    chipsRow->setSpacing(6);
    // Starts with the first reason, in step with selected being 0, so confirming without touching
    // anything sends that reason.
    auto* field = new QLineEdit(reasons.first(), w);
    field->setObjectName(QStringLiteral("receipt-cancel-reason"));
    field->setPlaceholderText(QStringLiteral("หรือพิมพ์สาเหตุเพิ่มเติม..."));
    field->setFont(kanit(14));
    // The index of the lit chip, or -1 once the text has been edited away from it. It is shared
    // because the handlers outlive the builder's local variables.
    auto selected = std::make_shared<int>(0);
    auto chipList = std::make_shared<QList<QPushButton*>>();
    for (int i = 0; i < reasons.size(); ++i) {
      auto* chip = new QPushButton(reasons[i], w);
      chip->setObjectName(QStringLiteral("receipt-cancel-chip-%1").arg(i));
      chip->setFont(kanit(12));
      *chipList << chip;
      chipsRow->addWidget(chip);
    }
    // The context object of the handlers below. As a child of w it goes with the sheet, which
    // drops the connections and the shared state they hold.
    auto* keep = new QObject(w);
    // Restyles the whole row from the selected index, so the chip lit before goes back to grey
    // without being tracked. With -1 no chip matches and the row is all grey.
    const auto repaint = [chipList, selected] {
      for (int i = 0; i < chipList->size(); ++i)
        (*chipList)[i]->setStyleSheet(
            i == *selected
                ? QStringLiteral(
                      "QPushButton { background: %1; color: white; border-radius: 14px; padding: 4px 10px; }")
                      .arg(ui::css(ui::colors::kError))
                : QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 14px; padding: 4px 10px; }")
                      .arg(ui::css(ui::colors::kSlate100), ui::css(ui::colors::kSlate800)));
    };
    for (int i = 0; i < chipList->size(); ++i)
      QObject::connect((*chipList)[i], &QPushButton::clicked, keep, [=] {
        *selected = i;
        // setText() does not emit textEdited, so the handler below does not run and the chip just
        // chosen stays lit.
        field->setText(reasons[i]);
        repaint();
      });
    QObject::connect(field, &QLineEdit::textEdited, keep, [=](const QString& t) {
      // The test for >= 0 has to come first, since it keeps -1 from being used as an index. Adding
      // one letter to the reason of chip 2 turns selected from 2 to -1; typing the reason back in
      // full does not light the chip again.
      if (*selected >= 0 && t != reasons[*selected]) {
        *selected = -1;
        repaint();
      }
    });
    // The chips have no style until this first call, which also lights chip 0.
    repaint();
    col->addLayout(chipsRow);
    col->addWidget(field);
    auto* buttons = new QHBoxLayout;
    auto* later = new QPushButton(QStringLiteral("ปิดไว้ก่อน"), w);
    later->setObjectName(QStringLiteral("receipt-cancel-later"));
    auto* confirm = new QPushButton(ui::glyphIcon(ui::Glyph::Close, Qt::white), QStringLiteral("ยืนยันยกเลิกบิล"), w);
    confirm->setObjectName(QStringLiteral("receipt-cancel-confirm-button"));
    for (QPushButton* b : {later, confirm}) {
      b->setMinimumHeight(46);
      b->setFont(kanit(15, QFont::DemiBold));
      buttons->addWidget(b, 1);
    }
    later->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 12px; }")
                             .arg(ui::css(ui::scale::kSlate300)));
    confirm->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px; }")
            .arg(ui::css(ui::colors::kError)));
    QObject::connect(later, &QPushButton::clicked, w, [w] { ui::ResponsiveModal::finish(w); });
    QObject::connect(confirm, &QPushButton::clicked, w, [w, field] {
      // The field decides what is sent, not the chip. Blank input or spaces still void the bill,
      // under the general reason given here.
      const QString t = field->text().trimmed();
      ui::ResponsiveModal::finish(w, t.isEmpty() ? QStringLiteral("ยกเลิกใบเสร็จ") : t);
    });
    col->addLayout(buttons);
    return w;
  };
  auto asking = ui::showResponsiveModal(dialog, builder, 440);
  const QVariant result = co_await std::move(asking);
  // After the wait the dialog may be gone, and an answer without a value means the bill is kept.
  // Both end here before anything is changed.
  if (!dialog || !result.isValid() || result.isNull()) co_return;
  CompletedReceiptDialogState* state = dialog->state();
  // The dialog object can still exist when its state is no longer mounted, so that is checked
  // separately before the cancel is started.
  if (!state || !state->mounted()) co_return;
  auto cancelling = state->runCancel(result.toString());
  // Nothing of the dialog is used after this wait, so this coroutine does not depend on it staying
  // open until the cancel is done.
  co_await std::move(cancelling);
}

}  // namespace

// ------------------------------------------------------------------ dialog

CompletedReceiptDialog::CompletedReceiptDialog(ReceiptRequest request, QWidget* parent)
    : QWidget(parent), state_(new CompletedReceiptDialogState(std::move(request), this)) {
  setObjectName(QStringLiteral("CompletedReceiptDialog"));
  setFont(kanit(14));

  // Created before the header and the footer, so it is stacked beneath them. layoutParts() relies
  // on this, as the preview's area starts at the top edge and runs on under the header.
  preview_ = new ReceiptPreviewArea(state_, this);

  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("receipt-header"));
  header_->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the ground and the rounded corners to this widget. A bare rule would be
  // taken over by the labels and buttons inside it.
  header_->setStyleSheet(QStringLiteral("#receipt-header { background: %1; border-top-left-radius: 20px; "
                                        "border-top-right-radius: 20px; }")
                             .arg(QColor::fromRgba(kPaperGrey).name()));
  auto* hcol = new QVBoxLayout(header_);
  hcol->setContentsMargins(16, 14, 16, 8);
  hcol->setSpacing(8);
  // The head: the kind's tile, the title (a long one, "ใบแจ้งยอดชำระ
  // PromptPay", takes a second line rather than being cut on a narrow
  // dialog) with its badges over the caption, the paper sizes and the close.
  ui::form::HeaderLook look;
  look.title = checkout_ui::kanit(17, QFont::Bold, ui::colors::kSlate900);
  look.subtitle = checkout_ui::kanit(12, QFont::Normal, ui::colors::kSlate500);
  look.titleFit = ui::form::Fit::Wrap;
  look.subtitleFit = ui::form::Fit::Natural;
  look.spacing = 10;
  look.textSpacing = 2;
  look.titleRow = true;
  look.keepSubtitle = true;
  look.sheetMark = true;
  look.fillTrailing = true;
  look.closeSize = 32;
  look.closeRadius = 16;
  look.closeGround = ui::scale::kWhite;
  look.closeInk = ui::colors::kSlate500;
  // Read once, while the header is built: rebuild() does not touch the tile's glyph or colour
  // again.
  const bool kitchen = state_->isKitchenTicket();
  auto* sizesBox = new QWidget(header_);
  auto* sizes = new QHBoxLayout(sizesBox);
  sizes->setContentsMargins(0, 0, 0, 0);
  sizes->setSpacing(0);
  size58_ = new QPushButton(QStringLiteral("58mm"), sizesBox);
  size80_ = new QPushButton(QStringLiteral("80mm"), sizesBox);
  size58_->setObjectName(QStringLiteral("receipt-size-58mm"));
  size80_->setObjectName(QStringLiteral("receipt-size-80mm"));
  for (QPushButton* b : {size58_, size80_}) {
    b->setFixedHeight(30);
    sizes->addWidget(b);
    // The button's text is also the value handed to the state. rebuild(), bodyWidth() and
    // paperWidthFor() compare against the same "58mm" and "80mm", so the captions cannot be
    // reworded or translated on their own.
    connect(b, &QPushButton::clicked, this, [this, b] { state_->selectPaperSize(b->text()); });
  }
  // Title and subtitle go in empty, and rebuild() fills them from the state at the end of the
  // constructor.
  const ui::form::Header head =
      ui::form::header(header_,
                       ui::form::glyphMark(kitchen ? ui::Glyph::Restaurant : ui::Glyph::Receipt, ui::scale::kWhite,
                                           kitchen ? kAmber : ui::scale::kGray900, 40, 12, 22),
                       QString(), QString(), look, QStringLiteral("receipt-close"), sizesBox);
  head.mark->setObjectName(QStringLiteral("receipt-icon"));
  title_ = head.title;
  title_->setObjectName(QStringLiteral("receipt-title"));
  badges_ = new QHBoxLayout;
  badges_->setSpacing(4);
  // Index 1 puts the badges straight after the row's first item. rebuild() later empties and
  // refills this inner layout without disturbing the rest of the row.
  head.titleRow->insertLayout(1, badges_);
  caption_ = head.subtitle;
  caption_->setObjectName(QStringLiteral("receipt-caption"));
  head.close->setToolTip(QStringLiteral("ปิด"));
  // The button does not delete anything itself. The overlay, and the dialog inside it, is deleted
  // on the state's closeRequested signal, connected in CompletedReceiptModal::show().
  connect(head.close, &QPushButton::clicked, this, [this] { state_->close(); });
  hcol->addLayout(head.layout);

  auto* divider = new QWidget(header_);
  divider->setFixedHeight(1);
  divider->setStyleSheet(QStringLiteral("background: %1;").arg(ui::css(checkout_palette::kPaperLine)));
  hcol->addWidget(divider);
  auto* stripRow = new QHBoxLayout;
  stripRow->setSpacing(6);
  stripRow->addWidget(label(QStringLiteral("อักษร"), 13, QFont::DemiBold, ui::colors::kBrandGreen, header_));
  // The chips scroll sideways when the dialog is narrower than they are.
  auto* scroller = new QScrollArea(header_);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setWidgetResizable(true);
  scroller->setFixedHeight(30);
  scroller->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* chipsBox = new QWidget(scroller);
  auto* strip = new QHBoxLayout(chipsBox);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(6);
  scroller->setWidget(chipsBox);
  stripRow->addWidget(scroller, 1);
  for (const int v : CompletedReceiptDialogState::kFontScaleChips) {
    auto* chip = new QPushButton(QStringLiteral("%1%").arg(v), chipsBox);
    // The scroll area fits its content to the viewport but not below the content's minimum. This
    // width is what makes the row scroll on a narrow dialog instead of squeezing the chips.
    chip->setMinimumWidth(52);
    chip->setObjectName(QStringLiteral("receipt-font-%1").arg(v));
    chip->setFixedHeight(26);
    chip->setFont(kanit(12, QFont::DemiBold));
    connect(chip, &QPushButton::clicked, this, [this, v] { startDetached(state_->onSelectFontScale(v)); });
    // Kept in the order of kFontScaleChips, because rebuild() pairs the two lists by index.
    chips_ << chip;
    strip->addWidget(chip);
  }
  // Takes up the spare width of a wide dialog, so the chips stay together on the left.
  strip->addStretch(1);
  hcol->addLayout(stripRow);

  cancelledBanner_ = new QWidget(header_);
  cancelledBanner_->setObjectName(QStringLiteral("receipt-cancelled-banner"));
  cancelledBanner_->setAttribute(Qt::WA_StyledBackground);
  cancelledBanner_->setStyleSheet(QStringLiteral("#receipt-cancelled-banner { background: %1; border-radius: 10px; }")
                                      .arg(ui::css(ui::scale::kRed100)));
  auto* bcol = new QVBoxLayout(cancelledBanner_);
  bcol->setContentsMargins(10, 6, 10, 6);
  bcol->addWidget(
      label(QStringLiteral("บิลนี้ถูกยกเลิกแล้ว (CANCELLED / VOID)"), 13, QFont::Bold, ui::colors::kError, cancelledBanner_));
  bcol->addWidget(label(QStringLiteral("รายการนี้เป็นโมฆะ ไม่สามารถใช้เป็นหลักฐานการเงินได้"), 12, QFont::Normal,
                        ui::colors::kError, cancelledBanner_));
  // Empty for now. rebuild() fills it from the slip's cancel_reason and hides it when there is
  // none.
  cancelReason_ = label(QString(), 12, QFont::Normal, ui::colors::kError, cancelledBanner_);
  bcol->addWidget(cancelReason_);
  hcol->addWidget(cancelledBanner_);

  footer_ = new QWidget(this);
  footer_->setObjectName(QStringLiteral("receipt-footer"));
  footer_->setAttribute(Qt::WA_StyledBackground);
  footer_->setStyleSheet(QStringLiteral("#receipt-footer { background: %1; border-top: 1px solid %2; "
                                        "border-bottom-left-radius: 20px; border-bottom-right-radius: 20px; }")
                             .arg(QColor::fromRgba(kPaperGrey).name(), ui::css(checkout_palette::kPaperLine)));
  auto* fcol = new QVBoxLayout(footer_);
  fcol->setContentsMargins(16, 10, 16, 14);
  fcol->setSpacing(10);
  actionRow_ = new QWidget(footer_);
  auto* arow = new QHBoxLayout(actionRow_);
  arow->setContentsMargins(0, 0, 0, 0);
  arow->setSpacing(10);
  taxInvoiceButton_ = new QPushButton(ui::glyphIcon(ui::Glyph::Receipt, QColor::fromRgba(ui::colors::kBrandGreen)),
                                      kTaxInvoiceButtonText, actionRow_);
  taxInvoiceButton_->setObjectName(QStringLiteral("receipt-tax-invoice"));
  taxInvoiceButton_->setFixedHeight(42);
  taxInvoiceButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white; border: 1px solid %2; "
                                                  "border-radius: 12px; }")
                                       .arg(ui::css(ui::colors::kSuccess), ui::css(ui::scale::kGreen300)));
  // The receipt dialog stays open underneath the tax invoice dialogs.
  connect(taxInvoiceButton_, &QPushButton::clicked, this, [this] {
    // Looked up at the click and not stored in the dialog, so the opener in force at that moment
    // is used. An empty one makes the click do nothing.
    const CompletedReceiptModal::TaxInvoiceOpener& open = CompletedReceiptModal::taxInvoiceOpener();
    if (!open) return;
    const QVariantMap slip = state_->slipData();
    open(this, slip.value(QStringLiteral("brand_id")).toString(), slip);
  });
  arow->addWidget(taxInvoiceButton_, 1);
  cancelButton_ = new QPushButton(ui::glyphIcon(ui::Glyph::Close, QColor::fromRgba(ui::colors::kError)),
                                  QStringLiteral("ยกเลิกบิล (Void)"), actionRow_);
  cancelButton_->setObjectName(QStringLiteral("receipt-cancel"));
  cancelButton_->setFixedHeight(42);
  cancelButton_->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; background: white; border: 1px solid %2; "
                     "border-radius: 12px; } QPushButton:disabled { color: %3; }")
          .arg(ui::css(ui::colors::kError), ui::css(ui::scale::kRed300), ui::css(ui::scale::kSlate400)));
  connect(cancelButton_, &QPushButton::clicked, this, &CompletedReceiptDialog::showCancelConfirmationDialog);
  arow->addWidget(cancelButton_, 1);
  fcol->addWidget(actionRow_);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(12);
  printButton_ =
      new QPushButton(ui::glyphIcon(ui::Glyph::Receipt, QColor::fromRgba(ui::colors::kSlate800)), QString(), footer_);
  printButton_->setObjectName(QStringLiteral("receipt-print"));
  printButton_->setFixedHeight(48);
  // The click returns at once and printing carries on by itself. rebuild() keeps the button
  // disabled for as long as printBusy is set.
  connect(printButton_, &QPushButton::clicked, this, [this] { startDetached(state_->handlePrint()); });
  bottom->addWidget(printButton_, 1);
  doneButton_ = new QPushButton(ui::glyphIcon(ui::Glyph::CheckCircle, Qt::white), QStringLiteral("เสร็จสิ้น"), footer_);
  doneButton_->setObjectName(QStringLiteral("receipt-done"));
  doneButton_->setFixedHeight(48);
  doneButton_->setFont(kanit(16, QFont::Bold));
  doneButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                            "border-radius: 14px; }")
                                 .arg(ui::css(ui::colors::kBrandGreen)));
  connect(doneButton_, &QPushButton::clicked, this, [this] { state_->close(); });
  bottom->addWidget(doneButton_, 1);
  fcol->addLayout(bottom);

  header_->raise();
  // Connected before initState(), so a change announced during it already reaches rebuild(). That
  // in turn needs the widgets above to exist, which is why these lines come last. The direct call
  // then fills the dialog even if nothing was announced.
  connect(state_, &CompletedReceiptDialogState::changed, this, &CompletedReceiptDialog::rebuild);
  state_->initState();
  rebuild();
}

// Runs before the QWidget base deletes the child widgets, so the state is disposed while the
// header, preview and footer still exist.
CompletedReceiptDialog::~CompletedReceiptDialog() { state_->dispose(); }

// The width wanted, before the overlay narrows it to the window. Any paper size other than "80mm"
// gets the small dialog.
double CompletedReceiptDialog::bodyWidth() const { return state_->paperSize == QLatin1String("80mm") ? 470 : 380; }

double CompletedReceiptDialog::paperWidthFor(double body) const {
  const double paper = state_->paperSize == QLatin1String("80mm") ? 395 : 300;
  // The paper stays at least 28 px narrower than the dialog. For 80mm a body of 470 gives min(395,
  // 442) = 395, and one cut down to 358 gives min(395, 330) = 330.
  return std::min(paper, body - 28);
}

void CompletedReceiptDialog::rebuild() {
  const bool cancelled = state_->isCancelled();
  title_->setText(state_->titleText());
  setSheet(title_, QStringLiteral("color: %1; background: transparent;")
                       .arg(QColor::fromRgba(cancelled ? ui::colors::kError : ui::colors::kSlate900).name()));
  const QStringList badgeTexts = state_->badgeTexts();
  // Animation steps come through here too, so the labels are made anew only when the texts differ.
  // The optional starts out empty, which makes the first run count as a change even for an empty
  // list.
  if (!badgesShown_ || *badgesShown_ != badgeTexts) {
    badgesShown_ = badgeTexts;
    while (QLayoutItem* item = badges_->takeAt(0)) {
      // takeAt() gives back just the layout item. The label is still a child of the header and
      // would stay visible if it were not deleted as well.
      delete item->widget();
      delete item;
    }
    for (const QString& b : badgeTexts) {
      // The colour is picked by the badge's wording, so these literals have to match what
      // badgeTexts() returns. A text that is not listed falls back to amber.
      const QRgb c = b == QStringLiteral("ใบครัว")     ? kAmber
                     : b == QStringLiteral("พร้อมเพย์") ? kBlue
                     : b == QStringLiteral("ยกเลิก")   ? ui::colors::kError
                                                      : kAmber;
      badges_->addWidget(badge(b, c, header_), 0, Qt::AlignTop);  // beside the first line, not stretched
    }
  }
  caption_->setText(state_->captionText());
  const auto segment = [](QPushButton* b, bool on) {
    setOwnFont(b, kanit(12, on ? QFont::Bold : QFont::Normal));
    setSheet(b, on ? QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                                    "border-radius: 8px; padding: 0 10px; }")
                         .arg(ui::css(ui::colors::kSlate900), ui::css(ui::scale::kStone300))
                   : QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                    "border-radius: 8px; padding: 0 10px; }")
                         .arg(ui::css(ui::scale::kStone200), ui::css(ui::scale::kStone600)));
  };
  segment(size58_, state_->paperSize == QLatin1String("58mm"));
  segment(size80_, state_->paperSize == QLatin1String("80mm"));
  for (int i = 0; i < chips_.size(); ++i) {
    // When the scale equals none of the chip values, no chip is lit.
    const bool on = CompletedReceiptDialogState::kFontScaleChips[i] == state_->fontScalePercent;
    setSheet(chips_[i], on ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                            "border-radius: 13px; padding: 0 8px; }")
                                 .arg(ui::css(ui::colors::kBrandGreen))
                           : QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid "
                                            "%2; border-radius: 13px; padding: 0 8px; }")
                                 .arg(ui::css(ui::colors::kSlate800), ui::css(ui::scale::kSlate200)));
  }
  cancelledBanner_->setVisible(cancelled);
  const QString reason = state_->slipData().value("cancel_reason").toString().trimmed();
  // The label sits inside the banner, so a reason shows when the bill is cancelled and the text is
  // not blank.
  cancelReason_->setVisible(!reason.isEmpty());
  cancelReason_->setText(QStringLiteral("สาเหตุ: ") + reason);
  const bool taxInvoice = bool(CompletedReceiptModal::taxInvoiceOpener());
  // The row goes when neither of its buttons would show. Otherwise an empty row would still take
  // up its place and spacing in the footer.
  actionRow_->setVisible(state_->showsActionRow() && (taxInvoice || state_->canCancel()));
  taxInvoiceButton_->setVisible(taxInvoice);
  cancelButton_->setVisible(state_->canCancel());
  cancelButton_->setEnabled(!state_->cancelBusy);
  cancelButton_->setText(state_->cancelBusy ? QStringLiteral("กำลังยกเลิก...") : QStringLiteral("ยกเลิกบิล (Void)"));
  printButton_->setVisible(state_->canPrint());
  printButton_->setText(state_->printLabel());
  printButton_->setEnabled(!state_->printBusy);
  setOwnFont(printButton_, kanit(15, QFont::DemiBold));
  setSheet(printButton_, QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                                        "border-radius: 14px; } QPushButton:disabled { color: %3; }")
                             .arg(cancelled ? ui::css(ui::colors::kError) : ui::css(ui::colors::kSlate800),
                                  ui::css(ui::scale::kSlate300), ui::css(ui::scale::kSlate400)));
  // New texts and hidden rows change the heights of header and footer without any resize event, so
  // the parts have to be placed again here.
  layoutParts();
  preview_->update();
}

// The head's height at a width: its title wraps (a long title on the narrow
// paper's dialog takes more lines than the size hint's single one).
int CompletedReceiptDialog::headerHeightFor(int width) const {
  return header_->hasHeightForWidth() ? header_->heightForWidth(width) : header_->sizeHint().height();
}

QSize CompletedReceiptDialog::sizeHint() const {
  const int headerH = headerHeightFor(int(bodyWidth()));
  const int footerH = footer_->sizeHint().height();
  // The height at which the paper fits without being cut. With a header of 150, a footer of 120
  // and a paper of 600 it is 910, which ReceiptOverlay::place() cuts to 720 in a window 800 px
  // high.
  return QSize(int(bodyWidth()), headerH + footerH + int(preview_->paperHeight()) + 40);
}

void CompletedReceiptDialog::layoutParts() {
  const int w = width();
  // Lets go of the height held by the previous pass. Without this a title that once needed two
  // lines would keep the header tall after the dialog has become wider.
  title_->setMinimumHeight(0);
  int headerH = headerHeightFor(w);
  const int footerH = footer_->sizeHint().height();
  header_->setGeometry(0, 0, w, headerH);
  // The row shares its width out by the pieces' hints and can leave the
  // wrapped title a line short of what it needs at the width it got: the
  // title is held at that height and the head measured again.
  header_->layout()->activate();
  // If the title needs 46 px at the width it was given but got 23, it is pinned to 46 and the
  // header grows to match. A title that already fits skips the second pass.
  if (const int need = title_->heightForWidth(title_->width()); need > title_->height()) {
    title_->setMinimumHeight(need);
    headerH = headerHeightFor(w);
    header_->setGeometry(0, 0, w, headerH);
    header_->layout()->activate();
  }
  footer_->setGeometry(0, height() - footerH, w, footerH);
  // Reaches from the top edge to the footer, with the header lying over its upper part;
  // setHeaderHeight() tells the preview how much is covered. The max() keeps the height from going
  // negative when the dialog is shorter than its footer.
  preview_->setGeometry(0, 0, w, std::max(0, height() - footerH));
  preview_->setHeaderHeight(headerH);
  // Worked out from the real width and not from bodyWidth(), so the paper also fits a dialog that
  // the overlay has narrowed.
  preview_->setPaperWidth(paperWidthFor(w));
  header_->raise();
  footer_->raise();
}

void CompletedReceiptDialog::resizeEvent(QResizeEvent*) { layoutParts(); }

void CompletedReceiptDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath body;
  // The half pixel inset centres the 1 px outline on whole pixels and keeps it inside the widget,
  // where it would otherwise be half clipped at the edges.
  body.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  p.fillPath(body, QColor::fromRgba(kPaperGrey));
  p.setPen(QPen(QColor::fromRgba(checkout_palette::kPaperLine), 1));
  p.drawPath(body);
}

void CompletedReceiptDialog::showCancelConfirmationDialog() {
  // Tested again here and not left to the button's look alone, so a call from elsewhere cannot ask
  // about a bill that is being voided or cannot be.
  if (!state_->canCancel() || state_->cancelBusy) return;
  startDetached(confirmCancel(QPointer<CompletedReceiptDialog>(this)));
}

// ------------------------------------------------------------------ entry

CompletedReceiptDialog* CompletedReceiptModal::show(QWidget* context, ReceiptRequest request) {
  QWidget* window = context ? context->window() : nullptr;
  // With a context its window's host is used, and one is installed if the window has none. Without
  // a context only the global host will do.
  ui::OverlayHost* host = window ? ui::OverlayHost::of(window) : ui::OverlayHost::global();
  if (!host && window) host = ui::OverlayHost::install(window);
  // Thrown before the dialog is created, so a failed call leaves nothing behind to clean up.
  if (!host) throw std::runtime_error("no window to show the receipt on");
  // Has no parent for a moment; the overlay's constructor on the next line takes it over. The
  // caller gets a pointer it does not own, which is dead once the dialog has closed, so a QPointer
  // suits anyone who keeps it.
  auto* dialog = new CompletedReceiptDialog(std::move(request));
  auto* overlay = new ReceiptOverlay(host, dialog);
  host->attach(overlay, ui::OverlayHost::ModalLayer);
  overlay->show();
  // Deletion has to be deferred: the signal comes from the state, which goes down with the
  // overlay, and an immediate delete would destroy the sender while it is still emitting.
  QObject::connect(dialog->state(), &CompletedReceiptDialogState::closeRequested, overlay, &QObject::deleteLater);
  // Qt calls slots in the order they were connected, and the dialog's constructor has already
  // connected rebuild(). The size hint read by place() therefore belongs to the updated contents.
  QObject::connect(dialog->state(), &CompletedReceiptDialogState::changed, overlay,
                   [overlay] { static_cast<ReceiptOverlay*>(overlay)->place(); });
  return dialog;
}

namespace {
CompletedReceiptModal::TaxInvoiceOpener& taxInvoiceOpenerSlot() {
  // One opener for the whole process, created at first use, so it can be set during start-up
  // whatever the order of static objects. It is empty until then, and rebuild() hides the tax
  // invoice button.
  static CompletedReceiptModal::TaxInvoiceOpener opener;
  return opener;
}
}  // namespace

// Dialogs already open are not told: they show or hide their button at their next rebuild().
void CompletedReceiptModal::setTaxInvoiceOpener(TaxInvoiceOpener opener) { taxInvoiceOpenerSlot() = std::move(opener); }

const CompletedReceiptModal::TaxInvoiceOpener& CompletedReceiptModal::taxInvoiceOpener() {
  return taxInvoiceOpenerSlot();
}

CompletedReceiptDialog* CompletedReceiptModal::current(QWidget* context) {
  QWidget* window = context ? context->window() : nullptr;
  ui::OverlayHost* host = window ? ui::OverlayHost::of(window) : ui::OverlayHost::global();
  // Unlike show(), a lookup does not install a host. No host simply means no dialog.
  if (!host) return nullptr;
  // An overlay waiting for its deferred deletion is still a child of the host, so its dialog can
  // turn up in this search. The mounted() test decides whether it counts, and the first one that
  // passes is returned.
  const auto found = host->findChildren<CompletedReceiptDialog*>();
  for (CompletedReceiptDialog* d : found)
    if (d->state() && d->state()->mounted()) return d;
  return nullptr;
}

}  // namespace qv
