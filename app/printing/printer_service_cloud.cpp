// The store's printer set-up as the backend keeps a copy of it (so that a
// second or reinstalled device picks it up), applying a received copy, and
// the payment-request slip with its PromptPay QR code.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "core/value_reader.h"
#include "data/database_helper.h"
#include "printing/printer_service.h"
#include "printing/printing_log.h"
#include "printing/promptpay_payload.h"
#include "session/preference_store.h"

namespace qv {

namespace {

// Turns a refused preference write into an exception that names the key, so a caller such as
// applyRemotePrinterConfig stops at the first failure instead of carrying on as if the setting
// were stored.
void setPref(const QString& key, const QVariant& value) {
  if (!PreferenceStore::instance().setValue(key, value))
    throw std::runtime_error(("Cannot persist printer setting: " + key).toStdString());
}

}  // namespace

// Trims and lowercases before comparing, so " 80MM " gives "80mm", while "80" or a blank text
// gives nullopt. applyRemotePrinterConfig takes nullopt as "leave the current size alone", not as
// a request for a default.
std::optional<QString> PrinterService::normalizedPaperSizeOrNull(const QVariant& value) {
  if (read::absent(value)) return std::nullopt;
  const QString t = value.toString().trimmed().toLower();
  if (t == QLatin1String("58mm") || t == QLatin1String("80mm")) return t;
  return std::nullopt;
}

// Pairs each stored setting of one brand with the key that applyRemotePrinterConfig looks for on
// the receiving device, so a key renamed here must be renamed there too. The on/off flags are read
// straight from the preference store rather than from the loaded settings.
QCoro::Task<QList<QPair<QString, QVariant>>> PrinterService::buildCloudPrinterConfigEntries(QString brandId) {
  auto loading = loadPrinterSettings(brandId);
  const PrinterSettings s = co_await loading;
  PreferenceStore& prefs = PreferenceStore::instance();
  // The fallback counts only when no choice is stored for this brand; a stored false is reported
  // as false.
  const auto flag = [&](const char* prefix, bool fallback) {
    return prefs.getBool(QLatin1String(prefix) + brandId).value_or(fallback);
  };
  // Without a stored choice, the flags for new orders and for checkout follow whether the brand
  // has a printer at all, so a store with none reports them off.
  const bool anyPrinter = s.hasAnyPrinter();
  // A missing address goes out as an empty text rather than being left out. The receiver clears
  // its printer on a present empty address, so the removal of a printer travels with these entries
  // too.
  co_return QList<QPair<QString, QVariant>>{
      {QStringLiteral("printer_ip"), s.cashierIp.value_or(QString()).trimmed()},
      {QStringLiteral("kitchen_printer_ip"), s.kitchenIp.value_or(QString()).trimmed()},
      {QStringLiteral("bar_printer_ip"), s.barIp.value_or(QString()).trimmed()},
      {QStringLiteral("printer_paper_size"), s.paperSize},
      {QStringLiteral("kitchen_paper_size"), s.kitchenPaperSize},
      {QStringLiteral("bar_paper_size"), s.barPaperSize},
      {QStringLiteral("bluetooth_paper_size"), s.bluetoothPaperSize},
      {QStringLiteral("cashier_print_channel"), s.cashierPrintChannel},
      {QStringLiteral("printer_feed_lines"), s.feedLines},
      {QStringLiteral("font_scale"), s.fontScale},
      {QStringLiteral("receipt_copies"), s.receiptCopies},
      {QStringLiteral("order_copies"), s.orderCopies},
      {QStringLiteral("auto_print_new_order"), flag("auto_print_new_order_", anyPrinter)},
      {QStringLiteral("auto_print_on_checkout"), flag("auto_print_on_checkout_", anyPrinter)},
      {QStringLiteral("auto_print_kitchen_on_checkout"), flag("auto_print_kitchen_on_checkout_", true)},
      {QStringLiteral("kitchen_print_confirm_slip"), flag("kitchen_print_confirm_slip_", false)},
  };
}

// QVariantMap sorts by key, so the order of the entries is lost here; use
// buildCloudPrinterConfigEntries where the order matters.
QCoro::Task<QVariantMap> PrinterService::buildCloudPrinterConfigPayload(QString brandId) {
  auto building = buildCloudPrinterConfigEntries(brandId);
  const QList<QPair<QString, QVariant>> entries = co_await building;
  QVariantMap out;
  for (const auto& [key, value] : entries) out.insert(key, value);
  co_return out;
}

// Goes through the received copy field by field. An accepted value is written to the preference
// store at once and noted in row, and the row is saved in a single call at the end. Paper sizes,
// channels and numbers that cannot be read leave the setting as it is. Since setPref throws on
// failure, the row is saved only after every preference write has succeeded.
QCoro::Task<> PrinterService::applyRemotePrinterConfig(QString brandId, QVariantMap config, bool skipWifiIps,
                                                       bool skipFontScale) {
  // The brand id is the tail of each preference key, so an empty one would file the settings under
  // no brand.
  if (brandId.isEmpty() || config.isEmpty()) co_return;
  DatabaseHelper::PrinterSettingsValues row;
  bool kept = false;
  // Column and kept must be set together, because kept alone decides at the end whether the row is
  // saved.
  const auto keep = [&kept](std::optional<QString>& column, const QString& value) {
    column = value;
    kept = true;
  };
  const auto keepNumber = [&kept](std::optional<qint64>& column, int value) {
    column = value;
    kept = true;
  };
  const auto prefKey = [&brandId](const char* prefix) { return QLatin1String(prefix) + brandId; };

  // With skipWifiIps the three addresses are not touched in the preferences and their columns in
  // row stay unset.
  if (!skipWifiIps) {
    const std::tuple<const char*, const char*, std::optional<QString>*> ips[] = {
        {"printer_ip", "printer_ip_", &row.ip},
        {"kitchen_printer_ip", "printer_kitchen_ip_", &row.kitchenIp},
        {"bar_printer_ip", "printer_bar_ip_", &row.barIp}};
    for (const auto& [key, prefix, column] : ips) {
      // A missing key must be told apart from one that is present but empty: the first leaves the
      // address alone, the second clears it.
      if (!config.contains(QLatin1String(key))) continue;
      const QVariant v = config.value(QLatin1String(key));
      // A present empty address clears this device's printer.
      const QString ip = read::absent(v) ? QString() : v.toString().trimmed();
      setPref(prefKey(prefix), ip);
      keep(*column, ip);
    }
  }
  const std::tuple<const char*, const char*, std::optional<QString>*> papers[] = {
      {"printer_paper_size", "printer_paper_size_", &row.paperSize},
      {"kitchen_paper_size", "printer_kitchen_paper_size_", &row.kitchenPaperSize},
      {"bar_paper_size", "printer_bar_paper_size_", &row.barPaperSize},
      {"bluetooth_paper_size", "printer_bluetooth_paper_size_", &row.bluetoothPaperSize}};
  for (const auto& [key, prefix, column] : papers) {
    // No contains check is needed here: value() gives an invalid QVariant for a missing key, and
    // that ends as nullopt just like an unknown size.
    const std::optional<QString> paper = normalizedPaperSizeOrNull(config.value(QLatin1String(key)));
    if (!paper) continue;
    setPref(prefKey(prefix), *paper);
    keep(*column, *paper);
  }
  if (config.contains(QStringLiteral("cashier_print_channel"))) {
    const QString channel = read::text(config.value(QStringLiteral("cashier_print_channel"))).trimmed().toLower();
    // Case and outer blanks do not matter, so " WiFi " is stored as "wifi". Any other text is
    // ignored and the channel stays as it was.
    if (channel == QLatin1String("bluetooth") || channel == QLatin1String("wifi") || channel == QLatin1String("auto")) {
      setPref(prefKey("printer_cashier_channel_"), channel);
      keep(row.cashierPrintChannel, channel);
    }
  }
  if (const auto feed = read::wholeInt(config.value(QStringLiteral("printer_feed_lines")))) {
    // A negative feed is stored as 0, so -3 means no extra paper.
    const int lines = std::max(*feed, 0);
    setPref(prefKey("printer_feed_lines_"), lines);
    keepNumber(row.feedLines, lines);
  }
  if (!skipFontScale)
    if (const auto scale = read::wholeInt(config.value(QStringLiteral("font_scale")))) {
      // The percent is limited before it is stored, so preference and row hold the same value
      // within range; a received 300 becomes 160 in both.
      const int pct = normalizeFontScale(*scale);
      setPref(prefKey("printer_font_scale_"), pct);
      keepNumber(row.fontScale, pct);
    }
  const std::tuple<const char*, const char*, std::optional<qint64>*> copies[] = {
      {"receipt_copies", "receipt_copies_", &row.copies}, {"order_copies", "order_copies_", &row.orderCopies}};
  for (const auto& [key, prefix, column] : copies) {
    const auto n = read::wholeInt(config.value(QLatin1String(key)));
    if (!n) continue;
    // Copies are either one or two: 0 and -1 become 1, 5 becomes 2.
    const int value = *n > 1 ? 2 : 1;
    setPref(prefKey(prefix), value);
    keepNumber(*column, value);
  }
  // These flags go to the preference store alone and do not set kept. Their preference key is the
  // received key plus an underscore and the brand id, so no table of prefixes is needed.
  for (const char* key : {"auto_print_new_order", "auto_print_on_checkout", "auto_print_kitchen_on_checkout",
                          "show_receipt_logo", "kitchen_print_confirm_slip"}) {
    if (!config.contains(QLatin1String(key))) continue;
    const QVariant v = config.value(QLatin1String(key));
    // Only the boolean true switches on; "true" as text does not.
    setPref(QLatin1String(key) + QLatin1Char('_') + brandId, v.typeId() == QMetaType::Bool && v.toBool());
  }
  // A copy that held nothing but flags ends here without a database write.
  if (!kept) co_return;
  auto saving = DatabaseHelper::instance().savePrinterSettings(brandId, row);
  co_await std::move(saving);
}

// Uses the same key and the same fallback as the outgoing entries, so the device and the copy it
// sends agree even before a choice is stored.
QCoro::Task<bool> PrinterService::isKitchenPrintConfirmEnabled(QString brandId) {
  if (brandId.isEmpty()) co_return false;
  co_return PreferenceStore::instance()
      .getBool(QStringLiteral("kitchen_print_confirm_slip_") + brandId)
      .value_or(false);
}

// An empty brand id is ignored silently, while a failed write throws from setPref.
QCoro::Task<> PrinterService::saveKitchenPrintConfirmEnabled(QString brandId, bool enabled) {
  if (brandId.isEmpty()) co_return;
  setPref(QStringLiteral("kitchen_print_confirm_slip_") + brandId, enabled);
}

// ------------------------------------------------------------------ PromptPay

QString PrinterService::generatePromptPayQrData(const QString& promptPayId, double amount) {
  return PromptPayPayload::generatePromptPayQrData(promptPayId, amount);
}

quint16 PrinterService::crc16(const QString& text) { return PromptPayPayload::crc16(text); }

// Works on its own copy of the record, so the caller's map is unchanged. An empty QR payload means
// no slip can be made and gives nullopt. For a bill of 300 split by three, amount is 100: the
// record gets split_people 3, bill_total_amount 300, and 100 as both payable and total amount.
std::optional<QVariantMap> PrinterService::promptPayReceiptRecord(QVariantMap record, std::optional<double> billTotal,
                                                                  const QString& promptPayId, std::optional<int> people,
                                                                  double amount) {
  const QString payload = generatePromptPayQrData(promptPayId, amount);
  if (payload.isEmpty()) return std::nullopt;
  // buildPreviewLines treats a slip as split only above one person, so a count of 1 is not worth
  // recording.
  if (people && *people > 1) record.insert(QStringLiteral("split_people"), *people);
  if (billTotal && *billTotal > 0) record.insert(QStringLiteral("bill_total_amount"), *billTotal);
  record.insert(QStringLiteral("receipt_type"), QStringLiteral("payment_request"));
  record.insert(QStringLiteral("payment_method"), QStringLiteral("PROMPTPAY"));
  record.insert(QStringLiteral("promptpay_id"), promptPayId);
  // The payload is stored in the record because the layout draws the QR code from this key and
  // does not build it again.
  record.insert(QStringLiteral("promptpay_qr_data"), payload);
  record.insert(QStringLiteral("payable_amount"), amount);
  record.insert(QStringLiteral("total_amount"), amount);
  return record;
}

QCoro::Task<bool> PrinterService::printPromptPayReceipt(QVariantMap record, QString brandId,
                                                        std::optional<double> billTotal, QString promptPayId,
                                                        std::optional<int> people, double amount) {
  // The slip is built before anything is sent, so an id that yields no payload returns false
  // without reaching the printer. Otherwise the result is that of printReceipt.
  const std::optional<QVariantMap> slip = promptPayReceiptRecord(record, billTotal, promptPayId, people, amount);
  if (!slip) {
    qCWarning(lcPrinting).noquote() << "[Printer] Invalid PromptPay ID";
    co_return false;
  }
  auto printing = printReceipt(*slip, brandId);
  co_return co_await printing;
}

}  // namespace qv
