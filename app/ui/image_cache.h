// The one cache of decoded pictures: product pictures, avatars and network
// images. Bounded by a count and by bytes (the start-up limits: 100 pictures,
// 50 MiB); the least recently used go first. Entries are keyed by their
// source (a URL, or a file through fileSource) and the width they were
// decoded at, so one source may be held at several widths.
#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <optional>

namespace qv::ui {

class ImageCache {
 public:
  static constexpr int kDefaultMaxCount = 100;
  static constexpr qint64 kDefaultMaxBytes = 52'428'800;

  static ImageCache& instance();

  // New limits apply at once (entries beyond them go).
  void setLimits(int maxCount, qint64 maxBytes);
  int maxCount() const { return maxCount_; }
  qint64 maxBytes() const { return maxBytes_; }

  // The picture of a source at a decode width (0: as the source is), or none.
  std::optional<QImage> find(const QString& source, int decodeWidth);
  // A picture larger than the byte limit is not kept.
  void insert(const QString& source, int decodeWidth, const QImage& image);
  // Forgets every width of a source; of a picture file by its path.
  void evict(const QString& source);
  void evictFile(const QString& path);
  void clear();

  int count() const { return int(entries_.size()); }
  qint64 bytes() const { return bytes_; }

  // The source name of a picture file (its absolute path).
  static QString fileSource(const QString& path);

 private:
  struct Entry {
    QString source;
    int width;
    QImage image;
  };
  using Order = std::list<Entry>;
  static QString keyOf(const QString& source, int width);
  void trim();
  void drop(Order::iterator it);

  int maxCount_ = kDefaultMaxCount;
  qint64 maxBytes_ = kDefaultMaxBytes;
  qint64 bytes_ = 0;
  Order order_;  // most recently used first
  QHash<QString, Order::iterator> entries_;
};

}  // namespace qv::ui
