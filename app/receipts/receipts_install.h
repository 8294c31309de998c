// Registers the receipts feature with the features below it: the completed
// receipt dialog's tax-invoice action.
#pragma once

namespace qv {

void installReceipts();

}  // namespace qv
