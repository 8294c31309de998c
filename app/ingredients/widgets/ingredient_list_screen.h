// The kitchen-stock screen: the store's ingredients with balance and
// low-stock status, searched through the server, the editor dialogs, the
// receive-and-waste sheet and the receipt scan (the goods-receipt screen
// with the scan started).
#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ingredients/ingredient_list_state.h"

class QLineEdit;
class QVBoxLayout;

namespace qv::ingredients {

class IngredientPageShell;

class IngredientListScreen : public QWidget {
  Q_OBJECT
 public:
  explicit IngredientListScreen(QWidget* parent = nullptr);
  IngredientListScreenState* state() const { return state_; }
  QLineEdit* searchField() const { return search_; }

  static inline const QString kNoUnits = QStringLiteral("ยังไม่มีหน่วยวัดในระบบ");
  static inline const QString kScanText = QStringLiteral("สแกนใบเสร็จรับเข้า (AI)");

  QCoro::Task<> addIngredient();
  QCoro::Task<> editIngredient(QVariantMap ingredient);
  QCoro::Task<> openReceiveSheet();
  void openReceiptScan();
  QCoro::Task<std::optional<QVariantMap>> createCategory();
  QCoro::Task<std::optional<QVariantMap>> createMeasurementUnit();
  // The rows shown (for the tests).
  QList<QWidget*> rowCards() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void rebuild();
  QWidget* buildRow(const QVariantMap& row);

  IngredientListScreenState* state_;
  IngredientPageShell* shell_;
  QLineEdit* search_;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLay_ = nullptr;
};

}  // namespace qv::ingredients
