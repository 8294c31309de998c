/*
 * Shows the installed print queues in a drop-down and passes the user's choice, or a request to
 * search again, to the shared settings state. Both requests are started without waiting for them,
 * and their outcome becomes visible when refresh() next reads the state. refresh() also rebuilds
 * the drop-down, with filling_ set meanwhile so that the choice handler ignores the changes it
 * makes itself.
 */
#include "printing/widgets/receipt_windows_usb_card.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "printing/printing_palette.h"
#include "ui/theme_tokens.h"

namespace qv {

// Creates the widgets with the list label and button text still empty; the closing refresh() fills
// them and so must come last.
ReceiptWindowsUsbCard::ReceiptWindowsUsbCard(ReceiptSettingsScreenState* state, QWidget* parent)
    : ui::form::Card(QStringLiteral("windows_usb"),
                     receipt_ui::cardMark(ui::Glyph::Keyboard, printing_palette::kBorder, printing_palette::kDark),
                     QStringLiteral("ระบบพิมพ์ต่อตรง USB (Windows)"),
                     QStringLiteral("เลือกเครื่องพิมพ์ใบเสร็จที่ต่อสาย USB กับคอมพิวเตอร์"), receipt_ui::cardLook(), nullptr,
                     parent),
      state_(state) {
  content()->setSpacing(14);
  auto* note = new QFrame(this);
  note->setObjectName(QStringLiteral("usb_note"));
  note->setStyleSheet(QStringLiteral("QFrame#usb_note{background:%1;border:1px solid %2;border-radius:14px;}")
                          .arg(ui::css(ui::scale::kGreen50), ui::css(ui::scale::kGreen200)));
  auto* noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(12, 10, 12, 10);
  auto* check = new QLabel(note);
  check->setPixmap(ui::glyphIcon(ui::Glyph::CheckCircle, QColor::fromRgba(ui::colors::kSuccess)).pixmap(18, 18));
  noteRow->addWidget(check, 0, Qt::AlignTop);
  auto* noteText = receipt_ui::text(
      QStringLiteral("ระบบพิมพ์ตรง Direct Spooler รองรับเครื่องพิมพ์ USB ทุกยี่ห้อ (XP-58, POS-58, Epson, Xprinter) "
                     "กดพิมพ์แล้วออกทันที ไม่ต้องมีหน้าต่างพรีวิว"),
      12.5, 500, ui::colors::kBrandGreenDark);
  noteText->setWordWrap(true);
  noteRow->addWidget(noteText, 1);
  content()->addWidget(note);

  auto* pick = new QVBoxLayout;
  pick->setSpacing(4);
  listLabel_ = receipt_ui::text({}, 12, 600, ui::scale::kStone500);
  pick->addWidget(listLabel_);
  printers_ = new QComboBox(this);
  printers_->setObjectName(QStringLiteral("windows_printers"));
  printers_->setStyleSheet(receipt_ui::fieldStyle());
  // The box's width is based on 8 characters rather than on the longest queue name, so a long name
  // cannot stretch the card.
  printers_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  printers_->setMinimumContentsLength(8);
  pick->addWidget(printers_);
  content()->addLayout(pick);
  // activated reports a choice by the user, including the same entry picked again, and not a
  // setCurrentIndex() call.
  connect(printers_, &QComboBox::activated, this, [this](int index) {
    if (filling_ || !state_ || index < 0) return;
    startDetached(state_->chooseWindowsPrinter(printers_->itemText(index)));
  });

  refresh_ = receipt_ui::secondaryButton(ui::Glyph::Refresh, {}, this);
  refresh_->setObjectName(QStringLiteral("refresh_printers"));
  connect(refresh_, &QPushButton::clicked, this, [this] {
    // The button stays enabled during a search, so this check is what keeps a second click from
    // starting another one.
    if (state_ && !state_->isLoadingWindowsPrinters) startDetached(state_->getWindowsPrinters());
  });
  content()->addWidget(refresh_);
  refresh();
}

// Copies the state into the label, the drop-down and the button; safe to repeat, as an unchanged
// list is not rebuilt.
void ReceiptWindowsUsbCard::refresh() {
  if (!state_) return;
  const ReceiptSettingsScreenState& s = *state_;
  // Loading is tested first, so an empty list is not reported as "none found" while the search is
  // still running.
  listLabel_->setText(s.isLoadingWindowsPrinters ? QStringLiteral("กำลังค้นหาเครื่องพิมพ์...")
                      : s.windowsPrinters.isEmpty() ? QStringLiteral("ไม่พบเครื่องพิมพ์ที่ติดตั้งใน Windows")
                                                    : QStringLiteral("เลือกเครื่องพิมพ์ USB"));
  filling_ = true;
  QStringList names = s.windowsPrinters;
  // A chosen queue that is not listed (yet) still shows as chosen.
  if (s.hasWindowsPrinterSelected() && !names.contains(*s.selectedWindowsPrinter))
    names.append(*s.selectedWindowsPrinter);
  // The entries are compared in order with the wanted ones. With A and B listed and C chosen,
  // names is A, B, C; if the box already holds these, it is kept as it is.
  QStringList current;
  for (int i = 0; i < printers_->count(); ++i) current << printers_->itemText(i);
  if (current != names) {
    printers_->clear();
    printers_->addItems(names);
  }
  // Needed after a rebuild, because Qt selects the first entry when an empty box is filled.
  // Without a choice, -1 leaves the box blank instead of making the first queue look chosen. In
  // the example above C gets index 2; the append before guarantees that a chosen name is found.
  printers_->setCurrentIndex(s.hasWindowsPrinterSelected() ? int(names.indexOf(*s.selectedWindowsPrinter)) : -1);
  // A chosen but unlisted queue counts as an entry, so the box can be enabled while the label says
  // that none were found.
  printers_->setEnabled(!names.isEmpty());
  filling_ = false;
  if (s.isLoadingWindowsPrinters) {
    refresh_->setIcon(ui::glyphIcon(ui::Glyph::Hourglass, QColor::fromRgba(printing_palette::kDark)));
    refresh_->setText(QStringLiteral("กำลังค้นหาเครื่องพิมพ์..."));
  } else {
    refresh_->setIcon(ui::glyphIcon(ui::Glyph::Refresh, QColor::fromRgba(printing_palette::kDark)));
    refresh_->setText(QStringLiteral("ค้นหา / รีเฟรชรายชื่อเครื่องพิมพ์ Windows"));
  }
}

}  // namespace qv
