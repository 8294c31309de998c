/*
 * Builds three printer rows, cashier, kitchen and bar, on one card and keeps them in step with the
 * shared settings state. Typed text passes through the address formatter in onEdited() and on into
 * the state, and the save and test buttons work from the state, not from the fields. In the other
 * direction refresh() copies the state into the widgets. The constructor calls it once, and a
 * later change of the state shows only when it is called again. Once the state object is gone, the
 * handlers and refresh() do nothing.
 */
#include "printing/widgets/receipt_wifi_card.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "printing/ip_address_input_formatter.h"
#include "printing/printing_palette.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

QWidget* syncPill() {
  auto* pill = new QWidget;
  auto* row = new QHBoxLayout(pill);
  row->setContentsMargins(8, 3, 10, 3);
  row->setSpacing(4);
  auto* icon = new QLabel(pill);
  icon->setPixmap(ui::glyphIcon(ui::Glyph::CloudDone, QColor::fromRgba(ui::colors::kSuccess)).pixmap(14, 14));
  row->addWidget(icon);
  row->addWidget(receipt_ui::text(QStringLiteral("ซิงค์อัตโนมัติ"), 11.5, 700, ui::colors::kSuccess));
  // With no selector, these rules also reach the icon and text labels inside the pill.
  pill->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(ui::css(ui::colors::kBrandGreenPale)));
  pill->setAttribute(Qt::WA_StyledBackground);
  return pill;
}

}  // namespace

// The rows and the add button must all exist before the closing refresh(), which uses each of them
// without a null check.
ReceiptWifiCard::ReceiptWifiCard(ReceiptSettingsScreenState* state, QWidget* parent)
    : ui::form::Card(QStringLiteral("wifi"),
                     receipt_ui::cardMark(ui::Glyph::Sync, ui::colors::kBrandGreenPale, ui::colors::kBrandGreen),
                     QStringLiteral("Wi-Fi / LAN"), QStringLiteral("จำค่าในเครื่อง + ซิงค์ข้ามเครื่องอัตโนมัติ"),
                     receipt_ui::cardLook(), syncPill(), parent),
      state_(state) {
  // Each call appends its box to the card, so the order of the calls is the order on screen.
  buildRow(Role::cashier);
  buildRow(Role::kitchen);
  buildRow(Role::bar);
  addBar_ = new QPushButton(ui::glyphIcon(ui::Glyph::Plus, QColor::fromRgba(ui::scale::kViolet600)),
                            QStringLiteral("+ เครื่องพิมพ์บาร์น้ำ (เสริม)"), this);
  addBar_->setObjectName(QStringLiteral("add_bar_printer"));
  addBar_->setMinimumHeight(44);
  addBar_->setCursor(Qt::PointingHandCursor);
  addBar_->setFont(ui::appFont(13.5, 700));
  addBar_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:%2;border:1px dashed %3;"
                     "border-radius:14px;}")
          .arg(ui::css(ui::scale::kViolet50), ui::css(ui::scale::kViolet600), ui::css(ui::scale::kViolet300)));
  // The click only changes the state; the bar row appears at the next refresh().
  connect(addBar_, &QPushButton::clicked, this, [this] {
    if (state_) state_->showBarRow();
  });
  content()->addWidget(addBar_);
  refresh();
}

// Creates the widgets of one role and stores them in rows_, with the role's number as the index,
// so roles must stay within 0 to 2. Meant to run once per role: a second call would add another
// box and lose the pointers to the first. Texts that depend on the state, such as the badge, stay
// empty here and are filled by refresh().
void ReceiptWifiCard::buildRow(Role role) {
  const receipt_ui::RoleStyle st = receipt_ui::roleStyle(role);
  Row& r = rows_[int(role)];
  r.box = new QFrame(this);
  r.box->setObjectName(QStringLiteral("wifi_row"));
  // The selector names the box itself, so its border is not repeated around the labels inside,
  // which are frames too.
  r.box->setStyleSheet(QStringLiteral("QFrame#wifi_row{background:%1;border:1px solid %2;border-radius:16px;}")
                           .arg(ui::css(ui::scale::kWhite), ui::withAlpha(st.accent, 0.30).name(QColor::HexArgb)));
  auto* col = new QVBoxLayout(r.box);
  col->setContentsMargins(12, 10, 12, 12);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* tile = new QLabel(r.box);
  tile->setFixedSize(30, 30);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(ui::glyphIcon(st.icon, QColor::fromRgba(st.accent)).pixmap(18, 18));
  tile->setStyleSheet(QStringLiteral("background:%1;border-radius:9px;").arg(ui::argbName(st.tint)));
  head->addWidget(tile);
  auto* label = receipt_ui::text(st.rowLabel, 13.5, 700);
  // An explicit minimum replaces the one Qt takes from the text, so a long label can be squeezed
  // in a narrow window instead of widening the card.
  label->setMinimumWidth(40);
  head->addWidget(label, 1);
  r.badge = receipt_ui::badge({}, st.accent, st.tint, r.box);
  head->addWidget(r.badge);
  // Only the bar row can be removed, so clearBar_ is set in this one call.
  if (role == Role::bar) {
    clearBar_ = new QToolButton(r.box);
    clearBar_->setObjectName(QStringLiteral("clear_bar_printer"));
    clearBar_->setIcon(ui::glyphIcon(ui::Glyph::Close, QColor::fromRgba(ui::scale::kStone500)));
    clearBar_->setAutoRaise(true);
    connect(clearBar_, &QToolButton::clicked, this, [this] {
      if (state_) startDetached(state_->clearBarRow());
    });
    head->addWidget(clearBar_);
  }
  col->addLayout(head);

  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  r.field = new QLineEdit(r.box);
  r.field->setObjectName(QStringLiteral("ip_field"));
  r.field->setPlaceholderText(st.example);
  r.field->setToolTip(st.example);
  // A hint for on-screen keyboards only; it does not filter what is typed, which is the work of
  // onEdited().
  r.field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  r.field->addAction(ui::glyphIcon(st.icon, QColor::fromRgba(ui::scale::kStone400)), QLineEdit::LeadingPosition);
  r.field->setStyleSheet(receipt_ui::fieldStyle());
  r.field->setMinimumWidth(90);
  // textEdited fires for the user's typing but not for setText(), so the corrections in onEdited()
  // and the updates in refresh() do not come back here.
  connect(r.field, &QLineEdit::textEdited, this, [this, role](const QString& t) { onEdited(role, t); });
  line->addWidget(r.field, 1);
  r.save = new QPushButton(ui::glyphIcon(ui::Glyph::Lock, Qt::white), QStringLiteral("บันทึก"), r.box);
  r.save->setObjectName(QStringLiteral("ip_save"));
  r.save->setMinimumHeight(38);
  r.save->setCursor(Qt::PointingHandCursor);
  r.save->setFont(ui::appFont(13, 700));
  r.save->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;"
                                       "padding:0 12px;}")
                            .arg(ui::argbName(st.accent)));
  // Only the role is handed over, not the field's text, so the state must already hold the
  // address; onEdited() passes it on at each edit.
  connect(r.save, &QPushButton::clicked, this, [this, role] {
    if (state_) startDetached(state_->saveWifiIpAndSync(ReceiptSettingsScreenState::roleWord(role)));
  });
  line->addWidget(r.save);
  r.test = new QToolButton(r.box);
  r.test->setObjectName(QStringLiteral("ip_test"));
  r.test->setFixedSize(38, 38);
  r.test->setIcon(ui::glyphIcon(ui::Glyph::Receipt, QColor::fromRgba(st.accent)));
  r.test->setStyleSheet(QStringLiteral("QToolButton{background:white;border:1px solid %1;border-radius:12px;}"
                                       "QToolButton:disabled{border-color:%2;}")
                            .arg(ui::argbName(st.accent), ui::css(printing_palette::kBorder)));
  // Prints to the address now in the state, with spaces trimmed from its ends, without saving it
  // first.
  connect(r.test, &QToolButton::clicked, this, [this, role] {
    if (!state_) return;
    const QString size = state_->paperSizeOf(role);
    startDetached(
        state_->printTestWifi(state_->ipText(role).trimmed(), ReceiptSettingsScreenState::roleWord(role), size));
  });
  line->addWidget(r.test);
  col->addLayout(line);
  content()->addWidget(r.box);
}

// Gives the formatter the last accepted text and the new one, then shows, remembers and passes on
// what it returns, so the field, accepted and the state leave here with the same text.
void ReceiptWifiCard::onEdited(Role role, const QString& text) {
  Row& r = rows_[int(role)];
  // Read before any setText(), which would move the caret to the end.
  const int caret = r.field->cursorPosition();
  const IpAddressInputFormatter::EditValue kept = IpAddressInputFormatter::formatEditUpdate(
      {r.accepted, int(r.accepted.size()), int(r.accepted.size())}, {text, caret, caret});
  // The field is rewritten only if the formatter changed something, since setText() also clears
  // the undo history. The caret is capped at the text's length: with 5 characters kept and a
  // returned position of 7, it lands at 5.
  if (kept.text != text) {
    r.field->setText(kept.text);
    r.field->setCursorPosition(std::min<int>(kept.selectionEnd, int(kept.text.size())));
  }
  r.accepted = kept.text;
  if (state_) state_->setIpText(role, kept.text);
}

void ReceiptWifiCard::refresh() {
  if (!state_) return;
  const ReceiptSettingsScreenState& s = *state_;
  for (Role role : {Role::cashier, Role::kitchen, Role::bar}) {
    Row& r = rows_[int(role)];
    const QString text = s.ipText(role);
    // Rewriting an equal text would throw the caret to the end while the user is typing.
    if (r.field->text() != text) r.field->setText(text);
    // Updated even if the field was left alone, so the next edit is judged against the text now
    // shown.
    r.accepted = text;
    const QString size = state_->paperSizeOf(role);
    r.badge->setText(size);
    r.test->setToolTip(QStringLiteral("พิมพ์ทดสอบ (") + size + QStringLiteral(")"));
    // One flag covers all three rows: a running test print blocks the test buttons of the others
    // too.
    r.test->setEnabled(!s.isTestPrinting);
  }
  // The bar row and the add button take turns; exactly one of them is meant to show.
  rows_[int(Role::bar)].box->setVisible(s.isBarShown());
  addBar_->setVisible(!s.isBarShown());
}

}  // namespace qv
