// A small stand-in for the cart panel until the bill side places its own:
// it names what it shows, the bill's item count and amount to collect, and
// offers only the bill actions the screen was given.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qv::ui {

class PosCartSummaryPanel : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    int itemCount = 0;
    double payableAmount = 0;
    std::function<QString(double)> formatMoney;
    // The selected table bill's label; none for a walk-in sale.
    std::optional<QString> tableLabel;
    // Empty: the button is hidden.
    std::function<void()> onPay;
    std::function<void()> onHold;
  };

  explicit PosCartSummaryPanel(QWidget* parent = nullptr);
  void setParams(Params params);

  QString titleText() const;
  QString countText() const;
  QString amountText() const;
  bool showsEmpty() const;
  QPushButton* payButton() const { return pay_; }
  QPushButton* holdButton() const { return hold_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Params params_;
  QLabel* title_;
  QLabel* count_;
  QLabel* empty_;
  QLabel* amountCaption_;
  QLabel* amount_;
  QPushButton* hold_;
  QPushButton* pay_;
};

}  // namespace qv::ui
