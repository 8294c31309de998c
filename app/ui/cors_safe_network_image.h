// A picture from a URL that shows a fallback element when it cannot be
// loaded: an error status, bytes that are not a picture, or a picture too
// large to decode safely. Nothing is shown while it loads.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace qv::ui {

class CorsSafeNetworkImage : public QWidget {
  Q_OBJECT
 public:
  enum class State { Loading, Loaded, Failed };

  // Limits for outside pictures: bytes downloaded, and the decoder's memory.
  static constexpr qint64 kMaxDownloadBytes = 20 * 1024 * 1024;
  static constexpr int kDecodeAllocationLimitMb = 64;
  static constexpr int kMaxSide = 8192;

  CorsSafeNetworkImage(QWidget* fallback, const QString& url, QWidget* parent = nullptr);

  State state() const { return state_; }
  QImage image() const { return image_; }
  QWidget* fallback() const { return fallback_; }
  QSize sizeHint() const override;

  // Decodes bytes within the limits; a null image when they do not hold one.
  static QImage decodeLimited(const QByteArray& bytes);
  // Forget the shared in-memory picture cache.
  static void clearCache();

 signals:
  void finished(bool ok);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void load();
  void fail();
  QPointer<QWidget> fallback_;
  QString url_;
  State state_ = State::Loading;
  QImage image_;
};

// The shorthand the screens use.
inline CorsSafeNetworkImage* corsSafeNetworkImage(QWidget* fallback, const QString& url, QWidget* parent = nullptr) {
  return new CorsSafeNetworkImage(fallback, url, parent);
}

}  // namespace qv::ui
