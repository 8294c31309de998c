// The barcode sheet opened by the scan button beside the POS search field:
// one text field that a keyboard-type scanner or the cashier types into. It
// hands out at most one trimmed code and closes. Screens of several folders
// open it (the POS, the product editors, the stock screens), so it lives in
// the kit; the scan beep it may sound comes through the player the shell
// installs (the POS sounds).
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;

namespace qv::ui {

// Whether a code the sheet takes sounds the scan beep.
enum class ScanBeep { off, on };

class BarcodeScannerModal : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 380;
  using OnCode = std::function<void(const QString& code)>;

  BarcodeScannerModal(OnCode onCode, ScanBeep beep, QWidget* parent = nullptr);

  // Opens the sheet over context's window; the callback gets the code.
  static void show(QWidget* context, OnCode onCode, ScanBeep beep = ScanBeep::off);
  // What sounds the scan beep; without one a taken code is silent.
  static void setScanBeepPlayer(std::function<void()> play);

  QLineEdit* field() const { return field_; }
  QPushButton* submitButton() const { return submit_; }
  QPushButton* cancelButton() const { return cancel_; }
  void submit();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  OnCode onCode_;
  ScanBeep beep_;
  bool handled_ = false;
  QLineEdit* field_;
  QPushButton* submit_;
  QPushButton* cancel_;
};

}  // namespace qv::ui
