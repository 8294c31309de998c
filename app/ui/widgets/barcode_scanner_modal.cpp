/*
 * Shows a sheet with one text field and reports a single code to the caller's callback. show()
 * starts a detached coroutine that puts the sheet on the context's window and waits there until it
 * closes. Enter in the field and the arrow button both lead to submit(), while the close and
 * cancel buttons end the sheet without calling the callback. The beep player is one process-wide
 * slot shared by the sheets, so it has to be installed before the first code that should be heard.
 */
#include "ui/widgets/barcode_scanner_modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/colour_scale.h"
#include "ui/widgets/form_kit.h"

namespace qv::ui {

namespace {
// Plain text format keeps characters such as < or & in the text from being read as markup. The
// size is a double, so half sizes like 12.5 are possible.
QLabel* wrappedText(const QString& t, double px, int weight, const QString& color, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setFont(appFont(px, weight));
  l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color));
  return l;
}
}  // namespace

namespace {
// A function-local static is built on first use, so the setter can run at any point of start-up.
// Until then the slot holds an empty function, which submit() tests before calling.
std::function<void()>& scanBeepPlayer() {
  static std::function<void()> play;
  return play;
}
}  // namespace

void BarcodeScannerModal::setScanBeepPlayer(std::function<void()> play) { scanBeepPlayer() = std::move(play); }

BarcodeScannerModal::BarcodeScannerModal(OnCode onCode, ScanBeep beep, QWidget* parent)
    : QWidget(parent), onCode_(std::move(onCode)), beep_(beep) {
  setObjectName(QStringLiteral("barcode_scanner_modal"));
  setFixedHeight(kHeight);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(22, 12, 22, 18);
  lay->setSpacing(10);
  auto* handle = new QWidget(this);
  handle->setFixedSize(44, 5);
  handle->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(css(ui::scale::kStone300)));
  lay->addWidget(handle, 0, Qt::AlignHCenter);
  form::HeaderLook look;
  look.title = form::TextLook(17, QFont::DemiBold, ui::scale::kStone900, QStringLiteral("Sarabun"));
  look.subtitle = form::TextLook(13, QFont::Normal, ui::scale::kStone500, QStringLiteral("Sarabun"));
  look.titleFit = look.subtitleFit = form::Fit::Wrap;
  look.textSpacing = -1;
  look.alignMarkTop = false;
  look.closeSize = 34;
  // Half of closeSize, which makes the button a circle.
  look.closeRadius = 17;
  look.closeGround = ui::scale::kStone100;
  look.closeInk = ui::scale::kStone600;
  const form::Header head = form::header(
      this, form::glyphMark(Glyph::Barcode, ui::scale::kStone800, 0, 0, 0, 28), QStringLiteral("สแกน / ระบุบาร์โค้ดสินค้า"),
      QStringLiteral("ยิงด้วยปืนบาร์โค้ด USB หรือพิมพ์รหัสสินค้า"), look, QStringLiteral("barcode_sheet_close"));
  QPushButton* close = head.close;
  // form::header gives a close button of this size the pointing hand; dropping it here lets the
  // button show the cursor of its parent.
  close->unsetCursor();
  lay->addLayout(head.layout);
  auto* card = new QWidget(this);
  card->setObjectName(QStringLiteral("barcode_input_card"));
  card->setAttribute(Qt::WA_StyledBackground, true);
  // The id selector keeps the border and ground on the card itself and off the label, field and
  // button inside it.
  card->setStyleSheet(QStringLiteral("#barcode_input_card{background:%1;border:1px solid %2;border-radius:16px;}")
                          .arg(css(ui::scale::kStone50), css(ui::scale::kStone200)));
  auto* cl = new QVBoxLayout(card);
  cl->setContentsMargins(14, 12, 14, 12);
  cl->addWidget(wrappedText(QStringLiteral("รองรับเครื่องสแกนบาร์โค้ด USB / แป้นพิมพ์"), 13, QFont::Medium,
                            css(ui::scale::kStone600), card));
  auto* fieldRow = new QHBoxLayout;
  field_ = new QLineEdit(card);
  field_->setObjectName(QStringLiteral("barcode_sheet_field"));
  field_->setPlaceholderText(QStringLiteral("ยิงหรือพิมพ์รหัสบาร์โค้ดที่นี่..."));
  field_->setFont(appFont(15));
  field_->setMinimumHeight(42);
  field_->addAction(glyphIcon(Glyph::Qr, QColor::fromRgba(ui::scale::kStone500)), QLineEdit::LeadingPosition);
  fieldRow->addWidget(field_, 1);
  submit_ = new QPushButton(card);
  submit_->setObjectName(QStringLiteral("barcode_sheet_submit"));
  submit_->setIcon(glyphIcon(Glyph::ArrowForward, Qt::white));
  submit_->setFixedSize(42, 42);
  submit_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;border:none;border-radius:12px;}").arg(css(ui::scale::kStone800)));
  fieldRow->addWidget(submit_);
  cl->addLayout(fieldRow);
  lay->addWidget(card);
  lay->addWidget(wrappedText(QStringLiteral("💡 สามารถใช้เครื่องสแกนบาร์โค้ดยิงเข้าหน้านี้ หรือพิมพ์แล้วกด Enter ได้ทันที"), 12.5,
                             QFont::Normal, css(ui::scale::kStone500), this));
  // The sheet's height is fixed, so the spare room collects here and holds the cancel button at
  // the bottom edge.
  lay->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("ยกเลิก"), this);
  cancel_->setObjectName(QStringLiteral("barcode_sheet_cancel"));
  cancel_->setMinimumHeight(46);
  cancel_->setFont(appFont(15, QFont::DemiBold));
  cancel_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:14px;}")
                             .arg(css(ui::scale::kStone100), css(ui::scale::kStone700)));
  lay->addWidget(cancel_);
  for (QPushButton* b : {close, cancel_})
    connect(b, &QPushButton::clicked, this, [this] { ResponsiveModal::finish(this); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
  connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
  // Focus given to the sheet goes on to the field, so a scanner that types like a keyboard writes
  // into it without a click first.
  setFocusProxy(field_);
}

// Takes the field's text once. Blank or space-only input leaves the sheet open for another try,
// and after the first accepted code later calls do nothing.
void BarcodeScannerModal::submit() {
  const QString code = field_->text().trimmed();
  if (code.isEmpty() || handled_) return;
  // Set before the player and the callback run, so a second Enter or click that arrives while they
  // work cannot report the code again.
  handled_ = true;
  if (beep_ == ScanBeep::on)
    if (const auto& play = scanBeepPlayer()) play();
  if (onCode_) onCode_(code);
  ResponsiveModal::finish(this);
}

namespace {
// The parameters are taken by value because they must live in the coroutine's frame after show()
// has returned. The QPointer turns null if the context is destroyed, and then no sheet is opened.
QCoro::Task<> openSheet(QPointer<QWidget> context, BarcodeScannerModal::OnCode onCode, ScanBeep beep) {
  if (!context) co_return;
  ResponsiveModalOptions options;
  // Matches the corner radius that paintEvent() draws.
  options.mobileTopRadius = 24;
  auto shown = showResponsiveModal(
      context, [onCode, beep] { return new BarcodeScannerModal(onCode, beep); }, 460, options);
  co_await std::move(shown);
}
}  // namespace

void BarcodeScannerModal::show(QWidget* context, OnCode onCode, ScanBeep beep) {
  startDetached(openSheet(context, std::move(onCode), beep));
}

// Paints the white ground by hand, with the pen off so that no outline is drawn around it.
void BarcodeScannerModal::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()), 24, 24);
}

}  // namespace qv::ui
