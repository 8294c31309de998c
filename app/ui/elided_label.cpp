/*
 * Keeps the full text and shortens only what is drawn, working out the cut at each paint from the
 * current width, so a resize needs no extra handling.
 */
#include "ui/elided_label.h"

#include <QEvent>
#include <QPainter>

namespace qv::ui {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  // Ignored lets a layout squeeze the label below its text width, which is when the ellipsis
  // appears.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setAccessibleName(text);
}

void ElidedLabel::setText(const QString& text) {
  text_ = text;
  // Screen readers get the whole text, even when it is cut on screen.
  setAccessibleName(text);
  updateGeometry();
  update();
}

void ElidedLabel::setColor(const QColor& color) {
  color_ = color;
  update();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(text_) + 2, fm.height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void ElidedLabel::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(e);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Until a valid colour is set, the text follows the palette.
  p.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
  const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
  p.drawText(rect(), int(align_) | Qt::TextSingleLine, shown);
}

}  // namespace qv::ui
