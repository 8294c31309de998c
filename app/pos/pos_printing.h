// Printing from the POS screen: one print at a time from this screen, run
// under the print watch, its outcome told in the screen's toast. A print the
// cashier asked for while another runs is told to wait; one that runs by
// itself (the checkout's automatic receipt) waits its turn and then prints.
// Lives as a child of the screen's state, so it goes with it.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class Completion;
class PosScreenState;

class PosPrinting : public QObject {
  Q_OBJECT
 public:
  // The screen state's printing, made on first use.
  static PosPrinting& of(PosScreenState& state);

  ~PosPrinting() override;

  // True when the slip was printed; false when it failed or is still
  // running. showSuccess: the cashier asked for it, the success is toasted
  // and a request while another print runs is refused with kBusy; without it
  // the slip prints by itself: it waits for the running print, then prints,
  // and only a failure shows.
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
  // The success says which slip was printed: a receipt prints no kitchen
  // ticket, whatever printers the store has.
  static inline const QString kReceiptPrinted = QStringLiteral("พิมพ์ใบเสร็จสำเร็จ");
  static inline const QString kKitchenTicketPrinted = QStringLiteral("พิมพ์ใบครัวสำเร็จ");
  static inline const QString kReceiptFailed = QStringLiteral("พิมพ์ใบเสร็จไม่สำเร็จ");
  static inline const QString kKitchenTicketFailed = QStringLiteral("พิมพ์ออเดอร์ครัวไม่สำเร็จ");
  // The paper the store's printer for receipts (or kitchen tickets) takes.
  QCoro::Task<QString> refreshSavedPaperSize(bool isKitchen = false);

  bool printInProgress() const { return printInProgress_; }

 private:
  explicit PosPrinting(PosScreenState* state);
  using Job = std::function<QCoro::Task<bool>()>;
  enum class WhenBusy { Refuse, TellAndRefuse, Wait };
  // successText: toasted on success (empty: nothing); failureText: the toast
  // and the print-failed dialog's subtitle.
  QCoro::Task<bool> runPosPrint(Job job, QString successText, QString failureText, WhenBusy whenBusy);
  // The running print has ended: the first print waiting takes its turn,
  // else the screen is free.
  void passTurn();
  QPointer<PosScreenState> state_;
  bool printInProgress_ = false;
  // Prints waiting for their turn, first come first served.
  QList<std::shared_ptr<Completion>> waiting_;
};

}  // namespace qv
