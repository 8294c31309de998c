/*
 * Describes two pages to the screen registry, each with its route, permission, drawer entry and a
 * function that makes the widget. Registering builds no widget: a builder makes a new one without
 * a parent when it is called, and the caller takes it over.
 */
#include "settings/settings_install.h"

#include "settings/widgets/store_settings_screen.h"
#include "settings/widgets/theme_selection_screen.h"
#include "ui/screen_registry.h"

namespace qv {

void installSettings() {
  registerScreen({
      .route = QStringLiteral("/settings"),
      .screen = QStringLiteral("StoreSettingsScreen"),
      .permission = QStringLiteral("settings"),
      .drawer = DrawerEntry{.key = QStringLiteral("settings"),
                            .text = QStringLiteral("ตั้งค่าร้าน"),
                            .icon = QStringLiteral("🏪"),
                            .order = 180,
                            .place = DrawerPlace::manage,
                            .tourKey = QStringLiteral("settings")},
      .build = [](const QVariant&) -> QWidget* { return new StoreSettingsScreenRoute; },
      .buildByName = [](const QVariantMap& params) -> QWidget* {
        // Keys missing from the map give an empty brandId, tab 0 and autoOpen false, because an
        // invalid QVariant converts to those values. The last two match what firstScreen passes
        // below.
        return new StoreSettingsScreen(params.value("brandId").toString(), params.value("initialTab").toInt(),
                                       params.value("autoOpen").toBool());
      },
      .firstScreen = FirstScreen{.rank = 110,
                                 .permissions = {QStringLiteral("settings"), QStringLiteral("theme")},
                                 .params = {{"initialTab", 0}, {"autoOpen", false}},
                                 .storeInParams = true},
  });
  // The theme page's own drawer opens with "themes".
  registerScreen({
      .route = QStringLiteral("/theme"),
      .permission = QStringLiteral("theme"),
      .drawer = DrawerEntry{.key = QStringLiteral("theme"),
                            .text = QStringLiteral("ธีมร้าน"),
                            .icon = QStringLiteral("🎨"),
                            .order = 210,
                            .place = DrawerPlace::extras,
                            .aliases = {QStringLiteral("themes")}},
      .build = [](const QVariant&) -> QWidget* { return new ThemeSelectionScreen; },
  });
}

}  // namespace qv
