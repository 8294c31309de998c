// The completed-receipt preview, opened through one entry point: a slip
// record on its receipt paper with the caller's print, cancel and close.
// The pay flow's receipt and its PromptPay slip preview, and a table bill's
// kitchen ticket, all open here. The checkout install puts the dialog in
// place; tests put their own.
#pragma once

#include <QVariantMap>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QWidget;

namespace qv {

// The slip record a receipt dialog shows and writes its print choices into:
// the caller's map itself, shared.
using ReceiptSlip = std::shared_ptr<QVariantMap>;

struct ReceiptRequest {
  ReceiptSlip slip;
  // After the dialog has closed by its close or done button (or a cancel).
  std::function<void()> onClose;
  // Empty: the dialog offers no printing.
  std::function<QCoro::Task<>()> onPrint;
  // Empty: no cancel button.
  std::function<QCoro::Task<bool>(QString reason)> onCancelReceipt;
  // Told of a print or cancel hook that failed (after the dialog has put
  // itself right); the dialog reports nothing itself.
  std::function<void(const QString& error)> onHookFailed;
};

namespace checkout {

// Opens the preview and returns at once.
using ReceiptPreviewOpener = std::function<void(QWidget* context, ReceiptRequest request)>;

// The opener in place; empty until the install sets it.
ReceiptPreviewOpener& receiptPreviewOpener();

// Opens the preview over context; false, with nothing shown, when no
// opener is in place. What the opener throws reaches the caller.
bool openReceiptPreview(QWidget* context, ReceiptRequest request);

}  // namespace checkout
}  // namespace qv
