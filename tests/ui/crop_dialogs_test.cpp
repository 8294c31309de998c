// Picture picking and cropping: the crop geometry as tables, the real crop
// dialogs offscreen with their PNG output read back (size and content), the
// round avatar guide, the JPEG compression and file-name rule, the source
// sheet, the picture library through the file-selector channel, and a
// format the machine cannot read taking the error path.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "file_selector/file_dialog_observer.h"
#include "file_selector/file_selector_plugin.h"
#include "quorvane/engine.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/crop_geometry.h"
#include "ui/app_toast.h"
#include "ui/overlay_card.h"
#include "ui/overlay_host.h"
#include "ui/progress_ring.h"
#include "ui/widgets/app_crop_dialog.h"
#include "ui/widgets/avatar_crop_dialog.h"
#include "ui/widgets/crop_dialog_parts.h"
#include "ui/widgets/image_cropper_helper.h"

using namespace qv::ui;

namespace {

// Left half red, right half blue; a green band along the top tenth.
QImage halves(int w, int h) {
  // The order of the fills matters: green goes last, over both halves. The blue width is w - w /
  // 2, so an odd width leaves no bare column: 1401 gives 700 red and 701 blue.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(0, 0, w / 2, h, Qt::red);
  p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
  p.fillRect(0, 0, w, h / 10, Qt::green);
  return img;
}

// PNG keeps the colours exactly, so a difference found later comes from the code under test.
QByteArray encode(const QImage& img, const char* format = "PNG") {
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, format);
  return out;
}

// Gives a null image for bytes that no decoder reads. The format is asked for before read(), while
// the buffer still stands at the start of the data.
QImage decode(const QByteArray& bytes, QByteArray* format = nullptr) {
  QBuffer b;
  b.setData(bytes);
  b.open(QIODevice::ReadOnly);
  QImageReader r(&b);
  if (format) *format = r.format();
  return r.read();
}

// The tolerance is per channel and takes up JPEG loss and smoothing at edges. Alpha is not
// compared, so transparency has to be checked apart, with qAlpha.
bool near(QColor a, QColor b, int tolerance = 24) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The frame is centred on the canvas: for 1280 x 720 and 1:1, x is (390 - 280) / 2 = 55 and y is
// (330 - 280) / 2 = 25. At 2:1 the width stays 280, the height halves to 140 and y becomes (330 -
// 140) / 2 = 95. The output is three times the frame.
TEST(CropGeometry, CanvasFrameAndOutputFromTheWindow) {
  struct Row {
    QSizeF window;
    double aspect;
    double canvasW, canvasH, crop;
    QRectF frame;
    QSize output;
  };
  // The rows also cover the bounds: the 300 wide window still gets a 280 canvas and a crop of 248,
  // the 1920 wide one stays at 390 and 280, and a height of 799 keeps the 330 canvas that 900
  // raises to 360.
  for (const Row& r : {Row{.window = {1280, 720},
                      .aspect = 1,
                      .canvasW = 390,
                      .canvasH = 330,
                      .crop = 280,
                      .frame = {55, 25, 280, 280},
                      .output = {840, 840}},
                       Row{.window = {1280, 720},
                       .aspect = 2,
                       .canvasW = 390,
                       .canvasH = 330,
                       .crop = 280,
                       .frame = {55, 95, 280, 140},
                       .output = {840, 420}},
                       Row{.window = {400, 650},
                       .aspect = 1,
                       .canvasW = 336,
                       .canvasH = 290,
                       .crop = 258,
                       .frame = {39, 16, 258, 258},
                       .output = {774, 774}},
                       Row{.window = {300, 600},
                       .aspect = 1,
                       .canvasW = 280,
                       .canvasH = 290,
                       .crop = 248,
                       .frame = {16, 21, 248, 248},
                       .output = {744, 744}},
                       Row{.window = {1920, 900},
                       .aspect = 1,
                       .canvasW = 390,
                       .canvasH = 360,
                       .crop = 280,
                       .frame = {55, 40, 280, 280},
                       .output = {840, 840}},
                       Row{.window = {1280, 799},
                       .aspect = 2,
                       .canvasW = 390,
                       .canvasH = 330,
                       .crop = 280,
                       .frame = {55, 95, 280, 140},
                       .output = {840, 420}}}) {
    EXPECT_EQ(crop::canvasWidth(r.window), r.canvasW);
    EXPECT_EQ(crop::canvasHeight(r.window), r.canvasH);
    EXPECT_EQ(crop::cropSize(r.window), r.crop);
    EXPECT_EQ(crop::cropRect(r.window, r.aspect), r.frame);
    EXPECT_EQ(crop::outputSize(crop::cropRect(r.window, r.aspect)), r.output);
  }
  // The smallest crop (220) gives 660 x 330 for 2:1.
  EXPECT_EQ(crop::outputSize(QRectF(0, 0, 220, 110)), QSize(660, 330));
}

// A 4:3 picture covers the square by height: 280 high, 280 x 4 / 3 = 373.333 wide, so 93.333 hangs
// over. The chips share that out: left starts at the frame's 55, centre at 55 - 46.667 = 8.333,
// right at 55 - 93.333 = -38.333.
TEST(CropGeometry, CoverPlacementForEachChipAndZoomAboutTheFrameCentre) {
  const QRectF frame(55, 25, 280, 280);
  // The second argument counts quarter turns; an odd count swaps the sides, so 4:3 becomes 3:4.
  const double aspect = crop::pictureAspect(QSizeF(4000, 3000), 0);
  const QSizeF shown = crop::coverSize(aspect, frame);
  EXPECT_NEAR(shown.width(), 373.333, 0.001);
  EXPECT_EQ(shown.height(), 280);
  EXPECT_NEAR(crop::initialPlacement(aspect, frame, "center").translation.x(), 8.333, 0.001);
  EXPECT_EQ(crop::initialPlacement(aspect, frame, "left").translation, QPointF(55, 25));
  EXPECT_NEAR(crop::initialPlacement(aspect, frame, "right").translation.x(), -38.333, 0.001);
  // One turn makes it 3:4: it covers the width and centres down.
  const double turned = crop::pictureAspect(QSizeF(4000, 3000), 1);
  EXPECT_EQ(crop::coverSize(turned, frame).width(), 280);
  EXPECT_NEAR(crop::initialPlacement(turned, frame, "center").translation.y(), 25 - (373.333 - 280) / 2, 0.001);
  EXPECT_EQ(crop::initialPlacement(turned, frame, "top").translation, QPointF(55, 25));
  // The picture point under the frame centre stays there.
  const crop::Placement start = crop::initialPlacement(aspect, frame, "center");
  const QPointF c = frame.center();
  // Undoes the placement to get the picture point in unscaled units. At a start scale of 1 it is
  // (195 - 8.333, 165 - 25) = (186.667, 140), and zoom 2 must then move the translation to
  // (-178.333, -115) to keep it under the centre.
  const QPointF under = (c - start.translation) / start.scale;
  // 9 and 0.5 lie outside the range and are clamped to 5 and 1; the fixed point has to hold for
  // the clamped scale, not the one asked for.
  for (double v : {2.0, 5.0, 9.0, 0.5}) {
    const crop::Placement z = crop::zoomTo(start, v, c);
    EXPECT_EQ(z.scale, std::clamp(v, 1.0, 5.0));
    EXPECT_NEAR(((c - z.translation) / z.scale - under).manhattanLength(), 0, 1e-9);
  }
  // A placement with scale 0 has no point to hold, as finding it would divide by zero, so it comes
  // back unchanged.
  EXPECT_EQ(crop::zoomTo({0, {3, 4}}, 2, c), (crop::Placement{0, {3, 4}}));
  // Avatar: shown whole, never enlarged.
  EXPECT_EQ(crop::avatarShownSize(QSizeF(1600, 1200), 0), QSizeF(300, 225));
  // 1600 x 1200 shrinks by 300 / 1600 to 300 x 225, and a quarter turn swaps the two sides.
  EXPECT_EQ(crop::avatarShownSize(QSizeF(1600, 1200), 1), QSizeF(225, 300));
  // Already within 300, so it keeps its own size.
  EXPECT_EQ(crop::avatarShownSize(QSizeF(200, 150), 0), QSizeF(200, 150));
}

// The surface both crop dialogs move their picture on: what a gesture asks
// of the dialog, event by event.
TEST(CropSurface, DragsPanByThePointersMovesAndWheelNotchesZoomAboutIt) {
  struct Case {
    const char* name;
    bool ready;
    Qt::MouseButton button;
    // Each pan is the step since the last pointer position, not since the press: (10, 10) to (30,
    // 25) is (20, 15), then on to (25, 30) is (-5, 5).
    QList<QPointF> pans;  // the pan after each of the two moves
    // The press and the wheel notch each start a gesture, so a left drag and a notch give 2, a
    // right button with the notch gives 1, and an unread picture gives 0.
    int starts;           // gesture starts (the press, then the wheel)
    double zoom;          // the factor one notch up asks for; 0 for none
    Qt::CursorShape duringDrag;
  };
  const Case cases[] = {
      {"a left drag once the picture is read",
       true,
       Qt::LeftButton,
       {QPointF(20, 15), QPointF(-5, 5)},
       2,
       1.1,
       Qt::ClosedHandCursor},
      {"another button moves nothing", true, Qt::RightButton, {}, 1, 1.1, Qt::OpenHandCursor},
      {"nothing before the picture is read", false, Qt::LeftButton, {}, 0, 0, Qt::OpenHandCursor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<QPointF> pans;
    int starts = 0;
    QList<QPair<double, QPointF>> zooms;
    // The callbacks in order: is the picture ready, a gesture starts, pan by a step, zoom by a
    // factor about a point.
    cropparts::PanZoomSurface surface({[&] { return c.ready; }, [&] { ++starts; }, [&](const QPointF& d) { pans << d; },
                                       [&](double f, const QPointF& at) {
                                         zooms.append({f, at});
                                       }},
                                      nullptr);
    surface.resize(200, 200);
    surface.show();
    EXPECT_EQ(surface.cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(&surface, c.button, {}, QPoint(10, 10));
    QTest::mouseMove(&surface, QPoint(30, 25));
    QTest::mouseMove(&surface, QPoint(25, 30));
    EXPECT_EQ(surface.cursor().shape(), c.duringDrag);
    QTest::mouseRelease(&surface, c.button, {}, QPoint(25, 30));
    QTest::mouseMove(&surface, QPoint(60, 60));  // after the release: no pan
    EXPECT_EQ(pans, c.pans);
    EXPECT_EQ(surface.cursor().shape(), Qt::OpenHandCursor);
    // An angle delta of 120 is one wheel notch. The position is in the surface's own coordinates
    // and must reach the zoom callback unchanged.
    QWheelEvent up(QPointF(50, 40), surface.mapToGlobal(QPointF(50, 40)), {}, QPoint(0, 120), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&surface, &up);
    EXPECT_EQ(starts, c.starts);
    if (c.zoom == 0) {
      EXPECT_TRUE(zooms.isEmpty());
    } else {
      // Must stop the test on failure, as the lines after it index the list.
      ASSERT_EQ(zooms.size(), 1);
      EXPECT_NEAR(zooms[0].first, c.zoom, 1e-9);
      EXPECT_EQ(zooms[0].second, QPointF(50, 40));
    }
  }
  // Two notches down is the inverse of two up; the dialogs need no "ready".
  QList<double> factors;
  // The ready and start callbacks are left empty: the surface has to go without them and count as
  // ready, or this wheel event would give no factor.
  cropparts::PanZoomSurface plain({{}, {}, [](const QPointF&) {}, [&](double f, const QPointF&) { factors << f; }},
                                  nullptr);
  QWheelEvent down(QPointF(1, 1), QPointF(1, 1), {}, QPoint(0, -240), Qt::NoButton, {}, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&plain, &down);
  ASSERT_EQ(factors.size(), 1);
  // -240 is two notches down, so the factor is 1 / 1.21, about 0.826: the steps multiply, and the
  // same number of notches up leads back to the old scale.
  EXPECT_NEAR(factors[0], 1 / (1.1 * 1.1), 1e-9);
}

// A 1280 x 720 window with an overlay host, which gives the crop dialogs a 390 x 330 canvas and a
// 280 frame.
class CropOnWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1280, 720);
    window.show();
    OverlayHost::install(&window);
  }
  // Null while there is no such widget, so waitUntil can poll with it. It takes the first match,
  // so a test should have one dialog of a type open at a time.
  template <typename T>
  T* find() {
    return window.findChild<T*>();
  }
  QPushButton* button(QWidget* in, const char* name) { return in->findChild<QPushButton*>(QString::fromLatin1(name)); }
  QWidget window;
};

// The dialog runs as a task: show it, wait until the picture's size is known, act on the dialog,
// then await the task for the PNG or for nothing.
TEST_F(CropOnWindow, SquareFrameGivesTheFramedPartAt840) {
  auto task = showAppCropDialog(&window, encode(halves(400, 300)), "ครอปรูปสินค้า (1:1)", "sub", 1.0);
  AppCropDialog* d = nullptr;
  // The dialog appears before its picture has been read, so finding it is not enough; the size
  // must be there before the frame and chips are checked.
  ASSERT_TRUE(qvtest::waitUntil([&] { return (d = find<AppCropDialog>()) && d->imageSize(); }));
  EXPECT_EQ(d->getCropRect(), QRectF(55, 25, 280, 280));
  EXPECT_TRUE(d->positionRowShown());  // 4:3 in a 1:1 frame
  EXPECT_EQ(d->position(), "center");
  qvtest::grab(&window, "app_crop_dialog");
  button(d, "crop_confirm")->click();
  button(d, "crop_confirm")->click();  // a second press while busy does nothing
  const auto png = qvtest::await(std::move(task));
  ASSERT_TRUE(png);
  QByteArray format;
  const QImage out = decode(*png, &format);
  EXPECT_EQ(format, "png");
  // The 280 frame times 3.
  ASSERT_EQ(out.size(), QSize(840, 840));
  // Centred across: red on the left, blue on the right; the frame spans the
  // shown picture's whole height, so its green top band is the crop's top.
  EXPECT_TRUE(near(out.pixelColor(100, 500), Qt::red));
  // The picture is centred, so red meets blue at x = 420 of 840; 100 and 740 lie well to either
  // side.
  EXPECT_TRUE(near(out.pixelColor(740, 500), Qt::blue));
  EXPECT_TRUE(near(out.pixelColor(420, 20), Qt::green));
}

// Follows one dialog through its controls, each step building on the state the last one left; the
// order of the calls therefore matters.
TEST_F(CropOnWindow, TurnsChipsDragAndZoom) {
  auto task = showAppCropDialog(&window, encode(halves(400, 300)), "t", "s", 1.0);
  AppCropDialog* d = nullptr;
  ASSERT_TRUE(qvtest::waitUntil([&] { return (d = find<AppCropDialog>()) && d->imageSize(); }));
  // The same button serves both layouts: its text changes with the side on which the picture hangs
  // over the frame.
  QPushButton* chip0 = button(d, "crop_chip_0");
  EXPECT_EQ(chip0->text(), "ด้านซ้าย");
  d->rotateRight();  // 4:3 turned once is 3:4: top, centre, bottom
  EXPECT_EQ(d->quarterTurns(), 1);
  EXPECT_EQ(chip0->text(), "ด้านบน");
  EXPECT_EQ(d->zoom(), 1.0);
  // Two left turns from 1 go to 0 and then wrap round to 3, never to -1.
  d->rotateLeft();
  d->rotateLeft();
  EXPECT_EQ(d->quarterTurns(), 3);
  // Four right turns make a full circle, so the count comes back to 3.
  for (int i = 0; i < 4; ++i) d->rotateRight();
  EXPECT_EQ(d->quarterTurns(), 3);
  d->reset();
  EXPECT_EQ(d->quarterTurns(), 0);
  d->onSliderChanged(3);
  EXPECT_EQ(d->zoom(), 3.0);
  // QSlider holds whole numbers, so the slider counts in hundredths: zoom 3 is 300.
  EXPECT_EQ(d->findChild<QSlider*>("crop_zoom_slider")->value(), 300);
  // Past the end of the range, so it is held at 5.
  d->onSliderChanged(9);
  EXPECT_EQ(d->zoom(), 5.0);
  // A drag clears the chip; a chip sets it again with zoom 1.
  d->gestureStarted();
  d->panBy(QPointF(10, 0));
  // Once dragged, the picture is at none of the chip positions, which an empty name stands for.
  EXPECT_EQ(d->position(), "");
  button(d, "crop_chip_0")->click();
  EXPECT_EQ(d->position(), "left");
  EXPECT_EQ(d->zoom(), 1.0);
  // With the left chip the picture's corner sits on the frame's corner, (55, 25), and the earlier
  // zoom and drag are gone.
  EXPECT_EQ(d->transform().translation, QPointF(55, 25));
  // Pinching below 1 shows 1.0x.
  d->scaleAbout(0.8, d->getCropRect().center());
  // The placement really shrinks to 0.8; the value shown is what stops at 1.
  EXPECT_NEAR(d->transform().scale, 0.8, 1e-9);
  EXPECT_EQ(d->zoom(), 1.0);
  button(d, "crop_cancel")->click();
  EXPECT_FALSE(qvtest::await(std::move(task)));
}

// The frame is 280 x 140 at (55, 95), and the square picture covers it at 280 x 280. Moved by 140,
// half the frame's width, it leaves the left 420 of the 840 output pixels bare.
TEST_F(CropOnWindow, BannerFrameAndAnUncoveredPartIsWhite) {
  auto task = showAppCropDialog(&window, encode(halves(400, 400)), "banner", "s", 2.0);
  AppCropDialog* d = nullptr;
  ASSERT_TRUE(qvtest::waitUntil([&] { return (d = find<AppCropDialog>()) && d->imageSize(); }));
  // The picture moved right so that it leaves the frame's left part bare.
  d->panBy(QPointF(140, 0));
  button(d, "crop_confirm")->click();
  const auto png = qvtest::await(std::move(task));
  ASSERT_TRUE(png);
  const QImage out = decode(*png);
  ASSERT_EQ(out.size(), QSize(840, 420));
  EXPECT_TRUE(near(out.pixelColor(100, 300), Qt::white));
  // The red half is 140 wide and fills output x 420 to 840. The green band is cut off: the picture
  // starts at y 25, the band ends at 53, and the frame begins at 95.
  EXPECT_TRUE(near(out.pixelColor(800, 300), Qt::red));
}

TEST_F(CropOnWindow, UnreadableFormatKeepsTheRingAndCannotBeCropped) {
  // A HEIC container: no decoder for it among the image plug-ins here.
  QByteArray heic(
      "\0\0\0\x18"
      "ftypheic\0\0\0\0mif1heic",
      24);
  // The length 24 is given above because the zeros inside would otherwise end the string. The
  // literal is split after \x18 because the f of "ftyp" is a hex digit and would be read as part
  // of the escape.
  heic += QByteArray(200, '\x11');
  QString logged;
  // A message handler is a plain function pointer, so the lambda cannot capture; a static pointer
  // gives it the way to this test's local string.
  static QString* sink = nullptr;
  sink = &logged;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
    if (sink) *sink += m + '\n';
  });
  // The load error is told through the log, so the category's debug output has to be on before the
  // dialog opens.
  QLoggingCategory::setFilterRules(QStringLiteral("qv.ui.debug=true"));
  auto task = showAppCropDialog(&window, heic, "t", "s", 1.0);
  AppCropDialog* d = nullptr;
  // Waits for the message, since the size staying empty looks the same before the read as after it
  // failed.
  ASSERT_TRUE(qvtest::waitUntil([&] { return (d = find<AppCropDialog>()) && logged.contains("Error loading"); }));
  qInstallMessageHandler(previous);
  // Cleared while the string it points to still exists.
  sink = nullptr;
  QLoggingCategory::setFilterRules(QString());
  EXPECT_TRUE(logged.contains("Error loading image dimensions: ")) << logged.toStdString();
  EXPECT_FALSE(d->imageSize());
  EXPECT_TRUE(d->canvas()->findChild<ProgressRing*>()->isVisible());
  EXPECT_FALSE(d->positionRowShown());
  // Confirm stays off without a picture, so closing or cancelling is what ends the dialog, and the
  // caller gets nothing.
  EXPECT_FALSE(button(d, "crop_confirm")->isEnabled());
  button(d, "crop_close")->click();
  EXPECT_FALSE(qvtest::await(std::move(task)));
}

// The avatar output is the whole 300 square at three times its size, not a circle cut out of it.
// Where the banner crop fills bare parts with white, here they stay transparent.
TEST_F(CropOnWindow, AvatarIsTheWholeSquareAt900TransparentWhereThePictureEnds) {
  auto task = showAvatarCropDialog(&window, encode(halves(1600, 1200)));
  AvatarCropDialog* d = nullptr;
  ASSERT_TRUE(qvtest::waitUntil([&] { return (d = find<AvatarCropDialog>()) != nullptr; }));
  // Asked for at once, without a wait: the picture has to be decoded by the time the dialog can be
  // found.
  ASSERT_TRUE(d->pictureDecoded());
  qvtest::processEvents();
  qvtest::grab(&window, "avatar_crop_dialog");
  d->rotateLeft();
  EXPECT_EQ(d->quarterTurns(), 3);
  d->onSliderChanged(2);
  // Undoes the turn and the zoom together. The colours checked below rely on this, since a picture
  // still turned would be 225 wide with its halves elsewhere.
  d->reset();
  EXPECT_EQ(d->transform(), crop::Placement{});
  EXPECT_EQ(d->zoom(), 1.0);
  button(d, "crop_confirm")->click();
  const auto png = qvtest::await(std::move(task));
  ASSERT_TRUE(png);
  const QImage out = decode(*png).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(out.size(), QSize(900, 900));
  // 1600 x 1200 is shown 300 x 225: empty bands of 37.5 above and below.
  EXPECT_EQ(qAlpha(out.pixel(450, 50)), 0);
  // At three times the size each band is 112.5 high, so the picture spans rows 112.5 to 787.5, and
  // rows 50 and 860 fall outside it.
  EXPECT_EQ(qAlpha(out.pixel(450, 860)), 0);
  EXPECT_TRUE(near(out.pixelColor(200, 450), Qt::red));
  EXPECT_TRUE(near(out.pixelColor(700, 450), Qt::blue));
  // The green band is a tenth of 225, or 22.5, which makes 67.5 output rows from 112.5 to 180.
  EXPECT_TRUE(near(out.pixelColor(450, 125), Qt::green));
}

// The avatar's slider scales from the origin, unlike zoomTo in the product crop, which holds the
// frame's centre. The translation stays (0, 0), and the block at 65 to 85 lands on 130 to 170,
// over the middle of the view.
TEST_F(CropOnWindow, AvatarSliderDoublesAwayFromTheTopLeftCorner) {
  // 300 x 300: shown whole at one pixel per pixel.
  QImage quad(300, 300, QImage::Format_RGB32);
  {
    // The painter's own scope ends it before the picture is encoded.
    QPainter p(&quad);
    p.fillRect(0, 0, 300, 300, Qt::white);
    p.fillRect(65, 65, 20, 20, Qt::magenta);  // around (75, 75)
  }
  // Used without a window or a task: turning, zooming and rendering do not need the dialog to be
  // shown.
  AvatarCropDialog d(encode(quad));
  d.onSliderChanged(2);
  EXPECT_EQ(d.transform().scale, 2.0);
  EXPECT_EQ(d.transform().translation, QPointF(0, 0));
  const QImage view = d.renderView(1.0);
  EXPECT_TRUE(near(view.pixelColor(150, 150), Qt::magenta));
  // Pinching stays within 0.5 ... 6 and the slider shows 1 ... 4.
  d.scaleAbout(0.1, QPointF(0, 0));
  // From 2, a pinch by 0.1 asks for 0.2 and is held at 0.5; the next one asks for 50 and is held
  // at 6. The slider's value stops sooner, at 1 and 4.
  EXPECT_EQ(d.transform().scale, 0.5);
  EXPECT_EQ(d.zoom(), 1.0);
  d.scaleAbout(100, QPointF(0, 0));
  EXPECT_EQ(d.transform().scale, 6.0);
  EXPECT_EQ(d.zoom(), 4.0);
}

// Painted on a transparent picture, so the alpha read back is the guide's alone. The circle has
// radius 140 about (150, 150) and so spans 10 to 290.
TEST(AvatarGuide, RoundFrameDimsOutsideTheCircleOnly) {
  QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    // The painter has to end before the pixels are read.
    QPainter p(&img);
    CropOverlayPainter().paint(p, QSizeF(300, 300));
  }
  const auto alphaAt = [&](int x, int y) { return qAlpha(img.pixel(x, y)); };
  // 0.55 x 255 is 140.25, hence 140 with a little room for rounding.
  EXPECT_NEAR(alphaAt(3, 3), 140, 2);      // a corner: black at 0.55
  EXPECT_NEAR(alphaAt(296, 150), 140, 2);  // beside the circle
  EXPECT_EQ(alphaAt(150, 150), 0);         // inside, off the grid lines
  EXPECT_EQ(alphaAt(60, 150), 0);
  EXPECT_GT(alphaAt(150, 10), 200);  // the white ring at radius 140
  EXPECT_GT(qRed(img.pixel(150, 10)), 200);
  // The thirds divide the circle's box: 10 + 280 / 3 is 103.33, so the first upright line shows at
  // x 103. It is faint, so the bound is low.
  EXPECT_GT(alphaAt(int(150 - 140 + 280 / 3.0), 150), 30);  // a thirds line inside the circle
  // The same column at y 2 is above the circle, whose edge there is near y 18; the alpha of the
  // plain dimming shows that no line was drawn over it.
  EXPECT_NEAR(alphaAt(int(10 + 280 / 3.0), 2), 140, 2);     // the line is clipped to the circle
}

// Wide pictures are held to 1400 across and square ones to 900; smaller ones keep their size.
TEST(ImageCompression, SizeLimitsAndJpegQuality) {
  struct Row {
    QSize in;
    double aspect;
    QSize out;
  };
  // The last row pins two things: an aspect of 1.8 already takes the 1400 limit, and the height is
  // cut, not rounded, as 700 x 1400 / 1401 = 699.5 gives 699.
  for (const Row& r :
       {Row{.in = {2000, 1000}, .aspect = 2, .out = {1400, 700}}, Row{.in = {840, 420}, .aspect = 2, .out = {840, 420}},
        Row{.in = {1000, 1000}, .aspect = 1, .out = {900, 900}}, Row{.in = {800, 800}, .aspect = 1, .out = {800, 800}},
        Row{.in = {1401, 700}, .aspect = 1.8, .out = {1400, 699}}}) {
    const auto jpeg = ImageCropperHelper::compressInIsolate({encode(halves(r.in.width(), r.in.height())), r.aspect});
    ASSERT_TRUE(jpeg) << r.in.width();
    QByteArray format;
    const QImage img = decode(*jpeg, &format);
    EXPECT_EQ(format, "jpeg");
    EXPECT_EQ(img.size(), r.out);
    // A quarter across and half way down lies inside the red half and below the green band at
    // every size in the table.
    EXPECT_TRUE(near(img.pixelColor(img.width() / 4, img.height() / 2), Qt::red));
  }
  // Bytes that do not decode give nothing instead of an exception; resultFor then has to cope with
  // the missing JPEG, as next.
  EXPECT_FALSE(ImageCropperHelper::compressInIsolate({QByteArray("not a picture"), 1}));
  // Without a JPEG the cropped PNG is handed on as it is, and the name and media type must follow
  // the bytes: .png, not .jpg and not the .HEIC that was picked.
  const ProcessedImage fallback = ImageCropperHelper::resultFor("/x/IMG_0042.HEIC", "PNGBYTES", std::nullopt);
  EXPECT_EQ(fallback.fileName, "IMG_0042.png");
  EXPECT_EQ(fallback.mediaType, "image/png");
  EXPECT_EQ(fallback.bytes, "PNGBYTES");
  // What follows the last dot of the file name is replaced, so menu.photo.png keeps "menu.photo",
  // and a name without a dot gets the extension added. A dot in a folder's name does not count,
  // and a name that starts with its sole dot has nothing left before it.
  for (const auto& [picked, name] :
       {std::pair{"/p/IMG_0042.HEIC", "IMG_0042.jpg"}, std::pair{"/p/menu.photo.png", "menu.photo.jpg"},
        std::pair{"/p/snapshot", "snapshot.jpg"}, std::pair{"/p.d/.hidden", ".jpg"}})
    EXPECT_EQ(ImageCropperHelper::processedFileName(picked, "jpg"), name);
  EXPECT_EQ(ImageCropperHelper::defaultSubtitle(2), "จัดตำแหน่งภาพแบนเนอร์ (2:1)");
  EXPECT_EQ(ImageCropperHelper::defaultSubtitle(1), "จัดตำแหน่งภาพให้อยู่ในกรอบ (1:1)");
}

// The full path from file to upload: read, crop to PNG, compress to JPEG, rename. Three ends are
// told apart: a picture, nothing when cancelled, and an exception when the file cannot be read.
TEST_F(CropOnWindow, PickedFileIsCroppedAndComesBackAsJpeg) {
  QTemporaryDir dir;
  const QString path = dir.filePath("menu.photo.png");
  ASSERT_TRUE(halves(1200, 1200).save(path));
  auto task = ImageCropperHelper::cropAndProcessImage(&window, path, "ครอปรูปสินค้า (1:1)", 1.0);
  AppCropDialog* d = nullptr;
  ASSERT_TRUE(qvtest::waitUntil([&] { return (d = find<AppCropDialog>()) && d->imageSize(); }));
  // No subtitle was passed, so the helper chose the default for the aspect.
  EXPECT_EQ(d->findChild<QLabel*>("crop_subtitle")->text(), "จัดตำแหน่งภาพให้อยู่ในกรอบ (1:1)");
  EXPECT_FALSE(d->positionRowShown());  // square in a square
  button(d, "crop_confirm")->click();
  const auto image = qvtest::await(std::move(task));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->fileName, "menu.photo.jpg");
  EXPECT_EQ(image->mediaType, "image/jpeg");
  QByteArray format;
  const QImage jpeg = decode(image->bytes, &format);
  EXPECT_EQ(format, "jpeg");
  // 840 is under the 900 limit for squares, so compressing does not shrink it again.
  EXPECT_EQ(jpeg.size(), QSize(840, 840));
  EXPECT_TRUE(near(jpeg.pixelColor(100, 500), Qt::red));

  auto cancelled = ImageCropperHelper::cropAndProcessImage(&window, path, "t", 2.0);
  // Asks for a visible dialog, so that one already closed is not taken for the new one.
  ASSERT_TRUE(qvtest::waitUntil([&] { return (d = find<AppCropDialog>()) && d->isVisible(); }));
  EXPECT_EQ(d->findChild<QLabel*>("crop_subtitle")->text(), "จัดตำแหน่งภาพแบนเนอร์ (2:1)");
  button(d, "crop_cancel")->click();
  EXPECT_FALSE(qvtest::await(std::move(cancelled)));

  // A file that cannot be read: the error reaches the caller.
  const auto readFails = [](QWidget* context, QString path) -> QCoro::Task<bool> {
    // The call and the co_await are both inside the try, so the error is caught whether it is
    // thrown at the start or on resuming. The lambda captures nothing; its arguments live in the
    // coroutine's frame while it waits.
    try {
      auto task = ImageCropperHelper::cropAndProcessImage(context, path, "t", 1);
      co_await std::move(task);
    } catch (const ImageReadError&) {
      co_return true;
    }
    co_return false;
  };
  EXPECT_TRUE(qvtest::await(readFails(&window, dir.filePath("gone.png"))));
}

// An empty string stands for no toast, so one comparison covers both outcomes.
std::string shownToast() {
  auto* card = qobject_cast<qv::ui::OverlayCard*>(AppToast::current());
  return card ? card->text().toStdString() : std::string();
}

// A picture the decoders read, padded with zeros (no room on disk) to
// `bytes` bytes: its size alone decides whether it is taken.
QString paddedPicture(const QTemporaryDir& dir, const QString& name, qint64 bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  // The picture is written first and the file then stretched, so `bytes` must not be less than the
  // encoded length, or resize would cut the picture. A failed step gives an empty path, which the
  // caller must check.
  if (!f.open(QIODevice::WriteOnly) || !f.write(encode(halves(64, 64))) || !f.resize(bytes)) return {};
  return path;
}

// Reads each case directly first, then sends the oversized file through the whole crop.
TEST_F(CropOnWindow, PictureFilesOverTheCapAreRefusedBeforeTheyAreRead) {
  qvtest::FakeTimeSource clock;  // the toast's entrance, for the screenshot
  qvtest::FakeTimeScope scope{clock};
  constexpr qint64 cap = ImageCropperHelper::kMaxPickedFileBytes;
  // 31,457,280 bytes. The refusal text names 30 MB, so a changed cap needs a changed text.
  ASSERT_EQ(cap, 30 * 1024 * 1024);
  const std::string refused = "ไฟล์รูปใหญ่เกินไป (เกิน 30 MB) กรุณาเลือกไฟล์ที่เล็กกว่านี้";
  QTemporaryDir dir;
  struct Case {
    const char* what;
    QString path;
    PickedFile::Status status;
    qint64 bytes;
  };
  // The cap is inclusive: a file of exactly that size is read whole, and one byte more is refused
  // with no bytes handed back.
  const Case cases[] = {
      {.what = "one byte over the cap",
       .path = paddedPicture(dir, "over.png", cap + 1),
       .status = PickedFile::Status::TooLarge,
       .bytes = 0},
      {.what = "the cap itself",
       .path = paddedPicture(dir, "at.png", cap),
       .status = PickedFile::Status::Read,
       .bytes = cap},
      {.what = "a small file",
       .path = paddedPicture(dir, "small.png", 4096),
       .status = PickedFile::Status::Read,
       .bytes = 4096},
      // A device without a size: the read stops past the cap.
      {.what = "an endless device", .path = "/dev/zero", .status = PickedFile::Status::TooLarge, .bytes = 0},
      {.what = "a file that is not there",
       .path = dir.filePath("gone.png"),
       .status = PickedFile::Status::Unreadable,
       .bytes = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.path.isEmpty());
    // Takes away the last case's toast, which would otherwise let a case that shows none pass or
    // fail wrongly.
    AppToast::hide();
    const PickedFile read = ImageCropperHelper::readPickedFile(&window, c.path);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.bytes.size(), c.bytes);
    // The toast is for the oversized file alone; an unreadable one is reported by its status,
    // without a toast.
    EXPECT_EQ(shownToast(), c.status == PickedFile::Status::TooLarge ? refused : std::string());
  }

  // Through the crop: none, no crop dialog and no error, the toast says why.
  AppToast::hide();
  auto task = ImageCropperHelper::cropAndProcessImage(&window, cases[0].path, "t", 1.0);
  // Comes back empty like a cancelled crop, so the toast is what tells the person the difference.
  EXPECT_FALSE(qvtest::await(std::move(task)));
  EXPECT_EQ(find<AppCropDialog>(), nullptr);
  EXPECT_EQ(shownToast(), refused);
  // The clock stands still on its own; the toast's entrance moves on only when it is advanced, so
  // the screenshot shows it in place.
  clock.advance(300);
  qvtest::processEvents();
  qvtest::grab(&window, "picked_picture_too_large");
  AppToast::hide();
}

TEST_F(CropOnWindow, SourceSheetAndThePictureLibraryChannel) {
  // The sheet is a task that ends with the chosen source, or with nothing when it is dismissed.
  auto sheet =
      ImageCropperHelper::showSourcePicker(&window, "เลือกรูปภาพเมนูอาหาร", "เลือกถ่ายภาพด้วยกล้อง หรือเลือกจากคลังรูปภาพในเครื่อง");
  qvtest::processEvents();
  QPushButton* camera = window.findChild<QPushButton*>("image_source_camera");
  QPushButton* gallery = window.findChild<QPushButton*>("image_source_gallery");
  ASSERT_TRUE(camera && gallery);
  EXPECT_FALSE(camera->isEnabled());  // no camera on this machine, and the tile says so
  qvtest::grab(&window, "image_source_sheet");
  gallery->click();
  EXPECT_EQ(qvtest::await(std::move(sheet)), ImageSource::Gallery);

  // Dismissed by a tap beside the card: nothing.
  auto dismissed = ImageCropperHelper::showSourcePicker(&window, "t", "s");
  qvtest::processEvents();
  QWidget* modal = window.findChild<QWidget*>("responsive_modal_sheet");
  ASSERT_NE(modal, nullptr);
  // A point in the modal's corner, outside the card, counts as the tap beside it.
  QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(qvtest::await(std::move(dismissed)));

  // Static, so that the registrar outlives the test and what was registered with it does not point
  // at a dead object.
  static quorvane::PluginRegistrar registrar(QStringLiteral("FileSelectorPlugin"));
  FileSelectorPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
  QTemporaryDir dir;
  const QString picture = dir.filePath("logo.webp");
  QStringList filters;
  // The observer is handed the file dialog the plug-in makes, which lets the test answer in a
  // person's place.
  qvfileselector::setDialogObserverForTesting([&](QFileDialog* fd) {
    filters = fd->nameFilters();
    // Put off to the event loop, so the answer comes after the dialog has been set up; with fd as
    // context the timer is dropped if the dialog goes first.
    QTimer::singleShot(0, fd, [fd, picture] {
      // The signal is sent by hand because logo.webp was never created on disk: the path alone is
      // passed along.
      emit fd->filesSelected({picture});
      // QFileDialog::done is protected, so the call goes through the public one of QDialog.
      static_cast<QDialog*>(fd)->done(QDialog::Accepted);
    });
  });
  EXPECT_EQ(qvtest::await(ImageCropperHelper::pickImage(&window, ImageSource::Gallery)), picture);
  // Checked before first() is used; the one filter has to name every format in its pattern list.
  ASSERT_EQ(filters.size(), 1);
  EXPECT_TRUE(filters.first().contains("*.webp"));
  EXPECT_TRUE(filters.first().contains("*.heic"));
  EXPECT_FALSE(qvtest::await(ImageCropperHelper::pickImage(&window, ImageSource::Camera)));
  // The observer refers to this test's locals, so it must be gone before they are.
  qvfileselector::setDialogObserverForTesting(nullptr);
}

}  // namespace
