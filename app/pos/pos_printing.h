// Printing from the POS screen: one print at a time from this screen, run
// under the print watch, its outcome told in the screen's toast. Lives as a
// child of the screen's state, so it goes with it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class PosScreenState;

class PosPrinting : public QObject {
  Q_OBJECT
 public:
  // The screen state's printing, made on first use.
  static PosPrinting& of(PosScreenState& state);

  // True when the slip was printed; false when it failed, is still running or
  // was refused because another print from this screen runs.
  QCoro::Task<bool> printReceiptFromPos(QVariantMap record, bool showSuccess = false);
  // The PromptPay payment-request slip of the bill (bill total and people
  // only for a split bill), the same way; its success is the caller's to
  // tell, its failure is told in its own words (the slip with the bill's
  // items or the QR alone), and a request while another print runs is told
  // to wait.
  QCoro::Task<bool> printPaymentRequestFromPos(QVariantMap record, std::optional<double> billTotal, QString promptPayId,
                                               std::optional<int> people, double amount, bool withItems);
  static inline const QString kBusy = QStringLiteral("กำลังพิมพ์อยู่ กรุณารอสักครู่");
  static inline const QString kPaymentRequestFailed = QStringLiteral("พิมพ์รายการพร้อมเพย์ไม่สำเร็จ");
  static inline const QString kQrFailed = QStringLiteral("พิมพ์ QR ไม่สำเร็จ");
  static inline const QString kReceiptPrinted = QStringLiteral("พิมพ์ใบเสร็จสำเร็จ");
  static inline const QString kKitchenTicketFailed = QStringLiteral("พิมพ์ออเดอร์ครัวไม่สำเร็จ");
  // The paper the store's printer for receipts (or kitchen tickets) takes.
  QCoro::Task<QString> refreshSavedPaperSize(bool isKitchen = false);

  bool printInProgress() const { return printInProgress_; }

 private:
  explicit PosPrinting(PosScreenState* state);
  using Job = std::function<QCoro::Task<bool>()>;
  // failureText: the toast and the print-failed dialog's subtitle;
  // tellBusy: a request refused while another print runs says so.
  QCoro::Task<bool> runPosPrint(Job job, bool isKitchen, bool showSuccess, QString failureText, bool tellBusy);
  QPointer<PosScreenState> state_;
  bool printInProgress_ = false;
};

}  // namespace qv
