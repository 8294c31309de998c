// "/inventory": the stock hub, one entry to the stock screens. It shows the
// tiles whose screens exist: the ingredient list, the goods receipt and the
// movement history in the kitchen's group; the stock balance, goods-in and
// adjustments, and the stock history in the shop floor's.
#pragma once

#include <QWidget>
#include <functional>

namespace qv::stock {

// A pressable tile: hover and press feedback, one tap action.
class ModernInteractiveCard : public QWidget {
 public:
  ModernInteractiveCard(QWidget* child, std::function<void()> onTap, QWidget* parent = nullptr);
  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> onTap_;
  bool hovered_ = false, pressed_ = false;
};

class InventoryScreen : public QWidget {
 public:
  explicit InventoryScreen(QWidget* parent = nullptr);
  static inline const QString kTitle = QStringLiteral("คลังสินค้า & วัตถุดิบ");
  static inline const QString kIngredientTile = QStringLiteral("จัดการสต็อกวัตถุดิบ");
  static inline const QString kHistoryTile = QStringLiteral("ประวัติวัตถุดิบ");
  static inline const QString kReceiveTile = QStringLiteral("รับเข้าสต็อก & จัดการของเสีย");
  static inline const QString kBalanceTile = QStringLiteral("สต็อกและสินค้าคงเหลือ");
  static inline const QString kImportHistoryTile = QStringLiteral("ประวัติการนำเข้าสินค้า");
  static inline const QString kReceiptTile = QStringLiteral("รับวัตถุดิบเข้า");

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* column_;
};

}  // namespace qv::stock
