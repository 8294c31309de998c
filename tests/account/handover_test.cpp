// The hand-over after a sign-in, and the recovery code check, against a
// scripted HTTPS server on loopback: it gives the profile answers (a 404, a
// "NULL" brand, flags left out) and the ticketless code answer that the
// local server never gives. The secure store is the real plug-in.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "shell/quorvane_app.h"
#include "account/login.h"
#include "account/profile_cache_service.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "scripted_server.h"
#include "shell/widgets/placeholder_screen.h"
#include "secure_storage/secure_storage_plugin.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/test_support.h"
#include "ui/navigator.h"

using namespace qvtest;
using qv::AuthStep;
using qv::LoginPageState;

namespace {

// One scripted server serves a whole suite, while the store, the preference files and the seen
// requests are emptied before each test. GoogleTest builds a new fixture object for every test, so
// the recorded screens and the finished pair start empty without being reset.
class HandOverTest : public ::testing::Test {
 protected:
  // The two parameterised fixtures below inherit this function and count as suites of their own,
  // so it runs again for them and makes a new server each time.
  static void SetUpTestSuite() {
    qv::installProgramHooks();  // the landing screens are the shell's
    // Set ahead of the registration, so the choice of the file form is in place before the plug-in
    // is first asked for anything.
    qputenv("QV_SECURE_STORAGE_BACKEND", "file");
    // Static because the plug-in is handed its address: the registrar has to outlive this
    // function, and a later suite uses the same object again.
    static quorvane::PluginRegistrar registrar(QStringLiteral("SecureStoragePlugin"));
    SecureStoragePluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
    server = new ScriptedServer();
    server->useForApp();
  }
  static void TearDownTestSuite() {
    delete server;
    // Nulled so that no pointer to the deleted server is left between two suites; the next set-up
    // assigns a new one.
    server = nullptr;
  }
  void SetUp() override {
    // The store is emptied through the same channel the application talks to, so saved accounts
    // and credentials of the previous test cannot leak into this one.
    await(quorvane::Messenger::instance().invokeMethod(QStringLiteral("quorvane/secure_storage"),
                                                       QStringLiteral("deleteAll")));
    // Closed before its files are removed, so that the removal does not happen underneath an open
    // store.
    qv::PreferenceStore::instance().close();
    // Every candidate place is tried. QFile::remove just returns false for a file that is not
    // there, and the result is ignored.
    for (const QString& f : qv::StorageService::preferenceFileCandidates()) QFile::remove(f);
    // Several tests expect an exact number of requests for a path, which holds only when counting
    // starts at zero.
    server->clearRequests();
  }

  // Gives a page state without a page around it. The three navigation hooks share one recorder, so
  // a test learns which screen was asked for but not whether it was pushed or replaced; the
  // navigator test below checks that with a real navigator. The callbacks hold the fixture's
  // pointer, so the state must not outlive the test.
  std::unique_ptr<LoginPageState> makeState(AuthStep step = AuthStep::login) {
    auto s = std::make_unique<LoginPageState>(step);
    // A placeholder screen tells its own name and parameters. Another widget is known by its
    // object name and, if set, by its "screenParams" property. Parameters of an earlier screen
    // stay in place when a later one brings none.
    const auto record = [this](QWidget* w, QString) {
      auto* p = dynamic_cast<qv::PlaceholderScreen*>(w);
      shown.append(p ? p->screenName() : w->objectName());
      if (p) shownParams = p->params();
      if (!p && w->property("screenParams").isValid()) shownParams = w->property("screenParams").toMap();
      // No navigator takes the widget over here, so the recorder disposes of it. The deferred form
      // keeps it valid for the caller that is still in the middle of navigating.
      w->deleteLater();
    };
    s->replaceAllRoutes = record;
    s->pushRoute = record;
    s->replaceRoute = record;
    // The permission list in the middle is dropped; these tests compare just the brand and the
    // role.
    QObject::connect(s.get(), &LoginPageState::loginFinished,
                     [this](QString b, QStringList, QString r) { finished = std::make_pair(b, r); });
    return s;
  }

  // Names in the order in which the screens were asked for.
  QStringList shown;
  QVariantMap shownParams;
  // Stays empty until loginFinished is emitted, which lets a test tell "not finished" from
  // "finished with empty values".
  std::optional<std::pair<QString, QString>> finished;
  static ScriptedServer* server;
};
ScriptedServer* HandOverTest::server = nullptr;

// Builds a session the way the server words it. The metadata goes below the user, and the fixed
// "access-1" is the token the tests later look for in the authorization header and in the set-up
// screen's parameters.
QVariantMap sessionFor(const QVariantMap& metadata) {
  return {{"access_token", "access-1"},
          {"refresh_token", "refresh-1"},
          {"user", QVariantMap{{"id", "user-1"}, {"email", "someone@shop.th"}, {"user_metadata", metadata}}}};
}

// The three ways a hand-over can end: the page stays and turns to its profile step, the store
// set-up opens with the brand, or loginFinished is emitted and a first screen opens.
enum class Lands { profileStep, storeSetUp, firstScreen };

// One row of the table. The expected role counts for firstScreen rows alone, and the name and
// phone for profileStep rows alone; the other rows leave them empty and they are not compared.
struct HandOverCase {
  const char* name;
  // With anything but 200 the server sends an error object, and the row's profile is not used.
  int status;
  QJsonObject profile;   // the "profile" of a 200 answer
  QVariantMap metadata;  // the user's metadata in the session
  Lands lands;
  QString role;      // given to finishLogin (firstScreen)
  QString fullName;  // left in the fields (profileStep)
  QString phone;
};

// Takes the server and the recorder from the fixture above and adds the table row as the test's
// parameter.
class HandOverCases : public HandOverTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverCases, LandsWhereTheProfileSays) {
  const HandOverCase& c = GetParam();
  // A 200 wraps the row's profile in a "profile" member; another status carries an error text, as
  // for a user who has no profile yet.
  server->reply("/api/profile", c.status == 200 ? ScriptedReply::json(200, QJsonObject{{"profile", c.profile}})
                                                : ScriptedReply::json(c.status, QJsonObject{{"error", "not found"}}));
  auto s = makeState();
  s->email = "someone@shop.th";
  // Left-overs of an earlier attempt must not survive into the profile step.
  s->fullName = "stale name";
  s->phone = "000";
  await(s->routeAuthenticated(sessionFor(c.metadata)));

  const QList<SeenRequest> seen = server->requests("/api/profile");
  // Asserted, not expected, because the next line reads the first element. It also shows that the
  // profile is read once per hand-over.
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0].headers.value("authorization"), "Bearer access-1");
  // The flag must be down again whichever way the hand-over went, also when the page stays.
  EXPECT_FALSE(s->routing);
  switch (c.lands) {
    case Lands::profileStep:
      EXPECT_EQ(s->step, AuthStep::profile) << (s->message ? s->message->toStdString() : "");
      EXPECT_FALSE(s->message);
      // With the left-overs gone, the name comes from the profile or else from the metadata:
      // "คุณบี" from full_name, "คุณเอ" from the metadata name on a 404, and empty when neither
      // has one.
      EXPECT_EQ(s->fullName, c.fullName);
      EXPECT_EQ(s->phone, c.phone);
      EXPECT_TRUE(shown.isEmpty());
      EXPECT_FALSE(finished);
      break;
    case Lands::storeSetUp:
      EXPECT_EQ(shown, QStringList{"InitialStoreSetupScreen"}) << (s->message ? s->message->toStdString() : "");
      EXPECT_EQ(shownParams.value("brandId").toString(), "brand-1");
      EXPECT_EQ(shownParams.value("accessToken").toString(), "access-1");
      // Both rows that land here name the brand in current_brand, so one fixed shop name fits
      // them.
      EXPECT_EQ(shownParams.value("shopName").toString(), "ร้านบี");
      EXPECT_FALSE(finished);
      break;
    case Lands::firstScreen:
      ASSERT_TRUE(finished) << (s->message ? s->message->toStdString() : "");
      EXPECT_EQ(finished->first, "brand-1");
      EXPECT_EQ(finished->second, c.role);
      // That some screen opened is enough here. Which one it is depends on role and permissions
      // and is checked with the navigator below.
      ASSERT_FALSE(shown.isEmpty());
      break;
  }
  const QString brand = await(qv::StorageService::getBrandId());
  // The brand is stored exactly when there is one. For "NULL" the stored value is empty and the
  // row lands on profileStep, so true equals true; for "brand-1" both sides are false.
  EXPECT_EQ(brand.isEmpty(), c.lands == Lands::profileStep) << brand.toStdString();
}

// A finished shop with nothing in it that points to staff. Rows add a single field to it, so a
// different outcome can be traced to that field.
const QJsonObject kDone{{"brand_id", "brand-1"}, {"onboarding_completed", true}, {"permissions", QJsonArray{"pos"}}};

// Works on its own copy, so kDone stays as it is. An existing key is overwritten: the kitchen case
// below replaces the "pos" permission and does not add to it.
QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& v) {
  o.insert(key, v);
  return o;
}

// The rows vary three decisions in turn. A missing brand, "NULL" or a padded " null " means no
// brand, even with onboarding marked complete. A brand without a true flag, at the top or in the
// brand's config, means set-up. After that the role is chosen: created_by_owner_id or a real
// invited_brand_id makes staff, an invitation reading "NULL" does not, and a given role is trimmed
// and lower-cased, so " Cashier " becomes "cashier". Row names become part of the test names and
// must differ.
INSTANTIATE_TEST_SUITE_P(
    Profiles, HandOverCases,
    ::testing::Values(
        HandOverCase{.name = "NotFound",
                     .status = 404,
                     .profile = {},
                     .metadata = {},
                     .lands = Lands::profileStep,
                     .role = {},
                     .fullName = {},
                     .phone = {}},
        HandOverCase{.name = "NotFoundKeepsTheGoogleName",
                     .status = 404,
                     .profile = {},
                     .metadata = {{"name", "คุณเอ"}},
                     .lands = Lands::profileStep,
                     .role = {},
                     .fullName = "คุณเอ",
                     .phone = {}},
        HandOverCase{.name = "BrandNullText",
                     .status = 200,
                     .profile = QJsonObject{{"brand_id", "NULL"},
                                            {"full_name", "คุณบี"},
                                            {"phone", "0810000000"},
                                            {"onboarding_completed", true}},
                     .metadata = {},
                     .lands = Lands::profileStep,
                     .role = {},
                     .fullName = "คุณบี",
                     .phone = "0810000000"},
        HandOverCase{.name = "BrandNullTextPadded",
                     .status = 200,
                     .profile = QJsonObject{{"brand_id", " null "}},
                     .metadata = {},
                     .lands = Lands::profileStep,
                     .role = {},
                     .fullName = {},
                     .phone = {}},
        HandOverCase{.name = "BrandMissing",
                     .status = 200,
                     .profile = QJsonObject{{"full_name", "คุณซี"}},
                     .metadata = {},
                     .lands = Lands::profileStep,
                     .role = {},
                     .fullName = "คุณซี",
                     .phone = {}},
        HandOverCase{.name = "NoOnboardingFlags",
                     .status = 200,
                     .profile = QJsonObject{{"brand_id", "brand-1"}, {"current_brand", QJsonObject{{"name", "ร้านบี"}}}},
                     .metadata = {},
                     .lands = Lands::storeSetUp,
                     .role = {},
                     .fullName = {},
                     .phone = {}},
        HandOverCase{
            .name = "OnboardingFlagFalse",
            .status = 200,
            .profile = QJsonObject{{"brand_id", "brand-1"},
                                   {"onboarding_completed", false},
                                   {"current_brand", QJsonObject{{"name", "ร้านบี"}, {"config", QJsonObject{}}}}},
            .metadata = {},
            .lands = Lands::storeSetUp,
            .role = {},
            .fullName = {},
            .phone = {}},
        HandOverCase{.name = "CompletedInBrandConfig",
                     .status = 200,
                     .profile = QJsonObject{{"brand_id", "brand-1"},
                                            {"current_brand",
                                             QJsonObject{{"config", QJsonObject{{"onboarding_completed", true}}}}}},
                     .metadata = {},
                     .lands = Lands::firstScreen,
                     .role = "owner",
                     .fullName = {},
                     .phone = {}},
        HandOverCase{.name = "NoSignOfStaffIsOwner",
                     .status = 200,
                     .profile = kDone,
                     .metadata = {},
                     .lands = Lands::firstScreen,
                     .role = "owner",
                     .fullName = {},
                     .phone = {}},
        HandOverCase{.name = "CreatedByOwnerIsStaff",
                     .status = 200,
                     .profile = kDone,
                     .metadata = {{"created_by_owner_id", "owner-9"}},
                     .lands = Lands::firstScreen,
                     .role = "staff",
                     .fullName = {},
                     .phone = {}},
        HandOverCase{.name = "InvitedIsStaff",
                     .status = 200,
                     .profile = with(kDone, "invited_brand_id", "brand-1"),
                     .metadata = {},
                     .lands = Lands::firstScreen,
                     .role = "staff",
                     .fullName = {},
                     .phone = {}},
        HandOverCase{.name = "InvitedNullTextIsOwner",
                     .status = 200,
                     .profile = with(kDone, "invited_brand_id", "NULL"),
                     .metadata = {},
                     .lands = Lands::firstScreen,
                     .role = "owner",
                     .fullName = {},
                     .phone = {}},
        HandOverCase{.name = "PaddedCashier",
                     .status = 200,
                     .profile = with(kDone, "role", " Cashier "),
                     .metadata = {},
                     .lands = Lands::firstScreen,
                     .role = "cashier",
                     .fullName = {},
                     .phone = {}}),
    [](const ::testing::TestParamInfo<HandOverCase>& i) { return std::string(i.param.name); });

// Where the hand-over puts the next screen on the application's navigator:
// the store set-up takes only the sign-in page's place (going back leaves the
// set-up), the first screen replaces every route under its own name.
TEST_F(HandOverTest, SetUpReplacesOnlyTheSignInPageAndTheFirstScreenCarriesItsName) {
  struct Case {
    const char* what;
    QJsonObject profile;
    // Routes left afterwards. Two are pushed first, "/below" and "/login": replacing the top one
    // leaves 2, replacing them all leaves 1.
    int depth;
    QString screen, route;
  };
  // The first profile has a brand but no onboarding flag. The other two are complete and differ in
  // role and permissions, which decides between the kitchen and the till screen.
  const Case cases[] = {
      {.what = "set-up not done",
       .profile = QJsonObject{{"brand_id", "brand-1"}},
       .depth = 2,
       .screen = "InitialStoreSetupScreen",
       .route = "/initial_setup"},
      {.what = "kitchen staff",
       .profile = with(with(kDone, "role", "chef"), "permissions", QJsonArray{"kitchen"}),
       .depth = 1,
       .screen = "KitchenScreen",
       .route = "KitchenScreen"},
      {.what = "owner", .profile = kDone, .depth = 1, .screen = "PosScreen", .route = "PosScreen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server->reply("/api/profile", ScriptedReply::json(200, QJsonObject{{"profile", c.profile}}));
    // Made anew for each case and parent of the navigator, so the routes of one case are destroyed
    // before the next begins.
    QWidget window;
    window.resize(800, 600);
    auto* nav = new qv::Navigator(&window);
    nav->setGeometry(window.rect());
    // The state in this test gets no recording hooks, so its navigation goes to the global
    // navigator; without this line it would have none to work on.
    qv::Navigator::setGlobal(nav);
    window.show();
    nav->push(new QWidget, "/below");
    auto* signInPage = new QWidget;
    nav->push(signInPage, "/login");
    // Becomes null once the page is destroyed, which tells a removed page from one that is merely
    // covered.
    QPointer<QWidget> signIn(signInPage);
    // The push's own transition has to be over first, or the wait after the hand-over could not
    // tell the two apart.
    waitUntil([&] { return !nav->transitionRunning(); });

    // The page's own navigation, as the sign-in page uses it.
    LoginPageState s(AuthStep::login);
    s.email = "someone@shop.th";
    await(s.routeAuthenticated(sessionFor({})));
    // The text behind << is evaluated only if the check fails, that is, when there is a message to
    // read.
    EXPECT_FALSE(s.message) << s.message->toStdString();
    // Both conditions are needed: the depth alone could be right while the old page is still on
    // its way out.
    EXPECT_TRUE(waitUntil([&] { return !nav->transitionRunning() && nav->depth() == c.depth; }, 3000));
    processEvents();
    EXPECT_FALSE(signIn);
    auto* shownScreen = dynamic_cast<qv::PlaceholderScreen*>(nav->currentScreen());
    // Screens are named by the same rule as in the recorder: a placeholder by its own name,
    // another widget by its object name.
    const QString name = shownScreen ? shownScreen->screenName() : nav->currentScreen()->objectName();
    EXPECT_EQ(name, c.screen);
    EXPECT_EQ(nav->currentName(), c.route);
    // Taken back before the window, and the navigator with it, goes out of scope at the end of the
    // pass.
    qv::Navigator::setGlobal(nullptr);
  }
}

// A server error on the profile read is not "no profile": the page stays
// and says so.
TEST_F(HandOverTest, ProfileServerErrorStays) {
  server->reply("/api/profile", ScriptedReply::json(500, QJsonObject{{"error", "boom"}}));
  auto s = makeState();
  await(s->routeAuthenticated(sessionFor({})));
  // The contrast to a 404, which moves on to the profile step: with a 500 nobody knows whether a
  // profile exists, so the page must not ask for a new one.
  EXPECT_EQ(s->step, AuthStep::login);
  EXPECT_EQ(*s->message, QStringLiteral("ตรวจสอบข้อมูลบัญชีไม่สำเร็จ"));
  EXPECT_TRUE(s->messageIsError);
  EXPECT_TRUE(shown.isEmpty());
  // A failure has to clear the flag as well, or the page would go on counting as being handed
  // over.
  EXPECT_FALSE(s->routing);
}

// A recovery code the server accepts without handing out a ticket cannot
// lead to the new-password step.
TEST_F(HandOverTest, RecoveryWithoutTicketStays) {
  // The three shapes a missing ticket can take: no such member, an empty text, and an explicit
  // null. Each must end in the same message.
  for (const QJsonObject& answer :
       {QJsonObject{{"success", true}}, QJsonObject{{"ticket", ""}}, QJsonObject{{"ticket", QJsonValue::Null}}}) {
    const QByteArray shape = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    server->reply("/api/auth/verify-otp", ScriptedReply::json(200, answer));
    // Cleared in each pass so that the count of one below belongs to this answer and not to the
    // earlier ones.
    server->clearRequests();
    auto s = makeState(AuthStep::checkEmail);
    s->email = "chef@shop.th";
    // Selects the recovery form of the check and is sent along as the request's "type", which is
    // verified below.
    s->otpType = "recovery";
    s->otp = "123456";
    await(s->verifyOtp());
    ASSERT_EQ(server->count("/api/auth/verify-otp"), 1) << shape.toStdString();
    EXPECT_EQ(server->requests("/api/auth/verify-otp")[0].json().value("type").toString(), "recovery");
    EXPECT_EQ(s->step, AuthStep::checkEmail) << shape.toStdString();
    ASSERT_TRUE(s->message);
    EXPECT_EQ(*s->message, QStringLiteral("ไม่พบรหัสยืนยันความปลอดภัย")) << shape.toStdString();
    EXPECT_TRUE(s->messageIsError);
    // An empty ticket must not be kept as a value either, since the new-password step depends on
    // having one.
    EXPECT_FALSE(s->recoveryTicket);
    EXPECT_FALSE(s->busy);
  }
}

// A page replaced while its sign-in request is on the way (the start-up
// gate swaps in the maintenance screen, a sign-out elsewhere) is gone when
// the answer comes: the step stops there, touching nothing of the page, and
// hands nothing over.
struct GoneCase {
  const char* name;
  AuthStep step;
  // The endpoint that the step's submit calls, and so the one whose answer is held back.
  const char* path;
};

// The same fixture again, this time with the step under test as the parameter.
class PageGoneCases : public HandOverTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(PageGoneCases, AnswerAfterThePageIsGoneHandsNothingOver) {
  const GoneCase& c = GetParam();
  // The request arrives but stays open until releaseHeld, which gives the test a moment in which
  // the page can vanish.
  server->reply(c.path, ScriptedReply::noAnswer());
  // A complete profile stands ready, so a hand-over that wrongly went on would get through and
  // show up in the checks at the end.
  server->reply("/api/profile", ScriptedReply::json(200, QJsonObject{{"profile", kDone}}));
  auto s = makeState(c.step);
  // The fields of all three steps are filled in, so one body serves every row and validation does
  // not stop the request from being sent.
  s->email = "someone@shop.th";
  s->password = "secret-1";
  s->confirmPassword = "secret-1";
  s->otp = "123456";
  bool ended = false;
  // The state to work on comes in as parameters, which live in the coroutine's own frame; the
  // lambda captures nothing. The flag is set only once the inner task has run to its end.
  auto submitting = [](QCoro::Task<> t, bool* done) -> QCoro::Task<> {
    co_await std::move(t);
    *done = true;
  };
  auto job = submitting(s->submit(), &ended);
  // Destroying the state before the request has reached the server would test a different case, so
  // the test waits until it is held.
  ASSERT_TRUE(waitUntil([&] { return server->heldCount() == 1; }));
  // The state goes while its submit is suspended waiting for the answer.
  s.reset();
  QJsonObject user{{"id", "user-1"}, {"email", "someone@shop.th"}};
  // A full, successful session: the step stops because the page is gone, not because the sign-in
  // failed.
  server->releaseHeld(ScriptedReply::json(
      200, QJsonObject{{"session",
                        QJsonObject{{"access_token", "access-1"}, {"refresh_token", "refresh-1"}, {"user", user}}}}));
  // The coroutine must also come to an end, not hang forever on a page that no longer exists.
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  processEvents();
  EXPECT_EQ(server->count("/api/profile"), 0);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_FALSE(finished);
  // The session that arrived must not be stored, or the next start would find someone signed in.
  EXPECT_FALSE(await(qv::StorageService::getCredentials()));
}

TEST_F(HandOverTest, SignOutClearsTheProfileCacheOfTheAccount) {
  auto& prefs = qv::PreferenceStore::instance();
  const QVariantMap profile{{"id", "user-1"}, {"full_name", QStringLiteral("สมชาย")}, {"role", "owner"}};
  await(qv::ProfileCacheService::save("brand-1", profile, "user-1"));
  // Proves that there is something to clear; without it the loop below would pass on an empty
  // store.
  ASSERT_TRUE(prefs.contains(qv::ProfileCacheService::key("brand-1", "user-1")));
  prefs.setString("user_avatar_base64_brand-1_user-1", "AAAA");
  // A control entry outside the account's data, to show that the clearing is selective.
  prefs.setString("unrelated_key", "stays");
  // A downloaded avatar in the cache's own folder.
  const QString avatar = qv::ProfileCacheService::avatarFilePath("brand-1", "user-1", "https://127.0.0.1/a.png");
  // The cache folder need not exist yet; mkpath creates the missing parents too and succeeds if
  // they are already there.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(avatar).absolutePath()));
  QFile file(avatar);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("png");
  file.close();

  await(qv::StorageService::clearAll());

  // Goes through whatever keys are left and compares prefixes, so an entry is caught whichever
  // brand and user it was saved for.
  for (const QString& k : prefs.keys()) {
    EXPECT_FALSE(k.startsWith("cached_profile")) << k.toStdString();
    EXPECT_FALSE(k.startsWith("user_avatar_base64")) << k.toStdString();
  }
  EXPECT_EQ(prefs.getString("unrelated_key"), QStringLiteral("stays"));
  EXPECT_FALSE(QFileInfo::exists(avatar));
  // The images folder itself goes, not just the one file in it.
  EXPECT_FALSE(QFileInfo::exists(qv::ProfileCacheService::imagesRoot()));
  EXPECT_FALSE(await(qv::ProfileCacheService::load("brand-1", "user-1")));
}

// Each step is paired with the endpoint it submits to. With a wrong pair no request would ever be
// held and the test would fail at its first wait.
INSTANTIATE_TEST_SUITE_P(
    Steps, PageGoneCases,
    ::testing::Values(GoneCase{.name = "SignIn", .step = AuthStep::login, .path = "/api/login"},
                      GoneCase{.name = "SignUp", .step = AuthStep::reg, .path = "/api/register"},
                      GoneCase{.name = "SignUpCode", .step = AuthStep::checkEmail, .path = "/api/auth/verify-otp"}),
    [](const ::testing::TestParamInfo<GoneCase>& i) { return std::string(i.param.name); });

}  // namespace
