/*
 * Lets the user place a profile picture in a square view and returns that whole square as PNG
 * bytes. The picture is decoded in the constructor. Slider and gestures change transform_ through
 * setTransform(), which enforces the limits, while turns change only quarterTurns_; refresh() then
 * updates the controls and repaints. View and export share paintView(), and the dark backing and
 * round guide are added only on screen.
 */
#include "ui/widgets/avatar_crop_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/start_detached.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/ui_log.h"
#include "ui/widgets/crop_dialog_parts.h"

namespace qv::ui {

namespace {
// Gestures can shrink the picture below the slider's minimum of 1 and enlarge it past its maximum
// of 4.
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 6.0;
constexpr double kBoundaryMargin = 150;
}  // namespace

// Draws the guide for a square area: the radius comes from the width alone, so a width of 300
// gives 150 - 10 = 140.
void CropOverlayPainter::paint(QPainter& p, const QSizeF& size) const {
  const double w = size.width(), h = size.height();
  const QPointF c(w / 2, h / 2);
  const double r = w / 2 - kInset;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath outside;
  outside.addRect(QRectF(0, 0, w, h));
  QPainterPath circle;
  circle.addEllipse(c, r, r);
  p.fillPath(outside.subtracted(circle), QColor::fromRgbF(0, 0, 0, 0.55f));
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 2.0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, r, r);
  // The clip keeps the grid inside the circle. It is set after the ring is drawn, as it would
  // otherwise cut off the outer half of the ring's stroke.
  p.setClipPath(circle);
  p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.25f), 1.0));
  const QRectF square(c.x() - r, c.y() - r, 2 * r, 2 * r);
  for (double f : {1.0 / 3, 2.0 / 3}) {
    p.drawLine(QPointF(square.left() + square.width() * f, square.top()),
               QPointF(square.left() + square.width() * f, square.bottom()));
    p.drawLine(QPointF(square.left(), square.top() + square.height() * f),
               QPointF(square.right(), square.top() + square.height() * f));
  }
  p.restore();
}

class AvatarCropDialog::View : public cropparts::PanZoomSurface {
 public:
  // The first two callbacks are left empty: this dialog has no named position that the start of a
  // gesture would have to clear.
  explicit View(AvatarCropDialog* dialog)
      : PanZoomSurface({{},
                        {},
                        [dialog](const QPointF& delta) { dialog->panBy(delta); },
                        [dialog](double factor, const QPointF& at) { dialog->scaleAbout(factor, at); }},
                       dialog),
        dialog_(dialog) {
    setObjectName(QStringLiteral("avatar_view"));
    // The size equals kView, so pointer positions and transform_ share one coordinate system.
    setFixedSize(kView, kView);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    cropparts::clipToFrame(p, rect());
    // Painted here and not in paintView(), so that the exported square stays transparent around
    // the picture.
    p.fillRect(rect(), color(colors::kSlate900));  // the frame's dark backing
    dialog_->paintView(p);
    CropOverlayPainter().paint(p, QSizeF(size()));
  }

 private:
  AvatarCropDialog* dialog_;
};

AvatarCropDialog::AvatarCropDialog(QByteArray imageBytes, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("avatar_crop_dialog"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#avatar_crop_dialog{background:white;}"));
  setFixedWidth(440);
  // Undecodable bytes give a null image, for which paintView() draws nothing.
  picture_ = QImage::fromData(imageBytes);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(20, 18, 20, 18);
  v->setSpacing(12);
  v->addWidget(cropparts::header(this, Glyph::Crop, color(colors::kBrandGreenPale), color(colors::kBrandGreen),
                                 QStringLiteral("ปรับแต่งรูปโปรไฟล์"), QStringLiteral("จัดตำแหน่งใบหน้าให้อยู่ในกรอบ 1:1")));
  view_ = new View(this);
  v->addWidget(view_, 0, Qt::AlignHCenter);

  v->addLayout(cropparts::toolRow(
      this, QStringLiteral("avatar"), [this] { rotateLeft(); }, [this] { rotateRight(); }, [this] { reset(); }));

  auto* zoomRow = new QHBoxLayout;
  auto* out = new QLabel;
  out->setPixmap(glyphIcon(Glyph::ZoomOut, color(colors::kSlate500)).pixmap(18, 18));
  auto* in = new QLabel;
  in->setPixmap(glyphIcon(Glyph::ZoomIn, color(colors::kSlate500)).pixmap(18, 18));
  slider_ = cropparts::zoomSlider(this, QStringLiteral("avatar_zoom_slider"), 4,
                                  [this](double zoom) { onSliderChanged(zoom); });
  zoomRow->addWidget(out);
  zoomRow->addWidget(slider_, 1);
  zoomRow->addWidget(in);
  v->addLayout(zoomRow);

  const cropparts::ActionRow actions =
      cropparts::actionRow(color(colors::kBrandGreen), this, [this] { startDetached(cropAndSave()); });
  confirm_ = actions.confirm;
  confirmStack_ = actions.confirmStack;
  v->addWidget(actions.row);
  // Must come last, since it uses the slider, the confirm widgets and the view created above.
  refresh();
}

QWidget* AvatarCropDialog::view() const { return view_; }

// Brings the controls in line with the state, repaints the view and emits stateChanged. Panning
// skips it, as no control depends on the translation.
void AvatarCropDialog::refresh() {
  cropparts::showZoom(slider_, zoom_);
  confirm_->setEnabled(!busy_);
  confirmStack_->setCurrentIndex(busy_ ? 1 : 0);
  view_->update();
  Q_EMIT stateChanged();
}

void AvatarCropDialog::setTransform(const crop::Placement& t) {
  // The pan-and-zoom view keeps the view inside the content widened by 150.
  crop::Placement c = t;
  // The scale is clamped first because the translation's bounds are computed from it.
  c.scale = std::clamp(c.scale, kMinScale, kMaxScale);
  // At scale 1 the range is -150 to 150, and at 2 it is -600 to 300. At the minimum of 0.5 both
  // bounds are 75, so the picture is pinned to the centre and a drag has no effect.
  const auto clampAxis = [&](double tr) {
    const double hi = c.scale * kBoundaryMargin;
    const double lo = kView - c.scale * (kView + kBoundaryMargin);
    return lo > hi ? (lo + hi) / 2 : std::clamp(tr, lo, hi);
  };
  c.translation = QPointF(clampAxis(c.translation.x()), clampAxis(c.translation.y()));
  // Only stores the result; callers repaint, either through refresh() or by updating the view.
  transform_ = c;
}

void AvatarCropDialog::onSliderChanged(double v) {
  zoom_ = v;
  if (transform_.scale != 0) setTransform(crop::avatarZoomTo(transform_, v));
  refresh();
}

// Three turns right equal one turn left and keep the value in 0 to 3. Pan and zoom are kept.
void AvatarCropDialog::rotateLeft() {
  quarterTurns_ = (quarterTurns_ + 3) % 4;
  refresh();
}

void AvatarCropDialog::rotateRight() {
  quarterTurns_ = (quarterTurns_ + 1) % 4;
  refresh();
}

// Undoes zoom, turns and panning together, so that the slider and the picture start over in step.
void AvatarCropDialog::reset() {
  zoom_ = 1;
  quarterTurns_ = 0;
  transform_ = crop::Placement{};
  refresh();
}

void AvatarCropDialog::panBy(const QPointF& delta) {
  crop::Placement t = transform_;
  t.translation += delta;
  setTransform(t);
  view_->update();
}

// Zooms about the given point: at scale 1 with no translation, a factor of 1.5 about 150 gives 150
// - 225 = -75, which leaves that point where it was. The boundary clamp may still shift it.
void AvatarCropDialog::scaleAbout(double factor, const QPointF& at) {
  const double s = transform_.scale;
  if (!(s > 0)) return;
  const double next = std::clamp(s * factor, kMinScale, kMaxScale);
  setTransform({next, at - (at - transform_.translation) / s * next});
  // The slider covers only 1 to 4, so a scale of 0.5 shows as 1 and one of 6 as 4.
  zoom_ = std::clamp(next, 1.0, 4.0);
  refresh();
}

void AvatarCropDialog::paintView(QPainter& p) const {
  if (picture_.isNull()) return;
  p.save();
  p.setClipRect(QRectF(0, 0, kView, kView));
  // Translating before scaling maps a point to translation + scale * point, the mapping that
  // scaleAbout() inverts.
  p.translate(transform_.translation);
  p.scale(transform_.scale, transform_.scale);
  const QSizeF shown = crop::avatarShownSize(QSizeF(picture_.size()), quarterTurns_, kView);
  // Centres the picture in the unscaled square: a shown size of 300 x 200 starts at (0, 50).
  const QRectF box(QPointF((kView - shown.width()) / 2, (kView - shown.height()) / 2), shown);
  cropparts::drawTurned(p, picture_, quarterTurns_, box);
  p.restore();
}

QImage AvatarCropDialog::renderView(double ratio) const {
  return cropparts::renderAtRatio(QSizeF(kView, kView), ratio, [this](QPainter& p) { paintView(p); });
}

// Encodes the whole square, with no cut to the circle. The body never awaits, so the dialog cannot
// be closed halfway through by another event.
QCoro::Task<> AvatarCropDialog::cropAndSave() {
  if (busy_) co_return;
  busy_ = true;
  refresh();
  QByteArray png;
  if (view_) {
    QImage rendering = renderView(crop::kOutputRatio);
    rendering.setDevicePixelRatio(1);
    // A failed rendering and a failed encoding both end as an empty array and share the error path
    // below, which keeps the dialog open.
    png = rendering.isNull() ? QByteArray() : cropparts::encodePng(rendering);
  }
  if (!png.isEmpty()) {
    busy_ = false;
    ResponsiveModal::finish(this, png);
    co_return;
  }
  AppToast::error(this, QStringLiteral("ตัดรูปภาพไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"));
  busy_ = false;
  refresh();
}

// Resolves with the PNG bytes that cropAndSave() passes to the modal. The builder lambda holds its
// own copy of the picture bytes.
QCoro::Task<std::optional<QByteArray>> showAvatarCropDialog(QWidget* context, QByteArray imageBytes) {
  ResponsiveModalOptions options;
  options.asDialog = true;
  options.barrierDismissible = false;
  options.barrierColor = QColor(0, 0, 0, 0x80);
  auto shown = showResponsiveModalAs<QByteArray>(
      context, [imageBytes] { return new AvatarCropDialog(imageBytes); }, 440, options);
  co_return co_await std::move(shown);
}

}  // namespace qv::ui
