// The small turning ring of work in progress (sync dialog, sign-in buttons,
// saved-account cards): an arc of three quarters that turns once per
// kTurnMs while it is shown, on the program's time seam.
#pragma once

#include <QColor>
#include <QWidget>

namespace qv::ui {

class Tween;

class ProgressRing : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kTurnMs = 1000;

  // stroke 0: a tenth of the size, at least 2.
  ProgressRing(int size, const QColor& color, QWidget* parent = nullptr, double stroke = 0);

  QColor color() const { return color_; }
  // Where the arc starts, in degrees clockwise from the top (0 to 360).
  double angle() const;
  bool isTurning() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  QColor color_;
  double stroke_;
  Tween* turn_;
};

}  // namespace qv::ui
