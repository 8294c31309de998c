// What the cash dialog keeps while it is open: the amount the customer
// handed over, in whole baht, against the cash payable; and the keypad and
// quick-amount rules that change it. Plain data, no widgets.
#pragma once

#include <QString>
#include <QtGlobal>

#include "core/currency_helper.h"

namespace qv {

struct CashKeypad {
  // The most change the drawer gives back, in satang (999.75 baht).
  static constexpr qint64 kMaxChangeSatang = 99975;
  // Typed amounts stop growing here (twelve digits), well inside qint64.
  static constexpr qint64 kMaxReceived = 999'999'999'999;

  double payable = 0;
  int people = 1;
  qint64 received = 0;  // whole baht

  // A keypad key: "C", "DEL" or one digit. Anything else changes nothing.
  void onNumPadPress(const QString& key);
  // One of the quick amounts (20, 50, 100, 500, 1000): added to what is typed.
  void addQuickAmount(qint64 baht);

  bool enough() const;
  qint64 changeSatang() const;
  double change() const { return CurrencyHelper::fromSatang(changeSatang()); }
  bool overLimit() const { return changeSatang() > kMaxChangeSatang; }
  // "ยืนยัน" is offered only then.
  bool canConfirm() const { return enough() && !overLimit(); }
  // The payable per person, not rounded.
  double perPerson() const { return people > 1 ? payable / people : payable; }
  qint64 payableSatang() const;
};

}  // namespace qv
