// The one loading indicator: a cashier with a POS terminal and a phone,
// gently moving, as a small card inside a screen or full screen with the
// product title, tagline, three pulsing dots and a message.
#pragma once

#include <QPixmap>
#include <QWidget>

namespace qv::ui {

class Tween;

class ZarvoPosLoading : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kCycleMs = 2800;

  explicit ZarvoPosLoading(const QString& message = {}, bool fullScreen = false, QWidget* parent = nullptr);

  // Rebuilding with another message or form keeps the animation running.
  void setMessage(const QString& message);
  void setFullScreen(bool fullScreen);
  QString message() const { return message_; }
  bool isFullScreen() const { return fullScreen_; }
  // The text shown under the dots (full screen only).
  QString shownMessage() const;

  // The animation's position 0 <= t < 1, and a way to hold it for pictures.
  double t() const;
  void setT(double t);

  struct FullScreenMetrics {
    bool compact;
    double sceneWidth;
    double titlePx;
    double taglinePx;
  };
  static FullScreenMetrics fullScreenMetrics(const QSizeF& area);
  static bool eyesClosedAt(double t);
  // Opacity of loading dot i (0..2) at t.
  static double dotOpacity(int i, double t);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void relayout();
  void paintBackground(QPainter& p) const;
  void paintScene(QPainter& p, const QRectF& box, double t);
  void paintDots(QPainter& p, double t) const;
  const QPixmap& cashierPicture(const QSizeF& size, qreal dpr);
  const QPixmap& phonePicture(const QSizeF& size, qreal dpr);

  QString message_;
  bool fullScreen_;
  Tween* motion_;
  QRectF sceneRect_;
  QRectF dotsRect_;
  QPixmap background_;
  QPixmap cashier_, phone_;
};

}  // namespace qv::ui
