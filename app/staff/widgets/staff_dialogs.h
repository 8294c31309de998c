// The two-step create and edit staff dialogs. Each builds its body from its
// form and hands it to the screen's post; what follows a success (saved
// account, message, reload, summary) goes on after the dialog has closed.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "staff/staff_forms.h"

class QHBoxLayout;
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

// What the create and edit dialogs share: the frame built again from the
// form on each change (heading, step tabs, the scrolling step between
// dividers, footer), the details step's common fields and the save.
class StaffFormDialog : public QWidget {
  Q_OBJECT
 public:
  bool isSaving = false;
  bool obscurePassword = true;

  void setStep(int step);
  void rebuild();

 protected:
  // The parts of the form both dialogs edit alike.
  struct Fields {
    int& step;
    QString& name;
    QString& password;
    std::optional<QString>& avatarUrl;
    PermissionSelection& permissions;
    const QString& role;
  };
  struct Heading {
    QString icon, title, subtitle;
  };
  struct DetailsTexts {
    QString nameHint, passwordCaption, passwordHint;
  };

  StaffFormDialog(const char* name, QString brandId, StaffDialogCallbacks callbacks, QWidget* parent);
  virtual Fields fields() = 0;
  virtual Heading heading() const = 0;
  virtual DetailsTexts detailsTexts() const = 0;
  // Fields of one dialog alone, between the name and the password.
  virtual void addAfterName(QVBoxLayout* column, QLineEdit* name) {
    Q_UNUSED(column);
    Q_UNUSED(name);
  }
  virtual void pickRole(const QString& role) = 0;
  virtual void fillFooter(QHBoxLayout* footer) = 0;
  // The footer's filled button: no text but a spinner while saving.
  QPushButton* saveButton(const QString& text);
  QPushButton* backButton();

  QString brandId_;
  StaffDialogCallbacks cb_;
  QWidget* body_ = nullptr;

 private:
  QVBoxLayout* root_;
};

class CreateStaffDialog : public StaffFormDialog {
  Q_OBJECT
 public:
  CreateStaffDialog(QString brandId, QString brandName, StaffDialogCallbacks callbacks, QWidget* parent = nullptr);
  CreateStaffForm form;

  // The footer's "next": checks the details, then the permission step.
  void next();
  QCoro::Task<> handleCreate();

 private:
  Fields fields() override;
  Heading heading() const override;
  DetailsTexts detailsTexts() const override;
  void addAfterName(QVBoxLayout* column, QLineEdit* name) override;
  void pickRole(const QString& role) override;
  void fillFooter(QHBoxLayout* footer) override;
  QString brandName_;
};

class EditStaffDialog : public StaffFormDialog {
  Q_OBJECT
 public:
  EditStaffDialog(StaffRow staff, QString brandId, StaffDialogCallbacks callbacks, QWidget* parent = nullptr);
  EditStaffForm form;

  QCoro::Task<> handleUpdate();

 private:
  Fields fields() override;
  Heading heading() const override;
  DetailsTexts detailsTexts() const override;
  void pickRole(const QString& role) override;
  void fillFooter(QHBoxLayout* footer) override;
};

}  // namespace qv
