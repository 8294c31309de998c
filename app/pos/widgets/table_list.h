// The left section in the table overview: one card per table with an unpaid
// bill (table, item count, payment-pending mark, amount); a tap selects the
// bill for the cart or clears the selection.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qv::ui {

class TableList : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QVariantList tableOrders;
    std::optional<QVariantMap> selectedTableOrder;
    std::function<void(const std::optional<QVariantMap>&)> onTableOrderSelected;
    std::function<QString(double)> formatMoney;
    // Empty: the open-table buttons are hidden.
    std::function<void()> onOpenTable;
    bool wide = true;
  };

  explicit TableList(QWidget* parent = nullptr);
  void setParams(Params params);

  static double orderTotal(const QVariantMap& bill);
  static int itemsCount(const QVariantMap& bill);
  static QString shortTableLabel(const QVariant& label);

  // What is shown, for the screen's tests and the tour.
  bool showsEmptyState() const;
  QString headerText() const;
  QList<QWidget*> cards() const;

 private:
  void rebuild();
  Params params_;
  QStackedWidget* stack_;
  QWidget* listPage_;
  QLabel* header_;
  QPushButton* openNew_;
  QScrollArea* scroll_;
  QWidget* cardsHost_;
  QVBoxLayout* cardsLayout_;
  QWidget* emptyPage_;
  QPushButton* openFirst_;
  QList<QWidget*> cards_;
};

}  // namespace qv::ui
