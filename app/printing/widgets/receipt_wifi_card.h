// The Wi-Fi / LAN card: one row per network printer (cashier, kitchen and
// the optional bar), each with its address field, save and test print.
#pragma once

#include <QPointer>

#include "printing/widgets/receipt_settings_card.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qv {

class ReceiptWifiCard : public ui::form::Card {
  Q_OBJECT
 public:
  using Role = ReceiptSettingsScreenState::Role;
  explicit ReceiptWifiCard(ReceiptSettingsScreenState* state, QWidget* parent = nullptr);
  void refresh();

  QLineEdit* field(Role role) const { return rows_[int(role)].field; }
  QPushButton* saveButton(Role role) const { return rows_[int(role)].save; }
  QToolButton* testButton(Role role) const { return rows_[int(role)].test; }
  QWidget* row(Role role) const { return rows_[int(role)].box; }
  QPushButton* addBarButton() const { return addBar_; }
  QToolButton* clearBarButton() const { return clearBar_; }

 private:
  struct Row {
    QWidget* box = nullptr;
    QLabel* badge = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* save = nullptr;
    QToolButton* test = nullptr;
    QString accepted;  // the text the address rule last let through
  };
  void buildRow(Role role);
  void onEdited(Role role, const QString& text);

  QPointer<ReceiptSettingsScreenState> state_;
  Row rows_[3];
  QPushButton* addBar_ = nullptr;
  QToolButton* clearBar_ = nullptr;
};

}  // namespace qv
