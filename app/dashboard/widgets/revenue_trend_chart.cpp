/*
 * Turns report rows into chart points and draws them as a smoothed revenue line, with a tooltip
 * row above it and date labels below; a second painter draws a ring of two shares around a text.
 * The chart widget keeps the points and the hovered index. Pointer events on the plot pass through
 * eventFilter to updateHoverIndex or clearHover, and a changed index leads to refresh, which
 * rewrites the tooltip and schedules a repaint. The plot then asks the chart for a freshly filled
 * painter, so the drawing follows the state at paint time.
 */
#include "dashboard/widgets/revenue_trend_chart.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "dashboard/dashboard_report.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::dashboard {

namespace {

// The second key counts only when the first one's value is absent, and its value is returned
// unchecked, so the result may be absent too.
QVariant firstOf(const QVariantMap& m, const char* a, const char* b) {
  const QVariant v = m.value(QLatin1String(a));
  return read::absent(v) ? m.value(QLatin1String(b)) : v;
}

// The plot itself: paints the line painter of its chart.
class PlotArea : public QWidget {
 public:
  explicit PlotArea(std::function<RevenueTrendLinePainter()> painter, QWidget* parent)
      : QWidget(parent), painter_(std::move(painter)) {
    // Without tracking, Qt sends move events only while a button is held, and plain hovering would
    // select nothing.
    setMouseTracking(true);
    setMinimumHeight(60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    painter_().paint(p, size());
  }

 private:
  std::function<RevenueTrendLinePainter()> painter_;
};

QLabel* small(const QString& text, QRgb colour, int px, int weight, QWidget* parent) {
  return ui::form::label(text, {double(px), weight, colour}, parent);
}

}  // namespace

// Gives one point per row in the rows' own order; nothing is sorted or merged, so the line runs in
// the order the caller supplies.
QList<ChartPoint> chartPointsOf(const QList<QVariantMap>& rows) {
  QList<ChartPoint> out;
  for (const QVariantMap& r : rows) {
    ChartPoint pt;
    pt.revenue = amountOf(firstOf(r, "total_revenue", "revenue"));
    const QVariant date = firstOf(r, "report_date", "date");
    pt.date = read::absent(date) ? QString() : read::text(date);
    pt.label = formatShortThaiDate(pt.date);
    pt.orders = countOf(firstOf(r, "total_orders", "total_payments"));
    out << pt;
  }
  return out;
}

void RevenueTrendLinePainter::paint(QPainter& p, const QSizeF& size) const {
  // The path below starts from the first point, so an empty list must stop here.
  if (points.isEmpty()) return;
  const double w = size.width(), h = size.height();
  const double band = h - kPlotTop - kPlotBottomGap;
  QPen grid(QColor::fromRgba(ui::scale::kSlate200), 0.8);
  p.setPen(grid);
  for (double y : {kPlotTop, kPlotTop + band / 2, kPlotTop + band}) p.drawLine(QPointF(0, y), QPointF(w, y));

  QList<QPointF> at;
  for (int i = 0; i < points.size(); ++i) at << chartPoint(i, int(points.size()), points[i].revenue, scaleMax, w, h);
  QPainterPath line(at.first());
  if (at.size() == 1) {
    // One day: its level across the chart, its point in the middle (not a
    // slope from it down to the chart's corner).
    line = QPainterPath(QPointF(0, at.first().y()));
    line.lineTo(w, at.first().y());
    // Moved only after the level line is built, so this shifts the selection marker and not the
    // line.
    at.first().setX(w / 2);
  }
  // Both control points sit halfway across, one at each neighbour's height, so the curve is level
  // at every point and never rises or dips past the two it joins. From (0, 80) to (100, 20) the
  // controls are (50, 80) and (50, 20).
  for (int i = 1; i < at.size(); ++i) {
    const double midX = (at[i - 1].x() + at[i].x()) / 2;
    line.cubicTo(QPointF(midX, at[i - 1].y()), QPointF(midX, at[i].y()), at[i]);
  }
  // The fill closes a copy of the path along the bottom edge; the line itself stays open, or the
  // stroke would also draw the sides and the bottom.
  QPainterPath area = line;
  area.lineTo(w, h);
  area.lineTo(0, h);
  area.closeSubpath();
  QLinearGradient fill(0, 0, 0, h);
  QColor top = lineColour, bottom = lineColour;
  top.setAlphaF(0.28);
  bottom.setAlphaF(0.0);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.fillPath(area, fill);

  QPen stroke(lineColour, 3);
  stroke.setCapStyle(Qt::RoundCap);
  stroke.setJoinStyle(Qt::RoundJoin);
  p.strokePath(line, stroke);

  // The default index of -1 draws no marker. The white disc goes down before its outline to cover
  // the guide and the line beneath it.
  if (selectedIndex >= 0 && selectedIndex < at.size()) {
    const QPointF s = at[selectedIndex];
    QColor guide = lineColour;
    guide.setAlphaF(0.35);
    p.setPen(QPen(guide, 1.5));
    p.drawLine(QPointF(s.x(), 0), QPointF(s.x(), h));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(s, 5.5, 5.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(lineColour, 3));
    p.drawEllipse(s, 5.5, 5.5);
  }
}

// Compares the lists by their buffer, not by value: copies that still share one buffer count as
// equal, while separately built lists differ even with the same figures.
bool RevenueTrendLinePainter::shouldRepaint(const RevenueTrendLinePainter& previous) const {
  // A new list of points is built at every build of the chart.
  return previous.selectedIndex != selectedIndex || previous.hovering != hovering ||
         previous.points.constData() != points.constData();
}

void CircularRatioPainter::paint(QPainter& p, const QSizeF& size) const {
  const QPointF centre(size.width() / 2, size.height() / 2);
  // Half the stroke lies outside the radius, so it is taken off first: 74 wide with a stroke of 9
  // gives 32.5, and the outer edge lands at 37, just at the border.
  const double radius = (size.width() - strokeWidth) / 2;
  const QRectF box(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(trackColour, strokeWidth));
  p.drawEllipse(box);
  // Arc angles run clockwise from the top, while drawArc takes sixteenths of a degree: a start of
  // 0 with a sweep of 90 becomes 1440 and -1440.
  for (const RingArc& arc : ringArcs(firstShare, secondShare)) {
    // With a first share of zero, an arc that starts at 0 degrees belongs to the second share and
    // must take its colour.
    const bool first = arc.startDegrees == 0 && firstShare > 0;
    QPen pen(first ? firstColour : secondColour, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Qt counts counter-clockwise from 3 o'clock.
    p.drawArc(box, int(std::lround((90.0 - arc.startDegrees) * 16)), int(std::lround(-arc.sweepDegrees * 16)));
  }
}

bool CircularRatioPainter::shouldRepaint(const CircularRatioPainter& previous) const {
  // A share that is not finite counts as changed even against itself, so it leads to a repaint.
  const auto differs = [](double a, double b) { return !std::isfinite(a) || !std::isfinite(b) || a != b; };
  return differs(previous.firstShare, firstShare) || differs(previous.secondShare, secondShare) ||
         previous.firstColour != firstColour || previous.secondColour != secondColour;
}

RevenueTrendChart::RevenueTrendChart(QList<QVariantMap> chartData, QColor lineColour,
                                     std::function<QString(double)> formatMoney, QWidget* parent)
    : QWidget(parent),
      points_(chartPointsOf(chartData)),
      lineColour_(std::move(lineColour)),
      formatMoney_(std::move(formatMoney)) {
  setObjectName(QStringLiteral("revenue-trend-chart"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Without points only the message is built; the plot and the tooltip labels stay null, which
  // refresh checks for.
  if (points_.isEmpty()) {
    auto* empty = small(kNoData, ui::colors::kSlate500, 13, 400, this);
    empty->setObjectName(QStringLiteral("chart-empty"));
    empty->setAlignment(Qt::AlignCenter);
    col->addWidget(empty, 1);
    return;
  }
  setCursor(Qt::OpenHandCursor);
  auto* tip = new QWidget(this);
  tip->setObjectName(QStringLiteral("chart-tip"));
  tip->setAttribute(Qt::WA_StyledBackground);
  tip->setStyleSheet(
      QStringLiteral("#chart-tip { background: %1; border-radius: 10px; }").arg(ui::css(ui::scale::kSlate50)));
  auto* tipRow = new QHBoxLayout(tip);
  tipRow->setContentsMargins(10, 4, 10, 4);
  tipRow->setSpacing(6);
  auto* dot = new QLabel(tip);
  dot->setFixedSize(7, 7);
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(lineColour_.name()));
  tipRow->addWidget(dot);
  tipLabel_ = small({}, ui::scale::kSlate600, 12, 400, tip);
  tipValue_ = small({}, ui::colors::kSlate900, 13, 700, tip);
  tipOrders_ = small({}, ui::scale::kSlate400, 11, 400, tip);
  tipRow->addWidget(tipLabel_);
  tipRow->addWidget(tipValue_);
  tipRow->addWidget(tipOrders_);
  auto* tipLine = new QHBoxLayout;
  tipLine->addWidget(tip);
  tipLine->addStretch(1);
  col->addLayout(tipLine);
  // The callback reads the members at each paint, so a hover change needs no more than an update
  // of the plot. The scale is worked out again from all revenues each time.
  plot_ = new PlotArea(
      [this] {
        RevenueTrendLinePainter painter;
        painter.points = points_;
        QList<double> revenues;
        for (const ChartPoint& pt : points_) revenues << pt.revenue;
        painter.scaleMax = chartScaleMax(revenues);
        painter.selectedIndex = selectedIndex();
        painter.hovering = hoverIndex_.has_value();
        painter.lineColour = lineColour_;
        return painter;
      },
      this);
  plot_->setObjectName(QStringLiteral("chart-plot"));
  // The plot covers the area the pointer moves over and receives those events itself; the filter
  // lets the chart see them.
  plot_->installEventFilter(this);
  col->addWidget(plot_, 1);
  col->addSpacing(6);
  auto* axisRow = new QHBoxLayout;
  for (const QString& text : axisLabels()) {
    auto* l = small(text, ui::scale::kSlate400, 11, 500, this);
    axis_ << l;
    axisRow->addWidget(l);
    axisRow->addStretch(1);
  }
  // Dropping the stretch after the last label puts that label at the right edge, with the first at
  // the left.
  if (!axis_.isEmpty()) axisRow->takeAt(axisRow->count() - 1);
  col->addLayout(axisRow);
  refresh();
}

// A hovered index outside the points falls back to the last point, as does no hover at all; -1
// means there are no points.
int RevenueTrendChart::selectedIndex() const {
  if (points_.isEmpty()) return -1;
  if (hoverIndex_ && *hoverIndex_ >= 0 && *hoverIndex_ < points_.size()) return *hoverIndex_;
  return int(points_.size()) - 1;
}

QString RevenueTrendChart::tooltipText() const {
  const int i = selectedIndex();
  if (i < 0) return {};
  const ChartPoint& pt = points_[i];
  return pt.label + QStringLiteral(": ") + formatMoney_(pt.revenue) + QStringLiteral(" (%1 บิล)").arg(pt.orders);
}

// The middle label appears from three points on: seven points use index 3. A single point gives
// its label twice, one for each end of its level line.
QStringList RevenueTrendChart::axisLabels() const {
  if (points_.isEmpty()) return {};
  QStringList out{points_.first().label};
  if (points_.size() > 2) out << points_[points_.size() / 2].label;
  out << points_.last().label;
  return out;
}

// A position that yields no index keeps the present selection, and an unchanged index returns
// early, so moving within one point's reach causes no repaint.
void RevenueTrendChart::updateHoverIndex(int count, double x, double width) {
  const std::optional<int> index = hoverIndexFor(count, x, width);
  if (!index || index == hoverIndex_) return;
  hoverIndex_ = index;
  refresh();
}

void RevenueTrendChart::clearHover() {
  if (!hoverIndex_) return;
  hoverIndex_.reset();
  refresh();
}

void RevenueTrendChart::refresh() {
  const int i = selectedIndex();
  if (i < 0 || !tipLabel_) return;
  const ChartPoint& pt = points_[i];
  tipLabel_->setText(pt.label + QStringLiteral(": "));
  tipValue_->setText(formatMoney_(pt.revenue));
  tipOrders_->setText(QStringLiteral("(%1 บิล)").arg(pt.orders));
  if (plot_) plot_->update();
}

// A press selects as well as a move. The event is only observed: the base class's result is
// returned, so the plot still handles it.
bool RevenueTrendChart::eventFilter(QObject* watched, QEvent* e) {
  if (watched == plot_) {
    if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonPress) {
      const auto* m = static_cast<QMouseEvent*>(e);
      updateHoverIndex(int(points_.size()), m->position().x(), plot_->width());
    } else if (e->type() == QEvent::Leave) {
      clearHover();
    }
  }
  return QWidget::eventFilter(watched, e);
}

// May follow the plot's own leave event; clearHover does nothing the second time.
void RevenueTrendChart::leaveEvent(QEvent* e) {
  clearHover();
  QWidget::leaveEvent(e);
}

RatioRing::RatioRing(CircularRatioPainter painter, QString centre, QString caption, QWidget* parent)
    : QWidget(parent), painter_(std::move(painter)), centre_(std::move(centre)), caption_(std::move(caption)) {
  setFixedSize(74, 74);
}

void RatioRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  painter_.paint(p, size());
  QFont f = font();
  f.setPixelSize(15);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor::fromRgba(ui::colors::kSlate900));
  // The two text boxes stack from 18 to 40 and from 40 to 56, which centres the pair on 37, the
  // middle of the 74 pixel ring.
  p.drawText(QRectF(0, 18, width(), 22), Qt::AlignCenter, centre_);
  f.setPixelSize(10);
  f.setBold(false);
  p.setFont(f);
  p.setPen(QColor::fromRgba(ui::colors::kSlate500));
  p.drawText(QRectF(0, 40, width(), 16), Qt::AlignCenter, caption_);
}

}  // namespace qv::dashboard
