/*
 * Applies the key rules and compares in integers: received is whole baht and is scaled by 100 to
 * meet the payable in satang.
 */
#include "checkout/cash_keypad.h"

#include "core/currency_helper.h"

namespace qv {

qint64 CashKeypad::payableSatang() const { return CurrencyHelper::toSatang(payable); }

bool CashKeypad::enough() const { return received * 100 >= payableSatang(); }

// Negative while the amount is short, so check enough() before showing it.
qint64 CashKeypad::changeSatang() const { return received * 100 - payableSatang(); }

void CashKeypad::onNumPadPress(const QString& key) {
  if (key == QLatin1String("C")) {
    received = 0;
    return;
  }
  if (key == QLatin1String("DEL")) {
    const QString digits = QString::number(received);
    received = digits.size() < 2 ? 0 : digits.left(digits.size() - 1).toLongLong();
    return;
  }
  // isDigit also accepts digits of other scripts, such as Thai; the upper bound leaves 0 to 9.
  if (key.size() != 1 || !key.at(0).isDigit() || key.at(0).unicode() > '9') return;
  if (received == 0 && key == QLatin1String("0")) return;
  const QString next = (received == 0 ? QString() : QString::number(received)) + key;
  bool ok = false;
  const qint64 value = next.toLongLong(&ok);
  // A digit that would pass the cap is dropped, whereas addQuickAmount clamps.
  if (ok && value <= kMaxReceived) received = value;
}

void CashKeypad::addQuickAmount(qint64 baht) {
  if (baht <= 0) return;
  received = qMin(received + baht, kMaxReceived);
}

}  // namespace qv
