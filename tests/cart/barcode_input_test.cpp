// Barcode input through the application-wide key filter on a real window,
// and the handling of a code.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "cart/barcode_input.h"
#include "core/clock.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using namespace qv::cart;

namespace {

// Sends synthetic key events through the barcode key filter on a hand-moved clock and checks what
// the scan handler does with the code. Keys go to the page's window, pass the application's event
// filter and then reach the focused field; on Enter the filter hands a collected code to the
// handler, whose hooks record products, toasts and beeps in the fixture. Gaps between keys and
// repeated scans are judged by the fake clock, so it is installed before any key is sent.
class BarcodeInput : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::setTimeSource(&clock);
    clock.advance(10'000);
    auto* layout = new QVBoxLayout(&page);
    search = new QLineEdit(&page);
    other = new QLineEdit(&page);
    layout->addWidget(search);
    layout->addWidget(other);
    page.show();
    // Focus and key routing need a window on screen, so the fixture waits until the platform has
    // exposed it.
    ASSERT_TRUE(qvtest::waitUntil([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }));
    search->setFocus();
    qvtest::processEvents();
    for (QLineEdit* field : {search, other})
      QObject::connect(field, &QLineEdit::returnPressed, field, [this] { ++returnsSeen; });
    handler = std::make_unique<BarcodeScanHandler>(BarcodeScanHandler::Hooks{
        [this] { return products; }, [this] { ++beeps; }, [this](const QVariantMap& p) { added << p; },
        [this](const QString& m, bool ok) { toasts << (ok ? "ok:" : "error:") + m; }, [this] { search->clear(); }});
    filter = std::make_unique<BarcodeKeyFilter>(
        BarcodeKeyFilter::Hooks{[] { return true; }, [this] { return QApplication::focusWidget() == other; },
                                [this](const QString& code) { handler->handleBarcodeScan(code); }});
    qApp->installEventFilter(filter.get());
  }
  void TearDown() override {
    qApp->removeEventFilter(filter.get());
    // The clock is a member of the fixture, so the global pointer to it has to be cleared before
    // the fixture is destroyed.
    qv::setTimeSource(nullptr);
  }
  void press(int key, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(page.windowHandle(), &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(page.windowHandle(), &up);
  }
  // Takes digits only, since the key is found by its offset from Key_0. The clock moves after each
  // character, the last one included, so the next key already comes stepMs later.
  void type(const QString& digits, qint64 stepMs = 30) {
    for (QChar c : digits) {
      press(Qt::Key_0 + (c.unicode() - '0'), QString(c));
      clock.advance(stepMs);
    }
  }
  // Sends Return to the window and reports whether it was consumed, judged by no field having
  // emitted returnPressed since the counter was reset.
  bool enter() {
    returnsSeen = 0;
    QObject::connect(
        search, &QLineEdit::returnPressed, search, [this] { ++returnsSeen; }, Qt::UniqueConnection);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(page.windowHandle(), &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(page.windowHandle(), &up);
    return returnsSeen == 0;  // consumed: the field never saw it
  }

  qvtest::FakeTimeSource clock;
  QWidget page;
  QLineEdit* search = nullptr;
  QLineEdit* other = nullptr;
  std::unique_ptr<BarcodeScanHandler> handler;
  std::unique_ptr<BarcodeKeyFilter> filter;
  QList<QVariantMap> products{{{"id", "p1"}, {"name", "น้ำดื่ม"}, {"barcode", "8850"}},
                              {{"id", "p2"}, {"name", "ขนม"}, {"sku", "12345"}}};
  QList<QVariantMap> added;
  QStringList toasts;
  int beeps = 0;
  int returnsSeen = 0;
};

TEST_F(BarcodeInput, WedgeCodeAddsTheProductAndConsumesEnter) {
  type("8850");
  EXPECT_EQ(search->text(), "8850");  // the characters reach the field too
  EXPECT_TRUE(enter());
  ASSERT_EQ(added.size(), 1);
  EXPECT_EQ(added[0]["id"], "p1");
  EXPECT_EQ(toasts, QStringList{"ok:เพิ่ม น้ำดื่ม ลงตะกร้าแล้ว"});
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(search->text().isEmpty());
}

TEST_F(BarcodeInput, SingleCharacterIsNotACode) {
  type("8");
  EXPECT_FALSE(enter());
  EXPECT_TRUE(added.isEmpty());
  EXPECT_EQ(beeps, 0);
}

TEST_F(BarcodeInput, GapOverHalfASecondEmptiesTheBuffer) {
  type("885", 30);
  // With the 30 ms that type() added after the last digit, Enter comes 531 ms after it.
  clock.advance(501);
  EXPECT_FALSE(enter());
  EXPECT_TRUE(added.isEmpty());
  type("88", 100);
  clock.advance(390);
  type("50", 30);  // 490 ms between the second "8" and the "5": still one code
  EXPECT_TRUE(enter());
  EXPECT_EQ(added.size(), 1);
}

TEST_F(BarcodeInput, OtherFieldTypingIsNotCollected) {
  other->setFocus();
  qvtest::processEvents();
  type("8850");
  EXPECT_EQ(other->text(), "8850");
  EXPECT_FALSE(enter());
  EXPECT_TRUE(added.isEmpty());
}

TEST_F(BarcodeInput, RepeatGuardAndUnknownCode) {
  handler->handleBarcodeScan("8850");
  clock.advance(399);
  handler->handleBarcodeScan("8850");
  EXPECT_EQ(added.size(), 1);
  EXPECT_EQ(beeps, 1);
  // This is 400 ms after the first scan but 1 ms after the ignored one, so a dropped repeat does
  // not restart the guard.
  clock.advance(1);
  handler->handleBarcodeScan("8850");
  EXPECT_EQ(added.size(), 2);
  // The spaces are trimmed before the lookup, and this product is found by its sku because it has
  // no barcode.
  handler->handleBarcodeScan(" 12345 ");
  handler->handleBarcodeScan("8850");  // A, B, A: all handled
  EXPECT_EQ(added.size(), 4);
  EXPECT_EQ(added[2]["id"], "p2");
  handler->handleBarcodeScan("999");
  EXPECT_EQ(toasts.last(), "error:ไม่พบสินค้ารหัส: 999");
  // Four handled scans and the unknown code make five, so the beep does not depend on finding a
  // product.
  EXPECT_EQ(beeps, 5);
  handler->handleBarcodeScan("   ");
  EXPECT_EQ(beeps, 5);
}

}  // namespace
