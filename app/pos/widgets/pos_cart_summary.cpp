/*
 * Shows a bill's title, item count and amount, with pay and hold buttons that appear only when a
 * callback for them was given. The constructor builds the widgets and connects the buttons once;
 * setParams then replaces the stored parameters and brings every changing part in line with them.
 * The text methods work from those stored parameters alone, so they give the same wording the
 * labels show.
 */
#include "pos/widgets/pos_cart_summary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app_icons.h"
#include "ui/theme_tokens.h"

namespace qv::ui {

namespace {
QLabel* plainLabel(const QString& name, const QFont& font, const QString& style, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  // Plain text keeps a label such as "<b>1" literal; by default QLabel guesses whether a text is
  // rich text.
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  l->setStyleSheet(style);
  return l;
}

// The cart glyph on a pale round tile.
class CartMark : public QWidget {
 public:
  explicit CartMark(QWidget* parent) : QWidget(parent) { setFixedSize(88, 88); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFF5F5F4));
    p.drawEllipse(rect());
    // A 40 square placed at 24 sits in the middle of the 88 tile, since 24 + 40 + 24 = 88.
    paintGlyph(p, QRectF(24, 24, 40, 40), Glyph::Cart, QColor::fromRgba(0xFFA8A29E));
  }
};
}  // namespace

PosCartSummaryPanel::PosCartSummaryPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pos_cart_summary"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(24, 22, 24, 24);
  lay->setSpacing(10);
  auto* head = new QHBoxLayout;
  title_ = plainLabel(QStringLiteral("cart_title"), appFont(20, QFont::DemiBold, "Kanit"),
                      QStringLiteral("color:#292524;"), this);
  // The stretch gives the title the spare width and so pushes the count to the right edge.
  head->addWidget(title_, 1);
  count_ = plainLabel(QStringLiteral("cart_count"), appFont(13, QFont::DemiBold),
                      QStringLiteral("color:#EA580C;background:#FFEDD5;border-radius:10px;padding:3px 10px;"), this);
  head->addWidget(count_);
  lay->addLayout(head);
  // This stretch and its twin below the empty text centre the mark between them. They stay when
  // the mark and text are hidden, so the totals and buttons remain at the bottom.
  lay->addStretch(1);
  auto* mark = new CartMark(this);
  // setParams finds the mark again by this name, so the two strings must stay the same.
  mark->setObjectName(QStringLiteral("cart_mark"));
  lay->addWidget(mark, 0, Qt::AlignHCenter);
  empty_ = plainLabel(QStringLiteral("cart_empty"), appFont(16, QFont::Medium, "Kanit"),
                      QStringLiteral("color:#A8A29E;"), this);
  empty_->setText(QStringLiteral("ยังไม่มีรายการ"));
  empty_->setAlignment(Qt::AlignCenter);
  lay->addWidget(empty_);
  lay->addStretch(1);
  auto* line = new QFrame(this);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background:#E7E5E4;"));
  lay->addWidget(line);
  auto* totals = new QHBoxLayout;
  amountCaption_ = plainLabel(QStringLiteral("cart_amount_caption"), appFont(15, QFont::Medium),
                              QStringLiteral("color:#57534E;"), this);
  amountCaption_->setText(QStringLiteral("ยอดชำระ"));
  totals->addWidget(amountCaption_, 1);
  amount_ = plainLabel(QStringLiteral("cart_amount"), appFont(28, QFont::Bold, "Kanit"),
                       QStringLiteral("color:#292524;"), this);
  totals->addWidget(amount_);
  lay->addLayout(totals);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  hold_ = new QPushButton(QStringLiteral("พักบิล"), this);
  hold_->setObjectName(QStringLiteral("cart_hold"));
  hold_->setFont(appFont(15, QFont::DemiBold, "Kanit"));
  hold_->setMinimumHeight(52);
  hold_->setCursor(Qt::PointingHandCursor);
  hold_->setStyleSheet(
      QStringLiteral("QPushButton{background:white;color:#292524;border:1.5px solid #D6D3D1;"
                     "border-radius:16px;padding:0 18px;}"));
  pay_ = new QPushButton(QStringLiteral("ชำระเงิน"), this);
  pay_->setObjectName(QStringLiteral("cart_pay"));
  pay_->setFont(appFont(17, QFont::DemiBold, "Kanit"));
  pay_->setMinimumHeight(52);
  pay_->setCursor(Qt::PointingHandCursor);
  pay_->setStyleSheet(
      QStringLiteral("QPushButton{background:#16A34A;color:white;border:none;border-radius:16px;}"
                     "QPushButton:disabled{background:#D6D3D1;color:#F5F5F4;}"));
  buttons->addWidget(hold_);
  // Pay takes the width that hold leaves, and the whole row when hold is hidden.
  buttons->addWidget(pay_, 1);
  lay->addLayout(buttons);
  // The handlers look up the callback at the moment of the click, so new parameters need no new
  // connection.
  connect(pay_, &QPushButton::clicked, this, [this] {
    if (params_.onPay) params_.onPay();
  });
  connect(hold_, &QPushButton::clicked, this, [this] {
    if (params_.onHold) params_.onHold();
  });
  // Must come last, because it touches the labels and buttons made above. The default parameters
  // give the empty state: a count of 0, the cart mark shown and both buttons hidden.
  setParams({});
}

void PosCartSummaryPanel::setParams(Params params) {
  // Stored first, since the text methods and showsEmpty called below read params_.
  params_ = std::move(params);
  title_->setText(titleText());
  count_->setText(countText());
  amount_->setText(amountText());
  empty_->setVisible(showsEmpty());
  if (auto* mark = findChild<QWidget*>(QStringLiteral("cart_mark"))) mark->setVisible(showsEmpty());
  pay_->setVisible(bool(params_.onPay));
  // Visibility follows the callback and enabling follows the amount: with a callback and an amount
  // of 0 the button is there but grey. Hold has no such limit on the amount.
  pay_->setEnabled(params_.payableAmount > 0);
  hold_->setVisible(bool(params_.onHold));
}

QString PosCartSummaryPanel::titleText() const {
  // Only an unset label means a walk-in sale; the table title is used for whatever label is set.
  if (params_.tableLabel) return QStringLiteral("บิลโต๊ะ ") + *params_.tableLabel;
  return QStringLiteral("บิลหน้าร้าน");
}
QString PosCartSummaryPanel::countText() const {
  return QString::number(params_.itemCount) + QStringLiteral(" รายการ");
}
QString PosCartSummaryPanel::amountText() const {
  // Without a formatter the amount gets two decimals and no currency sign, so 1234.5 reads
  // "1234.50".
  return params_.formatMoney ? params_.formatMoney(params_.payableAmount)
                             : QString::number(params_.payableAmount, 'f', 2);
}
// Goes by the item count and not the amount; a negative count is treated as empty too.
bool PosCartSummaryPanel::showsEmpty() const { return params_.itemCount <= 0; }

void PosCartSummaryPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(0xFFE7E5E4), 1));
  p.setBrush(Qt::white);
  // The inset of 0.5 puts the 1 wide outline on pixel centres and wholly inside the widget; on the
  // bare rectangle half of it would be clipped away.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 32, 32);
}

}  // namespace qv::ui
