#include "cart/widgets/cart_confirm_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "cart/widgets/cart_palette.h"
#include "ui/responsive_modal.h"
#include "ui/text_lines.h"
#include "ui/theme_tokens.h"

namespace qv::cart {

namespace {
class GlyphDisc : public QWidget {
 public:
  GlyphDisc(ui::Glyph g, QColor c, QWidget* parent) : QWidget(parent), glyph_(g), color_(c) { setFixedSize(56, 56); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor pale = color_;
    pale.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(pale);
    p.drawEllipse(rect());
    ui::paintGlyph(p, QRectF(15, 15, 26, 26), glyph_, color_);
  }

 private:
  ui::Glyph glyph_;
  QColor color_;
};

QString buttonStyle(const QString& bg, const QString& fg, const QString& border) {
  return QStringLiteral("QPushButton{background:%1;color:%2;border:%3;border-radius:14px;padding:0 16px;}")
      .arg(bg, fg, border);
}
}  // namespace

CartConfirmCard::CartConfirmCard(const CartConfirmSpec& spec, QWidget* parent) : QWidget(parent), spec_(spec) {
  setObjectName(QStringLiteral("cart_confirm_card"));
  setFixedWidth(360);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(24, 24, 24, 20);
  lay->setSpacing(10);
  lay->addWidget(new GlyphDisc(spec.glyph, spec.accent, this), 0, Qt::AlignHCenter);
  title_ = new QLabel(spec.title, this);
  title_->setObjectName(QStringLiteral("cart_confirm_title"));
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignCenter);
  title_->setFont(ui::appFont(18, QFont::DemiBold, QStringLiteral("Kanit")));
  title_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(cart_palette::kStone900)));
  lay->addWidget(title_);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("cart_confirm_message"));
  message_->setTextFormat(Qt::PlainText);
  message_->setAlignment(Qt::AlignCenter);
  message_->setFont(ui::appFont(14.5));
  message_->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(cart_palette::kStone600)));
  if (spec.fullMessage) {
    message_->setWordWrap(true);
    message_->setText(spec.message);
  } else {
    message_->setText(ui::wrapTextLines(spec.message, message_->font(), 312, 2).join(QLatin1Char('\n')));
  }
  lay->addWidget(message_);
  lay->addSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  no_ = new QPushButton(ui::buttonText(spec.noText), this);
  no_->setObjectName(QStringLiteral("cart_confirm_no"));
  yes_ = new QPushButton(ui::buttonText(spec.yesText), this);
  yes_->setObjectName(QStringLiteral("cart_confirm_yes"));
  for (QPushButton* b : {no_, yes_}) {
    b->setMinimumHeight(46);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(ui::appFont(15, QFont::DemiBold, QStringLiteral("Kanit")));
    row->addWidget(b, 1);
  }
  no_->setStyleSheet(
      buttonStyle(ui::css(cart_palette::kStone100), ui::css(cart_palette::kStone700), QStringLiteral("none")));
  yes_->setStyleSheet(buttonStyle(spec.yesInAccent ? spec.accent.name() : ui::css(cart_palette::kStone800),
                                  QStringLiteral("white"), QStringLiteral("none")));
  lay->addLayout(row);
  connect(no_, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this, false); });
  connect(yes_, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this, true); });
}

QString CartConfirmCard::titleText() const { return title_->text(); }
QString CartConfirmCard::messageText() const { return spec_.message; }
QString CartConfirmCard::shownMessage() const { return message_->text(); }

void CartConfirmCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()), 24, 24);
}

QCoro::Task<std::optional<bool>> askCartConfirm(QWidget* context, CartConfirmSpec spec) {
  ui::ResponsiveModalOptions options;
  options.barrierColor = QColor::fromRgba(0x8C0F172A);
  auto shown = ui::showResponsiveModal(
      context, [spec] { return new CartConfirmCard(spec); }, 360, options);
  const QVariant answer = co_await std::move(shown);
  if (!answer.isValid() || answer.isNull()) co_return std::nullopt;
  co_return answer.toBool();
}

}  // namespace qv::cart
