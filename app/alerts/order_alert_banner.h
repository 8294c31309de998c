// The top banner of order alerts: a white card that slides down into the top
// of a layer widget, with an icon tile in the accent colour, a bold title and
// a subtitle of up to two lines. It hides itself on a tap or when its life
// ends; the owner decides what replaces it.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace qv {

class Timer;

class OrderAlertBanner : public QWidget {
  Q_OBJECT
 public:
  enum class Icon { RestaurantMenu, ActiveBell };

  static constexpr int kTopOffset = 64;
  static constexpr int kSideMargin = 12;
  static constexpr int kMaxWidth = 560;
  static constexpr int kEntranceMs = 260;
  static constexpr int kSlideDistance = 18;

  // Shown on layer, above its other children; follows the layer's size.
  OrderAlertBanner(QWidget* layer, QColor accent, Icon icon, QString title, QString subtitle);
  ~OrderAlertBanner() override;

  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }
  QColor accent() const { return accent_; }
  Icon icon() const { return icon_; }
  // Entrance progress after the ease-out curve, 0 to 1.
  double entrance() const;
  // Where the card rests once it has slid in (layer coordinates).
  QRect restingGeometry() const;

 signals:
  void tapped();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  void tick();
  QPointer<QWidget> layer_;
  QColor accent_;
  Icon icon_;
  QString title_;
  QString subtitle_;
  qint64 startedMs_ = 0;
  Timer* frames_ = nullptr;
};

}  // namespace qv

namespace qv {

// The floating dark snack bar of the notification test: a green-tinted bell
// tile, a bold white title and a subtitle of up to two lines, near the bottom
// of its layer.
class OrderAlertSnackBar : public QWidget {
  Q_OBJECT
 public:
  OrderAlertSnackBar(QWidget* layer, QString title, QString subtitle);
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QPointer<QWidget> layer_;
  QString title_;
  QString subtitle_;
};

}  // namespace qv
