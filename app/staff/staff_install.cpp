/*
 * Enters two screens in the screen registry, each with a route, a name and a builder that makes a
 * new widget on every call. Only the staff route carries a permission key, so the profile entry
 * leaves that field at its default.
 */
#include "staff/staff_install.h"

#include "staff/widgets/profile_screen.h"
#include "staff/widgets/staff_management_screen.h"
#include "ui/screen_registry.h"

namespace qv {

void installStaff() {
  registerScreen({
      .route = QStringLiteral("/profile"),
      .screen = QStringLiteral("ProfileScreen"),
      .build = [](const QVariant&) -> QWidget* { return new ProfileScreen; },
  });
  registerScreen({
      .route = QStringLiteral("/staff"),
      .screen = QStringLiteral("StaffManagementScreen"),
      // Held by no staff account: only the store's owner passes.
      .permission = QStringLiteral("staff_management"),
      .build = [](const QVariant&) -> QWidget* { return new StaffManagementScreen; },
  });
}

}  // namespace qv
