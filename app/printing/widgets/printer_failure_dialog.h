// The print-failed dialog: after a print a user started did not succeed, the
// cashier points the store's receipt printer at a USB (Windows) queue or a
// network address, the choice is saved here and to the backend, and the same
// job prints again under the print watch. A job still running in the
// background is followed: the dialog closes itself when it succeeds after
// all. Only one such dialog exists at a time.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class PrintOutcome;

class PrinterFailureDialog : public QWidget {
  Q_OBJECT
 public:
  using Retry = std::function<QCoro::Task<bool>()>;

  // The printer settings screen lives above printing: whoever has it says
  // whether the signed-in user may open it and how. Without both the dialog
  // offers no settings link.
  struct Hooks {
    std::function<bool()> canOpenSettings;
    std::function<void(QWidget* context, QString brandId)> openSettings;
  };
  static Hooks& hooks();

  // A dialog is being prepared or is open.
  static bool isShowing();
  // The open dialog, or null.
  static PrinterFailureDialog* current();

  // Completes once the dialog has closed, or at once when the context is
  // gone or a dialog is already showing. Errors reading the stored settings
  // reach the caller.
  static QCoro::Task<> show(QString brandId, QPointer<QWidget> context, Retry retry, QString subtitle,
                            std::shared_ptr<PrintOutcome> pendingPrintResult = nullptr);

  // What the dialog starts from, read from the store's settings.
  struct Prepared {
    QString address;
    QStringList installedPrinters;
    std::optional<QString> selectedWindowsPrinter;
    int receiptCopies = 1;
  };
  static QCoro::Task<Prepared> prepare(QString brandId);

  QString printerMode() const { return printerMode_; }
  void setPrinterMode(const QString& mode);
  bool isBusy() const { return isBusy_; }
  bool isWaitingForPending() const { return isWaitingForPending_; }
  std::optional<QString> statusMessage() const { return statusMessage_; }
  // The primary button's action.
  QCoro::Task<> retry();
  // Saves the chosen printer (first step of a retry); false, with the reason
  // in the status line, when nothing was chosen.
  QCoro::Task<bool> saveChosenPrinter();
  void close();

  static inline const QString kSuccess = QStringLiteral("พิมพ์สำเร็จ");
  static inline const QString kNoAnswer = QStringLiteral("เครื่องพิมพ์ยังไม่ตอบรับ");
  static inline const QString kStillRunning = QStringLiteral("งานเดิมยังทำงานเบื้องหลัง");
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kWaitingForResult = QStringLiteral("กำลังรอผลการพิมพ์");
  static inline const QString kRetry = QStringLiteral("ลองพิมพ์อีกครั้ง");
  static inline const QString kEnterPrinterIp = QStringLiteral("กรุณากรอก IP เครื่องพิมพ์");
  static inline const QString kChooseUsbPrinter = QStringLiteral("กรุณาเลือกเครื่องพิมพ์ USB");
  static inline const QString kContinuing = QStringLiteral("งานพิมพ์กำลังทำต่อเบื้องหลัง");

 private:
  PrinterFailureDialog(QString brandId, QPointer<QWidget> context, Retry retry, QString subtitle,
                       std::shared_ptr<PrintOutcome> pending, const Prepared& prepared);
  void followPending();
  void refresh();
  void succeed();

  QString brandId_;
  QPointer<QWidget> context_;
  Retry retry_;
  int receiptCopies_ = 1;
  QString printerMode_ = QStringLiteral("usb");
  bool isBusy_ = false;
  bool isWaitingForPending_ = false;
  bool isWatchingPending_ = false;
  bool closed_ = false;
  std::shared_ptr<PrintOutcome> pendingPrintResult_;
  std::optional<QString> statusMessage_;
  std::optional<QString> selectedWindowsPrinter_;

  QPushButton* closeButton_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* usbButton_ = nullptr;
  QPushButton* wifiButton_ = nullptr;
  QWidget* addressRow_ = nullptr;
  QLineEdit* address_ = nullptr;
  QWidget* printerRow_ = nullptr;
  QComboBox* printers_ = nullptr;
  QLabel* noPrinters_ = nullptr;
  QPushButton* primary_ = nullptr;
  QPushButton* settings_ = nullptr;
};

}  // namespace qv
