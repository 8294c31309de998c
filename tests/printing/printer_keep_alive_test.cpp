// The printer keep-alive: its start rules and the status request, which never
// waits for a print and answers false where there is no Bluetooth printer.
#include <gtest/gtest.h>

#include <QUuid>

#include "core/clock.h"
#include "printing/print_sync.h"
#include "printing/printer_keep_alive_service.h"
#include "printing/printer_service.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"
#include "support/test_support.h"

using qv::PrinterKeepAliveService;
using qv::PrinterService;

namespace {

TEST(PrinterKeepAlive, StartRulesKeepOneTimerAndIgnoreAnEmptyStore) {
  qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
  auto& service = PrinterKeepAliveService::instance();
  service.stop();  // as after a sign-out: the program's one service outlives a case
  service.start("   ");
  EXPECT_FALSE(service.brandId());
  EXPECT_FALSE(service.hasTimer());
  service.start("ka-1");
  service.start("ka-2");
  EXPECT_EQ(service.brandId().value_or(""), "ka-2");
  EXPECT_TRUE(service.hasTimer());
  EXPECT_EQ(service.findChildren<qv::Timer*>().size(), 1);
  service.start("");
  EXPECT_EQ(service.brandId().value_or(""), "ka-2");
  qvtest::waitUntil([&] { return !service.isPinging(); });
}

TEST(PrinterKeepAlive, NoBluetoothPrinterAnswersFalseAndARunningPrintTrueAtOnce) {
  const QString brand = "ka-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  EXPECT_FALSE(qvtest::await(PrinterService::keepBluetoothAwake(brand)));

  // A remembered printer that no bonded device matches (this machine has no
  // Bluetooth printer channel): false as well.
  qv::PreferenceStore::instance().setString("printer_mac_" + brand, "AA:BB:CC:DD:EE:FF");
  EXPECT_FALSE(qvtest::await(PrinterService::keepBluetoothAwake(brand), 20000));
  qv::PreferenceStore::instance().remove("printer_mac_" + brand);

  // While a print holds the lock the request is skipped, and it waits for
  // nothing.
  auto release = std::make_shared<qv::Completion>();
  std::function<QCoro::Task<bool>()> holding = [release]() -> QCoro::Task<bool> {
    co_await qv::waitFor(release);
    co_return true;
  };
  auto print = PrinterService::withPrintLock<bool>(holding);
  qvtest::processEvents();
  ASSERT_TRUE(PrinterService::isPrinting());
  EXPECT_TRUE(qvtest::await(PrinterService::keepBluetoothAwake(brand), 1000));
  release->complete();
  EXPECT_TRUE(qvtest::await(std::move(print)));
  EXPECT_FALSE(PrinterService::isPrinting());
}

}  // namespace
