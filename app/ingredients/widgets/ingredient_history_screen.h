// The ingredient movement history: twenty movements a page with endless
// scrolling, five filter chips, day groups and one card per sale bill.
#pragma once

#include <QCache>
#include <QDate>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QTextLayout>
#include <QWidget>
#include <functional>

#include "ingredients/ingredient_history_state.h"

class QButtonGroup;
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
  QString dayName;      // Day
  int dayCount = 0;     // Day
  HistoryRowItem item;  // Movement (its one movement) and Bill
};

// The loaded movements as one painted column: the rows are laid out by
// height only, and a paint draws just the rows in the exposed part, so a
// filter change or a new page costs the same with 20 or 2,000 movements.
// Each filter's rows are laid out once for the loaded movements, and the
// texts are shaped once and kept, so a chip tap neither walks the movements
// again nor shapes Thai text and emoji it has drawn before.
class IngredientHistoryList : public QWidget {
 public:
  explicit IngredientHistoryList(QWidget* parent = nullptr);
  void setRows(const QList<HistoryDay>& days);
  // The rows kept under key (a filter), laid out from days() the first time.
  void showRows(const QString& key, const std::function<QList<HistoryDay>()>& days);
  // Drops the kept rows: the loaded movements or the day changed.
  void forget();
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
  struct ShapedText {
    QTextLayout layout;
    qreal advance = 0;
    qreal height = 0;
  };
  static QString textKey(const QFont& f, const QString& text);
  ShapedText* shaped(const QFont& f, const QString& text);
  // QFontMetrics' horizontalAdvance and elidedText (right) and QPainter's
  // drawText in a rect for one line, from the kept shapes.
  int advance(const QFont& f, const QString& text);
  QString elided(const QFont& f, const QString& text, int width);
  void drawText(QPainter& p, const QRect& r, Qt::Alignment align, const QFont& f, const QString& text);
  int headHeight() const;
  void paintDay(QPainter& p, const HistoryListRow& row);
  void paintMovement(QPainter& p, const HistoryListRow& row);
  void paintBill(QPainter& p, const HistoryListRow& row);
  void paintCard(QPainter& p, const QRect& r);
  // A pill at (x, centre y) or, with right true, ending at x; its width.
  int paintPill(QPainter& p, int x, int cy, const QString& text, QRgb ink, QRgb ground, bool right = false);
  // The ingredient's avatar drawn by the ingredient screens' own element.
  QPixmap avatar(const QVariantMap& ingredient, int size, int badge);
  void relayout();

  QList<HistoryListRow> rows_;
  QHash<QString, QList<HistoryListRow>> kept_;
  QCache<QString, ShapedText> shaped_;
  QHash<QString, QString> elided_;
  QHash<QString, QPixmap> avatars_;
  QPixmap card_;
  QSet<QString> fetching_;
  QSet<QString> failed_;
  int painted_ = 0;
};

class IngredientHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  // start false: the first page is not asked for (a test gives its source first).
  explicit IngredientHistoryScreen(QWidget* parent = nullptr, bool start = true);
  IngredientHistoryScreenState* state() const { return state_; }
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

  IngredientHistoryScreenState* state_;
  IngredientPageShell* shell_;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* listLay_;
  QList<QPushButton*> chips_;
  QButtonGroup* chipGroup_;
  IngredientHistoryList* rows_;
  // The movements and the day the list's kept rows were laid out for.
  QList<QVariantMap> laidOut_;
  QDate laidOutDay_;
  QPointer<QWidget> notice_;
  QString noticeKey_;
  ui::ProgressRing* more_;
  QLabel* end_ = nullptr;
};

}  // namespace qv::ingredients
