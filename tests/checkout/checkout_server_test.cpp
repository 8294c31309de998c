// The road of one sale against the local server: the POS screen open on the
// demo store, a bill on it, pay, the cash handed over, and the sale stored on
// this device with its sync entry at once, then on the server once; with the
// server down it waits in the queue; a failure after the local save leaves
// one payment and a cleared bill; a table bill paid on another device books
// nothing; one bill is paid once however often pay is pressed, a payment of
// nothing is refused, the checkout books the bill as it found it and holds
// the screen meanwhile; the PromptPay road (split, QR-only slip, unset
// number); through the real cash and PromptPay dialogs, a table bill that
// changes or is paid elsewhere while its dialog is open; and the sale's
// receipt reprinted from the history as the slip it was.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "cart/walk_in_bill.h"
#include "data/sync/sync_run.h"
#include "cart/walk_in_draft_store.h"
#include "checkout/pay_flow.h"
#include "checkout/receipt_preview.h"
#include "checkout/widgets/cash_modal.h"
#include "checkout/widgets/completed_receipt_modal.h"
#include "checkout/widgets/payment_saving_modal.h"
#include "checkout/widgets/prompt_pay_modal.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "data/sync/sync_manager.h"
#include "pos/screen/pos_fixture.h"
#include "pos/pos_screen_ui.h"
#include "pos/widgets/pos_top_notification.h"
#include "pos/widgets/product_grid.h"
#include "printing/print_sync.h"
#include "printing/printer_service.h"
#include "printing/promptpay_payload.h"
#include "receipts/receipt_history_state.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"

using qv::PayFlow;
using qvtest::LocalServer;

namespace {

class CheckoutOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    // The POS fixture empties the stores: the owner is signed in after it.
    f = std::make_unique<postest::PosFixture>();
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    saved = PayFlow::seams();
    savedPreview = qv::checkout::receiptPreviewOpener();
    auto& s = PayFlow::seams();
    s.dialogs.cash = [this](QWidget*, int people, double payable) -> QCoro::Task<std::optional<double>> {
      cashAsked << payable;
      splitAsked << people;
      co_return cashAnswer ? std::optional<double>(cashAnswer(payable)) : std::nullopt;
    };
    s.dialogs.promptPay = [this](QWidget*, qv::PromptPayRequest r) -> QCoro::Task<> {
      promptPays << r;
      if (promptPayDialog) {
        auto running = promptPayDialog(r);
        co_await std::move(running);
      } else if (r.confirm) {
        r.confirm();  // "ยืนยันรับเงินแล้ว" at once
      }
    };
    qv::checkout::receiptPreviewOpener() = [this](QWidget* context, qv::ReceiptRequest r) {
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
    // What the test started in the background (the refresh after a closed
    // receipt) ends here, before the next test deletes the database.
    if (state) advance(500);
    OwnerOnServerTest::TearDown();
    qv::PaymentRepository::setSyncHandOff(nullptr);
    PayFlow::seams() = saved;
    qv::checkout::receiptPreviewOpener() = savedPreview;
    state.reset();
    f.reset();
  }

  // Real I/O while the fake clock moves in small steps.
  void advance(qint64 ms, qint64 step = 50) { f->advance(ms, step); }
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 20'000) { return f->advanceUntil(done, maxMs); }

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
    auto press = PayFlow::onMainPaymentClick(state);
    qvtest::await(std::move(press), 60000);
  }
  QString run() {
    return synctest::runWorker([](int, int) {});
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
  PayFlow::Seams saved;
  qv::checkout::ReceiptPreviewOpener savedPreview;
  std::function<double(double)> cashAnswer = [](double p) { return std::ceil(p / 100.0) * 100.0; };
  QList<double> cashAsked;
  QList<int> splitAsked;
  QList<qv::ReceiptSlip> receipts;
  bool receiptFails = false;
  QList<qv::PromptPayRequest> promptPays;
  // What the PromptPay dialog does before it closes; empty: confirms at once.
  std::function<QCoro::Task<>(qv::PromptPayRequest&)> promptPayDialog;

  qint64 payments() { return local("SELECT COUNT(*) FROM pai_orders"); }
  bool savingCardShown() const {
    for (auto* card : f->window.findChildren<qv::PaymentSavingModal*>())
      if (card->isVisibleTo(&f->window)) return true;
    return false;
  }
  // A tap on a product tile as the window gets it (whatever lies on top of
  // the tile takes it).
  void tapTileThroughTheWindow(int index) {
    const QList<qv::ui::ProductCard*> cards = state->screen()->view()->productGrid()->builtCards();
    ASSERT_GT(cards.size(), index);
    const QPoint at = cards[index]->mapTo(&f->window, cards[index]->rect().center());
    QTest::mouseClick(f->window.windowHandle(), Qt::LeftButton, {}, at);
    qvtest::processEvents();
    f->clock.advance(qv::ui::ProductCard::kPressResetMs);
  }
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
  for (const Case c : {Case{.what = "paper size", .paperFails = true, .dialogFails = false},
                       Case{.what = "receipt dialog", .paperFails = false, .dialogFails = true}}) {
    SCOPED_TRACE(c.what);
    addLine(3);
    const QString draft = *state->bill.walkInDraftOrderId;
    receiptFails = c.dialogFails;
    if (c.paperFails)
      PayFlow::seams().paperSize = [](QString) -> QCoro::Task<QString> {
        throw std::runtime_error("printer settings unreadable");
        co_return QString();
      };
    else
      PayFlow::seams().paperSize = saved.paperSize;
    pay();
    EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {draft}), 1);
    EXPECT_NE(toast(), PayFlow::kSaveFailed);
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

// A save that fails leaves the bill as it was, under its own draft order, so
// the next try books that order and no second one is started.
TEST_F(CheckoutOnServer, AFailedSaveKeepsTheBillsDraftAndTheNextTryBooksIt) {
  qv::PaymentRepository::setSyncHandOff([] {});
  addLine(0);
  const QString draft = *state->bill.walkInDraftOrderId;
  auto execute = [](const QString& sql) {
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    qvtest::await(db->run([sql](qv::db::Connection& c) { c.execute(sql); }));
  };
  execute("CREATE TRIGGER refuse_payment BEFORE INSERT ON pai_orders BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  pay();
  EXPECT_EQ(toast(), PayFlow::kSaveFailed);
  EXPECT_EQ(payments(), 0);
  EXPECT_EQ(state->bill.cartLines.size(), 1);
  EXPECT_EQ(state->bill.walkInDraftOrderId, draft);

  execute("DROP TRIGGER refuse_payment");
  pay();
  ASSERT_EQ(receipts.size(), 1);
  EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {draft}), 1);
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders WHERE type = 'pos' AND id <> ?", {draft}), 0);
  closeReceipt();
}

TEST_F(CheckoutOnServer, CashBelowThePayableIsRefusedByTheCheckoutItself) {
  qv::PaymentRepository::setSyncHandOff([] {});
  addLine(4);
  const QString draft = *state->bill.walkInDraftOrderId;
  const double due = payable();
  qvtest::await(PayFlow::processPayment(state, due - 0.25));
  EXPECT_EQ(toast(), PayFlow::kCashShort);
  EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {draft}), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(state->bill.cartLines.size(), 1);
  EXPECT_TRUE(receipts.isEmpty());
  // PromptPay records the payable whatever is handed in.
  state->bill.selectedPaymentMethod = QStringLiteral("promptpay");
  const double exact = payable();
  qvtest::await(PayFlow::processPayment(state, 1.0));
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
  EXPECT_EQ(toast(), PayFlow::kPaidElsewhere);
  EXPECT_FALSE(state->bill.selectedTableOrder.has_value());
  // The same lines (a catalogue refresh may have filled in their pictures).
  const auto identities = [](const QList<QVariantMap>& lines) {
    QStringList out;
    for (const QVariantMap& l : lines) out << l.value("order_item_id").toString() + "x" + l.value("qty").toString();
    return out;
  };
  EXPECT_EQ(identities(state->bill.cartLines), identities(walkIn));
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
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { printed << text; });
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

// A PromptPay table bill: while its checkout asks whether another device paid
// it, a second press opens no second dialog, and the bill is paid once.
TEST_F(CheckoutOnServer, ATableBillIsPaidOnceWhilePayIsPressedAgainDuringItsCheckout) {
  qv::PaymentRepository::setSyncHandOff([] {});
  const QString order = customerOrderOn("A2");
  const std::optional<QVariantMap> bill = tableBill("A2");
  ASSERT_TRUE(bill.has_value());
  state->setState([&] {
    state->bill.selectedTableOrder = bill;
    state->bill.selectedPaymentMethod = QStringLiteral("promptpay");
    state->brandRecord.insert("promptpay_number", "0812345678");
  });
  // The dialog confirms and closes; the cashier presses pay again at once.
  promptPayDialog = [this](qv::PromptPayRequest& r) -> QCoro::Task<> {
    r.confirm();
    if (promptPays.size() == 1)
      QTimer::singleShot(0, [this] { qv::startDetached(PayFlow::onMainPaymentClick(state)); });
    co_return;
  };
  auto first = PayFlow::onMainPaymentClick(state);
  ASSERT_TRUE(advanceUntil([&] { return !receipts.isEmpty(); }));
  advance(4000);  // past the paid check of any second checkout
  qvtest::await(std::move(first), 30000);
  EXPECT_EQ(promptPays.size(), 1);
  EXPECT_EQ(receipts.size(), 1);
  EXPECT_EQ(local("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {order}), 1);
  EXPECT_EQ(payments(), 1);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 1);
  closeReceipt();
}

TEST_F(CheckoutOnServer, APaymentOfNothingIsRefusedForEveryMethod) {
  qv::PaymentRepository::setSyncHandOff([] {});
  ASSERT_TRUE(state->bill.cartLines.isEmpty());
  for (const char* method : {"cash", "promptpay"}) {
    SCOPED_TRACE(method);
    state->bill.selectedPaymentMethod = QString::fromLatin1(method);
    qvtest::await(PayFlow::processPayment(state, 0));
    qvtest::await(PayFlow::processPayment(state, 100));
  }
  EXPECT_EQ(payments(), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM orders"), 0);
  EXPECT_TRUE(receipts.isEmpty());
  EXPECT_FALSE(state->bill.isProcessingPayment);
}

// The bill changes while the checkout waits: the payment, its items, its
// queue entry and its receipt are the bill as it was when the checkout began.
TEST_F(CheckoutOnServer, TheCheckoutBooksTheBillAsItWasWhenItStarted) {
  qv::PaymentRepository::setSyncHandOff([] {});
  addLine(0);
  const QString draft = *state->bill.walkInDraftOrderId;
  const double due = payable();
  auto checkout = PayFlow::processPayment(state, 1000);
  ASSERT_FALSE(checkout.isReady());
  // A line that reaches the bill meanwhile (a refresh, a tap let through).
  const QVariantMap other = product(1);
  state->bill.cartLines << QVariantMap{{"order_item_id", "66666666-6666-4666-8666-666666666666"},
                                       {"order_id", draft},
                                       {"id", other.value("id")},
                                       {"name", other.value("name")},
                                       {"price", other.value("price")},
                                       {"qty", 1}};
  qvtest::await(std::move(checkout), 30000);
  const qv::db::Rows pays = localRows("SELECT * FROM pai_orders WHERE order_id = ?", {draft});
  ASSERT_EQ(pays.size(), 1);
  EXPECT_DOUBLE_EQ(pays.first().value("total_amount").toDouble(), due);
  EXPECT_EQ(local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {draft}), 1);
  ASSERT_EQ(receipts.size(), 1);
  EXPECT_EQ(receipts.first()->value("items").toList().size(), 1);
  EXPECT_DOUBLE_EQ(receipts.first()->value("total_amount").toDouble(), due);
  const QJsonObject queued =
      QJsonDocument::fromJson(localRows("SELECT payload FROM sync_queue").value(0).value("payload").toByteArray())
          .object();
  EXPECT_EQ(queued.value("syncPayload").toObject().value("cartItems").toArray().size(), 1);
  closeReceipt();
}

// While the checkout saves, the screen is held: a tap on a product reaches
// no bill (the paid one stays as booked) and scanned codes are not taken.
TEST_F(CheckoutOnServer, ATapWhileTheCheckoutSavesDoesNotReachThePaidBill) {
  qv::PaymentRepository::setSyncHandOff([] {});
  addLine(0);
  const QString draft = *state->bill.walkInDraftOrderId;
  const double due = payable();
  ASSERT_TRUE(advanceUntil([&] { return !state->screen()->view()->productGrid()->builtCards().isEmpty(); }));
  auto release = std::make_shared<qv::Completion>();
  PayFlow::seams().paperSize = [release](QString) -> QCoro::Task<QString> {
    co_await qv::waitFor(release);
    co_return QStringLiteral("80mm");
  };
  auto checkout = PayFlow::processPayment(state, 1000);
  ASSERT_TRUE(advanceUntil([&] { return local("SELECT COUNT(*) FROM pai_orders WHERE order_id = ?", {draft}) == 1; }))
      << payments();
  EXPECT_TRUE(savingCardShown());
  qvtest::grab(&f->window, "checkout_saving_card");
  EXPECT_FALSE(state->isPosPageCurrent());
  tapTileThroughTheWindow(1);
  EXPECT_EQ(state->bill.cartLines.size(), 1);
  release->complete();
  qvtest::await(std::move(checkout), 30000);
  EXPECT_FALSE(savingCardShown());
  ASSERT_EQ(receipts.size(), 1);
  closeReceipt();
  qvtest::waitUntil([&] { return state->pendingDraftWrites() == 0; }, 5000);
  EXPECT_EQ(local("SELECT COUNT(*) FROM order_items WHERE order_id = ?", {draft}), 1);
  EXPECT_DOUBLE_EQ(
      localRows("SELECT total_price FROM orders WHERE id = ?", {draft}).value(0).value("total_price").toDouble(), due);
  // The screen takes taps again for the next bill.
  tapTileThroughTheWindow(1);
  EXPECT_EQ(state->bill.cartLines.size(), 1);
  EXPECT_NE(state->bill.walkInDraftOrderId.value_or(draft), draft);
}

// The PromptPay road of a bill split three ways: the dialog asks each person
// for a third, both slips carry the QR of that third (the QR-only one without
// items), and confirming books the whole bill once.
TEST_F(CheckoutOnServer, APromptPayBillSplitThreeWaysWithItsSlips) {
  qv::PaymentRepository::setSyncHandOff([] {});
  addLine(0);
  addLine(1);
  const QString draft = *state->bill.walkInDraftOrderId;
  state->setState([&] {
    state->bill.selectedPaymentMethod = QStringLiteral("promptpay");
    state->bill.splitPeopleCount = 3;
    state->brandRecord.insert("promptpay_number", "081-234-5678");
  });
  const double due = payable();
  const double third = PayFlow::amountPerPerson(due, 3);
  QList<qv::ReceiptSlip> slips;
  promptPayDialog = [&](qv::PromptPayRequest& r) -> QCoro::Task<> {
    for (const auto& print : {r.printQrOnly, r.printWithItems}) {
      const int before = int(receipts.size());
      auto previewing = print();
      co_await std::move(previewing);
      if (receipts.size() > before) {
        slips << receipts.last();
        qv::CompletedReceiptModal::current(state->screen())->findChild<QPushButton*>("receipt-done")->click();
      }
    }
    r.confirm();
  };
  pay();
  ASSERT_EQ(promptPays.size(), 1);
  const qv::PromptPayRequest& asked = promptPays.first();
  EXPECT_EQ(asked.promptPayNumber, "081-234-5678");
  EXPECT_DOUBLE_EQ(asked.amount, third);
  EXPECT_EQ(asked.people, 3);
  ASSERT_EQ(slips.size(), 2);
  const QString qr = qv::PromptPayPayload::generatePromptPayQrData("0812345678", third);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "QR only" : "with items");
    const QVariantMap& slip = *slips[i];
    EXPECT_EQ(slip.value("receipt_type").toString(), "payment_request");
    EXPECT_EQ(slip.value("promptpay_id").toString(), "0812345678");
    EXPECT_EQ(slip.value("promptpay_qr_data").toString(), qr);
    EXPECT_DOUBLE_EQ(slip.value("payable_amount").toDouble(), third);
    EXPECT_EQ(slip.value("split_people").toInt(), 3);
    EXPECT_DOUBLE_EQ(slip.value("bill_total_amount").toDouble(), due);
    EXPECT_DOUBLE_EQ(slip.value("split_amount_per_person").toDouble(), third);
    EXPECT_EQ(slip.value("items").toList().size(), i == 0 ? 0 : 2);
  }
  // The whole bill, once, received as the payable with no change.
  const qv::db::Rows pays = localRows("SELECT * FROM pai_orders WHERE order_id = ?", {draft});
  ASSERT_EQ(pays.size(), 1);
  EXPECT_EQ(pays.first().value("payment_method").toString(), "PROMPTPAY");
  EXPECT_DOUBLE_EQ(pays.first().value("total_amount").toDouble(), due);
  EXPECT_DOUBLE_EQ(pays.first().value("received_amount").toDouble(), due);
  EXPECT_DOUBLE_EQ(pays.first().value("change_amount").toDouble(), 0);
  const QJsonObject snapshot = QJsonDocument::fromJson(pays.first().value("vat_snapshot").toString().toUtf8()).object();
  EXPECT_EQ(snapshot.value("split_people").toInt(), 3);
  closeReceipt();
  EXPECT_EQ(state->bill.splitPeopleCount, 1);
}

// A line sold with a promotion's discount, its receipt, then the same bill
// as the receipt history reads it back from GET "/receipts" and reprints
// it: line for line the same slip but for the reprint mark.
TEST_F(CheckoutOnServer, AReprintFromTheHistoryIsTheSlipOfTheSale) {
  ASSERT_TRUE(advanceUntil([&] { return !state->screen()->view()->productGrid()->builtCards().isEmpty(); }));
  // The demo store takes 5 baht off an americano (50) in its normal size.
  const QList<qv::ui::ProductCard*> cards = state->screen()->view()->productGrid()->builtCards();
  int americano = -1;
  for (int i = 0; i < cards.size(); ++i)
    if (cards[i]->product().value("name").toString() == "อเมริกาโน่") americano = i;
  ASSERT_GE(americano, 0);
  tapTileThroughTheWindow(americano);
  ASSERT_EQ(state->bill.cartLines.size(), 1);
  const QVariantMap line = state->bill.cartLines.first();
  ASSERT_DOUBLE_EQ(line.value("discount").toDouble(), 5) << QJsonDocument::fromVariant(line).toJson().toStdString();
  const QString draft = *state->bill.walkInDraftOrderId;
  // The cashier as the start-up names the signed-in owner from the profile.
  state->cashierDisplayName =
      server->scalar("SELECT full_name FROM users WHERE email = ?", {LocalServer::ownerEmail()}).toString();
  pay();
  ASSERT_EQ(receipts.size(), 1);
  const QVariantMap sale = *receipts.first();
  ASSERT_EQ(run(), QString());

  const QDateTime soldAt = QDateTime::fromString(sale.value("created_at").toString(), Qt::ISODateWithMs);
  ASSERT_TRUE(soldAt.isValid());
  qv::receipts::ReceiptHistoryState history(
      {std::nullopt, QString("custom"),
       qv::receipts::HistoryDateRange{soldAt.toLocalTime().addSecs(-3600), soldAt.toLocalTime().addSecs(3600)}});
  qvtest::await(history.loadSessionAndFetch(false), 60000);
  ASSERT_TRUE(history.errorMessage.isEmpty()) << history.errorMessage.toStdString();
  std::optional<QVariantMap> row;
  for (const QVariantMap& r : history.receipts)
    if (r.value("order_id").toString() == draft) row = r;
  ASSERT_TRUE(row.has_value());
  const QVariantMap record = history.recordOf(*row);

  // The slip's text lines; the reprint mark (" (ย้อนหลัง)" in the title) counted and left out.
  int marks = 0;
  const auto slipLines = [&marks](const QVariantMap& slip, bool reprint) {
    qv::PreviewLineOverrides overrides;
    overrides.isReprint = reprint;
    const auto laid = qvtest::await(
        qv::PrinterService::buildPreviewLines(slip, LocalServer::demoBrandId(), std::nullopt, 100, "58mm", overrides));
    QStringList out;
    for (const qv::TicketLine& l : laid.lines) {
      if (l.isSeparator || l.isSpacer || l.image) continue;
      QString text = l.text ? *l.text : l.left.value_or(QString()) + " | " + l.right.value_or(QString());
      if (text.contains(" (ย้อนหลัง)")) ++marks;
      out << text.remove(" (ย้อนหลัง)");
    }
    return out;
  };
  const QStringList sold = slipLines(sale, false);
  ASSERT_EQ(marks, 0);
  EXPECT_TRUE(sold.contains(qv::PrinterService::kLineDiscountLabel + " | " + qv::PrinterService::formatMoney(-5)))
      << sold.join('\n').toStdString();
  EXPECT_TRUE(sold.contains(qv::PrinterService::kSubtotalLabel + " | " + qv::PrinterService::formatMoney(50)))
      << sold.join('\n').toStdString();
  const QStringList reprinted = slipLines(record, true);
  EXPECT_EQ(marks, 1);
  EXPECT_EQ(reprinted.join('\n').toStdString(), sold.join('\n').toStdString());
  closeReceipt();
}

TEST_F(CheckoutOnServer, PromptPayWithoutANumberSaysSoAndOpensNothing) {
  addLine(0);
  state->bill.selectedPaymentMethod = QStringLiteral("promptpay");
  for (const QVariant& number : {QVariant(), QVariant(QString("ยังไม่ได้ตั้งค่า")), QVariant(QString("  "))}) {
    SCOPED_TRACE(number.toString().toStdString());
    if (number.isValid())
      state->brandRecord.insert("promptpay_number", number);
    else
      state->brandRecord.remove("promptpay_number");
    pay();
    EXPECT_EQ(toast(), PayFlow::kPromptPayUnset);
  }
  EXPECT_TRUE(promptPays.isEmpty());
  EXPECT_EQ(payments(), 0);
  EXPECT_EQ(state->bill.cartLines.size(), 1);
}

// The pay dialogs as the cashier sees them, while the screen's 5-second
// refresh goes on under them.
class PayDialogsOnServer : public CheckoutOnServer {
 protected:
  void SetUp() override {
    CheckoutOnServer::SetUp();
    auto& s = PayFlow::seams();
    s.dialogs.cash = [](QWidget* context, int people, double payable) {
      return qv::CashModal::show(context, people, payable);
    };
    s.dialogs.promptPay = [](QWidget* context, qv::PromptPayRequest r) {
      return qv::PromptPayModal::show(context, std::move(r));
    };
    state->setState([&] { state->brandRecord.insert("promptpay_number", "0812345678"); });
  }
  template <typename T>
  T* open() {
    qvtest::processEvents();
    for (T* w : f->window.findChildren<T*>())
      if (w->isVisibleTo(&f->window)) return w;
    return nullptr;
  }
  void click(QWidget* dialog, const QString& name) {
    ASSERT_NE(dialog, nullptr) << name.toStdString();
    auto* b = dialog->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    qvtest::processEvents();
  }
  static int liveItems(const std::optional<QVariantMap>& order) {
    int n = 0;
    if (order)
      for (const QVariant& v : order->value("order_items").toList())
        if (v.toMap().value("status").toString().toLower() != "cancelled") ++n;
    return n;
  }
  // The payment booked for any of these orders, once there is one.
  std::optional<QVariantMap> paymentOf(const QStringList& orders) {
    for (const QString& id : orders) {
      const qv::db::Rows rows = localRows("SELECT * FROM pai_orders WHERE order_id = ?", {id});
      if (!rows.isEmpty()) return rows.first();
    }
    return std::nullopt;
  }
};

// A customer orders more for the table while its PromptPay QR or cash
// keypad is open: the confirm books nothing, the cashier is told the new
// amount, and the dialog opens again on it; what is booked then is what that
// dialog asked for, the change included.
TEST_F(PayDialogsOnServer, ATableBillThatGrowsUnderTheDialogIsAskedForAgainBeforeItIsBooked) {
  qv::PaymentRepository::setSyncHandOff([] {});
  struct Case {
    const char* method;
    const char* table;
  };
  for (const Case c : {Case{.method = "promptpay", .table = "A3"}, Case{.method = "cash", .table = "A4"}}) {
    SCOPED_TRACE(c.method);
    const bool promptPay = QString(c.method) == "promptpay";
    const QString first = customerOrderOn(c.table);
    const std::optional<QVariantMap> bill = tableBill(c.table);
    ASSERT_TRUE(bill.has_value());
    state->setState([&] {
      state->bill.selectedTableOrder = bill;
      state->bill.selectedPaymentMethod = QString::fromLatin1(c.method);
    });
    const double before = payable();
    auto press = PayFlow::onMainPaymentClick(state);
    QWidget* dialog = nullptr;
    ASSERT_TRUE(advanceUntil([&] {
      dialog = promptPay ? static_cast<QWidget*>(open<qv::PromptPayModal>()) : open<qv::CashModal>();
      return dialog != nullptr;
    }));
    if (promptPay) {
      EXPECT_EQ(static_cast<qv::PromptPayModal*>(dialog)->payload(),
                qv::PromptPayPayload::generatePromptPayQrData("0812345678", before));
    } else {
      EXPECT_DOUBLE_EQ(static_cast<qv::CashModal*>(dialog)->keypad().payable, before);
      click(dialog, "cash-quick-1000");
    }
    // The customer's second order arrives, and the refresh brings it to the open bill.
    const QString second = customerOrderOn(c.table);
    ASSERT_TRUE(advanceUntil([&] { return liveItems(state->bill.selectedTableOrder) == 2; }, 30'000));
    const double after = payable();
    ASSERT_GT(after, before);
    click(dialog, promptPay ? "promptpay-confirm" : "cash-confirm");

    QWidget* again = nullptr;
    ASSERT_TRUE(advanceUntil([&] {
      again = promptPay ? static_cast<QWidget*>(open<qv::PromptPayModal>()) : open<qv::CashModal>();
      return again != nullptr;
    }));
    EXPECT_EQ(toast(), PayFlow::billChangedText(before, after));
    EXPECT_FALSE(paymentOf({first, second}).has_value());
    EXPECT_TRUE(receipts.isEmpty());
    QString changeShown;
    if (promptPay) {
      EXPECT_EQ(static_cast<qv::PromptPayModal*>(again)->payload(),
                qv::PromptPayPayload::generatePromptPayQrData("0812345678", after));
    } else {
      EXPECT_DOUBLE_EQ(static_cast<qv::CashModal*>(again)->keypad().payable, after);
      click(again, "cash-quick-1000");
      auto* change = again->findChild<QLabel*>("cash-change");
      ASSERT_NE(change, nullptr);
      changeShown = change->text();
    }
    click(again, promptPay ? "promptpay-confirm" : "cash-confirm");
    ASSERT_TRUE(advanceUntil([&] { return !receipts.isEmpty(); }));
    qvtest::await(std::move(press), 30000);

    const std::optional<QVariantMap> paid = paymentOf({first, second});
    ASSERT_TRUE(paid.has_value());
    EXPECT_DOUBLE_EQ(paid->value("total_amount").toDouble(), after);
    EXPECT_DOUBLE_EQ(receipts.last()->value("total_amount").toDouble(), after);
    if (promptPay) {
      EXPECT_DOUBLE_EQ(paid->value("received_amount").toDouble(), after);
    } else {
      EXPECT_DOUBLE_EQ(paid->value("received_amount").toDouble(), 1000);
      EXPECT_DOUBLE_EQ(paid->value("change_amount").toDouble(), 1000 - after);
      EXPECT_EQ(changeShown, CurrencyHelper::format(1000 - after));
    }
    EXPECT_EQ(payments(), promptPay ? 1 : 2);
    closeReceipt();
    receipts.clear();
  }
}

// The table is paid on another device while its QR is open, and the refresh
// takes the bill off the screen: the confirm books nothing (neither the
// table nor the walk-in lines kept under it) and says why.
TEST_F(PayDialogsOnServer, ATableBillPaidElsewhereUnderTheDialogIsNotBookedOnConfirm) {
  qv::PaymentRepository::setSyncHandOff([] {});
  const QString order = customerOrderOn("A5");
  const std::optional<QVariantMap> bill = tableBill("A5");
  ASSERT_TRUE(bill.has_value());
  addLine(0);
  const int walkIn = int(state->bill.cartLines.size());
  state->setState([&] {
    state->bill.selectedTableOrder = bill;
    state->bill.selectedPaymentMethod = QStringLiteral("promptpay");
  });
  auto press = PayFlow::onMainPaymentClick(state);
  qv::PromptPayModal* dialog = nullptr;
  ASSERT_TRUE(advanceUntil([&] { return (dialog = open<qv::PromptPayModal>()) != nullptr; }));
  const QString other = server->login(server->ownerEmail(), server->passwords().owner);
  const auto paidThere = server->post(
      "/api/pos/checkout",
      QJsonObject{
          {"order_id", order}, {"order_ids", QJsonArray{order}}, {"table_id", bill->value("table_id").toString()}},
      other, LocalServer::demoBrandId());
  ASSERT_EQ(paidThere.status, 200) << paidThere.body.toStdString();
  ASSERT_TRUE(advanceUntil([&] { return !state->bill.selectedTableOrder.has_value(); }, 30'000));
  click(dialog, "promptpay-confirm");
  ASSERT_TRUE(advanceUntil([&] { return toast() == PayFlow::kPaidElsewhere; }));
  qvtest::await(std::move(press), 30000);
  EXPECT_EQ(open<qv::PromptPayModal>(), nullptr);
  EXPECT_TRUE(receipts.isEmpty());
  EXPECT_EQ(payments(), 0);
  EXPECT_EQ(local("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(state->bill.cartLines.size(), walkIn);
}

}  // namespace
