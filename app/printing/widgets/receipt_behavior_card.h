// The behaviour card: receipt and order copies and the automatic printing
// switches, each stored the moment it changes.
#pragma once

#include <QPointer>

#include "printing/widgets/receipt_settings_card.h"

class QPushButton;

namespace qv {

class ReceiptBehaviorCard : public ui::form::Card {
  Q_OBJECT
 public:
  explicit ReceiptBehaviorCard(ReceiptSettingsScreenState* state, QWidget* parent = nullptr);
  void refresh();
  QPushButton* copyButton(int count) const { return count == 2 ? receipt2_ : receipt1_; }
  QPushButton* orderCopyButton(int count) const { return count == 2 ? order2_ : order1_; }
  ui::form::Switch* onCheckout() const { return onCheckout_; }
  ui::form::Switch* kitchenOnCheckout() const { return kitchenOnCheckout_; }
  ui::form::Switch* newOrder() const { return newOrder_; }
  QWidget* dualBox() const { return dualBox_; }

 private:
  QPointer<ReceiptSettingsScreenState> state_;
  QPushButton *receipt1_, *receipt2_, *order1_, *order2_;
  ui::form::Switch *onCheckout_, *kitchenOnCheckout_, *newOrder_;
  QWidget* dualBox_;
};

}  // namespace qv
