// The settings page's printers: the installed queues and the one chosen for
// the cashier, and the test prints (a network printer by its address, or the
// chosen queue) of the slip the preview shows.
#include <QPointer>

#include "core/start_detached.h"
#include "data/database_helper.h"
#include "printing/print_loading_overlay.h"
#include "printing/printing_log.h"
#include "printing/receipt_settings_screen_state.h"
#include "printing/windows_printer_service.h"
#include "session/preference_store.h"

namespace qv {

namespace {

// The three ends of a test print. A failed store stands apart from a failed print because
// testPrintOnce() shows its failure text, which blames the cable, the paper or the network, for
// the latter alone.
enum class TestOutcome { notStored, failed, printed };

// One test print under the keep-awake watch: every setting of the page is
// stored first (a failing write ends it without a toast), then the slip is
// sent; any failure of building or sending is a failed print.
QCoro::Task<TestOutcome> runTestPrint(QPointer<ReceiptSettingsScreenState> page,
                                      std::function<QCoro::Task<bool>()> send, QString what) {
  // The closure has to be a named local: the captures of a coroutine lambda live in the closure
  // object, not in the coroutine's frame, so job must stay alive until the awaited run below has
  // ended.
  std::function<QCoro::Task<TestOutcome>()> job = [page, send, what]() -> QCoro::Task<TestOutcome> {
    if (!page) co_return TestOutcome::failed;
    try {
      auto storing = page->persistPrinterSettings();
      co_await std::move(storing);
    } catch (const std::exception& e) {
      qCWarning(lcPrinting).noquote() << "[ReceiptSettings] test print not stored:" << e.what();
      co_return TestOutcome::notStored;
    }
    // Storing suspends, so the page may have gone meanwhile and send would have nothing to build
    // from. The outcome is then failed, but testPrintOnce() finds its own pointer null as well and
    // shows nothing.
    if (!page) co_return TestOutcome::failed;
    try {
      auto sending = send();
      const bool ok = co_await std::move(sending);
      co_return ok ? TestOutcome::printed : TestOutcome::failed;
    } catch (const std::exception& e) {
      qCWarning(lcPrinting).noquote() << "[ReceiptSettings]" << what << "test print failed:" << e.what();
      co_return TestOutcome::failed;
    }
  };
  // Catches what the overlay itself throws, as the job turns its own std::exception errors into
  // outcomes. testPrintOnce() relies on getting an outcome back: it clears isTestPrinting after
  // the await and has no handler of its own.
  try {
    auto running = PrintLoadingOverlay::run<TestOutcome>(job);
    co_return co_await std::move(running);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[ReceiptSettings]" << what << "test print failed:" << e.what();
  }
  co_return TestOutcome::failed;
}

}  // namespace

// Reads the installed queues, then settles which one is chosen. changed() goes out with the
// loading mark up, again as soon as the list is filled, and once more with the mark down, so the
// list can be drawn before the match has ended.
QCoro::Task<> ReceiptSettingsScreenState::getWindowsPrinters() {
  QPointer<ReceiptSettingsScreenState> self(this);
  isLoadingWindowsPrinters = true;
  emit changed();
  try {
    // The page reads the queues afresh; the sale road uses what it found.
    auto listing = WindowsPrinterService::refreshQueues();
    const WindowsPrinterService::Queues found = co_await std::move(listing);
    if (!self) co_return;
    // The list must be in place before the match, which returns at once on an empty list and looks
    // the saved name up in it. A listing that throws leaves the former list standing.
    windowsPrinters = found.installed;
    emit changed();
    auto matching = matchSavedWindowsPrinter();
    co_await std::move(matching);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[ReceiptSettings] printer listing failed:" << e.what();
    if (self) showSnackBar(QStringLiteral("ค้นหาเครื่องพิมพ์ไม่สำเร็จ กรุณาตรวจสอบการเชื่อมต่อ"), ToastKind::Error);
  }
  // Reached after success and after a caught failure alike, so the loading mark does not stay up.
  if (!self) co_return;
  isLoadingWindowsPrinters = false;
  emit changed();
}

// Picks the queue in this order: the name in the settings row, the name in the preferences, then
// detection. A saved name counts if it is still among windowsPrinters; with "A" saved and just "B"
// installed, detection runs. When that finds nothing, the selection stays as it was.
QCoro::Task<> ReceiptSettingsScreenState::matchSavedWindowsPrinter() {
  QPointer<ReceiptSettingsScreenState> self(this);
  if (windowsPrinters.isEmpty()) co_return;
  auto reading = DatabaseHelper::instance().getPrinterSettings(brandId);
  const std::optional<QVariantMap> row = co_await std::move(reading);
  if (!self) co_return;
  // A missing row and a blank column both give an empty string, which is what sends the lookup on
  // to the preference.
  QString stored = row ? row->value(QStringLiteral("windows_printer_name")).toString().trimmed() : QString();
  if (stored.isEmpty())
    stored =
        PreferenceStore::instance().getString(QStringLiteral("printer_windows_name_") + brandId).value_or(QString());
  // "XP-58C" is the name a generic driver gives many printers: it is
  // detected again rather than taken as chosen.
  if (!stored.isEmpty() && windowsPrinters.contains(stored) && stored != QLatin1String("XP-58C")) {
    selectedWindowsPrinter = stored;
    emit changed();
    co_return;
  }
  auto finding = WindowsPrinterService::findDefaultPosPrinter(brandId);
  const std::optional<QString> found = co_await std::move(finding);
  if (!self || !found) co_return;
  selectedWindowsPrinter = *found;
  // The detected name goes to the preferences and not to the settings row, so a later call can
  // find it when the row has no name of its own.
  PreferenceStore::instance().setString(QStringLiteral("printer_windows_name_") + brandId, *found);
  emit changed();
}

// Chooses the printer by connectionMode: 1 is the network, any other value the Windows queue. On
// the network a kitchen slip goes to the kitchen printer if one is set up; other slips, and a
// kitchen slip without such a printer, go to the cashier's. kitchenIp is the last resort when no
// cashier printer is set up, and it may be empty, hence the check after the trim.
QCoro::Task<> ReceiptSettingsScreenState::handleTestPrint() {
  if (connectionMode == 1) {
    QString ip;
    if (previewSlipType == QLatin1String("kitchen") && hasKitchenWifiConfigured())
      ip = kitchenIp;
    else if (hasCashierWifiConfigured())
      ip = cashierIp;
    else
      ip = kitchenIp;
    ip = ip.trimmed();
    if (ip.isEmpty()) {
      showSnackBar(ReceiptSettingsScreenState::kEnterPrinterIpToast, ToastKind::Warning);
      co_return;
    }
    auto printing = printTestWifi(ip);
    co_await std::move(printing);
    co_return;
  }
  auto printing = printTestWindowsUsb();
  co_await std::move(printing);
}

// Prints the previewed slip at one address. The parameters are taken by value, so they stay valid
// across the awaits. An empty paper override counts as none, while a given label is used even if
// it is empty.
QCoro::Task<> ReceiptSettingsScreenState::printTestWifi(QString ip, std::optional<QString> targetLabel,
                                                        std::optional<QString> paperSizeOverride) {
  QPointer<ReceiptSettingsScreenState> self(this);
  ip = ip.trimmed();
  if (ip.isEmpty()) {
    showSnackBar(ReceiptSettingsScreenState::kEnterPrinterIpToast, ToastKind::Warning);
    co_return;
  }
  // The role is worked out from the address and settles both the paper size and the toast's label.
  // Kitchen is tested before bar, so an address the two share counts as the kitchen's; one that
  // matches neither is taken as the cashier's.
  Role role = Role::cashier;
  if (hasKitchenWifiConfigured() && kitchenIp.trimmed() == ip)
    role = Role::kitchen;
  else if (hasBarWifiConfigured() && barIp.trimmed() == ip)
    role = Role::bar;
  const QString size =
      paperSizeOverride && !paperSizeOverride->isEmpty() ? *paperSizeOverride : QString(paperSizeOf(role));
  const QString label = targetLabel             ? *targetLabel
                        : role == Role::kitchen ? QStringLiteral("เครื่องพิมพ์ห้องครัว")
                        : role == Role::bar ? QStringLiteral("เครื่องพิมพ์บาร์น้ำ")
                                            : QStringLiteral("เครื่องพิมพ์หน้าร้าน");
  std::function<QCoro::Task<bool>()> send = [self, ip, size]() -> QCoro::Task<bool> {
    PrinterService::ByteBuilder builder = [self, size](QString) -> QCoro::Task<QByteArray> {
      // A builder must hand back bytes and has no false to return, so a closed page ends it by a
      // throw.
      if (!self) throw std::runtime_error("the settings page is gone");
      auto building = self->generateReceiptImageBytes(size);
      co_return co_await std::move(building);
    };
    auto sending = PrinterService::printTestBytes(builder, ip);
    co_return co_await std::move(sending);
  };
  auto testing = testPrintOnce(
      send, QStringLiteral("Wi-Fi"),
      QStringLiteral("พิมพ์ทดสอบผ่าน Wi-Fi (") + label + QStringLiteral(": ") + ip + QStringLiteral(" • ") + size +
          QStringLiteral(") สำเร็จ"),
      QStringLiteral("พิมพ์ผ่าน Wi-Fi (") + ip + QStringLiteral(") ไม่สำเร็จ กรุณาตรวจสอบ IP Address และสัญญาณเครือข่าย"));
  co_await std::move(testing);
}

// Prints the previewed slip on the chosen queue, or on a detected one when none is chosen. A
// detected name serves this print alone: it is neither selected on the page nor stored here.
QCoro::Task<> ReceiptSettingsScreenState::printTestWindowsUsb() {
  QPointer<ReceiptSettingsScreenState> self(this);
  std::optional<QString> printer = selectedWindowsPrinter;
  if (!printer || printer->isEmpty()) {
    auto finding = WindowsPrinterService::findDefaultPosPrinter(brandId);
    printer = co_await std::move(finding);
    if (!self) co_return;
  }
  if (!printer || printer->isEmpty()) {
    showSnackBar(ReceiptSettingsScreenState::kChooseUsbBeforeTestToast, ToastKind::Warning);
    co_return;
  }
  // A copy, so that choosing another queue during the print changes neither the target nor the
  // toast.
  const QString name = *printer;
  // The spooler write takes no print lock.
  std::function<QCoro::Task<bool>()> send = [self, name]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    // No paper size is passed, so the slip takes the preview's current one, unlike the network
    // print, which takes the size of the printer's role.
    auto building = self->generateReceiptImageBytes();
    const QByteArray bytes = co_await std::move(building);
    auto spooling = PrinterService::transports().spooler(name, bytes);
    co_return co_await std::move(spooling);
  };
  auto testing = testPrintOnce(send, QStringLiteral("USB"),
                               QStringLiteral("พิมพ์ทดสอบตรงผ่าน USB (") + name + QStringLiteral(") สำเร็จ"),
                               QStringLiteral("พิมพ์ผ่าน USB ไม่สำเร็จ กรุณาตรวจสาย USB และกระดาษพิมพ์"));
  co_await std::move(testing);
}

// Both test prints pass through here, one at a time: a second request gets a wait notice and is
// dropped, not queued. A notStored outcome clears the flag without a toast.
QCoro::Task<> ReceiptSettingsScreenState::testPrintOnce(std::function<QCoro::Task<bool>()> send, QString what,
                                                        QString printedText, QString failedText) {
  QPointer<ReceiptSettingsScreenState> self(this);
  if (isTestPrinting) {
    showSnackBar(QStringLiteral("กำลังพิมพ์ทดสอบ กรุณารอสักครู่..."), ToastKind::Warning);
    co_return;
  }
  // No await stands between the check and this line, so two requests on the page's thread cannot
  // both get past it.
  isTestPrinting = true;
  emit changed();
  auto testing = runTestPrint(self, send, what);
  const TestOutcome outcome = co_await std::move(testing);
  if (!self) co_return;
  if (outcome == TestOutcome::printed)
    showSnackBar(printedText, ToastKind::Success);
  else if (outcome == TestOutcome::failed)
    showSnackBar(failedText, ToastKind::Error);
  isTestPrinting = false;
  emit changed();
}

// Builds the printer bytes for the slip type shown in the preview. The sample order is loaded on
// first use; if it is still unset after that, an empty map stands in, and the table slip falls
// back to its fixed shop and table names.
QCoro::Task<QByteArray> ReceiptSettingsScreenState::generateReceiptImageBytes(
    std::optional<QString> paperSizeOverride) {
  QPointer<ReceiptSettingsScreenState> self(this);
  if (!samplePayload) {
    auto sampling = loadSampleReceiptData();
    co_await std::move(sampling);
    if (!self) throw std::runtime_error("the settings page is gone");
  }
  const QVariantMap sample = samplePayload.value_or(QVariantMap());
  const QString size =
      paperSizeOverride && !paperSizeOverride->isEmpty() ? *paperSizeOverride : currentPreviewPaperSize();
  if (previewSlipType == QLatin1String("table_qr")) {
    QString shop = sample.value(QStringLiteral("brand_name")).toString();
    if (shop.isEmpty()) shop = QStringLiteral("ร้านอาหารทดสอบ");
    QString table = sample.value(QStringLiteral("table_label")).toString();
    if (table.isEmpty()) table = QStringLiteral("โต๊ะ A1");
    auto building = PrinterService::generateTableQrTestBytes(brandId, shop, feedLines, fontScale, size, table);
    co_return co_await std::move(building);
  }
  // The slip record takes the paper of this print, not the preview's.
  QVariantMap record = buildSamplePayloadForSlipType(sample);
  // Keeps the record in step with the size argument below: with the preview on 80mm and an
  // override of 58mm, both say 58mm.
  record.insert(QStringLiteral("paper_size"), size);
  const bool kitchen = previewSlipType == QLatin1String("kitchen");
  auto building = PrinterService::generateOrderReceipt(record, brandId, 1, feedLines, fontScale, kitchen, size, false);
  co_return co_await std::move(building);
}

// Tells what a test print would do now. With connectionMode 1, a kitchen slip and a kitchen
// printer on 80mm it reads "พิมพ์ทดสอบใบครัว (Wi-Fi • 80mm)"; over USB the same slip shows
// paperSize instead. A slip type without a branch reads as a receipt.
QString ReceiptSettingsScreenState::testPrintLabel() const {
  QString word = QStringLiteral("ใบเสร็จ");
  if (previewSlipType == QLatin1String("kitchen"))
    word = QStringLiteral("ใบครัว");
  else if (previewSlipType == QLatin1String("payment_request"))
    word = QStringLiteral("ใบแจ้งชำระ QR");
  else if (previewSlipType == QLatin1String("table_qr"))
    word = QStringLiteral("ใบ QR โต๊ะ");
  else if (previewSlipType == QLatin1String("kitchen_confirm"))
    word = QStringLiteral("ใบยืนยันครัว");
  const bool wifi = connectionMode == 1;
  const QString size =
      wifi && previewSlipType == QLatin1String("kitchen") && hasKitchenWifiConfigured() ? kitchenPaperSize : paperSize;
  return QStringLiteral("พิมพ์ทดสอบ") + word + QStringLiteral(" (") +
         (wifi ? QStringLiteral("Wi-Fi") : QStringLiteral("USB")) + QStringLiteral(" • ") + size + QStringLiteral(")");
}

}  // namespace qv
