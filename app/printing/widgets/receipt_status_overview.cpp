/*
 * Shows which printers are in use: a dark banner for two printers at once, and two painted cards
 * for choosing the connection. Neither listens to the state; the page calls their refresh() after
 * each change, and they read everything anew. A click travels the other way, passing the card's
 * index to selectConnection() on the state. The cards are drawn by hand at fixed offsets, so their
 * texts, icon and check mark must be moved together.
 */
#include "printing/widgets/receipt_status_overview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "printing/printing_palette.h"
#include "printing/widgets/receipt_settings_card.h"
#include "ui/theme_tokens.h"

namespace qv {

using Role = ReceiptSettingsScreenState::Role;

ReceiptDualPrinterBanner::ReceiptDualPrinterBanner(ReceiptSettingsScreenState* state, QWidget* parent)
    : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("dual_printer_banner"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(12);
  auto* icon = new QLabel(this);
  icon->setPixmap(ui::glyphIcon(ui::Glyph::Receipt, Qt::white).pixmap(26, 26));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(4);
  auto* head = new QHBoxLayout;
  title_ = receipt_ui::text({}, 14, 700, ui::scale::kWhite);
  title_->setWordWrap(true);
  head->addWidget(title_, 1);
  head->addWidget(receipt_ui::badge(QStringLiteral("พร้อมใช้งาน"), ui::scale::kGreen900, ui::scale::kGreen300), 0,
                  Qt::AlignTop);
  words->addLayout(head);
  detail_ = receipt_ui::text({}, 12, 400, ui::scale::kStone300);
  detail_->setWordWrap(true);
  words->addWidget(detail_);
  row->addLayout(words, 1);
  // Comes last because refresh() writes to both labels, and it hides the banner at once when no
  // dual mode is active.
  refresh();
}

QString ReceiptDualPrinterBanner::title() const { return title_->text(); }
QString ReceiptDualPrinterBanner::detail() const { return detail_->text(); }

// When dual mode is off the texts are left as they were, so title() and detail() then still return
// the last ones shown.
void ReceiptDualPrinterBanner::refresh() {
  if (!state_) return;
  const ReceiptSettingsScreenState& s = *state_;
  setVisible(s.isDualModeActive());
  if (!s.isDualModeActive()) return;
  const QString cashier = s.cashierIp.trimmed(), kitchen = s.kitchenIp.trimmed();
  // Without a Wi-Fi printer of its own, the kitchen is shown at the cashier's Wi-Fi address. This
  // serves the two modes where the front prints by USB or Bluetooth.
  const QString k = s.hasKitchenWifiConfigured() ? kitchen : cashier;
  const QString sep = QStringLiteral("  •  ");
  // The last branch is not tested: any dual mode the first two do not claim is described as
  // Bluetooth with Wi-Fi. A new kind of dual mode needs its own branch before it.
  if (s.isDualWifiActive()) {
    title_->setText(kDualWifiTitle);
    detail_->setText(QStringLiteral("หน้าร้าน: Wi-Fi ") + cashier + QStringLiteral(" (ใบเสร็จ)") + sep +
                     QStringLiteral("ครัว: Wi-Fi ") + kitchen + QStringLiteral(" (ใบออเดอร์)"));
  } else if (s.isDualWinUsbWifiActive()) {
    title_->setText(QStringLiteral("โหมดพิมพ์ 2 เครื่องพร้อมกัน (USB + Wi-Fi)"));
    detail_->setText(QStringLiteral("หน้าร้าน: USB ") + s.selectedWindowsPrinter.value_or(QString()) +
                     QStringLiteral(" (ใบเสร็จ)") + sep + QStringLiteral("ครัว: Wi-Fi ") + k +
                     QStringLiteral(" (ใบออเดอร์)"));
  } else {
    title_->setText(QStringLiteral("โหมดพิมพ์ 2 เครื่องพร้อมกัน (Bluetooth + Wi-Fi)"));
    detail_->setText(QStringLiteral("หน้าร้าน: Bluetooth (ใบเสร็จ)") + sep + QStringLiteral("ครัว: Wi-Fi ") + k +
                     QStringLiteral(" (ใบออเดอร์)"));
  }
}

// Paints only the dark rounded ground; the child labels draw themselves on top of it.
void ReceiptDualPrinterBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(printing_palette::kInk));
  p.drawRoundedRect(rect(), 18, 18);
}

ReceiptMetricCard::ReceiptMetricCard(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  // The class sets no size hint here, so with a fixed vertical policy this minimum decides the
  // height. The lowest text baseline, at 72, has to stay within it.
  setMinimumHeight(92);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The index is the connection mode a click selects, not the card's position. The title is painted
// rather than held by a label, so it is also given as the accessible name for screen readers.
void ReceiptMetricCard::set(QRgb color, ui::Glyph icon, int index, const QString& title, const QString& value,
                            bool selected) {
  color_ = color;
  icon_ = icon;
  index_ = index;
  title_ = title;
  value_ = value;
  selected_ = selected;
  setAccessibleName(title);
  update();
}

void ReceiptMetricCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by one pixel because a pen is centred on its path: half of the 1.7 wide outline, 0.85,
  // falls outside the box and would otherwise be clipped.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(selected_ ? QPen(QColor::fromRgba(color_), 1.7) : QPen(QColor::fromRgba(printing_palette::kBorder), 1));
  p.setBrush(selected_ ? ui::withAlpha(color_, 0.07) : QColor(Qt::white));
  p.drawRoundedRect(box, 18, 18);
  const QRectF tile(12, 14, 36, 36);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withAlpha(color_, 0.14));
  p.drawRoundedRect(tile, 10, 10);
  ui::paintGlyph(p, tile.adjusted(8, 8, -8, -8), icon_, QColor::fromRgba(color_));
  // The tile ends at 48, so text starts 10 further on and stops 10 before the right edge. A card
  // 200 wide leaves 132 for text.
  const double x = 58, w = width() - x - 10;
  QFont titleFont = ui::appFont(13, 700);
  p.setFont(titleFont);
  p.setPen(QColor::fromRgba(printing_palette::kInk));
  const QFontMetricsF fm(titleFont);
  // Room for the check mark, a gap of 4 plus 15 of icon. At 132 the title of a selected card is
  // cut to 112, and the mark follows directly after the shortened text.
  const double checkRoom = selected_ ? 20 : 0;
  const QString t = fm.elidedText(title_, Qt::ElideRight, w - checkRoom);
  p.drawText(QPointF(x, 28), t);
  if (selected_)
    ui::paintGlyph(p, QRectF(x + fm.horizontalAdvance(t) + 4, 16, 15, 15), ui::Glyph::CheckCircle,
                   QColor::fromRgba(color_));
  QFont valueFont = ui::appFont(12.5, 600);
  p.setFont(valueFont);
  p.setPen(selected_ ? QColor::fromRgba(color_) : QColor::fromRgba(ui::scale::kStone500));
  p.drawText(QPointF(x, 50), QFontMetricsF(valueFont).elidedText(value_, Qt::ElideRight, w));
  QFont captionFont = ui::appFont(11, 400);
  p.setFont(captionFont);
  p.setPen(QColor::fromRgba(ui::scale::kStone400));
  p.drawText(QPointF(x, 72), selected_ ? QStringLiteral("กำลังเลือกอยู่") : QStringLiteral("แตะเพื่อเลือก"));
}

ReceiptStatusOverview::ReceiptStatusOverview(ReceiptSettingsScreenState* state, QWidget* parent)
    : QWidget(parent), state_(state) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  left_ = new ReceiptMetricCard(this);
  left_->setObjectName(QStringLiteral("metric_left"));
  right_ = new ReceiptMetricCard(this);
  right_->setObjectName(QStringLiteral("metric_right"));
  row->addWidget(left_, 1);
  row->addWidget(right_, 1);
  for (ReceiptMetricCard* card : {left_, right_})
    connect(card, &QAbstractButton::clicked, this, [this, card] {
      // The index is read at the click, not when connecting, because refresh() can give a card a
      // different one.
      if (state_) state_->selectConnection(card->index());
    });
  refresh();
}

void ReceiptStatusOverview::refresh() {
  if (!state_) return;
  const ReceiptSettingsScreenState& s = *state_;
  const receipt_ui::RoleStyle cashier = receipt_ui::roleStyle(Role::cashier);
  const receipt_ui::RoleStyle kitchen = receipt_ui::roleStyle(Role::kitchen);
  const int mode = s.connectionMode;
  // Both printers belong to mode 1 here, so both cards carry index 1 and are marked as selected
  // together.
  if (s.isDualWifiActive()) {
    left_->set(cashier.accent, cashier.icon, 1, QStringLiteral("หน้าร้าน (Wi-Fi)"), s.cashierIp.trimmed(), mode == 1);
    right_->set(kitchen.accent, kitchen.icon, 1, QStringLiteral("ห้องครัว (Wi-Fi)"), s.kitchenIp.trimmed(), mode == 1);
    return;
  }
  QString value;
  // The check guards the dereference below, as reading an empty optional is undefined. Otherwise
  // the text tells an empty printer list from one where nothing is chosen yet.
  if (s.hasWindowsPrinterSelected())
    value = *s.selectedWindowsPrinter;
  else
    value = s.windowsPrinters.isEmpty() ? QStringLiteral("ไม่พบเครื่องพิมพ์") : QStringLiteral("เลือกเครื่องพิมพ์");
  left_->set(ui::scale::kStone700, ui::Glyph::Keyboard, 0,
             s.isDualWinUsbWifiActive() ? QStringLiteral("หน้าร้าน (USB)") : QStringLiteral("USB / Windows"), value,
             mode == 0);
  if (s.isDualWinUsbWifiActive()) {
    const QString k = s.hasKitchenWifiConfigured() ? s.kitchenIp.trimmed() : s.cashierIp.trimmed();
    right_->set(kitchen.accent, kitchen.icon, 1, QStringLiteral("ห้องครัว (Wi-Fi)"), k, mode == 1);
  } else {
    right_->set(ui::colors::kBrandGreen, ui::Glyph::Sync, 1, QStringLiteral("Wi-Fi / LAN"),
                s.cashierIp.isEmpty() ? QStringLiteral("ยังไม่ตั้งค่า") : s.cashierIp, mode == 1);
  }
}

}  // namespace qv
