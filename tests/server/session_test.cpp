/*
 * Follows a session from login through refresh to logout, using the HTTP replies and, for what is
 * stored, the database itself. A login yields a short-lived access token, which opens the other
 * paths, and a refresh token, which can be traded once for a new pair. The tests keep both tokens
 * of a pair and try them again after each step, so that a spent, expired, altered or logged-out
 * token is seen to give 401. The last test checks what the profile tells about each role.
 */
#include <QJsonArray>

#include "server_fixture.h"

using qvtest::LocalServer;

namespace {
// Reads the middle part of a token without checking the signature, so it serves to look at claims
// and proves nothing about the token. Text that does not have exactly three parts gives an empty
// object.
QJsonObject jwtClaims(const QString& token) {
  const QStringList parts = token.split('.');
  if (parts.size() != 3) return {};
  return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
}
}  // namespace

class SessionTest : public ServerTest {};

TEST_F(SessionTest, LoginGivesSignedSessionWithSubAndExp) {
  // loginReply() is used instead of login() because the test needs the status and the whole
  // session, not just a token.
  const auto r = server.loginReply(server.ownerEmail(), server.passwords().owner);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const QJsonObject s = r.json.value("session").toObject();
  EXPECT_EQ(s.value("user").toObject().value("id").toString(), LocalServer::ownerId());
  EXPECT_FALSE(s.value("refresh_token").toString().isEmpty());
  const QJsonObject claims = jwtClaims(s.value("access_token").toString());
  EXPECT_EQ(claims.value("sub").toString(), LocalServer::ownerId());
  // JSON numbers are held as doubles, which represent a time in seconds exactly.
  const qint64 exp = qint64(claims.value("exp").toDouble());
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // The lifetime must be about an hour: more than 50 minutes and at most 61 minutes 40 seconds
  // from now. The margin takes up the time between the login and this line.
  EXPECT_GT(exp, now + 3000);
  EXPECT_LE(exp, now + 3700);
  // The refresh token is stored only as a hash, and no password in clear.
  EXPECT_EQ(
      server.scalar("SELECT COUNT(*) FROM refresh_tokens WHERE token_hash = ?", {s.value("refresh_token").toString()})
          .toInt(),
      0);
  // All four users of the demo data must have an Argon2id hash, recognised by the prefix of its
  // standard text form.
  EXPECT_EQ(server.scalar("SELECT COUNT(*) FROM users WHERE password_hash LIKE '$argon2id$%'").toInt(), 4);
  // The wildcards on both sides find the password anywhere inside the column, not only as its
  // whole value.
  EXPECT_EQ(
      server.scalar("SELECT COUNT(*) FROM users WHERE password_hash LIKE ?", {"%" + server.passwords().owner + "%"})
          .toInt(),
      0);
}

// Covers a wrong password, an unknown address, and a password that is right but belongs to another
// user. All three must get the same status, so the reply's status does not tell whether an account
// exists.
TEST_F(SessionTest, LoginRefusesWrongCredentials) {
  struct Case {
    QString email, password;
  } cases[] = {{.email = server.ownerEmail(), .password = "wrong-password"},
               {.email = "nobody@zarvo.local", .password = server.passwords().owner},
               {.email = server.cashierEmail(), .password = server.passwords().owner}};
  for (const Case& c : cases) {
    const auto r = server.loginReply(c.email, c.password);
    EXPECT_EQ(r.status, 401) << c.email.toStdString();
    EXPECT_TRUE(r.json.value("error").isObject());
    EXPECT_FALSE(r.json.contains("session"));
  }
}

TEST_F(SessionTest, RefreshRotatesAndRefusesReuse) {
  const QJsonObject s1 =
      server.loginReply(server.ownerEmail(), server.passwords().owner).json.value("session").toObject();
  const QString rt1 = s1.value("refresh_token").toString();
  // The refresh is sent without an access token, since the refresh token alone has to be enough
  // once the other has expired.
  const auto r2 = server.post("/api/auth/refresh", {{"refreshToken", rt1}});
  ASSERT_EQ(r2.status, 200) << r2.body.toStdString();
  const QJsonObject s2 = r2.json.value("session").toObject();
  const QString rt2 = s2.value("refresh_token").toString();
  EXPECT_FALSE(rt2.isEmpty());
  EXPECT_NE(rt2, rt1);
  EXPECT_EQ(s2.value("user").toObject().value("id").toString(), LocalServer::ownerId());
  // The new access token is used at once, which shows that the reply holds a working session and
  // not just new text.
  EXPECT_EQ(server.get("/api/profile", s2.value("access_token").toString()).status, 200);

  // The old token is spent; the new one works once.
  EXPECT_EQ(server.post("/api/auth/refresh", {{"refreshToken", rt1}}).status, 401);
  // The new token still works after the spent one was tried, so a reuse does not end the whole
  // session. Trying it a second time then shows that it is spent as well.
  EXPECT_EQ(server.post("/api/auth/refresh", {{"refreshToken", rt2}}).status, 200);
  EXPECT_EQ(server.post("/api/auth/refresh", {{"refreshToken", rt2}}).status, 401);
  EXPECT_EQ(server.post("/api/auth/refresh", {{"refreshToken", "made-up"}}).status, 401);
}

TEST_F(SessionTest, ExpiredOrForgedAccessTokenGets401) {
  // The lifetime is set before the login because the expiry is written into the token when it is
  // issued. With 0 seconds the token has expired by the time it is first used.
  ASSERT_TRUE(server.setTokenLifetime(0));
  const QJsonObject s =
      server.loginReply(server.ownerEmail(), server.passwords().owner).json.value("session").toObject();
  const QString expired = s.value("access_token").toString();
  ASSERT_FALSE(expired.isEmpty());
  EXPECT_EQ(server.get("/api/profile", expired).status, 401);
  EXPECT_EQ(server.get("/api/pos/init", expired, LocalServer::demoBrandId()).status, 401);

  // The refresh token from the same login must still work, although its access token had expired
  // from the start. The good token it gives is the base for the altered one below.
  ASSERT_TRUE(server.setTokenLifetime(600));
  const QString good = server.post("/api/auth/refresh", {{"refreshToken", s.value("refresh_token").toString()}})
                           .json.value("session")
                           .toObject()
                           .value("access_token")
                           .toString();
  EXPECT_EQ(server.get("/api/profile", good).status, 200);
  // A token whose claims were changed, or signed with another key, is refused.
  QStringList parts = good.split('.');
  // Only the subject is changed, to another real user. The header and the signature stay as they
  // were, so the signature no longer fits the claims.
  QJsonObject claims = jwtClaims(good);
  claims.insert("sub", LocalServer::otherOwnerId());
  // The claims are encoded as JWTs require, in URL-safe Base64 without padding, so the token is
  // refused for its signature and not for its form.
  parts[1] = QString::fromLatin1(QJsonDocument(claims)
                                     .toJson(QJsonDocument::Compact)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  // Besides the altered token this tries a text that merely has three parts, and an empty token.
  for (const QString& bad : {parts.join('.'), QString("abc.def.ghi"), QString()})
    EXPECT_EQ(server.get("/api/profile", bad).status, 401) << bad.toStdString();
}

TEST_F(SessionTest, LogoutEndsTheSession) {
  const QJsonObject s =
      server.loginReply(server.ownerEmail(), server.passwords().owner).json.value("session").toObject();
  const QString token = s.value("access_token").toString();
  // The body is empty, so the server has to know the session from the access token.
  EXPECT_EQ(server.request("POST", "/api/auth/logout", {}, token).status, 200);
  // The token is far from its expiry here, so the server must look at the session's state and not
  // only at the signature and the time.
  EXPECT_EQ(server.get("/api/profile", token).status, 401);
  EXPECT_EQ(server.post("/api/auth/refresh", {{"refreshToken", s.value("refresh_token").toString()}}).status, 401);
}

// Each user logs in separately, and the role and permissions must come back exactly, in the order
// listed. The owner has the single entry "*" instead of a list of pages.
TEST_F(SessionTest, ProfileCarriesRoleAndPermissions) {
  struct Case {
    QString email, password, role;
    QJsonArray permissions;
  } cases[] = {
      {.email = server.ownerEmail(), .password = server.passwords().owner, .role = "owner", .permissions = {"*"}},
      {.email = server.cashierEmail(),
       .password = server.passwords().cashier,
       .role = "cashier",
       .permissions = {"pos", "receipt_history", "kitchen"}},
      {.email = server.chefEmail(), .password = server.passwords().chef, .role = "chef", .permissions = {"kitchen"}}};
  for (const Case& c : cases) {
    const auto r = server.get("/api/profile", server.login(c.email, c.password));
    ASSERT_EQ(r.status, 200) << c.email.toStdString();
    const QJsonObject p = r.json.value("profile").toObject();
    EXPECT_EQ(p.value("role").toString(), c.role);
    EXPECT_EQ(p.value("permissions").toArray(), c.permissions);
    EXPECT_EQ(p.value("email").toString(), c.email);
    EXPECT_FALSE(p.value("full_name").toString().isEmpty());
    // Only the key's presence is checked, so a user without a picture may have null here.
    EXPECT_TRUE(p.contains("avatar_url"));
    EXPECT_EQ(p.value("brand_id").toString(), LocalServer::demoBrandId());
    EXPECT_TRUE(p.value("current_brand").toObject().value("config").toObject().value("onboarding_completed").toBool());
    EXPECT_TRUE(p.value("onboarding_completed").toBool());
  }
}
