/*
 * Keeps one process-wide builder in a function-local static; a later registration replaces the
 * earlier one, and reads return a reference to it.
 */
#include "menu/product_recipe_slot.h"

namespace qv::menu {

namespace {
ProductRecipeBuilder& slot() {
  static ProductRecipeBuilder builder;
  return builder;
}
}  // namespace

void registerProductRecipeScreen(ProductRecipeBuilder builder) { slot() = std::move(builder); }

const ProductRecipeBuilder& productRecipeScreenBuilder() { return slot(); }

}  // namespace qv::menu
