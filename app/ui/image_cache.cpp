/*
 * Keeps decoded images in a list ordered by use, with a hash from key to list position for lookup.
 * The list, the hash and the byte total must change together; drop() does that for single
 * removals. There is no lock, so calls must not overlap between threads.
 */
#include "ui/image_cache.h"

#include <QFileInfo>

namespace qv::ui {

ImageCache& ImageCache::instance() {
  static ImageCache cache;
  return cache;
}

QString ImageCache::keyOf(const QString& source, int width) {
  // The width is digits only, so the first '@' ends it even when the source contains one.
  return QString::number(width) + QLatin1Char('@') + source;
}

QString ImageCache::fileSource(const QString& path) {
  return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
}

void ImageCache::setLimits(int maxCount, qint64 maxBytes) {
  maxCount_ = std::max(0, maxCount);
  maxBytes_ = std::max<qint64>(0, maxBytes);
  trim();
}

std::optional<QImage> ImageCache::find(const QString& source, int decodeWidth) {
  const auto it = entries_.constFind(keyOf(source, decodeWidth));
  if (it == entries_.constEnd()) return std::nullopt;
  // splice relinks the node without copying it, so the iterator held in entries_ stays valid.
  order_.splice(order_.begin(), order_, *it);
  return order_.front().image;
}

void ImageCache::insert(const QString& source, int decodeWidth, const QImage& image) {
  if (image.isNull()) return;
  const QString key = keyOf(source, decodeWidth);
  // The old picture goes first, so its bytes are not counted twice; it goes even if the new one
  // proves too large to keep.
  if (const auto it = entries_.constFind(key); it != entries_.constEnd()) drop(*it);
  if (image.sizeInBytes() > maxBytes_ || maxCount_ == 0) return;
  order_.push_front({source, decodeWidth, image});
  entries_.insert(key, order_.begin());
  bytes_ += image.sizeInBytes();
  trim();
}

void ImageCache::evict(const QString& source) {
  for (auto it = order_.begin(); it != order_.end();) {
    auto next = std::next(it);
    if (it->source == source) drop(it);
    it = next;
  }
}

void ImageCache::evictFile(const QString& path) {
  if (!path.trimmed().isEmpty()) evict(fileSource(path));
}

void ImageCache::clear() {
  order_.clear();
  entries_.clear();
  bytes_ = 0;
}

void ImageCache::drop(Order::iterator it) {
  bytes_ -= it->image.sizeInBytes();
  // The key is built from the node's own fields, so the node is erased last.
  entries_.remove(keyOf(it->source, it->width));
  order_.erase(it);
}

void ImageCache::trim() {
  while (!order_.empty() && (int(order_.size()) > maxCount_ || bytes_ > maxBytes_)) drop(std::prev(order_.end()));
}

}  // namespace qv::ui
