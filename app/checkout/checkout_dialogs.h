// What the pay flow asks of its dialogs, as plain requests: the cash keypad,
// the PromptPay QR and the hold while a checkout saves (the completed
// receipt opens through receipt_preview). The install wires the real
// dialogs; tests may put their own in their place.
#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace qv {

struct PromptPayRequest {
  std::function<QString(double)> formatter;
  // Run as the dialog closes, before its show() completes.
  std::function<void()> confirm;
  // Empty: not offered (no print path on this build).
  std::function<QCoro::Task<>()> printQrOnly;
  std::function<QCoro::Task<>()> printWithItems;
  QString promptPayNumber;  // as stored
  double amount = 0;        // per person when split
  int people = 1;
};

struct CheckoutDialogs {
  // The amount received, or none when dismissed.
  std::function<QCoro::Task<std::optional<double>>(QWidget* context, int people, double payable)> cash;
  // Ends when the dialog closes.
  std::function<QCoro::Task<>(QWidget* context, PromptPayRequest request)> promptPay;
  // Holds the screen while a checkout saves (no tap or scan reaches the
  // bill meanwhile); gives the call that lets it go. Empty: nothing held.
  std::function<std::function<void()>(QWidget* context)> hold;
};

}  // namespace qv
