// The paper size card: one row per printer role with its 58 mm / 80 mm
// choice, stored at once; the row the preview follows is highlighted.
#pragma once

#include <QPointer>

#include "printing/widgets/receipt_settings_card.h"

class QLabel;
class QPushButton;

namespace qv {

class ReceiptPaperSizeCard : public ui::form::Card {
  Q_OBJECT
 public:
  using Role = ReceiptSettingsScreenState::Role;
  explicit ReceiptPaperSizeCard(ReceiptSettingsScreenState* state, QWidget* parent = nullptr);
  void refresh();
  QPushButton* chip(Role role, const QString& size) const;
  QWidget* row(Role role) const { return rows_[int(role)].box; }
  QString subtitle(Role role) const;

 private:
  struct Row {
    QWidget* box = nullptr;
    QLabel* subtitle = nullptr;
    QPushButton* chip58 = nullptr;
    QPushButton* chip80 = nullptr;
  };
  QPointer<ReceiptSettingsScreenState> state_;
  Row rows_[3];
};

}  // namespace qv
