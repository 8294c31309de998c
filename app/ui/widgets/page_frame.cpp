/*
 * Puts a ground and a single column on a screen and returns the column for the caller to fill. The
 * ground is either painted by an event filter or set in the palette; the column lies in a
 * responsive shell, or on the screen itself when wideShare is 1 or more.
 */
#include "ui/widgets/page_frame.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/responsive_page_shell.h"

namespace qv::ui::form {

namespace {

// Fills its widget with the ground before the widget paints itself.
class GroundPainter : public QObject {
 public:
  GroundPainter(QRgb ground, QWidget* w) : QObject(w), ground_(ground) { w->installEventFilter(this); }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      auto* w = static_cast<QWidget*>(o);
      // The temporary painter ends with this statement, before the widget's own paintEvent opens
      // another on the same device.
      QPainter(w).fillRect(w->rect(), QColor::fromRgba(ground_));
    }
    return false;
  }

 private:
  QRgb ground_;
};

}  // namespace

QVBoxLayout* pageColumn(QWidget* screen, const PageLook& look) {
  if (look.ground && look.groundUnder) {
    // It fills itself whole: what lies under it is not painted first.
    if (qAlpha(look.ground) == 255) screen->setAttribute(Qt::WA_OpaquePaintEvent);
    new GroundPainter(look.ground, screen);
  } else if (look.ground) {
    screen->setAutoFillBackground(true);
    QPalette pal = screen->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(look.ground));
    screen->setPalette(pal);
  }
  if (look.wideShare >= 1) {
    auto* col = new QVBoxLayout(screen);
    col->setContentsMargins(look.margins);
    col->setSpacing(look.spacing);
    return col;
  }
  auto* page = new QWidget;
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(look.margins);
  col->setSpacing(look.spacing);
  auto* lay = new QVBoxLayout(screen);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  // The stretch gives the shell the spare height, so a bar added after it keeps its own.
  lay->addWidget(new ResponsiveContentShell(page, screen, look.wideShare), 1);
  return col;
}

}  // namespace qv::ui::form
