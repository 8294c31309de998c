#include "printing/printing_install.h"

#include "net/api_service.h"
#include "printing/auto_print_service.h"
#include "printing/printer_keep_alive_service.h"
#include "printing/printer_service.h"
#include "printing/windows_printer_service.h"
#include "printing/widgets/receipt_settings_screen.h"
#include "session/shell_services.h"

namespace qv {

void installPrinting() {
  FeatureStarters& starters = featureStarters();
  starters.autoPrintStart = [](const QString& brandId) { AutoPrintService::instance().start(brandId); };
  // Sign-out: neither prints nor pings for the store that signed out.
  starters.autoPrintStop = [] {
    AutoPrintService::instance().stop();
    PrinterKeepAliveService::instance().stop();
  };
  starters.printerKeepAliveStart = [](const QString& brandId) {
    PrinterKeepAliveService::instance().start(brandId);
    // The first read of the print queues, before the first sale needs them.
    WindowsPrinterService::refreshQueuesInBackground();
  };
  ApiService::setPrinterConfigBuilder(
      [](QString brandId) { return PrinterService::buildCloudPrinterConfigPayload(std::move(brandId)); });
  registerReceiptSettingsScreen();
}

}  // namespace qv
