// A card's print button against the fake kitchen printer: the printed
// picture is the order's kitchen ticket, with the table and every line where
// the layout puts them; with the printer refusing, the print-failed dialog
// opens and its retry prints the same ticket once the printer takes jobs.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "kitchen_server_fixture.h"
#include "printing/network_printer_transport.h"
#include "printing/print_fixtures.h"
#include "printing/printer_service.h"
#include "printing/widgets/printer_failure_dialog.h"
#include "session/preference_store.h"
#include "ui/app_toast.h"
#include "ui/overlay_card.h"

using kitchentest::KitchenOnServer;

namespace {

class KitchenPrintOnServer : public KitchenOnServer {
 protected:
  void SetUp() override {
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    KitchenOnServer::SetUp();
    qv::PreferenceStore::instance().setString("printer_kitchen_ip_" + brand(), "127.0.0.1");
    qv::PreferenceStore::instance().setString("printer_ip_" + brand(), "127.0.0.1");
  }
  void TearDown() override {
    qv::NetworkPrinterTransport::setPortForTests(0);
    KitchenOnServer::TearDown();
  }
  QString toastText() {
    auto* card = qobject_cast<qv::ui::OverlayCard*>(AppToast::current());
    return card ? card->text() : QString();
  }
};

TEST_F(KitchenPrintOnServer, TheTicketShowsTheTableAndTheLines) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  const QString id = park("A2", 2);
  openScreen();
  auto* c = card(id);
  ASSERT_NE(c, nullptr);
  const QVariantMap order = c->order();
  QTest::mouseClick(c, Qt::LeftButton, {}, c->printRect().center());
  EXPECT_EQ(toastText(), qv::kitchen::kPrintSending);
  ASSERT_TRUE(pump.advanceUntil([&] { return printer.jobCount() >= 1; }, 30'000)) << printer.output().toStdString();
  ASSERT_TRUE(pump.advanceUntil([&] { return toastText() == qv::kitchen::kPrintDone; }, 5'000));
  pump.advance(1000);
  EXPECT_EQ(printer.jobCount(), 1);

  const QImage printed = printer.picture(1);
  ASSERT_FALSE(printed.isNull());
  const QVariantMap ticket = qv::kitchen::KitchenScreenState::kitchenTicket(order);
  const auto laid = qvtest::await(qv::PrinterService::buildPreviewLines(ticket, brand(), 2, 100, "58mm"));
  const QStringList names = productNames(2);
  int tableLines = 0, itemLines = 0;
  for (const printtest::InkedLine& l : printtest::inkedLines(printed, laid.lines, QStringList{"A2"} + names)) {
    (l.needle == "A2" ? tableLines : itemLines) += 1;
    EXPECT_GT(l.ink, 50) << l.needle.toStdString();
  }
  EXPECT_GE(tableLines, 1);
  EXPECT_EQ(itemLines, 2);
  // Printing changes nothing on the server.
  EXPECT_EQ(idsOf(screen->state()->pendingOrders), (QStringList{id}));
}

TEST_F(KitchenPrintOnServer, ARefusedPrintOpensTheDialogWhoseRetryPrints) {
  printtest::FakePrinter refusing(QStringLiteral("refuse"));
  ASSERT_TRUE(refusing.start());
  qv::NetworkPrinterTransport::setPortForTests(refusing.port());
  const QString id = park("A1", 1);
  openScreen();
  auto* c = card(id);
  ASSERT_NE(c, nullptr);
  QTest::mouseClick(c, Qt::LeftButton, {}, c->printRect().center());
  ASSERT_TRUE(pump.advanceUntil([&] { return qv::PrinterFailureDialog::current() != nullptr; }, 60'000));

  printtest::FakePrinter back;
  ASSERT_TRUE(back.start());
  qv::NetworkPrinterTransport::setPortForTests(back.port());
  // The kitchen's network printer, chosen in the dialog, and its retry.
  qv::PrinterFailureDialog* dialog = qv::PrinterFailureDialog::current();
  dialog->setPrinterMode("wifi");
  auto* address = dialog->findChild<QLineEdit*>("address");
  ASSERT_NE(address, nullptr);
  address->clear();
  QTest::keyClicks(address, "127.0.0.1");
  auto retrying = dialog->retry();
  ASSERT_TRUE(pump.advanceUntil([&] { return back.jobCount() >= 1; }, 30'000)) << back.output().toStdString();
  pump.advance(1000);
  EXPECT_EQ(back.jobCount(), 1);
  // The retry ends after the printer's pause, which runs on the fake clock.
  bool retried = false;
  auto waiting = [&]() -> QCoro::Task<> {
    co_await std::move(retrying);
    retried = true;
  }();
  ASSERT_TRUE(pump.advanceUntil([&] { return retried; }, 30'000));
  if (qv::PrinterFailureDialog::current()) qv::PrinterFailureDialog::current()->close();
  ASSERT_TRUE(pump.advanceUntil([&] { return !qv::PrinterFailureDialog::isShowing(); }, 20'000));
}

}  // namespace
