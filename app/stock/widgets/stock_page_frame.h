// The product stock screens' page frame and its small parts: the header
// card with the back button (`PremiumPageWrapper`), the goods-in /
// adjustment tab switch (`StockOperationTabBar`), the header's icon button
// with its count badge (`HeaderIconButton`) and the see-through scroll area
// of their lists (`plainScroll`).
#pragma once

#include <QPushButton>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qv::stock {

class PremiumPageWrapper : public QWidget {
 public:
  PremiumPageWrapper(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
  // The parts; each replaces the one before (null: none).
  void setTrailing(QWidget* w);
  void setUnderHeader(QWidget* w);
  void setBody(QWidget* w);
  void setBottomBar(QWidget* w);
  QWidget* column() const { return column_; }
  QWidget* bottomBar() const { return bottom_; }
  QPushButton* backButton() const { return back_; }
  // 55 % of the window from 1,000 wide, else the whole width.
  static constexpr double kWideShare = 0.55;
  static int columnWidth(int windowWidth) { return windowWidth >= 1000 ? int(windowWidth * kWideShare) : windowWidth; }

 private:
  QWidget* column_;
  QVBoxLayout* columnLay_;
  QWidget* header_;
  QPushButton* back_;
  QWidget* trailingSlot_;
  QWidget* under_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* bottom_ = nullptr;
};

// 0: goods-in, 1: adjustments. The other tab replaces the page in place.
class StockOperationTabBar : public QWidget {
 public:
  static inline const QString kReceiveTab = QStringLiteral("รับเข้าสต็อก");
  static inline const QString kAdjustTab = QStringLiteral("ปรับของเสีย / ชำรุด");
  explicit StockOperationTabBar(int index, QWidget* parent = nullptr);
  QPushButton* tab(int i) const { return tabs_[i]; }
  // What tapping a tab does; by default the navigator's page swap.
  static void openTab(int index);

 private:
  QPushButton* buildTabItem(QRgb accent, const QString& icon, bool selected, std::function<void()> onTap,
                            const QString& label);
  QPushButton* tabs_[2];
};

class HeaderIconButton : public QPushButton {
 public:
  HeaderIconButton(const QString& icon, bool active, std::function<void()> onTap, int badgeCount,
                   const QString& tooltip, QWidget* parent = nullptr);
  void setActive(bool active);
  void setBadgeCount(int count);
  int badgeCount() const { return badge_; }
  // The badge's text; empty when it is not shown.
  QString badgeText() const { return badge_ > 0 ? QString::number(badge_) : QString(); }
  QLabel* badgeLabel() const { return badgeLabel_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void restyle();
  bool active_;
  int badge_ = 0;
  QLabel* badgeLabel_;
};
using AdjustmentHeaderIconButton = HeaderIconButton;

// content in a frameless scroll area that lets the page's ground show
// through (content, once in the area, would fill its own).
QScrollArea* plainScroll(QWidget* content);

}  // namespace qv::stock
