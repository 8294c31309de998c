/*
 * Connects the pay flow to its real dialogs by filling the shared seams, the receipt opener and
 * the POS screen's payment hook. The assignments overwrite earlier values, so substitutes have to
 * be set after this runs.
 */
#include "checkout/checkout_install.h"

#include "checkout/pay_flow.h"
#include "checkout/receipt_preview.h"
#include "checkout/widgets/cash_modal.h"
#include "checkout/widgets/completed_receipt_modal.h"
#include "checkout/widgets/payment_saving_modal.h"
#include "checkout/widgets/prompt_pay_modal.h"
#include "core/start_detached.h"
#include "pos/pos_screen.h"

namespace qv {

void installCheckout() {
  PayFlow::Seams& seams = PayFlow::seams();
  seams.dialogs.cash = [](QWidget* context, int people, double payable) {
    return CashModal::show(context, people, payable);
  };
  seams.dialogs.promptPay = [](QWidget* context, PromptPayRequest request) {
    return PromptPayModal::show(context, std::move(request));
  };
  checkout::receiptPreviewOpener() = [](QWidget* context, ReceiptRequest request) {
    CompletedReceiptModal::show(context, std::move(request));
  };
  seams.dialogs.hold = [](QWidget* context) { return PaymentSavingModal::open(context); };
  PosScreenState::hooks().paymentRequested = [](PosScreenState& state) {
    // The flow receives a shared pointer to the state, so the state must already be owned by a
    // shared_ptr.
    startDetached(PayFlow::onMainPaymentClick(state.shared_from_this()));
  };
}

}  // namespace qv
