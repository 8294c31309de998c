/*
 * Runs the create and edit staff dialogs, both on one frame that draws step 0, the details, or
 * step 1, the permissions. The form of each dialog holds the input: rebuild() makes the widgets
 * anew from it through fields(), and typing, picks and taps write back into it, so changing steps
 * loses nothing entered. Subclasses supply texts, fields, footer and role handling through virtual
 * calls. A save first goes through the form's checks, then runStaffFormSave() drives the request,
 * the closing, the message and the reload, holding its own copies of the callbacks because the
 * dialog may be gone by then.
 */
#include "staff/widgets/staff_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "account/permission_route_helper.h"
#include "account/saved_accounts_service.h"
#include "core/start_detached.h"
#include "staff/staff_log.h"
#include "staff/staff_requests.h"
#include "staff/widgets/staff_avatar_picker.h"
#include "staff/widgets/staff_form_parts.h"
#include "ui/colour_scale.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

bool wideWindow(QWidget* w) {
  // Looks at the window around the dialog and is asked anew on each rebuild(); a widget without a
  // parent counts as its own window. A resize alone changes nothing until the next rebuild().
  const QWidget* top = w->window();
  return top && top->width() >= staff_ui::kWideDialog;
}

// The eye doesn't switch the field itself. It calls onFlip, and the caller keeps the state and
// builds a new field with it.
QLineEdit* passwordField(QWidget* parent, const QString& hint, bool obscure, std::function<void()> onFlip) {
  auto* e = ui::form::lineField(hint, {}, QStringLiteral("🔒"), {}, parent);
  e->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
  auto* eye = staff_ui::passwordEye(e, obscure);
  eye->setObjectName("password_eye");
  QObject::connect(eye, &QToolButton::clicked, e, [onFlip] { onFlip(); });
  return e;
}

// The permission step of both dialogs, editing the dialog's own selection
// (which lives as long as the dialog) and rebuilding after each change.
QWidget* permissionStep(bool wide, const QString& role, PermissionSelection& selection, std::function<void()> rebuild,
                        QWidget* parent) {
  return staff_ui::buildPermissionStep(
      wide, role, selection,
      [&selection, rebuild](QString key) {
        selection.toggle(key);
        rebuild();
      },
      [&selection, rebuild] {
        selection.selectAll();
        rebuild();
      },
      [&selection, rebuild, role] {
        selection.resetTo(role);
        rebuild();
      },
      parent);
}

// The frame both dialogs share: header, tabs, scrolling body, footer.
QScrollArea* scrollBody(QWidget* parent, QWidget* inner) {
  auto* area = new QScrollArea(parent);
  area->setObjectName("dialog_body");
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Takes ownership of inner, which the caller makes without a parent. The layout of inner has to
  // be in place by now for its content to show.
  area->setWidget(inner);
  return area;
}

QWidget* divider(QWidget* parent) {
  auto* d = new QFrame(parent);
  d->setFixedHeight(1);
  d->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::scale::kSlate200)));
  return d;
}

// What one dialog's save sends and does around the shared steps.
struct StaffFormSave {
  QVariantMap body;
  QString doneText;
  // After the answer, before the dialog closes (the new account's saved copy).
  std::function<QCoro::Task<>(QVariantMap reply)> keepReply;
  // After the reload (the new account's summary).
  std::function<void(const QVariantMap& reply)> afterReload;
};

// The save both dialogs run once their checks pass: the spinner while the
// screen's post runs, then the dialog closes and the success message and
// the reload go on without it. A failure of any step is shown and gives the
// dialog back with its inputs.
template <class Dialog>
QCoro::Task<> runStaffFormSave(Dialog* dialog, StaffDialogCallbacks cb, StaffFormSave save) {
  // The dialog can be destroyed during any of the waits below, so after them it is reached only
  // through this pointer. The callbacks and the save are parameters by value and live on in the
  // coroutine.
  QPointer<Dialog> self(dialog);
  dialog->isSaving = true;
  // Redrawn with the flag set, which disables the save button and the closing cross.
  dialog->rebuild();
  try {
    // onPost has to be set; the other callbacks are tested before use.
    auto post = cb.onPost(save.body);
    const QVariantMap reply = co_await std::move(post);
    if (save.keepReply) {
      auto keep = save.keepReply(reply);
      co_await std::move(keep);
    }
    // Null when the dialog went away during the request; the message and the reload still follow.
    if (self) ui::ResponsiveModal::finish(self);
    if (cb.onMessage) cb.onMessage(save.doneText, false);
    if (cb.onReload) {
      auto reload = cb.onReload();
      co_await std::move(reload);
    }
    if (save.afterReload) save.afterReload(reply);
  } catch (const std::exception& e) {
    if (cb.onMessage) cb.onMessage(exceptionText(e), true);
    if (self) {
      self->isSaving = false;
      self->rebuild();
    }
  }
}

}  // namespace

// ------------------------------------------------------------- the frame

StaffFormDialog::StaffFormDialog(const char* name, QString brandId, StaffDialogCallbacks callbacks, QWidget* parent)
    : QWidget(parent), brandId_(std::move(brandId)), cb_(std::move(callbacks)) {
  // rebuild() isn't called here: it needs fields(), heading() and the other virtual methods of the
  // subclass, and the form they read isn't constructed yet. Each subclass calls it at the end of
  // its own constructor.
  setObjectName(name);
  staff_ui::whiteSurface(this);
  root_ = new QVBoxLayout(this);
  root_->setContentsMargins(0, 0, 0, 0);
}

void StaffFormDialog::setStep(int step) {
  // fields() returns references, so this writes into the form itself. Step 0 is the details, and
  // every other value draws the permissions.
  fields().step = step;
  rebuild();
}

QPushButton* StaffFormDialog::saveButton(const QString& text) {
  auto* b = ui::form::button(isSaving ? QString() : text, ui::form::filled(ui::colors::kSlate900), body_);
  // Read on each rebuild, so the button stays disabled when the user changes tabs during a save.
  b->setEnabled(!isSaving);
  if (isSaving) {
    auto* ring = new ui::ProgressRing(18, Qt::white, b);
    ring->move(12, 13);
  }
  return b;
}

QPushButton* StaffFormDialog::backButton() {
  auto* back = ui::form::button(QStringLiteral("←  ย้อนกลับ"), ui::form::outlined(ui::scale::kSlate700), body_);
  back->setObjectName("back_button");
  connect(back, &QPushButton::clicked, this, [this] { setStep(0); });
  return back;
}

void StaffFormDialog::rebuild() {
  if (body_) {
    // Hidden at once so it takes no room beside its successor, but deleted later: the button, eye
    // or card whose signal led here may be inside it and must outlive its handler.
    body_->hide();
    body_->deleteLater();
  }
  body_ = new QWidget(this);
  root_->addWidget(body_);
  const bool wide = wideWindow(this);
  const Fields f = fields();
  const Heading h = heading();
  auto* col = new QVBoxLayout(body_);
  col->setContentsMargins(18, 16, 18, 14);
  col->setSpacing(12);
  col->addWidget(staff_ui::closingHeadingRow(
      h.icon, ui::colors::kSlate900, h.title, h.subtitle, body_, [this] { ui::ResponsiveModal::finish(this); },
      !isSaving));
  // The tabs go straight to setStep() without the check next() makes, which is why handleCreate()
  // checks the details again.
  col->addWidget(staff_ui::buildStepTabs(
      f.step, f.permissions.count(), [this](int s) { setStep(s); }, body_));
  col->addWidget(divider(body_));
  auto* inner = new QWidget;
  auto* ic = new QVBoxLayout(inner);
  ic->setContentsMargins(0, 0, 6, 0);
  ic->setSpacing(8);
  if (f.step == 0) {
    const DetailsTexts t = detailsTexts();
    // The picker is made anew each time from the address in the form. Its callback only stores the
    // new address; no rebuild is needed, as the picker redraws itself.
    ic->addWidget(new StaffAvatarPicker(
        f.avatarUrl, brandId_, f.role, [this](std::optional<QString> url) { fields().avatarUrl = url; }, cb_.onMessage,
        inner));
    ic->addWidget(ui::form::label(QStringLiteral("ชื่อพนักงาน"), staff_ui::captionLook(), inner));
    auto* name = ui::form::lineField(t.nameHint, {}, QStringLiteral("🪪"), {}, inner);
    name->setObjectName("name_field");
    // Filled before the signal is connected, so putting the text back doesn't count as an edit.
    // Typing then updates the form without a rebuild(), which would replace the field under the
    // cursor.
    name->setText(f.name);
    connect(name, &QLineEdit::textChanged, this, [this](const QString& s) { fields().name = s; });
    ic->addWidget(name);
    addAfterName(ic, name);
    ic->addWidget(ui::form::label(t.passwordCaption, staff_ui::captionLook(), inner));
    // The typed password is in the form, so the new field made by this rebuild shows the same text
    // in the other mode.
    auto* pass = passwordField(inner, t.passwordHint, obscurePassword, [this] {
      obscurePassword = !obscurePassword;
      rebuild();
    });
    pass->setObjectName("password_field");
    pass->setText(f.password);
    connect(pass, &QLineEdit::textChanged, this, [this](const QString& s) { fields().password = s; });
    ic->addWidget(pass);
    ic->addWidget(ui::form::label(QStringLiteral("ตำแหน่งหลัก"), staff_ui::captionLook(), inner));
    ic->addWidget(staff_ui::buildRoleSelectors(
        f.role,
        [this](QString r) {
          pickRole(r);
          rebuild();
        },
        inner));
  } else {
    // wide chooses between two columns and one. Each toggle rebuilds the dialog, which also renews
    // the count on the second tab.
    ic->addWidget(permissionStep(
        wide, f.role, f.permissions, [this] { rebuild(); }, inner));
  }
  ic->addStretch(1);
  col->addWidget(scrollBody(body_, inner), 1);
  col->addWidget(divider(body_));
  auto* foot = new QHBoxLayout;
  fillFooter(foot);
  col->addLayout(foot);
}

// ------------------------------------------------------------ create dialog

CreateStaffDialog::CreateStaffDialog(QString brandId, QString brandName, StaffDialogCallbacks callbacks,
                                     QWidget* parent)
    : StaffFormDialog("CreateStaffDialog", std::move(brandId), std::move(callbacks), parent),
      brandName_(std::move(brandName)) {
  const QStringList presets = staffAvatarPresets();
  // bounded(n) gives 0 to n - 1, so with six presets the index runs from 0 to 5; the list must not
  // be empty. Set before rebuild() so that the picker opens with this picture.
  form.avatarUrl = presets.at(int(QRandomGenerator::global()->bounded(presets.size())));
  rebuild();
}

StaffFormDialog::Fields CreateStaffDialog::fields() {
  // Filled by position, in the order of the struct. Name and password have the same type, so a
  // swap would compile and cross the two inputs.
  return {form.step, form.name, form.password, form.avatarUrl, form.selectedPermissions, form.role};
}

StaffFormDialog::Heading CreateStaffDialog::heading() const {
  return {QStringLiteral("👤"), QStringLiteral("สร้างบัญชีพนักงานใหม่"),
          QStringLiteral("สร้างบัญชีทีมงาน @") + staffEmailDomain()};
}

StaffFormDialog::DetailsTexts CreateStaffDialog::detailsTexts() const {
  return {QStringLiteral("เช่น น้องน้ำใส, พี่สมชาย"), QStringLiteral("รหัสผ่าน (Password)"),
          QStringLiteral("อย่างน้อย 6 ตัวอักษร")};
}

void CreateStaffDialog::addAfterName(QVBoxLayout* ic, QLineEdit* name) {
  QWidget* inner = ic->parentWidget();
  ic->addWidget(ui::form::label(QStringLiteral("ชื่อผู้ใช้ (Username)"), staff_ui::captionLook(), inner));
  auto* user = ui::form::lineField(QStringLiteral("เช่น somchai, namsai"), {}, QStringLiteral("@"),
                                   QStringLiteral("@") + staffEmailDomain(), inner);
  user->setObjectName("username_field");
  user->setStyleSheet(user->styleSheet() + "QLineEdit{font-weight:700;}");
  user->setText(form.username);
  auto* preview = new QLabel(inner);
  preview->setObjectName("login_email_preview");
  preview->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(ui::css(ui::colors::kSuccess)));
  const auto showPreview = [this, preview] {
    const QString e = form.loginEmail();
    preview->setVisible(!e.isEmpty());
    preview->setText(QStringLiteral("อีเมลเข้าระบบ: ") + e);
  };
  // Needed once by hand: after a rebuild the username is already filled in and no edit has fired
  // to show the address.
  showPreview();
  connect(user, &QLineEdit::textChanged, this, [this, showPreview](const QString& t) {
    form.username = t;
    showPreview();
  });
  connect(name, &QLineEdit::returnPressed, user, [user] { user->setFocus(); });
  ic->addWidget(user);
  ic->addWidget(preview);
}

// Goes through a method of the form, whereas the edit dialog assigns the role directly and leaves
// the permissions alone.
void CreateStaffDialog::pickRole(const QString& role) { form.chooseRole(role); }

void CreateStaffDialog::next() {
  const QString error = form.detailsError();
  if (!error.isEmpty()) {
    if (cb_.onMessage) cb_.onMessage(error, true);
    return;
  }
  setStep(1);
}

void CreateStaffDialog::fillFooter(QHBoxLayout* foot) {
  if (form.step == 0) {
    auto* nextButton =
        ui::form::button(QStringLiteral("ถัดไป: กำหนดสิทธิ์  ➜"), ui::form::filled(ui::colors::kSlate900), body_);
    nextButton->setObjectName("next_button");
    connect(nextButton, &QPushButton::clicked, this, [this] { next(); });
    foot->addWidget(nextButton, 1);
    return;
  }
  QPushButton* back = backButton();
  auto* create = saveButton(QStringLiteral("✔  สร้างบัญชีพนักงาน"));
  create->setObjectName("create_button");
  connect(create, &QPushButton::clicked, this, [this] { startDetached(handleCreate()); });
  foot->addWidget(back, 1);
  foot->addWidget(create, 2);
}

QCoro::Task<> CreateStaffDialog::handleCreate() {
  // Reached through the second tab with the details unfinished: back to
  // them, without a message.
  if (!form.detailsError().isEmpty()) {
    setStep(0);
    co_return;
  }
  // What the work after the request needs, kept apart from the dialog.
  const CreateStaffForm f = form;
  const StaffDialogCallbacks cb = cb_;
  const QString brandId = brandId_, brandName = brandName_;
  // The members are filled in order: body, message, the step before closing, the step after the
  // reload. Both functions capture copies and not the dialog, because the second runs when it has
  // closed.
  StaffFormSave save{f.body(), QStringLiteral("สร้างบัญชีพนักงานเรียบร้อยแล้ว"),
                     [f, brandId, brandName](QVariantMap reply) {
                       return SavedAccountsService::saveAccount(f.savedAccount(reply, brandId, brandName));
                     },
                     [f, cb](const QVariantMap& reply) {
                       if (cb.onAccountCreated)
                         cb.onAccountCreated(f.name.trimmed(), f.createdEmail(reply), f.password.trimmed(), f.role);
                     }};
  auto job = runStaffFormSave(this, cb, std::move(save));
  co_await std::move(job);
}

// -------------------------------------------------------------- edit dialog

EditStaffDialog::EditStaffDialog(StaffRow staff, QString brandId, StaffDialogCallbacks callbacks, QWidget* parent)
    : StaffFormDialog("EditStaffDialog", std::move(brandId), std::move(callbacks), parent), form(staff) {
  rebuild();
}

StaffFormDialog::Fields EditStaffDialog::fields() {
  return {form.step, form.name, form.password, form.avatarUrl, form.selectedPermissions, form.selectedRole};
}

StaffFormDialog::Heading EditStaffDialog::heading() const {
  return {QStringLiteral("⚙"), form.title(), staff_row::email(form.staff)};
}

StaffFormDialog::DetailsTexts EditStaffDialog::detailsTexts() const {
  return {QStringLiteral("ชื่อพนักงาน"), QStringLiteral("เปลี่ยนรหัสผ่านใหม่ (เว้นว่างไว้ถ้าไม่เปลี่ยน)"),
          QStringLiteral("รหัสผ่านใหม่ (อย่างน้อย 6 ตัวอักษร)")};
}

// The role alone: the permissions stay until the defaults are asked for.
void EditStaffDialog::pickRole(const QString& role) { form.selectedRole = role; }

void EditStaffDialog::fillFooter(QHBoxLayout* foot) {
  const QString text = QStringLiteral("บันทึกข้อมูล");
  QPushButton* save = nullptr;
  if (form.step == 0) {
    auto* perms = ui::form::button(QStringLiteral("กำหนดสิทธิ์ ➔"), ui::form::outlined(ui::scale::kSlate700), body_);
    perms->setObjectName("permissions_button");
    connect(perms, &QPushButton::clicked, this, [this] { setStep(1); });
    // The details step keeps its text while saving, without the spinner.
    save = ui::form::button(text, ui::form::filled(ui::colors::kSlate900), body_);
    save->setEnabled(!isSaving);
    foot->addWidget(perms, 1);
    foot->addWidget(save, 1);
  } else {
    QPushButton* back = backButton();
    save = saveButton(text);
    foot->addWidget(back, 1);
    foot->addWidget(save, 2);
  }
  // Each branch has set save by now, so name and handler are given once for both.
  save->setObjectName("save_button");
  connect(save, &QPushButton::clicked, this, [this] { startDetached(handleUpdate()); });
}

QCoro::Task<> EditStaffDialog::handleUpdate() {
  // Checked on whichever step the user saves from; a message keeps the dialog as it is and nothing
  // is sent.
  const QString error = form.validationError();
  if (!error.isEmpty()) {
    if (cb_.onMessage) cb_.onMessage(error, true);
    co_return;
  }
  // The two empty functions are skipped by runStaffFormSave(): an edit has no account copy to
  // store and no summary to show.
  auto job = runStaffFormSave(this, cb_, {form.body(), QStringLiteral("บันทึกการแก้ไขสิทธิ์เรียบร้อยแล้ว"), {}, {}});
  co_await std::move(job);
}

}  // namespace qv
