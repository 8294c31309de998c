/*
 * Runs the adding of a product from a chooser through an editor to the save on the maker API. The
 * food and retail flows each open their own editor, but both save through saveKeyed, which gives a
 * SaveKeys object postKeyed as its way to send, and both end a success in announceSaved. One
 * SaveKeys object lasts for an editor's opening and its repeated saves, including a retail editor
 * opened again after a failure. The context widget may be destroyed during a wait, so it is held
 * in a QPointer and tested again before it is used for a toast or a dialog.
 */
#include "menu/pos_quick_add_helper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <memory>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "menu/master_editor.h"
#include "menu/add_product_modal.h"
#include "menu/menu_log.h"
#include "ui/colour_scale.h"
#include "menu/quick_add_chooser_sheet.h"
#include "data/pos_data_notifier.h"
#include "net/store_request.h"
#include "session/storage_service.h"
#include "ui/app_toast.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"

namespace qv::menu {

namespace {

// The width of the whole window decides, not that of the widget passed in; without a context the
// answer is false.
bool asSheet(QWidget* context) {
  QWidget* w = context ? context->window() : nullptr;
  return w && w->width() < QuickAddChooserSheet::kSheetBelowWidth;
}

ui::ResponsiveModalOptions editorOptions() {
  ui::ResponsiveModalOptions o;
  o.mobileTopRadius = 24;
  return o;
}

// The loading card while the retail categories load; *shown names it so
// the caller can close it.
QCoro::Task<> showLoading(QPointer<QWidget> context, std::shared_ptr<QPointer<QWidget>> shown) {
  ui::ResponsiveModalOptions o;
  o.barrierDismissible = false;
  o.asDialog = true;
  // The caller's pointer is filled only when the modal builds its card, and being a QPointer it
  // empties itself if the card is destroyed first.
  auto builder = [shown]() -> QWidget* {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("quick_add_loading"));
    card->setFixedSize(120, 120);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#quick_add_loading{background:white;border-radius:24px;}"));
    auto* v = new QVBoxLayout(card);
    v->addWidget(new ui::ProgressRing(40, QColor::fromRgba(ui::scale::kStone800), card), 0, Qt::AlignCenter);
    *shown = card;
    return card;
  };
  auto modal = ui::showResponsiveModal(context, builder, 120, o);
  // This wait lasts until the card is closed, so a caller that has work to do meanwhile must start
  // the task detached.
  co_await std::move(modal);
}

// A saved product: the screens' data refreshed, the caller's step, the toast.
QCoro::Task<> announceSaved(PosQuickAddHelper::OnSaved onSaved, QPointer<QWidget> context, QString text) {
  // The notice goes out ahead of the caller's step, so the screens hear of the product even if
  // that step fails.
  PosDataNotifier::notifyProductsChanged();
  if (onSaved) {
    // The product is already stored by now, so a refresh that throws is logged and the success
    // toast still follows.
    try {
      auto job = onSaved();
      co_await std::move(job);
    } catch (const std::exception& e) {
      qCWarning(lcMenu).noquote() << "[QuickAdd] Refresh after the save failed:" << e.what();
    }
  }
  if (context) ::AppToast::success(context, text);
}

}  // namespace

// Both the status and the body have to agree: a 201, a 200 with a body that is not a JSON object,
// or a success of 1 or "true" all count as failed.
bool PosQuickAddHelper::succeeded(const ApiResponse& response) {
  if (response.statusCode != 200) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(response.rawBody);
  return doc.isObject() && doc.object().value(QStringLiteral("success")).toBool(false) == true &&
         doc.object().value(QStringLiteral("success")).isBool();
}

// A given id of only spaces counts as none and falls back to the stored brand id. The result is
// still empty when that one is blank too.
QCoro::Task<QString> PosQuickAddHelper::storeOf(QString given) {
  QString store = given.trimmed();
  if (store.isEmpty()) {
    auto job = StorageService::getBrandId();
    store = (co_await std::move(job)).trimmed();
  }
  co_return store;
}

// The token is read anew for each request. Nothing is caught here, so a caller has to handle a
// send that throws.
QCoro::Task<ApiResponse> PosQuickAddHelper::request(QByteArray method, QString path, QString store,
                                                    std::optional<QVariantMap> body) {
  auto tokenJob = StorageService::getToken();
  const std::optional<QString> token = co_await std::move(tokenJob);
  auto job = net::send({.method = method,
                        .url = ApiService::baseUrl() + path,
                        .store = store,
                        .token = token,
                        .body = body ? QJsonDocument::fromVariant(*body).toJson(QJsonDocument::Compact) : QByteArray(),
                        .timeoutMs = kRequestTimeoutMs});
  co_return co_await std::move(job);
}

QCoro::Task<std::optional<QString>> PosQuickAddHelper::showChooser(QPointer<QWidget> context) {
  if (!context) co_return std::nullopt;
  const bool sheet = asSheet(context);
  ui::ResponsiveModalOptions o;
  o.mobileTopRadius = 24;
  auto shown = ui::showResponsiveModalAs<QString>(
      context, [sheet] { return new QuickAddChooserSheet(sheet); }, QuickAddChooserSheet::kMaxWidth, o);
  const std::optional<QString> result = co_await std::move(shown);
  // A chooser closed without a choice and an empty choice both come back as none, so callers have
  // one case to test.
  if (!result || result->isEmpty()) co_return std::nullopt;
  co_return result;
}

QCoro::Task<> PosQuickAddHelper::openQuickAddFlow(QString storeId, QPointer<QWidget> context,
                                                  std::optional<QString> preselectedCategoryId,
                                                  QList<QVariantMap> categories, OnSaved onSaved) {
  auto chooser = showChooser(context);
  const std::optional<QString> choice = co_await std::move(chooser);
  // The context is tested again because it may have gone while the chooser was open. A choice
  // other than the two below ends the flow quietly.
  if (!context || !choice) co_return;
  if (*choice == QLatin1String("food")) {
    auto job = openAddFoodModal(storeId, context, preselectedCategoryId, categories, onSaved);
    co_await std::move(job);
  } else if (*choice == QLatin1String("master")) {
    auto job = openAddMasterProductModal(storeId, context, onSaved);
    co_await std::move(job);
  }
}

QCoro::Task<> PosQuickAddHelper::openAddFoodModal(QString storeId, QPointer<QWidget> context,
                                                  std::optional<QString> preselectedCategoryId,
                                                  QList<QVariantMap> categories, OnSaved onSaved) {
  if (!context) co_return;
  // The editor gets copies of the screen's category maps.
  QList<QVariantMap> copies;
  for (const QVariantMap& c : categories) copies << QVariantMap(c);
  // Shared because onCategoryAdded is called after this list is built and adds to it; the
  // callback's copy of the pointer keeps the list alive as long as the callback itself.
  auto known = std::make_shared<QList<QVariantMap>>(copies);
  AddProductModal::Params p;
  p.categories = copies;
  p.brandId = storeId;
  p.preselectedCategoryId = preselectedCategoryId;
  // One set of keys per opening: saving again after a lost answer makes no twin.
  auto keys = std::make_shared<SaveKeys>();
  p.onSave = [storeId, context, onSaved, keys](QVariantMap product) {
    return saveFoodProduct(storeId, context, onSaved, std::move(product), keys);
  };
  // A category made in the editor's category manager reaches the sales
  // screen's category row.
  p.onCategoryAdded = [known](QVariantMap category) {
    const QString id = read::text(category.value("id"));
    // A category whose id is already known is neither added nor announced, so reporting the same
    // new one twice notifies the screens once.
    for (const QVariantMap& c : std::as_const(*known))
      if (read::text(c.value("id")) == id) return;
    *known << category;
    PosDataNotifier::notifyProductsChanged();
  };
  auto shown = AddProductModal::open(context, p);
  co_await std::move(shown);
}

// Sends one attempt under the key it is given. A standard exception is logged and becomes a
// default Answer, so SaveKeys gets an answer to work with rather than an exception.
QCoro::Task<SaveKeys::Answer> PosQuickAddHelper::postKeyed(QString path, QString store, QVariantMap body, QString key) {
  try {
    auto tokenJob = StorageService::getToken();
    const std::optional<QString> token = co_await std::move(tokenJob);
    auto job = net::send({.method = "POST",
                          .url = ApiService::baseUrl() + path,
                          .store = store,
                          .token = token,
                          .body = QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact),
                          .timeoutMs = kRequestTimeoutMs,
                          .extra = {{QByteArrayLiteral("Idempotency-Key"), key.toUtf8()}}});
    const ApiResponse response = co_await std::move(job);
    // The body's verdict is passed on beside the status, as a 200 alone does not mean the product
    // was stored.
    const bool ok = succeeded(response);
    if (!ok) qCWarning(lcMenu).noquote() << "[QuickAdd] Saving to" << path << "answered" << response.statusCode;
    // Each step of this chain yields an empty value when its part is missing, so a body that is
    // not JSON or has no data gives an empty map.
    co_return SaveKeys::Answer{
        SaveKeys::outcomeOf(response.statusCode, ok),
        QJsonDocument::fromJson(response.rawBody).object().value(QStringLiteral("data")).toObject().toVariantMap()};
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[QuickAdd] Saving to" << path << "failed:" << e.what();
    co_return SaveKeys::Answer{};
  }
}

QCoro::Task<bool> PosQuickAddHelper::saveKeyed(QString path, QString store, QVariantMap product,
                                               std::shared_ptr<SaveKeys> keys) {
  // Keys made here last for this call only; a caller that wants a repeated save tied to an earlier
  // one must pass the same object both times.
  if (!keys) keys = std::make_shared<SaveKeys>();
  // SaveKeys chooses the body and key of each send; path and store are copied in, so the function
  // does not depend on this call's parameters.
  SaveKeys::Send post = [path, store](QVariantMap body, QString key) {
    return postKeyed(path, store, std::move(body), std::move(key));
  };
  auto saving = keys->save(product, post);
  const SaveKeys::Answer answer = co_await std::move(saving);
  co_return answer.outcome == SaveKeys::Outcome::Saved;
}

QCoro::Task<bool> PosQuickAddHelper::saveFoodProduct(QString storeId, QPointer<QWidget> context, OnSaved onSaved,
                                                     QVariantMap product, std::shared_ptr<SaveKeys> keys) {
  // The store is settled at the moment of saving, so the editor can open with an empty store id
  // and still save to the stored one.
  auto storeJob = storeOf(storeId);
  const QString store = co_await std::move(storeJob);
  // This has to come before saveKeyed, because both the keys and the request work from the map
  // handed over there.
  product.remove(QStringLiteral("display_order"));
  auto saving = saveKeyed(QStringLiteral("/products"), store, product, keys);
  // The result goes back to the editor through onSave: false after the error toast, true only once
  // the caller's refresh has finished.
  if (!co_await std::move(saving)) {
    if (context) ::AppToast::error(context, QStringLiteral("บันทึกข้อมูลเมนูไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"));
    co_return false;
  }
  auto saved = announceSaved(onSaved, context, QStringLiteral("เพิ่มเมนูอาหารเรียบร้อย!"));
  co_await std::move(saved);
  co_return true;
}

QCoro::Task<> PosQuickAddHelper::openAddMasterProductModal(QString storeId, QPointer<QWidget> context, OnSaved onSaved,
                                                           std::optional<MasterFields> filled) {
  auto storeJob = storeOf(storeId);
  const QString store = co_await std::move(storeJob);
  // A spinner on a white card that a tap outside does not close.
  auto loading = std::make_shared<QPointer<QWidget>>();
  // Detached because showLoading ends only when its card closes, and the card is closed further
  // down; waiting for it here would never reach the request.
  if (context) startDetached(showLoading(context, loading));
  QList<QVariantMap> categories;
  try {
    // A failed or refused load does not end the flow: the list stays empty and the editor opens
    // without categories.
    auto job = request(QByteArrayLiteral("GET"), QStringLiteral("/master-products"), store, std::nullopt);
    const ApiResponse response = co_await std::move(job);
    if (succeeded(response)) {
      const QJsonValue list = QJsonDocument::fromJson(response.rawBody).object().value(QStringLiteral("categories"));
      // Entries that are not JSON objects are dropped, so the editor receives maps only.
      for (const QVariant& c : list.toArray().toVariantList())
        if (c.typeId() == QMetaType::QVariantMap) categories << c.toMap();
    }
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[QuickAdd] Loading the retail categories failed:" << e.what();
  }
  // Reached after a load that worked, was refused or threw, so the card does not stay up. The
  // pointer is empty if no card was built or it has already gone.
  if (*loading) ui::ResponsiveModal::finish(*loading);
  if (!context) co_return;
  // A new set of keys starts with each opening from here; the reopening after a failed save passes
  // on the old set instead.
  auto editor = showMasterEditor(store, context, onSaved, categories, filled, std::make_shared<SaveKeys>());
  co_await std::move(editor);
}

// Serves both the first opening and the return after a failed save. In the second case filled
// holds what was typed and keys is the set of the failed attempt, so the next save continues from
// it.
QCoro::Task<> PosQuickAddHelper::showMasterEditor(QString store, QPointer<QWidget> context, OnSaved onSaved,
                                                  QList<QVariantMap> categories, std::optional<MasterFields> filled,
                                                  std::shared_ptr<SaveKeys> keys) {
  // The editor is retail's, registered when retail loads.
  if (!context || !hasMasterEditor()) co_return;
  MasterEditorParams p;
  p.brandId = store;
  p.categories = categories;
  p.filled = filled;
  // The editor closes itself as it hands the map over; the save runs on.
  p.onSave = [store, context, onSaved, categories, keys](QVariantMap product) {
    // The editor gets no result back from this callback, so the outcome reaches the user through
    // the toasts and, after a failure, the editor shown again.
    startDetached(saveMasterProduct(store, context, onSaved, std::move(product), categories, keys));
  };
  // A tap beside it does nothing; its close button, Escape and the back key
  // ask when something typed would be lost.
  ui::ResponsiveModalOptions o = editorOptions();
  o.barrierDismissible = false;
  // The builder holds its own copy of the parameters, callback included, so it does not refer to
  // this function's locals.
  auto shown = ui::showResponsiveModal(
      context, [p] { return buildMasterEditor(p); }, kEditorMaxWidth, o);
  co_await std::move(shown);
}

// Saves the retail product and, on failure, goes back to showMasterEditor, whose onSave leads here
// again; the loop ends with a success, an editor closed without saving, or a context that has
// gone. The store id is used as given, because openAddMasterProductModal has already settled it.
QCoro::Task<> PosQuickAddHelper::saveMasterProduct(QString storeId, QPointer<QWidget> context, OnSaved onSaved,
                                                   QVariantMap product, QList<QVariantMap> categories,
                                                   std::shared_ptr<SaveKeys> keys) {
  if (!keys) keys = std::make_shared<SaveKeys>();
  const QString store = storeId;
  auto saving = saveKeyed(QStringLiteral("/master-products"), store, product, keys);
  // With the context gone there is nowhere to show the toast or the editor, so a failed save ends
  // here; a successful one still notifies the screens below.
  if (!co_await std::move(saving)) {
    if (!context) co_return;
    ::AppToast::error(context, QStringLiteral("บันทึกสินค้าไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"));
    // The editor closed as it handed the product over: it opens again with
    // what was typed.
    auto again = showMasterEditor(store, context, onSaved, categories, masterFieldsOf(product), keys);
    co_await std::move(again);
    co_return;
  }
  auto saved = announceSaved(onSaved, context, QStringLiteral("เพิ่มสินค้าหลักเรียบร้อยแล้ว!"));
  co_await std::move(saved);
}

}  // namespace qv::menu
