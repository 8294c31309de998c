/*
 * Shows the cash dialog and hands back the amount received. The entered amount lives in keypad_
 * alone: quick buttons and number keys change it and then call rebuild, which brings the labels,
 * colours and confirm button in line. The dialog ends through finishWith, either with the exact
 * payable amount or with the typed one, and show awaits that value. A new control that changes
 * keypad_ has to call rebuild as well.
 */
#include "checkout/widgets/cash_modal.h"

#include "ui/colour_scale.h"
#include "checkout/widgets/dialog_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/currency_helper.h"
#include "ui/app_icons.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

constexpr QRgb kOrange = ui::scale::kOrange600;
constexpr QRgb kGrey = ui::scale::kSlate400;

// name() writes the colour as #rrggbb without alpha, a form style sheets accept.
QString colourName(QRgb c) { return QColor::fromRgba(c).name(); }

}  // namespace

QCoro::Task<std::optional<double>> CashModal::show(QWidget* context, int people, double payable) {
  const int n = qMax(1, people);
  // The factory lambda copies n and payable, so it does not refer back to this coroutine's
  // variables.
  auto shown = ui::showResponsiveModalAs<double>(
      context, [n, payable] { return new CashModal(n, payable); }, kWidth);
  co_return co_await std::move(shown);
}

CashModal::CashModal(int people, double payable, QWidget* parent) : QWidget(parent) {
  // Filled before any widget is made, because the title, the per-person row and the closing
  // rebuild all read it.
  keypad_.payable = payable;
  keypad_.people = qMax(1, people);
  QVBoxLayout* col = checkout_ui::cardColumn(this, QStringLiteral("CashModal"));
  // The head count enters the title from two people up.
  const QString title =
      keypad_.people < 2 ? QStringLiteral("รับเงินสด") : QStringLiteral("รับเงินสด · หาร %1 คน").arg(keypad_.people);
  checkout_ui::addDialogHeader(col, this, ui::Glyph::Receipt, ui::colors::kBrandGreen, title,
                               QStringLiteral("ระบุจำนวนเงินสดที่ได้รับจากลูกค้า"), QStringLiteral("cash-close"))
      .title->setObjectName(QStringLiteral("cash-title"));

  // Summary.
  auto* summary = new QWidget(this);
  summary->setObjectName(QStringLiteral("cash-summary"));
  summary->setAttribute(Qt::WA_StyledBackground);
  summary->setStyleSheet(
      QStringLiteral("#cash-summary { background: %1; border-radius: 14px; }").arg(ui::css(ui::scale::kSlate50)));
  auto* grid = new QGridLayout(summary);
  grid->setContentsMargins(16, 12, 16, 12);
  // The label goes in at row and its value at row++, so the optional per-person row pushes the
  // later ones down: the received line is row 1 for one person and row 2 for a split bill.
  int row = 0;
  grid->addWidget(checkout_ui::plainLabel(QStringLiteral("ยอดรวม"), 15, QFont::Normal, ui::colors::kSlate500, summary),
                  row, 0);
  auto* total =
      checkout_ui::plainLabel(CurrencyHelper::format(payable), 22, QFont::Bold, ui::colors::kSlate900, summary);
  total->setObjectName(QStringLiteral("cash-total"));
  grid->addWidget(total, row++, 1, Qt::AlignRight);
  if (keypad_.people > 1) {
    grid->addWidget(checkout_ui::plainLabel(QStringLiteral("หาร %1 คน · คนละ").arg(keypad_.people), 14, QFont::Normal,
                                            ui::colors::kSlate500, summary),
                    row, 0);
    auto* per = checkout_ui::plainLabel(CurrencyHelper::format(keypad_.perPerson()), 15, QFont::DemiBold,
                                        ui::colors::kSlate800, summary);
    per->setObjectName(QStringLiteral("cash-per-person"));
    grid->addWidget(per, row++, 1, Qt::AlignRight);
  }
  grid->addWidget(checkout_ui::plainLabel(QStringLiteral("รับเงิน"), 15, QFont::Normal, ui::colors::kSlate500, summary),
                  row, 0);
  receivedLine_ = new QWidget(summary);
  receivedLine_->setObjectName(QStringLiteral("cash-received-line"));
  auto* rl = new QHBoxLayout(receivedLine_);
  rl->setContentsMargins(0, 0, 0, 4);
  // This "0" and the "-" of the change label are placeholders, replaced by rebuild at the end of
  // the constructor.
  received_ = checkout_ui::plainLabel(QStringLiteral("0"), 26, QFont::Bold, ui::colors::kSlate900, receivedLine_);
  received_->setObjectName(QStringLiteral("cash-received"));
  received_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  rl->addWidget(received_);
  grid->addWidget(receivedLine_, row++, 1);
  grid->addWidget(checkout_ui::plainLabel(QStringLiteral("เงินทอน"), 15, QFont::Normal, ui::colors::kSlate500, summary),
                  row, 0);
  change_ = checkout_ui::plainLabel(QStringLiteral("-"), 20, QFont::Bold, kGrey, summary);
  change_->setObjectName(QStringLiteral("cash-change"));
  grid->addWidget(change_, row++, 1, Qt::AlignRight);
  // The limit in this text is a literal, not read from keypad_, while the label's visibility
  // follows keypad_.overLimit(). A changed limit means changing the text too.
  warning_ = checkout_ui::plainLabel(QStringLiteral("เงินทอนเกินกำหนด (สูงสุด 999.75 ฿)"), 13, QFont::DemiBold,
                                     ui::colors::kError, summary);
  warning_->setObjectName(QStringLiteral("cash-warning"));
  grid->addWidget(warning_, row++, 0, 1, 2);
  col->addWidget(summary);

  // Quick amounts.
  auto* quick = new QHBoxLayout;
  quick->setSpacing(8);
  for (const int amount : {20, 50, 100, 500, 1000}) {
    auto* b = new QPushButton(QStringLiteral("+%1").arg(amount), this);
    b->setObjectName(QStringLiteral("cash-quick-%1").arg(amount));
    b->setMinimumHeight(40);
    b->setFont(ui::appFont(15, QFont::DemiBold, QStringLiteral("Kanit")));
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 10px; }")
            .arg(ui::css(ui::scale::kEmerald50), ui::css(ui::colors::kBrandGreenDark), ui::css(ui::scale::kGreen200)));
    // amount is captured by value because the loop variable is gone by the time a click arrives.
    connect(b, &QPushButton::clicked, this, [this, amount] {
      keypad_.addQuickAmount(amount);
      rebuild();
    });
    quick->addWidget(b);
  }
  col->addLayout(quick);

  // Keypad.
  auto* pad = new QGridLayout;
  pad->setSpacing(8);
  const QStringList keys{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // Index to cell: "5" is i = 4, so row 1, column 1. The nine digits fill rows 0 to 2 and leave
  // row 3 for C, 0 and DEL.
  for (int i = 0; i < keys.size(); ++i) pad->addWidget(buildNumpadBtn(keys[i], keys[i]), i / 3, i % 3);
  pad->addWidget(buildNumpadBtn(QStringLiteral("C"), QStringLiteral("C"), ui::css(ui::scale::kRed100),
                                colourName(ui::colors::kError)),
                 3, 0);
  pad->addWidget(buildNumpadBtn(QStringLiteral("0"), QStringLiteral("0")), 3, 1);
  // The first argument is the key sent to the keypad and used in the object name, the second what
  // the button shows; here they differ.
  pad->addWidget(buildNumpadBtn(QStringLiteral("DEL"), QStringLiteral("⌫")), 3, 2);
  col->addLayout(pad);

  // Results.
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  auto* exact = new QPushButton(QStringLiteral("จ่ายพอดี"), this);
  exact->setObjectName(QStringLiteral("cash-exact"));
  exact->setMinimumHeight(52);
  exact->setFont(ui::appFont(17, QFont::DemiBold, QStringLiteral("Kanit")));
  exact->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 2px solid %2; "
                                      "border-radius: 14px; }")
                           .arg(ui::css(ui::colors::kBrandGreenDark), ui::css(ui::colors::kBrandGreen)));
  // Finishes with the payable amount whatever has been typed, and without asking canConfirm.
  connect(exact, &QPushButton::clicked, this, [this] { finishWith(keypad_.payable); });
  actions->addWidget(exact, 1);
  confirm_ = checkout_ui::confirmButton(QStringLiteral("ยืนยัน"), QStringLiteral("cash-confirm"), this);
  connect(confirm_, &QPushButton::clicked, this, [this] {
    // The same test by which rebuild enables the button, so an amount that canConfirm refuses does
    // not leave through here.
    if (keypad_.canConfirm()) finishWith(double(keypad_.received));
  });
  actions->addWidget(confirm_, 1);
  col->addLayout(actions);
  // Has to stay last: rebuild uses received_, receivedLine_, change_, warning_ and confirm_, which
  // must all exist by then.
  rebuild();
}

// An empty fill or textColour selects the plain white key with dark text; only C passes its own
// colours.
QPushButton* CashModal::buildNumpadBtn(const QString& key, const QString& label, const QString& fill,
                                       const QString& textColour) {
  auto* b = new QPushButton(label, this);
  b->setObjectName(QStringLiteral("cash-key-") + key);
  b->setMinimumHeight(54);
  b->setFont(ui::appFont(22, QFont::DemiBold, QStringLiteral("Kanit")));
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                  "border-radius: 12px; }")
                       .arg(fill.isEmpty() ? QStringLiteral("white") : fill,
                            textColour.isEmpty() ? ui::css(ui::colors::kSlate900) : textColour,
                            ui::css(ui::scale::kSlate200)));
  connect(b, &QPushButton::clicked, this, [this, key] { onNumPadPress(key); });
  return b;
}

void CashModal::onNumPadPress(const QString& key) {
  // The keypad decides what a key does to the amount; this class only passes the key on and
  // redraws.
  keypad_.onNumPadPress(key);
  rebuild();
}

// Derives the whole visible state from keypad_ and keeps nothing of its own, so calling it again
// without a change does no harm.
void CashModal::rebuild() {
  received_->setText(QString::number(keypad_.received));
  const bool enough = keypad_.enough();
  receivedLine_->setStyleSheet(QStringLiteral("#cash-received-line { border-bottom: 2px solid %1; }")
                                   .arg(colourName(enough ? ui::colors::kBrandGreen : kOrange)));
  change_->setText(enough ? CurrencyHelper::format(keypad_.change()) : QStringLiteral("-"));
  // Too little money is tested first: the change then shows a grey "-". Once there is enough, the
  // amount is red over the limit and green otherwise.
  const QRgb c = !enough ? kGrey : keypad_.overLimit() ? ui::colors::kError : ui::colors::kBrandGreen;
  change_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colourName(c)));
  warning_->setVisible(keypad_.overLimit());
  confirm_->setEnabled(keypad_.canConfirm());
}

// The value must stay a double, the type show() asks for in showResponsiveModalAs<double>.
void CashModal::finishWith(double amount) { ui::ResponsiveModal::finish(this, amount); }

}  // namespace qv
