// A picture from a URL that shows a fallback element when it cannot be
// loaded: an error status, bytes that are not a picture, or a picture too
// large to decode safely. Nothing is shown while it loads. Pictures come
// through the shared ImageLoader and its cache.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace qv::ui {

class CorsSafeNetworkImage : public QWidget {
  Q_OBJECT
 public:
  enum class State { Loading, Loaded, Failed };
  // Contain: the whole picture, never enlarged (the default sizing).
  // Cover: fills the element, cropped, as avatars are drawn.
  enum class Fit { Contain, Cover };

  CorsSafeNetworkImage(QWidget* fallback, const QString& url, QWidget* parent = nullptr);

  State state() const { return state_; }
  QImage image() const { return image_; }
  QWidget* fallback() const { return fallback_; }
  QString url() const { return url_; }
  QSize sizeHint() const override;

  void setFit(Fit fit);
  // Rounds the picture's corners (0: square).
  void setCornerRadius(double radius);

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
  Fit fit_ = Fit::Contain;
  double radius_ = 0;
};

// The shorthand the screens use.
inline CorsSafeNetworkImage* corsSafeNetworkImage(QWidget* fallback, const QString& url, QWidget* parent = nullptr) {
  return new CorsSafeNetworkImage(fallback, url, parent);
}

}  // namespace qv::ui
