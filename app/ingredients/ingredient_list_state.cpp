/*
 * Loads the ingredient list with its categories and units, and uploads pictures into the store's
 * folder. The three lists come from one joined request and are replaced together, while
 * loadNumber_ decides which of several running loads may write. The store id is read separately by
 * loadBrandId(), and an upload reads it again when it is still missing.
 */
#include "ingredients/ingredient_list_state.h"

#include <QPointer>

#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredients_log.h"
#include "menu/group_editor_rules.h"
#include "menu/product_editor_api.h"
#include "session/storage_service.h"

namespace qv::ingredients {

QCoro::Task<> IngredientListScreenState::load() {
  QPointer<IngredientListScreenState> self(this);
  const int number = ++loadNumber_;
  isLoading = true;
  errorMessage.reset();
  emit changed();
  try {
    auto job = IngredientApiService::listWithMetadata(searchText);
    const IngredientApiService::ListAndMetadata got = co_await std::move(job);
    if (!self || number != loadNumber_) co_return;
    ingredients = got.ingredients;
    categories = got.categories;
    units = got.units;
  } catch (const std::exception& e) {
    // An overtaken load's failure is dropped as well; isLoading then belongs to the newer load.
    if (!self || number != loadNumber_) co_return;
    errorMessage = failureText(e);
  }
  isLoading = false;
  emit changed();
}

QCoro::Task<> IngredientListScreenState::loadBrandId() {
  QPointer<IngredientListScreenState> self(this);
  try {
    auto job = StorageService::getBrandId();
    const QString id = co_await std::move(job);
    if (self) brandId = id.trimmed();
  } catch (const std::exception& e) {
    // Only logged: brandId stays as it was.
    qCWarning(lcIngredients) << "Could not read the store id:" << e.what();
  }
}

QCoro::Task<std::optional<QString>> IngredientListScreenState::uploadProcessedImage(QByteArray bytes, QString fileName,
                                                                                    QString mediaType) {
  // Copied before the first wait; no member is touched after it, so the upload needs no QPointer.
  QString folder = brandId.value_or(QString());
  try {
    if (folder.isEmpty()) {
      auto job = StorageService::getBrandId();
      const QString id = co_await std::move(job);
      folder = id.trimmed();
    }
    auto up = menu::ProductEditorApi::uploadPicture(folder, bytes, fileName, mediaType);
    const menu::UploadAnswer answer = co_await std::move(up);
    // Any other answer, or an empty address, ends as none.
    if (answer.kind == menu::UploadAnswer::Kind::Picture && !answer.value.isEmpty()) co_return answer.value;
    qCWarning(lcIngredients) << "Upload server error status:" << answer.status;
  } catch (const std::exception& e) {
    qCWarning(lcIngredients) << "Upload error:" << e.what();
  }
  co_return std::nullopt;
}

}  // namespace qv::ingredients
