// Sign-in under attack: password checks off the event thread, failed
// attempts limited per address and per account (an account's lock holding
// back only addresses it is not known from), sign-ups limited per address
// and to part of the queue, checks queued at once bounded.
#include <QCoreApplication>
#include <QUrlQuery>
#include <memory>
#include <vector>

#include "raw_client.h"
#include "server_fixture.h"
#include "signin_limiter.h"
#include "support/test_support.h"

using qvtest::LocalServer;
using qvtest::RawAnswer;
using qvtest::RawClient;

namespace {

QByteArray loginRequest(const QString& email, const QString& password) {
  return RawClient::request(
      "POST", "/api/login",
      QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson(QJsonDocument::Compact),
      {{"Content-Type", "application/json"}});
}

QByteArray signUpRequest(const QString& email) {
  return RawClient::request(
      "POST", "/api/register",
      QJsonDocument(QJsonObject{{"email", email}, {"password", "secret-1234"}}).toJson(QJsonDocument::Compact),
      {{"Content-Type", "application/json"}});
}

// One request from a loopback source address of its own.
RawAnswer sendFrom(const LocalServer& server, const QString& from, const QByteArray& request) {
  RawClient c;
  if (!c.connectTo(server.port(), server.sslConfiguration(), QHostAddress(from))) return {};
  c.send(request);
  if (!c.waitForAnswers(1)) return {};
  return c.answers.first();
}

RawAnswer loginFrom(const LocalServer& server, const QString& from, const QString& email, const QString& password) {
  return sendFrom(server, from, loginRequest(email, password));
}

// A customer order as the table's ordering page sends it: the passcode (or
// the QR link) is its only credential.
QByteArray customerOrderRequest(const QString& credential, const QString& productId, bool asLink = false) {
  const QJsonObject body{{asLink ? "link" : "access_token", credential},
                         {"items", QJsonArray{QJsonObject{{"product_id", productId}, {"quantity", 1}}}}};
  return RawClient::request("POST", "/customer/orders", QJsonDocument(body).toJson(QJsonDocument::Compact),
                            {{"Content-Type", "application/json"}});
}

}  // namespace

TEST(SignInLimiter, CountsFailuresPerAddressAndPerAccountOverTheWindow) {
  constexpr qint64 kWindow = 60000;
  struct Step {
    const char* what;
    QString address, account;
    qint64 atMs;
    int wait;  // what admit() says; an admitted attempt then fails unless `ok`
    bool ok = false;
  };
  // Five failures from one address against five accounts, then five
  // against one account from five other addresses.
  QList<Step> steps;
  for (int i = 0; i < 5; ++i) steps.append({"address fails", "10.0.0.1", QStringLiteral("u%1").arg(i), 1000 + i, 0});
  steps.append({"address used up", "10.0.0.1", "fresh", 2000, 59});
  steps.append({"other address", "10.0.0.2", "fresh", 2000, 0, true});
  for (int i = 0; i < 5; ++i) steps.append({"account fails", QStringLiteral("10.1.0.%1").arg(i), "victim", 3000, 0});
  steps.append({"account used up", "10.2.0.1", "victim", 3000, 60});
  steps.append({"other account", "10.2.0.1", "bystander", 3000, 0, true});
  steps.append({"oldest failure gone", "10.0.0.1", "fresh", 1000 + kWindow, 0, true});
  steps.append({"account free again", "10.2.0.2", "victim", 3000 + kWindow, 0, true});

  qvs::SignInLimiter limiter(5, 5, kWindow);
  for (const Step& s : steps) {
    const int wait = limiter.admit(s.address, s.account, s.atMs);
    EXPECT_EQ(wait, s.wait) << s.what;
    if (wait == 0) limiter.finish(s.address, s.account, s.ok, s.atMs);
  }
}

TEST(SignInLimiter, AttemptsStillBeingCheckedCount) {
  qvs::SignInLimiter limiter(3, 3, 60000);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.admit("10.0.0.1", QStringLiteral("u%1").arg(i), 0), 0);
  EXPECT_EQ(limiter.admit("10.0.0.1", "u9", 0), 1);  // the outcomes decide: ask again soon
  for (int i = 0; i < 3; ++i) limiter.finish("10.0.0.1", QStringLiteral("u%1").arg(i), true, 10);
  EXPECT_EQ(limiter.admit("10.0.0.1", "u9", 20), 0);
}

TEST(SignInLimiter, SuccessClearsTheAccountNotTheAddress) {
  qvs::SignInLimiter limiter(2, 2, 60000);
  ASSERT_EQ(limiter.admit("10.0.0.1", "owner", 0), 0);
  limiter.finish("10.0.0.1", "owner", false, 0);
  ASSERT_EQ(limiter.admit("10.0.0.1", "owner", 0), 0);
  limiter.finish("10.0.0.1", "owner", true, 0);
  // The account starts afresh: one more failure leaves room for another try.
  ASSERT_EQ(limiter.admit("10.0.0.2", "owner", 0), 0);
  limiter.finish("10.0.0.2", "owner", false, 0);
  EXPECT_EQ(limiter.admit("10.0.0.3", "owner", 0), 0);
  limiter.finish("10.0.0.3", "owner", true, 0);
  // The address keeps its failure: one more and it is used up.
  ASSERT_EQ(limiter.admit("10.0.0.1", "someone", 0), 0);
  limiter.finish("10.0.0.1", "someone", false, 0);
  EXPECT_GT(limiter.admit("10.0.0.1", "anyone", 0), 0);
}

TEST(SignInLimiter, AnAccountUsedUpHoldsBackOnlyAddressesItIsNotKnownFrom) {
  // Two failures per address, four per account.
  qvs::SignInLimiter limiter(2, 4, 60000);
  ASSERT_EQ(limiter.admit("10.0.0.9", "owner", 0), 0);
  limiter.finish("10.0.0.9", "owner", true, 0);  // the owner's own device
  struct Step {
    const char* what;
    QString address;
    int wait;
  } steps[] = {
      {.what = "first guesser", .address = "10.0.0.1", .wait = 0},
      {.what = "first guesser", .address = "10.0.0.1", .wait = 0},
      {.what = "first guesser used up", .address = "10.0.0.1", .wait = 60},
      {.what = "second guesser", .address = "10.0.0.2", .wait = 0},
      {.what = "second guesser", .address = "10.0.0.2", .wait = 0},
      {.what = "a new address, account used up", .address = "10.0.0.3", .wait = 60},
      {.what = "the owner's device", .address = "10.0.0.9", .wait = 0},
  };
  for (const Step& s : steps) {
    const int wait = limiter.admit(s.address, "owner", 10);
    EXPECT_EQ(wait, s.wait) << s.what;
    // The guessers fail; the owner's password is right.
    if (wait == 0) limiter.finish(s.address, "owner", s.address == "10.0.0.9", 10);
  }
  // The owner's sign-in lifted the account's lock; the guessers' addresses
  // stay used up.
  EXPECT_EQ(limiter.admit("10.0.0.3", "owner", 20), 0);
  limiter.finish("10.0.0.3", "owner", false, 20);
  EXPECT_GT(limiter.admit("10.0.0.1", "owner", 20), 0);
}

class SigninTest : public ServerTest {};

TEST_F(SigninTest, FailedSignInsAreLimitedPerAddress) {
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(loginFrom(server, "127.0.0.2", QStringLiteral("guess%1@zarvo.local").arg(i), "wrong-password").status,
              401);
  // Used up: even the right password waits, and no check is made.
  const RawAnswer refused = loginFrom(server, "127.0.0.2", server.ownerEmail(), server.passwords().owner);
  EXPECT_EQ(refused.status, 429);
  const int retry = refused.headers.value("retry-after").toInt();
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 60);
  const QJsonObject error = QJsonDocument::fromJson(refused.body).object().value("error").toObject();
  EXPECT_EQ(error.value("code").toString(), "over_request_rate_limit");
  EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
  // Another address is not held up.
  EXPECT_EQ(loginFrom(server, "127.0.0.3", server.ownerEmail(), server.passwords().owner).status, 200);
}

TEST_F(SigninTest, FailedSignInsFromOneAddressDoNotLockTheAccount) {
  // Someone who knows the owner's e-mail guesses until refused, and on.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(loginFrom(server, "127.0.0.2", server.ownerEmail(), "wrong-password").status, 401);
  for (int i = 0; i < 3; ++i) {
    const RawAnswer refused = loginFrom(server, "127.0.0.2", server.ownerEmail(), "wrong-password");
    EXPECT_EQ(refused.status, 429);
    EXPECT_FALSE(refused.headers.value("retry-after").isEmpty());
    // The owner, from an address of their own, signs in all the while.
    EXPECT_EQ(loginFrom(server, QStringLiteral("127.0.0.%1").arg(3 + i), server.ownerEmail(), server.passwords().owner)
                  .status,
              200)
        << i;
  }
}

TEST_F(SigninTest, FailedSignInsAreLimitedPerAccount) {
  ASSERT_TRUE(setLimits({"signin-account-failures=5"}));
  // The owner's own device, known from an earlier sign-in.
  ASSERT_EQ(loginFrom(server, "127.0.0.9", server.ownerEmail(), server.passwords().owner).status, 200);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(loginFrom(server, QStringLiteral("127.0.0.%1").arg(11 + i), server.ownerEmail(), "wrong-password").status,
              401);
  EXPECT_EQ(loginFrom(server, "127.0.0.16", server.ownerEmail(), server.passwords().owner).status, 429);
  // The account's address in other case counts as the same account.
  EXPECT_EQ(loginFrom(server, "127.0.0.16", server.ownerEmail().toUpper(), server.passwords().owner).status, 429);
  // The authorize page's sign-in form shares the count.
  QUrlQuery f;
  f.addQueryItem("provider", "google");
  f.addQueryItem("redirect_to", QUrl::toPercentEncoding("http://localhost:7357/callback"));
  f.addQueryItem("email", server.ownerEmail());
  f.addQueryItem("password", QUrl::toPercentEncoding(server.passwords().owner));
  const auto page = server.request("POST", "/auth/v1/authorize", f.toString(QUrl::FullyEncoded).toUtf8(), {}, {},
                                   {{"Content-Type", "application/x-www-form-urlencoded"}});
  EXPECT_EQ(page.status, 429);
  EXPECT_FALSE(page.headers.value("retry-after").isEmpty());
  EXPECT_TRUE(page.headers.value("location").isEmpty());
  // Other accounts sign in from the same address.
  EXPECT_EQ(loginFrom(server, "127.0.0.16", server.cashierEmail(), server.passwords().cashier).status, 200);
  // The owner's own device gets through, and its sign-in lifts the lock.
  EXPECT_EQ(loginFrom(server, "127.0.0.9", server.ownerEmail(), server.passwords().owner).status, 200);
  EXPECT_EQ(loginFrom(server, "127.0.0.16", server.ownerEmail(), server.passwords().owner).status, 200);
}

TEST_F(SigninTest, SignUpsAreLimitedPerAddress) {
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(sendFrom(server, "127.0.0.2", signUpRequest(QStringLiteral("new%1@zarvo.local").arg(i))).status, 200)
        << i;
  const RawAnswer refused = sendFrom(server, "127.0.0.2", signUpRequest("new10@zarvo.local"));
  EXPECT_EQ(refused.status, 429);
  const int retry = refused.headers.value("retry-after").toInt();
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 600);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE email = 'new10@zarvo.local'"), 0);
  // Another address signs up; the refused one still signs in.
  EXPECT_EQ(sendFrom(server, "127.0.0.3", signUpRequest("new10@zarvo.local")).status, 200);
  EXPECT_EQ(loginFrom(server, "127.0.0.2", server.ownerEmail(), server.passwords().owner).status, 200);
}

// Four characters are few: guesses that open no table are counted per
// address, and past them the address waits whatever it sends.
TEST_F(SigninTest, TablePasscodeGuessesAreLimitedPerAddress) {
  const QString brand = LocalServer::demoBrandId();
  const QString passcode = server.tableAccessToken(brand, "A1");
  ASSERT_FALSE(passcode.isEmpty());
  const QString product = productId();
  const auto ordersOfA1 = [&] { return count("SELECT COUNT(*) FROM orders WHERE table_id = ?", {tableId("A1")}); };
  const qlonglong before = ordersOfA1();
  const auto guessesUntilRefused = [&](const QString& from, int allowed) {
    for (int i = 0; i < allowed; ++i) {
      // Guesses by passcode and by a link naming a table with a wrong passcode.
      const QByteArray guess =
          i % 2 ? customerOrderRequest(QStringLiteral("/shop/%1/table/%2#%3").arg(brand, tableId("A1")).arg(i), product,
                                       true)
                : customerOrderRequest(QStringLiteral("#%1").arg(i, 3, 10, QLatin1Char('0')), product);
      EXPECT_EQ(sendFrom(server, from, guess).status, 404) << from.toStdString() << " guess " << i;
    }
    return sendFrom(server, from, customerOrderRequest(passcode, product));
  };
  // The stand-in's own allowance: ten a minute.
  const RawAnswer refused = guessesUntilRefused("127.0.0.2", 10);
  EXPECT_EQ(refused.status, 429);
  const int retry = refused.headers.value("retry-after").toInt();
  EXPECT_GE(retry, 1);
  EXPECT_LE(retry, 60);
  EXPECT_EQ(QJsonDocument::fromJson(refused.body).object().value("error").toObject().value("code").toString(),
            "over_request_rate_limit");
  EXPECT_EQ(ordersOfA1(), before);
  // The table's customers on other addresses order on.
  EXPECT_EQ(sendFrom(server, "127.0.0.3", customerOrderRequest(passcode, product)).status, 201);
  EXPECT_EQ(ordersOfA1(), before + 1);

  // The allowance is one of the server's limits.
  ASSERT_TRUE(setLimits({"table-passcode-misses=2", "table-passcode-window-secs=600"}));
  const RawAnswer soon = guessesUntilRefused("127.0.0.4", 2);
  EXPECT_EQ(soon.status, 429);
  EXPECT_GT(soon.headers.value("retry-after").toInt(), 60);
  EXPECT_EQ(ordersOfA1(), before + 1);
}

TEST_F(SigninTest, SignUpFloodLeavesSignInsServed) {
  // Sign-ups of new addresses from many connections, each sent again as
  // soon as the last is answered, against a small queue of checks.
  ASSERT_TRUE(setLimits({"hash-queue=4", "signups-per-address=1000000"}));
  int next = 0, busy = 0;
  bool flooding = true;
  std::vector<std::unique_ptr<RawClient>> flood;
  for (int i = 0; i < 8; ++i) {
    auto c = std::make_unique<RawClient>();
    ASSERT_TRUE(c->connectTo(server.port(), server.sslConfiguration()));
    RawClient* raw = c.get();
    c->onAnswer = [&, raw](const RawAnswer& a) {
      if (a.status == 503) ++busy;
      if (flooding) raw->send(signUpRequest(QStringLiteral("flood%1@zarvo.local").arg(next++)));
    };
    for (int k = 0; k < 4; ++k) c->send(signUpRequest(QStringLiteral("flood%1@zarvo.local").arg(next++)));
    flood.push_back(std::move(c));
  }
  ASSERT_TRUE(qvtest::waitUntil([&] { return busy > 0; }));
  // A cashier signing in meanwhile is checked every time.
  for (int i = 0; i < 10; ++i) {
    const RawAnswer a = loginFrom(server, "127.0.0.5", server.cashierEmail(), server.passwords().cashier);
    EXPECT_EQ(a.status, 200) << i << ": " << a.body.toStdString();
  }
  flooding = false;
  EXPECT_GT(busy, 0);
}

TEST_F(SigninTest, PasswordChecksDoNotHoldUpOtherRequests) {
  // Sign-ins from four addresses, then a plain request: it is answered
  // while the checks still run.
  QStringList order;
  std::vector<std::unique_ptr<RawClient>> logins;
  for (int i = 0; i < 4; ++i) {
    auto c = std::make_unique<RawClient>();
    ASSERT_TRUE(
        c->connectTo(server.port(), server.sslConfiguration(), QHostAddress(QStringLiteral("127.0.0.%1").arg(21 + i))));
    c->onAnswer = [&order](const RawAnswer&) { order << "login"; };
    logins.push_back(std::move(c));
  }
  RawClient plain;
  ASSERT_TRUE(plain.connectTo(server.port(), server.sslConfiguration()));
  plain.onAnswer = [&order](const RawAnswer&) { order << "plain"; };
  for (auto& c : logins) c->send(loginRequest(server.ownerEmail(), "wrong-password"));
  plain.send(RawClient::request("GET", "/api/app-version"));
  ASSERT_TRUE(plain.waitForAnswers(1));
  for (auto& c : logins) ASSERT_TRUE(c->waitForAnswers(1));
  ASSERT_EQ(order.size(), 5);
  EXPECT_NE(order.last(), "plain") << order.join(' ').toStdString();
  for (auto& c : logins) EXPECT_EQ(c->answers[0].status, 401);
}

TEST_F(SigninTest, TooManyPasswordChecksAtOnceGet503) {
  ASSERT_TRUE(setLimits({"signin-failures=1000", "hash-queue=2"}));
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 3; ++i) {
    auto c = std::make_unique<RawClient>();
    ASSERT_TRUE(c->connectTo(server.port(), server.sslConfiguration()));
    clients.push_back(std::move(c));
  }
  for (auto& c : clients)
    for (int i = 0; i < 4; ++i) c->send(loginRequest(server.ownerEmail(), "wrong-password"));
  int busy = 0, checked = 0;
  for (auto& c : clients) {
    ASSERT_TRUE(c->waitForAnswers(4, 60000));
    for (const auto& a : c->answers) {
      if (a.status == 503) {
        ++busy;
        EXPECT_EQ(a.headers.value("retry-after"), "1");
      } else {
        EXPECT_EQ(a.status, 401);
        ++checked;
      }
    }
  }
  EXPECT_GT(busy, 0);
  EXPECT_GE(checked, 2);
  // Once the queue is through, a sign-in is checked again.
  EXPECT_EQ(server.loginReply(server.ownerEmail(), server.passwords().owner).status, 200);
}
