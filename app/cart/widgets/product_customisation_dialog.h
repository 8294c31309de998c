// The one-stop product dialog: the size, the option choices and the toppings
// of one bill line with the resulting unit price. It edits a working copy
// (cart/product_customisation) and answers the ProductCustomisation map
// {variant, note, toppings} on confirm, or nothing.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "cart/product_customisation.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace qv::cart {

class ProductCustomisationDialog : public QWidget {
  Q_OBJECT
 public:
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kUntitledTitle = QStringLiteral("ปรับแต่งเมนู");
  static constexpr double kMaxWidth = 460;
  static constexpr double kMaxHeightFactor = 0.85;

  struct Params {
    QVariant note;
    QList<QVariantMap> toppings;
    QString variant = QStringLiteral("normal");
    QList<QVariantMap> optionGroups;
    QList<QVariantMap> toppingGroups;
    QVariantMap product;
    PriceOf priceOf;
    std::function<QString(double)> money;
    // Played before every change of size, choice or topping.
    std::function<void()> onTap;
    // The failure message when a required group has no choice at confirm.
    std::function<void(const QString& message)> onRefused;
  };

  explicit ProductCustomisationDialog(Params params, QWidget* parent = nullptr);

  const CustomisationState& state() const { return state_; }
  QString titleText() const;
  QString confirmText() const;
  // The controls, for the keyboard-less hands of tests and the tour.
  QPushButton* sizeChip(const QString& size) const;
  QPushButton* optionChip(const QString& group, const QString& choice) const;
  QWidget* toppingRow(const QString& choiceId) const;
  QPushButton* toppingPlus(const QString& choiceId) const;
  QPushButton* toppingMinus(const QString& choiceId) const;
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }
  bool hasSizeSection() const;
  bool hasToppingSection() const;

  void confirm();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuildBody();
  void changed();
  QWidget* buildSizeSection(QWidget* parent);
  QWidget* buildOptionCard(const QVariantMap& group, QWidget* parent);
  QWidget* buildToppingSection(QWidget* parent);

  Params params_;
  CustomisationState state_;
  QLabel* title_;
  QScrollArea* scroll_;
  QWidget* body_ = nullptr;
  QPushButton* cancel_;
  QPushButton* confirm_;
};

// Opens the dialog over context's window; the ProductCustomisation map or none.
QCoro::Task<std::optional<QVariantMap>> showOneStopProductModal(QWidget* context,
                                                                ProductCustomisationDialog::Params params);

}  // namespace qv::cart
