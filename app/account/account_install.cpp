/*
 * Registers one page builder under two routes; the step name given to buildLoginPage sets where it
 * opens, and route parameters are ignored.
 */
#include "account/account_install.h"

#include "account/login.h"
#include "ui/screen_registry.h"

namespace qv {

void installAccount() {
  registerScreen({
      .route = QStringLiteral("/login"),
      .build = [](const QVariant&) { return buildLoginPage(QStringLiteral("login")); },
  });
  registerScreen({
      .route = QStringLiteral("/setup"),
      .build = [](const QVariant&) { return buildLoginPage(QStringLiteral("profile")); },
  });
}

}  // namespace qv
