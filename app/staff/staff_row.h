// One staff account as the server sends it ("/staff"), and what the staff
// screen, its confirmations and the history dialog read from it.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qv {

using StaffRow = QVariantMap;

namespace staff_row {

// Active unless "is_active" is exactly false.
bool isActive(const StaffRow& row);
// "full_name", else "name", else "พนักงาน".
QString displayName(const StaffRow& row);
// The confirmations' chain: "full_name", "name", "email", "พนักงาน".
QString confirmName(const StaffRow& row);
// "email" as text, "" when absent.
QString email(const StaffRow& row);
// The card's and the history's role: lower-cased, "cashier" when absent.
QString cardRole(const StaffRow& row);
// The screen's exact role label of a value (case-sensitive, no default).
QString screenRoleLabel(const QVariant& role);
// Entries of "permissions" when it is a list (as texts), else none.
QStringList permissions(const StaffRow& row, bool* isList = nullptr);
QString avatarUrl(const StaffRow& row);
// The detach time the history shows: "detached_at", else for a detached row
// "updated_at"; none for an active row.
QString detachTime(const StaffRow& row);

}  // namespace staff_row

// "5 มี.ค. 2567 เวลา 09:07 น." in local time; "ไม่มีข้อมูล" for none or an
// empty text; a text that is not a date and time is given back unchanged.
QString formatThaiDateTime(const QVariant& value);
// The label of a permission key from the catalogue, else the key itself.
QString getPermissionName(const QString& key);

// The five-line text the created-account summary copies.
QString createdAccountHandOverText(const QString& fullName, const QString& email, const QString& password,
                                   const QString& roleLabel);

}  // namespace qv
