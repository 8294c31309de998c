// "รับวัตถุดิบเข้า": one supplier delivery built as a list of lines (by hand
// through the entry sheet, or from a scanned supplier receipt) and booked
// with one request. It closes with `finished(hasChanges)`: true when a
// receipt was saved while it was open.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ingredients/ingredient_receive_screen_state.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qv::ingredients {

class IngredientPageShell;

class IngredientReceiveScreen : public QWidget {
  Q_OBJECT
 public:
  explicit IngredientReceiveScreen(bool autoScan, QWidget* parent = nullptr);
  IngredientReceiveScreenState* state() const { return state_; }

  QCoro::Task<> showAddItemModal();
  QCoro::Task<> startScanReceipt();
  void close();

  QList<QWidget*> lineCards() const;
  QPushButton* confirmButton() const { return confirm_; }
  QLabel* countLabel() const { return count_; }
  // The receipt waiting for its answer (hidden when none).
  QWidget* waitingPanel() const { return waitingBox_; }
  QLabel* waitingLines() const { return waitingLines_; }

 signals:
  void finished(bool hasChanges);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void rebuild();
  QWidget* buildLine(qsizetype index, const QVariantMap& line);

  IngredientReceiveScreenState* state_;
  IngredientPageShell* shell_;
  QLabel* count_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLay_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* scan_ = nullptr;
  QWidget* waitingBox_ = nullptr;
  QLabel* waitingLines_ = nullptr;
  QPushButton* sendAgain_ = nullptr;
  bool closed_ = false;
};

}  // namespace qv::ingredients
