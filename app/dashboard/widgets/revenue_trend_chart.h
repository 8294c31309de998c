// The dashboard's two drawings: the daily revenue line with its selected
// point, tooltip and date labels, and the two-part ratio ring. Both paint
// with QPainter by the geometry of dashboard_report.h.
#pragma once

#include <QColor>
#include <QList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPainter;

namespace qv::dashboard {

struct ChartPoint {
  double revenue = 0;
  QString date;
  QString label;
  qint64 orders = 0;
};
QList<ChartPoint> chartPointsOf(const QList<QVariantMap>& rows);

struct RevenueTrendLinePainter {
  QList<ChartPoint> points;
  double scaleMax = 100;
  int selectedIndex = -1;
  bool hovering = false;
  QColor lineColour;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const RevenueTrendLinePainter& previous) const;
};

struct CircularRatioPainter {
  double firstShare = 0;
  double secondShare = 0;
  QColor firstColour;
  QColor secondColour;
  QColor trackColour;
  double strokeWidth = 9;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const CircularRatioPainter& previous) const;
};

class RevenueTrendChart : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kNoData = QStringLiteral("ไม่มีข้อมูลยอดขายในช่วงนี้");
  RevenueTrendChart(QList<QVariantMap> chartData, QColor lineColour, std::function<QString(double)> formatMoney,
                    QWidget* parent = nullptr);

  // The selection by pointer: position inside the chart and its width.
  void updateHoverIndex(int count, double x, double width);
  void clearHover();
  std::optional<int> hoverIndex() const { return hoverIndex_; }
  int selectedIndex() const;
  const QList<ChartPoint>& points() const { return points_; }
  QString tooltipText() const;
  QStringList axisLabels() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void refresh();
  QList<ChartPoint> points_;
  QColor lineColour_;
  std::function<QString(double)> formatMoney_;
  std::optional<int> hoverIndex_;
  QWidget* plot_ = nullptr;
  QLabel* tipLabel_ = nullptr;
  QLabel* tipValue_ = nullptr;
  QLabel* tipOrders_ = nullptr;
  QList<QLabel*> axis_;
};

// A ring of two shares on a 74 by 74 canvas with a text and a caption in
// its centre.
class RatioRing : public QWidget {
 public:
  RatioRing(CircularRatioPainter painter, QString centre, QString caption, QWidget* parent = nullptr);
  const CircularRatioPainter& painter() const { return painter_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  CircularRatioPainter painter_;
  QString centre_;
  QString caption_;
};

}  // namespace qv::dashboard
