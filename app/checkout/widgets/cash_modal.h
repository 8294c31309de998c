// The cash dialog: how much cash the customer handed over, and the change.
// It gives back the amount received, the payable itself for "จ่ายพอดี", or
// nothing when dismissed; it stores nothing.
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "checkout/cash_keypad.h"

class QLabel;
class QPushButton;

namespace qv {

class CashModal : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 470;
  static QCoro::Task<std::optional<double>> show(QWidget* context, int people, double payable);

  CashModal(int people, double payable, QWidget* parent = nullptr);
  const CashKeypad& keypad() const { return keypad_; }
  // A keypad key: "0".."9", "C" or "DEL".
  void onNumPadPress(const QString& key);

 private:
  QPushButton* buildNumpadBtn(const QString& key, const QString& label, const QString& fill = {},
                              const QString& textColour = {});
  void rebuild();
  void finishWith(double amount);

  CashKeypad keypad_;
  QLabel* received_ = nullptr;
  QLabel* change_ = nullptr;
  QLabel* warning_ = nullptr;
  QWidget* receivedLine_ = nullptr;
  QPushButton* confirm_ = nullptr;
};

}  // namespace qv
