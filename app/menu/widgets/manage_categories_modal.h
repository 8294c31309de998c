// The category manager dialog (440 wide, at most 560 high): header with the
// reorder switch (from two categories), search (from four), the list with
// pick, rename and delete, the drag list in reorder mode, and the add
// button. Its state and requests are ManageCategoriesModalState; the
// product editor and the retail screens open it too.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "menu/manage_categories_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace qv::ui {
class ReorderDragController;
}

namespace qv::menu {

class ManageCategoriesModal : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 440;
  static constexpr int kMaxHeight = 560;

  // Completes when the dialog closes (a pick, or a tap outside).
  static QCoro::Task<> show(QWidget* context, QString brandId, QList<QVariantMap> categories,
                            std::function<void(QList<QVariantMap>)> onCategoriesChanged,
                            std::function<void(QString)> onCategoryDeleted, std::optional<QString> selectedCategoryId,
                            bool isMaster = false,
                            std::function<void(std::optional<QString>)> onSelectedCategoryChanged = {});

  explicit ManageCategoriesModal(std::shared_ptr<ManageCategoriesModalState> state, QWidget* parent = nullptr);
  ~ManageCategoriesModal() override;

  ManageCategoriesModalState& state() const { return *state_; }
  QLineEdit* searchField() const { return search_; }
  QToolButton* reorderSwitch() const { return reorderSwitch_; }
  QPushButton* bottomButton() const { return bottom_; }
  QWidget* listContainer() const { return list_; }
  ui::ReorderDragController* dragController() const { return drag_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void rebuild();
  QWidget* normalRow(const QVariantMap& category);
  QWidget* dragRow(const QVariantMap& category, int position);
  void onDragEnded(const QString& id, bool cancelled);

  std::shared_ptr<ManageCategoriesModalState> state_;
  QToolButton* reorderSwitch_;
  QLineEdit* search_;
  QLabel* note_;
  QScrollArea* scroll_;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  ui::ReorderDragController* drag_ = nullptr;
  QPushButton* bottom_;
};

// The two small dialogs of the manager, also usable alone: a name (trimmed,
// not empty) or none; whether the delete was confirmed.
QCoro::Task<std::optional<QString>> askCategoryName(QPointer<QWidget> context, QString title, QString hint,
                                                    QString initial);
QCoro::Task<bool> confirmCategoryDelete(QPointer<QWidget> context, QString name);

}  // namespace qv::menu
