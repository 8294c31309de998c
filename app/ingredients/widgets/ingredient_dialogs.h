// The ingredient editor's dialogs (add, edit) and the small dialogs that
// create a category or a measurement unit, all over the list screen's
// shared lists.
#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ingredients/ingredient_api_service.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qv::ingredients {

class IngredientListScreenState;

// What the dialogs ask of the list screen.
struct EditorHooks {
  QPointer<IngredientListScreenState> state;
  std::function<QCoro::Task<std::optional<QVariantMap>>()> createCategory;
  std::function<QCoro::Task<std::optional<QVariantMap>>()> createUnit;
};

class IngredientEditorDialog : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kAddTitle = QStringLiteral("เพิ่มวัตถุดิบใหม่");
  static inline const QString kEditTitle = QStringLiteral("แก้ไขข้อมูลวัตถุดิบ");
  static inline const QString kNameRequired = QStringLiteral("กรุณากรอกชื่อวัตถุดิบ");
  static inline const QString kConversionRequired = QStringLiteral("จำนวนต่อ 1 หน่วยซื้อต้องมากกว่า 0");
  static inline const QString kSaved = QStringLiteral("บันทึกการแก้ไขเรียบร้อยแล้ว");
  static inline const QString kDeleted = QStringLiteral("ลบวัตถุดิบเรียบร้อยแล้ว");

  // ingredient: none for the add dialog.
  IngredientEditorDialog(EditorHooks hooks, std::optional<QVariantMap> ingredient, QVariantMap baseUnit,
                         QWidget* parent = nullptr);

  // The bodies as the dialog would send them now.
  IngredientBody createBody() const;
  IngredientBody updateBody() const;
  // Validation: the error text, none when the body may be sent.
  std::optional<QString> validate() const;

  QLineEdit* nameField() const { return name_; }
  QLineEdit* minimumField() const { return minimum_; }
  QLineEdit* skuField() const { return sku_; }
  QLineEdit* conversionField() const { return conversion_; }
  QLabel* errorLabel() const { return error_; }
  // What lies between the header and the save button, scrolling where the
  // window is too low for it.
  QScrollArea* bodyScroll() const { return scroll_; }
  void chooseBaseUnit(const QVariantMap& unit);
  void choosePurchaseUnit(const std::optional<QVariantMap>& unit);
  void chooseCategory(const std::optional<QVariantMap>& category);
  void removePicture();
  QVariantMap baseUnit() const { return base_; }
  std::optional<QVariantMap> purchaseUnit() const { return purchase_; }
  QCoro::Task<> save();
  QCoro::Task<> remove();

 private:
  void rebuild();
  QWidget* buildUnitSection();
  QCoro::Task<> pickPicture();
  QCoro::Task<> newCategory();
  QCoro::Task<> newUnit();
  QList<QVariantMap> units() const;
  QList<QVariantMap> categories() const;

  EditorHooks hooks_;
  std::optional<QVariantMap> ingredient_;
  bool editing_;
  QVariantMap base_;
  std::optional<QVariantMap> purchase_;
  std::optional<QVariantMap> category_;
  std::optional<QString> imageUrl_;
  QByteArray preview_;
  bool uploading_ = false, saving_ = false, deleting_ = false, moreOpen_ = false, allUnitsOpen_ = false;
  QLineEdit* name_;
  QLineEdit* sku_;
  QLineEdit* minimum_;
  QLineEdit* conversion_;
  QLabel* error_;
  QPushButton* save_;
  QPushButton* delete_ = nullptr;
  QWidget* dynamic_;
  QVBoxLayout* dynamicLay_;
  QPushButton* picture_;
  QScrollArea* scroll_ = nullptr;
};

// The category dialog: the trimmed name, or none when closed.
QCoro::Task<std::optional<QString>> askCategoryName(QWidget* context);
// The unit dialog: name and symbol (both non-empty), or none.
QCoro::Task<std::optional<QPair<QString, QString>>> askUnitNames(QWidget* context);
// The goods receipt's own unit dialog (over the add-unit dialog), with a
// cancel: name and symbol (both non-empty), or none.
QCoro::Task<std::optional<QPair<QString, QString>>> askReceiveUnitNames(QWidget* context);

}  // namespace qv::ingredients
