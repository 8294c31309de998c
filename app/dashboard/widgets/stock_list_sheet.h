// The full searchable list of a stock section's card, shown in a bottom
// sheet: a header with the count shown, a search field over more than five
// items, rows revealed twenty at a time as the list is scrolled. It fetches
// nothing; the section hands it the rows and how to build them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "ui/theme_tokens.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace qv {
class Timer;
}

namespace qv::ui::form {
class ElidingLabel;
}

namespace qv::dashboard {

namespace inventory_texts {
inline const QString kSearchHint = QStringLiteral("ค้นหาในรายการ...");
inline const QString kNoItems = QStringLiteral("ไม่มีรายการ");
inline const QString kNoMatchPrefix = QStringLiteral("ไม่พบรายการที่ค้นหา ");
}  // namespace inventory_texts

class SearchableListModal : public QWidget {
  Q_OBJECT
 public:
  using RowBuilder = std::function<QWidget*(const QVariantMap& item, int position)>;
  using SearchText = std::function<QString(const QVariantMap& item)>;
  // Fills a row the builder made with another item at a position; false
  // when that row cannot show it (it is then built afresh).
  using RowRefill = std::function<bool(QWidget* row, const QVariantMap& item, int position)>;
  struct Params {
    QString icon;
    QRgb iconTile = ui::colors::kSlate100;
    QRgb accent = ui::scale::kSlate700;
    RowBuilder rowBuilder;
    QList<QVariantMap> items;
    SearchText searchText;
    QString subtitle;
    QString title;
    // Optional: a new query refills the rows on show rather than building
    // them again.
    RowRefill refill;
  };
  static constexpr int kLoadMoreDelayMs = 250;
  static constexpr int kLoadMoreWithinPx = 60;

  explicit SearchableListModal(Params params, QWidget* parent = nullptr);
  ~SearchableListModal() override;

  void setQuery(const QString& q);
  QString query() const { return query_; }
  int visibleCount() const { return visible_; }
  int matchCount() const { return int(matches_.size()); }
  int shownCount() const { return std::min(visible_, int(matches_.size())); }
  bool hasSearchField() const { return search_ != nullptr; }
  QString countLine() const;
  // The scroll listener's step: within 60 px of the end, 20 more after
  // 250 ms, one step at a time.
  void onScroll();
  void loadMore();
  bool loadingMore() const { return loadingMore_; }
  QScrollArea* list() const { return scroll_; }

 private:
  void rebuildList();
  void appendRows(int from, int to);
  void refreshTail();

  Params p_;
  QStringList texts_;  // the items' search keys, once
  QString query_;
  QList<int> matches_;
  QString matchedKey_;  // the normalised query matches_ answer
  bool matched_ = false;
  int visible_ = 20;
  // The rows on show, in order; a row's position is its index.
  struct BuiltRow {
    QWidget* holder;
    QWidget* row;
    int item;
  };
  BuiltRow buildRow(int position);
  QList<BuiltRow> built_;
  bool loadingMore_ = false;
  ui::form::ElidingLabel* count_ = nullptr;
  QLineEdit* search_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QWidget* tail_ = nullptr;
  QLabel* tailText_ = nullptr;
  QLabel* empty_ = nullptr;
  Timer* moreTimer_ = nullptr;
};

// Opens the list as a bottom sheet of 85 % of the window's height and
// returns at once.
void showSearchableModal(QWidget* context, const QString& icon, QRgb iconTile, QRgb accent,
                         SearchableListModal::RowBuilder rowBuilder, QList<QVariantMap> items,
                         SearchableListModal::SearchText searchText, const QString& subtitle, const QString& title,
                         SearchableListModal::RowRefill refill = {});

}  // namespace qv::dashboard
