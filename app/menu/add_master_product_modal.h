// The retail product editor as the quick add opens it: a new product's
// name, SKU, category, barcode, price, cost, starting stock, position and
// description. Saving hands the product map over without waiting and closes
// the editor. Given fields fill it in (a save that failed opens it again).
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include "menu/product_form_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::menu {

class AddMasterProductModal : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kMaxWidth = 860;

  struct Params {
    QString brandId;
    QList<QVariantMap> categories;
    std::function<void(QVariantMap product)> onSave;
    std::optional<MasterFields> filled;
  };

  explicit AddMasterProductModal(Params params, QWidget* parent = nullptr);

  MasterFields fields() const;
  // Validates; with both required fields the map goes to the save callback
  // and the editor closes. False when a field refused.
  bool save();

  QLineEdit* nameField() const { return name_; }
  QLineEdit* skuField() const { return sku_; }
  QComboBox* categoryField() const { return category_; }
  QLineEdit* barcodeField() const { return barcode_; }
  QLineEdit* priceField() const { return price_; }
  QLineEdit* costField() const { return cost_; }
  QLineEdit* stockField() const { return stock_; }
  QLineEdit* positionField() const { return position_; }
  QLineEdit* descriptionField() const { return description_; }
  QLabel* nameError() const { return nameError_; }
  QLabel* priceError() const { return priceError_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Params params_;
  QLineEdit* name_;
  QLineEdit* sku_;
  QComboBox* category_;
  QLineEdit* barcode_;
  QLineEdit* price_;
  QLineEdit* cost_;
  QLineEdit* stock_;
  QLineEdit* position_;
  QLineEdit* description_;
  QLabel* nameError_;
  QLabel* priceError_;
  QPushButton* saveButton_;
  QPushButton* cancelButton_;
  QString imageUrl_;
};

}  // namespace qv::menu
