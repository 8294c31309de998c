// The widgets of the order alerts: the top banner, a white card that slides
// down into the top of the window's overlay with an icon tile in the accent
// colour, a bold title and a subtitle of up to two lines; and the dark snack
// bar of the notification test. They follow what AppNotificationService
// announces: subscribe() (the program's hooks call it) puts each announced
// banner on the overlay and removes it when the service hides it; a tap on
// the banner asks the service to hide it.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "alerts/app_notification_service.h"

namespace qv {

class Timer;

class OrderAlertBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTopOffset = 64;
  static constexpr int kSideMargin = 12;
  static constexpr int kMaxWidth = 560;
  static constexpr int kEntranceMs = 260;
  static constexpr int kSlideDistance = 18;

  // Starts following the service's announcements; later calls do nothing.
  static void subscribe();
  // The banner on screen, or null.
  static OrderAlertBanner* current();

  // Shown on layer, above its other children; follows the layer's size.
  OrderAlertBanner(QWidget* layer, const OrderNotice& notice);
  ~OrderAlertBanner() override;

  QString title() const { return notice_.title(); }
  QString subtitle() const { return notice_.subtitle(); }
  QColor accent() const { return notice_.accent(); }
  ui::Glyph icon() const { return notice_.icon(); }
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
  OrderNotice notice_;
  qint64 startedMs_ = 0;
  Timer* frames_ = nullptr;
};

// The floating dark snack bar of the notification test: a green-tinted bell
// tile, a bold white title and a subtitle of up to two lines, near the bottom
// of its layer.
class OrderAlertSnackBar : public QWidget {
  Q_OBJECT
 public:
  // The snack bar on screen, or null.
  static OrderAlertSnackBar* current();

  OrderAlertSnackBar(QWidget* layer, const OrderNotice& notice);
  QString title() const { return notice_.title(); }
  QString subtitle() const { return notice_.subtitle(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QPointer<QWidget> layer_;
  OrderNotice notice_;
};

}  // namespace qv
