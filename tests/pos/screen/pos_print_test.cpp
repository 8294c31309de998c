// Printing from the POS screen against the fake receipt printer: one print
// at a time (a print by itself waits its turn), the outcome in the screen's
// toast.
#include <gtest/gtest.h>

#include "pos/pos_printing.h"
#include "pos_fixture.h"
#include "printing/widgets/printer_failure_dialog.h"
#include "printing/network_printer_transport.h"
#include "printing/print_fixtures.h"
#include "session/preference_store.h"
#include "support/clock_pump.h"
#include "ui/widgets/form_kit.h"
#include "ui/overlay_card.h"

namespace {

QVariantMap receipt() {
  return {{"receipt_type", "sale"},
          {"order_id", "R-300"},
          {"payment_method", "CASH"},
          {"total_amount", 90},
          {"created_at", "2025-01-05T07:30:00Z"},
          {"items", QVariantList{QVariantMap{{"product_name", "ลาเต้เย็น"}, {"qty", 2}, {"price", 45}}}}};
}

QString toastText(qv::PosScreenState& s) {
  auto* card = qobject_cast<qv::ui::OverlayCard*>(s.topNotificationEntry.data());
  return card ? card->text() : QString();
}

class PosPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    postest::pointAwayFromAnyServer();
  }
  void TearDown() override {
    qv::NetworkPrinterTransport::setPortForTests(0);
    qv::PreferenceStore::instance().remove("printer_ip_brand-1");
    qv::PreferenceStore::instance().remove("printer_kitchen_ip_brand-1");
  }
  // Moves the fake clock in the watch's steps until pred holds.
  bool stepUntil(postest::PosFixture& f, const std::function<bool()>& pred, int steps = 200) {
    return qvtest::ClockPump(f.clock, {.stepMs = 100, .rounds = 0, .ioSliceMs = 20}).advanceUntil(pred, steps * 100);
  }
};

// The cashier's print while another runs is refused and told to wait; the
// checkout's automatic receipt (no showSuccess) waits for the running print
// and then prints, saying nothing on success.
TEST_F(PosPrint, ARequestWhileOnePrintsIsRefusedButAnAutomaticReceiptPrintsAfterIt) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  postest::PosFixture f;
  qv::PreferenceStore::instance().setString("printer_ip_brand-1", "127.0.0.1");
  f.open();
  auto& ext = qv::PosPrinting::of(*f.state);
  EXPECT_EQ(&qv::PosPrinting::of(*f.state), &ext);

  std::optional<bool> first;
  auto run = [&]() -> QCoro::Task<> { first = co_await ext.printReceiptFromPos(receipt(), true); };
  auto task = run();
  EXPECT_TRUE(ext.printInProgress());
  EXPECT_FALSE(qvtest::await(ext.printReceiptFromPos(receipt(), true)));
  EXPECT_EQ(toastText(*f.state), qv::PosPrinting::kBusy);
  f.state->hideTopNotification();

  QVariantMap automatic = receipt();
  automatic.insert("order_id", "R-301");
  std::optional<bool> byItself;
  auto runAutomatic = [&]() -> QCoro::Task<> { byItself = co_await ext.printReceiptFromPos(automatic); };
  auto automaticTask = runAutomatic();
  EXPECT_FALSE(byItself.has_value());

  ASSERT_TRUE(stepUntil(f, [&] { return first.has_value(); }));
  EXPECT_TRUE(*first);
  EXPECT_EQ(toastText(*f.state), qv::PosPrinting::kReceiptPrinted);
  // The screen stays busy: the waiting receipt has taken the turn.
  EXPECT_TRUE(ext.printInProgress());
  f.state->hideTopNotification();
  ASSERT_TRUE(stepUntil(f, [&] { return byItself.has_value(); }));
  EXPECT_TRUE(*byItself);
  EXPECT_TRUE(toastText(*f.state).isEmpty());
  EXPECT_FALSE(ext.printInProgress());
  ASSERT_TRUE(printer.waitForJobs(2)) << printer.output().toStdString();
  EXPECT_EQ(printer.jobCount(), 2);
  EXPECT_EQ(qvtest::await(ext.refreshSavedPaperSize()), "58mm");
}

// The success toast names the slip that was printed: a receipt sends no
// kitchen ticket, also where the store has a kitchen printer of its own.
TEST_F(PosPrint, TheSuccessToastSaysWhatWasPrinted) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  postest::PosFixture f;
  qv::PreferenceStore::instance().setString("printer_ip_brand-1", "127.0.0.1");
  f.open();
  auto& ext = qv::PosPrinting::of(*f.state);
  const QVariantMap ticket{{"is_kitchen_ticket", true},
                           {"order_id", "K-2"},
                           {"table_label", "A1"},
                           {"items", QVariantList{QVariantMap{{"product_name", "ข้าวผัด"}, {"qty", 1}}}}};
  struct Case {
    const char* what;
    bool kitchenPrinter;
    QVariantMap slip;
    QString toast;
  };
  const Case cases[] = {
      {"receipt, one printer", false, receipt(), qv::PosPrinting::kReceiptPrinted},
      {"receipt, cashier and kitchen printers", true, receipt(), qv::PosPrinting::kReceiptPrinted},
      {"kitchen ticket, one printer", false, ticket, qv::PosPrinting::kKitchenTicketPrinted},
      {"kitchen ticket, cashier and kitchen printers", true, ticket, qv::PosPrinting::kKitchenTicketPrinted},
  };
  int jobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kitchenPrinter)
      qv::PreferenceStore::instance().setString("printer_kitchen_ip_brand-1", "127.0.0.1");
    else
      qv::PreferenceStore::instance().remove("printer_kitchen_ip_brand-1");
    f.state->hideTopNotification();
    std::optional<bool> done;
    auto run = [&]() -> QCoro::Task<> { done = co_await ext.printReceiptFromPos(c.slip, true); };
    auto task = run();
    ASSERT_TRUE(stepUntil(f, [&] { return done.has_value(); }));
    EXPECT_TRUE(*done);
    EXPECT_EQ(toastText(*f.state), c.toast);
    ASSERT_TRUE(printer.waitForJobs(++jobs)) << printer.output().toStdString();
  }
}

TEST_F(PosPrint, AFailedKitchenTicketSaysSo) {
  postest::PosFixture f;
  f.open();
  auto& ext = qv::PosPrinting::of(*f.state);
  const QVariantMap ticket{{"is_kitchen_ticket", true}, {"order_id", "K-1"}, {"items", QVariantList{}}};
  std::optional<bool> result;
  auto run = [&]() -> QCoro::Task<> { result = co_await ext.printReceiptFromPos(ticket, true); };
  auto task = run();
  ASSERT_TRUE(stepUntil(f, [&] { return result.has_value(); }));
  EXPECT_FALSE(*result);
  EXPECT_FALSE(ext.printInProgress());
  EXPECT_EQ(toastText(*f.state), qv::PosPrinting::kKitchenTicketFailed);
  // And the print-failed dialog offers another printer and a retry.
  ASSERT_TRUE(stepUntil(f, [&] { return qv::PrinterFailureDialog::current() != nullptr; }));
  qv::PrinterFailureDialog::current()->close();
  ASSERT_TRUE(stepUntil(f, [&] { return !qv::PrinterFailureDialog::isShowing(); }));
}

// The PromptPay payment-request slip: while another print from the screen
// runs it is told to wait (not dropped in silence), and a failed one says
// which slip failed, in the toast and in the print-failed dialog.
TEST_F(PosPrint, APaymentRequestSlipIsToldToWaitAndFailsInItsOwnWords) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  postest::PosFixture f;
  qv::PreferenceStore::instance().setString("printer_ip_brand-1", "127.0.0.1");
  f.open();
  auto& ext = qv::PosPrinting::of(*f.state);
  const QVariantMap slip{{"brand_id", "brand-1"}, {"order_id", ""}, {"items", QVariantList{}}};
  std::optional<bool> receiptDone;
  auto run = [&]() -> QCoro::Task<> { receiptDone = co_await ext.printReceiptFromPos(receipt()); };
  auto task = run();
  ASSERT_TRUE(ext.printInProgress());
  for (const bool withItems : {true, false}) {
    f.state->hideTopNotification();
    EXPECT_FALSE(
        qvtest::await(ext.printPaymentRequestFromPos(slip, std::nullopt, "0812345678", std::nullopt, 50, withItems)));
    EXPECT_EQ(toastText(*f.state), qv::PosPrinting::kBusy);
  }
  ASSERT_TRUE(stepUntil(f, [&] { return receiptDone.has_value(); }));
  EXPECT_TRUE(*receiptDone);
  // The printer tells of a job once it has read all of it: a moment after the send ended.
  ASSERT_TRUE(printer.waitForJobs(1)) << printer.output().toStdString();
  EXPECT_EQ(printer.jobCount(), 1);

  // No usable PromptPay id: nothing can be printed.
  struct Case {
    bool withItems;
    QString text;
  };
  for (const Case& c : {Case{.withItems = true, .text = qv::PosPrinting::kPaymentRequestFailed},
                        Case{.withItems = false, .text = qv::PosPrinting::kQrFailed}}) {
    SCOPED_TRACE(c.text.toStdString());
    std::optional<bool> result;
    auto failing = [&]() -> QCoro::Task<> {
      result = co_await ext.printPaymentRequestFromPos(slip, std::nullopt, "12345", std::nullopt, 50, c.withItems);
    };
    auto failingTask = failing();
    ASSERT_TRUE(stepUntil(f, [&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    EXPECT_EQ(toastText(*f.state), c.text);
    ASSERT_TRUE(stepUntil(f, [&] { return qv::PrinterFailureDialog::current() != nullptr; }));
    auto* subtitle = qv::PrinterFailureDialog::current()->findChild<qv::ui::form::ElidingLabel*>("subtitle");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->fullText(), c.text);
    qv::PrinterFailureDialog::current()->close();
    ASSERT_TRUE(stepUntil(f, [&] { return !qv::PrinterFailureDialog::isShowing(); }));
  }
  EXPECT_EQ(printer.jobCount(), 1);
}

TEST_F(PosPrint, NoScreenNoPrint) {
  auto state = std::make_shared<qv::PosScreenState>("brand-1");
  EXPECT_FALSE(qvtest::await(qv::PosPrinting::of(*state).printReceiptFromPos(receipt(), true)));
}

}  // namespace
