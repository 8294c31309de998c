// What installing the printing side gives the services that may not name it:
// the start-up and sign-in steps start the automatic printing and the
// keep-alive, sign-out stops both.
#include <gtest/gtest.h>

#include "printing/auto_print_service.h"
#include "printing/printer_keep_alive_service.h"
#include "printing/printing_install.h"
#include "system/app_presence_service.h"
#include "session/shell_services.h"
#include "support/test_support.h"

TEST(PrintingInstall, TheBackgroundStepsReachTheRealServices) {
  qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
  qv::installPrinting();
  auto& autoPrint = qv::AutoPrintService::instance();
  autoPrint.resetForTests();
  qv::shellServices().autoPrintStart("inst-1");
  EXPECT_TRUE(autoPrint.isStarted());
  EXPECT_EQ(autoPrint.brandId().value_or(""), "inst-1");
  qv::shellServices().printerKeepAliveStart("inst-1");
  EXPECT_EQ(qv::PrinterKeepAliveService::instance().brandId().value_or(""), "inst-1");
  qv::shellServices().autoPrintStop();
  EXPECT_FALSE(autoPrint.isStarted());
  EXPECT_EQ(autoPrint.brandId().value_or(""), "inst-1");  // kept for a later start
  EXPECT_FALSE(qv::PrinterKeepAliveService::instance().hasTimer());
  EXPECT_FALSE(qv::PrinterKeepAliveService::instance().brandId());
  qvtest::waitUntil([&] { return !autoPrint.isProcessing() && !qv::PrinterKeepAliveService::instance().isPinging(); });
  autoPrint.resetForTests();
}
