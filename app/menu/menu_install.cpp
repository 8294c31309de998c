/*
 * Ties the menu into the program: installMenu adds the management screen to the screen registry,
 * then installMenuQuickAdd gives the product editor its category manager and hooks the POS
 * screen's start. When a POS screen starts for a user who may manage the store, the hook sets the
 * view's onQuickAdd. A press then opens the quick add flow with the brand, the preselected
 * category and the filtered categories, and a save runs refreshScreen.
 */
#include "menu/menu_install.h"

#include <QPointer>

#include "account/permission_route_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/add_product_modal.h"
#include "menu/pos_quick_add_helper.h"
#include "menu/widgets/manage_categories_modal.h"
#include "menu/widgets/menu_management_screen.h"
#include "pos/pos_screen.h"
#include "pos/pos_screen_ui.h"
#include "ui/screen_registry.h"

namespace qv {

namespace menu {

namespace {
const QString kAll = QStringLiteral("ALL");
const QString kToppingCat = QStringLiteral("topping_cat");
}  // namespace

// An empty selection counts like the two chips: the caller gets no preselection.
std::optional<QString> quickAddPreselection(const QString& selectedCategoryId) {
  if (selectedCategoryId.isEmpty() || selectedCategoryId == kAll || selectedCategoryId == kToppingCat)
    return std::nullopt;
  return selectedCategoryId;
}

QList<QVariantMap> quickAddCategories(const QList<QVariantMap>& categoryList) {
  QList<QVariantMap> out;
  for (const QVariantMap& c : categoryList) {
    const QString id = read::text(c.value("id"));
    if (id != kAll && id != kToppingCat) out << c;
  }
  return out;
}

bool mayQuickAdd() { return CurrentAccess::rule().canManageStore(); }

}  // namespace menu

namespace {
// After a save: the screen's data again, so the new product shows.
QCoro::Task<> refreshScreen(QPointer<PosScreenState> guard) {
  // The guard turns null when the state is destroyed, and a state can also exist without being
  // mounted, so both are asked.
  if (!guard || !guard->mounted()) co_return;
  auto job = guard->fetchPosData(true);
  co_await std::move(job);
}
}  // namespace

void installMenuQuickAdd() {
  // The product editor's "จัดการ" opens the menu's category manager.
  menu::AddProductModal::setCategoryManager([](QWidget* context, QString brandId, QList<QVariantMap> categories,
                                               std::optional<QString> selectedId,
                                               menu::AddProductModal::CategoryCallbacks callbacks) -> QCoro::Task<> {
    auto job = menu::ManageCategoriesModal::show(context, brandId, categories, callbacks.onCategoriesChanged,
                                                 callbacks.onCategoryDeleted, selectedId, false,
                                                 callbacks.onSelectedCategoryChanged);
    co_await std::move(job);
  });
  // The category manager above is simply set again by a second call, but each push to
  // screenStarted would add one more callback, so that part runs once.
  static bool installed = false;
  if (installed) return;
  installed = true;
  PosScreenState::hooks().screenStarted.push_back([](PosScreenState& state) {
    PosScreen* screen = state.screen();
    // The right is read when the screen starts, not at each press; without it, or without a view,
    // onQuickAdd is left untouched.
    if (!screen || !screen->view() || !menu::mayQuickAdd()) return;
    QPointer<PosScreenState> guard(&state);
    // The button's callback may be called after the state is gone, so it holds a guard instead of
    // the reference and asks it at each press.
    screen->view()->onQuickAdd = [guard] {
      if (!guard || !guard->mounted()) return;
      PosScreenState* s = guard;
      menu::PosQuickAddHelper::OnSaved onSaved = [guard] { return refreshScreen(guard); };
      startDetached(menu::PosQuickAddHelper::openQuickAddFlow(
          s->brandId(), QPointer<QWidget>(s->screen()), menu::quickAddPreselection(s->catalogue.selectedCategoryId),
          menu::quickAddCategories(s->catalogue.categoryList), onSaved));
    };
  });
}

void installMenu() {
  registerScreen({
      .route = QStringLiteral("/menu_management"),
      .screen = QStringLiteral("MenuManagementScreen"),
      .permission = QStringLiteral("menu_management"),
      // The entry asks for "menu" itself; the route also lets "menu" pass.
      .drawer = DrawerEntry{.key = QStringLiteral("menu_management"),
                            .text = QStringLiteral("เมนูอาหาร"),
                            .icon = QStringLiteral("➕"),
                            .order = 130,
                            .place = DrawerPlace::products,
                            .permission = QStringLiteral("menu"),
                            .aliases = {QStringLiteral("menu")}},
      .build = [](const QVariant&) -> QWidget* { return new menu::MenuManagementScreen; },
      .firstScreen = FirstScreen{.rank = 60,
                                 .permissions = {QStringLiteral("menu"), QStringLiteral("menu_management")},
                                 .params = {{"flag", false}}},
      .permissionAliases = {{.key = QStringLiteral("menu_management"), .grantedBy = QStringLiteral("menu")}},
  });
  installMenuQuickAdd();
}

}  // namespace qv
