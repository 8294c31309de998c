// A card that shrinks to 0.94 while pressed and glows in a colour; a release
// runs the tap callback, a press dragged away or cancelled does not.
#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <functional>

namespace qv::ui {

class Tween;

class BouncingCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kPressMs = 100;
  static constexpr double kPressedScale = 0.94;
  static constexpr double kRadius = 16;
  // A press that moves further than this is no longer a tap.
  static constexpr double kTapSlop = 18;

  BouncingCard(QWidget* child, std::function<void()> onTap, QColor glowColor, QWidget* parent = nullptr);
  ~BouncingCard() override;

  bool isPressed() const { return pressed_; }
  double scale() const;
  QColor glowColor() const { return glow_; }
  QWidget* child() const { return child_; }
  // Ends a running press without a tap (a parent's drag took over, etc.).
  void cancelPress();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  class Effect;
  QWidget* child_;
  std::function<void()> onTap_;
  QColor glow_;
  Tween* scale_;
  Effect* effect_;
  bool pressed_ = false;
  QPointF pressAt_;
};

}  // namespace qv::ui
