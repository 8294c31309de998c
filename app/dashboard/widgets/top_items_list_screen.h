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
class QPushButton;
class QVBoxLayout;

namespace qv::dashboard {

class TopItemsListScreen : public QWidget {
  Q_OBJECT
 public:
  TopItemsListScreen(TopItemsListState::Kind kind, TopItemsListState::Params params, QWidget* parent = nullptr);
  TopItemsListState* state() const { return state_; }
  // The date sheet; a preset or the custom range loads the period.
  QCoro::Task<> showDateSelectionSheet();
  QCoro::Task<> pickCustomRange();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void rebuild();
  QWidget* buildRow(const QVariantMap& row, int position, const QVariantMap& first);

  TopItemsListState* state_;
  bool toppings_;
  QPushButton* periodLine_ = nullptr;
  QPushButton* periodChip_ = nullptr;
  QWidget* summary_ = nullptr;
  QLineEdit* search_ = nullptr;
  QWidget* sortRow_ = nullptr;
  QWidget* listHost_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  QWidget* list_ = nullptr;
  bool rebuildQueued_ = false;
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
