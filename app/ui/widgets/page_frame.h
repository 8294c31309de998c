// The kit's page frame: a screen on its ground holding one column (the
// page's header, then its body) inside the responsive content shell, which
// gives the column its share of a wide window.
#pragma once

#include <QMargins>
#include <QRgb>

#include "ui/theme_tokens.h"

class QVBoxLayout;
class QWidget;

namespace qv::ui::form {

struct PageLook {
  QRgb ground = colors::kPageBackground;  // 0: the screen keeps its own
  QMargins margins{16, 16, 16, 0};
  int spacing = 12;
};

// Sets the frame on screen (which has no layout yet) and returns the column
// the caller fills.
QVBoxLayout* pageColumn(QWidget* screen, const PageLook& look = {});

}  // namespace qv::ui::form
