// The working state of the create and edit staff dialogs without widgets:
// their checks, the bodies they post and the saved account a new one gives.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "account/saved_accounts_service.h"
#include "staff/staff_permissions.h"
#include "staff/staff_row.h"

namespace qv {

// The six preset pictures on the image host, in order.
QStringList staffAvatarPresets();
// Whether a chosen URL is the preset (also without its "?" query).
bool isPresetSelected(const std::optional<QString>& selected, const QString& preset);
// The upload folder of a staff picture: "<store>/staff", or "staff".
QString staffUploadFolder(const QString& brandId);

struct CreateStaffForm {
  QString name, username, password;
  QString role = QStringLiteral("cashier");
  PermissionSelection selectedPermissions{getDefaultPermissions(QStringLiteral("cashier"))};
  std::optional<QString> avatarUrl;
  int step = 0;

  // Sets the role and replaces the selection with its defaults.
  void chooseRole(const QString& newRole);
  // "อีเมลเข้าระบบ: ..." preview, lower-cased; empty while the user name is.
  QString loginEmail() const;
  // The first failing check of the details step, or empty.
  QString detailsError() const;
  QVariantMap body() const;
  // The saved account written after a create; reply is the POST answer.
  SavedAccount savedAccount(const QVariantMap& reply, const QString& brandId, const QString& brandName) const;
  // The e-mail the reply gives, else the one built from the user name.
  QString createdEmail(const QVariantMap& reply) const;
};

struct EditStaffForm {
  explicit EditStaffForm(const StaffRow& row);
  StaffRow staff;
  QString name, password;
  QString selectedRole;
  PermissionSelection selectedPermissions;
  std::optional<QString> avatarUrl;
  int step = 0;

  QString title() const;
  QString validationError() const;
  QVariantMap body() const;
};

}  // namespace qv
