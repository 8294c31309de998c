/*
 * Keeps one process-wide list of screens and answers lookups by route, by class name, for first
 * screens and for the drawer. The lookups read the list at each call, so a later registration
 * shows up in the next answer. Pointers handed out lead into the list and must not be kept across
 * a registerScreen or unregisterScreen.
 */
#include "ui/screen_registry.h"

#include <algorithm>

namespace qv {

namespace {
QList<ScreenRegistration>& screens() {
  static QList<ScreenRegistration> list;
  return list;
}

// The place of the screen a route or (without a route) a class name names.
qsizetype indexOf(const QString& route, const QString& screen) {
  const QList<ScreenRegistration>& list = screens();
  for (qsizetype i = 0; i < list.size(); ++i) {
    const ScreenRegistration& s = list[i];
    // A screen with a route is matched by route alone, so the same class name may stand under two
    // routes.
    if (!route.isEmpty() ? s.route == route : (s.route.isEmpty() && s.screen == screen)) return i;
  }
  return -1;
}
}  // namespace

void registerScreen(ScreenRegistration screen) {
  // The place is looked up before the move below, which may empty the strings it is found by.
  const qsizetype at = indexOf(screen.route, screen.screen);
  if (at >= 0)
    screens()[at] = std::move(screen);
  else
    screens().append(std::move(screen));
}

bool unregisterScreen(const QString& routeOrScreen) {
  qsizetype at = indexOf(routeOrScreen, {});
  // This second try finds only screens without a route, as indexOf skips the others when the route
  // is empty.
  if (at < 0) at = indexOf({}, routeOrScreen);
  if (at < 0) return false;
  screens().removeAt(at);
  return true;
}

const QList<ScreenRegistration>& registeredScreens() { return screens(); }

const ScreenRegistration* screenForRoute(const QString& route) {
  if (route.isEmpty()) return nullptr;
  for (const ScreenRegistration& s : screens())
    if (s.route == route) return &s;
  return nullptr;
}

const ScreenRegistration* screenNamed(const QString& screen) {
  if (screen.isEmpty()) return nullptr;
  for (const ScreenRegistration& s : screens())
    if (s.screen == screen) return &s;
  return nullptr;
}

QList<const ScreenRegistration*> firstScreens() {
  QList<const ScreenRegistration*> out;
  for (const ScreenRegistration& s : screens())
    if (s.firstScreen && !s.screen.isEmpty()) out << &s;
  std::stable_sort(out.begin(), out.end(), [](const ScreenRegistration* a, const ScreenRegistration* b) {
    return a->firstScreen->rank < b->firstScreen->rank;
  });
  return out;
}

QList<DrawerEntry> drawerEntries() {
  QList<DrawerEntry> out;
  for (const ScreenRegistration& s : screens()) {
    if (!s.drawer) continue;
    DrawerEntry e = *s.drawer;
    // Changes the copy, so the registration itself keeps its empty permission.
    if (e.permission.isEmpty()) e.permission = s.permission;
    e.route = s.route;
    out << e;
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const DrawerEntry& a, const DrawerEntry& b) { return a.order < b.order; });
  return out;
}

}  // namespace qv
