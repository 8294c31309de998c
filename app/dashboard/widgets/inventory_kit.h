// The pieces the dashboard's two stock sections are built from: the KPI
// strip (a grid, or on a narrow page a swipeable carousel of cards), the
// heading banner, the five-a-page pager, a card header's view-all link, the
// full searchable list in a bottom sheet, and the card that stands in for an
// empty list. None of them fetches anything.
#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace qv {
class Timer;
}

namespace qv::dashboard {

struct KpiCardData {
  QString title;
  QString value;
  QString subtitle;
  QString icon;  // a symbol (emoji)
  QRgb colour = ui::scale::kSlate700;
  QRgb background = ui::colors::kSlate100;
};

// A symbol (an emoji or a glyph) in the program's font at px pixels, drawn
// once and kept (ui::emojiPixmap). A colour emoji is a PNG inside its font,
// decoded again each time a label holding it is measured or painted; the
// stock sections and their lists show one on every row.
QPixmap symbolPixmap(const QString& symbol, int px, QRgb ink, qreal dpr);

// A fixed square with a symbol centred on a rounded tint (none when tile is
// 0), painted from symbolPixmap.
class SymbolTile : public QWidget {
 public:
  SymbolTile(const QString& symbol, int px, QRgb ink, int size, QRgb tile = 0, int radius = 0,
             QWidget* parent = nullptr);
  QString symbol() const { return symbol_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString symbol_;
  int px_;
  QRgb ink_, tile_;
  int radius_;
};

// One line cut with an ellipsis at the width it gets (the kit's eliding
// label), whose text a reused row can change.
inline ui::form::ElidingLabel* plainLine(const QString& t, int px, int weight, QRgb colour, QWidget* parent = nullptr) {
  return static_cast<ui::form::ElidingLabel*>(
      ui::form::label(t, {double(px), weight, colour}, parent, ui::form::Fit::Elide));
}

class KpiCarouselStrip;

class AdaptiveKpiSection : public QWidget {
  Q_OBJECT
 public:
  enum class Layout { Empty, Carousel, TwoColumns, ThreeColumns };
  static constexpr int kNarrowBelow = 600;
  static constexpr int kThreeColumnsFrom = 900;
  static constexpr int kCarouselHeight = 124;
  static Layout layoutFor(int cardCount, bool wide, int width);
  // Width over height of a grid cell.
  static double cellAspect(bool wide) { return wide ? 1.9 : 1.55; }

  // The carousel's current card lives in *index, kept across rebuilds by
  // the section that owns the strip.
  AdaptiveKpiSection(QList<KpiCardData> cards, bool wide, int width, int* index, QWidget* parent = nullptr);

  Layout layout() const { return layout_; }
  // Carousel only.
  int currentIndex() const;
  void goTo(int index);
  QString pillText() const;
  bool previousEnabled() const;
  bool nextEnabled() const;
  KpiCarouselStrip* strip() const { return strip_; }
  // Shows other values on the same cards (titles, subtitles and symbols
  // unchanged) in place; false when the cards differ otherwise.
  bool setValues(const QList<KpiCardData>& cards);

 private:
  void refreshControls();

  QList<KpiCardData> cards_;
  Layout layout_;
  int* index_;
  KpiCarouselStrip* strip_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QLabel* pill_ = nullptr;
  QList<QWidget*> dots_;
};

// The paged strip of the carousel: cards drawn at 92 % of its width, the
// next one showing at the right edge, dimmed and shrunk by their distance
// from the current position; dragged by the pointer and snapped to a card.
class KpiCarouselStrip : public QWidget {
  Q_OBJECT
 public:
  KpiCarouselStrip(QList<KpiCardData> cards, int start, QWidget* parent = nullptr);
  double position() const { return position_; }
  int nearest() const;
  void animateTo(int index);
  // Opacity and scale of a card at a distance (in pages) from the position.
  static double opacityAt(double distance);
  static double scaleAt(double distance);
  void setCards(QList<KpiCardData> cards);

 signals:
  void nearestChanged(int index);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void setPosition(double p);
  double pageWidth() const { return width() * 0.92; }

  QList<KpiCardData> cards_;
  double position_ = 0;
  int lastNearest_ = 0;
  QVariantAnimation* animation_;
  bool dragging_ = false;
  double pressX_ = 0, pressPosition_ = 0;
};

class DashboardSectionBanner : public QWidget {
 public:
  DashboardSectionBanner(const QString& icon, QRgb iconColour, QRgb iconTile, const QString& title,
                         const QString& subtitle, const QString& badge, QRgb badgeFill, QRgb badgeInk,
                         QWidget* parent = nullptr);
  void setTexts(const QString& subtitle, const QString& badge);
};

namespace inventory_texts {
inline const QString kViewAllPrefix = QStringLiteral("ดูทั้งหมด (");
inline const QString kSearchHint = QStringLiteral("ค้นหาในรายการ...");
inline const QString kNoItems = QStringLiteral("ไม่มีรายการ");
inline const QString kNoMatchPrefix = QStringLiteral("ไม่พบรายการที่ค้นหา ");
}  // namespace inventory_texts

// The pager under a five-row card: nothing (a zero-size box) for 5 rows or
// fewer; the callback gets the new page.
QWidget* buildPaginationBar(QRgb accent, int page, std::function<void(int)> onPage, int total);
// Shows another page on a bar from buildPaginationBar (its texts and
// buttons), in place.
void setPaginationBarPage(QWidget* bar, int page);
// The same for another number of items (a bar that was built for more
// than five).
void setPaginationBarTotal(QWidget* bar, int page, int total);
// "ดูทั้งหมด (N)" with a forward arrow.
QWidget* buildHeaderViewAllButton(QRgb colour, std::function<void()> onTap, int count);
void setHeaderViewAllCount(QWidget* link, int count);
QWidget* buildEmptySectionCard(const QString& icon, const QString& message, const QString& title);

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
