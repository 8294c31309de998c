/*
 * Holds one opener for the whole process in a function-local static; openReceiptPreview looks it
 * up afresh on each call.
 */
#include "checkout/receipt_preview.h"

#include <utility>

namespace qv::checkout {

ReceiptPreviewOpener& receiptPreviewOpener() {
  static ReceiptPreviewOpener opener;
  return opener;
}

bool openReceiptPreview(QWidget* context, ReceiptRequest request) {
  const ReceiptPreviewOpener& open = receiptPreviewOpener();
  if (!open) return false;
  open(context, std::move(request));
  return true;
}

}  // namespace qv::checkout
