// Registers the menu: the menu management screen with the screen list
// (route, first-screen name, permission, drawer entry) and the quick add with
// the POS screen: the category row's add button opens it for the store's
// owner. The shell's installProgramHooks calls installMenu once.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qv {

class PosScreenState;

void installMenu();
void installMenuQuickAdd();

namespace menu {
// What the quick add is opened with from a screen: the selected category
// unless it is "ALL" or "topping_cat", and the food categories without those
// two chips.
std::optional<QString> quickAddPreselection(const QString& selectedCategoryId);
QList<QVariantMap> quickAddCategories(const QList<QVariantMap>& categoryList);
// Whether the signed-in user gets the add button (the catalogue is the
// owner's to change; the server refuses everyone else).
bool mayQuickAdd();
}  // namespace menu

}  // namespace qv
