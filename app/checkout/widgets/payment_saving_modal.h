// The small card that holds the POS screen while a checkout saves the
// payment: over the screen's dimmed barrier, which no tap dismisses, so no
// tap or scan reaches the bill being booked. The checkout lets it go before
// the receipt opens (or when it stops).
#pragma once

#include <QWidget>
#include <functional>

namespace qv {

class PaymentSavingModal : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 320;
  static inline const QString kText = QStringLiteral("กำลังบันทึกการชำระเงิน...");

  // Shows the card over the context's window; the call given back closes it
  // (once; later calls and a card already gone do nothing).
  static std::function<void()> open(QWidget* context);

  explicit PaymentSavingModal(QWidget* parent = nullptr);
};

}  // namespace qv
