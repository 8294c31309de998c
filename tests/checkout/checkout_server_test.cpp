// The road of one sale against the local server: the POS screen open on the
// demo store, a bill on it, pay, the cash handed over, and the sale stored on
// this device with its sync entry at once, then on the server once; with the
// server down it waits in the queue; a failure after the local save leaves
// one payment and a cleared bill; a table bill paid on another device books
// nothing.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <gtest/gtest.h>

#include "cart/walk_in_bill.h"
#include "cart/walk_in_draft_store.h"
#include "checkout/pos_payment_extension.h"
#include "checkout/widgets/completed_receipt_modal.h"
#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "data/sync/sync_manager.h"
#include "pos/screen/pos_fixture.h"
#include "pos/widgets/pos_top_notification.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/local_server_test.h"

using qv::PosPaymentExtension;
using qvtest::LocalServer;

namespace {

class CheckoutOnServer : public qvtest::LocalServerTest {
 protected:
  static void SetUpTestSuite() {
    alerts::useSecureStoragePlugin();
    LocalServerTest::SetUpTestSuite();
  }
  void SetUp() override {
    if (!server->isRunning()) {
      ASSERT_TRUE(server->start());
    }
    f = std::make_unique<postest::PosFixture>();
    saved = PosPaymentExtension::seams();
    qv::SyncManager::resetForTests();
    const auto reply = server->loginReply(LocalServer::ownerEmail(), server->passwords().owner);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    qvtest::await(qv::StorageService::saveSession(reply.json.value("session").toObject().toVariantMap()));
    qvtest::await(qv::StorageService::saveBrandId(LocalServer::demoBrandId()));
    auto& s = PosPaymentExtension::seams();
    s.dialogs.cash = [this](QWidget*, int people, double payable) -> QCoro::Task<std::optional<double>> {
      cashAsked << payable;
      splitAsked << people;
      co_return cashAnswer ? std::optional<double>(cashAnswer(payable)) : std::nullopt;
    };
    s.dialogs.receipt = [this](QWidget* context, qv::ReceiptRequest r) {
      receipts << r.slip;
      if (receiptFails) throw std::runtime_error("the dialog could not be built");
      qv::CompletedReceiptModal::show(context, std::move(r));
    };
    qv::PosScreen* screen = f->open(LocalServer::demoBrandId());
    state = screen->sharedState();
    bool started = false;
    QObject::connect(state.get(), &qv::PosScreenState::startupFinished, [&] { started = true; });
    ASSERT_TRUE(advanceUntil([&] { return started; }));
  }
  void TearDown() override {
    qv::SyncManager::stopGlobalAutoSync();
    qvtest::waitUntil([] { return !qv::SyncManager::isRunActive(); }, 30000);
    qv::PaymentRepository::setSyncHandOff(nullptr);
    PosPaymentExtension::seams() = saved;
    state.reset();
    f.reset();
  }

  // Real I/O while the fake clock moves in small steps.
  void advance(qint64 ms, qint64 step = 50) {
    for (qint64 done = 0; done < ms; done += step) {
      qvtest::waitUntil([] { return false; }, 5);
      f->clock.advance(qMin(step, ms - done));
      qvtest::processEvents(2);
    }
  }
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 20'000) {
    for (qint64 t = 0; t < maxMs && !done(); t += 50) advance(50);
    return done();
  }

  QVariantMap product(int index) const {
    return server
        ->rows(
            "SELECT id, name, price, barcode FROM products WHERE brand_id = ? AND is_available = 1 "
            "ORDER BY sort_order, name",
            {LocalServer::demoBrandId()})
        .value(index);
  }
  // A product tap as the bill makes it: the line and its draft rows.
  void addLine(int productIndex) {
    const QVariantMap p = product(productIndex);
    qv::cart::WalkInBill bill{state->bill.cartLines, state->bill.cancelledCartLines, state->bill.walkInDraftOrderId};
    const QVariantMap price{{"final", p.value("price")}, {"original", p.value("price")}, {"discount", 0.0}};
    const qv::cart::AddResult r = qv::cart::addProductToWalkIn(bill, p, price);
    state->bill.cartLines = bill.cartLines;
    state->bill.walkInDraftOrderId = bill.walkInDraftOrderId;
    qv::cart::WalkInDraftStore store(LocalServer::demoBrandId());
    qvtest::await(store.persistWalkInCartItem(qv::cart::isoNowUtc(), r.draftOrderId, r.orderItemId, price, p,
                                              r.quantity, {}, state->bill.rawTotal()));
  }
  double payable() const { return state->bill.payableAmount(state->brandRecord, state->brandTaxId); }

  void pay() {
    auto press = PosPaymentExtension::onMainPaymentClick(state);
    qvtest::await(std::move(press), 60000);
  }
  QString run() {
    auto wrapped = []() -> QCoro::Task<QString> {
      try {
        qv::SyncManager manager(qv::DatabaseHelper::instance());
        auto job = manager.runSyncWorker([](int, int) {});
        co_await std::move(job);
        co_return QString();
      } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
      }
    };
    return qvtest::await(wrapped(), 120000);
  }
  qint64 local(const QString& sql, const QVariantList& args = {}) {
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    return qvtest::await(db->query(sql, args)).value(0).first().toLongLong();
  }
  qv::db::Rows localRows(const QString& sql, const QVariantList& args = {}) {
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    return qvtest::await(db->query(sql, args));
  }
  qint64 onServer(const QString& sql, const QVariantList& args = {}) { return server->scalar(sql, args).toLongLong(); }
  QString toast() const {
    auto* card = qobject_cast<qv::ui::PosTopNotification*>(state->topNotificationEntry.data());
    return card ? card->text() : QString();
  }
  void closeReceipt() {
    qv::CompletedReceiptDialog* d = qv::CompletedReceiptModal::current(state->screen());
    ASSERT_NE(d, nullptr);
    auto* done = d->findChild<QPushButton*>("receipt-done");
    ASSERT_NE(done, nullptr);
    done->click();
    qvtest::processEvents();
  }
  // A table's unpaid bill as the table list groups it, after a refresh.
  std::optional<QVariantMap> tableBill(const QString& label) {
    qvtest::await(state->fetchPosData(true), 60000);
    for (const QVariantMap& g : state->tables.unpaidTableOrders())
      if (g.value("table_label").toString() == label) return g;
    return std::nullopt;
  }
  QString customerOrderOn(const QString& label) {
    const auto r = server->customerOrder(
        server->tableAccessToken(LocalServer::demoBrandId(), label),
        QJsonArray{QJsonObject{{"product_id", product(0).value("id").toString()}, {"quantity", 2}}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json.value("order").toObject().value("id").toString();
  }

  std::unique_ptr<postest::PosFixture> f;
  std::shared_ptr<qv::PosScreenState> state;
  PosPaymentExtension::Seams saved;
  std::function<double(double)> cashAnswer = [](double p) { return std::ceil(p / 100.0) * 100.0; };
  QList<double> cashAsked;
  QList<int> splitAsked;
  QList<qv::ReceiptSlip> receipts;
  bool receiptFails = false;
};

TEST_F(CheckoutOnServer, WalkInCashSaleIsStoredAtOnceThenReachesTheServerOnce) {
  int handOffs = 0;
  qv::PaymentRepository::setSyncHandOff([&] { ++handOffs; });
  addLine(0);
  addLine(0);
  addLine(1);
  const QString draft = *state->bill.walkInDraftOrderId;
  const double due = payable();
  ASSERT_GT(due, 0);
  pay();
  ASSERT_EQ(cashAsked, QList<double>{due});
  // Stored on this device with its queue entry before anything went out.
  EXPECT_EQ(handOffs, 1);
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE id = ? AND status = 'paid'", {draft}), 1);
  EXPECT_EQ(local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {draft}), 2);
  const qv::db::Rows pays = localRows("SELECT * FROM pai_orders WHERE order_id = ?", {draft});
  ASSERT_EQ(pays.size(), 1);
  const QString payId = pays.first().value("id").toString();
  EXPECT_EQ(pays.first().value("payment_method").toString(), "CASH");
  EXPECT_DOUBLE_EQ(pays.first().value("received_amount").toDouble(), std::ceil(due / 100.0) * 100.0);
  EXPECT_DOUBLE_EQ(pays.first().value("change_amount").toDouble(), std::ceil(due / 100.0) * 100.0 - due);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue WHERE type = 'PAYMENT' AND status = 'pending'"), 1);
  EXPECT_EQ(onServer("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {payId}), 0);
  // The receipt is open and the bill waits for it.
  ASSERT_EQ(receipts.size(), 1);
  EXPECT_EQ(receipts.first()->value("order_id").toString(), draft);
  EXPECT_EQ(receipts.first()->value("items").toList().size(), 2);
  EXPECT_FALSE(state->bill.isProcessingPayment);
  EXPECT_EQ(state->bill.cartLines.size(), 2);

  ASSERT_EQ(run(), QString());
  EXPECT_EQ(onServer("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {payId}), 1);
  EXPECT_EQ(server->scalar("SELECT status FROM orders WHERE id = ?", {draft}).toString(), "paid");
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  ASSERT_EQ(run(), QString());
  EXPECT_EQ(onServer("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {draft}), 1);

  closeReceipt();
  EXPECT_TRUE(state->bill.cartLines.isEmpty());
  EXPECT_FALSE(state->bill.walkInDraftOrderId.has_value());
  EXPECT_EQ(state->bill.splitPeopleCount, 1);
  // A second press on the emptied bill opens nothing.
  pay();
  EXPECT_EQ(cashAsked.size(), 1);
}

// The slip size chosen on the receipt is kept for the store on the server too.
TEST_F(CheckoutOnServer, AFontScaleChosenOnTheReceiptReachesTheStoresSettings) {
  addLine(0);
  pay();
  ASSERT_EQ(receipts.size(), 1);
  qv::CompletedReceiptDialog* d = qv::CompletedReceiptModal::current(state->screen());
  ASSERT_NE(d, nullptr);
  auto* bigger = d->findChild<QPushButton*>("receipt-font-130");
  ASSERT_NE(bigger, nullptr);
  bigger->click();
  const auto scale = [&] {
    const QString config =
        server->scalar("SELECT config FROM brands WHERE id = ?", {LocalServer::demoBrandId()}).toString();
    return QJsonDocument::fromJson(config.toUtf8()).object().value("font_scale").toInt();
  };
  EXPECT_TRUE(advanceUntil([&] { return scale() == 130; }));
  closeReceipt();
}

TEST_F(CheckoutOnServer, WithTheServerDownTheSaleWaitsAndSyncsWhenItReturns) {
  addLine(2);
  const QString draft = *state->bill.walkInDraftOrderId;
  server->stop();
  pay();  // the payment repository's own hand-off starts the worker, which fails
  EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {draft}), 1);
  qvtest::waitUntil([] { return !qv::SyncManager::isRunActive(); }, 30000);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue WHERE status = 'pending'"), 1);
  ASSERT_TRUE(server->start());
  ASSERT_EQ(run(), QString());
  EXPECT_EQ(onServer("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {draft}), 1);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  closeReceipt();
}

TEST_F(CheckoutOnServer, AFailureAfterTheLocalSaveLeavesOnePaymentAndAClearedBill) {
  qv::PaymentRepository::setSyncHandOff([] {});
  struct Case {
    const char* what;
    bool paperFails;
    bool dialogFails;
  };
  for (const Case c : {Case{"paper size", true, false}, Case{"receipt dialog", false, true}}) {
    SCOPED_TRACE(c.what);
    addLine(3);
    const QString draft = *state->bill.walkInDraftOrderId;
    receiptFails = c.dialogFails;
    if (c.paperFails)
      PosPaymentExtension::seams().paperSize = [](QString) -> QCoro::Task<QString> {
        throw std::runtime_error("printer settings unreadable");
        co_return QString();
      };
    else
      PosPaymentExtension::seams().paperSize = saved.paperSize;
    pay();
    EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {draft}), 1);
    EXPECT_NE(toast(), PosPaymentExtension::kSaveFailed);
    EXPECT_FALSE(state->bill.isProcessingPayment);
    if (c.paperFails) {
      // The receipt still opens, on 58 mm paper; closing it clears the bill.
      ASSERT_FALSE(receipts.isEmpty());
      EXPECT_EQ(receipts.last()->value("paper_size").toString(), "58mm");
      closeReceipt();
    }
    EXPECT_TRUE(state->bill.cartLines.isEmpty());
    EXPECT_FALSE(state->bill.walkInDraftOrderId.has_value());
    // Pressing pay again books nothing more.
    const int asked = int(cashAsked.size());
    pay();
    EXPECT_EQ(cashAsked.size(), asked);
    EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {draft}), 1);
  }
  EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders"), 2);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 2);
}

TEST_F(CheckoutOnServer, CashBelowThePayableIsRefusedByTheCheckoutItself) {
  qv::PaymentRepository::setSyncHandOff([] {});
  addLine(4);
  const QString draft = *state->bill.walkInDraftOrderId;
  const double due = payable();
  qvtest::await(PosPaymentExtension::processPayment(state, due - 0.25));
  EXPECT_EQ(toast(), PosPaymentExtension::kCashShort);
  EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {draft}), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(state->bill.cartLines.size(), 1);
  EXPECT_TRUE(receipts.isEmpty());
  // PromptPay records the payable whatever is handed in.
  state->bill.selectedPaymentMethod = QStringLiteral("promptpay");
  const double exact = payable();
  qvtest::await(PosPaymentExtension::processPayment(state, 1.0));
  const qv::db::Rows pays = localRows("SELECT * FROM pai_orders WHERE order_id = ?", {draft});
  ASSERT_EQ(pays.size(), 1);
  EXPECT_EQ(pays.first().value("payment_method").toString(), "PROMPTPAY");
  EXPECT_DOUBLE_EQ(pays.first().value("received_amount").toDouble(), exact);
  EXPECT_DOUBLE_EQ(pays.first().value("change_amount").toDouble(), 0);
  closeReceipt();
}

TEST_F(CheckoutOnServer, ATableBillPaidOnAnotherDeviceShowsTheMessageAndBooksNothing) {
  const QString order = customerOrderOn("A6");
  const std::optional<QVariantMap> bill = tableBill("A6");
  ASSERT_TRUE(bill.has_value());
  // Walk-in lines kept under the table bill stay where they are.
  addLine(0);
  const QList<QVariantMap> walkIn = state->bill.cartLines;
  state->setState([&] { state->bill.selectedTableOrder = bill; });
  // Another device pays the table meanwhile.
  const QString other = server->login(server->ownerEmail(), server->passwords().owner);
  const auto paid = server->post(
      "/api/pos/checkout",
      QJsonObject{
          {"order_id", order}, {"order_ids", QJsonArray{order}}, {"table_id", bill->value("table_id").toString()}},
      other, LocalServer::demoBrandId());
  ASSERT_EQ(paid.status, 200) << paid.body.toStdString();
  pay();
  EXPECT_EQ(toast(), PosPaymentExtension::kPaidElsewhere);
  EXPECT_FALSE(state->bill.selectedTableOrder.has_value());
  EXPECT_EQ(state->bill.cartLines, walkIn);
  EXPECT_TRUE(cashAsked.isEmpty());
  EXPECT_TRUE(receipts.isEmpty());
  EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders"), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(onServer("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {order}), 0);
}

TEST_F(CheckoutOnServer, ATableBillPaidHereClosesTheTableOnTheServerAndItsLocalRows) {
  qv::PaymentRepository::setSyncHandOff([] {});
  const QString brand = LocalServer::demoBrandId();
  const QString oldToken = server->tableAccessToken(brand, "G4");
  const QString order = customerOrderOn("G4");
  const std::optional<QVariantMap> bill = tableBill("G4");
  ASSERT_TRUE(bill.has_value());
  state->setState([&] { state->bill.selectedTableOrder = bill; });
  qv::PreferenceStore::instance().setString("active_table_order_id_" + brand, order);
  const double due = payable();
  // The checkout's debug lines name the table's tokens only redacted.
  static QStringList printed;
  printed.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { printed << text; });
  pay();
  qInstallMessageHandler(previous);
  const QString lines = printed.join('\n');
  EXPECT_TRUE(lines.contains("[CHECKOUT] 3")) << lines.toStdString();
  EXPECT_FALSE(lines.contains(oldToken)) << lines.toStdString();
  ASSERT_EQ(cashAsked, QList<double>{due});
  const qv::db::Rows pays = localRows("SELECT * FROM pai_orders WHERE order_id = ?", {order});
  ASSERT_EQ(pays.size(), 1);
  const QVariantMap paidRow = localRows("SELECT * FROM orders WHERE id = ?", {order}).value(0);
  EXPECT_EQ(paidRow.value("status").toString(), "paid");
  EXPECT_EQ(paidRow.value("type").toString(), "table");
  EXPECT_EQ(paidRow.value("table_access_token").toString(), oldToken);
  // The backend hears of it in the background: the table is free, its used
  // token replaced, and no payment booked by that call.
  ASSERT_TRUE(qvtest::waitUntil(
      [&] { return server->scalar("SELECT status FROM orders WHERE id = ?", {order}).toString() == "paid"; }, 20000));
  EXPECT_NE(server->tableAccessToken(brand, "G4"), oldToken);
  EXPECT_EQ(onServer("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {order}), 0);

  closeReceipt();
  EXPECT_FALSE(state->bill.selectedTableOrder.has_value());
  EXPECT_FALSE(qv::PreferenceStore::instance().contains("active_table_order_id_" + brand));
  ASSERT_TRUE(qvtest::waitUntil([&] { return local("SELECT COUNT(*) FROM orders WHERE id = ?", {order}) == 0; }));
  EXPECT_EQ(local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {order}), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {order}), 1);

  ASSERT_EQ(run(), QString());
  EXPECT_EQ(onServer("SELECT COUNT(*) FROM pai_orders WHERE id = ?", {pays.first().value("id")}), 1);
  EXPECT_EQ(onServer("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {order}), 1);
}

}  // namespace
