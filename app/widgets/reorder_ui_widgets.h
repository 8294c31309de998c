// Elements shared by reorderable lists.
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>

namespace qv::ui {

class Tween;

// The small "#n" chip of a row's position (callers pass index + 1).
class SortOrderRankBadge : public QWidget {
 public:
  explicit SortOrderRankBadge(int rank, QWidget* parent = nullptr);
  void setRank(int rank);
  QString text() const { return QStringLiteral("#%1").arg(rank_); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int rank_;
};

// A row that glides from where it was drawn to its new layout place. The
// caller places it with setLayoutOffset (in its parent's coordinates).
class IosSlideAnimationItem : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kSlideMs = 240;
  explicit IosSlideAnimationItem(QWidget* child, QWidget* parent = nullptr);
  void setLayoutOffset(const QPointF& offset, bool animate = true);
  QPointF layoutOffset() const { return layout_; }
  // Where the row is drawn now, relative to its layout place.
  QPointF currentShift() const;
  QWidget* child() const { return child_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void applyPosition();
  QWidget* child_;
  Tween* slide_;
  QPointF layout_;
  QPointF slideOffset_;
  bool placed_ = false;
};

}  // namespace qv::ui
