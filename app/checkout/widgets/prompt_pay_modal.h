// The PromptPay dialog: the amount, the shop's number as stored and the QR
// code of the PromptPay payload (or "หมายเลขพร้อมเพย์ไม่ถูกต้อง" when the
// number is no PromptPay id), the caller's print actions and the confirm
// button. It knows nothing of bills: it runs what it was handed.
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "checkout/checkout_dialogs.h"

class QPushButton;

namespace qv {

// The QR card: a dark blue strip with the Thai QR Payment mark over the
// code, level M, no quiet zone of its own.
class PromptPayQrCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 195;
  static constexpr int kStripHeight = 36;
  static constexpr int kQrSide = 171;
  explicit PromptPayQrCard(QString payload, QWidget* parent = nullptr);
  const QString& payload() const { return payload_; }
  // Where the code is drawn, in the card's coordinates.
  QRect qrRect() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString payload_;
};

class PromptPayModal : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 380;
  // Without a number (or with "ยังไม่ได้ตั้งค่า") a red toast instead of a dialog.
  static QCoro::Task<> show(QWidget* context, PromptPayRequest request);

  explicit PromptPayModal(PromptPayRequest request, QWidget* parent = nullptr);
  QString payload() const;
  bool printing() const { return printing_; }
  // Runs a print action with the buttons held off; errors go on to the
  // caller after the buttons are back.
  QCoro::Task<> runPrint(std::function<QCoro::Task<>()> action);

 private:
  void rebuild();
  PromptPayRequest request_;
  bool printing_ = false;
  QList<QPushButton*> buttons_;
};

}  // namespace qv
