// The sign-in page's state against the local server over real HTTPS, with
// the real secure-storage plug-in (file form): friendly errors, validation,
// registration and recovery through the outbox, saved accounts, the
// hand-over, and screenshots of every step.
#include <QAction>
#include <QTest>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUuid>
#include <gtest/gtest.h>

#include "shell/quorvane_app.h"
#include "account/login.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "shell/widgets/placeholder_screen.h"
#include "support/drawn_picture.h"
#include "support/app_against_server.h"
#include "session/preference_store.h"
#include "account/saved_accounts_service.h"
#include "session/storage_service.h"
#include "support/local_server.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/avatar_tile.h"
#include "ui/cors_safe_network_image.h"
#include "ui/cross_fade.h"
#include "ui/progress_ring.h"
#include "ui/text_lines.h"

using namespace qvtest;
using qv::AuthStep;
using qv::LoginPageState;
using qv::SavedAccount;
using qv::SavedAccountsService;

namespace {

// Runs page states against the local server and records what they navigate to. The recorded values
// are plain members, so they start empty in every test.
class SigninTest : public AppAgainstServerTest {
 protected:
  // Hides the base class's function of the same name, so that one has to be called by hand or the
  // base's set-up would not run.
  static void SetUpTestSuite() {
    qv::installProgramHooks();  // the landing screens are the shell's
    AppAgainstServerTest::SetUpTestSuite();
  }

  // A state whose navigation is recorded instead of shown.
  std::unique_ptr<LoginPageState> makeState(AuthStep step = AuthStep::login) {
    // The state alone, without its page: tests fill in its fields and call its steps directly.
    auto s = std::make_unique<LoginPageState>(step);
    // Notes the screen's name and parameters, then disposes of the widget, which no navigator will
    // own. Placeholders answer for themselves; other widgets give their object name and their
    // "screenParams" property.
    const auto record = [this](QWidget* w, QString) {
      auto* p = dynamic_cast<qv::PlaceholderScreen*>(w);
      shown.append(p ? p->screenName() : w->objectName());
      if (p) shownParams = p->params();
      if (!p && w->property("screenParams").isValid()) shownParams = w->property("screenParams").toMap();
      w->deleteLater();
    };
    // All three ways to navigate end in the same record, so "shown" tells what was opened and in
    // which order, not how.
    s->replaceAllRoutes = record;
    s->pushRoute = record;
    s->replaceRoute = record;
    QObject::connect(s.get(), &LoginPageState::loginFinished, [this](QString b, QStringList p, QString r) {
      finished = {b, p, r};
    });
    return s;
  }
  // Waits for a step's coroutine before going on, so that the checks after it see its final state.
  static void run(QCoro::Task<> t) { qvtest::await(std::move(t)); }

  // What loginFinished carried, kept together so that a test can look at one part of it.
  struct Finished {
    QString brand;
    QStringList perms;
    QString role;
  };
  QStringList shown;
  QVariantMap shownParams;
  // Empty as long as no sign-in has been completed, which the failure tests rely on.
  std::optional<Finished> finished;
};

// A plain test without fixture: the translation is a static function and needs neither server nor
// store.
TEST(FriendlyError, KeywordTableInOrderAndCaseInsensitive) {
  struct Row {
    const char* error;
    QString shown;
  };
  const QString net = QStringLiteral("ไม่สามารถเชื่อมต่อเซิร์ฟเวอร์ได้ กรุณาตรวจสอบอินเทอร์เน็ต");
  const QString slow = QStringLiteral("การเชื่อมต่อใช้เวลานานเกินไป กรุณาลองใหม่อีกครั้ง");
  const QString expired = QStringLiteral("ลิงก์หรือรหัสยืนยันไม่ถูกต้อง/หมดอายุแล้ว");
  // Besides the single keywords, the rows fix three rules: case does not matter ("Request
  // TIMEOUT"), the network row comes before the timeout row when a text matches both, and a text
  // without a keyword is shown as it is, less its leading "Exception: ".
  const Row rows[] = {
      {.error = "SocketException (OS Error 10061)", .shown = net},
      {.error = "Failed host lookup", .shown = net},
      {.error = "Connection refused", .shown = net},
      {.error = "Network is unreachable", .shown = net},
      {.error = "ClientException", .shown = net},
      {.error = "Request TIMEOUT", .shown = slow},
      {.error = "timeout and connection refused", .shown = net},  // the first row wins
      {.error = "Invalid Login Credentials", .shown = QStringLiteral("อีเมลหรือรหัสผ่านไม่ถูกต้อง")},
      {.error = "Email not confirmed", .shown = QStringLiteral("กรุณายืนยันอีเมลก่อนเข้าสู่ระบบ")},
      {.error = "User already registered",
       .shown = QStringLiteral("อีเมลนี้มีบัญชีในระบบแล้ว หากลืมรหัสผ่าน กรุณากด \"ลืมรหัสผ่าน\" เพื่อตั้งรหัสใหม่")},
      {.error = "weak_password", .shown = QStringLiteral("รหัสผ่านต้องมีอย่างน้อย 6 ตัวอักษรและคาดเดายาก")},
      {.error = "Password should be at least 6", .shown = QStringLiteral("รหัสผ่านต้องมีอย่างน้อย 6 ตัวอักษรและคาดเดายาก")},
      {.error = "invalid_email", .shown = QStringLiteral("รูปแบบอีเมลไม่ถูกต้อง")},
      {.error = "User not found", .shown = QStringLiteral("ไม่พบบัญชีผู้ใช้งานนี้ในระบบ")},
      {.error = "Too Many Requests", .shown = QStringLiteral("คุณทำรายการบ่อยเกินไป กรุณารอสักครู่แล้วลองใหม่")},
      {.error = "rate_limit", .shown = QStringLiteral("คุณทำรายการบ่อยเกินไป กรุณารอสักครู่แล้วลองใหม่")},
      {.error = "Token has EXPIRED or is invalid", .shown = expired},
      {.error = "Exception: Something Else", .shown = QStringLiteral("Something Else")},
  };
  for (const Row& r : rows) EXPECT_EQ(LoginPageState::friendlyError(QString::fromUtf8(r.error)), r.shown) << r.error;
}

// The error code decides here, not Qt's wording, which is in English and may hold no keyword at
// all.
TEST(FriendlyError, TransportFailuresByTheirCode) {
  using Kind = qv::ApiException::Kind;
  const QString net = QStringLiteral("ไม่สามารถเชื่อมต่อเซิร์ฟเวอร์ได้ กรุณาตรวจสอบอินเทอร์เน็ต");
  const QString slow = QStringLiteral("การเชื่อมต่อใช้เวลานานเกินไป กรุณาลองใหม่อีกครั้ง");
  struct Row {
    Kind kind;
    QNetworkReply::NetworkError error;
    const char* qtText;  // what Qt says, which no keyword matches
    QString shown;
  };
  // Timeouts, whether reported by Qt, by a proxy or by the client's own limit, give the "takes too
  // long" text. Other network codes give the network text, and so do a redirect, an oversized
  // answer and an invalid URL, which carry NoError and are told by their kind. A storage failure
  // is no matter of the network and keeps its own text.
  const Row rows[] = {
      {.kind = Kind::Network,
       .error = QNetworkReply::HostNotFoundError,
       .qtText = "Host api.example not found",
       .shown = net},
      {.kind = Kind::Network,
       .error = QNetworkReply::ConnectionRefusedError,
       .qtText = "Connection refused",
       .shown = net},
      {.kind = Kind::Network,
       .error = QNetworkReply::RemoteHostClosedError,
       .qtText = "Remote host closed the connection",
       .shown = net},
      {.kind = Kind::Network,
       .error = QNetworkReply::SslHandshakeFailedError,
       .qtText = "SSL handshake failed: certificate expired",
       .shown = net},
      {.kind = Kind::Network,
       .error = QNetworkReply::TemporaryNetworkFailureError,
       .qtText = "Temporary network failure",
       .shown = net},
      {.kind = Kind::Network,
       .error = QNetworkReply::NetworkSessionFailedError,
       .qtText = "Network session error",
       .shown = net},
      {.kind = Kind::Network,
       .error = QNetworkReply::UnknownNetworkError,
       .qtText = "Network unreachable",
       .shown = net},
      {.kind = Kind::Network,
       .error = QNetworkReply::ProxyConnectionRefusedError,
       .qtText = "Proxy refused",
       .shown = net},
      {.kind = Kind::Network,
       .error = QNetworkReply::OperationCanceledError,
       .qtText = "Operation canceled",
       .shown = net},
      {.kind = Kind::Network,
       .error = QNetworkReply::TimeoutError,
       .qtText = "Socket operation timed out",
       .shown = slow},
      {.kind = Kind::Network, .error = QNetworkReply::ProxyTimeoutError, .qtText = "Proxy timed out", .shown = slow},
      {.kind = Kind::Timeout,
       .error = QNetworkReply::TimeoutError,
       .qtText = "no answer within 20000 ms",
       .shown = slow},
      {.kind = Kind::Redirect,
       .error = QNetworkReply::NoError,
       .qtText = "redirect not followed (HTTP 302)",
       .shown = net},
      {.kind = Kind::TooLarge,
       .error = QNetworkReply::NoError,
       .qtText = "answer larger than 33554432 bytes",
       .shown = net},
      {.kind = Kind::InvalidUrl, .error = QNetworkReply::NoError, .qtText = "invalid URL: x", .shown = net},
      {.kind = Kind::Storage,
       .error = QNetworkReply::NoError,
       .qtText = "secure store read failed",
       .shown = "secure store read failed"},
  };
  for (const Row& r : rows) {
    // Two stages, as in the application: the code is first turned into a text, and that text then
    // passes the keyword table. The second stage must not change it, so the Thai sentences may not
    // contain a keyword of another row.
    const QString text = LoginPageState::transportErrorText(r.kind, r.error, QString::fromUtf8(r.qtText));
    EXPECT_EQ(text, r.shown) << r.qtText;
    // The sign-in page shows it through the keyword table unchanged.
    EXPECT_EQ(LoginPageState::friendlyError(text), r.shown) << r.qtText;
  }
}

TEST_F(SigninTest, UnreachableServerShowsTheThaiNetworkText) {
  // A loopback port nobody listens on: Qt says "Connection refused" in
  // English, the page says it in Thai.
  QTcpServer probe;
  // Port 0 lets the system pick a free port, so the test does not depend on a fixed number being
  // unused.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  // The number has to be read while the socket still listens; after close it is no longer
  // available.
  const QByteArray closed = QStringLiteral("https://127.0.0.1:%1/api").arg(probe.serverPort()).toUtf8();
  probe.close();
  const QByteArray before = qgetenv("QV_API_BASE");
  qputenv("QV_API_BASE", closed);
  auto s = makeState();
  s->email = server->ownerEmail();
  // The credentials are right, so the failure can come from the connection alone.
  s->password = server->passwords().owner;
  run(s->login());
  // Put back before the first assertion: a failing ASSERT leaves the test at once, and later tests
  // would then talk to the closed port.
  qputenv("QV_API_BASE", before);
  ASSERT_TRUE(s->message.has_value());
  EXPECT_EQ(*s->message, QStringLiteral("ไม่สามารถเชื่อมต่อเซิร์ฟเวอร์ได้ กรุณาตรวจสอบอินเทอร์เน็ต"));
  EXPECT_TRUE(s->messageIsError);
  EXPECT_FALSE(s->busy);
  // A failed connection must not report a finished sign-in.
  EXPECT_FALSE(finished);
}

TEST_F(SigninTest, PasswordLengthCountsSpaces) {
  auto s = makeState();
  // A valid address, so the password alone decides the result.
  s->email = "owner@zarvo.local";
  // The length is that of the text as typed, without trimming: " 1234" has 5 characters and is
  // refused, " 1234 " has 6 and passes.
  for (const auto& [pw, ok] :
       {std::pair<QString, bool>{"12345", false}, {"123456", true}, {" 1234", false}, {" 1234 ", true}}) {
    s->password = pw;
    EXPECT_EQ(s->validateEmailPassword(), ok) << pw.toStdString();
    if (!ok) {
      EXPECT_EQ(*s->message, QStringLiteral("รหัสผ่านต้องมีอย่างน้อย 6 ตัวอักษร"));
    }
  }
}

// The whole way through for an owner: role, first screen, the saved account, and where the
// password ends up.
TEST_F(SigninTest, OwnerSignsInToThePosAndIsSaved) {
  auto s = makeState();
  s->email = server->ownerEmail();
  s->password = server->passwords().owner;
  run(s->login());
  ASSERT_TRUE(finished) << (s->message ? s->message->toStdString() : "");
  EXPECT_EQ(finished->role, "owner");
  EXPECT_EQ(shown, QStringList{"PosScreen"});
  const QList<SavedAccount> saved = qvtest::await(SavedAccountsService::getSavedAccounts());
  // Guards the index below and shows that a sign-in adds one record, not several.
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved[0].password.value_or(""), server->passwords().owner);
  // Nothing of it in the preference file.
  QFile prefs(qv::PreferenceStore::defaultFilePath());
  // If the file does not exist there is nothing to search, and the check is skipped.
  if (prefs.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(prefs.readAll().contains(server->passwords().owner.toUtf8()));
  }
}

TEST_F(SigninTest, WrongPasswordShowsTheFriendlyText) {
  auto s = makeState();
  s->email = server->ownerEmail();
  s->password = "wrong-password";
  run(s->login());
  EXPECT_EQ(*s->message, QStringLiteral("อีเมลหรือรหัสผ่านไม่ถูกต้อง"));
  EXPECT_TRUE(s->messageIsError);
  // The page has to be usable again for another try.
  EXPECT_FALSE(s->busy);
}

TEST_F(SigninTest, RegistrationWithCodeThenProfileStep) {
  // Without automatic confirmation the server answers the registration with no session and mails a
  // code, which the test reads from the outbox.
  ASSERT_TRUE(server->setSignupAutoConfirm(false));
  auto s = makeState(AuthStep::reg);
  // The blanks are deliberate: the code is looked up below under the bare address, so the page
  // must have trimmed it before sending.
  s->email = "  new.owner@zarvo.local ";
  s->password = s->confirmPassword = "secret-123";
  run(s->registerAccount());
  EXPECT_EQ(s->step, AuthStep::checkEmail);
  // The kind of code is remembered for the later check; a recovery sets it to "recovery" instead.
  EXPECT_EQ(s->otpType, "signup");
  const QString code = server->lastMailedCode("new.owner@zarvo.local", "signup");
  ASSERT_EQ(code.size(), 6);
  // A wrong code that is certain to be wrong: "000000", unless that happens to be the mailed one,
  // and then "111111".
  s->otp = "000000" == code ? "111111" : "000000";
  run(s->verifyOtp());
  EXPECT_EQ(*s->message, QStringLiteral("ลิงก์หรือรหัสยืนยันไม่ถูกต้อง/หมดอายุแล้ว"));
  // The right code is tried after the wrong one, so a single failed attempt must not use it up.
  s->otp = code;
  run(s->verifyOtp());
  // A new user has no shop: the profile step with empty fields.
  EXPECT_EQ(s->step, AuthStep::profile) << (s->message ? s->message->toStdString() : "");
  EXPECT_TRUE(s->phone.isEmpty());
  // The code is spent.
  auto again = makeState(AuthStep::checkEmail);
  // A second, independent state takes the same address and code, so the refusal comes from the
  // server and not from something the first page remembers.
  again->email = "new.owner@zarvo.local";
  again->otp = code;
  run(again->verifyOtp());
  EXPECT_EQ(*again->message, QStringLiteral("ลิงก์หรือรหัสยืนยันไม่ถูกต้อง/หมดอายุแล้ว"));

  // The owner's details make the shop; the set-up follows.
  s->fullName = "คุณใหม่ ทดสอบ";
  s->phone = "081-000-0000";
  s->shopName = "ร้านใหม่";
  run(s->saveProfileAndBrand());
  // last() must not be called on an empty list, hence the assertion first.
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.last(), "InitialStoreSetupScreen");
  EXPECT_FALSE(shownParams.value("brandId").toString().isEmpty());
  // No separate shop phone was typed, so the owner's number is passed on for the shop.
  EXPECT_EQ(shownParams.value("shopPhone").toString(), "081-000-0000");
}

// Two new owners on one device: the shop details a profile step saved come
// back only for the account that typed them.
TEST_F(SigninTest, TheProfileStepsShopDetailsStayWithTheirAccount) {
  // With automatic confirmation the registration brings a session at once, and the test reaches
  // the profile step without a code.
  ASSERT_TRUE(server->setSignupAutoConfirm(true));
  // A part of a random id makes the addresses new in every run, so no earlier registration on the
  // server gets in the way.
  const QString id = QUuid::createUuid().toString(QUuid::Id128).left(8);
  const QString firstEmail = "mali." + id + "@zarvo.local";
  // The first owner's profile step is saved; its shop is not made this time.
  auto first = makeState(AuthStep::reg);
  first->email = firstEmail;
  first->password = first->confirmPassword = "secret-123";
  run(first->registerAccount());
  ASSERT_EQ(first->step, AuthStep::profile) << (first->message ? first->message->toStdString() : "");
  first->fullName = "คุณมะลิ";
  first->phone = "0811111111";
  first->shopName = "มะลิคาเฟ่ สาขาบางนา";
  first->shopPhone = "021111111";
  // The brand request is made to fail with a 500. The typed details are kept by then, but the
  // account still has no shop, so its next sign-in leads to the profile step again.
  ASSERT_TRUE(server->setFault("POST", "/api/setup/brand", 500, 1));
  run(first->saveProfileAndBrand());

  // The order of the rows matters. At the first one the device's last account is still the first
  // owner; by the second the other new owner has signed up in between.
  const struct {
    const char* what;
    QString email;            // empty: a new sign-up
    bool firstOwnsTheDevice;  // the device's last account is the first owner
    QString shopName, shopPhone;
  } rows[] = {{"another new owner starts empty", QString(), true, QString(), QString()},
              {"the same owner again gets its own", firstEmail, false, "มะลิคาเฟ่ สาขาบางนา", "021111111"}};
  // Numbers the new sign-ups so that each gets an address of its own.
  int n = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto page = makeState(r.email.isEmpty() ? AuthStep::reg : AuthStep::login);
    // Does what opening the page does, including reading back the details kept on the device. That
    // happens in the background, hence the wait below.
    page->initState();
    // The page's opening takes what the device's last account typed.
    if (r.firstOwnsTheDevice) ASSERT_TRUE(waitUntil([&] { return page->shopName == "มะลิคาเฟ่ สาขาบางนา"; }));
    // From here the page knows who is signing in, which may be someone other than the person whose
    // details it was just filled with.
    page->email = r.email.isEmpty() ? "boat." + id + QString::number(++n) + "@zarvo.local" : r.email;
    page->password = page->confirmPassword = "secret-123";
    run(r.email.isEmpty() ? page->registerAccount() : page->login());
    ASSERT_EQ(page->step, AuthStep::profile) << (page->message ? page->message->toStdString() : "");
    // In the first row the page held the first owner's shop name a moment ago and must have
    // dropped it. In the second it starts without it and must find it again under the same
    // account.
    EXPECT_EQ(page->shopName, r.shopName);
    EXPECT_EQ(page->shopPhone, r.shopPhone);
  }
  // The setting lives in the server, not in the test, so it is switched back for those that
  // follow.
  ASSERT_TRUE(server->setSignupAutoConfirm(false));
}

// The other branch of a registration: the answer already carries a session, so the page goes on to
// the hand-over and skips the code step.
TEST_F(SigninTest, RegisterWithSessionGoesToTheHandOver) {
  ASSERT_TRUE(server->setSignupAutoConfirm(true));
  auto s = makeState(AuthStep::reg);
  s->email = "instant@zarvo.local";
  s->password = s->confirmPassword = "secret-123";
  run(s->registerAccount());
  // Switched back straight after the request that needs it, ahead of the checks, so a failing one
  // does not leave it on.
  ASSERT_TRUE(server->setSignupAutoConfirm(false));
  EXPECT_EQ(s->step, AuthStep::profile);
  // The credentials are kept although the account has no shop yet; being on the profile step
  // already counts as signed in.
  EXPECT_EQ(stored("vault_auth_email"), "instant@zarvo.local");
  // Again: already registered.
  auto t = makeState(AuthStep::reg);
  t->email = "instant@zarvo.local";
  t->password = t->confirmPassword = "secret-123";
  run(t->registerAccount());
  // Part of the sentence is enough here; the full text is fixed in the keyword table test.
  EXPECT_TRUE(t->message->contains(QStringLiteral("อีเมลนี้มีบัญชีในระบบแล้ว")));
}

// Goes through recovery from the mail to the new password: request, code, new password, and back
// to the sign-in step.
TEST_F(SigninTest, RecoveryCodeSetsANewPassword) {
  auto s = makeState(AuthStep::recovery);
  s->email = server->chefEmail();
  run(s->sendRecovery());
  ASSERT_EQ(s->step, AuthStep::checkEmail);
  // The code step is shared with registration, and its title is checked here for the recovery
  // case.
  EXPECT_EQ(s->title(), QStringLiteral("ยืนยันรหัส OTP"));
  s->otp = server->lastMailedCode(server->chefEmail(), "recovery");
  run(s->verifyOtp());
  // Getting here means that the server handed out a ticket with the code; without one the page
  // would have stayed on the code step.
  ASSERT_EQ(s->step, AuthStep::resetPassword) << (s->message ? s->message->toStdString() : "");
  s->password = s->confirmPassword = "brand-new-pass";
  run(s->updatePassword());
  EXPECT_EQ(s->step, AuthStep::login);
  EXPECT_EQ(*s->message, QStringLiteral("เปลี่ยนรหัสผ่านสำเร็จ กรุณาเข้าสู่ระบบอีกครั้ง"));
  // Asked of the server directly, past the page: the new password works and the old one is
  // refused, so the change was made and not merely announced.
  EXPECT_EQ(server->loginReply(server->chefEmail(), "brand-new-pass").status, 200);
  EXPECT_EQ(server->loginReply(server->chefEmail(), server->passwords().chef).status, 401);
}

TEST_F(SigninTest, SavedAccountMerges) {
  // Writes the list straight into the secure store, past the service, because the service itself
  // would not write such duplicates or broken records.
  const auto put = [](const QJsonArray& a) {
    secure("write", {{"key", SavedAccountsService::kKey},
                     {"value", QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact))}});
  };
  // A duplicate uid keeps the first; same e-mail in other case without uid
  // gives one record.
  put(QJsonArray{QJsonObject{{"userId", "u1"}, {"email", "a@x.th"}, {"fullName", "First"}},
                 QJsonObject{{"userId", "u1"}, {"email", "b@x.th"}, {"fullName", "Second"}},
                 QJsonObject{{"email", "C@x.th"}}, QJsonObject{{"email", "c@X.th"}}, QJsonObject{}});
  QList<SavedAccount> list = qvtest::await(SavedAccountsService::getSavedAccounts());
  ASSERT_EQ(list.size(), 2);
  // Searched for instead of indexed, so the test does not depend on the order of the list.
  EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const SavedAccount& a) { return a.fullName == "First"; }));

  // Password dropped when the uids match but the e-mails differ.
  put(QJsonArray{QJsonObject{{"userId", "u1"}, {"email", "a@x.th"}, {"password", "pw-1"}}});
  // The incoming record has no password. Normally the saved one would be carried over to it, and
  // that is what must not happen here.
  SavedAccount in;
  in.userId = "u1";
  in.email = "other@x.th";
  in.lastUsedAt = QDateTime::currentDateTime();
  qvtest::await(SavedAccountsService::saveAccount(in));
  list = qvtest::await(SavedAccountsService::getSavedAccounts());
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].email, "other@x.th");
  EXPECT_FALSE(list[0].password.has_value());

  // An unreadable list is kept aside, not lost, by the next save; an
  // unreadable record stays while readable ones are used.
  secure("write", {{"key", SavedAccountsService::kKey}, {"value", "{not a list"}});
  // The save has to start a new list, since the old text cannot be read, and must first put that
  // text under the backup key.
  qvtest::await(SavedAccountsService::saveAccount(in));
  EXPECT_EQ(stored(SavedAccountsService::kBackupKey), "{not a list");
  put(QJsonArray{QJsonObject{{"userId", "u2"}, {"permissions", 5}}, QJsonObject{{"userId", "u3"}}});
  // The record of u2 has a number where its permissions should be and is passed over; u3 is
  // readable and is the one counted.
  EXPECT_EQ(qvtest::await(SavedAccountsService::getSavedAccounts()).size(), 1);
  qvtest::await(SavedAccountsService::saveAccount(in));
  // The raw text is searched because the service does not list this record. Saving must write it
  // back untouched.
  EXPECT_TRUE(stored(SavedAccountsService::kKey).contains("\"u2\""));
}

// A saved account can hold a refresh token that belongs to somebody else. The token itself works,
// so only comparing the user it signs in shows the mix-up.
TEST_F(SigninTest, QuickSignInDropsAForeignTokenAndUsesThePassword) {
  // Signs in as another owner for real, to get a token the server will accept.
  const QVariantMap other = server->loginReply(server->otherOwnerEmail(), server->passwords().other)
                                .json.value("session")
                                .toObject()
                                .toVariantMap();
  SavedAccount a;
  // Id, address and password are the owner's; the refresh token set below is the other owner's.
  a.userId = LocalServer::ownerId();
  a.email = server->ownerEmail();
  a.fullName = "Owner";
  a.refreshToken = other.value("refresh_token").toString();
  a.password = server->passwords().owner;
  a.lastUsedAt = QDateTime::currentDateTime();
  qvtest::await(SavedAccountsService::saveAccount(a));
  auto s = makeState();
  run(s->loadSavedAccounts());
  // Having at least one saved account is what moves the page from the login step to the list.
  EXPECT_EQ(s->step, AuthStep::savedAccounts);
  run(s->quickLogin(s->savedAccounts.first()));
  ASSERT_TRUE(finished) << (s->message ? s->message->toStdString() : "");
  // The brand shows whose session it became: the owner's, reached by the password, and not the one
  // behind the foreign token.
  EXPECT_EQ(finished->brand, LocalServer::demoBrandId());
  const QList<SavedAccount> saved = qvtest::await(SavedAccountsService::getSavedAccounts());
  ASSERT_EQ(saved.size(), 1);
  // The foreign token must be gone from the record as well, or the next quick sign-in would run
  // into it again. A record without any token passes too.
  EXPECT_NE(saved[0].refreshToken.value_or(""), other.value("refresh_token").toString());

  // Removing the last account goes to the login step.
  run(s->removeSavedAccount(saved[0]));
  EXPECT_EQ(s->step, AuthStep::login);
}

TEST_F(SigninTest, CashierRoleIsPassedLowerCased) {
  auto s = makeState();
  s->email = server->cashierEmail();
  s->password = server->passwords().cashier;
  run(s->login());
  ASSERT_TRUE(finished);
  // Compared exactly, so a capital letter or a blank in the role would fail.
  EXPECT_EQ(finished->role, "cashier");
}

// Encoded picture bytes, used below both as a file for the server to deliver and, in base64, as a
// picture inside an account.
QByteArray pngOf(QColor c, QSize size = QSize(40, 40)) {
  return qvtest::drawnPicture(c, size, "PNG", QImage::Format_ARGB32);
}

// Pixels of a widget's picture that match a test.
int countPixels(QWidget* w, const std::function<bool(const QColor&)>& match, QRect area = {}) {
  // Grabbing paints the widget with its children into a picture, so what is counted is what a user
  // would see, not a property.
  const QImage img = w->grab().toImage();
  // A null rectangle, the default, stands for the whole picture.
  if (area.isNull()) area = img.rect();
  int n = 0;
  // The bounds are inclusive, since QRect's bottom and right name the last row and column that
  // still belong to it.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (match(img.pixelColor(x, y))) ++n;
  return n;
}
// Accepts the dark greens of icons and letters and refuses the pale grounds. The button green (22,
// 101, 52) passes: 101 is below 180, above 22 + 40 and above 52 + 20. A pale green such as (220,
// 252, 231) fails the first condition.
bool isGreen(const QColor& c) { return c.green() < 180 && c.green() > c.red() + 40 && c.green() > c.blue() + 20; }
// Visible and clearly darker than white. The alpha limit leaves out the faintest edges of the
// smoothed icon lines.
bool isGreyInk(const QColor& c) { return c.alpha() > 100 && c.lightness() < 190; }

// Every step as the page shows it, reached as the page's own controls reach
// it (the saved-accounts step from accounts in the secure store), read back:
// the light-green ground, the white card, and the step's primary button.
TEST_F(SigninTest, EveryStepIsGrabbedAsThePageShowsIt) {
  SavedAccount saved;
  saved.userId = "u1";
  saved.email = "owner@zarvo.local";
  saved.fullName = "คุณสมชาย";
  saved.role = "owner";
  saved.branchName = "สาขาหลัก";
  saved.lastUsedAt = QDateTime::currentDateTime();
  // A wide window and a narrow one, because the card has to fit both.
  for (const QSize size : {QSize(1280, 800), QSize(390, 720)}) {
    for (AuthStep step : {AuthStep::savedAccounts, AuthStep::login, AuthStep::reg, AuthStep::recovery,
                          AuthStep::resetPassword, AuthStep::checkEmail, AuthStep::profile}) {
      SCOPED_TRACE(qv::authStepName(step).toStdString() + " " + std::to_string(size.width()));
      // The store decides which step a new page opens with, so it is prepared before the page is
      // made: one account for the list, none for the others.
      if (step == AuthStep::savedAccounts)
        qvtest::await(SavedAccountsService::saveAccount(saved));
      else
        qvtest::await(SavedAccountsService::removeAccount("u1"));
      qv::LoginPage page(AuthStep::login);
      page.resize(size);
      page.show();
      if (step == AuthStep::savedAccounts) {
        // The accounts are read in the background, and the page changes its step when they arrive.
        ASSERT_TRUE(waitUntil([&] { return page.state()->step == AuthStep::savedAccounts; }));
      } else {
        processEvents();
        // Setting the step a page is already on is left out; the login step is simply the one it
        // opened with.
        if (step != AuthStep::login) page.state()->setStep(step);
      }
      // The step's rebuild and its cross-fade run to their end.
      ASSERT_TRUE(waitUntil([&] {
        processEvents();
        return !page.stepFade()->isRunning();
      }));
      // Widgets dropped by the rebuild wait for their deferred deletion, which a plain round of
      // event processing need not carry out. Sent by hand here, or findChild could return a button
      // of the previous step.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      processEvents();
      const QString path = grab(&page, QStringLiteral("login_%1_%2").arg(qv::authStepName(step)).arg(size.width()));
      const QImage img(path);
      // The pixel positions below are widget coordinates, so they fit only if the picture has the
      // window's own size.
      ASSERT_EQ(img.size(), size);
      // Three pixels from the left edge at half height, which is page ground and not card, even in
      // the narrow window.
      EXPECT_EQ(img.pixelColor(3, size.height() / 2), QColor::fromRgba(0xFFF0FDF4));
      QWidget* card = page.findChild<QWidget*>("login_card");
      ASSERT_NE(card, nullptr);
      // Near the top of the card in its middle, above the content, so the card's own colour is
      // read and not a letter.
      const QPoint top = card->mapTo(&page, QPoint(card->width() / 2, 14));
      EXPECT_GT(img.pixelColor(top).lightness(), 245);
      auto* primary = page.findChild<QPushButton*>("login_primary");
      if (step == AuthStep::savedAccounts) {
        // The list has no primary action, so the button may be missing or hidden; either will do.
        EXPECT_TRUE(primary == nullptr || !primary->isVisible());
        EXPECT_EQ(page.findChildren<qv::ui::AvatarTile*>("saved_account_avatar").size(), 1);
      } else {
        ASSERT_NE(primary, nullptr);
        EXPECT_EQ(primary->text(), qv::ui::buttonText(page.state()->buttonLabel()));
        // Ten pixels in from the left edge is filled button but still before the label.
        const QColor fill = img.pixelColor(primary->mapTo(&page, QPoint(10, primary->height() / 2)));
        EXPECT_EQ(fill, QColor::fromRgba(0xFF166534));
      }
    }
  }
}

// Saved accounts: the picture from base64 or from its URL (the person icon
// when that fails), else the first letter as the reader sees it; the cards
// in a list at most 330 high that scrolls; remove mode; the card's progress
// ring while it signs in.
TEST_F(SigninTest, SavedAccountsShowPicturesInitialsAndScroll) {
  // The server delivers files below images in its data folder under its image address, so this one
  // is reached as /avatars/a2.png.
  QDir().mkpath(server->dataDir() + "/images/avatars");
  {
    // The inner block closes the file, and so writes it out, before a page asks the server for it.
    QFile f(server->dataDir() + "/images/avatars/a2.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Twice as wide as high, so filling a tile with it means cropping the sides.
    f.write(pngOf(QColor(0xDC, 0x26, 0x26), QSize(60, 30)));
  }
  struct Seed {
    const char* id;
    QString name;
    std::optional<QString> base64, url;
  };
  // One account for each way a picture can turn out: valid base64, a URL that loads, a URL with no
  // file behind it, base64 that does not decode, a name of blanks, and a name that begins with an
  // emoji made of several code points.
  const QList<Seed> seeds{
      {.id = "a1",
       .name = "คุณสมชาย",
       .base64 = QString::fromLatin1(pngOf(QColor(0x25, 0x63, 0xEB)).toBase64()),
       .url = {}},
      {.id = "a2", .name = "Manee", .base64 = {}, .url = server->imageBase() + "/avatars/a2.png"},
      {.id = "a3", .name = "Somsak", .base64 = {}, .url = server->imageBase() + "/avatars/gone.png"},
      {.id = "a4", .name = "ผู้ใช้ ทดสอบ", .base64 = QStringLiteral("not base64 !!"), .url = {}},
      {.id = "a5", .name = "   ", .base64 = {}, .url = {}},
      {.id = "a6", .name = "👩🏽‍🍳 เชฟ", .base64 = {}, .url = {}},
  };
  // Each account is a minute older than the one before, so the six have distinct times of last use
  // and a1 is the newest.
  QDateTime when = QDateTime::currentDateTime();
  for (const Seed& seed : seeds) {
    SavedAccount a;
    a.userId = seed.id;
    a.email = QString::fromLatin1(seed.id) + "@zarvo.local";
    a.fullName = seed.name;
    a.avatarBase64 = seed.base64;
    a.avatarUrl = seed.url;
    a.lastUsedAt = when;
    when = when.addSecs(-60);
    qvtest::await(SavedAccountsService::saveAccount(a));
  }
  qv::LoginPage page(AuthStep::login);
  page.resize(1280, 800);
  page.show();
  ASSERT_TRUE(waitUntil([&] { return page.state()->step == AuthStep::savedAccounts; }));
  ASSERT_TRUE(waitUntil([&] {
    processEvents();
    return !page.stepFade()->isRunning();
  }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Looks the tile up anew at each call instead of keeping a pointer, and goes through the card's
  // name, because the tiles themselves all share one.
  const auto tileOf = [&](const char* id) -> qv::ui::AvatarTile* {
    QWidget* card = page.findChild<QWidget*>("saved_account_" + QString::fromLatin1(id) + "@zarvo.local");
    return card ? card->findChild<qv::ui::AvatarTile*>("saved_account_avatar") : nullptr;
  };
  for (const Seed& seed : seeds) ASSERT_NE(tileOf(seed.id), nullptr) << seed.id;
  using Shown = qv::ui::AvatarTile::Shown;
  EXPECT_EQ(tileOf("a1")->shown(), Shown::Picture);
  // Near the middle of the tile, clear of its rounded edge.
  EXPECT_EQ(tileOf("a1")->grab().toImage().pixelColor(21, 21), QColor(0x25, 0x63, 0xEB));
  ASSERT_EQ(tileOf("a2")->shown(), Shown::Network);
  ASSERT_TRUE(
      waitUntil([&] { return tileOf("a2")->networkImage()->state() == qv::ui::CorsSafeNetworkImage::State::Loaded; }));
  processEvents();
  EXPECT_EQ(tileOf("a2")->grab().toImage().pixelColor(4, 21), QColor(0xDC, 0x26, 0x26));  // cropped to fill
  // Failure is waited for as a state of its own; until then the tile may still be loading and the
  // icon not yet painted.
  ASSERT_TRUE(
      waitUntil([&] { return tileOf("a3")->networkImage()->state() == qv::ui::CorsSafeNetworkImage::State::Failed; }));
  processEvents();
  EXPECT_GT(countPixels(tileOf("a3"), isGreen), 20);  // the person icon
  EXPECT_EQ(tileOf("a4")->shown(), Shown::Initial);   // its base64 does not decode
  // The letter as a reader sees it is a consonant with its vowel and tone mark, three code points.
  // Taking one QChar would cut it down to the bare consonant.
  EXPECT_EQ(tileOf("a4")->initial(), QStringLiteral("ผู้"));
  EXPECT_GT(countPixels(tileOf("a4"), isGreen), 10);
  // Three blanks hold no letter to show, so the fixed "U" stands in.
  EXPECT_EQ(tileOf("a5")->initial(), "U");
  // One visible sign made of four code points: woman, skin tone, joiner and pan. In UTF-16 these
  // are seven units that must stay together.
  EXPECT_EQ(tileOf("a6")->initial(), QStringLiteral("👩🏽‍🍳"));

  auto* list = page.findChild<QScrollArea*>("login_saved_accounts_list");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->height(), 330);
  // Six cards are taller than the 330 of the list, so there must be a way to scroll.
  EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
  // The name stands right before its role badge.
  QWidget* firstCard = page.findChild<QWidget*>("saved_account_a1@zarvo.local");
  QWidget* name = firstCard->findChild<QWidget*>("saved_account_name");
  QWidget* role = firstCard->findChild<QWidget*>("saved_account_role");
  ASSERT_TRUE(name && role);
  // At least as wide as its text asks for, so the name is not cut short.
  EXPECT_GE(name->width(), name->sizeHint().width());
  // Fewer than 20 pixels between the two, so the badge follows the name and is not pushed to the
  // far side of the card.
  EXPECT_LT(role->x() - name->geometry().right(), 20);
  // On the page itself: the first card's picture, and its green entry chip.
  const QImage shot(grab(&page, "login_saved_accounts_many"));
  // Read from the grabbed page, not from the tile, so it also shows that nothing lies over the
  // picture there.
  EXPECT_EQ(shot.pixelColor(tileOf("a1")->mapTo(&page, QPoint(21, 21))), QColor(0x25, 0x63, 0xEB));
  QWidget* enter = page.findChild<QWidget*>("saved_account_a1@zarvo.local")->findChild<QWidget*>("saved_account_enter");
  ASSERT_NE(enter, nullptr);
  EXPECT_EQ(shot.pixelColor(enter->mapTo(&page, QPoint(4, enter->height() / 2))), QColor::fromRgba(0xFFDCFCE7));

  // Remove mode: a round red button on every card; a tap asks, a no keeps
  // the account and a yes removes it.
  page.findChild<QPushButton*>("login_manage_accounts")->click();
  processEvents();
  const auto removers = page.findChildren<QToolButton*>("saved_account_remove");
  ASSERT_EQ(removers.size(), 6);
  QWidget* a6Card = page.findChild<QWidget*>("saved_account_a6@zarvo.local");
  ASSERT_NE(a6Card, nullptr);
  // Both answers below press this same button, so the first, a no, must leave the card standing.
  auto* remove = a6Card->findChild<QToolButton*>("saved_account_remove");
  ASSERT_NE(remove, nullptr);
  EXPECT_GT(countPixels(remove, [](const QColor& c) { return c.red() > 200 && c.green() < 100; }), 50);
  // Presses remove, waits for the question, checks its title and presses the named button, then
  // waits until the question is gone.
  const auto answer = [&](const char* button) {
    remove->click();
    // Turns null when the question is destroyed, which is what the last wait looks for.
    QPointer<QWidget> question;
    EXPECT_TRUE(waitUntil([&] {
      question = page.findChild<QWidget*>("remove_account_question");
      return question && question->isVisible();
    }));
    // A failed EXPECT does not end the lambda, so this keeps the lines below from reading through
    // a null pointer.
    if (!question) return;
    QStringList texts;
    for (QLabel* l : question->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("ลบบัญชีออกจากเครื่อง?"))) << texts.join('|').toStdString();
    question->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    EXPECT_TRUE(waitUntil([&] { return !question; }));
  };
  answer("question_no");
  processEvents();
  // After a no the count is unchanged, and after the yes below it drops from 6 to 5. The second is
  // waited for, as the removal goes through the secure store.
  EXPECT_EQ(page.state()->savedAccounts.size(), 6);
  answer("question_yes");
  ASSERT_TRUE(waitUntil([&] { return page.state()->savedAccounts.size() == 5; }));

  // Signing in: the ring on that card only, every card disabled.
  page.state()->setState([&] {
    // The look of a running sign-in is set by hand, without a request, so it stays as long as the
    // checks need it. The key is the account's user id.
    page.state()->manageSavedAccounts = false;
    page.state()->busy = true;
    page.state()->quickLoginAccountKey = QStringLiteral("a2");
  });
  processEvents();
  const auto rings = page.findChildren<qv::ui::ProgressRing*>("saved_account_progress");
  ASSERT_EQ(rings.size(), 1);
  // The ring sits directly in the card of a2; its parent's name tells which card that is.
  EXPECT_EQ(rings[0]->parentWidget()->objectName(), "saved_account_a2@zarvo.local");
  EXPECT_TRUE(rings[0]->isTurning());
  // The pattern also fits the name of the avatars, but only push buttons are asked for, and those
  // are the cards.
  for (auto* card : page.findChildren<QPushButton*>(QRegularExpression("^saved_account_a")))
    EXPECT_FALSE(card->isEnabled());
  page.state()->setState([&] { page.state()->busy = false; });
}

// The fields carry their icons; one eye shows every password field; the
// primary button turns into a progress ring while the page is busy.
TEST_F(SigninTest, FieldIconsEyeButtonsAndTheBusyButton) {
  qv::LoginPage page(AuthStep::login);
  page.resize(1280, 800);
  page.show();
  processEvents();
  auto* email = page.findChild<QLineEdit*>("field_email");
  auto* password = page.findChild<QLineEdit*>("field_password");
  ASSERT_TRUE(email && password);
  ASSERT_TRUE(email->isVisible() && password->isVisible());
  // A band at the left end of the field, 36 wide and set in from the border, where the field's
  // icon is drawn.
  EXPECT_GT(countPixels(email, isGreyInk, QRect(4, 6, 36, email->height() - 12)), 15);
  EXPECT_GT(countPixels(password, isGreyInk, QRect(4, 6, 36, password->height() - 12)), 15);
  // The same band at the right end, where the password field has its eye. The email field has
  // none, so not one dark pixel is allowed there.
  EXPECT_GT(countPixels(password, isGreyInk, QRect(password->width() - 40, 6, 36, password->height() - 12)), 15);
  EXPECT_EQ(countPixels(email, isGreyInk, QRect(email->width() - 40, 6, 36, email->height() - 12)), 0);
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  // The eyes inside the fields are the way to show passwords; no separate button for it exists on
  // the page.
  EXPECT_EQ(page.findChild<QPushButton*>("login_toggle_passwords"), nullptr);

  page.findChild<QPushButton*>("login_to_register")->click();
  processEvents();
  ASSERT_EQ(page.state()->step, AuthStep::reg);
  // Checked after the change to the registration step, the one that shows a second password field.
  auto* confirm = page.findChild<QLineEdit*>("field_confirmPassword");
  ASSERT_TRUE(confirm->isVisible());
  // The eye is an action inside the field, not a button, so it is triggered and not clicked.
  page.findChild<QAction*>("login_eye_confirmPassword")->trigger();
  processEvents();
  EXPECT_TRUE(page.state()->showPasswords);
  EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(confirm->echoMode(), QLineEdit::Normal);
  // The other field's eye switches back what the first one switched on, as both work on the same
  // flag.
  page.findChild<QAction*>("login_eye_password")->trigger();
  processEvents();
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(confirm->echoMode(), QLineEdit::Password);

  page.state()->setState([&] { page.state()->busy = true; });
  processEvents();
  auto* primary = page.findChild<QPushButton*>("login_primary");
  ASSERT_NE(primary, nullptr);
  EXPECT_FALSE(primary->isEnabled());
  // The ring takes the place of the label, so the text has to go while the page is busy.
  EXPECT_TRUE(primary->text().isEmpty());
  auto* ring = primary->findChild<qv::ui::ProgressRing*>("login_primary_progress");
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isTurning());
  EXPECT_EQ(ring->color(), QColor(Qt::white));
  // A square of 28 around the button's centre, where the ring turns. White pixels in it show that
  // the ring is painted and not just present.
  const QRect middle(primary->width() / 2 - 14, primary->height() / 2 - 14, 28, 28);
  EXPECT_GT(countPixels(
                primary, [](const QColor& c) { return c.lightness() > 230; }, middle),
            10);
  page.state()->setState([&] { page.state()->busy = false; });
}

// A change of step cross-fades the card's content over 220 ms; a rebuild
// within one step does not.
TEST_F(SigninTest, StepChangesCrossFadeTheCardIn220Milliseconds) {
  // Time moves only when the test says so, which makes the middle of a short animation something
  // that can be checked exactly. Set before the page is built so that its fade uses it from the
  // start.
  FakeTimeSource clock;
  FakeTimeScope scope(clock);
  qv::LoginPage page(AuthStep::login);
  page.resize(1280, 800);
  page.show();
  processEvents();
  qv::ui::CrossFade* fade = page.stepFade();
  // Opening the page is not a change of step, so nothing fades yet.
  EXPECT_FALSE(fade->isRunning());
  page.findChild<QPushButton*>("login_forgot")->click();
  processEvents();
  ASSERT_EQ(page.state()->step, AuthStep::recovery);
  ASSERT_TRUE(fade->isRunning());
  EXPECT_EQ(fade->duration(), 220);
  // A picture of the old content lies over the card during the fade, while the new content is
  // already in place below it.
  ASSERT_NE(fade->picture(), nullptr);
  EXPECT_EQ(fade->picture()->parentWidget(), page.findChild<QWidget*>("login_card"));
  clock.advance(112);
  // 112 of 220 ms is about 0.51, well within the tolerance around the half.
  EXPECT_NEAR(fade->progress(), 0.5, 0.1);
  grab(&page, "login_step_cross_fade");
  // Brings the total to 232 ms, past the end of the fade, whose picture must then be gone.
  clock.advance(120);
  EXPECT_FALSE(fade->isRunning());
  EXPECT_EQ(fade->picture(), nullptr);
  // A message rebuilds the card within the recovery step, and that must not start a fade.
  page.state()->showMessage(QStringLiteral("ส่งลิงก์แล้ว"));
  processEvents();
  EXPECT_FALSE(fade->isRunning());
}

// The phone fields rebuild the page at every key (the shop phone suggestion
// follows the typing); the field being typed in keeps the keyboard focus, so
// a whole number can be typed ("0812345678" once became "0").
TEST_F(SigninTest, PhoneFieldsKeepTheFocusWhileTyping) {
  qv::LoginPage page(AuthStep::profile);
  page.resize(1280, 900);
  page.show();
  // Keyboard focus is given to a widget only in the active window, so the page is made active and
  // waited for first.
  QApplication::setActiveWindow(&page);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  processEvents();
  for (const char* name : {"field_phone", "field_shopPhone"}) {
    SCOPED_TRACE(name);
    auto* field = page.findChild<QLineEdit*>(name);
    ASSERT_NE(field, nullptr);
    // Emptied so that the comparison at the end holds exactly the typed digits. The shop phone may
    // already hold a suggestion taken from the first field.
    field->clear();
    field->setFocus();
    processEvents();
    const QString number = QStringLiteral("0812345678");
    for (QChar c : number) {
      // Checked before every key, so a failure names the digit after which the focus was lost.
      ASSERT_EQ(QApplication::focusWidget(), field) << "after " << field->text().toStdString();
      // Sent to whichever widget has the focus, as a real keyboard would, and not to the field by
      // name.
      QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
      processEvents();
    }
    EXPECT_EQ(field->text(), number);
    EXPECT_TRUE(field->isVisible());
  }
  // The state is compared as well as the fields, since it is the state that is later sent.
  EXPECT_EQ(page.state()->phone, QStringLiteral("0812345678"));
  EXPECT_EQ(page.state()->shopPhone, QStringLiteral("0812345678"));
}

// The profile step's button reads "ถัดไป (ตั้งค่าอาหาร & โต๊ะ) ➔" with its
// "&", not as a mnemonic.
TEST_F(SigninTest, TheProfileButtonShowsItsAmpersand) {
  qv::LoginPage page(AuthStep::profile);
  page.resize(1280, 900);
  page.show();
  processEvents();
  auto* primary = page.findChild<QPushButton*>("login_primary");
  ASSERT_NE(primary, nullptr);
  const QString written = QStringLiteral("ถัดไป (ตั้งค่าอาหาร & โต๊ะ) ➔");
  EXPECT_EQ(page.state()->buttonLabel(), written);
  // No shortcut may be found in the button's text. A bare "&" before the blank would be taken as a
  // marker and not drawn.
  EXPECT_TRUE(QKeySequence::mnemonic(primary->text()).isEmpty());
  const QFontMetrics fm(primary->font());
  // The text as the button draws it, with mnemonics handled, must be as wide as the written label
  // measured literally. A swallowed "&" would make it narrower.
  EXPECT_EQ(fm.size(Qt::TextShowMnemonic, primary->text()).width(), fm.size(0, written).width());
}

}  // namespace

// A rebuild removes every row the previous one made, also the buttons of the
// nested "show password / forgot password" row, which once stayed behind at
// their old place over the moved password field.
TEST_F(SigninTest, RebuildsLeaveNoRowsOfThePreviousArrangement) {
  qv::LoginPage page(AuthStep::login);
  page.resize(1280, 800);
  page.show();
  processEvents();
  // The passes alternate between a message, none, and a message again, so rows are added and taken
  // away between the rebuilds.
  for (int i = 0; i < 3; ++i) {
    page.state()->message = i % 2 ? std::optional<QString>() : std::optional<QString>(QStringLiteral("⚠ ทดสอบ"));
    // Rebuilds at once instead of waiting for the event loop, so each pass is sure to have had a
    // rebuild of its own.
    page.rebuildNow();
    processEvents();
    // Carries out the pending deletions, so that what is counted at the end has really stayed
    // behind and is not just waiting to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Exactly one: more would be left-overs of earlier rebuilds, and none would mean that the row
  // was not made again.
  EXPECT_EQ(page.findChildren<QPushButton*>("login_forgot").size(), 1);
}
