// The one loader of pictures: files and http(s) URLs, decoded within safe
// limits and no wider than the element needs, through one network manager
// and the shared ImageCache. Product pictures, avatars and network images
// all load through it.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace qv::ui {

class ImageLoader {
 public:
  ImageLoader() = delete;

  // Limits for outside pictures: bytes downloaded, the decoder's memory and
  // the declared size.
  static constexpr qint64 kMaxDownloadBytes = 20 * 1024 * 1024;
  static constexpr int kDecodeAllocationLimitMb = 64;
  static constexpr int kMaxSide = 8192;
  static constexpr int kDefaultTimeoutMs = 60000;

  // Decodes within the limits, scaled down to decodeWidth when wider (0 or
  // less: as it is); a null image when the bytes hold no usable picture.
  static QImage decode(QIODevice* device, int decodeWidth = 0);
  static QImage decode(const QByteArray& bytes, int decodeWidth = 0);

  // A picture file, through the cache; null when it cannot be read.
  static QImage loadFile(const QString& path, int decodeWidth = 0);

  // A picture at an http(s) URL from the cache, or none.
  static QImage cached(const QString& url, int decodeWidth = 0);
  // Loads a picture from an http(s) URL and puts it into the cache. done
  // runs once, later on the event loop, with the picture or a null image
  // (error status, not a picture, too large, unusable URL, time-out); never
  // after context is gone. The reply is aborted with context; the returned
  // reply (null for an unusable URL) may be aborted by the caller.
  static QPointer<QNetworkReply> fetch(const QString& url, int decodeWidth, int timeoutMs, QObject* context,
                                       std::function<void(const QImage&)> done);

  // The network manager of every picture download.
  static QNetworkAccessManager& network();
};

}  // namespace qv::ui
