// The KPI strip of the dashboard's two stock sections: a grid of cards, or
// on a narrow page a swipeable carousel of them with its pill, chevrons and
// dots. It fetches nothing.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include "ui/theme_tokens.h"

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace qv::dashboard {

struct KpiCardData {
  QString title;
  QString value;
  QString subtitle;
  QString icon;  // a symbol (emoji)
  QRgb colour = ui::scale::kSlate700;
  QRgb background = ui::colors::kSlate100;
};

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
  QList<QPushButton*> dots_;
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

  // A card's three lines as cut for the widths they were cut at.
  struct Cut {
    bool made = false;
    double textWidth = 0, valueWidth = 0;
    QFont font;
    QString title, subtitle, value;
  };
  struct Line {
    int px;
    QFont::Weight weight;
  };
  static constexpr Line kTitleLine{13, QFont::Bold}, kSubtitleLine{11, QFont::Normal}, kValueLine{24, QFont::Black};

  QList<KpiCardData> cards_;
  QList<Cut> cuts_;
  double position_ = 0;
  int lastNearest_ = 0;
  QVariantAnimation* animation_;
  bool dragging_ = false;
  double pressX_ = 0, pressPosition_ = 0;
};

}  // namespace qv::dashboard
