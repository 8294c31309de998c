/*
 * Builds a question card and turns the way it was closed into an Answer. The card's buttons finish
 * the enclosing modal with true or false; ask shows the card, awaits the modal's result and passes
 * it through answerOf. The ask that takes a Question wraps the card's construction in a factory
 * for the other ask, and confirm fills in a Question and a default look for the first.
 */
#include "ui/widgets/question_dialog.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/layout.h"
#include "ui/text_lines.h"

namespace qv::ui::form {

QuestionCard::QuestionCard(const Question& q, const QuestionLook& look, QWidget* parent)
    : QWidget(parent), look_(look) {
  setObjectName(look.name);
  if (look.radius > 0) {
    // The corners outside the rounded rectangle must stay see-through, so the ground is left to
    // paintEvent here instead of the palette.
    setAttribute(Qt::WA_TranslucentBackground);
  } else {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(look.ground));
    setPalette(pal);
  }
  if (look.width > 0) setFixedWidth(look.width);
  if (look.minimumWidth > 0) setMinimumWidth(look.minimumWidth);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(look.padding);
  col->setSpacing(look.spacing);

  const bool marked = q.mark.glyph || !q.mark.emoji.isEmpty();
  if (look.centred) {
    if (marked) col->addWidget(mark(q.mark, this), 0, Qt::AlignHCenter);
    // A wrapped text takes the width and centres its lines; a one-line text
    // is centred as a whole.
    const auto addCentred = [&](const QString& text, const TextLook& textLook, Fit fit) {
      QLabel* l = label(text, textLook, this, fit);
      if (fit == Fit::Wrap || fit == Fit::OneLine || fit == Fit::Elide) {
        l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        col->addWidget(l);
      } else {
        col->addWidget(l, 0, Qt::AlignHCenter);
      }
      return l;
    };
    title_ = addCentred(q.title, look.head.title, look.head.titleFit);
    if (!q.subtitle.isEmpty()) addCentred(q.subtitle, look.head.subtitle, look.head.subtitleFit);
  } else if (marked) {
    Header h = header(this, q.mark, q.title, q.subtitle, look.head, look.closeName);
    // Finishing without a value is what sets the close button apart from the no button, which
    // passes false.
    if (h.close) connect(h.close, &QPushButton::clicked, this, [this] { ResponsiveModal::finish(this); });
    if (h.toolClose) connect(h.toolClose, &QToolButton::clicked, this, [this] { ResponsiveModal::finish(this); });
    title_ = h.title;
    col->addLayout(h.layout);
  } else {
    // No mark: the texts head the column themselves.
    title_ = label(q.title, look.head.title, this, look.head.titleFit);
    col->addWidget(title_);
    if (!q.subtitle.isEmpty()) col->addWidget(label(q.subtitle, look.head.subtitle, this, look.head.subtitleFit));
  }
  if (!look.titleName.isEmpty()) title_->setObjectName(look.titleName);

  const int inner = (look.width > 0 ? look.width : 0) - look.padding.left() - look.padding.right();
  for (const QuestionLine& line : q.lines) {
    QLabel* l;
    if (line.maxLines > 0) {
      // The label is made empty first because the cutting measures with its font. Natural fit
      // keeps the label from wrapping again what wrapTextLines has already broken. A card 320 wide
      // with padding 20 on both sides measures at 280.
      l = label({}, line.look, this, Fit::Natural);
      l->setText(wrapTextLines(line.text, l->font(), inner, line.maxLines).join(QLatin1Char('\n')));
    } else {
      l = label(line.text, line.look, this, line.fit);
      if (line.rich) l->setTextFormat(Qt::RichText);
    }
    l->setAlignment(line.align);
    if (!line.name.isEmpty()) l->setObjectName(line.name);
    lines_ << l;
    col->addWidget(l);
  }

  no_ = button(q.no, look.noLook, this);
  no_->setObjectName(look.noName);
  yes_ = button(q.yes, look.yesLook, this);
  yes_->setObjectName(look.yesName);
  connect(no_, &QPushButton::clicked, this, [this] { ResponsiveModal::finish(this, false); });
  connect(yes_, &QPushButton::clicked, this, [this] { ResponsiveModal::finish(this, true); });
  auto* buttons = new QHBoxLayout;
  if (look.buttonSpacing >= 0) buttons->setSpacing(look.buttonSpacing);
  if (look.equalButtons) {
    buttons->addWidget(no_, 1);
    // A yesShare of 2 makes yes take two parts to the one of no; a value below 1 counts as 1.
    buttons->addWidget(yes_, std::max(1, look.yesShare));
  } else {
    buttons->addStretch(1);
    buttons->addWidget(no_);
    buttons->addWidget(yes_);
  }
  if (look.gapAboveButtons > 0) col->addSpacing(look.gapAboveButtons);
  col->addLayout(buttons);
}

void QuestionCard::paintEvent(QPaintEvent*) {
  if (look_.radius <= 0) return;  // the palette's ground fills it
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(look_.ground));
  p.drawRoundedRect(QRectF(rect()), look_.radius, look_.radius);
}

// The type is checked before the value because an empty QVariant also converts to false, which
// would make a dismissed question look like a No.
Answer answerOf(const QVariant& result) {
  if (result.typeId() != QMetaType::Bool) return Answer::None;
  return result.toBool() ? Answer::Yes : Answer::No;
}

QCoro::Task<Answer> ask(QWidget* context, std::function<QuestionCard*()> make, double maxWidth,
                        ResponsiveModalOptions modal) {
  auto shown = showResponsiveModal(
      context, [make]() -> QWidget* { return make(); }, maxWidth, std::move(modal));
  co_return answerOf(co_await std::move(shown));
}

QCoro::Task<Answer> ask(QWidget* context, Question question, QuestionLook look) {
  const double maxWidth = look.maxWidth;
  const ResponsiveModalOptions modal = look.modal;
  // The factory holds its own copies of question and look, so building the card does not depend on
  // the caller's objects. The width and modal options travel separately because the other overload
  // knows nothing of the look.
  auto asked = ask(
      context, [question, look] { return new QuestionCard(question, look); }, maxWidth, modal);
  co_return co_await std::move(asked);
}

QCoro::Task<bool> confirm(QWidget* context, Mark mark, QString title, QString message, QString no, QString yes,
                          QString name) {
  Question q;
  q.mark = std::move(mark);
  q.title = std::move(title);
  q.lines << QuestionLine{std::move(message)};
  q.no = std::move(no);
  q.yes = std::move(yes);
  QuestionLook look;
  look.name = std::move(name);
  auto asked = ask(context, q, look);
  // No and None both come out as false, so a caller that must tell a refusal from a dismissal has
  // to use ask.
  co_return co_await std::move(asked) == Answer::Yes;
}

}  // namespace qv::ui::form
