/*
 * Builds a settings card whose copy-count buttons and automatic-printing switches sit on top of a
 * ReceiptSettingsScreenState. The card keeps no settings of its own: a click starts a coroutine on
 * the state, and refresh() copies the state's fields back into the widgets. Nothing here listens
 * to the state, so whoever changes it has to call refresh() for the card to follow. The state is
 * held through a QPointer, so clicks and refreshes do nothing once it has been destroyed.
 */
#include "printing/widgets/receipt_behavior_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "printing/printing_palette.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

QPushButton* makeCopyButton(int count, QWidget* parent) {
  auto* b = new QPushButton(QString::number(count) + QStringLiteral(" ใบ"), parent);
  b->setObjectName(QStringLiteral("copy_button"));
  b->setFixedHeight(38);
  b->setMinimumWidth(64);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui::appFont(13.5, 700));
  return b;
}

// The colours are written straight into the sheet instead of being picked by a property selector,
// so the sheet has to be set again whenever the selection changes. The "selected" property only
// records the choice on the widget, where it can be read back.
void styleCopy(QPushButton* b, bool selected) {
  b->setProperty("selected", selected);
  b->setStyleSheet(selected ? QStringLiteral("QPushButton{background:%1;color:white;border:1px solid %1;"
                                             "border-radius:12px;}")
                                  .arg(ui::css(printing_palette::kDark))
                            : QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;"
                                             "border-radius:12px;}")
                                  .arg(ui::css(printing_palette::kDark), ui::css(ui::scale::kStone300)));
}

// Returns a row without a parent; the caller's content()->addWidget() gives it one. Adding the two
// buttons to the row's layout moves them from the card to the row, so they are shown, hidden and
// destroyed with it. The stretch of 1 gives spare width to the text column, not to the buttons.
QWidget* copiesRow(const QString& title, const QString& hint, QPushButton* one, QPushButton* two) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* words = new QVBoxLayout;
  words->setSpacing(1);
  words->addWidget(receipt_ui::text(title, 14, 700));
  auto* h = receipt_ui::text(hint, 12, 400, ui::scale::kStone500);
  h->setWordWrap(true);
  words->addWidget(h);
  line->addLayout(words, 1);
  line->addWidget(one);
  line->addWidget(two);
  return row;
}

}  // namespace

ReceiptBehaviorCard::ReceiptBehaviorCard(ReceiptSettingsScreenState* state, QWidget* parent)
    : ui::form::Card(QStringLiteral("behavior_card"),
                     receipt_ui::cardMark(ui::Glyph::Tune, ui::scale::kViolet100, ui::scale::kViolet600),
                     QStringLiteral("การพิมพ์และจำนวนใบ"), QStringLiteral("เลือกจำนวนใบและเปิด/ปิดระบบพิมพ์อัตโนมัติ"),
                     receipt_ui::cardLook(), nullptr, parent),
      state_(state) {
  // These have to exist before the loop that connects them, because copyButton() and
  // orderCopyButton() simply return these members.
  receipt1_ = makeCopyButton(1, this);
  receipt2_ = makeCopyButton(2, this);
  order1_ = makeCopyButton(1, this);
  order2_ = makeCopyButton(2, this);
  content()->addWidget(copiesRow(QStringLiteral("จำนวนใบเสร็จ (คิดเงิน)"), QStringLiteral("จำนวนใบที่พิมพ์เมื่อคิดเงินสำเร็จ"),
                                 receipt1_, receipt2_));
  content()->addWidget(receipt_ui::divider(this));
  content()->addWidget(copiesRow(QStringLiteral("จำนวนใบออเดอร์โต๊ะ (ครัว)"),
                                 QStringLiteral("จำนวนใบที่พิมพ์สำหรับออเดอร์โต๊ะ/ครัว"), order1_, order2_));
  content()->addWidget(receipt_ui::divider(this));
  // n is captured by value, so each handler keeps its own count: for n = 2 copyButton(2) is
  // receipt2_ and its click asks for two copies. The accessors return the one-copy button for any
  // count but 2, so a third choice needs a branch there as well as a button here.
  for (int n : {1, 2}) {
    connect(copyButton(n), &QPushButton::clicked, this, [this, n] {
      if (state_) startDetached(state_->chooseReceiptCopies(n));
    });
    connect(orderCopyButton(n), &QPushButton::clicked, this, [this, n] {
      if (state_) startDetached(state_->chooseOrderCopies(n));
    });
  }

  onCheckout_ = receipt_ui::toggle(ui::colors::kBrandGreen, this);
  onCheckout_->setObjectName(QStringLiteral("auto_print_on_checkout"));
  content()->addWidget(receipt_ui::switchBox(ui::Glyph::Receipt, ui::colors::kSuccess, QStringLiteral("พิมพ์เมื่อคิดเงิน"),
                                             QStringLiteral("พิมพ์ใบเสร็จอัตโนมัติเมื่อทำรายการชำระเงินสำเร็จ"), onCheckout_,
                                             this));

  // Holds the kitchen switch and the failover note together, so that refresh() shows or hides both
  // with one setVisible() call.
  dualBox_ = new QWidget(this);
  auto* dual = new QVBoxLayout(dualBox_);
  dual->setContentsMargins(0, 0, 0, 0);
  dual->setSpacing(8);
  kitchenOnCheckout_ = receipt_ui::toggle(ui::colors::kWarning, dualBox_);
  kitchenOnCheckout_->setObjectName(QStringLiteral("auto_print_kitchen_on_checkout"));
  dual->addWidget(receipt_ui::switchBox(
      ui::Glyph::Restaurant, ui::colors::kWarning, QStringLiteral("ส่งใบครัวอัตโนมัติเมื่อคิดเงิน (Dual)"),
      QStringLiteral("พิมพ์ใบออเดอร์ไปที่เครื่องพิมพ์ครัว (Wi-Fi) เมื่อชำระเงิน"), kitchenOnCheckout_, dualBox_));
  auto* note = new QFrame(dualBox_);
  note->setObjectName(QStringLiteral("failover_note"));
  // QLabel derives from QFrame, so the rule names the object: a bare QFrame rule would draw this
  // border and background around the check mark and the text as well.
  note->setStyleSheet(QStringLiteral("QFrame#failover_note{background:%1;border:1px solid %2;border-radius:12px;}")
                          .arg(ui::css(ui::scale::kGreen50), ui::css(ui::scale::kGreen200)));
  auto* noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(10, 8, 10, 8);
  auto* check = new QLabel(note);
  check->setPixmap(ui::glyphIcon(ui::Glyph::CheckCircle, QColor::fromRgba(ui::colors::kSuccess)).pixmap(16, 16));
  noteRow->addWidget(check, 0, Qt::AlignTop);
  auto* noteText = receipt_ui::text(QStringLiteral("ระบบ Failover อัตโนมัติ: หากเครื่องพิมพ์ในครัวสัญญาณหลุดหรือขัดข้อง "
                                                   "ใบสั่งอาหาร (ใบครัว) จะสลับมาพิมพ์ออกที่เครื่องหลักหน้าร้านทันที"),
                                    12, 500, ui::colors::kBrandGreenDark);
  noteText->setWordWrap(true);
  noteRow->addWidget(noteText, 1);
  dual->addWidget(note);
  content()->addWidget(dualBox_);

  newOrder_ = receipt_ui::toggle(ui::colors::kBrandGreen, this);
  newOrder_->setObjectName(QStringLiteral("auto_print_new_order"));
  content()->addWidget(receipt_ui::switchBox(ui::Glyph::ActiveBell, ui::colors::kBrandGreen,
                                             QStringLiteral("พิมพ์เมื่อออเดอร์เข้า"),
                                             QStringLiteral("ใช้กับออเดอร์ใหม่จากโต๊ะ/QR"), newOrder_, this));

  // clicked, unlike toggled, is not emitted by setChecked(), so refresh() can set the switches
  // without starting another save.
  connect(onCheckout_, &QAbstractButton::clicked, this, [this](bool on) {
    if (state_) startDetached(state_->setAutoPrintOnCheckout(on));
  });
  connect(kitchenOnCheckout_, &QAbstractButton::clicked, this, [this](bool on) {
    if (state_) startDetached(state_->setAutoPrintKitchenOnCheckout(on));
  });
  connect(newOrder_, &QAbstractButton::clicked, this, [this](bool on) {
    if (state_) startDetached(state_->setAutoPrintNewOrder(on));
  });
  refresh();
}

void ReceiptBehaviorCard::refresh() {
  if (!state_) return;
  const ReceiptSettingsScreenState& s = *state_;
  // A count other than 1 or 2 leaves both buttons of its pair unselected: with receiptCopies = 3
  // both comparisons are false.
  styleCopy(receipt1_, s.receiptCopies == 1);
  styleCopy(receipt2_, s.receiptCopies == 2);
  styleCopy(order1_, s.orderCopies == 1);
  styleCopy(order2_, s.orderCopies == 2);
  onCheckout_->setChecked(s.autoPrintOnCheckout);
  kitchenOnCheckout_->setChecked(s.autoPrintKitchenOnCheckout);
  newOrder_->setChecked(s.autoPrintNewOrder);
  dualBox_->setVisible(s.isDualModeActive());
}

}  // namespace qv
