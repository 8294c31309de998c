// Registers the receipts feature: the receipt history with the screen list
// (route, first-screen name, permission, drawer entry) and, with the features
// below it, the completed receipt dialog's tax-invoice action.
#pragma once

namespace qv {

void installReceipts();

}  // namespace qv
