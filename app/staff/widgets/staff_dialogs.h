// The two-step create and edit staff dialogs. Each builds its body from its
// form and hands it to the screen's post; what follows a success (saved
// account, message, reload, summary) goes on after the dialog has closed.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "staff/staff_forms.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qv {

class StaffAvatarPicker;

struct StaffDialogCallbacks {
  std::function<QCoro::Task<QVariantMap>(QVariantMap)> onPost;
  std::function<QCoro::Task<>()> onReload;
  std::function<void(QString, bool)> onMessage;
  // fullName, email, password, role
  std::function<void(QString, QString, QString, QString)> onAccountCreated;
};

class CreateStaffDialog : public QWidget {
  Q_OBJECT
 public:
  CreateStaffDialog(QString brandId, QString brandName, StaffDialogCallbacks callbacks, QWidget* parent = nullptr);
  CreateStaffForm form;
  bool isSaving = false;
  bool obscurePassword = true;

  void setStep(int step);
  // The footer's "next": checks the details, then the permission step.
  void next();
  QCoro::Task<> handleCreate();
  void rebuild();

 private:
  void closeSelf();
  QString brandId_, brandName_;
  StaffDialogCallbacks cb_;
  QVBoxLayout* root_;
  QWidget* body_ = nullptr;
};

class EditStaffDialog : public QWidget {
  Q_OBJECT
 public:
  EditStaffDialog(StaffRow staff, QString brandId, StaffDialogCallbacks callbacks, QWidget* parent = nullptr);
  EditStaffForm form;
  bool isSaving = false;
  bool obscurePassword = true;

  void setStep(int step);
  QCoro::Task<> handleUpdate();
  void rebuild();

 private:
  QString brandId_;
  StaffDialogCallbacks cb_;
  QVBoxLayout* root_;
  QWidget* body_ = nullptr;
};

}  // namespace qv
