// The food-menu product editor as the quick add opens it: a new product's
// name, category, three prices and two flags. The save callback answers
// whether the product was saved; on false the editor stays open with what
// was typed.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "menu/product_form_rules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace qv::menu {

class AddProductModal : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 860;

  struct Params {
    std::function<QCoro::Task<bool>(QVariantMap product)> onSave;
    QList<QVariantMap> categories;
    // The store the product is for.
    QString brandId;
    std::optional<QString> preselectedCategoryId;
  };

  explicit AddProductModal(Params params, QWidget* parent = nullptr);

  FoodFields fields() const;
  bool isSaving() const { return saving_; }
  // Validates, builds the map and hands it to the save callback.
  QCoro::Task<> save();

  QLineEdit* nameField() const { return name_; }
  QComboBox* categoryField() const { return category_; }
  QLineEdit* priceField() const { return price_; }
  QLineEdit* specialField() const { return special_; }
  QLineEdit* jumboField() const { return jumbo_; }
  QCheckBox* recommendedBox() const { return recommended_; }
  QCheckBox* availableBox() const { return available_; }
  QPushButton* saveButton() const { return saveButton_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void setSaving(bool saving);
  Params params_;
  QList<QVariantMap> choices_;
  std::optional<QString> selectedCategoryId_;
  QLineEdit* name_;
  QComboBox* category_;
  QLineEdit* price_;
  QLineEdit* special_;
  QLineEdit* jumbo_;
  QCheckBox* recommended_;
  QCheckBox* available_;
  QPushButton* saveButton_;
  bool saving_ = false;
};

}  // namespace qv::menu
