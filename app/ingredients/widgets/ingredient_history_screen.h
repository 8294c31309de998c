// The ingredient movement history: twenty movements a page with endless
// scrolling, five filter chips, day groups and one card per sale bill.
#pragma once

#include <QWidget>

#include "ingredients/ingredient_history_state.h"

class QScrollArea;
class QVBoxLayout;

namespace qv::ingredients {

class IngredientPageShell;

class IngredientHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  // start false: the first page is not asked for (a test gives its source first).
  explicit IngredientHistoryScreen(QWidget* parent = nullptr, bool start = true);
  IngredientHistoryState* state() const { return state_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // The scroll listener: within 80 px of the end, the next page.
  void onScroll();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void rebuild();
  QWidget* buildFilterChips();
  QWidget* buildSingleMovementCard(const QVariantMap& m);
  QWidget* buildBillGroupCard(const HistoryRowItem& bill);

  // Cards are built for the first movements only, more as the list is
  // scrolled to its end (a chip tap then rebuilds what is in reach, not
  // every loaded page).
  static constexpr int kRenderStep = 120;
  int renderLimit_ = kRenderStep;
  bool truncated_ = false;
  QString renderedFilter_;
  IngredientHistoryState* state_;
  IngredientPageShell* shell_;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* listLay_;
};

}  // namespace qv::ingredients
