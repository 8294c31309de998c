// The page on which a shop owner manages the shop's staff accounts: the list
// (active and detached, in the server's order), create, edit, detach,
// delete for good, and each account's history.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "staff/staff_row.h"

class QPushButton;
class QVBoxLayout;

namespace qv {

struct StaffDialogCallbacks;

class StaffManagementScreen : public QWidget {
  Q_OBJECT
 public:
  explicit StaffManagementScreen(QWidget* parent = nullptr);

  QList<StaffRow> staffList;
  bool isLoading = true;
  QString brandId;
  QString brandName;

  QCoro::Task<> load();
  QCoro::Task<QVariantMap> post(QVariantMap body);
  QCoro::Task<> remove(StaffRow row);
  void message(const QString& text, bool error = false);
  QCoro::Task<> openCreateStaffDialog();
  QCoro::Task<> openEditStaffDialog(StaffRow row);
  QCoro::Task<> openStaffHistoryDialog(StaffRow row);
  void showCreatedAccountSummaryDialog(const QString& email, const QString& fullName, const QString& password,
                                       const QString& role);
  static QString role(const QVariant& role);

 signals:
  void listShown();

 protected:
  void resizeEvent(QResizeEvent*) override;
  // F5 (or the keyboard's refresh key) loads the list again: the desktop's
  // pull-to-refresh; Escape (or the back key) goes back.
  void keyPressEvent(QKeyEvent* e) override;
  // The mouse's back button goes back.
  void mousePressEvent(QMouseEvent* e) override;
  // Takes the keyboard focus when nothing inside it holds it, so that F5
  // and Escape reach it.
  void showEvent(QShowEvent* e) override;

 private:
  // Closes the page when the navigator can go back, else the POS.
  void goBack();
  // What both staff dialogs are given: the post, the list's reload and the
  // screen's message, each doing nothing once the screen is gone.
  StaffDialogCallbacks dialogCallbacks();
  void rebuildList();
  QWidget* buildCard(const StaffRow& row, QWidget* parent);
  QVBoxLayout* listLayout_ = nullptr;
  QWidget* listHost_ = nullptr;
  QPushButton* fab_ = nullptr;
};

}  // namespace qv
