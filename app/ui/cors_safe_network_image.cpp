/*
 * Shows one picture, or a fallback widget in its place, as a small state machine that leaves
 * Loading once, for Loaded or Failed. The constructor starts the load at once; a cached picture is
 * taken on the spot, otherwise the fetch callback settles the state. Either way finished() is
 * emitted, and painting and the size hint follow the state.
 */
#include "ui/cors_safe_network_image.h"

#include <QPainter>
#include <QPainterPath>

#include "net/cors_helper.h"
#include "ui/image_loader.h"

namespace qv::ui {

// The wrapped address is the one kept, so the cache lookup, the fetch and url() share the same
// key.
CorsSafeNetworkImage::CorsSafeNetworkImage(QWidget* fallback, const QString& url, QWidget* parent)
    : QWidget(parent), fallback_(fallback), url_(wrapWebCorsProxy(url)) {
  setObjectName(QStringLiteral("cors_safe_network_image"));
  if (fallback_) {
    fallback_->setParent(this);
    fallback_->hide();
  }
  load();
}

QSize CorsSafeNetworkImage::sizeHint() const {
  // Logical size, so a 200 pixel wide image with device pixel ratio 2 asks for 100.
  if (state_ == State::Loaded) return image_.deviceIndependentSize().toSize();
  if (state_ == State::Failed && fallback_) return fallback_->sizeHint();
  return {0, 0};
}

void CorsSafeNetworkImage::setFit(Fit fit) {
  fit_ = fit;
  update();
}

void CorsSafeNetworkImage::setCornerRadius(double radius) {
  radius_ = std::max(0.0, radius);
  update();
}

void CorsSafeNetworkImage::load() {
  const QImage hit = ImageLoader::cached(url_);
  if (!hit.isNull()) {
    image_ = hit;
    state_ = State::Loaded;
    // Deferred so that callers can connect to finished() first.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(true); }, Qt::QueuedConnection);
    return;
  }
  ImageLoader::fetch(url_, 0, ImageLoader::kDefaultTimeoutMs, this, [this](const QImage& img) {
    if (img.isNull()) return fail();
    image_ = img;
    state_ = State::Loaded;
    updateGeometry();
    update();
    emit finished(true);
  });
}

// The fallback was hidden explicitly, so it needs its own show(); it gets its geometry first, to
// appear at the right size.
void CorsSafeNetworkImage::fail() {
  state_ = State::Failed;
  if (fallback_) {
    fallback_->setGeometry(rect());
    fallback_->show();
  }
  updateGeometry();
  update();
  emit finished(false);
}

void CorsSafeNetworkImage::resizeEvent(QResizeEvent*) {
  if (fallback_) fallback_->setGeometry(rect());
}

void CorsSafeNetworkImage::paintEvent(QPaintEvent*) {
  if (state_ != State::Loaded || image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF area = rect();
  if (radius_ > 0) {
    QPainterPath clip;
    clip.addRoundedRect(area, radius_, radius_);
    p.setClipPath(clip);
  }
  QSizeF s = image_.deviceIndependentSize();
  // Cover overhangs and the widget's edge crops it: 100x50 in a 400x400 widget becomes 800x400,
  // drawn from x = -200.
  if (fit_ == Fit::Cover) {
    s.scale(area.size(), Qt::KeepAspectRatioByExpanding);
  } else {
    s.scale(area.size(), Qt::KeepAspectRatio);
    // Undoes an enlargement: at ratio 1, 100x50 in 400x400 would grow to 400x200, so it stays
    // 100x50 and is centred at (150, 175).
    if (s.width() > image_.width() && s.height() > image_.height()) s = image_.deviceIndependentSize();
  }
  const QRectF target((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
  p.drawImage(target, image_);
}

}  // namespace qv::ui
