// The receipt and printer settings page's state: the store's printers, paper
// sizes, copies, feed, font scale and automatic printing, read from the
// store's printer row, its preference keys and the backend's copy, and
// written back to all three. Every setting but the three printer addresses
// is stored the moment it changes; the addresses wait for a save action.
// The page's widgets read the fields and call the actions; the state itself
// holds no widget.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "printing/printer_service.h"
#include "ui/app_toast.h"

namespace qv {

enum class AppLifecycleState;

class ReceiptSettingsScreenState : public QObject {
  Q_OBJECT
 public:
  using ToastKind = ::Feedback;

  explicit ReceiptSettingsScreenState(QString brandId, QObject* parent = nullptr);
  ~ReceiptSettingsScreenState() override;

  // Registers for the application's lifecycle and starts the start-up
  // sequence without waiting for it.
  void initState();

  // ------------------------------------------------------------------ fields
  // Read by the page; changed only through the actions below.
  const QString brandId;
  QString cashierIp, kitchenIp, barIp;  // the address fields as typed
  QString savedCashierIp, savedKitchenIp, savedBarIp;
  QStringList windowsPrinters;
  std::optional<QString> selectedWindowsPrinter;
  bool isLoadingWindowsPrinters = false;
  bool isInitialised = false;
  int connectionMode = 0;  // 0 USB / Windows, 1 Wi-Fi / LAN
  int receiptCopies = 1;
  int orderCopies = 1;
  bool autoPrintOnCheckout = false;
  bool autoPrintNewOrder = false;
  bool autoPrintKitchenOnCheckout = true;
  bool kitchenPrintConfirmSlip = false;
  QString paperSize = QStringLiteral("58mm");
  QString kitchenPaperSize = QStringLiteral("80mm");
  QString bluetoothPaperSize = QStringLiteral("58mm");
  QString barPaperSize = QStringLiteral("58mm");
  QString cashierPrintChannel = QStringLiteral("auto");
  std::optional<QString> bluetoothAddress;
  QString previewPrinterTarget = QStringLiteral("auto");
  int feedLines = 2;
  int fontScale = 100;
  bool fontScaleEdited = false;
  bool wifiIpsSavedOnScreen = false;
  bool showBarPrinter = false;
  QString previewSlipType = QStringLiteral("receipt");
  std::optional<QVariantMap> samplePayload;
  std::optional<QByteArray> previewImageBytes;
  bool isPreviewLoading = false;
  bool isTestPrinting = false;

  // ------------------------------------------------------ loading and saving
  QCoro::Task<> requestPermissionsAndInit();
  // Local storage into the state; starts the backend fetch without waiting
  // (its task is kept in lastFetch for whoever wants to wait for it).
  QCoro::Task<> loadSavedSettings();
  QCoro::Task<> fetchRemotePrintSettings();
  QCoro::Task<> persistPrinterSettings();
  QCoro::Task<bool> syncPrintSettingsToCloud();
  // The cloud printer configuration of the state, 16 keys in order.
  QList<QPair<QString, QVariant>> cloudPayloadEntries() const;
  QCoro::Task<> saveSettings();
  QCoro::Task<> saveWifiIpAndSync(QString roleLabel);
  void revertUnsavedControllers();
  // The fetch started by the last load; completes at once when none ran.
  QCoro::Task<> waitForFetch();

  // --------------------------------------------------------------- getters
  bool hasUnsavedChanges() const;
  bool hasCashierWifiConfigured() const { return !cashierIp.trimmed().isEmpty(); }
  bool hasKitchenWifiConfigured() const { return !kitchenIp.trimmed().isEmpty(); }
  bool hasBarWifiConfigured() const { return !barIp.trimmed().isEmpty(); }
  bool hasBluetoothConfigured() const { return bluetoothAddress && !bluetoothAddress->trimmed().isEmpty(); }
  bool hasWindowsPrinterSelected() const { return selectedWindowsPrinter && !selectedWindowsPrinter->isEmpty(); }
  bool isDualWifiActive() const { return hasCashierWifiConfigured() && hasKitchenWifiConfigured(); }
  bool isDualBtWifiActive() const {
    return hasBluetoothConfigured() && (hasKitchenWifiConfigured() || hasCashierWifiConfigured());
  }
  bool isDualWinUsbWifiActive() const {
    return hasWindowsPrinterSelected() && (hasKitchenWifiConfigured() || hasCashierWifiConfigured());
  }
  bool isDualModeActive() const { return isDualWifiActive() || isDualBtWifiActive() || isDualWinUsbWifiActive(); }
  bool isBarShown() const { return showBarPrinter || hasBarWifiConfigured(); }
  QString currentPreviewPaperSize() const;

  // ------------------------------------------------------- edits of the page
  enum class Role { cashier, kitchen, bar };
  // Typing in an address field: stores nothing.
  void setIpText(Role role, const QString& text);
  QString ipText(Role role) const;
  void showBarRow();
  // Empties the bar field, hides the row and saves the addresses.
  QCoro::Task<> clearBarRow();
  void selectConnection(int mode);
  QCoro::Task<> choosePaperSize(Role role, QString size);
  QCoro::Task<> chooseWindowsPrinter(QString name);
  QCoro::Task<> chooseReceiptCopies(int count);
  QCoro::Task<> chooseOrderCopies(int count);
  QCoro::Task<> setAutoPrintOnCheckout(bool on);
  QCoro::Task<> setAutoPrintKitchenOnCheckout(bool on);
  QCoro::Task<> setAutoPrintNewOrder(bool on);
  QCoro::Task<> chooseFontScale(int percent);
  QCoro::Task<> chooseFeedLines(int lines);

  // ------------------------------------------- printers and the test prints
  QCoro::Task<> getWindowsPrinters();
  QCoro::Task<> matchSavedWindowsPrinter();
  QCoro::Task<> handleTestPrint();
  QCoro::Task<> printTestWifi(QString ip, std::optional<QString> targetLabel = std::nullopt,
                              std::optional<QString> paperSizeOverride = std::nullopt);
  QCoro::Task<> printTestWindowsUsb();
  QCoro::Task<QByteArray> generateReceiptImageBytes(std::optional<QString> paperSizeOverride = std::nullopt);
  // What the test print button names.
  QString testPrintLabel() const;
  bool canStartTestPrint() const { return !isPreviewLoading && !isTestPrinting; }

  // ------------------------------------------------------------- preview
  QCoro::Task<> selectPreviewSlipType(QString kind);
  QCoro::Task<> loadSampleReceiptData();
  QCoro::Task<> renderPreviewOnly();
  QCoro::Task<std::optional<QByteArray>> renderPreviewPngForSlipType(QVariantMap sample);
  QVariantMap buildSamplePayloadForSlipType(const QVariantMap& sample) const;

  // Role words and texts shared by the page's cards.
  static QString roleWord(Role role);
  static QString previewTarget(Role role);
  QString& paperSizeOf(Role role);

  static inline const QString kShopNameFallback = QStringLiteral("POS Quorvane");
  static inline const QString kSampleItemName = QStringLiteral("ทดสอบพิมพ์");
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kAutoPrintOnToast = QStringLiteral("เปิดพิมพ์เมื่อมีออเดอร์เข้า");
  static inline const QString kPrintersSavedToast = QStringLiteral("บันทึกการตั้งค่าเครื่องพิมพ์เรียบร้อยแล้ว");
  static inline const QString kEnterPrinterIpToast = QStringLiteral("กรุณากรอก IP Address ของเครื่องพิมพ์");
  static inline const QString kChooseUsbBeforeTestToast = QStringLiteral("กรุณาเลือกเครื่องพิมพ์ USB ก่อนกดพิมพ์ทดสอบ");
  static inline const QString kSampleFirstNote = QStringLiteral("ไม่เผ็ด / ไม่ใส่ผัก");
  static inline const QString kSampleSecondNote = QStringLiteral("หวานน้อย 50%");
  static inline const QString kSamplePromptPayMobile = QStringLiteral("0812345678");
  static inline const QString kPlaceholderCompany = QStringLiteral("บริษัท ตัวอย่างร้านอาหาร จำกัด");
  static inline const QString kPlaceholderTaxId = QStringLiteral("0105561234567");
  static inline const QString kPlaceholderAddress =
      QStringLiteral("99/9 ถนนสุขุมวิท แขวงคลองเตย เขตคลองเตย กรุงเทพฯ 10110");
  static inline const QString kPlaceholderPhone = QStringLiteral("02-123-4567");

 signals:
  // Any field changed: the page rebuilds what shows it.
  void changed();
  // The page's toast.
  void toast(QString message, ::Feedback kind);

 private:
  void onLifecycle(AppLifecycleState state);
  void showSnackBar(const QString& message, ToastKind kind);
  // One test print at a time: sends through send under the print watch and
  // says printedText or failedText (nothing when the settings were not
  // stored first).
  QCoro::Task<> testPrintOnce(std::function<QCoro::Task<bool>()> send, QString what, QString printedText,
                              QString failedText);
  // Stores, starts the cloud sync and shows the toast: the one order of the
  // immediate saves.
  QCoro::Task<> storeAndToast(QString message);
  // A setting just changed on the page: remembered as edited, shown,
  // redrawn when it changes the slip's look, then stored with its toast.
  QCoro::Task<> applied(QString cloudKey, bool changesLook, QString message);
  // Remembers that the user changed a setting (by its cloud key) so that a
  // backend answer already on its way leaves it alone.
  void markEdited(const QString& cloudKey);
  bool editedSince(const QString& cloudKey, quint64 since) const;

  QHash<QString, quint64> lastEdit_;
  quint64 editClock_ = 0;
  std::shared_ptr<Completion> fetchDone_;
};

}  // namespace qv
