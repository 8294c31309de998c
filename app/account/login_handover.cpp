// The sign-in page's hand-over after any sign-in, the saved accounts and
// their quick sign-in, and the Google action.
#include <QDebug>
#include <QJsonDocument>
#include <stdexcept>

#include "net/api_service.h"
#include "account/login.h"
#include "net/quorvane_app_http.h"
#include "ui/navigator.h"
#include "quorvane/channel.h"
#include "account/desktop_oauth_service.h"
#include "account/permission_route_helper.h"
#include "session/preference_store.h"
#include "account/profile_cache_service.h"
#include "account/session_lifecycle.h"
#include "session/storage_service.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "account/account_log.h"

namespace qv {

namespace {

// Takes a session from the e-mail, Google or saved-account path and turns it into stored state and
// a next screen. routeAuthenticated guards and reports, routeAuthenticatedInner loads the profile
// and picks the way on, and finishLogin opens the first screen of a shop that is set up.
// quickLogin tries a saved refresh token, then a saved password, and feeds the same hand-over,
// which in turn refreshes the saved account. The page can be destroyed during an await, so a
// QPointer named self is checked before members are touched again. Errors inside travel as
// std::runtime_error with text meant for the page.
[[noreturn]] void failHandover(const QString& text) { throw std::runtime_error(text.toStdString()); }

// Sends one request with a time limit and turns an ApiException into the page's own error text, so
// callers handle a single exception type. The parameters are taken by value because they must live
// in the coroutine frame while the request is pending. An HTTP error status that arrives as a
// response is returned, not thrown; the caller has to look at statusCode.
QCoro::Task<ApiResponse> bounded(QByteArray method, QString url, HttpHeaders headers, QByteArray body, int ms) {
  try {
    auto job = ApiService::send(method, url, headers, body, ms);
    ApiResponse r = co_await std::move(job);
    co_return r;
  } catch (const ApiException& e) {
    failHandover(LoginPageState::transportErrorText(e.kind(), e.networkError(), exceptionText(e)));
  }
}

// Anything but a JSON object, such as an empty body, an array or broken JSON, becomes an empty
// map. Callers then see missing keys instead of a parse error.
QVariantMap decode(const QByteArray& body) {
  const QJsonDocument d = QJsonDocument::fromJson(body);
  return d.isObject() ? read::map(read::fromJson(d.object())) : QVariantMap();
}

// A saved account after a quick sign-in gave session: the ids the server
// answered with, its newer refresh token if any, used now.
SavedAccount signedInAgain(const SavedAccount& a, const QVariantMap& session, const QString& userId,
                           const QString& email) {
  SavedAccount m = a;
  // An answer without a user id keeps the saved one, so the account is still stored under the key
  // it had.
  m.userId = userId.isEmpty() ? a.userId : userId;
  m.email = email;
  // An answer that carries no new refresh token leaves the old one in place; dropping it would
  // cost the account its next quick sign-in by token.
  m.refreshToken = read::isEmpty(session.value("refresh_token"))
                       ? a.refreshToken
                       : std::optional<QString>(read::text(session.value("refresh_token")));
  m.lastUsedAt = nowUtc().toLocalTime();
  return m;
}

}  // namespace

// ------------------------------------------------------------ hand-over

QCoro::Task<> LoginPageState::routeAuthenticated(QVariantMap session) {
  // A second session arriving while one is being handed over is ignored. During the password reset
  // step a session must not move the user off the page before the new password is set. Both cases
  // return without an error, so the caller cannot tell them from a finished hand-over.
  if (routing || step == AuthStep::resetPassword) co_return;
  setState([&] { routing = true; });
  QPointer<LoginPageState> self(this);
  QString failure;
  try {
    auto job = routeAuthenticatedInner(session);
    co_await std::move(job);
  } catch (const std::exception& e) {
    failure = exceptionText(e);
  }
  // The hand-over may have replaced the page, which is why the failure text is kept in a local and
  // shown only after this check.
  if (!self) co_return;
  if (!failure.isEmpty()) showMessage(friendlyError(failure), true);
  setState([&] { routing = false; });
}

QCoro::Task<> LoginPageState::routeAuthenticatedInner(QVariantMap session) {
  QPointer<LoginPageState> self(this);
  const QString token = read::text(session.value("access_token"));
  const QVariantMap user = read::map(session.value("user"));
  // Checked before any state is changed: without a token no request can be authorised, and without
  // an id nothing can be tied to the account.
  if (token.isEmpty() || read::isEmpty(user.value("id"))) failHandover(QStringLiteral("ไม่พบข้อมูลเซสชัน"));
  // These members outlast the hand-over: when it stops at the profile step the page still knows
  // the account, and saveCurrentAccountToSavedList falls back on userId and userMetadata.
  accessToken = token;
  userId = read::text(user.value("id"));
  userMetadata = read::map(user.value("user_metadata"));
  const QVariantMap meta = userMetadata;

  auto saveSession = StorageService::saveSession(session);
  co_await std::move(saveSession);
  if (!self) co_return;

  const HttpHeaders auth = bearerHeader(token);
  auto get = bounded("GET", ApiService::profile(), auth, {}, kRequestTimeoutMs);
  const ApiResponse r = co_await std::move(get);
  if (!self) co_return;
  QVariantMap profile;
  // A 404 is not a failure: the profile stays empty, no brand is found below, and the user lands
  // on the profile step. Other statuses outside 200 to 299, for example 500, end the hand-over
  // with a message.
  if (r.statusCode >= 200 && r.statusCode < 300)
    profile = read::map(decode(r.rawBody).value("profile"));
  else if (r.statusCode != 404)
    failHandover(QStringLiteral("ตรวจสอบข้อมูลบัญชีไม่สำเร็จ"));

  // The gaps in the profile are filled from the session's user. After this the map holds keys even
  // following a 404, so whether the account is new has to be judged by brand_id, not by an empty
  // profile.
  profile["email"] = read::isEmpty(profile.value("email")) ? user.value("email") : profile.value("email");
  profile["full_name"] = read::first(profile, {"full_name"}).isValid() ? profile.value("full_name")
                                                                       : read::first(meta, {"full_name", "name"});
  profile["avatar_url"] = read::first(profile, {"avatar_url"}).isValid() ? profile.value("avatar_url")
                                                                         : read::first(meta, {"avatar_url", "picture"});

  const QString brand = read::text(profile.value("brand_id"));
  const QVariantMap currentBrand = read::map(profile.value("current_brand"));
  // Either flag is enough, the one in the current brand's config or the one on the profile itself.
  const bool completed = read::isTrue(read::map(currentBrand.value("config")).value("onboarding_completed")) ||
                         read::isTrue(profile.value("onboarding_completed"));

  // An account without a brand goes to the profile step with its name and phone filled in. It
  // returns before the cache and brand writes below, which are keyed by the brand id.
  if (read::isEmpty(brand)) {
    if (!mounted_) co_return;
    fullName = read::text(read::first(profile, {"full_name"}).isValid() ? profile.value("full_name")
                                                                        : read::first(meta, {"full_name", "name"}));
    phone = read::text(profile.value("phone"));
    // Runs after userId is set, since the remembered shop details are given back only to the
    // account that typed them.
    takeRememberedShop(userId.value_or(QString()));
    setState([&] {
      step = AuthStep::profile;
      message.reset();
    });
    co_return;
  }

  // Owner inference: a user with no sign of being staff owns the shop.
  const QString typed = email.trimmed().toLower();
  const QString role = read::text(profile.value("role")).toLower().trimmed();
  const QString invited = read::text(profile.value("invited_brand_id"));
  // One sign is enough to count as staff. The role is compared trimmed and in lower case, so "Chef
  // " matches "chef". The address tested is the page's email field, not the profile's, which is
  // why quickLogin fills that field before handing over.
  const bool staff = typed.endsWith(QLatin1Char('@') + staffEmailDomain()) || role == QLatin1String("cashier") ||
                     role == QLatin1String("chef") || role == QLatin1String("staff") ||
                     role == QStringLiteral("พนักงาน") || !read::isEmpty(meta.value("created_by_owner_id")) ||
                     !read::isEmpty(invited);
  if (!staff) {
    // Written into the profile before it is cached and before the access rule is built, so both
    // carry the inferred role. An own_brand_id that is already present is kept.
    profile["role"] = QStringLiteral("owner");
    if (read::isEmpty(profile.value("own_brand_id"))) profile["own_brand_id"] = brand;
  }

  const QString uid = userId.value_or(QString());
  // These writes are awaited one after another before a screen is built, so the next screen finds
  // the cached profile, brand, token and onboarding flag in place.
  auto cache = ProfileCacheService::save(brand, profile, uid);
  co_await std::move(cache);
  auto saveBrand = StorageService::saveBrandId(brand);
  co_await std::move(saveBrand);
  auto saveToken = StorageService::saveToken(token);
  co_await std::move(saveToken);
  auto flags = StorageService::setOnboardingCompleted(brand, completed);
  co_await std::move(flags);
  if (!self) co_return;
  // This step catches its own exceptions, so failing to update the saved list does not stop the
  // sign-in.
  auto saveAccount = saveCurrentAccountToSavedList(brand, profile, session);
  co_await std::move(saveAccount);
  if (!self) co_return;

  if (completed) {
    const QVariant roleValue = profile.value("role");
    // An owner already got a role above, so the fallback applies to an account recognised as staff
    // whose profile names no role.
    const QString finalRole =
        read::isEmpty(roleValue) ? QStringLiteral("staff") : read::text(roleValue).toLower().trimmed();
    const QStringList perms = CurrentAccess::permissionsOf(profile.value("permissions"));
    // Set before finishLogin, because that emits loginFinished and builds the first screen, and
    // both may depend on the access rule.
    CurrentAccess::set(brand, AccessRule{read::text(profile.value("email")), finalRole, perms});
    auto finish = finishLogin(brand, token, perms, finalRole);
    co_await std::move(finish);
    co_return;
  }
  if (!mounted_) co_return;
  // The brand's own name and phone win over the profile's; the profile only fills what the brand
  // leaves empty.
  const QString shop = read::isEmpty(currentBrand.value("name")) ? read::text(profile.value("shop_name"))
                                                                 : read::text(currentBrand.value("name"));
  const QVariant shopPhoneValue =
      read::isEmpty(currentBrand.value("phone")) ? profile.value("phone") : currentBrand.value("phone");
  CurrentAccess::setFromProfile(brand, profile);
  // Setup is unfinished, so only the sign-in page's place is replaced and finishLogin is skipped:
  // loginFinished is not emitted and SessionLifecycle::start is not called on this path.
  replaceRoute(buildScreen("InitialStoreSetupScreen", {{"userId", uid},
                                                       {"fullName", read::text(profile.value("full_name"))},
                                                       {"phone", read::text(profile.value("phone"))},
                                                       {"shopName", shop},
                                                       {"shopPhone", read::text(shopPhoneValue)},
                                                       {"brandId", brand},
                                                       {"accessToken", token}}),
               QStringLiteral("/initial_setup"));
}

// Stores the brand and token itself, so it does not rely on the caller having done so, then starts
// the session's services, announces the result and replaces every route. The services must be up
// before the first screen is built.
QCoro::Task<> LoginPageState::finishLogin(QString brand, QString token, QStringList permissions, QString role) {
  QPointer<LoginPageState> self(this);
  auto saveBrand = StorageService::saveBrandId(brand);
  co_await std::move(saveBrand);
  auto saveToken = StorageService::saveToken(token);
  co_await std::move(saveToken);
  // Drops the cached avatar under both its general key and its brand key, so that a picture cached
  // before this sign-in is not read back from either.
  PreferenceStore::instance().removeMany({QStringLiteral("user_avatar_base64"), "user_avatar_base64_" + brand});
  // The session's start, shared with the start-up gate.
  auto services = SessionLifecycle::start(brand);
  co_await std::move(services);
  if (!self) co_return;
  const QString r = role.isEmpty() ? QStringLiteral("staff") : role;
  emit loginFinished(brand, permissions, r);
  // A listener may have closed the page.
  if (!self || !mounted_) co_return;
  // The first screen goes under its own name, not the POS's.
  const InitialScreen first = PermissionRouteHelper::chooseInitialScreen(brand, permissions, r);
  // Kept last because replacing every route can destroy this page; nothing after it may touch a
  // member.
  replaceAllRoutes(buildScreen(first.screen, first.params), first.screen);
}

// ------------------------------------------------------------ saved accounts

QCoro::Task<> LoginPageState::loadSavedAccounts() {
  QPointer<LoginPageState> self(this);
  auto job = SavedAccountsService::getSavedAccounts();
  const QList<SavedAccount> list = co_await std::move(job);
  if (!self || !mounted_) co_return;
  // Moves to the saved accounts only if the page was opened at the login step and is still there.
  // A user who went on to sign-up while the list was loading stays where they are, and a page
  // opened at another step is not redirected.
  setState([&] {
    savedAccounts = list;
    if (!list.isEmpty() && initialStep == AuthStep::login && step == AuthStep::login) step = AuthStep::savedAccounts;
  });
}

QCoro::Task<> LoginPageState::removeSavedAccount(SavedAccount a) {
  QPointer<LoginPageState> self(this);
  // The key is the user id, or the e-mail when there is no id. It has to agree with the id that
  // saveCurrentAccountToSavedList stores, which also falls back to the e-mail.
  auto remove = SavedAccountsService::removeAccount(a.userId.isEmpty() ? a.email : a.userId);
  co_await std::move(remove);
  if (!self) co_return;
  auto load = loadSavedAccounts();
  co_await std::move(load);
  if (!self || !mounted_) co_return;
  // With the last account gone there is nothing left to pick or manage, so the page returns to the
  // password form.
  if (savedAccounts.isEmpty()) {
    manageSavedAccounts = false;
    setStep(AuthStep::login);
  }
}

// Builds the saved entry from the best source for each value and stores it. A failure ends as a
// log line, because the sign-in itself has already succeeded.
QCoro::Task<> LoginPageState::saveCurrentAccountToSavedList(QString brand, QVariantMap p, QVariantMap s) {
  QPointer<LoginPageState> self(this);
  try {
    // The branch name is searched in order: the profile's shop_name, its branch_name, the cached
    // brand settings, the shop name remembered on this device, and last a fixed default.
    QString branch = read::trimmed(p.value("shop_name"));
    if (branch.isEmpty()) branch = read::trimmed(p.value("branch_name"));
    if (branch.isEmpty()) {
      const QVariantMap settings = read::map(PreferenceStore::instance().value("cached_brand_settings_" + brand));
      // The first key present decides and ends the search. If its value is blank, the branch stays
      // empty and the next source is tried.
      for (const char* k : {"name", "brand_name", "store_name"})
        if (settings.contains(QLatin1String(k))) {
          branch = read::trimmed(settings.value(QLatin1String(k)));
          break;
        }
    }
    const QString uid = !read::isEmpty(p.value("id")) ? read::text(p.value("id")) : userId.value_or(QString());
    // last_shop_name is one value for the whole device, so it is used only when it belongs to this
    // account; otherwise another user's shop name would appear on the card.
    if (branch.isEmpty() && rememberedShopIsOf(uid))
      branch = PreferenceStore::instance().getString("last_shop_name").value_or(QString());
    if (branch.isEmpty()) branch = QStringLiteral("สาขาหลัก");
    const QString mail = (read::isEmpty(p.value("email")) ? email : read::text(p.value("email"))).trimmed();

    std::optional<QString> refresh;
    if (!read::isEmpty(s.value("refresh_token"))) refresh = read::text(s.value("refresh_token"));
    if (!refresh) {
      auto getUid = StorageService::getUserId();
      const std::optional<QString> stored = co_await std::move(getUid);
      if (!self) co_return;
      // The session brought no refresh token, so the one in secure storage is considered. It
      // belongs to the stored user id, and attaching it without this comparison could tie one
      // user's token to another user's card.
      if (stored && !stored->isEmpty() && *stored == uid) {
        QVariantMap args{{"key", StorageService::kRefreshToken}};
        const quorvane::MethodReply reply = co_await quorvane::Messenger::instance().invokeMethod(
            QStringLiteral("quorvane/secure_storage"), QStringLiteral("read"), args);
        if (!self) co_return;
        if (reply.ok() && !reply.value.toString().isEmpty()) refresh = reply.value.toString();
      }
    }
    std::optional<QString> pass;
    auto creds = StorageService::getCredentials();
    const std::optional<QVariantMap> c = co_await std::move(creds);
    if (!self) co_return;
    // A password is kept only if its e-mail equals this account's, ignoring case and outer spaces.
    // Stored credentials come first, then what is typed on the page. If neither matches, the entry
    // has no password and quick sign-in depends on the refresh token.
    if (c && read::text(c->value("email")).toLower().trimmed() == mail.toLower() &&
        !read::text(c->value("password")).isEmpty())
      pass = read::text(c->value("password"));
    else if (email.trimmed().toLower() == mail.toLower() && !password.isEmpty())
      pass = password;

    QString name = read::firstText(p, {"full_name"});
    if (name.isEmpty()) name = read::firstText(userMetadata, {"full_name", "name"});
    if (name.isEmpty()) name = fullName;
    name = name.trimmed();
    if (name.isEmpty()) name = QStringLiteral("ผู้ใช้งาน");

    // An empty role is filled with a label for the card, chosen by the staff e-mail domain or an
    // invitation to a brand.
    QString role = read::trimmed(p.value("role"));
    if (role.isEmpty())
      role = mail.toLower().endsWith(QLatin1Char('@') + staffEmailDomain()) || !p.value("invited_brand_id").isNull()
                 ? QStringLiteral("พนักงาน")
                 : QStringLiteral("เจ้าของร้าน");

    SavedAccount a;
    // An entry needs a key even without a user id, so the e-mail takes that place, as it does in
    // removal and quick sign-in.
    a.userId = uid.isEmpty() ? mail : uid;
    a.email = mail;
    a.fullName = name;
    a.role = role;
    a.branchName = branch;
    a.brandId = brand;
    if (!read::isEmpty(p.value("avatar_url"))) a.avatarUrl = read::text(p.value("avatar_url"));
    if (!read::isEmpty(p.value("avatar_base64"))) a.avatarBase64 = read::text(p.value("avatar_base64"));
    a.refreshToken = refresh;
    a.password = pass;
    bool isList = false;
    const QStringList perms = CurrentAccess::permissionsOf(p.value("permissions"), &isList);
    // Set only when the profile really held a list, so that "no list given" stays distinct from an
    // empty list of permissions.
    if (isList) a.permissions = perms;
    a.lastUsedAt = nowUtc().toLocalTime();
    auto save = SavedAccountsService::saveAccount(a);
    co_await std::move(save);
    if (!self) co_return;
    auto load = loadSavedAccounts();
    co_await std::move(load);
  } catch (const std::exception& e) {
    qCWarning(qv::lcAccount) << "Error saving account to saved list: " << e.what();
  }
}

// Signs a saved account in without typing: first by refresh token, then by password. The second
// way runs only if the first did not sign in, and the login form opens, with the e-mail filled in,
// if neither did.
QCoro::Task<> LoginPageState::quickLogin(SavedAccount a) {
  if (busy) co_return;
  setState([&] {
    busy = true;
    // Marks which card is being signed in; it uses the same id-or-e-mail key as the saved list and
    // is cleared at the end.
    quickLoginAccountKey = a.userId.isEmpty() ? a.email : a.userId;
    message.reset();
  });
  QPointer<LoginPageState> self(this);
  const QString E = a.email;
  // E is the address as saved, used for requests and for the form; e is its normalised form, used
  // only for comparing.
  const QString e = E.toLower().trimmed();
  bool signedIn = false;
  QString failure;

  // 1. The saved refresh token.
  if (a.refreshToken && !a.refreshToken->isEmpty()) {
    try {
      HttpHeaders h;
      h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
      const QByteArray body =
          QJsonDocument(QJsonObject{{"refreshToken", *a.refreshToken}}).toJson(QJsonDocument::Compact);
      // Uses the shorter limit of 12 seconds instead of 20, since a password attempt may still
      // follow.
      auto post = bounded("POST", ApiService::refreshSession(), h, body, kRefreshTimeoutMs);
      const ApiResponse r = co_await std::move(post);
      if (!self) co_return;
      const QVariantMap reply = decode(r.rawBody);
      const QVariant sv = reply.value("session");
      // A refused token or an answer without a session object is not reported here; control simply
      // falls through to the password.
      if (r.statusCode >= 200 && r.statusCode < 300 && sv.typeId() == QMetaType::QVariantMap) {
        const QVariantMap S = sv.toMap();
        const QVariantMap u = read::map(S.value("user"));
        const QString rid = read::text(u.value("id"));
        const QString rmail = read::text(u.value("email")).toLower().trimmed();
        const bool match = (!a.userId.isEmpty() && !rid.isEmpty() && a.userId == rid) ||
                           (!e.isEmpty() && !rmail.isEmpty() && e == rmail);
        if (match) {
          // Saved before the hand-over, so a newer refresh token is kept even if loading the
          // profile then fails.
          const SavedAccount m = signedInAgain(a, S, rid, rmail.isEmpty() ? E : rmail);
          auto save = SavedAccountsService::saveAccount(m);
          co_await std::move(save);
          auto store = StorageService::saveSession(S);
          co_await std::move(store);
          if (!self) co_return;
          email = m.email;
          auto hand = routeAuthenticated(S);
          co_await std::move(hand);
          // routeAuthenticated shows its own failures, so from here the account counts as signed
          // in and neither the password attempt nor the expired-session message follows.
          signedIn = true;
        } else {
          qCWarning(qv::lcAccount).noquote() << "[QuickLogin] Token mismatch! Returned " + rid + " / " + rmail +
                                                    " vs expected " + a.userId + " / " + E +
                                                    ". Removing corrupted token.";
          // The token opened a different account, so the entry is stored again without it. The
          // local account is replaced too, because the password attempt below builds its saved
          // entry from it and would otherwise write the token back.
          SavedAccount copy = a;
          copy.refreshToken.reset();
          auto remove = SavedAccountsService::removeAccount(a.userId.isEmpty() ? E : a.userId);
          co_await std::move(remove);
          auto save = SavedAccountsService::saveAccount(copy);
          co_await std::move(save);
          a = copy;
        }
      }
    } catch (const std::exception& ex) {
      // Only logged, because the password may still work; the user sees an error only once both
      // ways are done.
      qCWarning(qv::lcAccount) << "[QuickLogin] refresh attempt failed:" << ex.what();
    }
    if (!self) co_return;
  }

  // 2. The saved password.
  if (!signedIn && !e.isEmpty() && a.password && !a.password->isEmpty()) {
    try {
      auto post = postLogin(E, *a.password);
      const QVariantMap reply = co_await std::move(post);
      if (!self) co_return;
      const QVariant sv = reply.value("session");
      if (sv.typeId() == QMetaType::QVariantMap) {
        const QVariantMap S = sv.toMap();
        const QVariantMap u = read::map(S.value("user"));
        const QString rid = read::text(u.value("id"));
        const QString rmail = read::text(u.value("email")).toLower().trimmed();
        if ((!e.isEmpty() && e == rmail) || (!a.userId.isEmpty() && a.userId == rid)) {
          // The credentials are stored under this account's e-mail before the hand-over, where
          // saveCurrentAccountToSavedList looks them up again. Without a match there, the
          // refreshed entry would lose its password.
          auto creds = StorageService::saveCredentials(E, *a.password);
          co_await std::move(creds);
          auto store = StorageService::saveSession(S);
          co_await std::move(store);
          const SavedAccount m = signedInAgain(a, S, rid, E);
          auto save = SavedAccountsService::saveAccount(m);
          co_await std::move(save);
          if (!self) co_return;
          email = E;
          password = *a.password;
          auto hand = routeAuthenticated(S);
          co_await std::move(hand);
          signedIn = true;
        }
      }
    } catch (const std::exception& ex) {
      // Kept for the page, unlike a failed refresh: there is no further way to try after the
      // password.
      failure = exceptionText(ex);
    }
    if (!self) co_return;
  }

  // An exception from the password attempt shows its reason. The other branch covers the quiet
  // endings, such as an expired token with no saved password, and asks for the password by the
  // account's name.
  if (!failure.isEmpty()) {
    email = a.email;
    password.clear();
    setState([&] {
      step = AuthStep::login;
      message = QStringLiteral("เข้าสู่ระบบอัตโนมัติไม่สำเร็จ: ") + friendlyError(failure);
      messageIsError = true;
    });
  } else if (!signedIn) {
    email = E;
    password.clear();
    setState([&] {
      step = AuthStep::login;
      message = QStringLiteral("เซสชันหมดอายุ กรุณากรอกรหัสผ่านสำหรับ \"") + a.fullName + QStringLiteral("\"");
      messageIsError = true;
    });
  }
  // Releases the page on each path that gets this far with the page still mounted; the early
  // returns above are for a page that no longer exists.
  if (mounted_)
    setState([&] {
      busy = false;
      quickLoginAccountKey.reset();
    });
}

// ------------------------------------------------------------ Google

QCoro::Task<> LoginPageState::googleAuth() {
  // Shares the busy flag with quickLogin, so the two cannot run at the same time.
  if (busy) co_return;
  setState([&] {
    busy = true;
    message = QStringLiteral("กำลังรอการเข้าสู่ระบบผ่านเบราว์เซอร์...");
    messageIsError = false;
  });
  QPointer<LoginPageState> self(this);
  QString failure;
  bool none = false;
  try {
    auto job = DesktopOAuthService::signInWithGoogle();
    const std::optional<QVariantMap> result = co_await std::move(job);
    if (!self) co_return;
    // No value means the browser sign-in timed out or was cancelled, which gets its own message;
    // real errors arrive as exceptions. Errors in the hand-over are shown by routeAuthenticated
    // and do not reach the catch.
    if (result) {
      auto hand = routeAuthenticated(*result);
      co_await std::move(hand);
    } else {
      none = true;
    }
  } catch (const std::exception& e) {
    failure = exceptionText(e);
  }
  if (!self) co_return;
  if (none) showMessage(QStringLiteral("การเข้าสู่ระบบหมดเวลาหรือถูกยกเลิก"), true);
  if (!failure.isEmpty()) showMessage(QStringLiteral("เกิดข้อผิดพลาดในการเข้าสู่ระบบ: ") + failure, true);
  // Cleared after the messages, so the page stays locked until the outcome is shown.
  if (mounted_) setState([&] { busy = false; });
}

}  // namespace qv
