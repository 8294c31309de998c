// The discount editor: name, type and value, an optional period, the size
// flags, and the whole store or chosen menu and retail products. It builds
// one Discount record, hands it to its opener's save callback and closes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "retail/add_discount_modal_state.h"
#include "retail/widgets/promotion_dialogs.h"
#include "ui/responsive_modal.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qv::retail {

class AddDiscountModal : public QWidget, public ui::DismissGuard {
  Q_OBJECT
 public:
  // The record and the key of this opening (a repeated send makes no twin).
  using SaveCallback = std::function<void(QVariantMap discount)>;
  AddDiscountModal(SaveCallback onSave, QList<QVariantMap> menuProducts, QList<QVariantMap> retailProducts,
                   QWidget* parent = nullptr);

  AddDiscountModalState& state() { return state_; }
  // Shows what the state holds (after a change made through state()).
  void refresh();

  void save();
  // The close button and every way of leaving the dialog from outside.
  QCoro::Task<> requestClose();
  void dismissRequested(ui::DismissWay way) override;
  QCoro::Task<> pickDateTime(bool isStart);
  // A tappable box of one size flag.
  QWidget* buildCustomCheckbox(const QString& label, bool value, std::function<void(bool)> onChanged);

  static inline const QString kTitle = QStringLiteral("สร้างโปรโมชัน");
  static inline const QString kDiscardTitle = QStringLiteral("ละทิ้งการสร้าง?");

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget* buildDetailsSection();
  QWidget* buildProductsSection();
  void rebuildDates();
  void rebuildFlags();
  void rebuildProducts();

  AddDiscountModalState state_;
  SaveCallback onSave_;
  EditorExit exit_;
  QLineEdit* name_ = nullptr;
  QComboBox* type_ = nullptr;
  QLineEdit* value_ = nullptr;
  QLabel* nameError_ = nullptr;
  QLabel* valueError_ = nullptr;
  QPushButton* startField_ = nullptr;
  QPushButton* endField_ = nullptr;
  QPushButton* clearDates_ = nullptr;
  QWidget* flagsRow_ = nullptr;
  QPushButton* scopeAll_ = nullptr;
  QPushButton* scopeSome_ = nullptr;
  QLabel* allNote_ = nullptr;
  QWidget* specific_ = nullptr;
  QPushButton* tabMenu_ = nullptr;
  QPushButton* tabRetail_ = nullptr;
  QLineEdit* productSearch_ = nullptr;
  QVBoxLayout* productList_ = nullptr;
};

}  // namespace qv::retail
