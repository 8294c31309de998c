/*
 * Turns a CartConfirmSpec into the shared kit's question card and awaits its answer. cartQuestion
 * supplies the content and cartQuestionLook the styling; askCartConfirm reads that look again for
 * the width and modal options. The kit's answer becomes an optional bool, so a caller has to tell
 * an empty result from false.
 */
#include "cart/widgets/cart_confirm_dialog.h"

#include <QLabel>

#include "ui/colour_scale.h"
#include "ui/theme_tokens.h"

namespace qv::cart {

namespace {

ui::form::Question cartQuestion(const CartConfirmSpec& spec) {
  const QRgb accent = spec.accent.rgba();
  ui::form::Question q;
  q.mark = ui::form::glyphMark(spec.glyph, accent, ui::withAlpha(accent, 0.12).rgba(), 56, -1, 26);
  q.title = spec.title;
  ui::form::QuestionLine message{spec.message, {14.5, QFont::Normal, ui::scale::kStone600, QStringLiteral("Sarabun")}};
  message.align = Qt::AlignCenter;
  message.name = QStringLiteral("cart_confirm_message");
  // Two cut lines unless the whole message is asked for.
  if (!spec.fullMessage) message.maxLines = 2;
  q.lines << message;
  q.no = spec.noText;
  q.yes = spec.yesText;
  return q;
}

ui::form::ButtonLook cartButton(QRgb ground, QRgb ink) {
  ui::form::ButtonLook look;
  look.ground = ground;
  look.ink = ink;
  look.height = 46;
  look.radius = 14;
  look.padding = QStringLiteral("0 16px");
  look.font = ui::form::TextLook{15, QFont::DemiBold, 0, QStringLiteral("Kanit")};
  return look;
}

ui::form::QuestionLook cartQuestionLook(const CartConfirmSpec& spec) {
  ui::form::QuestionLook l;
  l.name = QStringLiteral("cart_confirm_card");
  l.titleName = QStringLiteral("cart_confirm_title");
  l.noName = QStringLiteral("cart_confirm_no");
  l.yesName = QStringLiteral("cart_confirm_yes");
  l.radius = 24;
  l.width = 360;
  l.padding = {24, 24, 24, 20};
  l.spacing = 10;
  l.centred = true;
  l.head.title = {18, QFont::DemiBold, ui::scale::kStone900, QStringLiteral("Kanit")};
  l.head.titleFit = ui::form::Fit::OneLine;
  l.noLook = cartButton(ui::scale::kStone100, ui::scale::kStone700);
  l.yesLook = cartButton(spec.yesInAccent ? spec.accent.rgba() : ui::scale::kStone800, ui::scale::kWhite);
  l.buttonSpacing = 10;
  l.gapAboveButtons = 6;
  l.maxWidth = 360;
  // A sheet on a narrow window, a dialog on a wide one.
  l.modal = {};
  // The value is ARGB: alpha 0x8C is 140 of 255, about 55% opaque, so the window stays visible
  // behind the card.
  l.modal.barrierColor = QColor::fromRgba(0x8C0F172A);
  return l;
}

}  // namespace

CartConfirmCard::CartConfirmCard(const CartConfirmSpec& spec, QWidget* parent)
    : ui::form::QuestionCard(cartQuestion(spec), cartQuestionLook(spec), parent), spec_(spec) {}

QString CartConfirmCard::titleText() const { return titleLabel()->text(); }
// Relies on cartQuestion adding exactly one line; on an empty list value(0) would give a null
// label.
QString CartConfirmCard::shownMessage() const { return lineLabels().value(0)->text(); }

QCoro::Task<std::optional<bool>> askCartConfirm(QWidget* context, CartConfirmSpec spec) {
  const ui::form::QuestionLook l = cartQuestionLook(spec);
  // The factory holds its own copy of the spec, so it does not depend on this coroutine's frame.
  auto asked = ui::form::ask(
      context, [spec] { return new CartConfirmCard(spec); }, l.maxWidth, l.modal);
  const ui::form::Answer answer = co_await std::move(asked);
  // None is tested first, otherwise a dismissal would fall through the comparison below and read
  // as a no.
  if (answer == ui::form::Answer::None) co_return std::nullopt;
  co_return answer == ui::form::Answer::Yes;
}

}  // namespace qv::cart
