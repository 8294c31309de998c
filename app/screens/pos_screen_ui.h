// The POS screen's page: the desktop or mobile arrangement built from the
// screen state, rebuilt when the state asks for it.
#pragma once

#include <QPointer>
#include <QWidget>

namespace qv {

class PosScreenState;

class PosScreenView : public QWidget {
  Q_OBJECT
 public:
  PosScreenView(PosScreenState* state, QWidget* parent = nullptr);
  void rebuild();

 private:
  PosScreenState* state_;
};

}  // namespace qv
