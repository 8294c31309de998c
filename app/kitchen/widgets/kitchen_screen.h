// The kitchen screen ("/kitchen"): the page frame "ระบบจัดการครัว" with the
// two tabs and a refresh button in its header, the chosen tab's orders as a
// grid of cards (one column per whole 300 px, gaps of 12), the loading scene
// while a load runs and "ไม่มีออเดอร์" when the tab is empty. Cards accept,
// finish, cancel (after asking) and print their order; items are struck out
// and restored from their line.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "kitchen/kitchen_screen_state.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace qv::ui {
class ZarvoPosLoading;
}

namespace qv::kitchen {

class KitchenOrderCard;

// The cards of one tab in rows.
class KitchenGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kColumnWidth = 300;
  static constexpr int kGap = 12;
  // Whole 300 px widths in the width, at least 1; and each card's width.
  static int columnsFor(int width);
  static double cardWidth(int width, int columns);

  explicit KitchenGrid(QWidget* parent = nullptr);
  void setCards(QList<KitchenOrderCard*> cards);
  const QList<KitchenOrderCard*>& cards() const { return cards_; }
  int columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void relayout();
  QList<KitchenOrderCard*> cards_;
  int columns_ = 1;
  int laidWidth_ = -1;
};

class KitchenScreen : public QWidget {
  Q_OBJECT
 public:
  explicit KitchenScreen(QString brandId, QWidget* parent = nullptr);
  ~KitchenScreen() override;

  KitchenScreenState* state() const { return state_; }
  KitchenGrid* grid() const { return grid_; }
  QPushButton* tabButton(const QString& key) const;
  // The count badge of a tab, or null when the tab shows none.
  QLabel* tabBadge(const QString& key) const;
  QPushButton* refreshButton() const { return refresh_; }
  bool showsLoading() const;
  bool showsEmpty() const;
  // The cards shown now.
  QList<KitchenOrderCard*> cards() const;

  QCoro::Task<> printKitchenOrder(QVariantMap order);
  // Asks first; only "ยืนยันยกเลิก" sends the cancel.
  QCoro::Task<> cancelOrder(QString orderId);

 private:
  void scheduleRebuild();
  void rebuild();
  QPushButton* buildTabButton(const QString& key, const QString& label);
  void updateTabButton(QPushButton* button, const QString& key, const QString& label, int count);
  KitchenOrderCard* buildOrderCard(const QVariantMap& order);

  KitchenScreenState* state_;
  QPushButton* pendingTab_ = nullptr;
  QPushButton* preparingTab_ = nullptr;
  QPushButton* refresh_ = nullptr;
  ui::ZarvoPosLoading* loading_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  KitchenGrid* grid_ = nullptr;
  QWidget* empty_ = nullptr;
  bool rebuildQueued_ = false;
  // What the grid was last built from: a new load or another tab renews it.
  int builtVersion_ = -1;
  QString builtTab_;
};

// "/kitchen": a green progress ring on a near-white page while the stored
// store is read, then the sign-in page (no store) or the kitchen screen.
class KitchenScreenRoute : public QWidget {
  Q_OBJECT
 public:
  explicit KitchenScreenRoute(QWidget* parent = nullptr);
  QWidget* content() const { return content_; }

 private:
  QCoro::Task<> resolve();
  QPointer<QWidget> content_;
};

}  // namespace qv::kitchen
