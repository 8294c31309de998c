/*
 * Holds the logic behind the dialogs that create and edit a staff member, apart from any widget.
 * The dialogs' fields live in CreateStaffForm and EditStaffForm; each form checks its input and
 * builds the request body from it. The checks are separate calls: body() does not validate, so
 * detailsError or validationError has to be asked first. After a creation, savedAccount combines
 * the reply with the typed values.
 */
#include "staff/staff_forms.h"

#include "account/permission_route_helper.h"
#include "core/app_config.h"
#include <QRegularExpression>

#include "core/value_reader.h"

namespace qv {

namespace {
// The details step's rules of both dialogs, on trimmed texts: a name, and a
// password of at least this length (the edit dialog's only when one is typed).
const QString kStaffNameMissing = QStringLiteral("กรุณากรอกชื่อพนักงาน");
// Counted after trimming, so five letters with a space on either side are too short. Both error
// texts spell out the number and must change with it.
constexpr int kStaffPasswordMinLength = 6;
}  // namespace

QStringList staffAvatarPresets() {
  QString host = AppConfig::imageHostBase();
  host.remove(QRegularExpression(QStringLiteral("^https?://")));
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  QStringList out;
  for (int n = 1; n <= 6; ++n)
    out << QStringLiteral("https://%1/presets/staff-avatars/avatar-%2.webp?v=3").arg(host).arg(n);
  return out;
}

bool isPresetSelected(const std::optional<QString>& selected, const QString& preset) {
  if (!selected) return false;
  if (*selected == preset) return true;
  // The query is ignored, so a stored "avatar-2.webp?v=2" still marks the preset
  // "avatar-2.webp?v=3" when the rest of the address is equal.
  return selected->section(QLatin1Char('?'), 0, 0) == preset.section(QLatin1Char('?'), 0, 0);
}

QString staffUploadFolder(const QString& brandId) {
  return brandId.isEmpty() ? QStringLiteral("staff") : brandId + QStringLiteral("/staff");
}

void CreateStaffForm::chooseRole(const QString& newRole) {
  role = newRole;
  // Choosing a role discards permissions ticked by hand, so the role must be chosen before they
  // are adjusted.
  selectedPermissions.resetTo(newRole);
}

QString CreateStaffForm::loginEmail() const {
  const QString u = username.trimmed();
  // The typed name is lower-cased here, while body() sends it trimmed but in its typed case. An
  // empty name gives an empty address, not a bare "@" and domain.
  return u.isEmpty() ? QString() : u.toLower() + QLatin1Char('@') + staffEmailDomain();
}

QString CreateStaffForm::detailsError() const {
  if (name.trimmed().isEmpty()) return kStaffNameMissing;
  if (username.trimmed().isEmpty()) return QStringLiteral("กรุณากรอกชื่อผู้ใช้ (Username)");
  if (password.trimmed().size() < kStaffPasswordMinLength) return QStringLiteral("รหัสผ่านต้องมีความยาวอย่างน้อย 6 ตัวอักษร");
  return {};
}

QVariantMap CreateStaffForm::body() const {
  QVariantMap b{{"action", "create"},
                {"full_name", name.trimmed()},
                {"username", username.trimmed()},
                {"password", password.trimmed()},
                {"role", role},
                {"permissions", selectedPermissions.keys()}};
  // Without a picture the key is left out, unlike in the edit form's body, which sends a null.
  if (avatarUrl) b.insert("avatar_url", *avatarUrl);
  return b;
}

QString CreateStaffForm::createdEmail(const QVariantMap& reply) const {
  const QVariantMap staff = read::map(reply.value("staff"));
  // The server's address wins over the one worked out from the typed name, which serves when the
  // reply has none.
  if (staff.contains("email") && !staff.value("email").isNull()) return read::text(staff.value("email"));
  return loginEmail();
}

SavedAccount CreateStaffForm::savedAccount(const QVariantMap& reply, const QString& brandId,
                                           const QString& brandName) const {
  const QVariantMap staff = read::map(reply.value("staff"));
  SavedAccount a;
  a.userId = staff.contains("id") && !staff.value("id").isNull() ? read::text(staff.value("id")) : QString();
  a.email = createdEmail(reply);
  a.fullName = name.trimmed();
  a.role = role;
  a.branchName = brandName;
  a.brandId = brandId;
  a.avatarUrl = avatarUrl;
  a.password = password.trimmed();
  a.permissions = selectedPermissions.keys();
  // Zero milliseconds instead of the current moment, so that creating an account does not count as
  // using it.
  a.lastUsedAt = QDateTime::fromMSecsSinceEpoch(0);
  return a;
}

EditStaffForm::EditStaffForm(const StaffRow& row) : staff(row) {
  if (row.contains("avatar_url") && !row.value("avatar_url").isNull()) avatarUrl = read::text(row.value("avatar_url"));
  if (row.contains("full_name") && !row.value("full_name").isNull())
    name = read::text(row.value("full_name"));
  else if (row.contains("name") && !row.value("name").isNull())
    name = read::text(row.value("name"));
  // Only "chef", in any case, is kept; any other or missing role is shown as cashier, and body()
  // sends that.
  selectedRole = read::text(row.value("role")).toLower() == QLatin1String("chef") ? QStringLiteral("chef")
                                                                                  : QStringLiteral("cashier");
  // Tells an empty permission list from none at all: a row with an empty list keeps it, while a
  // row without a list gets the role's defaults. The role must therefore be settled first.
  bool isList = false;
  const QStringList held = staff_row::permissions(row, &isList);
  selectedPermissions = PermissionSelection(isList ? held : getDefaultPermissions(selectedRole));
}

QString EditStaffForm::title() const {
  QString who;
  if (staff.contains("full_name") && !staff.value("full_name").isNull())
    who = read::text(staff.value("full_name"));
  else if (staff.contains("email") && !staff.value("email").isNull())
    who = read::text(staff.value("email"));
  else
    who = QStringLiteral("พนักงาน");
  return QStringLiteral("แก้ไขสิทธิ์: ") + who;
}

QString EditStaffForm::validationError() const {
  if (name.trimmed().isEmpty()) return kStaffNameMissing;
  const QString p = password.trimmed();
  // A blank field passes, since it means the password stays as it is.
  if (!p.isEmpty() && p.size() < kStaffPasswordMinLength) return QStringLiteral("รหัสผ่านใหม่ต้องมีอย่างน้อย 6 ตัวอักษร");
  return {};
}

QVariantMap EditStaffForm::body() const {
  // The row's own id is sent back unchanged. A missing picture goes out as an explicit null, so
  // the field is present in each update, whereas the password is added only when one was typed.
  QVariantMap b{{"action", "update"},
                {"id", staff.value("id")},
                {"full_name", name.trimmed()},
                {"role", selectedRole},
                {"permissions", selectedPermissions.keys()},
                {"avatar_url", avatarUrl ? QVariant(*avatarUrl) : QVariant::fromValue(nullptr)}};
  if (!password.trimmed().isEmpty()) b.insert("password", password.trimmed());
  return b;
}

}  // namespace qv
