// The two sheets that receive or write off one ingredient: the goods
// receipt's entry sheet (adds a line to the receipt being built, or books a
// waste at once) and the ingredient list's receive-and-waste sheet (books a
// one-line goods receipt or a waste at once). They share their layout, the
// price linkage and the waste request; they differ in their unit choices,
// texts and what the receive button does.
#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_receive_screen_state.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qv::ingredients {

class IngredientReceiveModalState;

class IngredientReceiveSheet : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { Entry, Standalone };

  static inline const QString kPickIngredient = QStringLiteral("กรุณาเลือกวัตถุดิบ");
  static inline const QString kQuantityRequired = QStringLiteral("กรุณากรอกจำนวนที่มากกว่า 0");
  static inline const QString kWasteNote = QStringLiteral("บันทึกของเสีย");

  // The goods receipt's entry sheet over the screen's state.
  explicit IngredientReceiveSheet(IngredientReceiveScreenState* screen, QWidget* parent = nullptr);
  // The list's sheet over its own data side (which it takes over).
  IngredientReceiveSheet(IngredientReceiveModalState* data, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  bool isWasteMode() const { return waste_; }
  void setWasteMode(bool waste);
  void chooseIngredient(int index);
  void chooseUnit(const QString& id);
  QList<ReceiveUnitOption> options() const;
  std::optional<ReceiveUnitOption> chosenOption() const;
  double conversion() const;
  QString unitLabel() const;
  QString baseLabel() const;
  // The standalone sheet's one goods-receipt item as it would be sent.
  IngredientBody standaloneItem() const;
  QCoro::Task<> submit();
  // The entry sheet's "+" beside the unit list (attaches a purchase unit).
  QCoro::Task<> addReceiveUnit();

  QLineEdit* quantityField() const { return quantity_; }
  QLineEdit* totalField() const { return total_; }
  QLineEdit* unitCostField() const { return unitCost_; }
  QLineEdit* reasonField() const { return reason_; }
  QLineEdit* billField() const { return bill_; }
  QLineEdit* supplierField() const { return supplier_; }
  QLabel* summaryLabel() const { return summary_; }
  QLabel* hintLabel() const { return hint_; }
  QComboBox* ingredientBox() const { return ingredientBox_; }
  QComboBox* unitBox() const { return unitBox_; }
  QLabel* unitCaption() const { return unitCaption_; }
  QLabel* balanceLabel() const { return chosenBalance_; }
  QLabel* emptyNote() const { return emptyNote_; }
  QPushButton* mainButton() const { return main_; }
  QPushButton* scanButton() const { return scan_; }

 private:
  void build();
  void refresh();
  void fillIngredientBox();
  QList<QVariantMap>& ingredientList() const;
  const QList<QVariantMap>& unitList() const;
  std::optional<QVariantMap>& selected() const;
  std::optional<QString>& selectedUnit() const;

  Kind kind_;
  QPointer<IngredientReceiveScreenState> screen_;
  QPointer<IngredientReceiveModalState> data_;
  ReceiveCostLink own_;  // the standalone sheet's texts
  ReceiveCostLink* cost_ = nullptr;
  bool waste_ = false;
  bool submitting_ = false;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QPushButton* receiveSeg_ = nullptr;
  QPushButton* wasteSeg_ = nullptr;
  QPushButton* scan_ = nullptr;
  QLabel* loading_ = nullptr;
  QLabel* emptyNote_ = nullptr;
  QComboBox* ingredientBox_ = nullptr;
  QWidget* chosenCard_ = nullptr;
  QLabel* chosenName_ = nullptr;
  QLabel* chosenBalance_ = nullptr;
  QWidget* chosenAvatarHolder_ = nullptr;
  QLabel* unitCaption_ = nullptr;
  QComboBox* unitBox_ = nullptr;
  QPushButton* addUnit_ = nullptr;
  QLabel* quantityCaption_ = nullptr;
  QLineEdit* quantity_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* conversionHint_ = nullptr;
  QWidget* wasteBox_ = nullptr;
  QLineEdit* reason_ = nullptr;
  QWidget* costBox_ = nullptr;
  QLineEdit* total_ = nullptr;
  QLabel* unitCostCaption_ = nullptr;
  QLineEdit* unitCost_ = nullptr;
  QLabel* summary_ = nullptr;
  QWidget* billRow_ = nullptr;
  QLineEdit* bill_ = nullptr;
  QLineEdit* supplier_ = nullptr;
  QPushButton* main_ = nullptr;
};

// The add-unit dialog for an ingredient: one of the store's units not yet
// the ingredient's (or a custom unit made on the spot, handed to onCreated)
// and how many base units one of it holds; none when cancelled. The unit a
// receipt printed, when given, starts chosen if the store has it.
struct ReceiveUnitChoice {
  QVariantMap unit;
  double conversion = 0;
};
QCoro::Task<std::optional<ReceiveUnitChoice>> askReceiveUnit(QWidget* context, QVariantMap ingredient,
                                                             QList<QVariantMap> units,
                                                             std::function<void(const QVariantMap&)> onCreated,
                                                             std::optional<QString> printedUnit = std::nullopt);

// The list's sheet as a modal: true after a save, false after its scan
// button (the opener then runs the scan), none when closed otherwise.
QCoro::Task<std::optional<bool>> showIngredientReceiveModal(QWidget* context, QList<QVariantMap> ingredients,
                                                            QList<QVariantMap> units);

}  // namespace qv::ingredients
