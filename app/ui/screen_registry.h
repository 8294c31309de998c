// The one list of the program's screens. Each folder's install registers its
// screens here, each once with everything the shell needs of it: the named
// route, the class name a first screen is chosen by, the permission the route
// needs (and the keys that pass for it), the drawer entry, the builder and,
// for a screen a user may land on, its rank among the first screens. The
// shell's route table, its screen builder, the route guard, the permission
// rule, the first-screen rule and the drawer all read this list, so a screen
// is added in its own folder alone.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

// The parts of the drawer an entry can sit in: the top (no heading), the
// store's management part under its heading, the product group inside it,
// and the extras under their own heading (drawn as filled buttons).
enum class DrawerPlace { top, manage, products, extras };

struct DrawerEntry {
  // The entry's key: its object name is "entry_<key>" and a drawer opened
  // with this key (or one of the aliases) marks it as the current place.
  QString key;
  QString text;
  QString icon;
  // Lower first, across the whole drawer; the product group sits where its
  // first entry would.
  int order = 0;
  DrawerPlace place = DrawerPlace::top;
  // What the entry needs when it differs from the route's permission.
  QString permission;
  QStringList aliases;
  // The tour step that points at the entry; empty for none.
  QString tourKey;
  // The route the entry opens: its registration's, filled in by
  // drawerEntries().
  QString route;
};

// A screen a user may land on after signing in (or when a route is refused).
struct FirstScreen {
  // Of the first screens a user may open, the lowest rank opens.
  int rank = 0;
  // Any one of these keys lets the user land here...
  QStringList permissions;
  // ...unless this is set: then it decides, from the keys and the role.
  std::function<bool(const QStringList& permissions, const QString& role)> allows;
  // What the screen is built with, and "brandId" the store's id when
  // storeInParams.
  QVariantMap params;
  bool storeInParams = false;
};

// Asked for `key`, a user who holds `grantedBy` passes too (an older or
// wider key of the same screen).
struct PermissionAlias {
  QString key;
  QString grantedBy;
};

struct ScreenRegistration {
  // The named route ("/dashboard"); empty for a screen opened only by name.
  QString route;
  // The class name the first-screen rule and buildScreen use; empty for a
  // screen reached only by its route.
  QString screen;
  // The permission key the route needs; empty: open to everyone.
  QString permission;
  std::optional<DrawerEntry> drawer;
  // The route's page for its arguments.
  std::function<QWidget*(const QVariant& arguments)> build;
  // The screen by class name with its params; unset: `build` with the params.
  std::function<QWidget*(const QVariantMap& params)> buildByName;
  // Set for a screen the first-screen rule may choose (it needs `screen`).
  std::optional<FirstScreen> firstScreen;
  // Keys the permission rule lets pass for one another.
  QList<PermissionAlias> permissionAliases;
};

// Adds a screen, or replaces the one with the same route (the same class
// name for a screen without a route) in its place: installs may run again.
void registerScreen(ScreenRegistration screen);
// Takes the screen of that route (or, for a screen without a route, of that
// class name) off the list; false when there is none.
bool unregisterScreen(const QString& routeOrScreen);

// Every registered screen, in the order of registration.
const QList<ScreenRegistration>& registeredScreens();
// The screen of a route / of a class name; nullptr when none is registered.
const ScreenRegistration* screenForRoute(const QString& route);
const ScreenRegistration* screenNamed(const QString& screen);

// The screens the first-screen rule may choose, lowest rank first (the
// order of registration among equal ranks).
QList<const ScreenRegistration*> firstScreens();

// The drawer's entries in their order, each with its route and the
// permission it needs filled in (its own, else its route's).
QList<DrawerEntry> drawerEntries();

}  // namespace qv
