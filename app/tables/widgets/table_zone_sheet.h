// The zone sheet of the table screen: add a zone (typed or suggested), move
// zones up and down, rename and delete them, and move tables between zones
// by dragging a table chip onto a zone card or by tapping it (the transfer
// sheet). Every operation runs on the screen's state; the sheet redraws
// after each while it is open.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qv::ui {
class ReorderDragController;
}

namespace qv::tables {

class TableManagementScreenState;

class TableZoneSheet : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kTitle = QStringLiteral("จัดการโซน & แบ่งโต๊ะอาหาร");
  static inline const QString kCardPrefix = QStringLiteral("zonecard:");
  static inline const QString kEmptyZone = QStringLiteral("ยังไม่มีโต๊ะในโซนนี้ (ลากหรือแตะโต๊ะเพื่อย้าย)");
  static inline const QString kDropHere = QStringLiteral("ปล่อยนิ้วเพื่อย้ายโต๊ะมาโซนนี้");

  explicit TableZoneSheet(std::shared_ptr<TableManagementScreenState> screen, QWidget* parent = nullptr);
  static void open(QWidget* context, std::shared_ptr<TableManagementScreenState> screen);

  QLineEdit* nameField() const { return field_; }
  ui::ReorderDragController* dragController() const { return drag_; }
  bool busy() const { return busy_; }
  // Redraws the cards from the screen's state.
  void redraw();
  // The sheet's operations, for tests too.
  void addZone(const QString& name);
  void promptRenameZone(const QString& zone);
  void promptDeleteZone(const QString& zone, int count);
  void showTransfer(const QString& tableId);

 private:
  void runBusy(std::function<QCoro::Task<>()> job);
  std::weak_ptr<TableManagementScreenState> screen_;
  QLineEdit* field_;
  QPushButton* addButton_;
  QWidget* suggestions_;
  QWidget* cards_;
  QVBoxLayout* cardsLayout_;
  ui::ReorderDragController* drag_;
  bool busy_ = false;
  bool redrawAfterDrag_ = false;
  QString hot_;
};

}  // namespace qv::tables
