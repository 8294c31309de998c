/*
 * Lets the user place a picture behind a frame and turns the framed part into PNG bytes. The
 * picture is decoded on a worker thread; until that succeeds imageSize_ is empty, and placement,
 * confirming and cropping do nothing. Buttons, slider and canvas gestures change zoom_,
 * quarterTurns_, position_ and transform_, and refresh() brings the widgets in line with them. The
 * canvas and the crop draw the picture through the same paintCanvasArea(), so the output follows
 * the placement seen on screen, without the mask. Frame and canvas geometry is recomputed from the
 * window size on each call.
 */
#include "ui/widgets/app_crop_dialog.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include <qcoro/qcorofuture.h>

#include "core/clock.h"
#include "core/start_detached.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/layout.h"
#include "ui/theme_tokens.h"
#include "ui/ui_log.h"
#include "ui/colour_scale.h"
#include "ui/widgets/crop_dialog_parts.h"

namespace qv::ui {

namespace {
// Gestures may go a little beyond the slider's 1 to 5. The slider and label then show the nearest
// end of their own range while transform_ keeps the real scale.
constexpr double kGestureMinScale = 0.8;
constexpr double kGestureMaxScale = 6.0;
constexpr double kZoomStep = 0.25;

// Result of a decode: either a picture, or a null image with the reader's message in error.
struct DecodedPicture {
  QImage image;
  QString error;
};
// Runs on a worker thread, so it works only on its own buffer and on QImage, which, unlike
// QPixmap, may be used outside the GUI thread.
DecodedPicture decodePicture(const QByteArray& bytes) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf);
  // Applies the orientation stored in the file's metadata, so the size read later is already that
  // of the upright picture.
  reader.setAutoTransform(true);
  DecodedPicture d;
  d.image = reader.read();
  if (d.image.isNull()) d.error = reader.errorString();
  return d;
}
}  // namespace

void CropMaskOverlayPainter::paint(QPainter& p, const QSizeF& size) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  frame.addRoundedRect(cropRect_, 12, 12);
  QPainterPath dim;
  // With the odd-even rule the area inside the frame is enclosed twice and stays unfilled, so one
  // fill dims all but the frame. Alpha 0x99 is 153 of 255, or 60 percent.
  dim.setFillRule(Qt::OddEvenFill);
  dim.addRect(QRectF(QPointF(0, 0), size));
  dim.addPath(frame);
  p.fillPath(dim, QColor(0, 0, 0, 0x99));
  p.setPen(QPen(QColor(255, 255, 255, 0x80), 1.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
  p.setPen(QPen(QColor(255, 255, 255, 0x38), 1.0));
  const QRectF& r = cropRect_;
  // Two lines each way at one and two thirds of the frame; for a frame 280 wide they lie about 93
  // and 187 from its left edge.
  for (double f : {1.0 / 3, 2.0 / 3}) {
    p.drawLine(QPointF(r.left() + r.width() * f, r.top()), QPointF(r.left() + r.width() * f, r.bottom()));
    p.drawLine(QPointF(r.left(), r.top() + r.height() * f), QPointF(r.right(), r.top() + r.height() * f));
  }
  p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
  constexpr double kMark = 20;
  // Each corner gets two strokes of length kMark running inwards along the frame's edges, hence
  // the differing signs.
  const QPointF tl = r.topLeft(), tr = r.topRight(), bl = r.bottomLeft(), br = r.bottomRight();
  p.drawLine(tl, tl + QPointF(kMark, 0));
  p.drawLine(tl, tl + QPointF(0, kMark));
  p.drawLine(tr, tr - QPointF(kMark, 0));
  p.drawLine(tr, tr + QPointF(0, kMark));
  p.drawLine(bl, bl + QPointF(kMark, 0));
  p.drawLine(bl, bl - QPointF(0, kMark));
  p.drawLine(br, br - QPointF(kMark, 0));
  p.drawLine(br, br - QPointF(0, kMark));
  p.restore();
}

// The canvas: the picture under the mask; drags move it, the wheel zooms.
class AppCropDialog::Canvas : public cropparts::PanZoomSurface {
 public:
  // The callbacks hand everything to the dialog, which owns the placement state. The first one
  // reports whether a picture has been decoded.
  explicit Canvas(AppCropDialog* dialog)
      : PanZoomSurface({[dialog] { return dialog->imageSize().has_value(); }, [dialog] { dialog->gestureStarted(); },
                        [dialog](const QPointF& delta) { dialog->panBy(delta); },
                        [dialog](double factor, const QPointF& at) { dialog->scaleAbout(factor, at); }},
                       dialog),
        dialog_(dialog) {
    // The style sheet set in build() selects the canvas by this name, so the two must change
    // together.
    setObjectName(QStringLiteral("crop_canvas"));
    ring_ = new ProgressRing(28, color(colors::kSlate500), this);
  }
  // Shows the centred ring for as long as there is no picture size, and schedules a repaint.
  // Called by the dialog's refresh() and on resize, because the ring is positioned by hand and not
  // by a layout.
  void sync() {
    ring_->setVisible(!dialog_->imageSize());
    ring_->move((width() - ring_->width()) / 2, (height() - ring_->height()) / 2);
    update();
  }
  ProgressRing* ring() const { return ring_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    cropparts::clipToFrame(p, rect());
    // The picture goes first and the mask over it. The mask is drawn here and not in
    // paintCanvasArea(), which keeps it out of the cropped image.
    dialog_->paintCanvasArea(p);
    CropMaskOverlayPainter(dialog_->getCropRect()).paint(p, QSizeF(size()));
  }
  void resizeEvent(QResizeEvent*) override { sync(); }

 private:
  AppCropDialog* dialog_;
  ProgressRing* ring_;
};

// A ratio that is zero, negative or NaN fails the comparison and becomes 1.0. The widgets are
// built before loading starts because the loader ends in refresh(), which uses them.
AppCropDialog::AppCropDialog(QByteArray imageBytes, double aspectRatio, QString title, QString subtitle,
                             QWidget* parent)
    : QWidget(parent),
      bytes_(std::move(imageBytes)),
      aspect_(aspectRatio > 0 ? aspectRatio : 1.0),
      title_(std::move(title)),
      subtitle_(std::move(subtitle)) {
  setObjectName(QStringLiteral("app_crop_dialog"));
  // A QWidget subclass needs this attribute for its style sheet background to be painted.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#app_crop_dialog{background:white;}"));
  setMaximumWidth(440);
  build();
  // The canvas and frame follow the window's size.
  followWindow(this, [this] { refresh(); });
  startDetached(loadImageDimensions());
}

AppCropDialog::~AppCropDialog() = default;

// Without a parent the dialog is its own window, and its own size would then feed back into the
// geometry that sizes its canvas. A 1280 x 720 window is assumed in that case.
QSizeF AppCropDialog::windowSize() const {
  const QWidget* w = window();
  return w && w != this ? QSizeF(w->size()) : QSizeF(1280, 720);
}

double AppCropDialog::getCanvasWidth() const { return crop::canvasWidth(windowSize()); }
double AppCropDialog::getCanvasHeight() const { return crop::canvasHeight(windowSize()); }
double AppCropDialog::getCropSize() const { return crop::cropSize(windowSize()); }
QRectF AppCropDialog::getCropRect() const { return crop::cropRect(windowSize(), aspect_); }
QWidget* AppCropDialog::canvas() const { return canvas_; }

// Before the picture is decoded the canvas's own aspect stands in, so callers still get a usable
// size.
QSizeF AppCropDialog::shownSize() const {
  const double aspect =
      imageSize_ ? crop::pictureAspect(*imageSize_, quarterTurns_) : getCanvasWidth() / getCanvasHeight();
  return crop::coverSize(aspect, getCropRect());
}

// Alignment only matters when the turned picture and the frame differ in shape. A square picture
// in a 1:1 frame gives a difference of 0 and hides the row; an 800 x 600 one gives about 0.33 and
// shows it. The tolerance absorbs floating-point rounding.
bool AppCropDialog::positionRowShown() const {
  if (!imageSize_) return false;
  const QRectF frame = getCropRect();
  return std::abs(crop::pictureAspect(*imageSize_, quarterTurns_) - frame.width() / frame.height()) > 1e-9;
}

// Creates the widgets once. Everything that depends on state, including the chips' text and icons,
// is left to the refresh() at the end, which must stay last because it uses widgets made
// throughout this method.
void AppCropDialog::build() {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(20, 18, 20, 18);
  v->setSpacing(12);
  v->addWidget(
      cropparts::header(this, Glyph::Crop, color(colors::kSlate100), color(colors::kSlate900), title_, subtitle_));

  canvas_ = new Canvas(this);
  canvas_->setStyleSheet(
      QStringLiteral("#crop_canvas{border:1px solid %1; border-radius:16px;}").arg(ui::css(ui::scale::kSlate200)));
  v->addWidget(canvas_, 0, Qt::AlignHCenter);

  positionRow_ = new QWidget;
  auto* pr = new QHBoxLayout(positionRow_);
  pr->setContentsMargins(0, 0, 0, 0);
  pr->setSpacing(6);
  auto* label = new QLabel(QStringLiteral("ตำแหน่ง: "));
  label->setFont(appFont(13, QFont::Medium));
  pr->addWidget(label);
  for (int i = 0; i < 3; ++i) {
    auto* chip = new QPushButton;
    chip->setObjectName(QStringLiteral("crop_chip_%1").arg(i));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(appFont(12));
    // The position is read from the chip at click time, since refresh() rewrites that property
    // when the picture's shape changes between wide and tall.
    connect(chip, &QPushButton::clicked, this, [this, chip] { alignTo(chip->property("position").toString()); });
    chips_ << chip;
    pr->addWidget(chip);
  }
  pr->addStretch();
  v->addWidget(positionRow_);

  auto* zoomRow = new QHBoxLayout;
  auto* minus = cropparts::iconButton(Glyph::Minus, QStringLiteral("ซูมออก"));
  minus->setObjectName(QStringLiteral("crop_zoom_out"));
  // The buttons take the slider's path and so share its clamping: minus at 1.0 asks for 0.75 and
  // stays at 1.0.
  connect(minus, &QPushButton::clicked, this, [this] { onSliderChanged(zoom_ - kZoomStep); });
  slider_ = cropparts::zoomSlider(this, QStringLiteral("crop_zoom_slider"), 5,
                                  [this](double zoom) { onSliderChanged(zoom); });
  auto* plus = cropparts::iconButton(Glyph::Plus, QStringLiteral("ซูมเข้า"));
  plus->setObjectName(QStringLiteral("crop_zoom_in"));
  connect(plus, &QPushButton::clicked, this, [this] { onSliderChanged(zoom_ + kZoomStep); });
  zoomLabel_ = new QLabel;
  zoomLabel_->setObjectName(QStringLiteral("crop_zoom_label"));
  zoomLabel_->setFont(appFont(13, QFont::DemiBold));
  zoomLabel_->setMinimumWidth(40);
  zoomRow->addWidget(minus);
  zoomRow->addWidget(slider_, 1);
  zoomRow->addWidget(plus);
  zoomRow->addWidget(zoomLabel_);
  v->addLayout(zoomRow);

  v->addLayout(cropparts::toolRow(
      this, QStringLiteral("crop"), [this] { rotateLeft(); }, [this] { rotateRight(); }, [this] { reset(); }));

  const cropparts::ActionRow actions =
      cropparts::actionRow(color(colors::kSlate900), this, [this] { startDetached(cropAndSave()); });
  confirm_ = actions.confirm;
  confirmStack_ = actions.confirmStack;
  v->addWidget(actions.row);
  refresh();
}

// Brings the widgets in line with the state and emits stateChanged. Methods that change zoom,
// turns, position or the busy flag end here; a plain pan only repaints the canvas.
void AppCropDialog::refresh() {
  if (!canvas_) return;
  const QSize canvasSize{int(getCanvasWidth()), int(getCanvasHeight())};
  // The size is truncated to whole pixels and set only when it differs, which avoids needless
  // layout work on the many refreshes that leave the window alone.
  if (canvas_->size() != canvasSize) canvas_->setFixedSize(canvasSize);
  canvas_->sync();
  // The chips follow the picture's shape: top/centre/bottom for a taller one.
  const bool taller =
      imageSize_ && crop::pictureAspect(*imageSize_, quarterTurns_) < getCropRect().width() / getCropRect().height();
  struct Chip {
    Glyph icon;
    const char* label;
    const char* position;
  };
  static const Chip kWide[] = {{Glyph::AlignLeft, "ด้านซ้าย", "left"},
                               {Glyph::AlignCenter, "ตรงกลาง", "center"},
                               {Glyph::AlignRight, "ด้านขวา", "right"}};
  static const Chip kTall[] = {{Glyph::AlignTop, "ด้านบน", "top"},
                               {Glyph::AlignMiddle, "ตรงกลาง", "center"},
                               {Glyph::AlignBottom, "ด้านล่าง", "bottom"}};
  // Until a picture is decoded taller is false and the wide set is used. Both sets contain
  // "center", so a centred placement keeps its chip selected whichever set applies.
  const Chip* set = taller ? kTall : kWide;
  for (int i = 0; i < chips_.size(); ++i) {
    QPushButton* chip = chips_[i];
    // An empty position_, as left by a gesture, matches no entry, so no chip is highlighted.
    const bool selected = position_ == QLatin1String(set[i].position);
    chip->setText(QString::fromUtf8(set[i].label));
    chip->setProperty("position", QString::fromLatin1(set[i].position));
    chip->setIcon(glyphIcon(set[i].icon, selected ? QColor(Qt::white) : color(colors::kSlate800)));
    chip->setFont(appFont(12, selected ? QFont::Bold : QFont::Normal));
    chip->setStyleSheet(selected ? QStringLiteral("QPushButton{background:%1; color:white; border:none;"
                                                  "border-radius:14px; padding:5px 10px;}")
                                       .arg(ui::css(ui::colors::kSlate900))
                                 : QStringLiteral("QPushButton{background:%1; color:%2; border:none;"
                                                  "border-radius:14px; padding:5px 10px;}")
                                       .arg(ui::css(ui::colors::kSlate100), ui::css(ui::colors::kSlate800)));
  }
  positionRow_->setVisible(positionRowShown());
  cropparts::showZoom(slider_, zoom_);
  zoomLabel_->setText(QString::number(std::clamp(zoom_, 1.0, 5.0), 'f', 1) + QLatin1Char('x'));
  // Nothing to crop until the picture is decoded.
  confirm_->setEnabled(!busy_ && imageSize_);
  confirmStack_->setCurrentIndex(busy_ ? 1 : 0);
  Q_EMIT stateChanged();
}

// Decodes off the GUI thread and then places the picture in the centre. A failed decode leaves
// imageSize_ empty, which keeps confirming disabled.
QCoro::Task<> AppCropDialog::loadImageDimensions() {
  QPointer<AppCropDialog> self(this);
  QByteArray bytes = bytes_;
  // The lambda captures its own copy of the byte array, so the worker never reaches into a dialog
  // that may be destroyed meanwhile.
  auto future = QtConcurrent::run([bytes] { return decodePicture(bytes); });
  const DecodedPicture decoded = co_await std::move(future);
  // The dialog can be closed during the wait, so no member may be touched before this check.
  if (!self) co_return;
  if (decoded.image.isNull()) {
    // The canvas keeps its ring; the user closes the dialog.
    qCWarning(lcUi).noquote() << "Error loading image dimensions: " + decoded.error;
    co_return;
  }
  // Both must be set before the placement, which returns at once while imageSize_ is empty.
  self->picture_ = decoded.image;
  self->imageSize_ = QSizeF(decoded.image.size());
  self->applyInitialTransform(QStringLiteral("center"));
}

// Stores the placement as given and repaints; it does not clamp. Pan and pinch pass theirs through
// clampedToBoundary() first.
void AppCropDialog::setTransform(const crop::Placement& t) {
  transform_ = t;
  if (canvas_) canvas_->update();
}

// Starts the placement over for a named position: earlier pans and zoom are dropped, but the
// quarter turns are kept. Does nothing until the picture is decoded.
void AppCropDialog::applyInitialTransform(const QString& position) {
  if (!imageSize_) return;
  setTransform(crop::initialPlacement(crop::pictureAspect(*imageSize_, quarterTurns_), getCropRect(), position));
  zoom_ = 1.0;
  position_ = position;
  refresh();
}

void AppCropDialog::alignTo(const QString& position) { applyInitialTransform(position); }

// Also serves the zoom buttons. The zoom is applied about the frame's centre, and position_ is
// kept, so a selected chip stays selected.
void AppCropDialog::onSliderChanged(double v) {
  v = std::clamp(v, 1.0, 5.0);
  zoom_ = v;
  if (transform_.scale > 0) setTransform(crop::zoomTo(transform_, v, getCropRect().center()));
  refresh();
}

void AppCropDialog::rotateLeft() {
  // Adding 3 modulo 4 is one turn back without going negative: 0 becomes 3, and 3 becomes 2.
  quarterTurns_ = (quarterTurns_ + 3) % 4;
  applyInitialTransform(QStringLiteral("center"));
  // Before decoding applyInitialTransform() returns early, so this is the call that then updates
  // the widgets. The turn is kept and used once the picture arrives.
  refresh();
}

void AppCropDialog::rotateRight() {
  quarterTurns_ = (quarterTurns_ + 1) % 4;
  applyInitialTransform(QStringLiteral("center"));
  refresh();
}

void AppCropDialog::reset() {
  quarterTurns_ = 0;
  applyInitialTransform(QStringLiteral("center"));
  refresh();
}

// Once the user moves the picture by hand it no longer sits at a named position. The early return
// spares a refresh on later gestures.
void AppCropDialog::gestureStarted() {
  if (position_.isEmpty()) return;
  position_.clear();
  refresh();
}

// The pan-and-zoom view keeps the canvas inside the picture's box widened by
// a margin of the canvas's larger side.
crop::Placement AppCropDialog::clampedToBoundary(crop::Placement t) const {
  const double m = std::max(getCanvasWidth(), getCanvasHeight());
  const QSizeF shown = shownSize();
  // The translation may range from lo to hi. With a view of 300, an extent of 300, m = 300 and
  // scale 1, that is -300 to 300. If the widened box is narrower than the view, lo exceeds hi,
  // which std::clamp does not allow; the midpoint then centres the picture.
  const auto clampAxis = [&](double tr, double extent, double view) {
    const double hi = t.scale * m;
    const double lo = view - t.scale * (extent + m);
    return lo > hi ? (lo + hi) / 2 : std::clamp(tr, lo, hi);
  };
  t.translation = QPointF(clampAxis(t.translation.x(), shown.width(), getCanvasWidth()),
                          clampAxis(t.translation.y(), shown.height(), getCanvasHeight()));
  return t;
}

void AppCropDialog::panBy(const QPointF& delta) {
  crop::Placement t = transform_;
  t.translation += delta;
  setTransform(clampedToBoundary(t));
}

// Scales while keeping the picture point under the pointer in place, as far as the boundary
// permits.
void AppCropDialog::scaleAbout(double factor, const QPointF& at) {
  const double s = transform_.scale;
  const double next = std::clamp(s * factor, kGestureMinScale, kGestureMaxScale);
  if (!(s > 0)) return;
  crop::Placement t;
  t.scale = next;
  // (at - translation) / s is the point in unscaled coordinates. From scale 1 and translation 0,
  // doubling about 100 gives 100 - 100 * 2 = -100, and the point still lands on -100 + 200 = 100.
  t.translation = at - (at - transform_.translation) / s * next;
  setTransform(clampedToBoundary(t));
  zoom_ = std::clamp(next, 1.0, 5.0);
  refresh();
}

// Draws the white ground and the turned picture in logical canvas coordinates, for both the screen
// and the crop. Ground not covered by the picture stays white in the output too.
void AppCropDialog::paintCanvasArea(QPainter& p) const {
  const QRectF area(0, 0, getCanvasWidth(), getCanvasHeight());
  p.save();
  p.setClipRect(area);
  p.fillRect(area, Qt::white);
  if (imageSize_ && !picture_.isNull()) {
    const QSizeF shown = shownSize();
    const QRectF box(transform_.translation, shown * transform_.scale);
    cropparts::drawTurned(p, picture_, quarterTurns_, box);
  }
  p.restore();
}

QImage AppCropDialog::renderCanvasArea(double ratio) const {
  return cropparts::renderAtRatio(QSizeF(getCanvasWidth(), getCanvasHeight()), ratio,
                                  [this](QPainter& p) { paintCanvasArea(p); });
}

// Renders the canvas enlarged, cuts out the frame and finishes the modal with the PNG. On failure
// it shows a toast and leaves the dialog open for another try.
QCoro::Task<> AppCropDialog::cropAndSave() {
  if (busy_ || !imageSize_) co_return;
  const QRectF crop = getCropRect();
  // Set before the first suspension, so a second click during the wait returns at the guard above.
  busy_ = true;
  refresh();
  QPointer<AppCropDialog> self(this);
  QString failure;
  QByteArray png;
  {
    QPointer<QWidget> area = canvas_;
    if (!area) {
      failure = QStringLiteral("ไม่สามารถประมวลผลรูปภาพได้");
    } else {
      // Yields to the event loop so that the busy state can be painted before the rendering
      // occupies the GUI thread. The dialog may be gone afterwards, hence the check.
      co_await sleepFor(30, QPointer<QObject>(this));
      if (!self) co_return;
      QImage rendering = self->renderCanvasArea(crop::kOutputRatio);
      if (rendering.isNull()) {
        failure = QStringLiteral("ไม่สามารถประมวลผลรูปภาพได้");
      } else {
        // The frame is in logical units while the rendering is enlarged, so every edge is
        // multiplied: at a ratio of 3, a frame 280 wide starting at 40 becomes 840 pixels starting
        // at 120.
        const QRectF source(crop.left() * crop::kOutputRatio, crop.top() * crop::kOutputRatio,
                            crop.width() * crop::kOutputRatio, crop.height() * crop::kOutputRatio);
        QImage out(crop::outputSize(crop), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::white);
        {
          QPainter p(&out);
          p.setRenderHint(QPainter::SmoothPixmapTransform);
          // Makes the image count in plain pixels, the unit the source rectangle uses.
          rendering.setDevicePixelRatio(1);
          p.drawImage(QRectF(0, 0, out.width(), out.height()), rendering, source);
        }
        png = cropparts::encodePng(out);
        if (png.isEmpty()) failure = QStringLiteral("ไม่สามารถแปลงข้อมูลรูปภาพได้");
      }
    }
  }
  if (!self) co_return;
  if (failure.isEmpty()) {
    // The busy flag is cleared first and the coroutine returns right after, so the dialog is not
    // used once the modal has been finished.
    self->busy_ = false;
    ResponsiveModal::finish(self, png);
    co_return;
  }
  AppToast::error(self, QStringLiteral("เกิดข้อผิดพลาดในการตัดรูป: ") + failure.remove(QStringLiteral("Exception: ")));
  self->busy_ = false;
  self->refresh();
}

// The bytes and texts are taken by value, so they live in the coroutine's frame across the await,
// and the builder lambda holds its own copies.
QCoro::Task<std::optional<QByteArray>> showAppCropDialog(QWidget* context, QByteArray imageBytes, QString title,
                                                         QString subtitle, double aspectRatio) {
  ResponsiveModalOptions options;
  options.asDialog = true;
  options.barrierDismissible = false;
  options.barrierColor = QColor(0, 0, 0, 0x80);
  auto shown = showResponsiveModalAs<QByteArray>(
      context,
      [imageBytes, title, subtitle, aspectRatio] {
        return new AppCropDialog(imageBytes, aspectRatio, title, subtitle);
      },
      440, options);
  co_return co_await std::move(shown);
}

}  // namespace qv::ui
