// One order of the kitchen screen as a painted card: the table chip, the
// time, the print and bin buttons, one line per item with its cancel or
// restore toggle, and the full-width accept or finish button. A busy evening
// holds hundreds of cards, so each is one widget that draws itself; its
// parts are hit areas that say which one was tapped.
#pragma once

#include <QList>
#include <QRect>
#include <QVariantMap>
#include <QWidget>

#include "kitchen/kitchen_screen_state.h"

namespace qv::kitchen {

class KitchenOrderCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kButtonSize = 26;

  explicit KitchenOrderCard(QVariantMap order, QWidget* parent = nullptr);

  const QVariantMap& order() const { return order_; }
  QString orderId() const;
  bool isPending() const;
  const QList<KitchenItemLine>& lines() const { return lines_; }
  QString chipText() const { return chip_; }
  QString timeText() const { return time_; }
  QString mainButtonText() const;

  // The card's height at any width (its lines do not wrap).
  int cardHeight() const { return height_; }
  QSize sizeHint() const override;

  // Where the parts lie at the current width.
  QRect printRect() const;
  QRect binRect() const;
  QRect toggleRect(int line) const;
  QRect mainButtonRect() const;

 signals:
  void printRequested(const QVariantMap& order);
  void cancelRequested(const QString& orderId);
  void itemToggled(const QString& itemId, const QString& status);
  // Accept for a waiting order ("preparing"), finish for one being cooked ("done").
  void statusRequested(const QString& orderId, const QString& status);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int lineTop(int line) const;
  int lineHeight(int line) const;
  enum class Part { None, Print, Bin, Toggle, Main };
  Part partAt(const QPoint& p, int* line) const;

  QVariantMap order_;
  QList<KitchenItemLine> lines_;
  QString chip_, time_;
  int height_ = 0;
  Part pressed_ = Part::None;
  int pressedLine_ = -1;
};

}  // namespace qv::kitchen
