/*
 * Shows an amount with its QR code and runs the caller's print and confirm actions from buttons.
 * show() turns an unset number away with a toast; otherwise it opens the dialog and waits for the
 * modal to end. The constructor builds everything from the request, with payload() feeding the QR
 * card, which paints an error text when the payload is empty. Print taps go through runPrint(),
 * where printing_ and rebuild() keep the action buttons disabled until the job ends.
 */
#include "checkout/widgets/prompt_pay_modal.h"

#include "checkout/widgets/checkout_palette.h"
#include "checkout/widgets/dialog_parts.h"

#include <QCoreApplication>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "checkout/checkout_log.h"
#include "printing/promptpay_payload.h"
#include "core/start_detached.h"
#include "printing/printer_service.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

constexpr QRgb kQrBlue = checkout_palette::kQrNavy;

QPushButton* outlined(const QString& label, ui::Glyph glyph, QWidget* parent) {
  auto* b = new QPushButton(ui::glyphIcon(glyph, QColor::fromRgba(ui::colors::kSlate800)), label, parent);
  b->setMinimumHeight(44);
  b->setFont(ui::appFont(14, QFont::DemiBold, QStringLiteral("Kanit")));
  b->setStyleSheet(
      QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; "
                     "border-radius: 12px; } QPushButton:disabled { color: %3; }")
          .arg(ui::css(ui::colors::kSlate800), ui::css(ui::scale::kSlate300), ui::css(ui::scale::kSlate400)));
  return b;
}

// Blank text counts as unset after trimming, but the placeholder must match exactly, without
// spaces around it.
bool unset(const QString& number) { return number.trimmed().isEmpty() || number == QStringLiteral("ยังไม่ได้ตั้งค่า"); }

}  // namespace

// ------------------------------------------------------------------ QR card

PromptPayQrCard::PromptPayQrCard(QString payload, QWidget* parent) : QWidget(parent), payload_(std::move(payload)) {
  setObjectName(QStringLiteral("promptpay-qr-card"));
  // The height is 36 + 12 + 171 + 12 = 231: strip, gap, code, gap. The side margins come out the
  // same, (195 - 171) / 2 = 12, so qrRect() starts at (12, 48).
  setFixedSize(kWidth, kStripHeight + 12 + kQrSide + 12);
}

QRect PromptPayQrCard::qrRect() const { return QRect((kWidth - kQrSide) / 2, kStripHeight + 12, kQrSide, kQrSide); }

void PromptPayQrCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1 px outline on whole pixels, so it stays crisp and inside
  // the widget.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath outline;
  outline.addRoundedRect(card, 12, 12);
  p.fillPath(outline, Qt::white);
  p.save();
  // Clipping to the outline gives the square strip the card's rounded top corners; the border is
  // drawn after the restore so that the strip cannot cover it.
  p.setClipPath(outline);
  p.fillRect(QRectF(0, 0, width(), kStripHeight), QColor::fromRgba(kQrBlue));
  // The Thai QR Payment mark: a small QR glyph and the words.
  ui::paintGlyph(p, QRectF(12, 8, 20, 20), ui::Glyph::Qr, Qt::white);
  p.setPen(Qt::white);
  p.setFont(ui::appFont(12, QFont::Bold, QStringLiteral("Kanit")));
  p.drawText(QRectF(38, 0, width() - 46, kStripHeight), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("THAI QR PAYMENT"));
  p.restore();
  p.setPen(QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
  p.drawPath(outline);
  if (payload_.isEmpty()) {
    p.setPen(QColor::fromRgba(ui::colors::kError));
    p.setFont(ui::appFont(14, QFont::DemiBold, QStringLiteral("Kanit")));
    p.drawText(qrRect(), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("หมายเลขพร้อมเพย์ไม่ถูกต้อง"));
    return;
  }
  // Smoothing would blur the edges between the code's dark and light modules, so it is off for the
  // code alone.
  p.setRenderHint(QPainter::Antialiasing, false);
  PrinterService::paintQrCode(p, payload_, QRectF(qrRect()));
}

// ------------------------------------------------------------------ dialog

QCoro::Task<> PromptPayModal::show(QWidget* context, PromptPayRequest request) {
  if (unset(request.promptPayNumber)) {
    AppToast::error(context, QStringLiteral("ยังไม่ได้ตั้งค่าเบอร์พร้อมเพย์"));
    co_return;
  }
  auto shown = ui::showResponsiveModal(
      context, [request] { return new PromptPayModal(request); }, kMaxWidth);
  co_await std::move(shown);
}

PromptPayModal::PromptPayModal(PromptPayRequest request, QWidget* parent)
    : QWidget(parent), request_(std::move(request)) {
  QVBoxLayout* col = checkout_ui::cardColumn(this, QStringLiteral("PromptPayModal"));
  checkout_ui::addDialogHeader(col, this, ui::Glyph::Qr, kQrBlue, QStringLiteral("PromptPay"),
                               QStringLiteral("พร้อมเพย์: ") + request_.promptPayNumber,
                               QStringLiteral("promptpay-close"))
      .subtitle->setObjectName(QStringLiteral("promptpay-number"));

  // Without a formatter the bare number is shown. This is the same amount that payload() encodes;
  // it is not divided by people here, so it must arrive as the share of one person when the bill
  // is split.
  const QString amountText =
      request_.formatter ? request_.formatter(request_.amount) : QString::number(request_.amount);
  auto* amount = checkout_ui::plainLabel(amountText, 34, QFont::Bold, ui::colors::kSlate900, this);
  amount->setObjectName(QStringLiteral("promptpay-amount"));
  amount->setAlignment(Qt::AlignCenter);
  col->addWidget(amount);
  if (request_.people > 1) {
    auto* per = checkout_ui::plainLabel(QStringLiteral("ยอดต่อคน · หาร %1 คน").arg(request_.people), 13, QFont::Normal,
                                        ui::colors::kSlate500, this);
    per->setObjectName(QStringLiteral("promptpay-per-person"));
    per->setAlignment(Qt::AlignCenter);
    col->addWidget(per);
  }
  auto* card = new PromptPayQrCard(payload(), this);
  col->addWidget(card, 0, Qt::AlignHCenter);

  if (request_.printQrOnly || request_.printWithItems) {
    auto* prints = new QHBoxLayout;
    prints->setSpacing(10);
    const auto addPrint = [&](const QString& label, ui::Glyph glyph, const char* name,
                              const std::function<QCoro::Task<>()>& action) {
      if (!action) return;
      auto* b = outlined(label, glyph, this);
      b->setObjectName(QLatin1String(name));
      // The action is captured by value, and runPrint() takes its own copy, so a running job does
      // not depend on the button or on this lambda.
      connect(b, &QPushButton::clicked, this, [this, action] { startDetached(runPrint(action)); });
      prints->addWidget(b, 1);
      buttons_ << b;
    };
    addPrint(QStringLiteral("พิมพ์แค่ QR"), ui::Glyph::Qr, "promptpay-print-qr", request_.printQrOnly);
    addPrint(QStringLiteral("พิมพ์รายการ"), ui::Glyph::Receipt, "promptpay-print-items", request_.printWithItems);
    col->addLayout(prints);
  }

  auto* confirm = checkout_ui::confirmButton(QStringLiteral("ยืนยันรับเงินแล้ว"), QStringLiteral("promptpay-confirm"), this);
  confirm->setIcon(ui::glyphIcon(ui::Glyph::CheckCircle, Qt::white));
  connect(confirm, &QPushButton::clicked, this, [this] {
    // Copied to a local first, because finish() ends the dialog and the call after it must not
    // read the dialog's members.
    const auto action = request_.confirm;
    ui::ResponsiveModal::finish(this);
    // The dialog has gone; the caller learns of the confirmation before it
    // hears that the dialog closed, and waits for nothing here.
    if (action) action();
  });
  buttons_ << confirm;
  col->addWidget(confirm);
  rebuild();
}

// Reduces the stored number to its digits before encoding, so separators typed into the setting do
// not matter. The header still shows the number as stored.
QString PromptPayModal::payload() const {
  return PromptPayPayload::generatePromptPayQrData(PromptPayPayload::digitsOnly(request_.promptPayNumber),
                                                   request_.amount);
}

void PromptPayModal::rebuild() {
  // The header's close button is not in this list, so the dialog can be closed while a print job
  // runs.
  for (QPushButton* b : std::as_const(buttons_)) b->setEnabled(!printing_);
}

QCoro::Task<> PromptPayModal::runPrint(std::function<QCoro::Task<>()> action) {
  // A second call during a job returns without running its action, so two jobs never overlap in
  // one dialog.
  if (printing_ || !action) co_return;
  printing_ = true;
  rebuild();
  // The dialog may be destroyed during the wait below. After it, members are reached only through
  // this guarded pointer, never through this.
  QPointer<PromptPayModal> self(this);
  try {
    auto job = action();
    co_await std::move(job);
  } catch (...) {
    // The buttons come back before the error goes on to the awaiting caller; if the dialog is
    // gone, only the error is passed on.
    if (self) {
      self->printing_ = false;
      self->rebuild();
    }
    throw;
  }
  if (self) {
    self->printing_ = false;
    self->rebuild();
  }
}

}  // namespace qv
