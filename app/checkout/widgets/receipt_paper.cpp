/*
 * Draws the receipt preview and turns mouse input on it into scrolling or the pull gesture. The
 * dialog's state supplies the strips, transform, opacity and arrow phase, and ReceiptPreviewArea
 * reads them afresh at each paint. A press on the paper starts a timer: moving too far first makes
 * it a scroll, while holding until the timer fires sends the later moves and the release to the
 * state. LivingArrowPainter is a pure function of its phase and is painted over the paper while
 * the cue is visible.
 */
#include "checkout/widgets/receipt_paper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "checkout/completed_receipt_dialog_state.h"
#include "ui/colour_scale.h"
#include "core/clock.h"
#include "ui/app_icons.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

constexpr QRgb kArrowGreen = ui::colors::kBrandGreen;

double easeOutCubic(double t) { return 1 - std::pow(1 - t, 3); }

}  // namespace

// ------------------------------------------------------------------ arrow

QPainterPath LivingArrowPainter::shaftPath(double W) const {
  // The phase moves the top of the shaft up from 130 to 25, fast at first, while the length swells
  // from 95 to 130 and back. Halfway, at t = 0.5, e is 0.875, so y0 is about 38 and L is 130. The
  // wave is scaled by s, so the shaft is straight at both ends of the cycle. paint() repeats these
  // formulas for the head and gradient; change both together.
  const double t = std::clamp(phase, 0.0, 1.0);
  const double e = easeOutCubic(t), s = std::sin(M_PI * t), c = W / 2;
  const double y0 = 130 - 105 * e, L = 95 + 35 * s;
  QList<QPointF> right, left;
  for (int k = 0; k <= 24; ++k) {
    const double d = k / 24.0;
    const double y = y0 + d * L;
    const double x = c + std::sin(d * M_PI * 2.2 - 3 * M_PI * t) * (1 - 0.3 * d) * 3 * s;
    // Half the thickness, tapering from 3.5 at the top to 1.4 at the bottom.
    const double h = (1 - 0.6 * d) * 3.5;
    right << QPointF(x + h, y);
    left << QPointF(x - h, y);
  }
  QPainterPath path(right.first());
  for (int i = 1; i < right.size(); ++i) path.lineTo(right[i]);
  // A round end at the bottom, from the last right point to the last left one.
  const QPointF a = right.last(), b = left.last();
  const double radius = std::abs(a.x() - b.x()) / 2;
  const QPointF mid((a.x() + b.x()) / 2, a.y());
  // Qt counts negative angles clockwise, so the sweep from 0 by -180 passes through the bottom and
  // bulges downwards.
  path.arcTo(QRectF(mid.x() - radius, mid.y() - radius, 2 * radius, 2 * radius), 0, -180);
  for (int i = left.size() - 1; i >= 0; --i) path.lineTo(left[i]);
  path.closeSubpath();
  return path;
}

// Measures the outline's points, so the shaft's own half thickness counts: a straight shaft gives
// 3.5, not 0.
double LivingArrowPainter::maxWave(double W) const {
  const QPainterPath p = shaftPath(W);
  double most = 0;
  const double c = W / 2;
  for (int i = 0; i < p.elementCount(); ++i) most = std::max(most, std::abs(p.elementAt(i).x - c));
  return most;
}

void LivingArrowPainter::paint(QPainter& canvas, const QSizeF& size) const {
  const double W = size.width();
  const double t = std::clamp(phase, 0.0, 1.0);
  const double e = easeOutCubic(t), s = std::sin(M_PI * t), c = W / 2;
  const double y0 = 130 - 105 * e, L = 95 + 35 * s;
  const QColor green = QColor::fromRgba(kArrowGreen);
  QLinearGradient grad(0, y0, 0, y0 + L);
  QColor g85 = green, g20 = green;
  g85.setAlphaF(0.85f);
  g20.setAlphaF(0.2f);
  grad.setColorAt(0, green);
  grad.setColorAt(0.6, g85);
  grad.setColorAt(1, g20);
  const QPainterPath shaft = shaftPath(W);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  // Glow: the shaft stroked wide and blurred.
  {
    QPainterPathStroker stroker;
    stroker.setWidth(6);
    const BlurredShape glow = blurredShape(stroker.createStroke(shaft), 10);
    canvas.setOpacity(0.5);
    QImage tinted = glow.image;
    {
      QPainter tp(&tinted);
      // SourceIn keeps the blurred alpha and replaces only the colour, which turns the blur into a
      // green glow.
      tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tp.fillRect(tinted.rect(), green);
    }
    canvas.drawImage(glow.offset, tinted);
    canvas.setOpacity(1);
  }
  canvas.fillPath(shaft, grad);
  // Head.
  const double p = 1 + 0.12 * s, g = 28 * p, half = 17 * p;
  QPainterPath head(QPointF(c, y0 - g / 2));
  head.lineTo(c - half, y0 + g / 2);
  head.lineTo(c, y0 + g / 4);
  head.lineTo(c + half, y0 + g / 2);
  head.closeSubpath();
  {
    const BlurredShape glow = blurredShape(head, 12);
    QImage white = glow.image;
    {
      QPainter tp(&white);
      tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tp.fillRect(white.rect(), Qt::white);
    }
    canvas.setOpacity(0.9);
    canvas.drawImage(glow.offset, white);
    canvas.setOpacity(1);
  }
  canvas.fillPath(head, green);
  QColor outline = Qt::white;
  outline.setAlphaF(0.95f);
  canvas.setPen(QPen(outline, 1.5));
  canvas.drawPath(head);
  canvas.restore();
}

// ------------------------------------------------------------------ preview area

ReceiptPreviewArea::ReceiptPreviewArea(CompletedReceiptDialogState* state, QWidget* parent)
    : QWidget(parent), state_(state), longPress_(new Timer(this)) {
  setObjectName(QStringLiteral("receipt-preview-area"));
  longPress_->setSingleShot(true);
  connect(longPress_, &Timer::timeout, this, [this] {
    // The gesture starts from the latest pointer height, not the pressed one, since the pointer
    // may have drifted within the slop meanwhile.
    if (!pressed_ || !state_) return;
    longPressing_ = true;
    state_->onLongPressStart(lastGlobalY_);
  });
  setMouseTracking(false);
}

void ReceiptPreviewArea::setHeaderHeight(int h) {
  headerHeight_ = h;
  update();
}

void ReceiptPreviewArea::setPaperWidth(double w) {
  paperWidth_ = w;
  clampScroll();
  update();
}

// Each strip is scaled to the paper's width: at width 300, a 600 x 1000 strip takes 500. The extra
// height is a row of teeth and 4 of padding at either end, matching where paintPaper() starts the
// strips. Both skip null strips, so the two must change together. Without strips a fixed height
// leaves room for the message.
double ReceiptPreviewArea::paperHeight() const {
  if (!state_) return 200;
  if (state_->previewLoading || state_->previewStrips.isEmpty()) return 220;
  double h = 0;
  for (const QImage& img : state_->previewStrips)
    if (!img.isNull() && img.width() > 0) h += paperWidth_ * img.height() / img.width();
  return h + 2 * ZigZagClipper::kToothDepth + 8;
}

QRectF ReceiptPreviewArea::paperRect() const {
  const double x = (width() - paperWidth_) / 2;
  return QRectF(x, headerHeight_ + 16 - scroll_, paperWidth_, paperHeight());
}

void ReceiptPreviewArea::clampScroll() {
  const double visible = height() - headerHeight_;
  // The 32 is the 16 gap that paperRect() leaves above the paper plus the same below. With 600
  // visible and a paper of 900, scrolling ends at 332; a paper that fits cannot scroll.
  const double most = std::max(0.0, paperHeight() + 32 - visible);
  scroll_ = std::clamp(scroll_, 0.0, most);
}

void ReceiptPreviewArea::wheelEvent(QWheelEvent* e) {
  // A usual wheel notch reports 120, which scrolls by 60.
  scroll_ -= e->angleDelta().y() / 2.0;
  clampScroll();
  update();
  e->accept();
}

void ReceiptPreviewArea::paintEvent(QPaintEvent*) {
  if (!state_) return;
  // Clamped again here because the strips, the header height or the widget's size may have changed
  // since the last scroll.
  clampScroll();
  QPainter p(this);
  // The preview area's clip reaches 1200 above its top (here: the header's
  // space, which is all of it that lies in this widget).
  const QRectF clip =
      ReceiptScrollClipper().getClip(QSizeF(width(), height() - headerHeight_)).translated(0, headerHeight_);
  // Set before the translation and transform, so the clip stays fixed to the widget while the
  // paper moves.
  p.setClipRect(clip.intersected(QRectF(rect())));
  const QRectF paper = paperRect();
  p.translate(paper.topLeft());
  p.setTransform(state_->paperTransform(paper.width()), true);
  p.setOpacity(state_->paperOpacity());
  paintPaper(p, QRectF(QPointF(0, 0), paper.size()));
}

void ReceiptPreviewArea::paintPaper(QPainter& p, const QRectF& paper) {
  const QSizeF size = paper.size();
  const double lift = state_->shadowLift();
  // The shadow falls outside the paper's outline, so it is painted before the clip is set.
  ZigZagReceiptShadowPainter(lift).paint(p, size);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setClipPath(ZigZagClipper().getClip(size), Qt::IntersectClip);
  p.fillRect(paper, Qt::white);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (state_->previewLoading) {
    p.setPen(QColor::fromRgba(ui::colors::kSlate500));
    p.setFont(ui::appFont(14, QFont::Normal, QStringLiteral("Kanit")));
    p.drawText(paper, Qt::AlignCenter, QStringLiteral("กำลังสร้างตัวอย่าง..."));
  } else if (state_->previewStrips.isEmpty()) {
    p.setPen(QColor::fromRgba(ui::colors::kSlate500));
    p.setFont(ui::appFont(14, QFont::Normal, QStringLiteral("Kanit")));
    p.drawText(paper, Qt::AlignCenter, QStringLiteral("ไม่สามารถแสดงตัวอย่างได้"));
  } else {
    double y = ZigZagClipper::kToothDepth + 4;
    for (const QImage& img : state_->previewStrips) {
      if (img.isNull() || img.width() <= 0) continue;
      const double h = size.width() * img.height() / img.width();
      p.drawImage(QRectF(0, y, size.width(), h), img);
      y += h;
    }
  }
  // Lifts the zig-zag clip, which would otherwise cut off the outer half of the border line.
  p.restore();
  ZigZagReceiptBorderPainter().paint(p, size);
  if (state_->arrowCueVisible) paintArrowCue(p, paper);
}

void ReceiptPreviewArea::paintArrowCue(QPainter& p, const QRectF& paper) {
  const double t = state_->arrowPhase();
  p.save();
  p.setOpacity(p.opacity() * state_->arrowCueOpacity());
  // The box is centred on the paper, but its top is held at the paper's edge when the paper is
  // shorter than 220. On a paper 500 high it starts at 140.
  const QRectF box(paper.center().x() - 38, std::max(0.0, paper.height() / 2 - 110), 76, 220);
  p.translate(box.topLeft());
  LivingArrowPainter(t).paint(p, box.size());
  // The touch badge rises from 150 to 85 during each cycle.
  const double top = 150 - 65 * easeOutCubic(t);
  const QRectF badge(box.width() / 2 - 22, top, 44, 44);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::withAlpha(kArrowGreen, 0.4 * 0.5));
  p.drawEllipse(badge.adjusted(-4, -4, 4, 4));
  p.setBrush(ui::withAlpha(ui::scale::kWhite, 0.94));
  p.setPen(QPen(ui::withAlpha(kArrowGreen, 0.35), 1.5));
  p.drawEllipse(badge);
  ui::paintGlyph(p, badge.adjusted(11, 11, -11, -11), ui::Glyph::ArrowForward, QColor::fromRgba(kArrowGreen));
  p.restore();
}

void ReceiptPreviewArea::mousePressEvent(QMouseEvent* e) {
  if (!state_ || e->button() != Qt::LeftButton) return;
  const QPointF local = e->position();
  // Tested against the paper's place before its transform; presses beside the paper start neither
  // a scroll nor a pull.
  if (!paperRect().contains(local)) return;
  pressed_ = true;
  longPressing_ = false;
  pressGlobal_ = e->globalPosition();
  lastGlobalY_ = pressGlobal_.y();
  longPress_->start(kLongPressMs);
  e->accept();
}

void ReceiptPreviewArea::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_ || !state_) return;
  lastGlobalY_ = e->globalPosition().y();
  if (longPressing_) {
    state_->onLongPressMoveUpdate(lastGlobalY_);
    return;
  }
  // A drag before the long press is a scroll of the preview.
  if ((e->globalPosition() - pressGlobal_).manhattanLength() > kTouchSlop) {
    // Once the pointer leaves the slop, this press can no longer become a long press. The
    // reference point then moves to the pointer, so scrolling advances in steps of more than 8 and
    // no distance is lost: dragging up by 10 adds 10 to the scroll offset.
    longPress_->stop();
    scroll_ -= e->globalPosition().y() - pressGlobal_.y();
    pressGlobal_ = e->globalPosition();
    clampScroll();
    update();
  }
}

void ReceiptPreviewArea::mouseReleaseEvent(QMouseEvent*) {
  longPress_->stop();
  // Remembered before the flags are cleared, so that the area is already idle when the state
  // handles the end of the pull.
  const bool wasLong = longPressing_;
  pressed_ = false;
  longPressing_ = false;
  if (wasLong && state_) state_->onLongPressEnd();
}

}  // namespace qv
