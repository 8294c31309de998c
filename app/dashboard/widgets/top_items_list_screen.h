// The full lists behind the dashboard's best sellers and toppings: every row
// of a period ranked by quantity or revenue, searched, with the summary
// figures, shares and bars, and a period of their own (six presets and the
// date range picker) that the dashboard takes over.
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include "dashboard/top_items_list_state.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace qv::dashboard {

class TopItemsModel;

class TopItemsListScreen : public QWidget {
  Q_OBJECT
 public:
  TopItemsListScreen(TopItemsListState::Kind kind, TopItemsListState::Params params, QWidget* parent = nullptr);
  TopItemsListState* state() const { return state_; }
  // The date sheet; a preset or the custom range loads the period.
  QCoro::Task<> showDateSelectionSheet();
  QCoro::Task<> pickCustomRange();
  // The painted rows: one row of the model per shown row, in order.
  QListView* listView() const { return view_; }
  // The row at a place of the shown list: its rank text, name, share text,
  // amount and quantity tag, as painted.
  QStringList shownTexts(int place) const;
  // Whether the summary shows its narrow form (inner width under 420 px).
  bool narrowSummary() const { return narrow_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void rebuild();
  void rebuildSummary();
  void rebuildSortRow();
  void refreshList();
  bool summaryWantsNarrow() const;

  TopItemsListState* state_;
  bool toppings_;
  QPushButton* periodLine_ = nullptr;
  QPushButton* periodChip_ = nullptr;
  QWidget* summary_ = nullptr;
  QLineEdit* search_ = nullptr;
  QWidget* sortRow_ = nullptr;
  QLabel* heading_ = nullptr;
  QLabel* loading_ = nullptr;
  QLabel* empty_ = nullptr;
  QListView* view_ = nullptr;
  TopItemsModel* model_ = nullptr;
  bool rebuildQueued_ = false;
  bool narrow_ = false;
  // What the summary and the sort row were last built from: a keystroke
  // builds neither again.
  QString summaryKey_, sortKey_;
};

class TopProductsListScreen : public TopItemsListScreen {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("สินค้าขายดีทั้งหมด");
  explicit TopProductsListScreen(TopItemsListState::Params params, QWidget* parent = nullptr)
      : TopItemsListScreen(TopItemsListState::Kind::Products, std::move(params), parent) {}
};

class TopToppingsListScreen : public TopItemsListScreen {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("ท็อปปิ้ง / ตัวเลือกขายดีทั้งหมด");
  explicit TopToppingsListScreen(TopItemsListState::Params params, QWidget* parent = nullptr)
      : TopItemsListScreen(TopItemsListState::Kind::Toppings, std::move(params), parent) {}
};

}  // namespace qv::dashboard
