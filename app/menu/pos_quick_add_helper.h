// Adding a product from the sales screen without leaving it: a chooser, then
// the food editor or the retail editor; the product goes to the maker API
// and, once saved, the screen's data are refreshed. The flow keeps no state
// between runs; each step checks that the screen still exists.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "menu/product_form_rules.h"
#include "menu/save_keys.h"
#include "net/api_service.h"

namespace qv::menu {

class PosQuickAddHelper {
 public:
  PosQuickAddHelper() = delete;

  using OnSaved = std::function<QCoro::Task<>()>;
  // The requests have no time-out of their own; this is where the
  // transport gives up.
  static constexpr int kRequestTimeoutMs = 60000;
  static constexpr double kEditorMaxWidth = 860;

  static QCoro::Task<> openQuickAddFlow(QString storeId, QPointer<QWidget> context,
                                        std::optional<QString> preselectedCategoryId, QList<QVariantMap> categories,
                                        OnSaved onSaved);
  static QCoro::Task<> openAddFoodModal(QString storeId, QPointer<QWidget> context,
                                        std::optional<QString> preselectedCategoryId, QList<QVariantMap> categories,
                                        OnSaved onSaved);
  // filled: what a failed save typed, to open the editor with.
  static QCoro::Task<> openAddMasterProductModal(QString storeId, QPointer<QWidget> context, OnSaved onSaved,
                                                 std::optional<MasterFields> filled = std::nullopt);
  // keys: those of the editor's opening, so a save sent again after a lost
  // answer makes no second product (none: this save alone).
  static QCoro::Task<bool> saveFoodProduct(QString storeId, QPointer<QWidget> context, OnSaved onSaved,
                                           QVariantMap product, std::shared_ptr<SaveKeys> keys = nullptr);
  // A failed save opens the retail editor again with the product's fields
  // (and the categories it was opened with), so nothing typed is lost; the
  // editor opened again saves under the same keys.
  static QCoro::Task<> saveMasterProduct(QString storeId, QPointer<QWidget> context, OnSaved onSaved,
                                         QVariantMap product, QList<QVariantMap> categories = {},
                                         std::shared_ptr<SaveKeys> keys = nullptr);

  // HTTP 200 and a JSON object whose "success" is true.
  static bool succeeded(const ApiResponse& response);
  // The chooser's result: "food", "master", or none when closed.
  static QCoro::Task<std::optional<QString>> showChooser(QPointer<QWidget> context);

 private:
  static QCoro::Task<ApiResponse> request(QByteArray method, QString path, QString store,
                                          std::optional<QVariantMap> body);
  static QCoro::Task<QString> storeOf(QString given);
  static QCoro::Task<> showMasterEditor(QString store, QPointer<QWidget> context, OnSaved onSaved,
                                        QList<QVariantMap> categories, std::optional<MasterFields> filled,
                                        std::shared_ptr<SaveKeys> keys);
  // POST of one body under its key; the answer as the keys read it.
  static QCoro::Task<SaveKeys::Answer> postKeyed(QString path, QString store, QVariantMap body, QString key);
  // The product posted under the key the keys hold for its body (a body
  // sent again after a lost answer goes under the same key); whether it
  // was saved.
  static QCoro::Task<bool> saveKeyed(QString path, QString store, QVariantMap product, std::shared_ptr<SaveKeys> keys);
};

}  // namespace qv::menu
