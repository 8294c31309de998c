// "/inventory": the stock hub, one entry to the stock screens: the
// ingredient list, the goods receipt (with its receipt scan) and the
// movement history in the kitchen's group; the stock balance, goods-in and
// adjustments, and the stock history in the shop floor's.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

namespace qv::ui {
class Tween;
}

namespace qv::stock {

// A pressable tile: hover and press feedback, one tap action. It grows a
// little under the pointer (1.008) and shrinks while pressed (0.975), over
// 120 ms; hovering also deepens its border, ground and shadow over 180 ms.
class ModernInteractiveCard : public QWidget {
 public:
  static constexpr qint64 kScaleMs = 120;
  static constexpr qint64 kHoverMs = 180;
  static constexpr double kHoveredScale = 1.008;
  static constexpr double kPressedScale = 0.975;

  ModernInteractiveCard(QWidget* child, std::function<void()> onTap, QWidget* parent = nullptr);
  ~ModernInteractiveCard() override;
  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }
  // The size it is drawn at now, and how far the hover look has come (0 to 1).
  double scale() const;
  double hoverDepth() const;
  QColor borderColor() const;
  QColor groundColor() const;

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  class Effect;
  // Runs the scale from where it is to the size the flags ask for.
  void aim();
  std::function<void()> onTap_;
  bool hovered_ = false, pressed_ = false;
  double scaleFrom_ = 1, scaleTo_ = 1;
  ui::Tween* scaleTween_;
  ui::Tween* hoverTween_;
  Effect* effect_;
};

// One tile of the hub: the emoji on its coloured square, the title on one
// line, the subtitle, the forward arrow; a tap runs its action.
class OperationActionItem : public ModernInteractiveCard {
 public:
  OperationActionItem(const QString& emoji, QRgb ground, const QString& title, const QString& subtitle,
                      std::function<void()> onTap, QWidget* parent = nullptr);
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
  static inline const QString kReceiptTile = QStringLiteral("สแกนใบเสร็จ & รับวัตถุดิบเข้า (AI)");

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* column_;
};

}  // namespace qv::stock
