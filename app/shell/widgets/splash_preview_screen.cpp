/*
 * Shows the loading animation on a green ground, once as a bare splash and once as a page that can
 * be closed. The two widgets are built alike; the preview adds a round close button that floats
 * over the animation and pops the page from the global navigator.
 */
#include "shell/widgets/splash_preview_screen.h"

#include <QPainter>
#include <QVBoxLayout>

#include "shell/quorvane_app.h"
#include "shell/widgets/shell_visuals.h"
#include "ui/zarvopos_loading.h"

namespace qv {

namespace {
class CloseGlyphButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  // Paints everything itself without calling the base class, so style frames and icons do not
  // appear. In the 44-pixel button the 24-pixel glyph starts at (44 - 24) / 2 = 10.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(rect());
    ui::paintGlyph(p, QRectF((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24), ui::Glyph::Close, Qt::white);
  }
};
}  // namespace

StartupSplash::StartupSplash(QWidget* parent) : QWidget(parent) {
  setObjectName("startup_splash");
  fillGround(this, QColor::fromRgba(kSplashGreen));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new ui::ZarvoPosLoading(QStringLiteral("กำลังเตรียม POS Quorvane"), true, this));
}

SplashPreviewScreen::SplashPreviewScreen(QWidget* parent) : QWidget(parent) {
  setObjectName("SplashPreviewScreen");
  fillGround(this, QColor::fromRgba(kSplashGreen));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new ui::ZarvoPosLoading(QStringLiteral("กำลังเตรียม POS Quorvane"), true, this));
  close_ = new CloseGlyphButton(this);
  close_->setObjectName("close");
  close_->setFixedSize(44, 44);
  close_->setToolTip(QStringLiteral("ปิดหน้าจอแอนิเมชัน"));
  close_->setCursor(Qt::PointingHandCursor);
  connect(close_, &QToolButton::clicked, this, [] {
    if (Navigator* nav = Navigator::global()) nav->pop();
  });
}

// The button is in no layout, so it is placed by hand, 16 pixels from the top and right edges: at
// width 400 its x is 400 - 44 - 16 = 340. Raising it keeps it above the animation.
void SplashPreviewScreen::resizeEvent(QResizeEvent*) {
  close_->move(width() - close_->width() - 16, 16);
  close_->raise();
}

}  // namespace qv
