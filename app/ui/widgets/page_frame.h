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
  // The column's share of a window 1,000 wide or more; 0: the shell's 70 %.
  // 1 lays the column on the screen itself, with no shell: a page inside a
  // scroll area, whose height its column's content gives.
  double wideShare = 0;
  // The ground painted under the page only, rather than handed down in the
  // palette to the widgets inside (whose own grounds stay the window's).
  bool groundUnder = false;
};

// Sets the frame on screen (which has no layout yet) and returns the column
// the caller fills. The screen's own layout holds the shell alone, with no
// spacing, so a bar the width of the screen can follow it.
QVBoxLayout* pageColumn(QWidget* screen, const PageLook& look = {});

}  // namespace qv::ui::form
