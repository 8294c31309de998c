#include "account/permission_route_helper.h"

#include "ui/navigator.h"

#include <QHash>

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
  const QVariantMap withBrand{{"brandId", brandId}};
  const QVariantMap receipts{{"statusFilter", "all"}, {"viewMode", "today"}};
  const QVariantMap flagFalse{{"flag", false}};
  if (hasPosPermission(p, role)) return {"PosScreen", withBrand};
  if (p.contains("kitchen")) return {"KitchenScreen", withBrand};
  if (p.contains("dashboard")) return {"DashboardScreen", {}};
  if (p.contains("receipt_history") || p.contains("receipt")) return {"ReceiptHistoryScreen", receipts};
  if (p.contains("inventory")) return {"StockBalanceScreen", {{"initialFilter", "all"}}};
  if (p.contains("menu") || p.contains("menu_management")) return {"MenuManagementScreen", flagFalse};
  if (p.contains("main_product")) return {"MasterProductScreen", flagFalse};
  if (p.contains("table")) return {"TableManagementScreen", flagFalse};
  if (p.contains("discount")) return {"DiscountScreen", {}};
  if (p.contains("banner")) return {"BannerManagementScreen", {}};
  if (p.contains("settings") || p.contains("theme"))
    return {"StoreSettingsScreen", {{"brandId", brandId}, {"initialTab", 0}, {"autoOpen", false}}};
  return {"NoPermissionScreen", {}};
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
  static const QHash<QString, QString> keys{
      {"/pos", "pos"},
      {"/kitchen", "kitchen"},
      {"/receipt_history", "receipt_history"},
      {"/inventory", "inventory"},
      {"/adjustment", "inventory"},
      {"/receive", "inventory"},
      {"/dashboard", "dashboard"},
      {"/menu_management", "menu_management"},
      {"/master_product", "main_product"},
      {"/table", "table"},
      {"/banner", "banner"},
      {"/discount", "discount"},
      {"/settings", "settings"},
      {"/theme", "theme"},
      // Held by no staff account: only the store's owner passes.
      {"/staff", "staff_management"},
  };
  return keys.value(route);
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
