#include "ui/image_loader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include "core/app_config.h"
#include "ui/image_cache.h"

namespace qv::ui {

QNetworkAccessManager& ImageLoader::network() {
  // Created on first use and kept for the run, as the API client's is; its
  // connections are not torn down while the application object goes.
  static QNetworkAccessManager* nam = new QNetworkAccessManager();
  return *nam;
}

QImage ImageLoader::decode(QIODevice* device, int decodeWidth) {
  QImageReader reader(device);
  reader.setAllocationLimit(kDecodeAllocationLimitMb);
  reader.setAutoTransform(true);
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.width() > kMaxSide || declared.height() > kMaxSide) return {};
  // Decoded no wider than needed, to bound the memory of the cache.
  if (decodeWidth > 0 && declared.width() > decodeWidth)
    reader.setScaledSize(
        QSize(decodeWidth, std::max(1, int(double(declared.height()) * decodeWidth / declared.width()))));
  return reader.read();
}

QImage ImageLoader::decode(const QByteArray& bytes, int decodeWidth) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return decode(&buffer, decodeWidth);
}

QImage ImageLoader::loadFile(const QString& path, int decodeWidth) {
  if (path.isEmpty()) return {};
  ImageCache& cache = ImageCache::instance();
  const QString source = ImageCache::fileSource(path);
  if (const auto hit = cache.find(source, decodeWidth)) return *hit;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QImage img = decode(&f, decodeWidth);
  cache.insert(source, decodeWidth, img);
  return img;
}

QImage ImageLoader::cached(const QString& url, int decodeWidth) {
  return ImageCache::instance().find(url, decodeWidth).value_or(QImage());
}

QPointer<QNetworkReply> ImageLoader::fetch(const QString& url, int decodeWidth, int timeoutMs, QObject* context,
                                           std::function<void(const QImage&)> done) {
  const QUrl parsed(url);
  if (url.isEmpty() || !parsed.isValid() ||
      (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))) {
    // Later, so that the caller has finished setting up first.
    QMetaObject::invokeMethod(
        context, [done] { done(QImage()); }, Qt::QueuedConnection);
    return nullptr;
  }
  AppConfig::installTlsTrust();
  QNetworkRequest request(parsed);
  // A picture may move within its host, never to another one.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setTransferTimeout(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs);
  QNetworkReply* reply = network().get(request);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
    if (received > kMaxDownloadBytes || total > kMaxDownloadBytes) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, context, [reply, url, decodeWidth, done] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage img;
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
      img = decode(reply->readAll(), decodeWidth);
    if (!img.isNull()) ImageCache::instance().insert(url, decodeWidth, img);
    done(img);
  });
  // A reply outliving its element is cancelled with it.
  QObject::connect(context, &QObject::destroyed, reply, [reply] {
    reply->disconnect();
    reply->abort();
    reply->deleteLater();
  });
  return reply;
}

}  // namespace qv::ui
