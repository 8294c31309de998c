// The product editor's recipe view: one tab per offered size, the lines of
// the shown size, the line dialog and the save bar. It has no header; the
// product editor's is above it.
#pragma once

#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ingredients/product_recipe_state.h"

class QPushButton;
class QVBoxLayout;

namespace qv::ingredients {

class ProductRecipeScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kUnsavedTitle = QStringLiteral("บันทึกการเปลี่ยนแปลง?");

  ProductRecipeScreen(QString productId, QStringList availableVariants, QWidget* parent = nullptr);
  ProductRecipeScreenState* state() const { return state_; }
  QPushButton* saveButton() const { return save_; }

  // The line dialog for a new line (none) or the line at editIndex.
  QCoro::Task<> addItem(std::optional<int> editIndex = std::nullopt);
  QCoro::Task<> save();
  // true: save, false: leave unsaved, none: dismissed.
  QCoro::Task<std::optional<bool>> showUnsavedDialog();
  QCoro::Task<bool> handleBack();
  QCoro::Task<> selectVariant(QString key);

 private:
  void rebuild();
  QWidget* buildLineCard(const QVariantMap& line, int index);

  ProductRecipeScreenState* state_;
  QWidget* body_;
  QVBoxLayout* bodyLay_;
  QPushButton* save_;
};

}  // namespace qv::ingredients
