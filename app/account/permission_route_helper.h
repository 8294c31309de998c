// Permission keys and roles: which screen a user sees first, which drawer
// entries and routes a user may open.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QWidget;

namespace qv {

// The first screen chosen for a user: the screen's class name and what it
// is built with.
struct InitialScreen {
  QString screen;
  QVariantMap params;
};

class PermissionRouteHelper {
 public:
  static bool hasPosPermission(const QStringList& permissions, const QString& role);
  // The first of the candidates, else "NoPermissionScreen".
  static InitialScreen chooseInitialScreen(const QString& brandId, const QStringList& permissions, const QString& role);
  // Every registered first screen (`ScreenRegistration::firstScreen`) the
  // user's permissions allow, lowest rank first, with its params.
  static QList<InitialScreen> initialScreenCandidates(const QString& brandId, const QStringList& permissions,
                                                      const QString& role);
  // A new screen widget for the first screen (the caller shows it).
  static QWidget* getInitialScreenForUser(const QString& brandId, const QStringList& permissions, const QString& role);
};

// The drawer's rule, which also guards every route; the keys that pass for
// one another are the registrations' `permissionAliases`.
struct AccessRule {
  QString email;
  QString role;
  QStringList permissions;

  bool isStaffAccount() const;
  bool canManageStore() const;
  bool hasPermission(const QString& key) const;
};

// The domain under which staff log-in e-mails are made.
QString staffEmailDomain();

// The permission key a route needs (its registration's), or empty for routes
// open to everyone (sign-in, set-up, gates, profile) and unknown ones.
QString routePermissionKey(const QString& routeName);

// The signed-in user's access as last read from a profile. With no profile at
// all the user holds no permission.
class CurrentAccess {
 public:
  static bool hasProfile();
  static AccessRule rule();
  static QString brandId();
  // From a profile map (received or cached); a profile without "permissions"
  // grants "*".
  static void setFromProfile(const QString& brandId, const QVariantMap& profile);
  static void set(const QString& brandId, const AccessRule& rule);
  static void clear();
  // The one reader of a permission list (a profile's, a saved account's, a
  // staff row's "permissions"): the texts of a list, else nothing, with
  // isList telling the two apart.
  static QStringList permissionsOf(const QVariant& v, bool* isList = nullptr);
  // What a profile's "permissions" grants: its list, or "*" (everything) when
  // it holds none.
  static QStringList grantedPermissions(const QVariant& v);
};

}  // namespace qv
