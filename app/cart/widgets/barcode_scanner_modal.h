// The barcode sheet opened by the scan button beside the POS search field:
// one text field that a keyboard-type scanner or the cashier types into. It
// hands out at most one trimmed code and closes.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;

namespace qv::cart {

class BarcodeScannerModal : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 380;
  using OnCode = std::function<void(const QString& code)>;

  BarcodeScannerModal(OnCode onCode, std::function<void()> beep, QWidget* parent = nullptr);

  // Opens the sheet over context's window; the callback gets the code.
  static void show(QWidget* context, OnCode onCode, std::function<void()> beep = {});

  QLineEdit* field() const { return field_; }
  QPushButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }
  void submit();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  OnCode onCode_;
  std::function<void()> beep_;
  bool handled_ = false;
  QLineEdit* field_;
  QPushButton* submit_;
  QPushButton* cancel_;
};

}  // namespace qv::cart
