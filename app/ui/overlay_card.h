// The short message card at the top of the window that toasts and the sales
// screen's own notification share: a white card with a tinted round badge
// holding the icon and up to two bold lines, centred 64 below the top,
// entering with a short fade, slide and grow. A tap calls onTap; an
// optional life ends in expired(). Their differences are a Style.
#pragma once

#include <QColor>
#include <QIcon>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace qv {
class Timer;
}

namespace qv::ui {

class OverlayHost;
class Tween;

class OverlayCard : public QWidget {
  Q_OBJECT
 public:
  struct Style {
    double fontSize = 13.5;
    double padH = 14, padV = 10;
    double badge = 26, gap = 10, icon = 16;
    // Corner radius; below 0 the ends are fully rounded.
    double radius = -1;
    // An outline around the card; invalid for none.
    QColor border;
    // Alpha of the shadow next to the card.
    int shadowAlpha = 21;
    qint64 entranceMs = 220;
    double top = 64;
    // The card is at most the window's width less this.
    double sideRoom = 36;
  };
  // The toast's card and the sales screen's notification.
  static Style toastStyle();
  static Style notificationStyle();

  OverlayCard(const Style& style, const QString& text, const QColor& color, const QIcon& icon,
              std::function<void()> onTap, OverlayHost* host, const QString& objectName);

  // Ends the card's life after ms: expired() is emitted (the owner hides it).
  void startLife(qint64 ms);
  void stopLife();

  QString text() const { return text_; }
  QColor color() const { return color_; }
  QRectF cardRect() const { return card_; }
  // The lines shown (at most two, the second cut with an ellipsis).
  QStringList lines() const { return lines_; }
  Tween* entrance() const { return entrance_; }
  const Style& style() const { return style_; }

 signals:
  void expired();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void place(const QSize& area);

  Style style_;
  QString text_;
  QColor color_;
  QIcon icon_;
  std::function<void()> onTap_;
  Tween* entrance_;
  qv::Timer* life_ = nullptr;
  QRectF card_;
  QStringList lines_;
  double textHeight_ = 0;
};

}  // namespace qv::ui
