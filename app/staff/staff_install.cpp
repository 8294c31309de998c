#include "staff/staff_install.h"

#include "staff/widgets/profile_screen.h"
#include "staff/widgets/staff_management_screen.h"

namespace qv {

QWidget* buildStaffRoute(const QString& route) {
  if (route == QLatin1String("/profile")) return new ProfileScreen;
  if (route == QLatin1String("/staff")) return new StaffManagementScreen;
  return nullptr;
}

QWidget* buildStaffScreen(const QString& screen, const QVariantMap&) {
  if (screen == QLatin1String("ProfileScreen")) return new ProfileScreen;
  if (screen == QLatin1String("StaffManagementScreen")) return new StaffManagementScreen;
  return nullptr;
}

}  // namespace qv
