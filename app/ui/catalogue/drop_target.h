// A place a dragged tile is dropped on (the tables' zone chips, the menu's
// trash zone): it warms over a short fade while the tile is over it and
// cools when it leaves, and paints itself from heat().
#pragma once

#include <QColor>
#include <QWidget>

namespace qv::ui {
class Tween;
}

namespace qv::ui::catalogue {

class DropTarget : public QWidget {
  Q_OBJECT
 public:
  // False when it was already so.
  bool setHot(bool hot);
  bool isHot() const { return hot_; }

 protected:
  DropTarget(qint64 fadeMs, QWidget* parent);
  // 0 cold to 1 hot, as the fade stands.
  double heat() const { return heat_; }
  // `cold` blended toward `hot` by the heat.
  QColor warmed(const QColor& cold, const QColor& hot) const;

 private:
  bool hot_ = false;
  double heat_ = 0;
  Tween* tween_;
};

}  // namespace qv::ui::catalogue
