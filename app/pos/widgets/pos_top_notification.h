// The sales screen's own message card at the top of the window: a white
// card with a tinted icon and up to two bold lines; a tap hides it.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

#include "pos/widgets/pos_glyphs.h"

namespace qv::ui {

class OverlayHost;
class Tween;

class PosTopNotification : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kShowMs = 2200;
  static constexpr qint64 kEntranceMs = 220;
  static constexpr double kTop = 64;
  static constexpr double kSideRoom = 36;

  PosTopNotification(const QColor& color, PosGlyph icon, const QString& text, std::function<void()> onTap,
                     OverlayHost* host);

  QString text() const { return text_; }
  QColor color() const { return color_; }
  PosGlyph icon() const { return icon_; }
  QRectF cardRect() const { return card_; }
  // The lines shown (at most two, the second cut with an ellipsis).
  QStringList lines() const;
  Tween* entrance() const { return entrance_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void place(const QSize& area);
  QString text_;
  QColor color_;
  PosGlyph icon_;
  std::function<void()> onTap_;
  Tween* entrance_;
  QRectF card_;
  QStringList lines_;
  double textHeight_ = 0;
};

}  // namespace qv::ui
