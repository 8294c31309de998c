// The Windows USB card: the installed print queues to choose the cashier's
// receipt printer from, and a refresh of that list.
#pragma once

#include <QPointer>

#include "printing/widgets/receipt_settings_card.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qv {

class ReceiptWindowsUsbCard : public ui::form::Card {
  Q_OBJECT
 public:
  explicit ReceiptWindowsUsbCard(ReceiptSettingsScreenState* state, QWidget* parent = nullptr);
  void refresh();
  QComboBox* printers() const { return printers_; }
  QLabel* listLabel() const { return listLabel_; }
  QPushButton* refreshButton() const { return refresh_; }

 private:
  QPointer<ReceiptSettingsScreenState> state_;
  QLabel* listLabel_;
  QComboBox* printers_;
  QPushButton* refresh_;
  bool filling_ = false;
};

}  // namespace qv
