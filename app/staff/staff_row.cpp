/*
 * Reads single fields from a loosely typed server row and turns them into the texts the staff
 * screens show. The row readers mostly share one presence test and add their own default, so
 * callers need not check for missing fields. The date, permission and hand-over helpers take plain
 * values and need no row.
 */
#include "staff/staff_row.h"

#include "account/permission_route_helper.h"
#include "core/iso_date_time.h"
#include "core/value_reader.h"
#include "staff/staff_permissions.h"

namespace qv {

namespace {
// A JSON null counts as absent but an empty string counts as present, so a chain of fallbacks
// stops at an empty full_name and does not go on to name.
bool present(const StaffRow& row, const char* key) {
  return row.contains(key) && row.value(key).isValid() && !row.value(key).isNull();
}
}  // namespace

namespace staff_row {

bool isActive(const StaffRow& row) {
  const QVariant v = row.value("is_active");
  // The type is tested first, so a missing value, a null, the number 0 or the text "false" all
  // leave the row active.
  return !(v.typeId() == QMetaType::Bool && !v.toBool());
}

QString displayName(const StaffRow& row) {
  if (present(row, "full_name")) return read::text(row.value("full_name"));
  if (present(row, "name")) return read::text(row.value("name"));
  return QStringLiteral("พนักงาน");
}

QString confirmName(const StaffRow& row) {
  for (const char* k : {"full_name", "name", "email"})
    if (present(row, k)) return read::text(row.value(k));
  return QStringLiteral("พนักงาน");
}

QString email(const StaffRow& row) { return present(row, "email") ? read::text(row.value("email")) : QString(); }

QString cardRole(const StaffRow& row) {
  // CHEF becomes chef here, while screenRoleLabel keeps the case and gives CHEF the general label.
  return present(row, "role") ? read::text(row.value("role")).toLower() : QStringLiteral("cashier");
}

QString screenRoleLabel(const QVariant& role) { return formatStaffRole(role.isValid() ? role : QVariant()); }

QStringList permissions(const StaffRow& row, bool* isList) {
  return CurrentAccess::permissionsOf(row.value("permissions"), isList);
}

QString avatarUrl(const StaffRow& row) {
  return present(row, "avatar_url") ? read::text(row.value("avatar_url")) : QString();
}

QString detachTime(const StaffRow& row) {
  // Tested first, so a detached_at still present on an active row is ignored.
  if (isActive(row)) return {};
  if (present(row, "detached_at")) return read::text(row.value("detached_at"));
  if (present(row, "updated_at")) return read::text(row.value("updated_at"));
  return {};
}

}  // namespace staff_row

QString formatThaiDateTime(const QVariant& value) {
  const QString t = value.isNull() ? QString() : read::text(value);
  if (t.isEmpty()) return QStringLiteral("ไม่มีข้อมูล");
  QDateTime dt = read::isoDateTime(t);
  if (!dt.isValid()) return t;
  // Converted before the date is taken, since the shift can change the day: 20:00 UTC on 4 March
  // is 03:00 on 5 March in Bangkok.
  dt = dt.toLocalTime();
  static const char* const kMonths[] = {"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.",
                                        "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.",  "พ.ย.", "ธ.ค."};
  const QDate d = dt.date();
  // The year is shown in the Buddhist era, so 2024 gives 2567. Months count from 1 and the table
  // from 0, so March (3) reads entry 2.
  return QStringLiteral("%1 %2 %3 เวลา %4:%5 น.")
      .arg(d.day())
      .arg(QString::fromUtf8(kMonths[d.month() - 1]))
      .arg(d.year() + 543)
      .arg(dt.time().hour(), 2, 10, QLatin1Char('0'))
      .arg(dt.time().minute(), 2, 10, QLatin1Char('0'));
}

QString getPermissionName(const QString& key) {
  for (const StaffPermissionItem& item : staffPermissionItems())
    if (item.key == key) return item.label;
  return key;
}

QString createdAccountHandOverText(const QString& fullName, const QString& email, const QString& password,
                                   const QString& roleLabel) {
  return QStringList{QStringLiteral("บัญชีพนักงาน POS Quorvane"), QStringLiteral("ชื่อ: ") + fullName,
                     QStringLiteral("อีเมล: ") + email, QStringLiteral("รหัสผ่าน: ") + password,
                     QStringLiteral("ตำแหน่ง: ") + roleLabel}
      .join(QLatin1Char('\n'));
}

}  // namespace qv
