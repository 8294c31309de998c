// The ingredient movement history: twenty movements a page with endless
// scrolling, five filter chips, day groups and one card per sale bill.
#pragma once

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "ingredients/ingredient_history_state.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv::ui {
class ProgressRing;
}

namespace qv::ingredients {

class IngredientPageShell;

// One laid-out row of the history list: a day's heading, a single movement's
// card or a bill's card.
struct HistoryListRow {
  enum class Kind { Day, Movement, Bill };
  Kind kind = Kind::Movement;
  int top = 0;
  int height = 0;
  QString dayName;  // Day
  int dayCount = 0;  // Day
  HistoryRowItem item;  // Movement (its one movement) and Bill
};

// The loaded movements as one painted column: the rows are laid out by
// height only, and a paint draws just the rows in the exposed part, so a
// filter change or a new page costs the same with 20 or 2,000 movements.
class IngredientHistoryList : public QWidget {
 public:
  explicit IngredientHistoryList(QWidget* parent = nullptr);
  void setRows(const QList<HistoryDay>& days);
  const QList<HistoryListRow>& rows() const { return rows_; }
  // The rows that meet the band [top, bottom] of this widget.
  QList<const HistoryListRow*> rowsIn(int top, int bottom) const;
  // How many rows the last paint drew.
  int paintedRows() const { return painted_; }

  static constexpr int kGap = 8;
  static constexpr int kMovementHeight = 62;
  static constexpr int kBillLineHeight = 38;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  int headHeight() const;
  void paintDay(QPainter& p, const HistoryListRow& row);
  void paintMovement(QPainter& p, const HistoryListRow& row);
  void paintBill(QPainter& p, const HistoryListRow& row);
  // A pill at (x, centre y) or, with right true, ending at x; its width.
  int paintPill(QPainter& p, int x, int cy, const QString& text, QRgb ink, QRgb ground, bool right = false);
  // The ingredient's avatar drawn by the ingredient screens' own element.
  QPixmap avatar(const QVariantMap& ingredient, int size, int badge);
  void relayout();

  QList<HistoryListRow> rows_;
  QHash<QString, QPixmap> avatars_;
  QSet<QString> fetching_;
  QSet<QString> failed_;
  int painted_ = 0;
};

class IngredientHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  // start false: the first page is not asked for (a test gives its source first).
  explicit IngredientHistoryScreen(QWidget* parent = nullptr, bool start = true);
  IngredientHistoryState* state() const { return state_; }
  QScrollArea* scrollArea() const { return scroll_; }
  IngredientHistoryList* list() const { return rows_; }
  // The scroll listener: within 80 px of the end, the next page.
  void onScroll();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void rebuild();
  QWidget* buildFilterChips();
  void setNotice(const QString& key, const std::function<QWidget*()>& make);

  IngredientHistoryState* state_;
  IngredientPageShell* shell_;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* listLay_;
  QList<QPushButton*> chips_;
  QString chipsFilter_;
  IngredientHistoryList* rows_;
  QPointer<QWidget> notice_;
  QString noticeKey_;
  ui::ProgressRing* more_;
  QLabel* end_ = nullptr;
};

}  // namespace qv::ingredients
