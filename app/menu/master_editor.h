// The retail product editor as the food side knows it: its arguments and
// the hook that makes it. The editor lives with the retail goods
// (retail/widgets/add_master_product_modal), whose install registers it
// here, so the quick add from the POS opens it without this folder
// depending on retail.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "menu/product_form_rules.h"

class QWidget;

namespace qv::menu {

struct MasterEditorParams {
  QString brandId;
  QList<QVariantMap> categories;
  // The product being edited; none for a new one.
  std::optional<QVariantMap> product;
  std::function<void(QVariantMap product)> onSave;
  // Only for an existing product.
  std::function<void()> onDelete;
  std::optional<QString> preselectedCategoryId;
  // The category manager changed the list: the caller's list takes it.
  std::function<void(QList<QVariantMap>)> onCategoriesChanged;
  std::optional<MasterFields> filled;
};

using MasterEditorBuilder = std::function<QWidget*(MasterEditorParams)>;
void setMasterEditorBuilder(MasterEditorBuilder build);
// Whether one is registered, and the editor for the arguments.
bool hasMasterEditor();
QWidget* buildMasterEditor(MasterEditorParams params);

}  // namespace qv::menu
