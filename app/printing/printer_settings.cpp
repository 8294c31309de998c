// Resolving a store's printer set-up and the paper a slip will be printed on.
#include "printing/printer_settings.h"

#include "core/value_reader.h"
#include "data/database_helper.h"
#include "printing/printer_service.h"
#include "printing/printing_log.h"
#include "printing/windows_printer_service.h"
#include "session/preference_store.h"

namespace qv {

namespace {

// A missing row gives an empty text just as a blank column does, so callers need only one isEmpty
// test before they fall back to a preference.
QString columnText(const std::optional<QVariantMap>& row, const char* column) {
  return row ? read::trimmed(row->value(QLatin1String(column))) : QString();
}

}  // namespace

QString PrinterSettings::paperRule(const QString& value) {
  return value == QLatin1String("80mm") ? QStringLiteral("80mm") : QStringLiteral("58mm");
}

QString PrinterSettings::normalizePaperKey(const QString& value) {
  return value.toLower() == QLatin1String("80mm") ? QStringLiteral("80mm") : QStringLiteral("58mm");
}

// True for a kitchen printer of either kind next to a front one, and also for a cashier IP held
// together with a Bluetooth address or a Windows printer, even with no kitchen address. A
// Bluetooth address and a Windows printer alone give false, and the bar address plays no part.
bool PrinterSettings::hasDualPrinters() const {
  if (hasCashierIp() && hasKitchenIp()) return true;
  if (hasMac() && (hasKitchenIp() || hasCashierIp())) return true;
  if (hasMac() && hasKitchenMac()) return true;
  if (hasWindowsPrinter() && (hasKitchenIp() || hasCashierIp())) return true;
  return hasDedicatedKitchenPrinter() && (hasMac() || hasCashierIp() || hasWindowsPrinter());
}

PrinterSettings PrinterSettings::fromStored(const std::optional<QVariantMap>& row, const QString& brandId) {
  auto& prefs = PreferenceStore::instance();
  const auto key = [&brandId](const char* prefix) { return QString::fromLatin1(prefix) + brandId; };

  // Addresses: the row's trimmed text, else the preference trimmed (a blank
  // one stays an empty text), else none.
  const auto address = [&](const char* column, const char* prefix) -> std::optional<QString> {
    const QString fromRow = columnText(row, column);
    if (!fromRow.isEmpty()) return fromRow;
    if (auto pref = prefs.getString(key(prefix))) return pref->trimmed();
    return std::nullopt;
  };
  // Paper: the row's trimmed text, else the preference as stored, else 58 mm.
  const auto paperRaw = [&](const char* column, const char* prefix) {
    QString v = columnText(row, column);
    if (v.isEmpty()) v = prefs.getString(key(prefix)).value_or(QString());
    return v.isEmpty() ? QStringLiteral("58mm") : v;
  };
  // A column without a whole number falls through to the preference, then to the fallback. No
  // range is checked here, so each use below applies its own limit.
  const auto whole = [&](const char* column, const char* prefix, int fallback) {
    if (row)
      if (auto n = read::wholeInt(row->value(QLatin1String(column)))) return *n;
    if (auto pref = read::integer(prefs.value(key(prefix)))) return int(*pref);
    return fallback;
  };

  PrinterSettings s;
  s.cashierIp = address("ip", "printer_ip_");
  s.mac = address("mac", "printer_mac_");
  s.kitchenIp = address("kitchen_ip", "printer_kitchen_ip_");
  s.kitchenMac = address("kitchen_mac", "printer_kitchen_mac_");
  s.barIp = address("bar_ip", "printer_bar_ip_");
  s.kitchenPaperSize = paperRule(paperRaw("kitchen_paper_size", "printer_kitchen_paper_size_"));
  s.barPaperSize = paperRule(paperRaw("bar_paper_size", "printer_bar_paper_size_"));
  // Kept in a variable because the Bluetooth paper borrows it: with a front of "80mm" and no
  // Bluetooth size in the row or the preferences, both come out as 80 mm.
  const QString front = paperRaw("paper_size", "printer_paper_size_");
  s.paperSize = paperRule(front);

  QString bt = columnText(row, "bluetooth_paper_size");
  if (bt.isEmpty()) bt = prefs.getString(key("printer_bluetooth_paper_size_")).value_or(QString()).trimmed();
  s.bluetoothPaperSize = paperRule(bt.isEmpty() ? front : bt);

  // Copies are held to 1 or 2: a stored 0 gives 1 and a stored 5 gives 2.
  s.receiptCopies = whole("copies", "receipt_copies_", 1) > 1 ? 2 : 1;
  s.orderCopies = whole("order_copies", "order_copies_", 1) > 1 ? 2 : 1;
  // A negative count would make no sense as paper feed, so -1 becomes 0.
  s.feedLines = std::max(whole("feed_lines", "printer_feed_lines_", 2), 0);
  s.fontScale = PrinterService::normalizeFontScale(whole("font_scale", "printer_font_scale_", 100));

  QString channel = columnText(row, "cashier_print_channel");
  if (channel.isEmpty()) {
    if (auto pref = prefs.getString(key("printer_cashier_channel_")))
      channel = pref->trimmed();
    else
      channel = QStringLiteral("auto");
  }
  // Only the two exact lower-case words pass. A preference that is stored but blank arrives here
  // as an empty text and becomes "auto" as well.
  s.cashierPrintChannel =
      channel == QLatin1String("bluetooth") || channel == QLatin1String("wifi") ? channel : QStringLiteral("auto");
  s.kitchenPrintConfirmSlip = prefs.getBool(key("kitchen_print_confirm_slip_")).value_or(false);
  return s;
}

std::optional<QString> PrinterSettings::standingWindowsPrinter(const std::optional<QVariantMap>& row,
                                                               const QString& brandId, const QStringList& installed,
                                                               const std::optional<QString>& byDefault) {
  QString candidate = columnText(row, "windows_printer_name");
  if (candidate.isEmpty())
    candidate = PreferenceStore::instance()
                    .getString(QStringLiteral("printer_windows_name_") + brandId)
                    .value_or(QString())
                    .trimmed();
  // The match is exact, case included, so a saved queue that was since removed or renamed on this
  // computer gives way to the installed default.
  if (!candidate.isEmpty() && installed.contains(candidate) && candidate != QLatin1String("XP-58C")) return candidate;
  if (byDefault && !byDefault->isEmpty() && installed.contains(*byDefault)) return byDefault;
  return std::nullopt;
}

// Builds the stored part first, then picks the Windows queue in three steps: the saved one, the
// installed default, and last the discovery among the same cached queues.
QCoro::Task<PrinterSettings> PrinterService::loadPrinterSettings(QString brandId) {
  std::optional<QVariantMap> row;
  if (!brandId.isEmpty()) {
    auto reading = DatabaseHelper::instance().getPrinterSettings(brandId);
    row = co_await reading;
  }
  PrinterSettings s = PrinterSettings::fromStored(row, brandId);

  // The cached queues: a sale or a print starts no query of its own.
  auto listing = WindowsPrinterService::queues();
  const WindowsPrinterService::Queues queues = co_await listing;
  std::optional<QString> windows =
      PrinterSettings::standingWindowsPrinter(row, brandId, queues.installed, queues.byDefault);
  if (!windows) windows = WindowsPrinterService::findDefaultPosPrinter(brandId, queues);
  if (windows && !windows->isEmpty()) {
    // Remembers the choice, so that a later load finds it in the preference when the row names no
    // queue. When no queue was found, the older preference is left as it is.
    PreferenceStore::instance().setString(QStringLiteral("printer_windows_name_") + brandId, *windows);
    qCDebug(lcPrinting).noquote() << "[Printer] Using Windows POS Printer: " + *windows;
  }
  s.windowsPrinterName = windows;
  co_return s;
}

QString PrinterService::effectivePaperSize(const PrinterSettings& s, bool isKitchen) {
  if (isKitchen) {
    // Bluetooth paper applies only to a kitchen with a Bluetooth address and no IP, and then only
    // without a cashier IP. For example, a kitchen Bluetooth address beside a Windows printer
    // gives the Bluetooth paper; add a cashier IP and it is the kitchen paper.
    if (s.hasKitchenIp() || (s.hasDualPrinters() && s.hasCashierIp()) || !s.hasKitchenMac()) return s.kitchenPaperSize;
    return s.bluetoothPaperSize;
  }
  // The order of these tests decides the front paper. With both a cashier IP and a Bluetooth
  // address, "auto" stops at the IP and gives the front paper, while "bluetooth" gives the
  // Bluetooth paper. A "wifi" channel without an IP still ends at the Bluetooth paper if there is
  // such an address.
  if (s.hasWindowsPrinter()) return s.paperSize;
  if (s.cashierPrintChannel == QLatin1String("bluetooth") && s.hasMac()) return s.bluetoothPaperSize;
  if (s.hasCashierIp()) return s.paperSize;
  if (s.hasMac()) return s.bluetoothPaperSize;
  return s.paperSize;
}

QCoro::Task<QString> PrinterService::resolveEffectivePaperSize(QString brandId, bool isKitchen) {
  auto loading = loadPrinterSettings(brandId);
  const PrinterSettings s = co_await loading;
  co_return effectivePaperSize(s, isKitchen);
}

// This goes through a full load, so merely asking can also rewrite the saved Windows queue
// preference.
QCoro::Task<bool> PrinterService::hasDualPrinters(QString brandId) {
  auto loading = loadPrinterSettings(brandId);
  const PrinterSettings s = co_await loading;
  co_return s.hasDualPrinters();
}

}  // namespace qv
