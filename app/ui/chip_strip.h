// A one-line row of chips that scrolls sideways when the chips do not fit,
// instead of squeezing them: no scroll bar, the mouse wheel (either way) and
// a touch swipe move it, and a chip brought into view stays whole.
#pragma once

#include <QScrollArea>

namespace qv::ui {

class ChipStrip : public QScrollArea {
  Q_OBJECT
 public:
  explicit ChipStrip(QWidget* parent = nullptr);

  // The row that holds the chips (its layout gives each chip at least its
  // minimum width); the strip takes it over, replacing the one before.
  void setRow(QWidget* row);
  QWidget* row() const { return widget(); }
  // Scrolls just enough for the chip to be seen whole.
  void reveal(QWidget* chip);
  // Whether the row is wider than the strip (something lies out of view).
  bool overflows() const;

 protected:
  void wheelEvent(QWheelEvent* e) override;
  bool viewportEvent(QEvent* e) override;
};

}  // namespace qv::ui
