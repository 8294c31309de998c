// Leaving the first-store set-up or the wizard while it saves, against the
// local server: the page is destroyed while the save waits at one of its
// steps (a request on its way, a read or a write of the secure store), and
// the save still ends with this device knowing the store: the store id, the
// session and the set-up flags stored, so that the next start, with the
// server out of reach, opens the store's POS.
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include "account/permission_route_helper.h"
#include "account/profile_cache_service.h"
#include "account/session_lifecycle.h"
#include "core/start_detached.h"
#include "onboarding/widgets/initial_store_setup_screen.h"
#include "onboarding/widgets/onboarding_wizard_screen.h"
#include "quorvane/channel.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "shell/quorvane_app.h"
#include "shell/startup_gate.h"
#include "support/app_against_server.h"
#include "support/test_support.h"
#include "ui/navigator.h"

using namespace qvtest;
using qv::StorageService;
using qv::onboarding::InitialStoreSetupScreen;
using qv::onboarding::OnboardingWizardScreen;
using qv::onboarding::SetupInputs;

namespace {

const QString kSecureChannel = QStringLiteral("quorvane/secure_storage");

// The secure store's channel on a map, with one step at which the page is
// left: the first call of a method on a key while the save runs. The page is
// destroyed before the call is answered, so the save resumes without it.
class WatchedSecureStore {
 public:
  WatchedSecureStore() {
    quorvane::Messenger::instance().setMethodHandler(
        kSecureChannel,
        [this](const QString& method, const QVariant& args, std::shared_ptr<quorvane::MethodResult> result) {
          const QString key = args.toMap().value("key").toString();
          if (!leaveMethod.isEmpty() && method == leaveMethod && key == leaveKey && saving && saving()) {
            leaveMethod.clear();
            leave();
            ++left;
          }
          if (method == "read") return values.contains(key) ? result->success(values.value(key)) : result->success();
          if (method == "containsKey") return result->success(values.contains(key));
          if (method == "write") {
            values.insert(key, args.toMap().value("value").toString());
            return result->success();
          }
          if (method == "delete") {
            values.remove(key);
            return result->success();
          }
          if (method == "deleteAll") {
            values.clear();
            return result->success();
          }
          if (method == "readAll") {
            QVariantMap all;
            for (auto it = values.cbegin(); it != values.cend(); ++it) all.insert(it.key(), it.value());
            return result->success(all);
          }
          result->notImplemented();
        });
  }
  ~WatchedSecureStore() { registerSecureStorageFileBackend(); }

  QHash<QString, QString> values;
  QString leaveMethod, leaveKey;
  std::function<bool()> saving;
  std::function<void()> leave;
  int left = 0;
};

class LeaveWhileSaving : public AppAgainstServerTest {
 protected:
  void SetUp() override {
    AppAgainstServerTest::SetUp();
    if (HasFatalFailure()) return;
    store = std::make_unique<WatchedSecureStore>();
    app = std::make_unique<qv::QuorvaneApp>();
    app->resize(1100, 780);
    app->show();
    processEvents();
  }
  void TearDown() override {
    app.reset();
    processEvents();
    await(qv::SessionLifecycle::end());
    store.reset();
    pointAppAt(*server);
  }

  struct Owner {
    QString token, userId, brand;
    QVariantMap session;
  };
  // A new owner whose store the sign-in page's shop step has made.
  Owner newOwner() {
    Owner o;
    const QString email = QStringLiteral("left.%1@zarvo.local").arg(++owners_);
    EXPECT_TRUE(server->setSignupAutoConfirm(true));
    const auto reg = server->post("/api/register", {{"email", email}, {"password", "secret-123"}});
    EXPECT_TRUE(server->setSignupAutoConfirm(false));
    o.session = reg.json.value("session").toObject().toVariantMap();
    o.token = o.session.value("access_token").toString();
    o.userId = o.session.value("user").toMap().value("id").toString();
    const auto b = server->post(
        "/api/setup/brand",
        {{"userId", o.userId}, {"shopName", "ร้านที่ออกกลางทาง"}, {"tableCount", 1}, {"products", QJsonArray()}}, o.token);
    EXPECT_EQ(b.status, 200) << b.body.toStdString();
    o.brand = b.json.value("brandId").toString();
    return o;
  }
  // The device as a sign-in leaves it: the session, the store and the
  // owner's profile.
  void signedInAs(const Owner& o) {
    await(StorageService::saveSession(o.session));
    await(StorageService::saveBrandId(o.brand));
    await(
        qv::ProfileCacheService::save(o.brand, {{"id", o.userId}, {"brand_id", o.brand}, {"role", "owner"}}, o.userId));
  }
  // The next start with the server out of reach: what the device stored decides.
  QString nextStartScreen(qv::BootstrapData* data) {
    qputenv("QV_API_BASE", "https://127.0.0.1:1/api");
    *data = await(qv::StartupBootstrapper::bootstrap());
    pointAppAt(*server);
    if (!data->isSignedIn || data->brandId.isEmpty()) return QStringLiteral("login_screen");
    if (!data->onboardingCompleted) return QStringLiteral("initial_store_setup_screen");
    return qv::PermissionRouteHelper::chooseInitialScreen(data->brandId, data->permissions, data->role).screen;
  }
  bool flagged(const QString& brand) const {
    return qv::PreferenceStore::instance().getBool("initial_store_setup_completed_" + brand).value_or(false);
  }
  // Leaves the page at once: off the navigator and destroyed.
  void leaveNow(QPointer<QWidget> page) {
    app->navigator()->replaceAll(new QWidget, "/left");
    delete page.data();
  }

  std::unique_ptr<WatchedSecureStore> store;
  std::unique_ptr<qv::QuorvaneApp> app;
  int owners_ = 0;
};

TEST_F(LeaveWhileSaving, TheDeviceKeepsTheStoreWhereverThePageIsLeft) {
  enum class Road { signUp, startUpGate, skip, wizard };
  const struct {
    const char* what;
    Road road;
    QString method, key;  // the step at which the page goes; none: at once
  } rows[] = {
      {"set-up after a sign-up: the posts on their way", Road::signUp, {}, {}},
      {"set-up after a sign-up: the store id being stored", Road::signUp, "write", StorageService::kBrandId},
      {"set-up after a sign-up: the session being stored", Road::signUp, "write", StorageService::kAccessToken},
      {"set-up from the start-up gate: the post on its way", Road::startUpGate, {}, {}},
      {"set-up from the start-up gate: the store id being stored", Road::startUpGate, "write",
       StorageService::kBrandId},
      {"set-up from the start-up gate: the user id being read", Road::startUpGate, "read", StorageService::kUserId},
      {"skip from the start-up gate: the store id being stored", Road::skip, "write", StorageService::kBrandId},
      {"wizard: the store id being read", Road::wizard, "read", StorageService::kBrandId},
      {"wizard: the token being read", Road::wizard, "read", StorageService::kAccessToken},
      {"wizard: the store id being stored", Road::wizard, "write", StorageService::kBrandId},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    await(qv::SessionLifecycle::end());
    store->values.clear();
    store->left = 0;
    qv::PreferenceStore::instance().close();
    for (const QString& f : StorageService::preferenceFileCandidates()) QFile::remove(f);
    const Owner o = newOwner();
    ASSERT_FALSE(o.brand.isEmpty());

    QPointer<QWidget> page;
    if (r.road == Road::wizard) {
      signedInAs(o);
      app->navigator()->replaceAllNamed("/onboarding");
      OnboardingWizardScreen* w = nullptr;
      ASSERT_TRUE(
          waitUntil([&] { return (w = qobject_cast<OnboardingWizardScreen*>(app->navigator()->currentScreen())); }));
      ASSERT_TRUE(waitUntil([&] { return !w->state().loading; }, 20000));
      ASSERT_FALSE(w->state().storeTypes.isEmpty()) << w->state().error.toStdString();
      w->state().toggleStoreType(w->state().storeTypes.first().value("id").toLongLong());
      ASSERT_FALSE(w->state().selectedProducts.isEmpty());
      page = w;
      QPointer<OnboardingWizardScreen> watched(w);
      store->saving = [watched] { return watched && watched->state().submitting; };
      store->leave = [this, page] { leaveNow(page); };
      store->leaveMethod = r.method;
      store->leaveKey = r.key;
      qv::startDetached(w->state().submitOnboarding());
    } else {
      QVariantMap params{{"brandId", o.brand}};
      if (r.road == Road::signUp)
        params = {{"userId", o.userId},           {"fullName", "คุณออกกลางทาง"}, {"phone", "0810000000"},
                  {"shopName", "ร้านที่ออกกลางทาง"}, {"brandId", o.brand},         {"accessToken", o.token}};
      else
        signedInAs(o);
      auto* screen = new InitialStoreSetupScreen(SetupInputs::fromParams(params));
      app->navigator()->replaceAll(screen, "/initial_setup");
      ASSERT_TRUE(waitUntil([&] { return !app->navigator()->transitionRunning(); }));
      // The page's own loading has read what it reads.
      if (r.road != Road::signUp)
        ASSERT_TRUE(waitUntil([&] { return screen->state().accessToken.value_or(QString()) == o.token; }));
      processEvents();
      screen->state().addMenuItem({{"name", "ข้าวผัด"}, {"category_name", "อาหารจานเดียว"}, {"price", 50}});
      screen->state().setTableCount(4);
      screen->state().confirmSkip = []() -> QCoro::Task<std::optional<bool>> { co_return true; };
      page = screen;
      QPointer<InitialStoreSetupScreen> watched(screen);
      store->saving = [watched] { return watched && watched->state().submitting; };
      store->leave = [this, page] { leaveNow(page); };
      store->leaveMethod = r.method;
      store->leaveKey = r.key;
      qv::startDetached(r.road == Road::skip ? screen->state().skipToPos() : screen->state().submitSetup());
      if (r.method.isEmpty()) {
        ASSERT_TRUE(screen->state().submitting);
        leaveNow(page);
        ++store->left;
      }
    }

    // The page went while the save waited, and the save went on to its end.
    ASSERT_TRUE(waitUntil([&] { return store->left == 1; }, 20000)) << "the page was not left at that step";
    EXPECT_TRUE(page.isNull());
    if (!waitUntil([&] { return flagged(o.brand); }, 20000)) {
      ADD_FAILURE() << "the set-up flags were not stored";
      continue;
    }
    EXPECT_TRUE(waitUntil([&] { return await(qv::ProfileCacheService::load(o.brand)).has_value(); }));
    EXPECT_EQ(store->values.value(StorageService::kBrandId), o.brand);
    EXPECT_EQ(store->values.value(StorageService::kAccessToken), o.token);
    // The server holds what was saved.
    if (r.road == Road::wizard) {
      EXPECT_GT(server->scalar("SELECT COUNT(*) FROM products WHERE brand_id = ?", {o.brand}).toInt(), 0);
    } else {
      EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM tables WHERE brand_id = ?", {o.brand}).toInt(),
                r.road == Road::skip ? 10 : 4);
    }
    qv::BootstrapData next;
    EXPECT_EQ(nextStartScreen(&next).toStdString(), "PosScreen");
    EXPECT_EQ(next.brandId, o.brand);
  }
}

}  // namespace
