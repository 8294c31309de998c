/*
 * Supplies the controls and drawing helpers from which a crop dialog is put together.
 * PanZoomSurface turns mouse and wheel events into pan and zoom callbacks and keeps only the state
 * of the drag, so the picture's position and zoom belong to the caller. The builders return
 * widgets or layouts without a parent, which the caller has to place in a layout of its own. Their
 * close and cancel buttons finish the dialog without an answer, while the other actions run the
 * functions passed in. A zoom made on the surface is meant to reach the slider through showZoom(),
 * which does not report it back.
 */
#include "ui/widgets/crop_dialog_parts.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/colour_scale.h"
#include "ui/widgets/form_kit.h"

namespace qv::ui::cropparts {

// ready and started may be left empty, but pan and zoom are called without a test and have to be
// set.
PanZoomSurface::PanZoomSurface(Moves moves, QWidget* parent) : QWidget(parent), moves_(std::move(moves)) {
  setCursor(Qt::OpenHandCursor);
}

// Readiness is asked only here, so a drag once begun runs until the release. The started callback
// comes once per drag, before its first pan.
void PanZoomSurface::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !ready()) return;
  last_ = e->position();
  dragging_ = true;
  start();
  setCursor(Qt::ClosedHandCursor);
}

void PanZoomSurface::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  // Reports the step since the last event, not the distance from the press: a press at x 100
  // followed by moves to 104 and 110 gives pans of 4 and 6, which the receiver has to add up.
  moves_.pan(e->position() - last_);
  last_ = e->position();
}

// The release of whichever button ends the drag, since the event's button is not looked at.
void PanZoomSurface::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
  setCursor(Qt::OpenHandCursor);
}

void PanZoomSurface::wheelEvent(QWheelEvent* e) {
  if (!ready()) return;
  start();
  // A usual wheel notch is 120 units, so one notch in gives 1.1 and one out gives 1/1.1, about
  // 0.909. As a power the two cancel out, and finer steps add up evenly: two of 60 units make one
  // full notch. A purely sideways turn gives a factor of 1.
  moves_.zoom(std::pow(1.1, e->angleDelta().y() / 120.0), e->position());
  // Accepting keeps the wheel from also scrolling a parent.
  e->accept();
}

QWidget* header(QWidget* dialog, Glyph icon, const QColor& iconGround, const QColor& iconColour, const QString& title,
                const QString& subtitle) {
  auto* w = new QWidget;
  form::HeaderLook look;
  look.title = form::TextLook(16, QFont::Bold, colors::kSlate900, QStringLiteral("Kanit"));
  look.subtitle = form::TextLook(12, QFont::Normal, colors::kSlate500, QStringLiteral("Sarabun"));
  look.titleFit = look.subtitleFit = form::Fit::Natural;
  look.spacing = 10;
  look.textSpacing = 0;
  look.alignMarkTop = false;
  look.alignEndTop = false;
  // Makes form::header draw the mark as a label with a style sheet instead of a GlyphTile.
  look.sheetMark = true;
  look.closeSize = 34;
  look.closeRadius = 17;
  look.closeInk = colors::kSlate800;
  look.closeIconPx = 18;
  const form::Header h = form::header(w, form::glyphMark(icon, iconColour.rgba(), iconGround.rgba(), 36, 10, 20), title,
                                      subtitle, look, QStringLiteral("crop_close"));
  // form::header parents its widgets to w but leaves the layout loose; installing it here hands it
  // over to w.
  w->setLayout(h.layout);
  // Replaces the name dialog_title that form::header gave it.
  h.title->setObjectName(QStringLiteral("crop_title"));
  // form::header may make no subtitle label when the text is empty, so the pointer can be null.
  if (h.subtitle) h.subtitle->setObjectName(QStringLiteral("crop_subtitle"));
  QObject::connect(h.close, &QPushButton::clicked, dialog, [dialog] { ResponsiveModal::finish(dialog); });
  return w;
}

QPushButton* toolButton(Glyph icon, const QString& label) {
  auto* b = new QPushButton(glyphIcon(icon, color(colors::kSlate800)), label);
  b->setIconSize(QSize(18, 18));
  b->setFont(appFont(13, QFont::Medium));
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1; border:1px solid %2; border-radius:10px;"
                                  "padding:8px 10px; color:%3;} QPushButton:hover{background:%4;}")
                       .arg(ui::css(ui::scale::kSlate50), ui::css(ui::scale::kSlate200), ui::css(ui::colors::kSlate800),
                            ui::css(ui::colors::kSlate100)));
  return b;
}

// The owner is the context of the connections, so the actions stop being called once it is
// destroyed. The buttons get their parent only when the returned layout is set on a widget.
QHBoxLayout* toolRow(QObject* owner, const QString& prefix, std::function<void()> rotateLeft,
                     std::function<void()> rotateRight, std::function<void()> reset) {
  auto* tools = new QHBoxLayout;
  tools->setSpacing(8);
  const struct {
    Glyph icon;
    const char* label;
    const char* name;
    std::function<void()> action;
  } buttons[] = {{Glyph::RotateLeft, "หมุนซ้าย", "_rotate_left", std::move(rotateLeft)},
                 {Glyph::RotateRight, "หมุนขวา", "_rotate_right", std::move(rotateRight)},
                 {Glyph::Refresh, "รีเซ็ต", "_reset", std::move(reset)}};
  for (const auto& b : buttons) {
    // The labels are Thai in UTF-8 and need decoding as such; the name suffixes below are plain
    // ASCII.
    QPushButton* button = toolButton(b.icon, QString::fromUtf8(b.label));
    button->setObjectName(prefix + QLatin1String(b.name));
    QObject::connect(button, &QPushButton::clicked, owner, b.action);
    tools->addWidget(button);
  }
  return tools;
}

QPushButton* iconButton(Glyph icon, const QString& tooltip) {
  auto* b = new QPushButton(glyphIcon(icon, color(colors::kSlate800)), QString());
  b->setIconSize(QSize(18, 18));
  b->setToolTip(tooltip);
  b->setCursor(Qt::PointingHandCursor);
  // A side of 32 with the radius of 16 below gives a circle.
  b->setFixedSize(32, 32);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1; border:none; border-radius:16px;}"
                                  "QPushButton:disabled{background:%2;}")
                       .arg(ui::css(ui::colors::kSlate100), ui::css(ui::scale::kSlate50)));
  return b;
}

// The returned struct only points at the widgets; they belong to row, whose destruction leaves the
// pointers dangling.
ActionRow actionRow(const QColor& fill, QWidget* dialog, std::function<void()> confirm) {
  ActionRow a;
  a.row = new QWidget;
  auto* h = new QHBoxLayout(a.row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  a.cancel = new QPushButton(QStringLiteral("ยกเลิก"));
  a.cancel->setObjectName(QStringLiteral("crop_cancel"));
  a.cancel->setFont(appFont(14, QFont::Medium));
  a.cancel->setMinimumHeight(44);
  a.cancel->setStyleSheet(
      QStringLiteral("QPushButton{background:white; border:1px solid %1; border-radius:12px; color:%2;}")
          .arg(ui::css(ui::scale::kSlate300), ui::css(ui::scale::kSlate700)));
  a.confirm = new QPushButton(glyphIcon(Glyph::CheckCircle, Qt::white), QStringLiteral("ใช้รูปนี้"));
  a.confirm->setObjectName(QStringLiteral("crop_confirm"));
  a.confirm->setFont(appFont(14, QFont::Bold));
  a.confirm->setMinimumHeight(44);
  a.confirm->setStyleSheet(QStringLiteral("QPushButton{background:%1; border:none; border-radius:12px; color:white;}"
                                          "QPushButton:disabled{background:%2;}")
                               .arg(fill.name(), ui::css(ui::scale::kSlate300)));
  auto* busy = new QWidget;
  busy->setStyleSheet(QStringLiteral("background:%1; border-radius:12px;").arg(fill.name()));
  auto* bl = new QHBoxLayout(busy);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(new ProgressRing(20, Qt::white), 0, Qt::AlignCenter);
  a.confirmStack = new QStackedWidget;
  // The order of the two pages matters: setBusy() selects the button as page 0 and the ring as
  // page 1.
  a.confirmStack->addWidget(a.confirm);
  a.confirmStack->addWidget(busy);
  a.confirmStack->setMinimumHeight(44);
  h->addWidget(a.cancel, 1);
  h->addWidget(a.confirmStack, 1);
  QObject::connect(a.cancel, &QPushButton::clicked, dialog, [dialog] { ResponsiveModal::finish(dialog); });
  QObject::connect(a.confirm, &QPushButton::clicked, dialog, std::move(confirm));
  return a;
}

void ActionRow::setBusy(bool busy) {
  // Hiding the button behind the ring is not enough, since code or the keyboard could still
  // trigger it; disabled, it cannot start the work twice. Cancel stays usable.
  confirm->setEnabled(!busy);
  confirmStack->setCurrentIndex(busy ? 1 : 0);
}

QSlider* zoomSlider(QObject* owner, const QString& name, int maxZoom, std::function<void(double zoom)> moved) {
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(name);
  // With a maxZoom of 4 the slider runs from 100 to 400, and a value of 250 is reported as 2.5.
  slider->setRange(1 * kSliderSteps, maxZoom * kSliderSteps);
  QObject::connect(slider, &QSlider::valueChanged, owner,
                   [moved = std::move(moved)](int value) { moved(double(value) / kSliderSteps); });
  return slider;
}

void showZoom(QSlider* slider, double zoom) {
  // valueChanged also fires when code sets the value, so without the block a zoom made with the
  // wheel would come back through the slider's moved callback.
  const QSignalBlocker block(slider);
  const double most = double(slider->maximum()) / kSliderSteps;
  // Rounds because a product can fall just short of a whole number: 1.15 * 100 is slightly below
  // 115 and would be cut to 114. The clamp needs a slider whose maximum is at least 1x.
  slider->setValue(int(std::lround(std::clamp(zoom, 1.0, most) * kSliderSteps)));
}

void clipToFrame(QPainter& p, const QRect& frame) {
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(frame), 16, 16);
  // The clip stays on the painter and replaces an earlier one, so what is drawn afterwards is cut
  // to the frame as well.
  p.setClipPath(clip);
}

// The picture is stretched to fill box, so the caller has to give box the proportions of the
// picture after the turn.
void drawTurned(QPainter& p, const QImage& picture, int quarterTurns, const QRectF& box) {
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Moving the origin to the centre before rotating makes the picture turn in place instead of
  // swinging around the painter's corner.
  p.translate(box.center());
  p.rotate(90.0 * quarterTurns);
  // Odd turns draw the picture at height x width, then the turn stands it up.
  const QSizeF drawn = quarterTurns % 2 ? QSizeF(box.height(), box.width()) : box.size();
  // With one turn and a box of 300 x 200 the picture is drawn 200 x 300 from (-100, -150), and the
  // rotation makes it cover the 300 x 200 box.
  p.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), picture);
  p.restore();
}

QByteArray encodePng(const QImage& image) {
  QByteArray out;
  QBuffer buf(&out);
  // Returns a fresh empty array on failure, so bytes written before the error never reach the
  // caller.
  if (!buf.open(QIODevice::WriteOnly) || !image.save(&buf, "PNG")) return {};
  return out;
}

QImage renderAtRatio(QSizeF logical, double ratio, const std::function<void(QPainter&)>& paint) {
  // Rounds to whole pixels: 100.4 at a ratio of 2 becomes 201.
  QImage img(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio)),
             QImage::Format_ARGB32_Premultiplied);
  // A zero size or failed allocation gives a null image; paint is not called then.
  if (img.isNull()) return img;
  // Set before the painter is opened, so paint works in logical units whatever the ratio is.
  img.setDevicePixelRatio(ratio);
  // A new QImage holds uninitialised memory, which would show wherever paint draws nothing.
  img.fill(Qt::transparent);
  QPainter p(&img);
  paint(p);
  return img;
}

}  // namespace qv::ui::cropparts
