// Google sign-in end to end on loopback: the local server's authorize page
// stands in for the account choice, the test plays the browser (it fetches
// the bridge page and posts the tokens the way its script does), and the
// loopback listener of the attempt is reached over real TCP. The browser
// opening is captured by a test handler on the URL-launcher channel.
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "shell/quorvane_app.h"
#include "account/login.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "shell/widgets/placeholder_screen.h"
#include "support/app_against_server.h"
#include "account/desktop_oauth_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/fake_time_source.h"
#include "support/local_server.h"
#include "support/test_support.h"

using namespace qvtest;
using qv::AuthStep;
using qv::DesktopOAuthService;
using qv::LoginPageState;

namespace {

struct Http {
  int status = 0;  // 0: no answer
  QByteArray contentType;
  QByteArray body;
  QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

QByteArray portText() { return QByteArray::number(DesktopOAuthService::port()); }

// One request to the listener over a real socket; the listener closes the
// connection after its answer. The event loop keeps running meanwhile, since
// the listener lives on this thread.
Http rawHttp(const QByteArray& request, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost)) {
  QTcpSocket s;
  QByteArray got;
  QObject::connect(&s, &QTcpSocket::readyRead, [&] { got += s.readAll(); });
  s.connectToHost(host, DesktopOAuthService::port());
  waitUntil(
      [&] { return s.state() == QAbstractSocket::ConnectedState || s.state() == QAbstractSocket::UnconnectedState; },
      5000);
  if (s.state() != QAbstractSocket::ConnectedState) return {};
  s.write(request);
  waitUntil([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 15000);
  got += s.readAll();
  Http out;
  const qsizetype end = got.indexOf("\r\n\r\n");
  if (end < 0) return out;
  const QList<QByteArray> lines = got.left(end).split('\n');
  out.status = lines.value(0).split(' ').value(1).toInt();
  for (const QByteArray& l : lines)
    if (l.toLower().startsWith("content-type:")) out.contentType = l.mid(13).trimmed();
  out.body = got.mid(end + 4);
  return out;
}

QByteArray getRequest(const QByteArray& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: localhost:" + portText() + "\r\nConnection: close\r\n\r\n";
}

QByteArray postRequest(const QByteArray& body, const QByteArray& contentType = "application/json",
                       const QByteArray& extraHeaders = {}) {
  return "POST /submit-token HTTP/1.1\r\nHost: localhost:" + portText() + "\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

QByteArray tokenBody(const QString& access, const QString& refresh, const std::optional<QString>& state) {
  QJsonObject o{{"access_token", access}, {"refresh_token", refresh}};
  if (state) o.insert("state", *state);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool portRefuses() {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, DesktopOAuthService::port());
  waitUntil(
      [&] { return s.state() == QAbstractSocket::ConnectedState || s.state() == QAbstractSocket::UnconnectedState; },
      5000);
  return s.state() == QAbstractSocket::UnconnectedState && s.error() == QAbstractSocket::ConnectionRefusedError;
}

bool ipv6Loopback() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

class GoogleSigninTest : public AppAgainstServerTest {
 protected:
  static void SetUpTestSuite() {
    qv::installProgramHooks();  // the landing screens are the shell's
    AppAgainstServerTest::SetUpTestSuite();
    if (HasFatalFailure()) return;
    // A free port of our own, so the attempt never meets another program's
    // listener on the usual one.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    qputenv("QV_OAUTH_PORT", QByteArray::number(probe.serverPort()));
  }
  void SetUp() override {
    AppAgainstServerTest::SetUp();
    if (HasFatalFailure()) return;
    launched.clear();
    quorvane::Messenger::instance().setMethodHandler(
        QStringLiteral("quorvane/url_launcher"),
        [this](const QString& method, const QVariant& args, std::shared_ptr<quorvane::MethodResult> result) {
          if (method == QLatin1String("launch")) launched.append(args.toMap().value("url").toString());
          result->success(browserStarts);
        });
  }
  void TearDown() override { DesktopOAuthService::closeListener(); }

  std::unique_ptr<LoginPageState> makeState() {
    auto s = std::make_unique<LoginPageState>(AuthStep::login);
    const auto record = [this](QWidget* w, QString) {
      auto* p = dynamic_cast<qv::PlaceholderScreen*>(w);
      shown.append(p ? p->screenName() : w->objectName());
      w->deleteLater();
    };
    s->replaceAllRoutes = record;
    s->pushRoute = record;
    s->replaceRoute = record;
    QObject::connect(s.get(), &LoginPageState::loginFinished,
                     [this](QString b, QStringList, QString r) { finished = std::make_pair(b, r); });
    return s;
  }

  // The redirect address the attempt asked the authorize page to use.
  QUrl redirectOfLaunch() const {
    if (launched.isEmpty()) return {};
    const QUrlQuery q(QUrl(launched.last()).query());
    return QUrl(q.queryItemValue("redirect_to", QUrl::FullyDecoded));
  }

  // The account choice on the authorize page: the demo owner; the answer's
  // Location is where the browser goes next.
  QUrl chooseOwner(const QUrl& redirect) const {
    QUrlQuery f;
    f.addQueryItem("provider", "google");
    f.addQueryItem("redirect_to", QString::fromLatin1(QUrl::toPercentEncoding(redirect.toString())));
    f.addQueryItem("identity", server->ownerEmail());
    const auto r = server->request("POST", "/auth/v1/authorize", f.toString(QUrl::FullyEncoded).toUtf8(), {}, {},
                                   {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(r.status, 302) << r.body.toStdString();
    return QUrl(QString::fromUtf8(r.headers.value("location")));
  }

  QStringList launched;
  bool browserStarts = true;
  QStringList shown;
  std::optional<std::pair<QString, QString>> finished;
};

// The whole road: the authorize page, the bridge page, the post with the
// attempt's state, the user read, the hand-over to the first screen; with
// the refresh token as the backend gave it and with none at all.
TEST_F(GoogleSigninTest, PostedTokensWithTheRightStateSignIn) {
  for (const bool keepRefresh : {true, false}) {
    SCOPED_TRACE(keepRefresh ? "with refresh token" : "empty refresh token");
    shown.clear();
    finished.reset();
    launched.clear();
    auto s = makeState();
    auto job = s->googleAuth();
    ASSERT_TRUE(waitUntil([&] { return !launched.isEmpty(); }));
    EXPECT_TRUE(s->busy);
    EXPECT_EQ(*s->message, QStringLiteral("กำลังรอการเข้าสู่ระบบผ่านเบราว์เซอร์..."));
    const QUrl opened(launched.last());
    EXPECT_EQ(opened.toString(QUrl::RemoveQuery), server->baseUrl() + "/auth/v1/authorize");
    EXPECT_EQ(QUrlQuery(opened.query()).queryItemValue("provider"), "google");

    const QUrl redirect = redirectOfLaunch();
    EXPECT_EQ(redirect.toString(QUrl::RemoveQuery), DesktopOAuthService::callbackUrl());
    const QString state = QUrlQuery(redirect.query()).queryItemValue("state");
    EXPECT_GE(state.size(), 32);
    EXPECT_EQ(state.toStdString(), DesktopOAuthService::currentState().toStdString());

    const QUrl back = chooseOwner(redirect);
    ASSERT_EQ(back.port(), DesktopOAuthService::port());
    const QUrlQuery frag(back.fragment());
    const QString access = frag.queryItemValue("access_token");
    ASSERT_FALSE(access.isEmpty());
    const QString refresh = keepRefresh ? frag.queryItemValue("refresh_token") : QString();

    // The bridge page, on both loopback addresses "localhost" may mean.
    const QByteArray target = back.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment).toUtf8();
    for (const QHostAddress& host :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
      if (host == QHostAddress(QHostAddress::LocalHostIPv6) && !ipv6Loopback()) continue;
      const Http page = rawHttp(getRequest(target), host);
      EXPECT_EQ(page.status, 200) << host.toString().toStdString();
      EXPECT_TRUE(page.contentType.startsWith("text/html"));
      EXPECT_TRUE(page.body.contains("/submit-token"));
      EXPECT_TRUE(page.body.contains("POS Quorvane - กำลังเข้าสู่ระบบ"));
      // The theme's colours, written as a web page reads them (#rrggbb).
      EXPECT_TRUE(page.body.contains("border-top-color:#16a34a;")) << page.body.toStdString();
      EXPECT_FALSE(QRegularExpression(QStringLiteral("%[A-Z]+%")).match(QString::fromUtf8(page.body)).hasMatch());
    }

    const Http posted = rawHttp(postRequest(tokenBody(access, refresh, state)));
    EXPECT_EQ(posted.status, 200);
    EXPECT_TRUE(posted.contentType.startsWith("application/json"));
    EXPECT_TRUE(posted.json().value("success").toBool());

    await(std::move(job));
    ASSERT_TRUE(finished) << (s->message ? s->message->toStdString() : "");
    EXPECT_EQ(finished->first, LocalServer::demoBrandId());
    EXPECT_EQ(finished->second, "owner");
    EXPECT_EQ(shown, QStringList{"PosScreen"});
    EXPECT_FALSE(s->busy);
    const auto savedToken = await(qv::StorageService::getToken());
    EXPECT_EQ(savedToken.value_or(""), access);

    // The attempt is over: nothing listens on the port any more.
    EXPECT_FALSE(DesktopOAuthService::isListening());
    EXPECT_TRUE(portRefuses());
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, DesktopOAuthService::port()));
  }
}

// Posts that are not the bridge page's own are refused and the attempt keeps
// waiting, almost to its limit; the right one still completes it.
TEST_F(GoogleSigninTest, RefusedSubmissionsLeaveTheWaitRunning) {
  FakeTimeSource clock;
  FakeTimeScope scope(clock);
  auto s = makeState();
  auto job = s->googleAuth();
  ASSERT_TRUE(waitUntil([&] { return !launched.isEmpty(); }));
  const QString state = DesktopOAuthService::currentState();
  const QUrlQuery frag(chooseOwner(redirectOfLaunch()).fragment());
  const QString access = frag.queryItemValue("access_token");
  ASSERT_FALSE(access.isEmpty());
  const QString refresh = frag.queryItemValue("refresh_token");

  struct Row {
    const char* name;
    QByteArray request;
    int status;
  };
  const QByteArray port = portText();
  const Row rows[] = {
      {.name = "wrong state", .request = postRequest(tokenBody(access, refresh, state + "x")), .status = 400},
      {.name = "other state of the same length",
       .request = postRequest(tokenBody(access, refresh, QString(state.size(), 'A'))),
       .status = 400},
      {.name = "empty state", .request = postRequest(tokenBody(access, refresh, QString())), .status = 400},
      {.name = "missing state", .request = postRequest(tokenBody(access, refresh, std::nullopt)), .status = 400},
      {.name = "bad JSON", .request = postRequest("{\"access_token\": \"" + access.toUtf8() + "\", "), .status = 400},
      {.name = "JSON not an object", .request = postRequest("[\"" + access.toUtf8() + "\"]"), .status = 400},
      {.name = "no access token", .request = postRequest(tokenBody(QString(), refresh, state)), .status = 400},
      {.name = "malformed UTF-8",
       .request = postRequest("{\"access_token\": \"\xff\xfe\", \"state\": \"" + state.toUtf8() + "\"}"),
       .status = 400},
      {.name = "form content type",
       .request = postRequest(tokenBody(access, refresh, state), "application/x-www-form-urlencoded"),
       .status = 400},
      {.name = "plain text content type",
       .request = postRequest(tokenBody(access, refresh, state), "text/plain"),
       .status = 400},
      {.name = "foreign origin",
       .request =
           postRequest(tokenBody(access, refresh, state), "application/json", "Origin: https://evil.invalid\r\n"),
       .status = 400},
      {.name = "origin on another port",
       .request = postRequest(tokenBody(access, refresh, state), "application/json", "Origin: http://localhost:1\r\n"),
       .status = 400},
      {.name = "GET submit-token", .request = getRequest("/submit-token"), .status = 404},
      {.name = "other path", .request = getRequest("/favicon.ico"), .status = 404},
  };
  for (const Row& r : rows) {
    const Http h = rawHttp(r.request);
    EXPECT_EQ(h.status, r.status) << r.name;
    if (r.status == 400) {
      EXPECT_EQ(h.json().value("error").toString(), "Invalid token") << r.name;
    } else {
      EXPECT_EQ(h.body, "Not found") << r.name;
    }
    EXPECT_TRUE(DesktopOAuthService::isListening()) << r.name;
    EXPECT_FALSE(job.isReady()) << r.name;
  }
  clock.advance(DesktopOAuthService::kWaitMs - 1000);
  EXPECT_TRUE(DesktopOAuthService::isListening());
  EXPECT_FALSE(job.isReady());
  EXPECT_TRUE(s->busy);
  EXPECT_FALSE(finished);

  // Our own origin is allowed, as the bridge page's post may carry it.
  const Http ok = rawHttp(postRequest(tokenBody(access, refresh, state), "application/json; charset=utf-8",
                                      "Origin: http://localhost:" + port + "\r\n"));
  EXPECT_EQ(ok.status, 200);
  await(std::move(job));
  ASSERT_TRUE(finished) << (s->message ? s->message->toStdString() : "");
  EXPECT_EQ(finished->second, "owner");
  EXPECT_FALSE(DesktopOAuthService::isListening());
}

// Nobody comes back from the browser: at the limit the attempt ends, the
// page says so and the port is given back.
TEST_F(GoogleSigninTest, AbandonedBrowserEndsAtTheLimit) {
  FakeTimeSource clock;
  FakeTimeScope scope(clock);
  auto s = makeState();
  auto job = s->googleAuth();
  ASSERT_TRUE(waitUntil([&] { return !launched.isEmpty(); }));
  clock.advance(DesktopOAuthService::kWaitMs);
  ASSERT_TRUE(waitUntil([&] { return job.isReady(); }));
  await(std::move(job));
  EXPECT_EQ(*s->message, QStringLiteral("การเข้าสู่ระบบหมดเวลาหรือถูกยกเลิก"));
  EXPECT_TRUE(s->messageIsError);
  EXPECT_FALSE(s->busy);
  EXPECT_FALSE(finished);
  EXPECT_TRUE(portRefuses());
}

// An attempt that cannot start: the port is taken, or the browser does not
// open. Both show the failure text and leave no listener behind.
TEST_F(GoogleSigninTest, AttemptsThatCannotStartShowTheFailure) {
  const QString prefix = QStringLiteral("เกิดข้อผิดพลาดในการเข้าสู่ระบบ: ");
  {
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, DesktopOAuthService::port()));
    auto s = makeState();
    await(s->googleAuth());
    ASSERT_TRUE(s->message);
    EXPECT_TRUE(s->message->startsWith(prefix)) << s->message->toStdString();
    EXPECT_GT(s->message->size(), prefix.size());  // the system's reason follows
    EXPECT_TRUE(s->messageIsError);
    EXPECT_FALSE(s->busy);
    EXPECT_TRUE(launched.isEmpty());  // no browser for an attempt that cannot finish
    EXPECT_FALSE(DesktopOAuthService::isListening());
  }
  browserStarts = false;
  auto s = makeState();
  await(s->googleAuth());
  EXPECT_EQ(*s->message, prefix + QStringLiteral("ไม่สามารถเปิดเบราว์เซอร์สำหรับล็อกอินได้"));
  EXPECT_EQ(launched.size(), 1);
  EXPECT_FALSE(s->busy);
  EXPECT_FALSE(DesktopOAuthService::isListening());
  EXPECT_TRUE(portRefuses());
}

// A token the user endpoint rejects still ends the attempt, with an empty
// user that the hand-over refuses.
TEST_F(GoogleSigninTest, RejectedTokenStopsInTheHandOver) {
  auto s = makeState();
  auto job = s->googleAuth();
  ASSERT_TRUE(waitUntil([&] { return !launched.isEmpty(); }));
  const Http h = rawHttp(postRequest(tokenBody("not-a-token", "", DesktopOAuthService::currentState())));
  EXPECT_EQ(h.status, 200);
  await(std::move(job));
  EXPECT_EQ(*s->message, QStringLiteral("ไม่พบข้อมูลเซสชัน"));
  EXPECT_FALSE(finished);
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_FALSE(DesktopOAuthService::isListening());
}

}  // namespace
