// The pay flow of the POS screen and its checkout: the pay button's checks
// (payable, a checkout running, a table bill paid on another device), the
// cash and PromptPay routes on the bill as it was when pay was pressed (a
// bill that changed before the confirm is told and asked for again, one
// closed elsewhere is not booked), and the checkout that stores the paid order,
// its items, the payment and its "PAYMENT" sync entry in one local
// transaction before anything goes to the network. After that save the
// payment is final: what follows (paper size, automatic print, the receipt
// dialog, the background "/pos/checkout" of a table bill) fails on its own
// and never asks the cashier to pay again.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "cart/bill_totals.h"
#include "checkout/checkout_dialogs.h"
#include "checkout/payment_records.h"
#include "checkout/receipt_preview.h"

namespace qv {

class PosScreenState;

class PayFlow {
 public:
  PayFlow() = delete;

  static constexpr int kCheckoutTimeoutMs = 15000;

  // The bill as the cashier is shown it when pay is pressed: what the cash
  // or PromptPay dialog asks for and what the checkout books.
  struct BillSnapshot {
    QString method;
    cart::BillTotals totals;
    int split = 1;
    std::optional<QVariantMap> tableOrder;
    QList<QVariantMap> cartLines;
    QList<QVariantMap> cancelledCartLines;
    QList<QVariantMap> tableList;
  };
  static BillSnapshot snapshotOf(const PosScreenState& state);
  // What became of the bill on screen since the snapshot (a refresh under
  // the dialog brings a customer's order, lines parked by another device,
  // or drops a table bill paid or closed elsewhere).
  enum class BillChange { None, Changed, TableGone };
  static BillChange changeSince(const BillSnapshot& shown, const PosScreenState& now);

  // The pay button.
  static QCoro::Task<> onMainPaymentClick(std::shared_ptr<PosScreenState> state);
  // The checkout, with the cash handed over (PromptPay: ignored, the
  // payable is recorded as received).
  static QCoro::Task<> processPayment(std::shared_ptr<PosScreenState> state, double amountReceived);

  // What the checkout works with; the install sets the dialogs, the print
  // path sets its hooks when it exists.
  struct Seams {
    CheckoutDialogs dialogs;
    // The receipt printer's paper ("58mm" or "80mm").
    std::function<QCoro::Task<QString>(QString brandId)> paperSize;
    // Prints a receipt record from the POS; empty: no print path, so no
    // automatic print and no print action in the receipt dialog.
    std::function<QCoro::Task<bool>(std::shared_ptr<PosScreenState> state, ReceiptSlip receipt, bool showSuccess)>
        printReceiptFromPos;
    // Prints a PromptPay payment-request slip (bill total and split only for
    // a split bill; withItems: the slip with the bill's items, else the QR
    // alone); empty: the PromptPay dialog offers no print.
    std::function<QCoro::Task<bool>(std::shared_ptr<PosScreenState> state, ReceiptSlip slip,
                                    std::optional<double> billTotal, QString promptPayId, std::optional<int> people,
                                    double amount, bool withItems)>
        printPaymentRequest;
  };
  static Seams& seams();

  // The texts the flow shows.
  static inline const QString kPaidElsewhere = QStringLiteral("โต๊ะนี้ชำระเงินเรียบร้อยแล้วโดยเครื่องอื่น");
  static inline const QString kSaveFailed = QStringLiteral("บันทึกการชำระเงินไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kPromptPayUnset = QStringLiteral("ยังไม่ได้ตั้งค่าเบอร์พร้อมเพย์");
  static inline const QString kCashShort = QStringLiteral("รับเงินสดไม่ครบยอดชำระ");
  // The bill changed under the dialog: its old and new payable (the same
  // payable: its lines changed).
  static QString billChangedText(double before, double after);
  static inline const QString kBillChanged = QStringLiteral("ยอดบิลเปลี่ยนจาก %1 เป็น %2 กรุณาตรวจสอบแล้วรับชำระอีกครั้ง");
  static inline const QString kBillLinesChanged = QStringLiteral("รายการในบิลเปลี่ยนไป กรุณาตรวจสอบแล้วรับชำระอีกครั้ง");
  // The table bill left the screen under the dialog and the server does
  // not call it paid (cancelled or closed on another device).
  static inline const QString kTableBillGone = QStringLiteral("บิลของโต๊ะนี้ถูกปิดจากเครื่องอื่นแล้ว ยังไม่ได้บันทึกการชำระเงิน");

  // The walk-in draft order id, its row written when the bill has none.
  static QCoro::Task<QString> ensureWalkInDraftOrder(std::shared_ptr<PosScreenState> state);
  // Whether a receipt is printed at once after checkout (preference, then
  // the printer settings row, then the stored Bluetooth printer).
  static QCoro::Task<bool> shouldAutoPrint(QString brandId);
  // What the pay flow's PromptPay slip base holds: the store from the
  // screen, the bill from the snapshot.
  static QVariantMap paymentRequestSlip(const PosScreenState& state, const BillSnapshot& bill, double perPerson,
                                        const QString& paperSize);
  // The amount each person pays: two decimals, read back as a number.
  static double amountPerPerson(double payable, int split);

 private:
  // The checkout of the bill as snapshot, with the cashier's id being read
  // (started when the pay dialog opened).
  static QCoro::Task<> processPaymentBy(std::shared_ptr<PosScreenState> state, double amountReceived,
                                        QCoro::Task<std::optional<QString>> cashierLookup, BillSnapshot bill);
  // The dialogs on the snapshot: the cash handed over (none: dismissed);
  // whether the PromptPay payment was confirmed.
  static QCoro::Task<std::optional<double>> askCash(std::shared_ptr<PosScreenState> state, BillSnapshot bill);
  static QCoro::Task<bool> askPromptPay(std::shared_ptr<PosScreenState> state, BillSnapshot bill);
  static void dropPaidElsewhere(PosScreenState& state);
  // Clears the paid bill once the receipt dialog closes.
  static void closePaidBill(std::shared_ptr<PosScreenState> state, checkout::CheckoutRecords records);
  static QCoro::Task<> deleteClosedTableRows(QString orderId, QStringList uuidSourceIds);
  static QCoro::Task<> backgroundCheckout(QVariantMap request);
};

}  // namespace qv
