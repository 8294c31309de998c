// The sign-in page's state against the local server over real HTTPS, with
// the real secure-storage plug-in (file form): friendly errors, validation,
// registration and recovery through the outbox, saved accounts, the
// hand-over, and screenshots of every step.
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "shell/quorvane_app.h"
#include "account/login.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "shell/widgets/placeholder_screen.h"
#include "support/app_against_server.h"
#include "session/preference_store.h"
#include "account/saved_accounts_service.h"
#include "session/storage_service.h"
#include "support/local_server.h"
#include "support/test_support.h"

using namespace qvtest;
using qv::AuthStep;
using qv::LoginPageState;
using qv::SavedAccount;
using qv::SavedAccountsService;

namespace {

class SigninTest : public AppAgainstServerTest {
 protected:
  static void SetUpTestSuite() {
    qv::installProgramHooks();  // the landing screens are the shell's
    AppAgainstServerTest::SetUpTestSuite();
  }

  // A state whose navigation is recorded instead of shown.
  std::unique_ptr<LoginPageState> makeState(AuthStep step = AuthStep::login) {
    auto s = std::make_unique<LoginPageState>(step);
    const auto record = [this](QWidget* w, QString) {
      auto* p = dynamic_cast<qv::PlaceholderScreen*>(w);
      shown.append(p ? p->screenName() : w->objectName());
      if (p) shownParams = p->params();
      w->deleteLater();
    };
    s->replaceAllRoutes = record;
    s->pushRoute = record;
    s->replaceRoute = record;
    QObject::connect(s.get(), &LoginPageState::loginFinished, [this](QString b, QStringList p, QString r) {
      finished = {b, p, r};
    });
    return s;
  }
  static void run(QCoro::Task<> t) { qvtest::await(std::move(t)); }

  struct Finished {
    QString brand;
    QStringList perms;
    QString role;
  };
  QStringList shown;
  QVariantMap shownParams;
  std::optional<Finished> finished;
};

TEST(FriendlyError, KeywordTableInOrderAndCaseInsensitive) {
  struct Row {
    const char* error;
    QString shown;
  };
  const QString net = QStringLiteral("ไม่สามารถเชื่อมต่อเซิร์ฟเวอร์ได้ กรุณาตรวจสอบอินเทอร์เน็ต");
  const QString slow = QStringLiteral("การเชื่อมต่อใช้เวลานานเกินไป กรุณาลองใหม่อีกครั้ง");
  const QString expired = QStringLiteral("ลิงก์หรือรหัสยืนยันไม่ถูกต้อง/หมดอายุแล้ว");
  const Row rows[] = {
      {"SocketException (OS Error 10061)", net},
      {"Failed host lookup", net},
      {"Connection refused", net},
      {"Network is unreachable", net},
      {"ClientException", net},
      {"Request TIMEOUT", slow},
      {"timeout and connection refused", net},  // the first row wins
      {"Invalid Login Credentials", QStringLiteral("อีเมลหรือรหัสผ่านไม่ถูกต้อง")},
      {"Email not confirmed", QStringLiteral("กรุณายืนยันอีเมลก่อนเข้าสู่ระบบ")},
      {"User already registered", QStringLiteral("อีเมลนี้มีบัญชีในระบบแล้ว หากลืมรหัสผ่าน กรุณากด \"ลืมรหัสผ่าน\" เพื่อตั้งรหัสใหม่")},
      {"weak_password", QStringLiteral("รหัสผ่านต้องมีอย่างน้อย 6 ตัวอักษรและคาดเดายาก")},
      {"Password should be at least 6", QStringLiteral("รหัสผ่านต้องมีอย่างน้อย 6 ตัวอักษรและคาดเดายาก")},
      {"invalid_email", QStringLiteral("รูปแบบอีเมลไม่ถูกต้อง")},
      {"User not found", QStringLiteral("ไม่พบบัญชีผู้ใช้งานนี้ในระบบ")},
      {"Too Many Requests", QStringLiteral("คุณทำรายการบ่อยเกินไป กรุณารอสักครู่แล้วลองใหม่")},
      {"rate_limit", QStringLiteral("คุณทำรายการบ่อยเกินไป กรุณารอสักครู่แล้วลองใหม่")},
      {"Token has EXPIRED or is invalid", expired},
      {"Exception: Something Else", QStringLiteral("Something Else")},
  };
  for (const Row& r : rows) EXPECT_EQ(LoginPageState::friendlyError(QString::fromUtf8(r.error)), r.shown) << r.error;
}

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
  const Row rows[] = {
      {Kind::Network, QNetworkReply::HostNotFoundError, "Host api.example not found", net},
      {Kind::Network, QNetworkReply::ConnectionRefusedError, "Connection refused", net},
      {Kind::Network, QNetworkReply::RemoteHostClosedError, "Remote host closed the connection", net},
      {Kind::Network, QNetworkReply::SslHandshakeFailedError, "SSL handshake failed: certificate expired", net},
      {Kind::Network, QNetworkReply::TemporaryNetworkFailureError, "Temporary network failure", net},
      {Kind::Network, QNetworkReply::NetworkSessionFailedError, "Network session error", net},
      {Kind::Network, QNetworkReply::UnknownNetworkError, "Network unreachable", net},
      {Kind::Network, QNetworkReply::ProxyConnectionRefusedError, "Proxy refused", net},
      {Kind::Network, QNetworkReply::OperationCanceledError, "Operation canceled", net},
      {Kind::Network, QNetworkReply::TimeoutError, "Socket operation timed out", slow},
      {Kind::Network, QNetworkReply::ProxyTimeoutError, "Proxy timed out", slow},
      {Kind::Timeout, QNetworkReply::TimeoutError, "no answer within 20000 ms", slow},
      {Kind::Redirect, QNetworkReply::NoError, "redirect not followed (HTTP 302)", net},
      {Kind::TooLarge, QNetworkReply::NoError, "answer larger than 33554432 bytes", net},
      {Kind::InvalidUrl, QNetworkReply::NoError, "invalid URL: x", net},
      {Kind::Storage, QNetworkReply::NoError, "secure store read failed", "secure store read failed"},
  };
  for (const Row& r : rows) {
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
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const QByteArray closed = QStringLiteral("https://127.0.0.1:%1/api").arg(probe.serverPort()).toUtf8();
  probe.close();
  const QByteArray before = qgetenv("QV_API_BASE");
  qputenv("QV_API_BASE", closed);
  auto s = makeState();
  s->email = server->ownerEmail();
  s->password = server->passwords().owner;
  run(s->login());
  qputenv("QV_API_BASE", before);
  ASSERT_TRUE(s->message.has_value());
  EXPECT_EQ(*s->message, QStringLiteral("ไม่สามารถเชื่อมต่อเซิร์ฟเวอร์ได้ กรุณาตรวจสอบอินเทอร์เน็ต"));
  EXPECT_TRUE(s->messageIsError);
  EXPECT_FALSE(s->busy);
  EXPECT_FALSE(finished);
}

TEST_F(SigninTest, PasswordLengthCountsSpaces) {
  auto s = makeState();
  s->email = "owner@zarvo.local";
  for (const auto& [pw, ok] :
       {std::pair<QString, bool>{"12345", false}, {"123456", true}, {" 1234", false}, {" 1234 ", true}}) {
    s->password = pw;
    EXPECT_EQ(s->validateEmailPassword(), ok) << pw.toStdString();
    if (!ok) {
      EXPECT_EQ(*s->message, QStringLiteral("รหัสผ่านต้องมีอย่างน้อย 6 ตัวอักษร"));
    }
  }
}

TEST_F(SigninTest, OwnerSignsInToThePosAndIsSaved) {
  auto s = makeState();
  s->email = server->ownerEmail();
  s->password = server->passwords().owner;
  run(s->login());
  ASSERT_TRUE(finished) << (s->message ? s->message->toStdString() : "");
  EXPECT_EQ(finished->role, "owner");
  EXPECT_EQ(shown, QStringList{"PosScreen"});
  const QList<SavedAccount> saved = qvtest::await(SavedAccountsService::getSavedAccounts());
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved[0].password.value_or(""), server->passwords().owner);
  // Nothing of it in the preference file.
  QFile prefs(qv::PreferenceStore::defaultFilePath());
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
  EXPECT_FALSE(s->busy);
}

TEST_F(SigninTest, RegistrationWithCodeThenProfileStep) {
  ASSERT_TRUE(server->setSignupAutoConfirm(false));
  auto s = makeState(AuthStep::reg);
  s->email = "  new.owner@zarvo.local ";
  s->password = s->confirmPassword = "secret-123";
  run(s->registerAccount());
  EXPECT_EQ(s->step, AuthStep::checkEmail);
  EXPECT_EQ(s->otpType, "signup");
  const QString code = server->lastMailedCode("new.owner@zarvo.local", "signup");
  ASSERT_EQ(code.size(), 6);
  s->otp = "000000" == code ? "111111" : "000000";
  run(s->verifyOtp());
  EXPECT_EQ(*s->message, QStringLiteral("ลิงก์หรือรหัสยืนยันไม่ถูกต้อง/หมดอายุแล้ว"));
  s->otp = code;
  run(s->verifyOtp());
  // A new user has no shop: the profile step with empty fields.
  EXPECT_EQ(s->step, AuthStep::profile) << (s->message ? s->message->toStdString() : "");
  EXPECT_TRUE(s->phone.isEmpty());
  // The code is spent.
  auto again = makeState(AuthStep::checkEmail);
  again->email = "new.owner@zarvo.local";
  again->otp = code;
  run(again->verifyOtp());
  EXPECT_EQ(*again->message, QStringLiteral("ลิงก์หรือรหัสยืนยันไม่ถูกต้อง/หมดอายุแล้ว"));

  // The owner's details make the shop; the set-up follows.
  s->fullName = "คุณใหม่ ทดสอบ";
  s->phone = "081-000-0000";
  s->shopName = "ร้านใหม่";
  run(s->saveProfileAndBrand());
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_EQ(shown.last(), "InitialStoreSetupScreen");
  EXPECT_FALSE(shownParams.value("brandId").toString().isEmpty());
  EXPECT_EQ(shownParams.value("shopPhone").toString(), "081-000-0000");
}

TEST_F(SigninTest, RegisterWithSessionGoesToTheHandOver) {
  ASSERT_TRUE(server->setSignupAutoConfirm(true));
  auto s = makeState(AuthStep::reg);
  s->email = "instant@zarvo.local";
  s->password = s->confirmPassword = "secret-123";
  run(s->registerAccount());
  ASSERT_TRUE(server->setSignupAutoConfirm(false));
  EXPECT_EQ(s->step, AuthStep::profile);
  EXPECT_EQ(stored("vault_auth_email"), "instant@zarvo.local");
  // Again: already registered.
  auto t = makeState(AuthStep::reg);
  t->email = "instant@zarvo.local";
  t->password = t->confirmPassword = "secret-123";
  run(t->registerAccount());
  EXPECT_TRUE(t->message->contains(QStringLiteral("อีเมลนี้มีบัญชีในระบบแล้ว")));
}

TEST_F(SigninTest, RecoveryCodeSetsANewPassword) {
  auto s = makeState(AuthStep::recovery);
  s->email = server->chefEmail();
  run(s->sendRecovery());
  ASSERT_EQ(s->step, AuthStep::checkEmail);
  EXPECT_EQ(s->title(), QStringLiteral("ยืนยันรหัส OTP"));
  s->otp = server->lastMailedCode(server->chefEmail(), "recovery");
  run(s->verifyOtp());
  ASSERT_EQ(s->step, AuthStep::resetPassword) << (s->message ? s->message->toStdString() : "");
  s->password = s->confirmPassword = "brand-new-pass";
  run(s->updatePassword());
  EXPECT_EQ(s->step, AuthStep::login);
  EXPECT_EQ(*s->message, QStringLiteral("เปลี่ยนรหัสผ่านสำเร็จ กรุณาเข้าสู่ระบบอีกครั้ง"));
  EXPECT_EQ(server->loginReply(server->chefEmail(), "brand-new-pass").status, 200);
  EXPECT_EQ(server->loginReply(server->chefEmail(), server->passwords().chef).status, 401);
}

TEST_F(SigninTest, SavedAccountMerges) {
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
  EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const SavedAccount& a) { return a.fullName == "First"; }));

  // Password dropped when the uids match but the e-mails differ.
  put(QJsonArray{QJsonObject{{"userId", "u1"}, {"email", "a@x.th"}, {"password", "pw-1"}}});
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
  qvtest::await(SavedAccountsService::saveAccount(in));
  EXPECT_EQ(stored(SavedAccountsService::kBackupKey), "{not a list");
  put(QJsonArray{QJsonObject{{"userId", "u2"}, {"permissions", 5}}, QJsonObject{{"userId", "u3"}}});
  EXPECT_EQ(qvtest::await(SavedAccountsService::getSavedAccounts()).size(), 1);
  qvtest::await(SavedAccountsService::saveAccount(in));
  EXPECT_TRUE(stored(SavedAccountsService::kKey).contains("\"u2\""));
}

TEST_F(SigninTest, QuickSignInDropsAForeignTokenAndUsesThePassword) {
  const QVariantMap other = server->loginReply(server->otherOwnerEmail(), server->passwords().other)
                                .json.value("session")
                                .toObject()
                                .toVariantMap();
  SavedAccount a;
  a.userId = LocalServer::ownerId();
  a.email = server->ownerEmail();
  a.fullName = "Owner";
  a.refreshToken = other.value("refresh_token").toString();
  a.password = server->passwords().owner;
  a.lastUsedAt = QDateTime::currentDateTime();
  qvtest::await(SavedAccountsService::saveAccount(a));
  auto s = makeState();
  run(s->loadSavedAccounts());
  EXPECT_EQ(s->step, AuthStep::savedAccounts);
  run(s->quickLogin(s->savedAccounts.first()));
  ASSERT_TRUE(finished) << (s->message ? s->message->toStdString() : "");
  EXPECT_EQ(finished->brand, LocalServer::demoBrandId());
  const QList<SavedAccount> saved = qvtest::await(SavedAccountsService::getSavedAccounts());
  ASSERT_EQ(saved.size(), 1);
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
  EXPECT_EQ(finished->role, "cashier");
}

TEST_F(SigninTest, EveryStepIsGrabbed) {
  for (const QSize size : {QSize(1280, 800), QSize(390, 720)}) {
    for (AuthStep step : {AuthStep::savedAccounts, AuthStep::login, AuthStep::reg, AuthStep::recovery,
                          AuthStep::resetPassword, AuthStep::checkEmail, AuthStep::profile}) {
      qv::LoginPage page(step);
      page.resize(size);
      page.show();
      processEvents();
      page.state()->step = step;
      if (step == AuthStep::savedAccounts) {
        SavedAccount a;
        a.userId = "u1";
        a.email = "owner@zarvo.local";
        a.fullName = "คุณสมชาย";
        a.role = "owner";
        a.branchName = "สาขาหลัก";
        page.state()->savedAccounts = {a};
      }
      page.rebuildNow();
      processEvents();
      const QString path = grab(&page, QStringLiteral("login_%1_%2").arg(qv::authStepName(step)).arg(size.width()));
      QImage img(path);
      ASSERT_FALSE(img.isNull()) << path.toStdString();
      EXPECT_EQ(img.width(), size.width() * img.devicePixelRatio());
    }
  }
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
  for (int i = 0; i < 3; ++i) {
    page.state()->message = i % 2 ? std::optional<QString>() : std::optional<QString>(QStringLiteral("⚠ ทดสอบ"));
    page.rebuildNow();
    processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(page.findChildren<QPushButton*>("login_forgot").size(), 1);
}
