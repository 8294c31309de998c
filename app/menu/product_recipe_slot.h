// Where the product editor's recipe view gets its recipe editor: the
// ingredients feature registers a builder here. Without one the editor shows
// neither the recipe card nor its hint.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QWidget;

namespace qv::menu {

// The recipe editor as the product editor embeds it.
class ProductRecipeEmbed {
 public:
  virtual ~ProductRecipeEmbed() = default;
  virtual QWidget* widget() = 0;
  // Unsaved recipe lines.
  virtual bool isDirty() const = 0;
  // Whether the recipe view may be left (false keeps it open).
  virtual QCoro::Task<bool> handleBack() = 0;
};

// product id, the offered price variants ("normal", then "special" and
// "jumbo" when priced above 0), the parent of the widget.
using ProductRecipeBuilder = std::function<std::unique_ptr<ProductRecipeEmbed>(
    QString productId, QStringList availableVariants, QWidget* parent)>;

void registerProductRecipeScreen(ProductRecipeBuilder builder);
// Empty while none is registered.
const ProductRecipeBuilder& productRecipeScreenBuilder();

}  // namespace qv::menu
