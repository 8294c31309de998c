// The screens of this folder by route and class name, for the shell's route
// table and screen builder.
#pragma once

#include <QString>
#include <QVariantMap>

class QWidget;

namespace qv {

// "/profile" and "/staff"; nullptr for any other route.
QWidget* buildStaffRoute(const QString& route);
// "ProfileScreen", "StaffManagementScreen"; nullptr for any other.
QWidget* buildStaffScreen(const QString& screen, const QVariantMap& params);

}  // namespace qv
