// The receipt history screen on the demo store's server: rows drawn as
// cards, the status chips, a tap that opens the bill in the completed
// receipt dialog through its one entry point, whose print button reprints it
// on the fake printer.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include "checkout/completed_receipt_dialog_state.h"
#include "checkout/receipt_preview.h"
#include "checkout/widgets/completed_receipt_modal.h"
#include "core/clock.h"
#include "data/database_helper.h"
#include "data/sync/sync_manager.h"
#include "printing/network_printer_transport.h"
#include "printing/print_fixtures.h"
#include "receipts/receipt_history_state.h"
#include "receipts/widgets/receipt_history_screen.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"
#include "ui/app_toast.h"
#include "ui/overlay_host.h"

using qv::receipts::ReceiptHistoryScreen;
using qvtest::LocalServer;

namespace {

using qvtest::newId;

// Drives the receipt history screen inside a real window against the local server, from bills paid
// over its API to the card, the dialog, the printer and the cancel. Each test pays its bills on a
// past day of its own, opens the screen on that day and waits for the cards, then clicks as a user
// would. A tap goes through the global opener, which the fixture replaces to note the slip before
// it shows the dialog. The opener, the overlay host and the printer port are global, so teardown
// must put them back before the window goes.
class HistoryScreen : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    window.resize(1280, 800);
    window.show();
    // Dialogs and toasts need a host, and it sits on this window so that the tests can find them
    // there.
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
    // The entry point as the checkout's install fills it, noting each bill.
    savedOpener = qv::checkout::receiptPreviewOpener();
    // The slip is noted before the request is moved into the dialog, as it could not be relied on
    // afterwards. The lambda holds this fixture's pointer, so it must not outlive the test.
    qv::checkout::receiptPreviewOpener() = [this](QWidget* context, qv::ReceiptRequest r) {
      opened << r.slip;
      qv::CompletedReceiptModal::show(context, std::move(r));
    };
  }
  // The opener goes back first because the replacement points into this object, and the overlay
  // pointer is cleared while the window still exists. The base class is torn down last, as the
  // setup ran it first.
  void TearDown() override {
    qv::checkout::receiptPreviewOpener() = savedOpener;
    qv::NetworkPrinterTransport::setPortForTests(0);
    qv::ui::OverlayHost::setGlobal(nullptr);
    OwnerOnServerTest::TearDown();
  }
  // Puts a paid walk-in bill with one item on the server, and cancels it with a second call if
  // asked. The default ids are made anew at every call, so two calls give two bills; a caller
  // passes its own when it must look the bill up later. A failed assertion here ends this helper,
  // not the test that called it.
  void pay(const QDateTime& at, double price, bool cancel, QString orderId = newId(), QString payId = newId()) {
    const QString brand = LocalServer::demoBrandId();
    // The server gets UTC, while callers think in local days and hours.
    const QString stamp = at.toUTC().toString(Qt::ISODateWithMs);
    const QJsonObject body{
        {"newOrderData", QJsonObject{{"id", orderId},
                                     {"brand_id", brand},
                                     {"status", "paid"},
                                     {"total_price", price},
                                     {"type", "walk_in"},
                                     {"created_at", stamp}}},
        {"itemsToSave",
         QJsonArray{QJsonObject{
             {"id", newId()}, {"order_id", orderId}, {"product_name", "มอคค่า"}, {"quantity", 1}, {"price", price}}}},
        {"paiOrderData", QJsonObject{{"id", payId},
                                     {"order_id", orderId},
                                     {"brand_id", brand},
                                     {"total_amount", price},
                                     {"payment_method", "PROMPTPAY"},
                                     {"created_at", stamp}}}};
    ASSERT_EQ(server->post("/api/pos/sync", body, token, brand).status, 200);
    // The cancel has to follow the payment, since it names an order that the first call creates.
    if (cancel) {
      ASSERT_EQ(
          server
              ->post("/api/pos/sync", QJsonObject{{"action", "cancel_order"}, {"orderId", orderId}, {"brandId", brand}},
                     token, brand)
              .status,
          200);
    }
  }
  // Pending events are handled first so that a click or a finished load has reached the widgets.
  // Cards that are hidden are left out, which makes the count the number a user would see; tests
  // also rely on the order, first card on top.
  QList<QPushButton*> cards() {
    qvtest::processEvents();
    QList<QPushButton*> out;
    for (auto* b : window.findChildren<QPushButton*>("history-row"))
      if (b->isVisibleTo(&window)) out << b;
    return out;
  }
  // Gives the first visible button of that name, or null when there is none; one that is hidden
  // under the same name is passed over.
  QPushButton* button(const QString& name) {
    qvtest::processEvents();
    for (auto* b : window.findChildren<QPushButton*>(name))
      if (b->isVisibleTo(&window)) return b;
    return nullptr;
  }

  QWidget window;
  qv::checkout::ReceiptPreviewOpener savedOpener;
  // Holds the slips themselves as handed to the opener, so a test can compare identity and not
  // just contents.
  QList<qv::ReceiptSlip> opened;
};

TEST_F(HistoryScreen, CardsFiltersAndAReprintOnThePrinter) {
  // The screen is opened on this one day, and the other tests use other days, so the count of two
  // below rests on the two bills paid here.
  const QDate day = qv::nowUtc().toLocalTime().date().addDays(-90);
  pay(QDateTime(day, QTime(9, 0)), 120.5, false);
  // This later bill is the cancelled one, which lets the order of the cards be told from their
  // cancelled property.
  pay(QDateTime(day, QTime(10, 0)), 80, true);

  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  // Both settings are needed before the print: the port leads the transport to the fake printer,
  // and the address is read under a key that ends in the brand's id.
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  qv::PreferenceStore::instance().setValue("printer_ip_" + LocalServer::demoBrandId(), "127.0.0.1");

  auto* screen = new ReceiptHistoryScreen(
      {std::nullopt, QString("custom"),
       qv::receipts::HistoryDateRange{QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 0))}},
      &window);
  screen->resize(900, 760);
  screen->show();
  ASSERT_TRUE(qvtest::waitUntil([&] { return cards().size() == 2; }, 60000));
  EXPECT_TRUE(cards().first()->property("cancelled").toBool());  // newest first
  EXPECT_FALSE(cards().last()->property("cancelled").toBool());

  QTest::mouseClick(button("history-status-cancelled"), Qt::LeftButton);
  // There is no waiting here, unlike after the load: the chips must filter the rows already held,
  // without another slow request.
  ASSERT_EQ(cards().size(), 1);
  EXPECT_TRUE(cards().first()->property("cancelled").toBool());
  QTest::mouseClick(button("history-status-completed"), Qt::LeftButton);
  ASSERT_EQ(cards().size(), 1);

  QTest::mouseClick(cards().first(), Qt::LeftButton);
  qv::CompletedReceiptDialog* dialog = nullptr;
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return (dialog = qv::CompletedReceiptModal::current(&window)) != nullptr; }, 5000));
  ASSERT_EQ(opened.size(), 1);
  // The addresses are compared, so the dialog must work on the very slip the opener was given, not
  // on a copy.
  EXPECT_EQ(&dialog->state()->slipData(), opened.first().get());
  EXPECT_TRUE(dialog->state()->canCancel());
  EXPECT_EQ(dialog->state()->slipData().value("brand_id").toString(), LocalServer::demoBrandId());
  // The preview loads in the background, and the print button is looked for only once it is there.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !dialog->state()->previewLoading; }, 20000));
  QPushButton* print = button("receipt-print");
  ASSERT_NE(print, nullptr);
  QTest::mouseClick(print, Qt::LeftButton);
  ASSERT_TRUE(printer.waitForJobs(1, 30000)) << printer.output().toStdString();
  // A job that arrives is not enough; it must also yield a picture.
  EXPECT_FALSE(printer.picture(1).isNull());
  delete screen;
}

TEST_F(HistoryScreen, ACancelledBillOpensWithoutCancel) {
  const QDate day = qv::nowUtc().toLocalTime().date().addDays(-95);
  // Paid and then cancelled, so the server holds it as cancelled before the screen loads.
  pay(QDateTime(day, QTime(9, 0)), 55, true);
  auto* screen = new ReceiptHistoryScreen(
      {std::nullopt, QString("custom"),
       qv::receipts::HistoryDateRange{QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(23, 0))}},
      &window);
  screen->show();
  ASSERT_TRUE(qvtest::waitUntil([&] { return cards().size() == 1; }, 60000));
  QTest::mouseClick(cards().first(), Qt::LeftButton);
  qv::CompletedReceiptDialog* dialog = nullptr;
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return (dialog = qv::CompletedReceiptModal::current(&window)) != nullptr; }, 5000));
  // The dialog must know from the row alone that there is nothing left to cancel, and must still
  // show the bill as cancelled.
  EXPECT_FALSE(dialog->state()->canCancel());
  EXPECT_TRUE(dialog->state()->isCancelled());
  delete screen;
}

// A cancel from the bill's dialog, for each kind of answer: only no answer
// or a server in trouble is stored for later; a refusal is told as one and
// leaves the bill as it was, here and on the server (it was once queued and
// toasted as stored for later).
TEST_F(HistoryScreen, ACancelIsToldAsTheServerAnsweredIt) {
  const QString queuedText = "บันทึกการยกเลิกใบเสร็จแล้ว (จะซิงค์เมื่อออนไลน์)";
  // One row for each answer, with what the user sees (toast, dialog closed or not) and what is
  // left behind (queue entries, status here, status on the server). In a queued case the two
  // statuses differ: cancelled here, still paid there.
  struct Case {
    const char* what;
    int fault;  // the status the cancel and the queue's run after it get; 0: none; -1: the server is down
    QString toast;
    bool closed;
    int queued;
    const char* local;
    const char* onServer;
  };
  // The 409 here is a plain refusal, as its toast with the code shows, and not an "already
  // cancelled".
  const Case cases[] = {
      {"200", 0, "ยกเลิกใบเสร็จและปรับปรุงยอดขายเรียบร้อยแล้ว", true, 0, "cancelled", "cancelled"},
      {"500", 500, queuedText, true, 1, "cancelled", "paid"},
      {"404", 404, "ยกเลิกใบเสร็จไม่สำเร็จ: ไม่พบบิลนี้ในระบบ", false, 0, "paid", "paid"},
      {"409", 409, "ยกเลิกใบเสร็จไม่สำเร็จ: ระบบไม่รับการยกเลิกบิลนี้ (รหัส 409)", false, 0, "paid", "paid"},
      {"no answer", -1, queuedText, true, 1, "cancelled", "paid"},
  };
  // The queue stays as the cancel left it: no run sends it meanwhile.
  qv::receipts::ReceiptHistoryState::setSyncRunner([]() -> QCoro::Task<> { co_return; });
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  int day = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!server->isRunning()) ASSERT_TRUE(server->start());
    // Entries left by the round before would be counted again below.
    qvtest::await(db->execute("DELETE FROM sync_queue"));
    // The counter goes up before use, so the rounds take days 101 to 105 back and each list holds
    // a single bill.
    const QDate date = qv::nowUtc().toLocalTime().date().addDays(-(++day));
    const QString orderId = newId(), payId = newId();
    // The payment posts to the same path that the fault is set on later, so it has to come before
    // the fault.
    pay(QDateTime(date, QTime(9, 0)), 64, false, orderId, payId);
    // The same bill held on this device.
    qvtest::await(db->execute("INSERT INTO orders(id, brand_id, status, created_at) VALUES(?,?,?,?)",
                              {orderId, LocalServer::demoBrandId(), "paid",
                               QDateTime(date, QTime(9, 0)).toUTC().toString(Qt::ISODateWithMs)}));
    // A cancel carried out on this device removes this payment row, and a refused one leaves it;
    // the check near the end of the round looks for it.
    qvtest::await(db->execute("INSERT INTO pai_orders(id, order_id, brand_id, total_amount) VALUES(?,?,?,?)",
                              {payId, orderId, LocalServer::demoBrandId(), 64}));

    auto* screen = new ReceiptHistoryScreen(
        {std::nullopt, QString("custom"),
         qv::receipts::HistoryDateRange{QDateTime(date, QTime(0, 0)), QDateTime(date, QTime(23, 0))}},
        &window);
    screen->resize(900, 760);
    screen->show();
    ASSERT_TRUE(qvtest::waitUntil([&] { return cards().size() == 1; }, 60000));
    QTest::mouseClick(cards().first(), Qt::LeftButton);
    qv::CompletedReceiptDialog* dialog = nullptr;
    ASSERT_TRUE(
        qvtest::waitUntil([&] { return (dialog = qv::CompletedReceiptModal::current(&window)) != nullptr; }, 5000));
    // Set only once the bill is open, so that loading is not disturbed. A case that ends in the
    // queue gets the fault twice, for the cancel and for one more try; a refusal needs it once.
    if (c.fault > 0) ASSERT_TRUE(server->setFault("POST", "/api/pos/sync", c.fault, c.queued ? 2 : 1));
    if (c.fault < 0) server->stop();
    // Clears any toast of an earlier round, so the one read below comes from this cancel.
    AppToast::hide();
    // The cancel is called on the dialog's state directly, with a long limit because a server that
    // is down may take time to be noticed.
    qvtest::await(dialog->state()->runCancel("คิดเงินผิด"), 90000);
    const QWidget* toast = AppToast::current();
    // No toast at all gives an empty name, which matches none of the cases and so fails.
    EXPECT_EQ(toast ? toast->accessibleName() : QString(), c.toast);
    // A queued entry is tried at once in the background.
    ASSERT_TRUE(qvtest::waitUntil([] { return !qv::SyncManager::isRunActive(); }, 60000));
    // For a refusal the wait is expected to run out: the dialog must still be open after the full
    // five seconds.
    EXPECT_EQ(qvtest::waitUntil([&] { return qv::CompletedReceiptModal::current(&window) == nullptr; }, 5000),
              c.closed);
    EXPECT_EQ(qvtest::await(db->query("SELECT COUNT(*) AS n FROM sync_queue WHERE status = 'pending'"))
                  .value(0)
                  .value("n")
                  .toInt(),
              c.queued);
    EXPECT_EQ(qvtest::await(db->query("SELECT status FROM orders WHERE id = ?", {orderId})).value(0).value("status"),
              c.local);
    // The row must be gone exactly when the order is cancelled here. Wrapping the expected word in
    // a QString compares the text, where two plain char pointers would compare addresses.
    EXPECT_EQ(qvtest::await(db->query("SELECT id FROM pai_orders WHERE id = ?", {payId})).isEmpty(),
              QString(c.local) == "cancelled");
    // After the case without a server it has to run again before its own record of the order can
    // be checked.
    if (!server->isRunning()) ASSERT_TRUE(server->start());
    EXPECT_EQ(server->scalar("SELECT status FROM orders WHERE id = ?", {orderId}).toString(), c.onServer);
    // A refused cancel leaves the dialog open, and it has to be closed before the next round looks
    // for a new one.
    if (qv::CompletedReceiptDialog* open = qv::CompletedReceiptModal::current(&window)) open->state()->close();
    ASSERT_TRUE(qvtest::waitUntil([&] { return qv::CompletedReceiptModal::current(&window) == nullptr; }, 5000));
    delete screen;
  }
  qv::receipts::ReceiptHistoryState::setSyncRunner({});
}

// The page uses its width up to 860 px, centred, and the window's width
// below that (it once kept the size of its contents, about 335 px).
TEST_F(HistoryScreen, ThePageIsAsWideAsItsWindowAllowsUpTo860) {
  auto* screen = new ReceiptHistoryScreen({}, &window);
  // At 1280 the page stops at 860; at 700 it takes all but 24 px, which leaves 676, or 12 px on
  // each side.
  for (const auto& [windowWidth, pageWidth] : {std::pair{1280, 860}, std::pair{700, 700 - 24}}) {
    screen->resize(windowWidth, 760);
    screen->show();
    qvtest::processEvents();
    auto* page = screen->findChild<QWidget*>("history-page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width(), pageWidth) << windowWidth;
    // The one pixel allows for QRect, whose centre rounds down at even widths: a page of 860
    // starting at 210 has its centre at 639, not 640.
    EXPECT_NEAR(page->geometry().center().x(), windowWidth / 2, 1) << windowWidth;
  }
  // The screen starts loading by itself, and the test lets that end before it deletes the screen.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->isLoading; }, 60000));
  delete screen;
}

// Without the server the list says that there is no connection; the small
// loading card alone draws no text and looked like a load without end.
TEST_F(HistoryScreen, WithoutTheServerTheListSaysThereIsNoConnection) {
  // Stopped before the screen is made, so that its very first load fails.
  server->stop();
  auto* screen = new ReceiptHistoryScreen({}, &window);
  screen->resize(1000, 760);
  screen->show();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->errorMessage.isEmpty(); }, 60000));
  qvtest::processEvents();
  QLabel* note = nullptr;
  // The label may exist while hidden, so only a visible one counts.
  for (auto* l : screen->findChildren<QLabel*>("history-error-text"))
    if (l->isVisibleTo(&window)) note = l;
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), qv::receipts::ReceiptHistoryScreen::kOfflineText);
  // Being marked visible does not prove that it can be read: it also needs a height, and its
  // middle must lie inside the screen's area.
  EXPECT_GT(note->height(), 0);
  EXPECT_TRUE(screen->rect().contains(note->mapTo(screen, note->rect().center())));
  qvtest::grab(screen, "receipt_history_no_connection");
  // The next load that reaches the server leaves the error state.
  ASSERT_TRUE(server->start());
  QTest::mouseClick(button("history-refresh"), Qt::LeftButton);
  // Both conditions are needed, as an error that is cleared when a load begins would not show that
  // the load succeeded.
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return !screen->state()->isLoading && screen->state()->errorMessage.isEmpty(); }, 60000));
  qvtest::processEvents();
  // The label may stay in the widget tree after the recovery, but it must not be shown.
  for (auto* l : screen->findChildren<QLabel*>("history-error-text")) EXPECT_FALSE(l->isVisibleTo(&window));
  delete screen;
}

}  // namespace
