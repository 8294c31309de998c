/*
 * Registers the retail part of the program with the menu and the screen registry. It stores
 * builder functions rather than widgets, so a modal or screen is made when its builder is called.
 * The three registerScreen calls do not depend on each other, and their drawer and first-screen
 * places come from the numbers in the entries, not from a shared variable.
 */
#include "retail/retail_install.h"

#include "menu/master_editor.h"
#include "retail/widgets/add_master_product_modal.h"
#include "retail/widgets/banner_management_screen.h"
#include "retail/widgets/discount_screen.h"
#include "retail/widgets/master_product_screen.h"
#include "ui/screen_registry.h"

namespace qv {

// Each builder returns a widget made without a parent, so the code that calls it has to take
// ownership. The designated initialisers must stay in the order in which the fields are declared.
void installRetail() {
  // The quick add from the POS opens the retail editor through the menu's hook.
  menu::setMasterEditorBuilder(
      [](menu::MasterEditorParams p) -> QWidget* { return new retail::AddMasterProductModal(std::move(p)); });
  // The string "main_product" serves as permission, drawer key and first-screen permission; a
  // rename of the permission has to reach both permission fields.
  registerScreen({
      .route = QStringLiteral("/master_product"),
      .screen = QStringLiteral("MasterProductScreen"),
      .permission = QStringLiteral("main_product"),
      .drawer = DrawerEntry{.key = QStringLiteral("main_product"),
                            .text = QStringLiteral("สินค้าหลัก"),
                            .icon = QStringLiteral("📁"),
                            .order = 140,
                            .place = DrawerPlace::products},
      .build = [](const QVariant&) -> QWidget* { return new retail::MasterProductScreen; },
      .firstScreen =
          FirstScreen{.rank = 70, .permissions = {QStringLiteral("main_product")}, .params = {{"flag", false}}},
  });
  // Its order 160 and rank 90 lie between those of the master products (140, 70) and the banners
  // (170, 100), which leaves gaps for further entries.
  registerScreen({
      .route = QStringLiteral("/discount"),
      .screen = QStringLiteral("DiscountScreen"),
      .permission = QStringLiteral("discount"),
      .drawer = DrawerEntry{.key = QStringLiteral("discount"),
                            .text = QStringLiteral("ส่วนลด/โปรโมชัน"),
                            .icon = QStringLiteral("🏷"),
                            .order = 160,
                            .place = DrawerPlace::products,
                            .tourKey = QStringLiteral("discount")},
      .build = [](const QVariant&) -> QWidget* { return new retail::DiscountScreen; },
      .firstScreen = FirstScreen{.rank = 90, .permissions = {QStringLiteral("discount")}},
  });
  // The alias "banners" is a second spelling beside the key "banner", so both belong to this one
  // drawer entry.
  registerScreen({
      .route = QStringLiteral("/banner"),
      .screen = QStringLiteral("BannerManagementScreen"),
      .permission = QStringLiteral("banner"),
      .drawer = DrawerEntry{.key = QStringLiteral("banner"),
                            .text = QStringLiteral("แบนเนอร์ร้าน"),
                            .icon = QStringLiteral("🖼"),
                            .order = 170,
                            .place = DrawerPlace::products,
                            .aliases = {QStringLiteral("banners")},
                            .tourKey = QStringLiteral("banner")},
      .build = [](const QVariant&) -> QWidget* { return new retail::BannerManagementScreen; },
      .firstScreen = FirstScreen{.rank = 100, .permissions = {QStringLiteral("banner")}},
  });
}

}  // namespace qv
