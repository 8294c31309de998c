// The sync status dialog: its presenter over the real sync manager and local
// database (uploads to a scripted loopback server), and the dialog itself
// under the offscreen platform.
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "data/database_helper.h"
#include "session_fixture.h"
#include "data/sync/sync_status_modal.h"
#include "ui/app_icons.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"

using namespace qvtest;
using qv::PendingSyncInfo;
using qv::SyncManager;
using qv::SyncStatusPresenter;

namespace {

// Signs in for store "b1" and empties the queue, so that the bills seen by a test are those it
// adds itself.
class SyncStatusTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The sync state is static and outlives a test, so run flags, counts and retry times must not
    // leak into the next one.
    SyncManager::resetForTests();
    signIn(tokenExpiringIn(3600), "b1");
    db = qvtest::await(qv::DatabaseHelper::instance().database());
    qvtest::await(db->execute("DELETE FROM sync_queue"));
  }
  // Queues a payment with a plain INSERT. SyncManager::addToQueue() would start a run and could
  // send the bill before the test looks at it. The store is the signed-in "b1", as rows of another
  // store are not listed.
  void bill(const QString& orderId, double amount, int items = 1) {
    QVariantList list;
    // The item count of a bill is the length of this list; what the items contain plays no part.
    for (int i = 0; i < items; ++i) list << QVariantMap{{"id", QString::number(i)}};
    const QVariantMap payload{
        {"newOrderData",
         QVariantMap{
             {"id", orderId}, {"brand_id", "b1"}, {"table_label", "A1"}, {"created_at", "2026-01-05T03:07:00.000Z"}}},
        {"paiOrderData", QVariantMap{{"order_id", orderId}, {"total_amount", amount}, {"payment_method", "CASH"}}},
        {"itemsToSave", list}};
    qvtest::await(db->execute("INSERT INTO sync_queue (type, payload, status) VALUES ('PAYMENT', ?, 'pending')",
                              {QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson())}));
  }
  std::shared_ptr<qv::db::Database> db;
};

// The totals cover the bill of zero too: 100 + 50.5 + 0 gives 150.50, over three bills and not
// two.
TEST_F(SyncStatusTest, ThreeBillsOfOneHundredFiftyPointFiveAndZero) {
  bill("order-0001-aaaa", 100);
  bill("order-0002-bbbb", 50.5);
  bill("order-0003-cccc", 0, 3);
  SyncStatusPresenter p({});
  // A presenter counts as loading from its construction, before initState() has asked for
  // anything.
  EXPECT_TRUE(p.loading());
  p.initState();
  ASSERT_TRUE(waitUntil([&] { return !p.loading(); }));
  ASSERT_EQ(p.items().size(), 3);
  EXPECT_EQ(p.body(), SyncStatusPresenter::Body::Pending);
  EXPECT_EQ(p.summaryCountText(), "รอซิงค์ 3 บิล");
  EXPECT_EQ(p.totalText(), "ยอดรวม ฿150.50");
  EXPECT_EQ(p.mainButtonText(), "ซิงค์ทันที (3 บิล)");
  EXPECT_EQ(p.statusText(), "มี 3 รายการที่ยังไม่ได้ซิงค์");
  EXPECT_EQ(SyncStatusPresenter::amountText(p.items()[1].amount), "฿50.50");
  // Computed from the same UTC instant as in bill(), so the test passes whatever the time zone of
  // the machine.
  const QString time =
      QDateTime::fromString("2026-01-05T03:07:00.000Z", Qt::ISODateWithMs).toLocalTime().toString("HH:mm");
  // The id is cut to its first eight characters, so "order-0003-cccc" is shown as "order-00".
  EXPECT_EQ(SyncStatusPresenter::idLine(p.items()[2]), "#order-00 • " + time + " น. (3 รายการ)");
}

TEST(SyncStatusTexts, ShortIdsAreShownWholeAndTheEmptyStateHasItsTexts) {
  const QDateTime at(QDate(2026, 1, 5), QTime(9, 5), Qt::LocalTime);
  EXPECT_EQ(SyncStatusPresenter::idLine(PendingSyncInfo("ab12", 1, "A1", "CASH", 2, at)),
            "#ab12 • 09:05 น. (2 รายการ)");
  EXPECT_EQ(SyncStatusPresenter::idLine(PendingSyncInfo("-", 1, "A1", "CASH", 1, at)), "#- • 09:05 น. (1 รายการ)");
  // Exactly eight characters is the limit that is not cut; the nine compared here are those and
  // the "#".
  EXPECT_EQ(SyncStatusPresenter::idLine(PendingSyncInfo("12345678", 1, "A1", "CASH", 1, at)).left(9), "#12345678");
  // This presenter is not started, so its item list is empty and it gives the texts of the empty
  // state.
  SyncStatusPresenter p({});
  EXPECT_EQ(p.statusText(), "ข้อมูลทั้งหมดตรงกับ Cloud แล้ว");
  EXPECT_EQ(p.mainButtonText(), "ตรวจสอบอีกครั้ง");
  EXPECT_EQ(p.progressLine(), "กำลังส่งข้อมูลขึ้นระบบ Cloud...");
}

// The two events share one delay of 200 ms, which the second starts afresh. With the first event
// at 0 ms and the second at 100 ms, nothing has happened at 299 ms, and one reload with one
// callback follows at 300 ms.
TEST_F(SyncStatusTest, TwoSuccessEventsOneHundredMsApartGiveOneReloadAndOneCallback) {
  int callbacks = 0;
  SyncStatusPresenter p([&] { ++callbacks; });
  p.initState();
  ASSERT_TRUE(waitUntil([&] { return !p.loading(); }));
  const int loads = p.loadCount();
  SyncManager::notifySyncSuccess();
  clock.advance(100);
  SyncManager::notifySyncSuccess();
  // 299 ms after the first event: a delay counted from that one would have run out already.
  clock.advance(199);
  EXPECT_EQ(callbacks, 0);
  clock.advance(1);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(p.loadCount(), loads + 1);
  clock.advance(1000);
  EXPECT_EQ(callbacks, 1);
  // After closing, events do nothing.
  p.dispose();
  SyncManager::notifySyncSuccess();
  clock.advance(1000);
  EXPECT_EQ(callbacks, 1);
}

TEST_F(SyncStatusTest, UploadShowsProgressThenTheSuccessToastAndCallsBack) {
  bill("o1", 10);
  bill("o2", 20);
  server.reply("/api/pos/sync", ScriptedReply::json(200, {{"success", true}}));
  int callbacks = 0;
  QStringList toasts, progress;
  SyncStatusPresenter p([&] { ++callbacks; });
  p.setToaster([&](SyncStatusPresenter::ToastKind, const QString& t) { toasts << t; });
  // The signal also fires for changes that leave the progress text as it is, so repeats in a row
  // are dropped.
  QObject::connect(&p, &SyncStatusPresenter::changed, [&] {
    if (progress.isEmpty() || progress.last() != p.progressText()) progress << p.progressText();
  });
  p.initState();
  ASSERT_TRUE(waitUntil([&] { return !p.loading(); }));
  qvtest::await(p.triggerSync());
  EXPECT_TRUE(p.items().isEmpty());
  EXPECT_FALSE(p.syncing());
  EXPECT_EQ(toasts, QStringList{"ซิงค์ข้อมูลขึ้น Cloud สำเร็จครบถ้วนแล้ว!"});
  // This one comes straight from triggerSync(). The success event of the run is still held back,
  // as the clock has not moved.
  EXPECT_EQ(callbacks, 1);
  EXPECT_TRUE(progress.contains("กำลังเชื่อมต่อและส่งข้อมูลขึ้น Cloud..."));
  EXPECT_TRUE(progress.contains("กำลังส่งข้อมูล (1/2 รายการ)..."));
  EXPECT_TRUE(progress.contains("กำลังส่งข้อมูล (2/2 รายการ)..."));
  clock.advance(200);  // the success event, once more through the debounce
  EXPECT_EQ(callbacks, 2);
}

// A refused upload keeps the bill in the list, so the user can try again, and does not tell the
// caller of a success.
TEST_F(SyncStatusTest, FailedUploadKeepsTheItemsAndShowsTheErrorToast) {
  bill("o1", 10);
  server.reply("/api/pos/sync", ScriptedReply::json(409, {{"error", "conflict"}}));
  QStringList toasts;
  int callbacks = 0;
  SyncStatusPresenter p([&] { ++callbacks; });
  p.setToaster([&](SyncStatusPresenter::ToastKind k, const QString& t) {
    EXPECT_EQ(k, SyncStatusPresenter::ToastKind::Error);
    toasts << t;
  });
  p.initState();
  ASSERT_TRUE(waitUntil([&] { return !p.loading(); }));
  qvtest::await(p.triggerSync());
  EXPECT_EQ(p.items().size(), 1);
  EXPECT_EQ(toasts, QStringList{"ซิงค์ข้อมูลไม่สำเร็จ กรุณาตรวจสอบอินเทอร์เน็ตแล้วลองใหม่"});
  EXPECT_EQ(callbacks, 0);
}

TEST_F(SyncStatusTest, ClosingTheDialogDuringASyncGivesNoToastAndNoCallback) {
  bill("o1", 10);
  // Holds the request open until releaseHeld(), which keeps the dialog in its syncing state for as
  // long as the test needs.
  server.reply("/api/pos/sync", ScriptedReply::noAnswer());
  QWidget window;
  window.resize(1000, 800);
  window.show();
  int callbacks = 0;
  // The task finishes when the dialog closes, so it is kept and awaited after the click on the
  // close icon.
  auto shown = qv::SyncStatusModal::show(&window, [&] { ++callbacks; });
  qv::SyncStatusModal* modal = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    modal = window.findChild<qv::SyncStatusModal*>();
    return modal && !modal->presenter()->loading();
  }));
  QStringList toasts;
  modal->presenter()->setToaster([&](SyncStatusPresenter::ToastKind, const QString& t) { toasts << t; });
  // The modal rebuilds on a queued call after the load: wait for the button
  // of the loaded state (the one built while loading goes at that rebuild).
  QPushButton* main = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    // A replaced button waits for its deferred delete. Until that has been handled two children
    // can have the name "mainButton", and the check for exactly one would not pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto buttons = modal->findChildren<QPushButton*>("mainButton");
    main = buttons.size() == 1 ? buttons.first() : nullptr;
    return main && main->text() == "ซิงค์ทันที (1 บิล)";
  }));
  main->click();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  processEvents();
  modal = window.findChild<qv::SyncStatusModal*>();
  ASSERT_TRUE(modal);
  // While an upload runs the close button is disabled, but the icon in the corner still closes the
  // dialog.
  EXPECT_FALSE(modal->findChild<QPushButton*>("closeButton")->isEnabled());
  EXPECT_EQ(modal->findChild<QPushButton*>("mainButton")->text(), "กำลังซิงค์...");
  grab(&window, "sync_status_modal_syncing");
  modal->findChild<QToolButton*>("closeIcon")->click();
  qvtest::await(std::move(shown));
  // The answer arrives after the dialog has closed. The run belongs to SyncManager and goes on
  // without it.
  server.releaseHeld(ScriptedReply::json(200, {{"success", true}}));
  ASSERT_TRUE(waitUntil([] { return !SyncManager::isRunActive(); }));
  // Well past the 200 ms delay for success events, so a callback still on its way would have shown
  // up.
  clock.advance(1000);
  processEvents();
  EXPECT_TRUE(toasts.isEmpty());
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(qvtest::await(SyncManager::updatePendingCount()), 0);  // the upload itself finished
}

// The main button's icon: a sync mark with bills, a refresh mark without,
// none while an upload runs; the spinner of an upload turns.
TEST_F(SyncStatusTest, SpinnersTurnAndTheMainButtonCarriesItsIcon) {
  bill("o1", 10);
  server.reply("/api/pos/sync", ScriptedReply::noAnswer());
  QWidget window;
  window.resize(1000, 800);
  window.show();
  auto shown = qv::SyncStatusModal::show(&window, {});
  qv::SyncStatusModal* modal = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    modal = window.findChild<qv::SyncStatusModal*>();
    return modal && !modal->presenter()->loading();
  }));
  // Looks the button up anew on each call, because a rebuild of the dialog replaces it and a kept
  // pointer would dangle. Gives null while the old and the new one both exist.
  const auto mainButton = [&]() -> QPushButton* {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto buttons = modal->findChildren<QPushButton*>("mainButton");
    return buttons.size() == 1 ? buttons.first() : nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return mainButton() && mainButton()->text() == "ซิงค์ทันที (1 บิล)"; }));
  EXPECT_EQ(mainButton()->property("glyph").toInt(), int(qv::ui::Glyph::Sync));
  ASSERT_FALSE(mainButton()->icon().isNull());
  // The icon is drawn: white strokes at the left of the label on the dark fill.
  const QImage face = mainButton()->grab().toImage();
  int white = 0;
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width() / 2; ++x)
      if (face.pixelColor(x, y).lightness() > 200 && face.pixelColor(x, y).alpha() == 255) ++white;
  // A button can hold an icon and still paint nothing, so the pixels are counted and not just the
  // icon checked.
  EXPECT_GT(white, 10);

  mainButton()->click();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  processEvents();
  ASSERT_TRUE(waitUntil([&] { return mainButton() && mainButton()->text() == "กำลังซิงค์..."; }));
  EXPECT_TRUE(mainButton()->icon().isNull());
  auto* spinner = modal->findChild<qv::ui::ProgressRing*>("headerSpinner");
  ASSERT_NE(spinner, nullptr);
  ASSERT_TRUE(spinner->isTurning());
  const double before = spinner->angle();
  const QImage first = spinner->grab().toImage();
  clock.advance(250);
  // A quarter turn in 250 ms, give or take 20 degrees. Adding 360 before fmod handles the wrap:
  // from 300 to 30 degrees is -270, which becomes 90.
  EXPECT_NEAR(std::fmod(spinner->angle() - before + 360.0, 360.0), 90, 20);
  // The angle alone does not prove that the ring is repainted; two different pictures do.
  EXPECT_NE(spinner->grab().toImage(), first);
  grab(&window, "sync_status_modal_syncing_spinner");

  server.releaseHeld(ScriptedReply::json(200, {{"success", true}}));
  // The sent bill has left the list, so the button offers another check and its mark changes to
  // refresh.
  ASSERT_TRUE(waitUntil([&] { return mainButton() && mainButton()->text() == "ตรวจสอบอีกครั้ง"; }));
  EXPECT_EQ(mainButton()->property("glyph").toInt(), int(qv::ui::Glyph::Refresh));
  EXPECT_FALSE(mainButton()->icon().isNull());
  modal->findChild<QPushButton*>("closeButton")->click();
  qvtest::await(std::move(shown));
}

// The dialog's frame is as high as its content asks for (the window is
// tall enough that no cap applies), so no block of the body is squashed.
int expectFrameFitsContent(qv::SyncStatusModal* modal) {
  auto* rm = qv::ui::ResponsiveModal::of(modal);
  EXPECT_TRUE(rm);
  // EXPECT_TRUE does not end the function, so this return keeps a missing frame from being
  // dereferenced.
  if (!rm) return 0;
  const QWidget* frame = rm->frame();
  // With wrapped text the height depends on the width, so it is asked for at the frame's real
  // width.
  const int want = modal->hasHeightForWidth() ? modal->heightForWidth(frame->width()) : modal->sizeHint().height();
  EXPECT_EQ(frame->height(), want);
  EXPECT_EQ(modal->height(), frame->height());
  if (auto* scroll = modal->findChild<QScrollArea*>()) {
    // The list shows every bill row that fits in its 200 px without a scroll.
    const int list = scroll->widget()->sizeHint().height();
    // A list 120 px high must be shown whole, while one of 300 px needs at least 200 px and may
    // scroll.
    EXPECT_GE(scroll->height(), std::min(list, 200));
  }
  return frame->height();
}

// Takes the open dialog from empty to three bills and back, measuring the frame in each state.
TEST_F(SyncStatusTest, FrameGrowsWhenTheContentDoes) {
  QWidget window;
  window.resize(1000, 800);
  window.show();
  auto shown = qv::SyncStatusModal::show(&window, {});
  qv::SyncStatusModal* modal = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    modal = window.findChild<qv::SyncStatusModal*>();
    return modal && !modal->presenter()->loading();
  }));
  processEvents();
  ASSERT_EQ(modal->findChild<QPushButton*>("mainButton")->text(), "ตรวจสอบอีกครั้ง");
  const int emptyHeight = expectFrameFitsContent(modal);

  // Bills arrive while the dialog is open; an upload elsewhere announces them.
  bill("order-0001-aaaa", 100);
  bill("order-0002-bbbb", 50.5);
  bill("order-0003-cccc", 20, 2);
  SyncManager::notifySyncSuccess();
  // Runs out the 200 ms delay for success events; the reload does not begin before that.
  clock.advance(200);
  ASSERT_TRUE(waitUntil([&] { return modal->presenter()->items().size() == 3 && !modal->presenter()->loading(); }));
  processEvents();
  EXPECT_EQ(modal->findChildren<QWidget*>("billRow").size(), 3);
  const int pendingHeight = expectFrameFitsContent(modal);
  EXPECT_GT(pendingHeight, emptyHeight);
  grab(&window, "sync_status_modal_grown");

  // And shrinks again when they are gone.
  qvtest::await(db->execute("DELETE FROM sync_queue"));
  // Reloads directly and not through an event, so there is no delay to run out.
  qvtest::await(modal->presenter()->loadData());
  ASSERT_TRUE(modal->presenter()->items().isEmpty());
  processEvents();
  // The exact first height must come back, so no space may be left over from the removed rows.
  EXPECT_EQ(expectFrameFitsContent(modal), emptyHeight);
  modal->findChild<QPushButton*>("closeButton")->click();
  qvtest::await(std::move(shown));
}

TEST_F(SyncStatusTest, DialogShowsTheBillsAndTheEmptyState) {
  bill("order-0001-aaaa", 100);
  // Makes sure that the manager lists the bill, so a failure further down points to the dialog.
  ASSERT_EQ(qvtest::await(SyncManager::getPendingSyncDetails()).size(), 1);
  QWidget window;
  window.resize(1000, 800);
  window.show();
  auto shown = qv::SyncStatusModal::show(&window, {});
  qv::SyncStatusModal* modal = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    modal = window.findChild<qv::SyncStatusModal*>();
    return modal && !modal->presenter()->loading();
  }));
  processEvents();
  EXPECT_EQ(modal->findChild<QLabel*>("summaryTotal")->text(), "ยอดรวม ฿100.00");
  EXPECT_EQ(modal->findChild<QLabel*>("statusLine")->text(), "มี 1 รายการที่ยังไม่ได้ซิงค์");
  EXPECT_LE(modal->width(), 440);
  expectFrameFitsContent(modal);
  grab(&window, "sync_status_modal_pending");
  // The open dialog is not told of this; the second dialog below has to read the empty queue for
  // itself.
  qvtest::await(db->execute("DELETE FROM sync_queue"));
  modal->findChild<QPushButton*>("closeButton")->click();
  qvtest::await(std::move(shown));

  auto again = qv::SyncStatusModal::show(&window, {});
  ASSERT_TRUE(waitUntil([&] {
    modal = window.findChild<qv::SyncStatusModal*>();
    return modal && !modal->presenter()->loading();
  }));
  // The dialog rebuilds on a queued call after loading, so its widgets are read once that has run.
  processEvents();
  EXPECT_EQ(modal->findChild<QPushButton*>("mainButton")->text(), "ตรวจสอบอีกครั้ง");
  expectFrameFitsContent(modal);
  grab(&window, "sync_status_modal_empty");
  modal->findChild<QPushButton*>("closeButton")->click();
  qvtest::await(std::move(again));
}

}  // namespace
