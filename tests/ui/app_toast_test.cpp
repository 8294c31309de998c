/*
 * Checks how toast messages are cleaned, reported, shown and timed. The table test runs messages
 * through the sanitiser alone and compares both the resulting text and what reached the error
 * reporter. The widget tests show toasts on a real window under a fake clock, so lifetimes are
 * stepped by the millisecond instead of waited for. The reporter, log filter, global host and Qt
 * message handler are shared by the whole program, so each test that sets one must put it back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/app_toast.h"
#include "ui/overlay_host.h"

using qv::ui::OverlayHost;

namespace {

// The four replacement texts are spelled out here, so a change of wording in the sanitiser fails
// these tests.
const QString kConnection = QStringLiteral("การเชื่อมต่อขัดข้อง กรุณาตรวจสอบอินเทอร์เน็ต");
const QString kTimeout = QStringLiteral("การเชื่อมต่อใช้เวลานานเกินไป กรุณาลองใหม่อีกครั้ง");
const QString kUpload = QStringLiteral("อัปโหลดรูปภาพไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
const QString kGeneric = QStringLiteral("เกิดข้อผิดพลาดในการทำรายการ กรุณาลองใหม่อีกครั้ง");

// Collects the raw messages reported while it lives and checks the screen name, extra data and
// trace of each report.
struct Reports {
  QStringList raw;
  Reports() {
    AppToast::setErrorReporter(
        [this](const QString& error, const QString& trace, const QString& screen, const QVariantMap& extra) {
          EXPECT_EQ(screen, "AppToast_AutoCapture");
          EXPECT_EQ(extra.value("raw_toast_message").toString(), error);
          EXPECT_FALSE(trace.isEmpty());
          raw << error;
        });
  }
  // The installed callback points at this object, so it must be removed before raw is destroyed.
  ~Reports() { AppToast::setErrorReporter({}); }
};

TEST(AppToastSanitize, Table) {
  struct Case {
    QString in;
    bool problem;  // an error or warning toast
    QString out;
    bool reported;
  };
  // Each row gives the input, whether it is an error or warning, the expected text and whether a
  // report is due. Plain wording such as "connection refused" passes through, while the same words
  // behind SocketException are replaced and reported.
  const Case cases[] = {
      {.in = "Exception: Exception: บันทึกไม่ได้", .problem = true, .out = "บันทึกไม่ได้", .reported = false},
      {.in = "connection refused", .problem = true, .out = "connection refused", .reported = false},
      {.in = "SocketException: Connection refused (OS Error: errno = 111)",
       .problem = true,
       .out = kConnection,
       .reported = true},
      {.in = "ClientException: Connection closed before full header was received",
       .problem = true,
       .out = kConnection,
       .reported = true},
      {.in = "TimeoutException after 0:00:10: Future not completed",
       .problem = true,
       .out = kTimeout,
       .reported = true},
      {.in = "PostgrestException: null value in column \"name\" violates not-null constraint",
       .problem = true,
       .out = kGeneric,
       .reported = true},
      {.in = "ครับนาย! เพิ่มสินค้าแล้ว", .problem = false, .out = "เพิ่มสินค้าแล้ว", .reported = false},
      {.in = "  ขอรับกระผม บันทึกแล้ว  ", .problem = false, .out = "บันทึกแล้ว", .reported = false},
      {.in = "บันทึก Burger2 แล้ว", .problem = false, .out = "บันทึก Burger2 แล้ว", .reported = false},
      // A success never has its text replaced, whatever it names.
      {.in = "เพิ่ม Super R2 แล้ว", .problem = false, .out = "เพิ่ม Super R2 แล้ว", .reported = false},
      // The short keywords count only as whole words.
      {.in = "อัปเดตสินค้า Burger2 ไม่สำเร็จ", .problem = true, .out = "อัปเดตสินค้า Burger2 ไม่สำเร็จ", .reported = false},
      {.in = "Upload to R2 failed: 403", .problem = true, .out = kUpload, .reported = true},
      {.in = "invalid input syntax for type uuid", .problem = true, .out = kGeneric, .reported = true},
      {.in = "", .problem = true, .out = "", .reported = false},
      {.in = "   ", .problem = true, .out = "", .reported = false},
  };
  // A fresh collector for each row keeps reports from leaking into the next. A reported row must
  // give exactly one report holding the untouched input, the others none.
  for (const Case& c : cases) {
    Reports reports;
    EXPECT_EQ(AppToast::sanitizeMessage(c.in, c.problem), c.out) << c.in.toStdString();
    EXPECT_EQ(reports.raw, c.reported ? QStringList{c.in} : QStringList{}) << c.in.toStdString();
  }
}

// An exception thrown by the reporter must not escape the sanitiser, which still has to return the
// generic text.
TEST(AppToastSanitize, ReporterFailureIsSwallowed) {
  AppToast::setErrorReporter([](const QString&, const QString&, const QString&, const QVariantMap&) {
    throw std::runtime_error("logger down");
  });
  EXPECT_EQ(AppToast::sanitizeMessage("sqlite error 5: database is locked"), kGeneric);
  AppToast::setErrorReporter({});
}

// The fake time scope is declared before the window, so the window is destroyed first, while fake
// time is still in force.
class AppToastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    host = OverlayHost::install(&window);
    window.show();
    qvtest::processEvents();
  }
  void TearDown() override {
    AppToast::hide();
    qvtest::processEvents();
  }
  // Reads the text from the card's accessible name; empty when no toast is up.
  QString shownText() const {
    QWidget* card = AppToast::current();
    return card ? card->accessibleName() : QString();
  }
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  QWidget window;
  OverlayHost* host = nullptr;
};

TEST_F(AppToastTest, SecondToastReplacesFirstAndKeepsItsFullTime) {
  AppToast::success(&window, "first");
  // A guarded pointer, because the replaced card may be deleted while events are processed; it
  // then reads null instead of dangling.
  QPointer<QWidget> first = AppToast::current();
  ASSERT_TRUE(first);
  clock.advance(1500);
  AppToast::error(&window, "second");
  qvtest::processEvents();
  EXPECT_TRUE(first.isNull() || !first->isVisible());
  EXPECT_EQ(shownText(), "second");
  // Past the first toast's end: the second stays.
  clock.advance(2299);
  EXPECT_EQ(shownText(), "second");
  // The second toast began at 1500 ms, was still up at 3799 and goes at 3800, so it gets 2300 ms
  // counted from its own start.
  clock.advance(1);
  EXPECT_EQ(AppToast::current(), nullptr);
}

TEST_F(AppToastTest, TapHidesAndNoTimerFiresAfter) {
  AppToast::info(&window, "tap me");
  QWidget* card = AppToast::current();
  ASSERT_NE(card, nullptr);
  clock.advance(300);  // entrance done
  // The card sits 64 below the top, centred.
  const QRect onWindow(card->mapTo(&window, QPoint(0, 0)), card->size());
  EXPECT_NEAR(onWindow.center().x(), 400, 2);
  EXPECT_LE(onWindow.top(), 64);
  EXPECT_GT(onWindow.bottom(), 64);
  QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
  EXPECT_EQ(AppToast::current(), nullptr);
  qvtest::processEvents();
  // No timer of the dismissed toast may stay queued, since it could fire into a later one.
  EXPECT_EQ(clock.pendingCount(), 0);
  // A new toast later lives its own time and is not cut short.
  clock.advance(1000);
  AppToast::success(&window, "next");
  // This is 2700 ms after the first toast appeared (300 + 1000 + 1400) but only 1400 ms into the
  // new one.
  clock.advance(1400);
  EXPECT_EQ(shownText(), "next");
}

// The debug lines written while it lives.
class DebugLines {
 public:
  // Qt takes a plain function pointer as handler, so the lambda cannot capture and finds the
  // object through active(). That allows one instance at a time, and messages are not passed on to
  // the previous handler.
  DebugLines() {
    active() = this;
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      if (active()) active()->lines << text;
    });
  }
  ~DebugLines() {
    // The old handler returns before the pointer is cleared, so no message is swallowed in
    // between.
    qInstallMessageHandler(previous_);
    active() = nullptr;
  }
  QStringList lines;

 private:
  static DebugLines*& active() {
    static DebugLines* a = nullptr;
    return a;
  }
  QtMessageHandler previous_;
};

TEST_F(AppToastTest, WithoutHostWritesDebugLineAndShowsNothing) {
  QWidget lonely;
  // Neither this widget's window nor any global or active window has a host.
  delete host;
  host = nullptr;
  DebugLines debug;
  AppToast::warning(&lonely, "SocketException: nowhere");
  // The raw message, not its sanitised form, and no card anywhere.
  EXPECT_EQ(
      debug.lines,
      QStringList{QStringLiteral("[AppToast] Unable to resolve OverlayState to show toast: SocketException: nowhere")});
  EXPECT_EQ(AppToast::current(), nullptr);
  const QWidgetList all = QApplication::allWidgets();
  // Searches every widget by object name, which would also find a card that current() does not
  // know of.
  EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](QWidget* w) { return w->objectName() == "app_toast"; }));
}

// With a log filter (the program installs the error logger's redaction) the
// line carries the filtered message.
TEST_F(AppToastTest, TheDebugLineGoesThroughTheLogFilter) {
  QWidget lonely;
  delete host;
  host = nullptr;
  // Copies the message first because replace() edits in place and the argument is const.
  AppToast::setLogFilter([](const QString& m) { return QString(m).replace("secret-token", "[REDACTED]"); });
  DebugLines debug;
  AppToast::error(&lonely, "Bearer secret-token refused");
  AppToast::setLogFilter({});
  EXPECT_EQ(debug.lines, QStringList{QStringLiteral(
                             "[AppToast] Unable to resolve OverlayState to show toast: Bearer [REDACTED] refused")});
}

TEST_F(AppToastTest, NullContextUsesGlobalHostAndClicksPassBesideIt) {
  // With a null widget there is no window to search for a host, so the global one has to be set.
  OverlayHost::setGlobal(host);
  AppToast::warning(nullptr, "SocketException: connection refused");
  clock.advance(300);
  ASSERT_NE(AppToast::current(), nullptr);
  EXPECT_EQ(shownText(), kConnection);
  // Where the toast is not, the window below gets the click.
  EXPECT_EQ(window.childAt(QPoint(20, 500)), nullptr);
  EXPECT_EQ(window.childAt(AppToast::current()->geometry().center()), AppToast::current());
  qvtest::grab(&window, "app_toast_warning");
  AppToast::success(nullptr,
                    "บันทึกสินค้า \"ชาเย็นพิเศษ\" เรียบร้อยแล้ว ราคาใหม่มีผลทันทีที่หน้าขาย "
                    "และจะซิงค์ไปยังเครื่องอื่นในร้านเมื่อเชื่อมต่ออินเทอร์เน็ต ข้อความยาวเกินสองบรรทัด");
  clock.advance(300);
  qvtest::grab(&window, "app_toast_success_long");
  // The bound comes to 792, below the window's 800, so a long message may not widen the card past
  // the window.
  EXPECT_LE(AppToast::current()->width(), 800 - 36 + 28);
  // The host belongs to this test's window, so the global pointer must not outlive the test.
  OverlayHost::setGlobal(nullptr);
}

}  // namespace
