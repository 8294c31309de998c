// A store's printer set-up, resolved afresh for every print and every paper
// question: the `printer_settings` row first, the store's preference keys
// next, fixed defaults last; the installed queues from the discovery cache.
// Immutable once built.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace qv {

struct PrinterSettings {
  std::optional<QString> cashierIp;
  std::optional<QString> mac;
  std::optional<QString> windowsPrinterName;
  std::optional<QString> kitchenIp;
  std::optional<QString> kitchenMac;
  QString kitchenPaperSize = QStringLiteral("58mm");
  std::optional<QString> barIp;
  QString barPaperSize = QStringLiteral("58mm");
  int receiptCopies = 1;
  int orderCopies = 1;
  int feedLines = 2;
  QString paperSize = QStringLiteral("58mm");
  QString bluetoothPaperSize = QStringLiteral("58mm");
  QString cashierPrintChannel = QStringLiteral("auto");
  int fontScale = 100;
  bool kitchenPrintConfirmSlip = false;

  bool hasMac() const { return isSet(mac); }
  bool hasKitchenMac() const { return isSet(kitchenMac); }
  bool hasCashierIp() const { return isSet(cashierIp); }
  bool hasKitchenIp() const { return isSet(kitchenIp); }
  bool hasBarIp() const { return isSet(barIp); }
  bool hasWindowsPrinter() const { return windowsPrinterName && !windowsPrinterName->isEmpty(); }
  bool hasDedicatedKitchenPrinter() const { return hasKitchenIp() || hasKitchenMac(); }
  // Bluetooth addresses do not count.
  bool hasAnyPrinter() const { return hasWindowsPrinter() || hasCashierIp() || hasKitchenIp() || hasBarIp(); }
  bool hasDualPrinters() const;

  // Every field but the Windows printer, from the row (absent for an empty
  // store id) and the preference keys ending in the store id.
  static PrinterSettings fromStored(const std::optional<QVariantMap>& row, const QString& brandId);
  // The saved queue stands when it is installed (and is not "XP-58C");
  // otherwise the installed default; otherwise none, and discovery decides.
  static std::optional<QString> standingWindowsPrinter(const std::optional<QVariantMap>& row, const QString& brandId,
                                                       const QStringList& installed,
                                                       const std::optional<QString>& byDefault);

  // Exactly "80mm" is 80 mm; anything else 58 mm.
  static QString paperRule(const QString& value);
  // Byte caches and transports: "80mm" in any case is 80 mm.
  static QString normalizePaperKey(const QString& value);

 private:
  static bool isSet(const std::optional<QString>& v) { return v && !v->trimmed().isEmpty(); }
};

}  // namespace qv
