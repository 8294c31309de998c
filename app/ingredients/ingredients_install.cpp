/*
 * Connects the ingredients code to two hooks that the rest of the program calls: a starter that
 * flushes the OCR report queue, and a factory that wraps the recipe editor for the product editor.
 * Installing only hands over the two functions; the flush and the screen start when they are
 * called.
 */
#include "ingredients/ingredients_install.h"

#include <QPointer>

#include "core/start_detached.h"
#include "ingredients/ocr_analytics_service.h"
#include "ingredients/widgets/product_recipe_screen.h"
#include "session/shell_services.h"
#include "menu/product_recipe_slot.h"

namespace qv {

namespace {
class RecipeEmbed : public menu::ProductRecipeEmbed {
 public:
  RecipeEmbed(QString productId, QStringList variants, QWidget* parent)
      : screen_(new ingredients::ProductRecipeScreen(std::move(productId), std::move(variants), parent)) {}
  QWidget* widget() override { return screen_; }
  bool isDirty() const override { return screen_ && screen_->state()->isDirty; }
  QCoro::Task<bool> handleBack() override {
    if (!screen_) return leave();
    return screen_->handleBack();
  }

 private:
  static QCoro::Task<bool> leave() { co_return true; }
  // The screen is built with a Qt parent that may delete it first. The pointer then turns null,
  // isDirty() answers false and handleBack() lets the user leave.
  QPointer<ingredients::ProductRecipeScreen> screen_;
};
}  // namespace

void installIngredients() {
  featureStarters().ocrAnalyticsInitializeAndFlush = [] {
    startDetached(ingredients::OcrAnalyticsService::instance().initializeAndFlush());
  };
  menu::registerProductRecipeScreen([](QString productId, QStringList variants, QWidget* parent) {
    return std::unique_ptr<menu::ProductRecipeEmbed>(
        new RecipeEmbed(std::move(productId), std::move(variants), parent));
  });
}

}  // namespace qv
