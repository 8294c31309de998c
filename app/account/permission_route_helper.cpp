/*
 * Decides from a role and a list of permission keys which screen opens first and which keys a user
 * passes. The first-screen path filters the registered first screens with the permissions it is
 * handed and builds the winner. AccessRule answers single keys, and CurrentAccess keeps one
 * process-wide rule that setFromProfile or set replaces and clear resets.
 */
#include "account/permission_route_helper.h"

#include <algorithm>

#include "core/value_reader.h"
#include "ui/navigator.h"
#include "ui/screen_registry.h"

namespace qv {

namespace {
QString normalRole(const QString& role) { return role.toLower().trimmed(); }
// Takes the English key or the Thai label, ignoring case and outer spaces, so " Owner " passes.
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
  // Only the screen list names candidates, so the user never lands on a
  // screen no folder registered.
  const QList<InitialScreen> candidates = initialScreenCandidates(brandId, p, role);
  return candidates.isEmpty() ? InitialScreen{QStringLiteral("NoPermissionScreen"), {}} : candidates.first();
}

QList<InitialScreen> PermissionRouteHelper::initialScreenCandidates(const QString& brandId, const QStringList& p,
                                                                    const QString& role) {
  QList<InitialScreen> out;
  for (const ScreenRegistration* s : firstScreens()) {
    const FirstScreen& first = *s->firstScreen;
    // A registration's own predicate decides alone. Without one, holding a single listed key is
    // enough, and an empty key list admits nobody because any_of over nothing is false. The key
    // test is literal, so "*" and the role count only where a predicate looks at them.
    const bool allowed = first.allows ? first.allows(p, role)
                                      : std::any_of(first.permissions.begin(), first.permissions.end(),
                                                    [&](const QString& key) { return p.contains(key); });
    if (!allowed) continue;
    QVariantMap params = first.params;
    // This replaces a "brandId" the registration may already have in its params.
    if (first.storeInParams) params.insert(QStringLiteral("brandId"), brandId);
    out.append(InitialScreen{s->screen, params});
  }
  return out;
}

QWidget* PermissionRouteHelper::getInitialScreenForUser(const QString& brandId, const QStringList& permissions,
                                                        const QString& role) {
  const InitialScreen s = chooseInitialScreen(brandId, permissions, role);
  return buildScreen(s.screen, s.params);
}

QString staffEmailDomain() {
  // Lower-cased because isStaffAccount compares it with a lower-cased e-mail.
  const QString configured = qEnvironmentVariable("QV_STAFF_EMAIL_DOMAIN").trimmed().toLower();
  return configured.isEmpty() ? QStringLiteral("staff.zarvopos.app") : configured;
}

// Either sign is enough: the e-mail domain or the role. An account with the role "owner" under the
// staff domain is therefore staff, and canManageStore refuses it.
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
  // The wildcard counts for non-staff accounts only; a staff account needs the key itself or an
  // alias of it.
  if (!isStaffAccount() && permissions.contains(QStringLiteral("*"))) return true;
  if (permissions.contains(key)) return true;
  // Aliases work one way and one step. If key "a" is grantedBy "b", holding "b" passes "a", but
  // holding "a" does not pass "b", and a key that grants "b" does not reach "a".
  for (const ScreenRegistration& s : registeredScreens())
    for (const PermissionAlias& alias : s.permissionAliases)
      if (alias.key == key && permissions.contains(alias.grantedBy)) return true;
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
  // Built on first use, so it is ready even when called during static initialisation.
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

// An empty list and a missing one differ: [] grants nothing, while an absent or non-list value
// gives "*".
QStringList CurrentAccess::grantedPermissions(const QVariant& v) {
  bool isList = false;
  const QStringList listed = permissionsOf(v, &isList);
  return isList ? listed : QStringList{QStringLiteral("*")};
}

void CurrentAccess::setFromProfile(const QString& brandId, const QVariantMap& profile) {
  AccessRule r;
  r.email = read::trimmed(profile.value("email"));
  // A missing or empty role reads as "owner". The staff domain in the e-mail still keeps such an
  // account from canManageStore.
  r.role = profile.contains("role") && !read::isEmpty(profile.value("role"))
               ? read::text(profile.value("role")).toLower().trimmed()
               : QStringLiteral("owner");
  r.permissions = grantedPermissions(profile.value("permissions"));
  set(brandId, r);
}

// Replaces the whole state, so nothing of the previous user's rule carries over.
void CurrentAccess::set(const QString& brandId, const AccessRule& rule) { access() = AccessState{true, brandId, rule}; }

void CurrentAccess::clear() { access() = AccessState{}; }

}  // namespace qv
