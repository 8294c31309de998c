// The banner editor's picture box on a screen of twice the pixel density:
// the picked picture is drawn from its own pixels at the box's device
// pixels, so its fine detail stays (not a box-sized copy enlarged twice).
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "retail/widgets/add_banner_modal.h"
#include "support/test_support.h"

using qv::retail::AddBannerModal;

namespace {

// Vertical stripes `width` pixels wide, black and white in turn.
QByteArray stripes(QSize size, int width) {
  QImage img(size, QImage::Format_RGB32);
  for (int x = 0; x < size.width(); ++x) {
    const QRgb c = (x / width) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    for (int y = 0; y < size.height(); ++y) img.setPixel(x, y, c);
  }
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return png;
}

// The mean step between neighbouring pixels along the middle row, over the
// middle half: about 255 for one-pixel stripes, near 0 for a grey blur.
double stripeContrast(const QImage& shot) {
  const int y = shot.height() / 2;
  double sum = 0;
  int n = 0;
  for (int x = shot.width() / 4; x < shot.width() * 3 / 4; ++x, ++n)
    sum += qAbs(qGray(shot.pixel(x + 1, y)) - qGray(shot.pixel(x, y)));
  return sum / n;
}

}  // namespace

TEST(BannerPreview, ThePickedPictureIsDrawnAtTheDevicePixels) {
  AddBannerModal editor(
      {}, std::nullopt, [](QVariantMap) {}, [](QString) -> QCoro::Task<bool> { co_return false; });
  editor.resize(int(AddBannerModal::kMaxWidth), 420);
  editor.show();
  qvtest::processEvents();
  QWidget* box = editor.findChild<QWidget*>("banner_picture_box");
  ASSERT_NE(box, nullptr);
  ASSERT_GT(box->width(), 100);
  for (const int dpr : {1, 2}) {
    SCOPED_TRACE(dpr);
    const QSize device = box->size() * dpr;
    // Stripes two pixels wide at twice the device size: halved, as the box
    // shows them, they are one device pixel wide.
    editor.state().pickedPicture = stripes(device * 2, 2);
    editor.refresh();
    QImage shot(device, QImage::Format_RGB32);
    shot.setDevicePixelRatio(dpr);
    shot.fill(Qt::red);
    box->render(&shot);
    EXPECT_GT(stripeContrast(shot), 180);
  }
}
