// The behaviour card: receipt and order copies and the automatic printing
// switches, each stored the moment it changes.
#pragma once

#include <QPointer>

#include "printing/widgets/receipt_settings_card.h"

class QPushButton;

namespace qv {

class ReceiptBehaviorCard : public ReceiptSettingsCard {
  Q_OBJECT
 public:
  explicit ReceiptBehaviorCard(ReceiptSettingsScreenState* state, QWidget* parent = nullptr);
  void refresh();
  QPushButton* copyButton(int count) const { return count == 2 ? receipt2_ : receipt1_; }
  QPushButton* orderCopyButton(int count) const { return count == 2 ? order2_ : order1_; }
  ReceiptToggleSwitch* onCheckout() const { return onCheckout_; }
  ReceiptToggleSwitch* kitchenOnCheckout() const { return kitchenOnCheckout_; }
  ReceiptToggleSwitch* newOrder() const { return newOrder_; }
  QWidget* dualBox() const { return dualBox_; }

 private:
  QPointer<ReceiptSettingsScreenState> state_;
  QPushButton *receipt1_, *receipt2_, *order1_, *order2_;
  ReceiptToggleSwitch *onCheckout_, *kitchenOnCheckout_, *newOrder_;
  QWidget* dualBox_;
};

}  // namespace qv
