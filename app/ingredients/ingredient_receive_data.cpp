/*
 * Fills the receive sheet's ingredient and unit lists from the caller's rows or, without any, from
 * IngredientApiService, and settles the preselected ingredient and unit. A load replaces both
 * lists, moves the selection onto the fresh rows and then picks the unit. It ends in changed()
 * after a failure too, as long as the object still exists.
 */
#include "ingredients/ingredient_receive_data.h"

#include <QPointer>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_rules.h"
#include "ingredients/ingredients_log.h"

namespace qv::ingredients {

IngredientReceiveModalState::IngredientReceiveModalState(QList<QVariantMap> given, QList<QVariantMap> givenUnits,
                                                         QObject* parent)
    : QObject(parent) {
  if (!given.isEmpty()) {
    ingredients = std::move(given);
    units = std::move(givenUnits);
    initSelectedUnit();
  }
}

void IngredientReceiveModalState::start() {
  if (ingredients.isEmpty()) startDetached(loadData());
}

QList<QVariantMap> IngredientReceiveModalState::unitsOf(const QVariantMap& ingredient) {
  return ingredients::unitsOf(ingredient);
}

QCoro::Task<> IngredientReceiveModalState::loadData() {
  // The sheet may be destroyed while the request is awaited, so this guard is tested before
  // members are touched again.
  QPointer<IngredientReceiveModalState> self(this);
  ++loads_;
  isLoading = true;
  emit changed();
  try {
    auto job = IngredientApiService::listWithMetadata();
    const IngredientApiService::ListAndMetadata got = co_await std::move(job);
    if (!self) co_return;
    const QList<QVariantMap>& rows = got.ingredients;
    ingredients = rows;
    units = got.units;
    if (!selectedIngredient && !rows.isEmpty()) {
      selectedIngredient = rows.first();
    } else if (selectedIngredient) {
      // The selection is a copy, so the fresh row of the same id replaces it; an id no longer
      // listed keeps the old copy.
      const QString id = read::text(selectedIngredient->value("id"));
      for (const QVariantMap& r : rows)
        if (read::text(r.value("id")) == id) {
          selectedIngredient = r;
          break;
        }
    }
    initSelectedUnit();
  } catch (const std::exception& e) {
    // Not shown: the sheet keeps what it had.
    qCWarning(lcIngredients) << "Error loading ingredients:" << failureText(e);
  }
  if (!self) co_return;
  isLoading = false;
  emit changed();
}

void IngredientReceiveModalState::initSelectedUnit() {
  // Rows given to the constructor come without a selection, so its call ends here and the unit
  // stays unset.
  if (!selectedIngredient) return;
  selectedUnitId = defaultUnitId(*selectedIngredient);
}

}  // namespace qv::ingredients
