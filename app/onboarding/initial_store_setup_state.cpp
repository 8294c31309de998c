/*
 * Holds the data of the first-store set-up and carries it to the server and then onto the device.
 * initSessionData fills in the store id, token and categories from storage and the network, while
 * the editing methods change the lists and emit changed. submitSetup and skipToPos both end in
 * submit, which posts the set-up and then runs handOver. Coroutines that use the page hold a
 * QPointer to it and test it after waits, because the page can be destroyed meanwhile. postJson
 * and handOver are static and work on copies, so they can finish without it.
 */
#include "onboarding/initial_store_setup_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <QUrl>
#include <stdexcept>

#include "account/permission_route_helper.h"
#include "account/profile_cache_service.h"
#include "account/session_lifecycle.h"
#include "core/picture_link.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/quorvane_app_http.h"
#include "net/store_request.h"
#include "onboarding/onboarding_log.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "ui/app_toast.h"

namespace qv::onboarding {

namespace {

// Applies to each lookup of initSessionData separately: the profile and the categories together
// may take up to 8 s.
constexpr int kSetupLookupMs = 4000;
// The set-up posts get the time the program's other writes get.
constexpr int kSetupPostMs = 20000;

// Inside submit the thrown text becomes the failure shown in the error toast.
[[noreturn]] void setupFail(const QString& text) { throw std::runtime_error(text.toStdString()); }

// The placeholder id counts as no store, just like a missing or blank one.
bool noStore(const std::optional<QString>& id) { return !id || id->trimmed().isEmpty() || *id == kNewBrandSetup; }

// Keeps "not given" apart from "given but empty": an absent parameter gives nullopt, an empty text
// stays a value.
std::optional<QString> inputText(const QVariantMap& params, const char* key) {
  const QVariant v = params.value(QLatin1String(key));
  if (read::absent(v)) return std::nullopt;
  return read::text(v);
}

// An unreadable number becomes a null value, sent as JSON null, so an optional price is never
// turned into 0.
QVariant realOrNull(const QVariant& v) {
  const std::optional<double> d = read::number(v);
  return d ? QVariant(*d) : QVariant();
}

}  // namespace

SetupInputs SetupInputs::fromParams(const QVariantMap& params) {
  SetupInputs in;
  in.userId = inputText(params, "userId");
  in.fullName = inputText(params, "fullName");
  in.phone = inputText(params, "phone");
  in.shopName = inputText(params, "shopName");
  in.shopPhone = inputText(params, "shopPhone");
  in.brandId = inputText(params, "brandId");
  in.accessToken = inputText(params, "accessToken");
  return in;
}

QString setupDoneText(int tables, int items) {
  return QStringLiteral("🎉 ตั้งค่าร้านค้าสำเร็จ! สร้าง %1 โต๊ะ และ %2 เมนูเรียบร้อย").arg(tables).arg(items);
}

namespace setup {

QString categoryName(const QList<QVariantMap>& categories, const QVariant& categoryId, const QString& name) {
  if (!name.trimmed().isEmpty()) return name.trimmed();
  if (read::absent(categoryId)) return {};
  const QString id = read::text(categoryId);
  // Ids are compared as text, so the two sides need not hold the same type; the first match wins.
  for (const QVariantMap& c : categories)
    if (read::text(c.value("id")) == id) return read::trimmed(c.value("name"));
  return {};
}

QVariantMap menuItem(const QVariantMap& item, const QList<QVariantMap>& categories) {
  const QVariant name = item.value("name");
  // "category_name" goes before "category"; the lookup by id is used only when both leave nothing.
  QString given = read::text(item.value("category_name"));
  if (given.isEmpty()) given = read::text(item.value("category"));
  const QString category = categoryName(categories, item.value("category_id"), given);
  const QString picture = read::absent(item.value("image_name")) ? QString() : read::text(item.value("image_name"));
  QVariantMap m;
  // The default name stands in for an absent name only; a blank one is trimmed and sent empty.
  m["name"] = read::absent(name) ? QStringLiteral("เมนูอาหาร") : read::trimmed(name);
  // The id is always sent as null: the category travels by name, under both keys below.
  m["category_id"] = QVariant();
  // The base price and cost fall back to 0, unlike the two optional prices, which stay null.
  m["price"] = read::numberOr(item.value("price"), 0);
  m["price_special"] = realOrNull(item.value("price_special"));
  m["price_jumbo"] = realOrNull(item.value("price_jumbo"));
  m["cost_price"] = read::numberOr(item.value("cost_price"), 0);
  m["category_name"] = category;
  m["category"] = category;
  m["image_url"] = picture;
  m["image_name"] = picture;
  m["options"] = item.contains("options") ? item.value("options") : QVariant();
  return m;
}

QString imageLink(const QVariant& imageName) { return pictureLink(imageName); }

// Decides which endpoint submit uses. The shop name must hold more than blanks, because submit
// sends it trimmed; submit also dereferences both values after this test.
bool newOwnerPath(const SetupInputs& in) {
  return in.userId && !in.userId->isEmpty() && in.shopName && !in.shopName->trimmed().isEmpty();
}

// For example 0 gives 1, 25 stays 25 and 750 gives 500.
int boundedTables(int count) { return qBound(1, count, kMaxSetupTables); }

}  // namespace setup

// Members are initialised in the order the class declares them, so brandId and accessToken are
// copied before inputs is moved into inputs_. Declaring inputs_ ahead of them would make them read
// a moved-from value.
InitialStoreSetupScreenState::InitialStoreSetupScreenState(SetupInputs inputs, QObject* parent)
    : QObject(parent), brandId(inputs.brandId), accessToken(inputs.accessToken), inputs_(std::move(inputs)) {}

InitialStoreSetupScreenState::~InitialStoreSetupScreenState() = default;

QString InitialStoreSetupScreenState::getCategoryName(const QVariant& categoryId, const QString& name) const {
  return setup::categoryName(categories, categoryId, name);
}

// Never returns an empty id: without a store the editor gets the placeholder.
QString InitialStoreSetupScreenState::editorBrandId() const {
  return brandId && !brandId->isEmpty() ? *brandId : kNewBrandSetup;
}

// Settles the category name from the item's own two fields, then from the list by id. A name still
// empty here gets another lookup in setup::menuItem when the menu is submitted, so a category
// added later can still supply it.
void InitialStoreSetupScreenState::addMenuItem(const QVariantMap& product) {
  QVariantMap copy = product;
  QString name = read::trimmed(copy.value("category_name"));
  if (name.isEmpty()) name = read::trimmed(copy.value("category"));
  if (name.isEmpty()) name = getCategoryName(copy.value("category_id"));
  copy["category_name"] = name;
  copy["category"] = name;
  menuItems.append(copy);
  emit changed();
}

void InitialStoreSetupScreenState::removeMenuItem(qsizetype index) {
  // An index outside the list is ignored, and no signal is sent.
  if (index < 0 || index >= menuItems.size()) return;
  menuItems.removeAt(index);
  emit changed();
}

void InitialStoreSetupScreenState::addCategory(const QVariantMap& category) {
  if (read::absent(category.value("id"))) return;
  const QString id = read::text(category.value("id"));
  for (const QVariantMap& c : categories)
    if (read::text(c.value("id")) == id) return;
  categories.append(category);
  emit changed();
}

void InitialStoreSetupScreenState::setTableCount(int count) {
  // The comparison uses the bounded value, so asking for 600 when the count is already 500 emits
  // nothing.
  const int bounded = setup::boundedTables(count);
  if (bounded == tableCount) return;
  tableCount = bounded;
  emit changed();
}

// Each step feeds the next: the stored store id, then the token, then the profile lookup if the
// store is still unknown, and last the categories, which need both store and token. A failed
// lookup leaves the state as it was and does not stop the page.
QCoro::Task<> InitialStoreSetupScreenState::initSessionData() {
  QPointer<InitialStoreSetupScreenState> self(this);
  if (noStore(brandId)) {
    auto stored = StorageService::getBrandId();
    const QString b = co_await std::move(stored);
    if (!self) co_return;
    // What storage returned is not checked here; the same noStore test below decides whether the
    // profile must be asked.
    brandId = b;
  }
  if (!accessToken || accessToken->isEmpty()) {
    try {
      auto read = StorageService::getToken();
      const std::optional<QString> t = co_await std::move(read);
      if (!self) co_return;
      accessToken = t;
    } catch (const std::exception& e) {
      // The page can also be gone when the read ends in an exception, so the test is repeated on
      // this path.
      if (!self) co_return;
      qCWarning(lcOnboarding) << "InitialStoreSetupScreen token could not be read:" << e.what();
    }
  }
  const QString token = accessToken.value_or(QString());
  if (noStore(brandId) && !token.isEmpty()) {
    auto fetch = fetchProfile(ApiService::baseUrl(), token, kSetupLookupMs, QPointer<QObject>(this));
    const std::optional<QVariantMap> profile = co_await std::move(fetch);
    if (!self) co_return;
    if (!profile) {
      qCDebug(lcOnboarding) << "InitialStoreSetupScreen check brand from database: no profile";
    } else {
      // "brand_id" goes first; "own_brand_id" is read only when the former is absent.
      const QVariant own =
          read::absent(profile->value("brand_id")) ? profile->value("own_brand_id") : profile->value("brand_id");
      const QString found = read::text(own).trimmed();
      // The word "null" in any letter case is treated as no store, so it is never saved as an id.
      if (!found.isEmpty() && found.toLower() != QLatin1String("null")) {
        brandId = found;
        auto save = StorageService::saveBrandId(found);
        co_await std::move(save);
        if (!self) co_return;
      }
    }
  }
  if (!noStore(brandId) && !token.isEmpty()) {
    QUrl url(ApiService::categories());
    // Encoding the id keeps it one value: "a&b" becomes "a%26b" and does not start a second
    // parameter.
    url.setQuery(QStringLiteral("brand_id=") + QString::fromLatin1(QUrl::toPercentEncoding(*brandId)));
    auto get = httpRequest("GET", url, bearerHeader(token), kSetupLookupMs, {}, ApiService::kMaxJsonAnswerBytes,
                           QPointer<QObject>(this));
    const HttpResult r = co_await std::move(get);
    if (!self) co_return;
    if (r.status == 200) {
      const QVariantMap answer = read::map(read::fromJson(QJsonDocument::fromJson(r.body).object()));
      // The list may come under "categories" or "data"; the second is read only when the first key
      // is missing.
      const QVariant list = answer.contains("categories") ? answer.value("categories") : answer.value("data");
      const QList<QVariantMap> found = read::maps(list);
      // An empty answer does not wipe categories that are already in the list.
      if (!found.isEmpty()) categories = found;
    }
  }
  if (mounted_) emit changed();
}

// Posts the map as compact JSON and returns the answer's object. It throws on a failed transport,
// an unreadable body or a status outside 200 to 299, so a normal return means the server accepted
// the post. The arguments are copies, which keeps them valid during the wait.
QCoro::Task<QVariantMap> InitialStoreSetupScreenState::postJson(QString url, QVariantMap body, QString token,
                                                                QString brand) {
  auto send = net::send({.method = "POST",
                         .url = url,
                         .store = brand == kNewBrandSetup ? QString() : brand,
                         .token = token,
                         .body = QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact),
                         .timeoutMs = kSetupPostMs});
  const ApiResponse r = co_await std::move(send);
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody, &err);
  // The body is parsed before the status is looked at, so it must be valid JSON even in an error
  // answer.
  if (err.error != QJsonParseError::NoError) setupFail(err.errorString());
  // Valid JSON that is not an object, such as a list, counts as an empty answer.
  const QVariantMap obj = doc.isObject() ? read::map(read::fromJson(doc.object())) : QVariantMap();
  if (r.statusCode >= 200 && r.statusCode < 300) co_return obj;
  const QString e = api::answerErrorMessage(obj);
  setupFail(e.isEmpty() ? kConnectFailed : e);
}

// Refuses a second start while a submission runs, and an empty menu. Only skipToPos may send a
// set-up without items.
QCoro::Task<> InitialStoreSetupScreenState::submitSetup() {
  if (submitting) co_return;
  if (menuItems.isEmpty()) {
    AppToast::warning(context, kNeedOneItem);
    co_return;
  }
  auto run = submit(false);
  co_await std::move(run);
}

QCoro::Task<> InitialStoreSetupScreenState::skipToPos() {
  if (submitting || !confirmSkip) co_return;
  QPointer<InitialStoreSetupScreenState> self(this);
  auto ask = confirmSkip();
  const std::optional<bool> answer = co_await std::move(ask);
  // The page is tested first because submit is called on it. A question closed without an answer
  // counts as staying.
  if (!self || !answer || !*answer) co_return;
  auto run = submit(true);
  co_await std::move(run);
}

// Runs a whole submission, with the menu or as a skip, and reports the result once. Failures
// inside the try block, from the token read to the hand-over, end up as text in failure. The part
// after it touches the page and therefore runs only if the page is still there.
QCoro::Task<> InitialStoreSetupScreenState::submit(bool skip) {
  QPointer<InitialStoreSetupScreenState> self(this);
  // Set before the first wait, so the guards in submitSetup and skipToPos see it at once.
  submitting = true;
  progressMessage = skip ? kSkippingMessage : kCreatingMessage;
  emit changed();
  // Everything the submission and the hand-over read is taken now: the page
  // may be left at any wait below, and the store the server makes must still
  // reach this device. After a wait only the toast and the navigation need
  // the page.
  const SetupInputs in = inputs_;
  QString token = accessToken.value_or(QString());
  QVariantList items;
  if (!skip)
    for (const QVariantMap& item : menuItems) items.append(setup::menuItem(item, categories));
  // A skip ignores the chosen count and uses the fixed 10 tables; its item list stays empty.
  const int tables = skip ? kSkipTables : qMax(1, tableCount);
  QString store = brandId.value_or(QString());
  // From here an empty store means "none known", which the checks below rely on.
  if (store == kNewBrandSetup) store.clear();
  QString failure;
  try {
    if (token.isEmpty()) {
      auto read = StorageService::getToken();
      const std::optional<QString> t = co_await std::move(read);
      token = t.value_or(QString());
    }
    // A new owner's store is created by the server under a new profile; otherwise tables and items
    // are added to a store that is already known.
    if (setup::newOwnerPath(in)) {
      const QVariantMap profileBody{{"userId", *in.userId},
                                    {"fullName", in.fullName.value_or(QString())},
                                    {"phone", in.phone.value_or(QString())},
                                    {"avatarUrl", QString()}};
      // The profile post has its own handler: its failure is only logged, and the brand post still
      // goes out.
      try {
        auto post = postJson(ApiService::setupProfile(), profileBody, token, store);
        co_await std::move(post);
      } catch (const std::exception& e) {
        qCWarning(lcOnboarding) << "Setup profile error: " << e.what();
      }
      // The owner's phone stands in when the shop has none of its own.
      QString shopPhone = in.shopPhone.value_or(QString());
      if (shopPhone.isEmpty()) shopPhone = in.phone.value_or(QString());
      const QVariantMap brandBody{{"userId", *in.userId},
                                  {"shopName", in.shopName->trimmed()},
                                  {"shopPhone", shopPhone},
                                  {"tableCount", tables},
                                  {"products", items}};
      auto post = postJson(ApiService::setupBrand(), brandBody, token, store);
      const QVariantMap answer = co_await std::move(post);
      // The id in the answer replaces the one known before. Without one the earlier id is kept,
      // and if that is empty too the check after the branches fails the set-up.
      if (!read::absent(answer.value("brandId"))) store = read::text(answer.value("brandId"));
    } else {
      if (store.isEmpty()) {
        auto stored = StorageService::getBrandId();
        store = co_await std::move(stored);
      }
      // Without a store or a sign-in nothing can be set up: the owner signs
      // in again rather than selling in a store that exists nowhere.
      if (store.isEmpty() || token.isEmpty()) setupFail(kSignInAgain);
      const QVariantMap body{{"brandId", store}, {"tableCount", tables}, {"products", items}};
      auto post = postJson(ApiService::setupInitial(), body, token, store);
      co_await std::move(post);
    }
    // Only the new-owner path can get here without a store. Stopping keeps handOver from saving an
    // empty id.
    if (store.isEmpty()) setupFail(kSignInAgain);
    const HandOver steps{
        .brand = store, .token = token, .skip = skip, .userId = in.userId, .fullName = in.fullName, .phone = in.phone};
    // Still inside the try, so a storage step that throws is reported like a failed post.
    auto hand = handOver(steps);
    co_await std::move(hand);
  } catch (const std::exception& e) {
    failure = exceptionText(e);
    if (failure.isEmpty()) failure = kConnectFailed;
  }
  if (!self || !mounted_) co_return;
  if (failure.isEmpty()) {
    AppToast::success(context, skip ? kSkipDone : setupDoneText(tables, int(items.size())));
    // Opening the POS may destroy this page, so self is tested again before any member is touched.
    if (openPos) openPos(store);
    if (!self) co_return;
  } else {
    qCWarning(lcOnboarding) << "first-store set-up not saved:" << failure;
    // The prefix is stripped for the toast only; the log line above keeps the full text.
    AppToast::error(context, kSaveFailedPrefix + QString(failure).remove(QStringLiteral("Exception: ")));
  }
  // The page may live on but be unmounted by the navigation; then its state is left alone.
  if (mounted_) {
    submitting = false;
    emit changed();
  }
}

// Writes the finished store to the device in a fixed order: id and token first, then the
// completion flags, the owner's profile and the access derived from it, and the session services
// last, when what was saved is already in place. It must be called only with a non-empty brand,
// since most steps are keyed by it.
QCoro::Task<> InitialStoreSetupScreenState::handOver(HandOver h) {
  // No state of the page is read here: the device takes the store whether
  // or not the page is still there.
  auto saveBrand = StorageService::saveBrandId(h.brand);
  co_await std::move(saveBrand);
  // An empty token is not saved, so it cannot overwrite a stored one.
  if (!h.token.isEmpty()) {
    auto saveToken = StorageService::saveToken(h.token);
    co_await std::move(saveToken);
  }
  auto flags = StorageService::setOnboardingCompleted(h.brand, true);
  co_await std::move(flags);
  // Only the skip sets this additional flag; a save with a menu leaves it untouched.
  if (h.skip) {
    auto again = StorageService::setInitialSetupCompleted(h.brand);
    co_await std::move(again);
  }
  QString userId = h.userId.value_or(QString());
  // The id given to the screen wins; the stored one is read only when that is missing or empty.
  if (userId.isEmpty()) {
    auto uid = StorageService::getUserId();
    const std::optional<QString> stored = co_await std::move(uid);
    userId = stored.value_or(QString());
  }
  QVariantMap profile;
  // With no user id known the key is left out altogether, while a missing name or phone is written
  // as null below.
  if (!userId.isEmpty()) profile["id"] = userId;
  profile["brand_id"] = h.brand;
  // Both keys get the same id, because the owner's current store is also the owner's own.
  profile["own_brand_id"] = h.brand;
  profile["role"] = QStringLiteral("owner");
  profile["full_name"] = h.fullName ? QVariant(*h.fullName) : QVariant();
  profile["phone"] = h.phone ? QVariant(*h.phone) : QVariant();
  auto cache = ProfileCacheService::save(h.brand, profile, userId);
  const QVariantMap cached = co_await std::move(cache);
  // The map returned by the cache is preferred; the one built here is used when that is empty.
  CurrentAccess::setFromProfile(h.brand, cached.isEmpty() ? profile : cached);
  PreferenceStore::instance().remove(QStringLiteral("user_avatar_base64"));
  auto services = SessionLifecycle::start(h.brand);
  co_await std::move(services);
}

}  // namespace qv::onboarding
