#include "account/permission_route_helper.h"

#include "ui/navigator.h"
#include "ui/screen_registry.h"

#include "core/value_reader.h"

namespace qv {

namespace {
QString normalRole(const QString& role) { return role.toLower().trimmed(); }
bool isOwnerRole(const QString& role) {
  const QString r = normalRole(role);
  return r == QLatin1String("owner") || r == QStringLiteral("เจ้าของร้าน");
}
}  // namespace

bool PermissionRouteHelper::hasPosPermission(const QStringList& permissions, const QString& role) {
  if (isOwnerRole(role)) return true;
  return permissions.contains(QStringLiteral("*")) || permissions.contains(QStringLiteral("pos"));
}

InitialScreen PermissionRouteHelper::chooseInitialScreen(const QString& brandId, const QStringList& p,
                                                         const QString& role) {
  // The first permitted screen the screen list knows: a name no folder
  // registered is passed over, so the user never lands on a blank page.
  for (const InitialScreen& candidate : initialScreenCandidates(brandId, p, role))
    if (screenNamed(candidate.screen)) return candidate;
  return {QStringLiteral("NoPermissionScreen"), {}};
}

QList<InitialScreen> PermissionRouteHelper::initialScreenCandidates(const QString& brandId, const QStringList& p,
                                                                    const QString& role) {
  QList<InitialScreen> out;
  const QVariantMap withBrand{{"brandId", brandId}};
  const QVariantMap receipts{{"statusFilter", "all"}, {"viewMode", "today"}};
  const QVariantMap flagFalse{{"flag", false}};
  if (hasPosPermission(p, role)) out.append(InitialScreen{"PosScreen", withBrand});
  if (p.contains("kitchen")) out.append(InitialScreen{"KitchenScreen", withBrand});
  if (p.contains("dashboard")) out.append(InitialScreen{"DashboardScreen", {}});
  if (p.contains("receipt_history") || p.contains("receipt"))
    out.append(InitialScreen{"ReceiptHistoryScreen", receipts});
  if (p.contains("inventory")) out.append(InitialScreen{"StockBalanceScreen", {{"initialFilter", "all"}}});
  if (p.contains("menu") || p.contains("menu_management")) out.append(InitialScreen{"MenuManagementScreen", flagFalse});
  if (p.contains("main_product")) out.append(InitialScreen{"MasterProductScreen", flagFalse});
  if (p.contains("table")) out.append(InitialScreen{"TableManagementScreen", flagFalse});
  if (p.contains("discount")) out.append(InitialScreen{"DiscountScreen", {}});
  if (p.contains("banner")) out.append(InitialScreen{"BannerManagementScreen", {}});
  if (p.contains("settings") || p.contains("theme"))
    out.append(InitialScreen{"StoreSettingsScreen", {{"brandId", brandId}, {"initialTab", 0}, {"autoOpen", false}}});
  return out;
}

QWidget* PermissionRouteHelper::getInitialScreenForUser(const QString& brandId, const QStringList& permissions,
                                                        const QString& role) {
  const InitialScreen s = chooseInitialScreen(brandId, permissions, role);
  return buildScreen(s.screen, s.params);
}

QString staffEmailDomain() {
  const QString configured = qEnvironmentVariable("QV_STAFF_EMAIL_DOMAIN").trimmed().toLower();
  return configured.isEmpty() ? QStringLiteral("staff.zarvopos.app") : configured;
}

bool AccessRule::isStaffAccount() const {
  const QString e = email.trimmed().toLower();
  if (e.endsWith("@" + staffEmailDomain())) return true;
  const QString r = normalRole(role);
  return r == QLatin1String("cashier") || r == QLatin1String("chef") || r == QLatin1String("staff") ||
         r == QStringLiteral("พนักงาน");
}

bool AccessRule::canManageStore() const { return !isStaffAccount() && isOwnerRole(role); }

bool AccessRule::hasPermission(const QString& key) const {
  if (canManageStore()) return true;
  if (!isStaffAccount() && permissions.contains(QStringLiteral("*"))) return true;
  if (permissions.contains(key)) return true;
  if (key == QLatin1String("menu_management") && permissions.contains(QStringLiteral("menu"))) return true;
  if (key == QLatin1String("receipt") && permissions.contains(QStringLiteral("receipt_history"))) return true;
  return false;
}

QString routePermissionKey(const QString& route) {
  const ScreenRegistration* screen = screenForRoute(route);
  return screen ? screen->permission : QString();
}

namespace {
struct AccessState {
  bool hasProfile = false;
  QString brandId;
  AccessRule rule;
};
AccessState& access() {
  static AccessState s;
  return s;
}
}  // namespace

bool CurrentAccess::hasProfile() { return access().hasProfile; }
AccessRule CurrentAccess::rule() { return access().rule; }
QString CurrentAccess::brandId() { return access().brandId; }

QStringList CurrentAccess::permissionsOf(const QVariant& v, bool* isList) {
  const bool list = v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
  if (isList) *isList = list;
  QStringList out;
  if (!list) return out;
  for (const QVariant& e : v.toList()) out << read::text(e);
  return out;
}

QStringList CurrentAccess::grantedPermissions(const QVariant& v) {
  bool isList = false;
  const QStringList listed = permissionsOf(v, &isList);
  return isList ? listed : QStringList{QStringLiteral("*")};
}

void CurrentAccess::setFromProfile(const QString& brandId, const QVariantMap& profile) {
  AccessRule r;
  r.email = read::trimmed(profile.value("email"));
  r.role = profile.contains("role") && !read::isEmpty(profile.value("role"))
               ? read::text(profile.value("role")).toLower().trimmed()
               : QStringLiteral("owner");
  r.permissions = grantedPermissions(profile.value("permissions"));
  set(brandId, r);
}

void CurrentAccess::set(const QString& brandId, const AccessRule& rule) { access() = AccessState{true, brandId, rule}; }

void CurrentAccess::clear() { access() = AccessState{}; }

}  // namespace qv
