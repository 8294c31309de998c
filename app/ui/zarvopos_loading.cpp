/*
 * Paints an animated loading scene, either on a small card or as a full-screen splash with title,
 * tagline, message and three dots. What stands still is drawn by relayout() into one background
 * pixmap, and each frame puts the moving parts on top of it. relayout() also sets the rectangles
 * that painting and the partial updates use, so a change of size, message or mode has to go
 * through it. A repeating linear tween supplies the position within the cycle, from which the
 * sway, the blink, the rays and the dots are computed. It is started when the widget is shown and
 * stopped when it is hidden.
 */
#include "ui/zarvopos_loading.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cmath>

#include "ui/theme_tokens.h"
#include "ui/soft_shadow.h"
#include "ui/tween.h"
#include "ui/ui_palette.h"

namespace qv::ui {

namespace {

constexpr double kCashierRatio = 867.0 / 1063.0;  // width : height
// Fractions of the cashier picture's width, and of its height for the top. The open eyes and the
// blink patches both use them, which keeps one exactly over the other.
constexpr double kEyeLeftX = 0.418, kEyeRightX = 0.638, kEyeTop = 0.278;
const QColor kEyeColor = QColor::fromRgba(ui::ui_palette::kPine);
const QColor kDarkGreen = QColor::fromRgba(ui::ui_palette::kForest);
const QColor kRay = QColor::fromRgba(ui::ui_palette::kSunYellow);

// One line centred in a rectangle where drawText(rect, Qt::AlignCenter)
// would put it, drawn without a text layout: a layout's line breaking loads
// the Thai word-break dictionary, which these single lines never need, and
// the splash is the first frame of the program.
void drawCentredLine(QPainter& p, const QRectF& r, const QString& text) {
  const QFontMetricsF fm(p.font());
  p.drawText(QPointF(r.left() + (r.width() - fm.horizontalAdvance(text)) / 2,
                     r.top() + (r.height() - fm.height()) / 2 + fm.ascent()),
             text);
}

// Our own cashier: a round face with a leafy green cap, a green shirt and a
// POS terminal on the counter in front, drawn into a box of 867:1063.
void drawCashier(QPainter& p, double w, double h) {
  // Shapes are painted back to front, so their order matters. Positions are fractions of w and h,
  // while radii mostly use w in both directions so that round parts do not stretch with the
  // height.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor skin = QColor::fromRgba(ui_palette::kCashierSkin);
  const QColor skinShade = QColor::fromRgba(ui_palette::kCashierSkinShade);
  const QColor shirt = QColor::fromRgba(ui_palette::kCashierShirt);
  const QColor shirtDark = QColor::fromRgba(ui_palette::kCashierShirtShade);
  // Body.
  QPainterPath body;
  // The figure's axis is x = 0.53 w, not the middle of the box: the body spans 0.16 to 0.90, the
  // face 0.28 to 0.78 and the cap 0.27 to 0.79.
  body.moveTo(0.16 * w, 0.86 * h);
  body.cubicTo(0.16 * w, 0.58 * h, 0.30 * w, 0.50 * h, 0.53 * w, 0.50 * h);
  body.cubicTo(0.76 * w, 0.50 * h, 0.90 * w, 0.58 * h, 0.90 * w, 0.86 * h);
  body.closeSubpath();
  p.setBrush(shirt);
  p.drawPath(body);
  // Collar.
  QPainterPath collar;
  collar.moveTo(0.45 * w, 0.505 * h);
  collar.lineTo(0.53 * w, 0.57 * h);
  collar.lineTo(0.61 * w, 0.505 * h);
  collar.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(collar);
  // Neck.
  p.setBrush(skinShade);
  // The neck reaches from 0.43 h to 0.51 h. The face, drawn next, covers its top down to 0.46 h,
  // and its foot overlaps the body so that no gap shows.
  p.drawRoundedRect(QRectF(0.47 * w, 0.43 * h, 0.12 * w, 0.08 * h), 0.03 * w, 0.03 * w);
  // Ears and face.
  p.setBrush(skin);
  p.drawEllipse(QPointF(0.27 * w, 0.30 * h), 0.045 * w, 0.055 * w);
  p.drawEllipse(QPointF(0.79 * w, 0.30 * h), 0.045 * w, 0.055 * w);
  p.drawEllipse(QRectF(0.28 * w, 0.13 * h, 0.50 * w, 0.33 * h));
  // Cap with a brim.
  QPainterPath cap;
  cap.moveTo(0.27 * w, 0.22 * h);
  // The curve rises only three quarters of the way to its control points, so the cap peaks at 0.10
  // h, not 0.06 h.
  cap.cubicTo(0.27 * w, 0.06 * h, 0.79 * w, 0.06 * h, 0.79 * w, 0.22 * h);
  cap.closeSubpath();
  p.setBrush(shirtDark);
  p.drawPath(cap);
  p.setBrush(shirt);
  // The brim spans 0.205 h to 0.24 h and so hides the cap's flat lower edge at 0.22 h.
  p.drawRoundedRect(QRectF(0.25 * w, 0.205 * h, 0.58 * w, 0.035 * h), 0.018 * w, 0.018 * w);
  p.setBrush(QColor::fromRgba(ui::ui_palette::kSunYellow));
  p.drawEllipse(QPointF(0.53 * w, 0.135 * h), 0.028 * w, 0.028 * w);
  // Open eyes, where the blinking patches go.
  p.setBrush(QColor::fromRgba(ui::colors::kSlate800));
  // Each eye is centred in its blink patch, which is 0.064 w by 0.105 w: half of that gives the
  // offsets 0.032 and 0.0525. The radii must stay below these halves, or the eye would show around
  // the closed lid.
  for (double x : {kEyeLeftX, kEyeRightX})
    p.drawEllipse(QPointF((x + 0.032) * w, kEyeTop * h + 0.0525 * w), 0.026 * w, 0.036 * w);
  p.setBrush(Qt::white);
  for (double x : {kEyeLeftX, kEyeRightX})
    p.drawEllipse(QPointF((x + 0.040) * w, kEyeTop * h + 0.040 * w), 0.008 * w, 0.008 * w);
  // Cheeks and smile.
  p.setBrush(QColor(0xFF, 0x9E, 0x9E, 120));
  p.drawEllipse(QPointF(0.37 * w, 0.375 * h), 0.035 * w, 0.022 * w);
  p.drawEllipse(QPointF(0.70 * w, 0.375 * h), 0.035 * w, 0.022 * w);
  QPen smile(QColor::fromRgba(ui::ui_palette::kCocoa), 0.018 * w, Qt::SolidLine, Qt::RoundCap);
  p.setPen(smile);
  p.setBrush(Qt::NoBrush);
  // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock; 200 to
  // 340 degrees is the lower part of the ellipse, hence a smile.
  p.drawArc(QRectF(0.47 * w, 0.34 * h, 0.12 * w, 0.06 * h), 200 * 16, 140 * 16);
  // The shapes that follow expect no outline, so the smile's pen has to be taken off again.
  p.setPen(Qt::NoPen);
  // Counter with the POS terminal.
  p.setBrush(QColor::fromRgba(ui::ui_palette::kForest));
  // The counter starts at 0.84 h and covers the lower edge of the body at 0.86 h.
  p.drawRoundedRect(QRectF(0.0, 0.84 * h, w, 0.16 * h), 0.04 * w, 0.04 * w);
  p.setBrush(QColor::fromRgba(ui::scale::kSlate700));
  QPainterPath stand;
  stand.moveTo(0.40 * w, 0.86 * h);
  stand.lineTo(0.46 * w, 0.76 * h);
  stand.lineTo(0.60 * w, 0.76 * h);
  stand.lineTo(0.66 * w, 0.86 * h);
  stand.closeSubpath();
  p.drawPath(stand);
  p.setBrush(QColor::fromRgba(ui::colors::kSlate800));
  // Drawn after the stand, whose top at 0.76 h disappears behind this case, which ends at 0.79 h.
  p.drawRoundedRect(QRectF(0.22 * w, 0.60 * h, 0.62 * w, 0.19 * h), 0.04 * w, 0.04 * w);
  QLinearGradient screen(0, 0.62 * h, 0, 0.77 * h);
  screen.setColorAt(0, QColor::fromRgba(ui::ui_palette::kLightLeaf));
  screen.setColorAt(1, QColor::fromRgba(ui::ui_palette::kLeaf));
  p.setBrush(screen);
  p.drawRoundedRect(QRectF(0.25 * w, 0.62 * h, 0.56 * w, 0.15 * h), 0.025 * w, 0.025 * w);
  p.setBrush(QColor(255, 255, 255, 200));
  p.drawRoundedRect(QRectF(0.29 * w, 0.645 * h, 0.22 * w, 0.025 * h), 0.01 * w, 0.01 * w);
  p.drawRoundedRect(QRectF(0.29 * w, 0.685 * h, 0.32 * w, 0.02 * h), 0.01 * w, 0.01 * w);
  p.setBrush(QColor::fromRgba(ui::colors::kSuccess));
  p.drawRoundedRect(QRectF(0.62 * w, 0.72 * h, 0.15 * w, 0.035 * h), 0.012 * w, 0.012 * w);
  // Hands resting on the terminal's sides.
  p.setBrush(skin);
  // The hands come last and are centred on the case's edges, x = 0.22 w and 0.22 w + 0.62 w = 0.84
  // w, so they seem to hold it.
  p.drawEllipse(QPointF(0.22 * w, 0.74 * h), 0.055 * w, 0.05 * w);
  p.drawEllipse(QPointF(0.84 * w, 0.74 * h), 0.055 * w, 0.05 * w);
}

// Our own phone: a dark handset showing a paid tick.
void drawPhone(QPainter& p, double w, double h) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ui::colors::kSlate800));
  p.drawRoundedRect(QRectF(0, 0, w, h), 0.18 * w, 0.18 * w);
  QLinearGradient screen(0, 0, 0, h);
  screen.setColorAt(0, QColor::fromRgba(ui::scale::kEmerald50));
  screen.setColorAt(1, QColor::fromRgba(ui::ui_palette::kMint));
  p.setBrush(screen);
  p.drawRoundedRect(QRectF(0.08 * w, 0.07 * h, 0.84 * w, 0.86 * h), 0.12 * w, 0.12 * w);
  p.setBrush(QColor::fromRgba(ui::colors::kSlate800));
  p.drawRoundedRect(QRectF(0.36 * w, 0.085 * h, 0.28 * w, 0.03 * h), 0.015 * h, 0.015 * h);
  p.setBrush(QColor::fromRgba(ui::colors::kBrandGreen));
  // The tick is laid out from the disc's centre with offsets in w, like the disc's radius, so the
  // two keep their proportions whatever the height.
  const QPointF c(0.5 * w, 0.42 * h);
  p.drawEllipse(c, 0.24 * w, 0.24 * w);
  QPen tick(Qt::white, 0.07 * w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(tick);
  QPainterPath t;
  t.moveTo(c.x() - 0.11 * w, c.y());
  t.lineTo(c.x() - 0.03 * w, c.y() + 0.08 * w);
  t.lineTo(c.x() + 0.12 * w, c.y() - 0.08 * w);
  p.drawPath(t);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(ui::scale::kSlate400));
  p.drawRoundedRect(QRectF(0.22 * w, 0.66 * h, 0.56 * w, 0.04 * h), 0.02 * h, 0.02 * h);
  p.drawRoundedRect(QRectF(0.30 * w, 0.74 * h, 0.40 * w, 0.035 * h), 0.02 * h, 0.02 * h);
}

// The size is in logical units: 100 by 50 at ratio 1.5 makes 150 by 75 pixels, while the draw
// function still works in 100 by 50. The lower bound of one pixel keeps the pixmap paintable when
// the size is empty.
QPixmap renderPicture(const QSizeF& size, qreal dpr, void (*draw)(QPainter&, double, double)) {
  QPixmap pm((size * dpr).toSize().expandedTo(QSize(1, 1)));
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  draw(p, size.width(), size.height());
  return pm;
}

}  // namespace

ZarvoPosLoading::ZarvoPosLoading(const QString& message, bool fullScreen, QWidget* parent)
    : QWidget(parent),
      message_(message),
      fullScreen_(fullScreen),
      motion_(new Tween(kCycleMs, QEasingCurve::Linear, this)) {
  setObjectName(QStringLiteral("zarvopos_loading"));
  // The background pixmap is transparent around the card, so Qt has to paint what lies behind the
  // widget first.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  motion_->setRepeating(true);
  // The 12 px margin takes in movement beyond the scene box. The cashier, for one, ends 2 px above
  // its bottom edge and sways down by up to 4.5 px.
  connect(motion_, &Tween::valueChanged, this, [this] {
    // Only the moving parts are redrawn on a tick.
    update(sceneRect_.adjusted(-12, -12, 12, 12).toAlignedRect());
    if (fullScreen_) update(dotsRect_.toAlignedRect());
  });
}

QSize ZarvoPosLoading::sizeHint() const { return fullScreen_ ? QSize(800, 600) : QSize(132, 118); }

// The message is part of the background pixmap, so a new text shows only after that pixmap is
// redrawn.
void ZarvoPosLoading::setMessage(const QString& message) {
  message_ = message;
  relayout();
}

// The size hint depends on the mode, so the parent layout is told. relayout() is still called
// directly, because no resize event comes when the size stays the same.
void ZarvoPosLoading::setFullScreen(bool fullScreen) {
  fullScreen_ = fullScreen;
  updateGeometry();
  relayout();
}

// The card shows no text, so it reports an empty string whatever message was set; the full-screen
// form replaces an empty message with a default.
QString ZarvoPosLoading::shownMessage() const {
  if (!fullScreen_) return {};
  return message_.isEmpty() ? QStringLiteral("กำลังเตรียมระบบ POS...") : message_;
}

double ZarvoPosLoading::t() const { return motion_->progress(); }
void ZarvoPosLoading::setT(double t) {
  motion_->setProgress(t);
  update();
}

void ZarvoPosLoading::showEvent(QShowEvent*) {
  if (!motion_->isRunning()) motion_->forward();
}
void ZarvoPosLoading::hideEvent(QHideEvent*) { motion_->stop(); }

// The eyes close twice per cycle, for 6% and then 5% of it; 0.35 and 0.80 are closed, 0.50 is
// open.
bool ZarvoPosLoading::eyesClosedAt(double t) { return (t > 0.32 && t < 0.38) || (t > 0.79 && t < 0.84); }

// Each dot runs 0.18 of a cycle ahead of the one before. Half a sine wave takes the opacity from
// 0.35 up to 1 and back, so the wrap from 1 to 0 makes no jump. At t = 0.5 dot 0 is at 1 and dot
// 2, at phase 0.86, at about 0.63.
double ZarvoPosLoading::dotOpacity(int i, double t) {
  const double phase = std::fmod(t + 0.18 * i, 1.0);
  return 0.35 + 0.65 * std::sin(M_PI * phase);
}

// An area of 800 by 600 gets the full 310 px scene; one 300 wide and 600 high gets 0.82 * 300 =
// 246.
ZarvoPosLoading::FullScreenMetrics ZarvoPosLoading::fullScreenMetrics(const QSizeF& area) {
  const bool compact = area.height() < 560;
  const double s = std::min(0.82 * area.width(), compact ? 220.0 : 310.0);
  return {compact, s, compact ? 24.0 : 32.0, compact ? 11.0 : 12.5};
}

void ZarvoPosLoading::resizeEvent(QResizeEvent*) { relayout(); }

void ZarvoPosLoading::relayout() {
  const QSizeF area = size();
  const qreal dpr = devicePixelRatioF();
  background_ = QPixmap((area * dpr).toSize().expandedTo(QSize(1, 1)));
  background_.setDevicePixelRatio(dpr);
  background_.fill(Qt::transparent);
  if (!fullScreen_) {
    const QRectF card((area.width() - 132) / 2, (area.height() - 118) / 2, 132, 118);
    // On the 132 px card this gives 112, so the scene keeps 10 px free on either side.
    const double sw = std::min(card.width() - 20, 370.0);
    const double sh = 0.82 * sw;
    sceneRect_ = QRectF(card.center().x() - sw / 2, card.center().y() - sh / 2, sw, sh);
    dotsRect_ = {};
  } else {
    const FullScreenMetrics m = fullScreenMetrics(area);
    const double s = m.sceneWidth;
    const QFont title = appFont(m.titlePx, QFont::Black, QStringLiteral("Kanit"));
    const QFont tag = appFont(m.taglinePx, QFont::Bold, QStringLiteral("Kanit"));
    const QFont msg = appFont(11, QFont::Normal, QStringLiteral("Kanit"));
    const double titleH = QFontMetricsF(title).height();
    const double pillH = QFontMetricsF(tag).height() + 10;
    const double msgH = QFontMetricsF(msg).height();
    const double g1 = m.compact ? 10 : 18, g2 = m.compact ? 12 : 20;
    // The heights stacked from the scene down to the dots: scene, gap, title, 6, pill, gap and the
    // 6 px dots. It must match the steps by which y advances below.
    const double fixed = 0.82 * s + g1 + titleH + 6 + pillH + g2 + 6;
    // What is left once the message and its 14 px bottom margin are taken off. Three sevenths go
    // above the scene: 140 px free puts it at y = 60. In a window that is too short this is 0 and
    // the scene starts at the top.
    const double free = std::max(0.0, area.height() - fixed - msgH - 14);
    double y = free * 3.0 / 7.0;
    sceneRect_ = QRectF((area.width() - s) / 2, y, s, 0.82 * s);
    y += 0.82 * s + g1;
    const QRectF titleRect(0, y, area.width(), titleH);
    y += titleH + 6;
    QFontMetricsF tfm(tag);
    const QString tagline = QStringLiteral("ระบบจัดการร้านค้าอัจฉริยะ • POS Quorvane");
    const double pillW = tfm.horizontalAdvance(tagline) + 28;
    const QRectF pill((area.width() - pillW) / 2, y, pillW, pillH);
    y += pillH + g2;
    dotsRect_ = QRectF(area.width() / 2 - 18, y, 36, 6);
    const QRectF msgRect(0, area.height() - 14 - msgH, area.width(), msgH);

    QPainter p(&background_);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(QPointF(0, 0), QPointF(area.width(), area.height()));
    g.setColorAt(0, QColor::fromRgba(ui::ui_palette::kLightLeaf));
    g.setColorAt(0.5, QColor::fromRgba(ui::ui_palette::kLeaf));
    g.setColorAt(1, QColor::fromRgba(ui::ui_palette::kDeepLeaf));
    p.fillRect(QRectF(QPointF(), area), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(QRectF(-50, 60, 200, 200));
    p.drawEllipse(QRectF(area.width() - 240 + 60, area.height() - 240 - 80, 240, 240));
    // Halo behind the scene.
    const double hd = 0.88 * s;
    // The gradient ends at the circle's own radius, where it is fully transparent, so the halo has
    // no visible rim.
    QRadialGradient halo(sceneRect_.center(), hd / 2);
    halo.setColorAt(0, QColor(255, 255, 255, int(0.22 * 255)));
    halo.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(halo);
    p.drawEllipse(sceneRect_.center(), hd / 2, hd / 2);
    // Title with a faint white shadow.
    QFont tf = title;
    // Spacing changes only the width, so the title height measured earlier with the plain font
    // still holds.
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 1.8);
    p.setFont(tf);
    p.setPen(QColor(255, 255, 255, 90));
    p.drawText(titleRect.translated(0, 1.5), Qt::AlignCenter, QStringLiteral("POS Quorvane"));
    p.setPen(QColor::fromRgba(ui::scale::kGreen900));
    p.drawText(titleRect, Qt::AlignCenter, QStringLiteral("POS Quorvane"));
    // Tagline pill.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(pill, pillH / 2, pillH / 2);
    p.setFont(tag);
    p.setPen(QColor::fromRgba(ui::scale::kGreen900));
    drawCentredLine(p, pill, tagline);
    // Message.
    p.setFont(msg);
    QColor mc = QColor::fromRgba(ui::scale::kGreen900);
    mc.setAlphaF(0.65f);
    p.setPen(mc);
    drawCentredLine(p, msgRect, shownMessage());
  }
  if (!fullScreen_) {
    QPainter p(&background_);
    p.setRenderHint(QPainter::Antialiasing);
    // The same rectangle as in the first branch, where the scene is placed; the two must be
    // changed together.
    const QRectF card((area.width() - 132) / 2, (area.height() - 118) / 2, 132, 118);
    paintSoftShadow(p, card, 28, SoftShadow{QColor(0x16, 0xA3, 0x4A, 30), 8, 1, 4});
    p.setPen(Qt::NoPen);
    QLinearGradient g(card.topLeft(), card.bottomRight());
    g.setColorAt(0, QColor::fromRgba(ui::scale::kGreen50));
    g.setColorAt(1, QColor::fromRgba(ui::ui_palette::kPaleMint));
    p.setBrush(g);
    p.drawRoundedRect(card, 28, 28);
  }
  // A tick repaints only the moving parts, so a new background needs this update of the whole
  // widget.
  update();
}

const QPixmap& ZarvoPosLoading::cashierPicture(const QSizeF& size, qreal dpr) {
  if (cashier_.deviceIndependentSize() != size || cashier_.devicePixelRatio() != dpr)
    cashier_ = renderPicture(size, dpr, drawCashier);
  return cashier_;
}

const QPixmap& ZarvoPosLoading::phonePicture(const QSizeF& size, qreal dpr) {
  if (phone_.deviceIndependentSize() != size || phone_.devicePixelRatio() != dpr)
    phone_ = renderPicture(size, dpr, drawPhone);
  return phone_;
}

// Draws the whole scene for one moment t of the cycle, back to front. Each part saves and restores
// the painter, so its sway or tilt does not carry over to the next.
void ZarvoPosLoading::paintScene(QPainter& p, const QRectF& box, double t) {
  const double W = box.width(), H = box.height();
  const double phi = 2 * M_PI * t;
  p.save();
  p.translate(box.topLeft());
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const qreal dpr = devicePixelRatioF();

  // 1. Ground shadow, breathing sideways.
  {
    const double gw = W - 0.2 * W;
    // Ranges from 0.92 to 0.98; half of the missing width is added on the left, so the shadow
    // shrinks and grows around its centre.
    const double sx = 0.95 + 0.03 * std::cos(phi);
    const QRectF g(0.1 * W + gw * (1 - sx) / 2, H - 5 - 25, gw * sx, 25);
    QColor c = QColor::fromRgba(ui::scale::kGreen900);
    // Four faint layers, each 2 px wider per side and 1 px taller than the next, are drawn from
    // the largest inwards, with the denser core last. Their overlap makes the soft edge.
    for (int i = 4; i >= 0; --i) {
      c.setAlphaF(float(0.17 * (i == 0 ? 1.0 : 0.25)));
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(g.adjusted(-i * 2, -i, i * 2, i), 12.5 + i, 12.5 + i);
    }
  }
  // 2. The cashier.
  {
    const double cw = 0.72 * W, ch = cw / kCashierRatio;
    // The picture is a little taller than the box and starts above it. Its top tenth is empty, as
    // the cap peaks at 0.10 of the height, so the drawn figure still begins inside.
    const QRectF r(0.015 * W, H - 2 - ch, cw, ch);
    p.save();
    p.translate(1.8 * std::sin(0.65 * phi), 4.5 * std::sin(phi));
    // Moving to the centre, turning and moving back makes the picture tilt about its own middle.
    // The angle is in radians, at most 0.014 or about 0.8 degrees, while the painter takes
    // degrees.
    p.translate(r.center());
    p.rotate(qRadiansToDegrees(0.014 * std::sin(0.65 * phi)));
    p.translate(-r.center());
    p.drawPixmap(r.topLeft(), cashierPicture(r.size(), dpr));
    // Drawn inside the cashier's transform, so the closed lids follow its sway and tilt.
    if (eyesClosedAt(t)) {
      for (double x : {kEyeLeftX, kEyeRightX}) {
        const QRectF eye(r.left() + x * cw, r.top() + kEyeTop * ch, 0.064 * cw, 0.105 * cw);
        p.setPen(Qt::NoPen);
        p.setBrush(kEyeColor);
        p.drawRoundedRect(eye, eye.width() / 2, eye.width() / 2);
        p.setBrush(Qt::white);
        const double bw = 0.042 * cw;
        p.drawRect(QRectF(eye.center().x() - bw / 2, eye.center().y() - 1.5, bw, 3));
      }
    }
    p.restore();
  }
  // 3. The phone.
  {
    const double pw = 0.31 * W, ph = pw * 1.9;
    const QRectF r(W - 0.015 * W - pw, H - 9 - ph, pw, ph);
    p.save();
    // Other rates and phase offsets than the cashier's keep the two from moving in step.
    p.translate(1.4 * std::cos(0.7 * phi + 0.5), 2.5 * std::sin(0.83 * phi + 1.1));
    p.translate(r.center());
    p.rotate(qRadiansToDegrees(0.009 * std::sin(0.72 * phi + 1.3)));
    p.translate(-r.center());
    p.drawPixmap(r.topLeft(), phonePicture(r.size(), dpr));
    p.restore();
  }
  // 4. Action rays, pulsing twice per cycle.
  {
    // One value from 0.64 to 1 drives both opacity and scale, so the rays fade as they shrink.
    const double s = 0.82 + 0.18 * std::sin(2 * phi);
    const QRectF rays(W - 0.17 * W - 54, 0.035 * W, 54, 52);
    p.save();
    p.setOpacity(std::clamp(s, 0.0, 1.0));
    p.translate(rays.center());
    p.scale(s, s);
    // Puts the origin at the corner of the 54 by 52 box, in whose coordinates the rays below are
    // given.
    p.translate(-rays.width() / 2, -rays.height() / 2);
    // Draws a bar centred on the given point; angle 0 is upright and a positive angle in radians
    // leans it clockwise, so 0.45 is about 26 degrees. Its radius is half its width, which rounds
    // the ends.
    auto ray = [&](QPointF at, double length, double angle) {
      p.save();
      p.translate(at);
      p.rotate(qRadiansToDegrees(angle));
      p.setPen(Qt::NoPen);
      p.setBrush(kRay);
      p.drawRoundedRect(QRectF(-4, -length / 2, 8, length), 4, 4);
      p.restore();
    };
    ray(QPointF(2 + 6, 12), 24, 0.45);
    ray(QPointF(54 - 8, 17 + 4), 25, 1.05);
    ray(QPointF(54 - 4 - 14, 52 - 8), 21, 1.72);
    p.restore();
  }
  p.restore();
}

void ZarvoPosLoading::paintDots(QPainter& p, double t) const {
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    QColor c(Qt::white);
    c.setAlphaF(float(dotOpacity(i, t)));
    p.setBrush(c);
    // The dots take 3 to 9, 15 to 21 and 27 to 33 of the 36 px strip, which leaves 3 px at both
    // ends and centres them.
    p.drawEllipse(QRectF(dotsRect_.left() + 3 + i * 12, dotsRect_.top(), 6, 6));
  }
}

void ZarvoPosLoading::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.drawPixmap(0, 0, background_);
  // Read once, so the scene and the dots show the same moment.
  const double t = motion_->progress();
  paintScene(p, sceneRect_, t);
  if (fullScreen_) paintDots(p, t);
}

}  // namespace qv::ui
