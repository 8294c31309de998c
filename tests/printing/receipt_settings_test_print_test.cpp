// The settings page's test prints through the real print paths: one fake
// network printer per Wi-Fi row, each on its own loopback port, and a fake
// printer behind a raw queue of a private print scheduler for the USB card.
#include <gtest/gtest.h>

#include <QUuid>

#include "printing/network_printer_transport.h"
#include "printing/print_fixtures.h"
#include "printing/receipt_settings_screen_state.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"
#include "support/test_support.h"

using State = qv::ReceiptSettingsScreenState;
using Role = State::Role;

namespace {

// Drives the settings screen state through its test prints and checks the toasts, job counts and
// printed widths on fake printers. Tests that print start a fake printer first; the Wi-Fi ones
// point the transport at its port, and the USB one reaches it through a private scheduler's queue.
// loaded() then builds the state for the fixture's random brand and collects its toasts, and the
// test picks a connection and prints. The port and the preference store outlive a test, so
// TearDown resets both.
class ReceiptTestPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    // libcups reads this variable, so a path that does not exist keeps the tests away from the
    // machine's own scheduler and its real queues.
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    brand = "tp-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  }
  void TearDown() override {
    qv::NetworkPrinterTransport::setPortForTests(0);
    QStringList keys;
    // The brand is the suffix of the preference keys, as in "printer_ip_" + brand, so matching the
    // ending finds what the state stored without a list of key names.
    for (const QString& k : qv::PreferenceStore::instance().keys())
      if (k.endsWith(brand)) keys << k;
    qv::PreferenceStore::instance().removeMany(keys);
  }
  // The toast signal is connected after loading and fetching have finished, so toasts holds what
  // later actions report and index 0 is the first of them.
  std::unique_ptr<State> loaded() {
    auto s = std::make_unique<State>(brand);
    qvtest::await(s->loadSavedSettings());
    qvtest::await(s->waitForFetch());
    QObject::connect(s.get(), &State::toast, [this](const QString& m, State::ToastKind) { toasts << m; });
    return s;
  }
  QString brand;
  QStringList toasts;
};

}  // namespace

TEST_F(ReceiptTestPrint, EachWifiRowPrintsOnItsOwnPrinterAndPaper) {
  struct Row {
    Role role;
    const char* paper;
    const char* word;
  };
  const Row rows[] = {{.role = Role::cashier, .paper = "58mm", .word = "หน้าร้าน"},
                      {.role = Role::kitchen, .paper = "80mm", .word = "ห้องครัว"},
                      {.role = Role::bar, .paper = "80mm", .word = "บาร์น้ำ"}};
  printtest::FakePrinter printers[3];
  for (auto& p : printers) ASSERT_TRUE(p.start());
  const auto s = loaded();
  s->selectConnection(1);
  s->setIpText(Role::cashier, "127.0.0.1");
  s->showBarRow();
  qvtest::await(s->choosePaperSize(Role::bar, "80mm"));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].word);
    qv::NetworkPrinterTransport::setPortForTests(printers[i].port());
    const QString ip = QStringLiteral("127.0.0.1");
    qvtest::await(s->printTestWifi(ip, QString::fromUtf8(rows[i].word), QString::fromLatin1(rows[i].paper)));
    ASSERT_TRUE(printers[i].waitForJobs(1));
    EXPECT_EQ(toasts.last(), QStringLiteral("พิมพ์ทดสอบผ่าน Wi-Fi (") + QString::fromUtf8(rows[i].word) +
                                 QStringLiteral(": 127.0.0.1 • ") + QString::fromLatin1(rows[i].paper) +
                                 QStringLiteral(") สำเร็จ"));
    EXPECT_FALSE(s->isTestPrinting);
  }
  // Counted again after the last print: a job sent to an earlier row's printer by mistake would
  // raise that count to 2.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(printers[i].waitForJobs(1)) << i;
    EXPECT_EQ(printers[i].jobCount(), 1) << i;
  }
  // 58 mm paper prints narrower than 80 mm.
  const QImage cashier = printers[0].picture(1), kitchen = printers[1].picture(1);
  // A null image has width 0, which would let the narrower-than check below pass without any
  // cashier picture.
  ASSERT_FALSE(cashier.isNull());
  ASSERT_FALSE(kitchen.isNull());
  EXPECT_LT(cashier.width(), kitchen.width());
  EXPECT_EQ(printers[2].picture(1).width(), kitchen.width());
  // The typed cashier address was stored first, yet is still unsaved.
  EXPECT_EQ(qv::PreferenceStore::instance().getString("printer_ip_" + brand), "127.0.0.1");
  EXPECT_TRUE(s->hasUnsavedChanges());
}

TEST_F(ReceiptTestPrint, ARefusingPrinterShowsTheFailureText) {
  printtest::FakePrinter refusing(QStringLiteral("refuse"));
  ASSERT_TRUE(refusing.start());
  qv::NetworkPrinterTransport::setPortForTests(refusing.port());
  const auto s = loaded();
  s->selectConnection(1);
  s->setIpText(Role::kitchen, "127.0.0.1");
  qvtest::await(s->handleTestPrint());
  // last() must not be called on an empty list, so a missing toast has to end the test here.
  ASSERT_FALSE(toasts.isEmpty());
  EXPECT_EQ(toasts.last(), "พิมพ์ผ่าน Wi-Fi (127.0.0.1) ไม่สำเร็จ กรุณาตรวจสอบ IP Address และสัญญาณเครือข่าย");
  EXPECT_FALSE(s->isTestPrinting);
  EXPECT_EQ(refusing.jobCount(), 0);
}

TEST_F(ReceiptTestPrint, TheButtonPicksTheKitchenPrinterForAKitchenSlip) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  qv::NetworkPrinterTransport::setPortForTests(printer.port());
  const auto s = loaded();
  s->selectConnection(1);
  s->setIpText(Role::kitchen, "127.0.0.1");
  s->setIpText(Role::cashier, "127.0.0.2");
  qvtest::await(s->selectPreviewSlipType("kitchen"));
  qvtest::await(s->handleTestPrint());
  ASSERT_TRUE(printer.waitForJobs(1));
  EXPECT_EQ(toasts.last(), "พิมพ์ทดสอบผ่าน Wi-Fi (เครื่องพิมพ์ห้องครัว: 127.0.0.1 • 80mm) สำเร็จ");
}

TEST_F(ReceiptTestPrint, NoAddressOrNoPrinterWarnsAndPrintsNothing) {
  const auto s = loaded();
  s->selectConnection(1);
  qvtest::await(s->handleTestPrint());
  // value() gives an empty string for a missing entry, so an absent toast fails the comparison
  // instead of reading past the list.
  EXPECT_EQ(toasts.value(0), qv::ReceiptSettingsScreenState::kEnterPrinterIpToast);
  EXPECT_FALSE(qv::PreferenceStore::instance().contains("printer_ip_" + brand));  // nothing stored
  s->selectConnection(0);
  qvtest::await(s->handleTestPrint());
  EXPECT_EQ(toasts.value(1), qv::ReceiptSettingsScreenState::kChooseUsbBeforeTestToast);
}

TEST_F(ReceiptTestPrint, TheUsbCardPrintsThroughTheChosenQueue) {
  printtest::FakePrinter printer;
  ASSERT_TRUE(printer.start());
  printtest::PrivateCupsd cups;
  ASSERT_TRUE(cups.start()) << cups.error().toStdString();
  // The three queues lead to the same fake printer, so the job alone cannot tell which queue was
  // used; the toast and the stored name below do.
  ASSERT_TRUE(cups.addRawQueue("Office_PDF", printer.deviceUri()));
  ASSERT_TRUE(cups.addRawQueue("XP-58C", printer.deviceUri()));
  ASSERT_TRUE(cups.addRawQueue("POS-58", printer.deviceUri()));
  // A stored generic name is detected again rather than taken.
  qv::PreferenceStore::instance().setString("printer_windows_name_" + brand, "XP-58C");
  const auto s = loaded();
  qvtest::await(s->getWindowsPrinters());
  EXPECT_EQ(s->windowsPrinters.size(), 3);
  ASSERT_TRUE(s->selectedWindowsPrinter);
  EXPECT_NE(*s->selectedWindowsPrinter, "Office_PDF");
  // An explicit choice replaces whatever detection selected, and it must also be the name found in
  // the preferences at the end.
  qvtest::await(s->chooseWindowsPrinter("POS-58"));
  qvtest::await(s->selectPreviewSlipType("table_qr"));
  qvtest::await(s->handleTestPrint());
  ASSERT_TRUE(printer.waitForJobs(1));
  EXPECT_EQ(toasts.last(), "พิมพ์ทดสอบตรงผ่าน USB (POS-58) สำเร็จ");
  EXPECT_EQ(qv::PreferenceStore::instance().getString("printer_windows_name_" + brand), "POS-58");
}
