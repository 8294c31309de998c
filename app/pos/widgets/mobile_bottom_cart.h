// The bar at the bottom of the narrow sales screen: item count, the table of
// the selected bill, and the amount to collect; a tap opens the cart.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qv::ui {

class MobileBottomCart : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    int itemCount = 0;
    double totalAmount = 0;
    std::function<QString(double)> formatMoney;
    // Empty: the bar only shows the sums.
    std::function<void()> onTap;
    std::optional<QString> tableLabel;
  };

  explicit MobileBottomCart(QWidget* parent = nullptr);
  void setParams(Params params);
  // The bounce after an item was added (1.0 at rest, 1.05 bounced).
  void setBounced(bool bounced);
  double scale() const { return scale_; }

  QString countText() const { return QString::number(params_.itemCount); }
  QString amountText() const;
  // The chip's text, "" when no chip is shown.
  QString tableChipText() const;
  QRectF barRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Params params_;
  double scale_ = 1.0;
  double from_ = 1.0, to_ = 1.0;
  class Tween* tween_;
};

}  // namespace qv::ui
