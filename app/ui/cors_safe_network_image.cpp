#include "ui/cors_safe_network_image.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QUrl>

#include "net/cors_helper.h"

namespace qv::ui {

namespace {

QNetworkAccessManager& network() {
  static QNetworkAccessManager* nam = [] {
    auto* m = new QNetworkAccessManager(QCoreApplication::instance());
    m->setTransferTimeout(60000);
    return m;
  }();
  return *nam;
}

// Decoded pictures by URL, weighed in kilobytes (about 48 MB in all).
QCache<QString, QImage>& cache() {
  static QCache<QString, QImage> c(48 * 1024);
  return c;
}

}  // namespace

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
  if (state_ == State::Loaded) return image_.deviceIndependentSize().toSize();
  if (state_ == State::Failed && fallback_) return fallback_->sizeHint();
  return {0, 0};
}

void CorsSafeNetworkImage::clearCache() { cache().clear(); }

QImage CorsSafeNetworkImage::decodeLimited(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kDecodeAllocationLimitMb);
  reader.setAutoTransform(true);
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.width() > kMaxSide || declared.height() > kMaxSide) return {};
  QImage img = reader.read();
  return img;
}

void CorsSafeNetworkImage::load() {
  const QUrl url(url_);
  if (url_.isEmpty() || !url.isValid() ||
      (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
    // Deferred so that callers can connect to finished() first.
    QMetaObject::invokeMethod(
        this, [this] { fail(); }, Qt::QueuedConnection);
    return;
  }
  if (QImage* hit = cache().object(url_)) {
    image_ = *hit;
    state_ = State::Loaded;
    QMetaObject::invokeMethod(
        this, [this] { emit finished(true); }, Qt::QueuedConnection);
    return;
  }
  QNetworkRequest request(url);
  // A picture may move within its host, never to another one.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  QNetworkReply* reply = network().get(request);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
    if (received > kMaxDownloadBytes || total > kMaxDownloadBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
      fail();
      return;
    }
    QImage img = decodeLimited(reply->readAll());
    if (img.isNull()) {
      fail();
      return;
    }
    image_ = img;
    state_ = State::Loaded;
    cache().insert(url_, new QImage(img), int(std::max<qsizetype>(1, img.sizeInBytes() / 1024)));
    updateGeometry();
    update();
    emit finished(true);
  });
  // A reply outliving this element is cancelled with it.
  connect(this, &QObject::destroyed, reply, [reply] { reply->abort(); });
}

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
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QSizeF s = image_.deviceIndependentSize();
  s.scale(QSizeF(size()), Qt::KeepAspectRatio);
  if (s.width() > image_.width() && s.height() > image_.height()) s = image_.deviceIndependentSize();
  const QRectF target((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
  p.drawImage(target, image_);
}

}  // namespace qv::ui
