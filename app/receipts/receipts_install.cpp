#include "receipts/receipts_install.h"

#include "checkout/widgets/completed_receipt_modal.h"
#include "core/start_detached.h"
#include "receipts/widgets/tax_invoice_buyer_dialog.h"

namespace qv {

void installReceipts() {
  CompletedReceiptModal::setTaxInvoiceOpener([](QWidget* context, QString brandId, QVariantMap receipt) {
    startDetached(receipts::TaxInvoiceBuyerModal::show(context, std::move(brandId), std::move(receipt)));
  });
}

}  // namespace qv
