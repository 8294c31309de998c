#include "ui/widgets/page_frame.h"

#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/responsive_page_shell.h"

namespace qv::ui::form {

QVBoxLayout* pageColumn(QWidget* screen, const PageLook& look) {
  if (look.ground) {
    screen->setAutoFillBackground(true);
    QPalette pal = screen->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(look.ground));
    screen->setPalette(pal);
  }
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(look.margins);
  col->setSpacing(look.spacing);
  auto* lay = new QVBoxLayout(screen);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(new ResponsiveContentShell(page, screen));
  return col;
}

}  // namespace qv::ui::form
