// The stock hub's tiles on the fake clock: a tile grows under the pointer
// and shrinks while pressed over 120 ms, deepens its border and ground over
// 180 ms, taps once on a completed press and not on one that slid off; the
// receipt tile's wording.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include "stock/inventory_screen.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using namespace qv::stock;

namespace {

void enter(QWidget* w) {
  QEnterEvent e(QPointF(20, 20), w->mapToGlobal(QPointF(20, 20)), w->mapToGlobal(QPointF(20, 20)));
  QApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(w, &e);
}

TEST(StockHubTiles, HoverAndPressFeedbackAndTaps) {
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope(clock);
  QWidget host;
  host.resize(520, 200);
  host.setStyleSheet("background:white");
  int taps = 0;
  auto* card = new ModernInteractiveCard(
      new QLabel("จัดการสต็อกวัตถุดิบ"), [&] { ++taps; }, &host);
  card->setGeometry(40, 40, 420, 90);
  host.show();
  qvtest::processEvents();
  EXPECT_EQ(card->cursor().shape(), Qt::PointingHandCursor);
  const QImage rest = host.grab().toImage();
  EXPECT_EQ(card->borderColor().rgba(), 0xFFF0EEEAu);
  EXPECT_EQ(card->groundColor().rgba(), 0xFFFFFFFFu);

  // Hover: the size eases to 1.008 in 120 ms, the look deepens in 180.
  enter(card);
  EXPECT_TRUE(card->hovered());
  clock.advance(60);
  EXPECT_GT(card->scale(), 1.0);
  EXPECT_LT(card->scale(), ModernInteractiveCard::kHoveredScale);
  clock.advance(80);  // past the last frame of the 120 ms
  EXPECT_DOUBLE_EQ(card->scale(), ModernInteractiveCard::kHoveredScale);
  EXPECT_GT(card->hoverDepth(), 0.3);
  EXPECT_LT(card->hoverDepth(), 1.0);
  clock.advance(64);
  EXPECT_DOUBLE_EQ(card->hoverDepth(), 1.0);
  EXPECT_EQ(card->borderColor().rgba(), 0xFFD6D3D1u);
  EXPECT_EQ(card->groundColor().rgba(), 0xFFFFFEFCu);
  const QImage hovered = host.grab().toImage();
  qvtest::grab(&host, "hub_tile_hovered");
  // The deeper shadow darkens the white below the card.
  const qreal d = hovered.devicePixelRatio();
  EXPECT_LT(hovered.pixelColor(int(240 * d), int(136 * d)).lightness(),
            rest.pixelColor(int(240 * d), int(136 * d)).lightness());

  struct Case {
    const char* what;
    QPoint releaseAt;
    int taps;
  };
  for (const Case c :
       {Case{"a completed press taps", {100, 40}, 1}, Case{"a press slid off does not", {100, 400}, 1}}) {
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(100, 40));
    EXPECT_TRUE(card->pressed()) << c.what;
    clock.advance(60);
    EXPECT_LT(card->scale(), ModernInteractiveCard::kHoveredScale) << c.what;
    EXPECT_GT(card->scale(), ModernInteractiveCard::kPressedScale) << c.what;
    clock.advance(80);
    EXPECT_DOUBLE_EQ(card->scale(), ModernInteractiveCard::kPressedScale) << c.what;
    QTest::mouseRelease(card, Qt::LeftButton, {}, c.releaseAt);
    EXPECT_FALSE(card->pressed()) << c.what;
    EXPECT_EQ(taps, c.taps) << c.what;
    clock.advance(150);
    EXPECT_DOUBLE_EQ(card->scale(), ModernInteractiveCard::kHoveredScale) << c.what;
  }

  // Leaving: back to its rest size and look.
  leave(card);
  clock.advance(200);
  EXPECT_DOUBLE_EQ(card->scale(), 1.0);
  EXPECT_DOUBLE_EQ(card->hoverDepth(), 0.0);
  EXPECT_EQ(card->borderColor().rgba(), 0xFFF0EEEAu);
}

TEST(StockHubTiles, TheReceiptTileNamesTheScan) {
  InventoryScreen hub;
  hub.resize(1280, 800);
  auto* tile = hub.findChild<QWidget*>("tile_receipt");
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->accessibleName(), "สแกนใบเสร็จ & รับวัตถุดิบเข้า (AI)");
  QStringList texts;
  for (QLabel* l : tile->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("สแกนใบเสร็จ & รับวัตถุดิบเข้า (AI)"));
  EXPECT_TRUE(texts.contains("ถ่ายรูปบิล Makro, Lotus หรือตลาดสด เพื่ออ่านและรับเข้าหลายรายการอัตโนมัติ"));
}

}  // namespace
