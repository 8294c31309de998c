/*
 * Lays out a centred column of up to four pieces and leaves out those the caller did not give.
 * notice makes a plain widget and passes it to fillNotice, which builds the column and returns
 * pointers to its pieces, null for the ones left out.
 */
#include "ui/widgets/notice_card.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qv::ui::form {

NoticeLook failureLook(QRgb ink) {
  NoticeLook look;
  look.message = {14, QFont::Normal, colors::kError};
  look.messageFit = Fit::Wrap;
  look.actionLook = outlined(ink);
  return look;
}

namespace {

// Lets presses through to host. A Natural label is centred as an item; with another fit it fills
// the column, so the centring happens inside the label.
QLabel* noticeText(QWidget* host, QVBoxLayout* column, const QString& text, const TextLook& textLook, Fit fit,
                   const QString& name) {
  auto* l = label(text, textLook, host, fit);
  l->setObjectName(name);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (fit == Fit::Natural) {
    column->addWidget(l, 0, Qt::AlignHCenter);
  } else {
    l->setAlignment(Qt::AlignCenter);
    column->addWidget(l);
  }
  return l;
}

}  // namespace

NoticeParts fillNotice(QWidget* host, const Notice& n, const NoticeLook& look) {
  NoticeParts parts;
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  if (look.padding) col->setContentsMargins(*look.padding);
  const int spacing = look.spacing >= 0 ? look.spacing : host->style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
  // Gaps are spacer items between the shown pieces, so a piece left out
  // leaves no gap of its own.
  bool first = true;
  auto gap = [&](int px) {
    if (!first) col->addSpacing(px);
    first = false;
  };
  if (look.centred) col->addStretch(look.stretchAbove);
  if (n.mark) {
    parts.mark = mark(*n.mark, host);
    parts.mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    gap(spacing);
    col->addWidget(parts.mark, 0, Qt::AlignHCenter);
  }
  const int afterMark = look.markGap >= 0 ? look.markGap : spacing;
  // True while the mark is the last piece laid. With markGap 16 and spacing 8, a message right
  // under the mark sits 16 below it; after a title it sits 8 below that.
  bool markLast = n.mark.has_value();
  if (!n.title.isEmpty()) {
    gap(markLast ? afterMark : spacing);
    markLast = false;
    parts.title = noticeText(host, col, n.title, look.title, look.titleFit, look.titleName);
  }
  if (!n.message.isEmpty()) {
    gap(markLast ? afterMark : spacing);
    markLast = false;
    parts.message = noticeText(host, col, n.message, look.message, look.messageFit, look.messageName);
  }
  if (!n.action.isEmpty()) {
    gap(markLast ? afterMark : look.actionGap >= 0 ? look.actionGap : spacing);
    parts.action = button(n.action, look.actionLook, host);
    parts.action->setObjectName(look.actionName);
    // onAction is copied, so the caller's Notice may be gone by the time of the click; an empty
    // function makes the click do nothing.
    QObject::connect(parts.action, &QPushButton::clicked, host, [onAction = n.onAction] {
      if (onAction) onAction();
    });
    col->addWidget(parts.action, 0, Qt::AlignHCenter);
  }
  if (look.centred) col->addStretch(look.stretchBelow);
  host->setLayout(col);
  return parts;
}

QWidget* notice(const QString& objectName, const Notice& n, const NoticeLook& look, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(objectName);
  fillNotice(w, n, look);
  return w;
}

}  // namespace qv::ui::form
