/*
 * Holds a working copy of the category list and carries changes to it on to the server, the
 * device's store and the caller. Add, rename and delete ask through the dialog's callbacks; a real
 * brand's change then goes through sendChange and is applied once accepted, any other brand's is
 * applied at once. Ordering runs the other way: the list changes first, is stored and reported,
 * and then one send loop carries the newest order. The coroutines hold a shared pointer to the
 * object, so they can finish after detach(), which silences the dialog's side but leaves the
 * caller's callbacks working.
 */
#include "menu/manage_categories_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <utility>

#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/pos_store.h"
#include "menu/menu_log.h"
#include "data/pos_data_notifier.h"
#include "net/api_answer.h"
#include "net/store_request.h"
#include "session/storage_service.h"

namespace qv::menu {

namespace {

QString quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

QString nameOf(const QVariantMap& c) { return read::text(c.value("name")); }

// A body that is not a JSON object gives an empty one, so the lookups that follow find nothing
// instead of failing.
QJsonObject bodyObject(const ApiResponse& r) { return QJsonDocument::fromJson(r.rawBody).object(); }

// "success" false refuses; absent or anything else does not.
bool notRefused(const ApiResponse& r) {
  const QJsonValue v = bodyObject(r).value(QStringLiteral("success"));
  return !(v.isBool() && !v.toBool());
}

}  // namespace

ManageCategoriesModalState::ManageCategoriesModalState(Params params) : params_(std::move(params)) {
  // Copies of the given maps, the first of each id; maps without an id are
  // not taken.
  QSet<QString> seen;
  for (const QVariantMap& c : params_.categories) {
    const QString id = read::text(c.value("id"));
    if (id.isEmpty() || seen.contains(id)) continue;
    seen.insert(id);
    categoriesList_ << QVariantMap(c);
  }
  // Taken as given, without checking that a listed category has this id.
  selectedCategoryId_ = params_.selectedCategoryId;
}

// The object has to be owned by a shared_ptr: the coroutines call shared_from_this(), which throws
// std::bad_weak_ptr otherwise.
std::shared_ptr<ManageCategoriesModalState> ManageCategoriesModalState::create(Params params) {
  return std::make_shared<ManageCategoriesModalState>(std::move(params));
}

// Clearing ui_ also releases whatever the dialog's callbacks captured. The callbacks in params_
// stay, so a change still under way can report its result.
void ManageCategoriesModalState::detach() {
  attached_ = false;
  ui_ = {};
}

// Decides whether a change goes to the server or stays in the list. The pattern is anchored at
// both ends, so 32 hex digits without hyphens do not pass.
bool ManageCategoriesModalState::isRealBrand(const QString& brandId) {
  static const QRegularExpression kUuid(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  const QString b = brandId.trimmed();
  return !b.isEmpty() && b != kNewBrandSetup && !b.startsWith(QLatin1String("test_")) && kUuid.match(b).hasMatch();
}

// Adding, renaming and reordering all POST to this one address and differ in the body: a rename
// carries an "id", a reorder an "action". Deleting uses it with the DELETE method and a query.
QString ManageCategoriesModalState::endpoint() const {
  return ApiService::baseUrl() +
         (params_.isMaster ? QStringLiteral("/master-categories") : QStringLiteral("/categories"));
}

QList<QVariantMap> ManageCategoriesModalState::filteredCategories() const {
  const QString q = searchQuery_.trimmed().toLower();
  if (q.isEmpty()) return categoriesList_;
  QList<QVariantMap> out;
  for (const QVariantMap& c : categoriesList_)
    if (nameOf(c).toLower().contains(q)) out << c;
  return out;
}

void ManageCategoriesModalState::setSearchQuery(const QString& q) {
  searchQuery_ = q;
  Q_EMIT changed();
}

void ManageCategoriesModalState::setReorderMode(bool on) {
  isReorderMode_ = on;
  // moveRow() takes positions in the whole list; with a filter on, the visible rows would have
  // other positions and the wrong category would move.
  if (on) searchQuery_.clear();
  Q_EMIT changed();
}

void ManageCategoriesModalState::finishReorder() {
  setReorderMode(false);
  // With an order still being stored or sent, the outcome is not known yet, so the toast is left
  // to runReorderSends(), which reads the flag when its loop ends.
  if (reorderSaveBusy()) {
    toastWhenAccepted_ = true;
    return;
  }
  // A refusal or the offline note was just shown for the last order.
  if (lastReorder_ == ReorderOutcome::None || lastReorder_ == ReorderOutcome::Accepted)
    toast(Toast::Success, kReorderDone);
}

void ManageCategoriesModalState::pick(const QVariantMap& category) {
  const QString id = read::text(category.value("id"));
  selectedCategoryId_ = id;
  if (params_.onSelectedCategoryChanged) params_.onSelectedCategoryChanged(id);
  toast(Toast::Success, QStringLiteral("เลือกหมวดหมู่ ") + quoted(nameOf(category)) + QStringLiteral(" เรียบร้อยแล้ว"));
  // Closing comes last, because a toast after detach() would be dropped.
  if (ui_.close) ui_.close();
}

void ManageCategoriesModalState::moveRow(int from, int to) {
  if (from < 0 || from >= categoriesList_.size()) return;
  // Taking the row out shifts the later ones down by one. In A B C D, dragging A from 0 to 3
  // becomes an insert at 2 and gives B C A D.
  if (from < to) --to;
  // Keeps a target outside the list usable: below 0 becomes the first place, past the end the
  // last.
  to = qBound(0, to, int(categoriesList_.size()) - 1);
  categoriesList_.insert(to, categoriesList_.takeAt(from));
  Q_EMIT changed();
  // Nothing awaits this task; it keeps the object alive by its own shared pointer. Each drop
  // starts one, so several can overlap.
  startDetached(saveNewSortOrder());
}

// The flag also blocks the three prompts from starting a second change. It is updated even after
// detach(); only the signal is held back.
void ManageCategoriesModalState::setSaving(bool saving) {
  isSaving_ = saving;
  if (attached_) Q_EMIT changed();
}

void ManageCategoriesModalState::toast(Toast kind, const QString& message) {
  if (attached_ && ui_.toast) ui_.toast(kind, message);
}

// Hands over the whole list, not the difference, and does not look at attached_, so the caller
// also learns of changes that finish after the dialog closed.
void ManageCategoriesModalState::report() {
  if (params_.onCategoriesChanged) params_.onCategoriesChanged(categoriesList_);
}

// Ids are compared as text, so a number and its string form match. Look the position up again
// after a wait instead of keeping it: a row can be dragged meanwhile.
int ManageCategoriesModalState::indexOf(const QString& id) const {
  for (int i = 0; i < categoriesList_.size(); ++i)
    if (read::text(categoriesList_[i].value("id")) == id) return i;
  return -1;
}

bool ManageCategoriesModalState::addOrRenameAccepted(const ApiResponse& r) {
  return (r.statusCode == 200 || r.statusCode == 201) && notRefused(r);
}

// Stricter than adding and renaming: a 201 is not taken as a deletion.
bool ManageCategoriesModalState::deleteAccepted(const ApiResponse& r) { return r.statusCode == 200 && notRefused(r); }

// A 200 with an empty body or a JSON array counts as accepted, but an object must say "success"
// true; one without that key is a refusal, unlike for the other changes.
bool ManageCategoriesModalState::reorderAccepted(const ApiResponse& r) {
  if (r.statusCode != 200) return false;
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
  if (!doc.isObject()) return true;
  const QJsonValue v = doc.object().value(QStringLiteral("success"));
  return v.isBool() && v.toBool();
}

QString ManageCategoriesModalState::errorText(const ApiResponse& r, const QString& fallback) {
  return api::answerErrorMessageOr(bodyObject(r), fallback);
}

// The arguments are taken by value because the coroutine goes on after its caller's expressions
// are gone. Exceptions are not caught here; sendChange() and runReorderSends() handle them.
QCoro::Task<ApiResponse> ManageCategoriesModalState::send(QByteArray method, QString url, QVariantMap body,
                                                          int timeoutMs) {
  // Taken before the wait: the dialog may be gone when the token comes.
  const QString brand = params_.brandId;
  auto tokenJob = StorageService::getToken();
  const std::optional<QString> token = co_await std::move(tokenJob);
  auto job = net::send({.method = method,
                        .url = url,
                        .store = brand,
                        .token = token,
                        .body = QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact),
                        .timeoutMs = timeoutMs});
  co_return co_await std::move(job);
}

QCoro::Task<> ManageCategoriesModalState::sendChange(const char* what, QByteArray method, QString url, QVariantMap body,
                                                     QString failed, bool (*acceptedBy)(const ApiResponse&),
                                                     std::function<QCoro::Task<>(const ApiResponse&)> accepted) {
  // Keeps the object alive across the waits below, even if the dialog lets go of it.
  auto self = shared_from_this();
  setSaving(true);
  bool ok = false;
  try {
    auto job = send(method, url, body, kRequestTimeoutMs);
    const ApiResponse r = co_await std::move(job);
    // Set before the change is applied: if applying it throws, the error is logged, but the user
    // is not told that a change the server took has failed.
    ok = acceptedBy(r);
    if (ok) {
      // The accepted parameter lives in this coroutine's frame, so the lambda and its captures
      // outlast the wait on the task it returns.
      auto applying = accepted(r);
      co_await std::move(applying);
    } else {
      qCWarning(lcMenu).noquote() << "[Categories]" << what << "answered" << r.statusCode << errorText(r, failed);
    }
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Categories]" << what << "failed:" << e.what();
  }
  if (!ok) toast(Toast::Error, failed);
  // Reached after a success, a refusal and a caught exception alike, so the dialog does not stay
  // busy. While attached it also emits changed(), which redraws the list after the accepted step.
  setSaving(false);
}

// Errors end here on purpose of the order of events: the server or the list already has the
// change, so the caller carries on as if the write had worked.
QCoro::Task<> ManageCategoriesModalState::keepOnDevice(std::function<QCoro::Task<>(PosStore&)> write,
                                                       const char* failure) {
  // The retail goods' categories have no copy on this device.
  if (params_.isMaster) co_return;
  try {
    // A local of the coroutine, so the store exists until the awaited write has ended.
    PosStore store(DatabaseHelper::instance());
    auto writing = write(store);
    co_await std::move(writing);
  } catch (const std::exception& e) {
    qCWarning(lcMenu).noquote() << "[Categories]" << failure << e.what();
  }
}

QCoro::Task<> ManageCategoriesModalState::promptAddCategory() {
  auto self = shared_from_this();
  if (!ui_.askName || isSaving_) co_return;
  auto ask = ui_.askName(QStringLiteral("เพิ่มหมวดหมู่ใหม่"), QStringLiteral("ชื่อหมวดหมู่ เช่น ข้าว, เมนูทานเล่น"), {});
  const std::optional<QString> name = co_await std::move(ask);
  // The attached_ test has to follow the wait, since the dialog can close while the prompt is
  // open.
  if (!name || name->isEmpty() || !attached_) co_return;
  const QString done = QStringLiteral("เพิ่มหมวดหมู่ ") + quoted(*name) + QStringLiteral(" เรียบร้อยแล้ว");
  // Positions count from 0, so the size is the next free place at the end: with three categories
  // the new one gets 3.
  const qint64 order = categoriesList_.size();
  // Without a real brand there is no server to give an id, so one is made here and the change
  // stays in the list and with the caller.
  if (!isRealBrand()) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    categoriesList_ << QVariantMap{{"id", id}, {"brand_id", params_.brandId}, {"name", *name}, {"sort_order", order}};
    selectedCategoryId_ = id;
    report();
    if (params_.onSelectedCategoryChanged) params_.onSelectedCategoryChanged(id);
    toast(Toast::Success, done);
    Q_EMIT changed();
    co_return;
  }
  const QVariantMap body{{"brand_id", params_.brandId}, {"name", *name}, {"sort_order", order}};
  // Capturing by reference works because this coroutine awaits sendChange() to its end, so the
  // locals named here are still there when the answer comes.
  const auto accepted = [&](const ApiResponse& r) -> QCoro::Task<> {
    const QJsonObject o = bodyObject(r);
    const QJsonValue made =
        o.contains(QStringLiteral("data")) ? o.value(QStringLiteral("data")) : o.value(QStringLiteral("category"));
    const QVariantMap category = made.toObject().toVariantMap();
    const QString id = read::text(category.value("id"));
    if (id.isEmpty()) co_return;
    // A name the store already has is answered with that category.
    const int known = indexOf(id);
    // Replacing the entry in place keeps ids unique in the list; appending it would show the
    // category twice.
    if (known >= 0)
      categoriesList_[known] = category;
    else
      categoriesList_ << category;
    selectedCategoryId_ = id;
    auto keeping = keepOnDevice(
        [&](PosStore& store) {
          return store.insertCategory(params_.brandId, id, nameOf(category),
                                      read::integerOr(category.value("sort_order"), 0));
        },
        "The new category was not stored on this device:");
    co_await std::move(keeping);
    // The caller is told after the device write has ended, whether or not it succeeded. There is
    // no changed() here, as sendChange() emits it when it clears the busy flag.
    report();
    if (params_.onSelectedCategoryChanged) params_.onSelectedCategoryChanged(id);
    toast(Toast::Success, done);
  };
  auto sending =
      sendChange("Adding", QByteArrayLiteral("POST"), endpoint(), body, kAddFailed, addOrRenameAccepted, accepted);
  co_await std::move(sending);
}

// The category is a copy, so its id and old name hold while the prompt is open, whatever happens
// to the row. An unchanged name ends without a request.
QCoro::Task<> ManageCategoriesModalState::promptEditCategory(QVariantMap category) {
  auto self = shared_from_this();
  if (!ui_.askName || isSaving_) co_return;
  const QString id = read::text(category.value("id"));
  const QString current = nameOf(category);
  auto ask = ui_.askName(QStringLiteral("แก้ไขชื่อหมวดหมู่"), QStringLiteral("ชื่อหมวดหมู่ใหม่"), current);
  const std::optional<QString> name = co_await std::move(ask);
  if (!name || name->isEmpty() || *name == current || !attached_) co_return;
  // Shared by the local and the server path. If the renamed category is the selected one, the
  // selection is reported again although its id is the same, so the caller can pick up the new
  // name.
  const auto apply = [this, &id, &name] {
    const int i = indexOf(id);
    if (i >= 0) categoriesList_[i].insert(QStringLiteral("name"), *name);
    report();
    if (selectedCategoryId_ && *selectedCategoryId_ == id && params_.onSelectedCategoryChanged)
      params_.onSelectedCategoryChanged(selectedCategoryId_);
  };
  if (!isRealBrand()) {
    apply();
    toast(Toast::Success, QStringLiteral("แก้ไขหมวดหมู่เรียบร้อยแล้ว"));
    Q_EMIT changed();
    co_return;
  }
  const QVariantMap body{{"id", id}, {"brand_id", params_.brandId}, {"name", *name}};
  auto sending = sendChange(
      "Renaming", QByteArrayLiteral("POST"), endpoint(), body, kRenameFailed, addOrRenameAccepted,
      [&](const ApiResponse&) -> QCoro::Task<> {
        // The device copy is written first and the list changes afterwards; a failed write is
        // logged and does not stop apply().
        auto keeping = keepOnDevice([&](PosStore& store) { return store.renameCategory(params_.brandId, id, *name); },
                                    "The new name was not stored on this device:");
        co_await std::move(keeping);
        apply();
        toast(Toast::Success, QStringLiteral("แก้ไขชื่อเป็น ") + quoted(*name) + QStringLiteral(" สำเร็จ"));
      });
  co_await std::move(sending);
}

QCoro::Task<> ManageCategoriesModalState::confirmDeleteCategory(QVariantMap category) {
  auto self = shared_from_this();
  if (!ui_.confirmDelete || isSaving_) co_return;
  const QString id = read::text(category.value("id"));
  const QString name = nameOf(category);
  auto ask = ui_.confirmDelete(name);
  const bool yes = co_await std::move(ask);
  if (!yes || !attached_) co_return;
  const auto apply = [this, &id] {
    const int i = indexOf(id);
    if (i >= 0) categoriesList_.removeAt(i);
    // The row must be gone by now, or the fallback could choose the deleted category itself. With
    // A, B and C listed and B selected, deleting B selects A; deleting the last one leaves no
    // selection.
    if (selectedCategoryId_ && *selectedCategoryId_ == id)
      selectedCategoryId_ =
          categoriesList_.isEmpty() ? std::nullopt : std::optional<QString>(read::text(categoriesList_[0].value("id")));
    if (params_.onCategoryDeleted) params_.onCategoryDeleted(id);
    // The caller hears of the deletion, then the new list, then the selection, so the selected id
    // arrives after the list it belongs to.
    report();
    if (params_.onSelectedCategoryChanged) params_.onSelectedCategoryChanged(selectedCategoryId_);
  };
  if (!isRealBrand()) {
    apply();
    toast(Toast::Success, QStringLiteral("ลบหมวดหมู่เรียบร้อยแล้ว"));
    Q_EMIT changed();
    co_return;
  }
  // The id and the brand go both in the query and in the body. QUrlQuery and the fully encoded
  // form keep special characters in them from breaking the address.
  QUrl url(endpoint());
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("id"), id);
  query.addQueryItem(QStringLiteral("brand_id"), params_.brandId);
  url.setQuery(query);
  const QVariantMap body{{"id", id}, {"brand_id", params_.brandId}};
  auto sending = sendChange(
      "Deleting", QByteArrayLiteral("DELETE"), url.toString(QUrl::FullyEncoded), body, kDeleteFailed, deleteAccepted,
      [&](const ApiResponse&) -> QCoro::Task<> {
        auto keeping = keepOnDevice([&](PosStore& store) { return store.deleteCategory(params_.brandId, id); },
                                    "The deleted category stays on this device:");
        co_await std::move(keeping);
        apply();
        toast(Toast::Success, QStringLiteral("ลบหมวดหมู่ ") + quoted(name) + QStringLiteral(" เรียบร้อยแล้ว"));
      });
  co_await std::move(sending);
}

QCoro::Task<> ManageCategoriesModalState::saveNewSortOrder() {
  auto self = shared_from_this();
  // On its way from the drop on, while this device stores it first.
  if (isRealBrand()) reorderWaiting_ = true;
  // The order as it stands at this drop, gathered before the wait. It lives in this frame, so the
  // lambda below can refer to it.
  PosStore::SortOrders orders;
  for (int i = 0; i < categoriesList_.size(); ++i) {
    // Each row's sort_order is made equal to its position, so the reported list agrees with what
    // is stored and sent. Rows without an id are renumbered but not written.
    categoriesList_[i].insert(QStringLiteral("sort_order"), i);
    const QString id = read::text(categoriesList_[i].value("id"));
    if (id.isEmpty()) continue;
    orders.append({id, qint64(i)});
  }
  // A failed write leaves the order in the dialog and at the caller; the
  // next save writes the whole order again.
  auto keeping = keepOnDevice([&](PosStore& store) { return store.saveCategorySortOrders(orders); },
                              "The order was not stored on this device:");
  co_await std::move(keeping);
  report();
  PosDataNotifier::notifyProductsChanged();
  // One send at a time, each with the whole order as it is when it goes: a
  // drop during a send is carried by the next one.
  if (!reorderWaiting_ || reorderRunning_) co_return;
  // Two more drops during a send only set the waiting flag and return here; the running loop then
  // sends once more, with the order of the last drop.
  auto run = runReorderSends();
  co_await std::move(run);
}

QCoro::Task<> ManageCategoriesModalState::runReorderSends() {
  auto self = shared_from_this();
  reorderRunning_ = true;
  while (reorderWaiting_) {
    // Cleared before the list is read and the wait begins: a drop during the send sets it again
    // and earns another round. Clearing it afterwards would lose that drop.
    reorderWaiting_ = false;
    QVariantList items;
    for (int i = 0; i < categoriesList_.size(); ++i)
      if (const QString id = read::text(categoriesList_[i].value("id")); !id.isEmpty())
        items << QVariantMap{{"id", id}, {"sort_order", i}};
    try {
      const QVariantMap body{{"action", "reorder"}, {"brand_id", params_.brandId}, {"items", items}};
      auto job = send(QByteArrayLiteral("POST"), endpoint(), body, kReorderTimeoutMs);
      const ApiResponse r = co_await std::move(job);
      if (reorderAccepted(r)) {
        lastReorder_ = ReorderOutcome::Accepted;
      } else {
        lastReorder_ = ReorderOutcome::Refused;
        toast(Toast::Error, kReorderRefused + errorText(r, QStringLiteral("HTTP %1").arg(r.statusCode)));
      }
    } catch (const std::exception& e) {
      qCWarning(lcMenu).noquote() << "Error saving category sort_order: " << e.what();
      // The loop does not retry by itself. A later drop sends the whole order, so nothing from
      // this attempt has to be remembered.
      lastReorder_ = ReorderOutcome::Unsent;
      toast(Toast::Warning, kReorderOffline);
    }
  }
  // No wait lies between the loop's last test and this line, so a drop cannot slip in and find a
  // loop that is about to stop.
  reorderRunning_ = false;
  // The request for a toast is used up whatever the outcome, so it cannot show up after some later
  // order. After a refusal or a lost send the user has already had that message.
  if (std::exchange(toastWhenAccepted_, false) && lastReorder_ == ReorderOutcome::Accepted)
    toast(Toast::Success, kReorderDone);
}

}  // namespace qv::menu
