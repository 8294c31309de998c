// The table screen's zone chip: a filter when tapped, a drop target for a
// dragged table (it warms and reads "ย้ายมาที่ <zone>" while one hovers).
#pragma once

#include <QString>
#include <functional>

#include "ui/catalogue/drop_target.h"

namespace qv::tables {

// A zone chip: a filter when tapped, a drop target for a dragged table.
class TableZoneChip : public ui::catalogue::DropTarget {
  Q_OBJECT
 public:
  static constexpr qint64 kHoverMs = 160;
  static constexpr double kHoverScale = 1.06;
  TableZoneChip(QString zone, int count, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
  const QString& zone() const { return zone_; }
  QString text() const;
  void setHot(bool hot);
  QSize sizeHint() const override;
  // A chip keeps its whole label: the strip scrolls instead.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QString zone_;
  int count_;
  bool selected_;
  std::function<void()> onTap_;
};

}  // namespace qv::tables
