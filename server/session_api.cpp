// Sign-in by password, token refresh and sign-out, the profile, and the hosted
// backend's user endpoint and authorize page.
#include "api.h"

#include <QJsonArray>
#include <QUrl>
#include <QUuid>

#include "api_errors.h"
#include "api_fields.h"
#include "auth.h"
#include "store.h"

namespace qvs {

namespace {

// 2,592,000 seconds, counted from the issue of each refresh token and not from the sign-in: a
// session refreshed at least once in every such span goes on.
constexpr qint64 kRefreshLifetimeSecs = 30LL * 86400;

}  // namespace

// Stores the session row, then has issueSession() make the first pair of tokens for it. The
// callers here open a transaction around it, so the session and its refresh token are committed
// together.
QJsonObject Api::startSession(const QString& userId) {
  const QString sid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  store_.db().run(QStringLiteral("INSERT INTO sessions(id, user_id, created_at) VALUES(?,?,?)"),
                  {sid, userId, nowIso()});
  return issueSession(userId, sid);
}

// Makes an access token and a refresh token for a session that already has its row. startSession()
// calls it for a new session and refresh() for an existing one, so the session id stays the same
// through all refreshes.
QJsonObject Api::issueSession(const QString& userId, const QString& sessionId) {
  const qint64 now = nowSecs();
  const qint64 exp = now + store_.tokenLifetimeSecs();
  // "sid" ties the token to its session row. The random "jti" keeps two tokens of one session
  // apart even when both are signed within the same second and share "iat" and "exp".
  const QString access = auth::signJwt(QJsonObject{{"sub", userId},
                                                   {"sid", sessionId},
                                                   {"role", "authenticated"},
                                                   {"iat", now},
                                                   {"exp", exp},
                                                   {"jti", auth::randomToken(9)}},
                                       store_.jwtKey());
  // The table gets only the hash; the token itself exists just in the answer. refresh() hashes
  // what the client presents and looks for that.
  const QString refreshToken = auth::randomToken(32);
  store_.db().run(QStringLiteral("INSERT INTO refresh_tokens(token_hash, session_id, user_id, created_at, expires_at) "
                                 "VALUES(?,?,?,?,?)"),
                  {auth::sha256Hex(refreshToken), sessionId, userId, nowIso(), now + kRefreshLifetimeSecs});
  const QVariantMap u = store_.db().one(QStringLiteral("SELECT id, email FROM users WHERE id = ?"), {userId});
  return QJsonObject{
      {"access_token", access}, {"refresh_token", refreshToken},
      {"token_type", "bearer"}, {"expires_in", exp - now},
      {"expires_at", exp},      {"user", QJsonObject{{"id", userId}, {"email", u.value("email").toString()}}}};
}

// Checks the form of the request here, then leaves the password check to signIn(), which takes
// over respond. The lambda turns the outcome into the answer.
void Api::login(const HttpRequest& req, Respond respond) {
  const QJsonObject body = parseObject(req.body);
  const QString email = text(body, QStringLiteral("email"), true);
  // The password is used exactly as sent, so spaces around it count.
  if (!body.value("password").isString() || body.value("password").toString().isEmpty())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"password\" is required"));
  signIn(req, email, body.value("password").toString(), std::move(respond), [this](const SignIn& s) {
    // Comes before the userId test so that a throttled attempt is told to wait rather than that
    // its password is wrong.
    if (s.retryAfterSecs > 0) return tooManyAttempts(s.retryAfterSecs);
    if (s.userId.isEmpty())
      fail(401, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
    return loggedIn(s.userId);
  });
}

// The last step of a password login: refuses an account whose email is not confirmed, then opens
// the session. A userId without a row gives a null value as well and gets the same refusal.
HttpResponse Api::loggedIn(const QString& userId) {
  if (store_.db()
          .one(QStringLiteral("SELECT email_confirmed_at FROM users WHERE id = ?"), {userId})
          .value("email_confirmed_at")
          .isNull())
    fail(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
  Transaction tx(store_.db());
  const QJsonObject session = startSession(userId);
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"session", session}, {"user", session.value("user")}});
}

// Trades a refresh token for a new pair within the same session. Looking up the old token,
// spending it and storing its successor share one transaction, so the old one is not committed as
// spent without the new one in place.
HttpResponse Api::refresh(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString token = text(body, QStringLiteral("refreshToken"), true);
  Transaction tx(store_.db());
  // The join brings in revoked_at of the session, so one sign-out disables all refresh tokens of
  // that session without touching their rows.
  const QVariantMap r = store_.db().one(
      QStringLiteral("SELECT r.token_hash, r.session_id, r.user_id, r.expires_at, r.used_at, s.revoked_at "
                     "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id WHERE r.token_hash = ?"),
      {auth::sha256Hex(token)});
  // Unknown, spent, revoked and expired tokens get the same answer. The end second itself is
  // already too late: a token issued at second 1000 expires at 2593000, works at 2592999 and is
  // refused at 2593000.
  if (r.isEmpty() || !r.value("used_at").isNull() || !r.value("revoked_at").isNull() ||
      r.value("expires_at").toLongLong() <= nowSecs())
    fail(401, QStringLiteral("invalid_refresh_token"), QStringLiteral("Refresh token is invalid or was already used"));
  // Rotation: the presented token is spent; a second use is refused.
  store_.db().run(QStringLiteral("UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ?"),
                  {nowIso(), r.value("token_hash")});
  const QJsonObject session = issueSession(r.value("user_id").toString(), r.value("session_id").toString());
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"session", session}});
}

// Marks only the session of the presented token, so the user's sessions on other devices go on.
// refresh() reads this mark.
HttpResponse Api::logout(const HttpRequest& req) {
  const User u = requireUser(req);
  Transaction tx(store_.db());
  store_.db().run(QStringLiteral("UPDATE sessions SET revoked_at = ? WHERE id = ?"), {nowIso(), u.sessionId});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

// Describes the user, all their stores and one current store. The "x-brand-id" header chooses that
// store; without it currentBrandOf() does.
HttpResponse Api::profile(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString header = QString::fromUtf8(req.header("x-brand-id")).trimmed();
  const QString wanted = header.isEmpty() ? currentBrandOf(u.id) : header;
  // An empty choice passes, as a user without a store still needs a profile.
  if (!wanted.isEmpty() && !isMember(u.id, wanted))
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a store of this user"));
  const QList<QVariantMap> stores = store_.db().query(
      QStringLiteral("SELECT b.id, b.name, b.config, b.record, m.role, m.permissions FROM brand_members m "
                     "JOIN brands b ON b.id = m.brand_id WHERE m.user_id = ? ORDER BY b.created_at, b.id"),
      {u.id});
  QVariantMap current;
  QJsonArray brands;
  for (const QVariantMap& s : stores) {
    // The first store is the fallback and the wanted one replaces it. With stores A, B, C and B
    // wanted, current goes A, B and stays B; with nothing wanted it stays A, the oldest.
    if (current.isEmpty() || s.value("id").toString() == wanted) current = s;
    brands.append(QJsonObject{
        {"id", s.value("id").toString()}, {"name", s.value("name").toString()}, {"role", s.value("role").toString()}});
  }
  const QVariantMap user =
      store_.db().one(QStringLiteral("SELECT id, email, full_name, avatar_url FROM users WHERE id = ?"), {u.id});
  QJsonObject p{{"id", u.id},
                {"user_id", u.id},
                {"email", user.value("email").toString()},
                {"full_name", user.value("full_name").toString()},
                {"avatar_url", user.value("avatar_url").isNull() ? QJsonValue(QJsonValue::Null)
                                                                 : QJsonValue(user.value("avatar_url").toString())},
                {"brands", brands}};
  // Reached only when the user belongs to no store, since the loop takes the first one whenever
  // there is any.
  if (current.isEmpty()) {
    // A user without a store yet: the first-store set-up follows.
    p.insert("role", "owner");
    p.insert("permissions", QJsonArray{"*"});
    p.insert("brand_id", QJsonValue::Null);
    p.insert("current_brand", QJsonValue::Null);
    p.insert("onboarding_completed", false);
  } else {
    const QJsonObject config = parseObjectText(current.value("config").toString());
    p.insert("role", current.value("role").toString());
    p.insert("permissions", parseArray(current.value("permissions").toString()));
    p.insert("brand_id", current.value("id").toString());
    // The stored record is the base and the columns go in after it, so id, name and config from
    // the columns replace keys of the same name in the record.
    QJsonObject brand = parseObjectText(current.value("record").toString());
    brand.insert("id", current.value("id").toString());
    brand.insert("name", current.value("name").toString());
    brand.insert("config", config);
    p.insert("current_brand", brand);
    // A missing key or a value that is not a boolean counts as false.
    p.insert("onboarding_completed", config.value("onboarding_completed").toBool());
  }
  addProfileExtras(p, u.id, user.value("email").toString());
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"profile", p}});
}

// Needs both the API key and a user's token, the key first. The user object is the whole answer,
// without the "success" wrapper that profile() uses.
HttpResponse Api::backendUser(const HttpRequest& req) {
  if (!validApiKey(QString::fromLatin1(req.header("apikey"))))
    fail(401, QStringLiteral("invalid_api_key"), QStringLiteral("Invalid API key"));
  const User u = requireUser(req);
  const QVariantMap user = store_.db().one(
      QStringLiteral("SELECT id, email, full_name, avatar_url, created_at FROM users WHERE id = ?"), {u.id});
  return HttpResponse::json(
      200,
      QJsonObject{{"id", u.id},
                  {"aud", "authenticated"},
                  {"role", "authenticated"},
                  {"email", user.value("email").toString()},
                  {"created_at", user.value("created_at").toString()},
                  {"user_metadata", QJsonObject{{"full_name", user.value("full_name").toString()},
                                                {"avatar_url", QJsonValue::fromVariant(user.value("avatar_url"))}}}});
}

namespace {

// Only the app's own loopback listener may receive tokens.
bool allowedRedirect(const QUrl& u) {
  // The host is compared whole, so a longer name that merely begins with "localhost" does not
  // match. port() is -1 when the URL names none, so the port must be written out: "localhost:5000"
  // passes, "localhost" alone does not.
  return u.isValid() && u.scheme() == QLatin1String("http") && u.userInfo().isEmpty() &&
         (u.host() == QLatin1String("localhost") || u.host() == QLatin1String("127.0.0.1")) && u.port() > 0;
}

// toHtmlEscaped() covers <, >, & and the double quote but not the single quote, so attributes
// filled with its result must stay in double quotes.
QByteArray htmlEscape(const QString& s) { return s.toHtmlEscaped().toUtf8(); }

// Serves the first visit and also the retries after a failed sign-in, then with a message and a
// 401 or 429 status. Provider and redirect travel in hidden fields of each form, as authorize()
// requires both again on the POST.
HttpResponse authorizePage(int status, const QString& provider, const QString& redirect, const QString& message) {
  HttpResponse r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body =
      "<!doctype html><html lang=\"th\"><head><meta charset=\"utf-8\"><title>Sign in</title></head>"
      "<body style=\"font-family:sans-serif;max-width:360px;margin:48px auto\">"
      "<h2>เข้าสู่ระบบด้วย " +
      htmlEscape(provider) + " (local)</h2>";
  if (!message.isEmpty()) r.body += "<p style=\"color:#b91c1c\">" + htmlEscape(message) + "</p>";
  // The account choice: one button per demo identity.
  r.body += "<p>เลือกบัญชี</p>";
  // Each identity has a form of its own, so a button posts just its own "identity" field. The last
  // form posts email and password instead, and authorize() tells the two cases apart by that
  // field.
  for (const char* identity : {seed::kOwnerEmail, seed::kOtherOwnerEmail}) {
    r.body +=
        "<form method=\"post\" action=\"/auth/v1/authorize\">"
        "<input type=\"hidden\" name=\"provider\" value=\"" +
        htmlEscape(provider) +
        "\">"
        "<input type=\"hidden\" name=\"redirect_to\" value=\"" +
        htmlEscape(redirect) +
        "\">"
        "<input type=\"hidden\" name=\"identity\" value=\"" +
        QByteArray(identity) +
        "\">"
        "<p><button type=\"submit\" name=\"choose\">" +
        QByteArray(identity) + "</button></p></form>";
  }
  r.body += "<p>หรือบัญชีอื่น</p>";
  r.body +=
      "<form method=\"post\" action=\"/auth/v1/authorize\">"
      "<input type=\"hidden\" name=\"provider\" value=\"" +
      htmlEscape(provider) +
      "\">"
      "<input type=\"hidden\" name=\"redirect_to\" value=\"" +
      htmlEscape(redirect) +
      "\">"
      "<p><input name=\"email\" type=\"email\" placeholder=\"email\" required></p>"
      "<p><input name=\"password\" type=\"password\" placeholder=\"password\" required></p>"
      "<p><button type=\"submit\">Continue</button></p></form></body></html>";
  return r;
}

}  // namespace

// Stands in for the backend's OAuth authorize page: the provider's own
// screens become a sign-in form for the server's users; on success the
// browser goes back to the loopback listener with the session in the
// fragment, as the hosted backend does.
void Api::authorize(const HttpRequest& req, Respond respond) {
  // A form body writes a space as "+", which QUrlQuery leaves alone. The swap happens before
  // percent-decoding, so a real plus survives: "a+b%2Bc" becomes "a b+c".
  const QUrlQuery q = req.method == "POST"
                          ? QUrlQuery(QString::fromUtf8(req.body).replace(QLatin1Char('+'), QLatin1Char(' ')))
                          : req.query;
  const QString provider = q.queryItemValue(QStringLiteral("provider"), QUrl::FullyDecoded);
  const QString redirect = q.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
  if (provider.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("provider is required"));
  // Checked on GET and POST alike, before the address is put into a page or receives a session;
  // the posted hidden field is client input like any other.
  if (!allowedRedirect(QUrl(redirect)))
    fail(400, QStringLiteral("invalid_redirect"), QStringLiteral("redirect_to must be a loopback http address"));
  if (req.method == "GET") return respond(authorizePage(200, provider, redirect, {}));
  const QString identity = q.queryItemValue(QStringLiteral("identity"), QUrl::FullyDecoded).trimmed();
  if (!identity.isEmpty()) {
    // Only the listed demo identities sign in without a password.
    QVariantMap u;
    if (identity == QLatin1String(seed::kOwnerEmail) || identity == QLatin1String(seed::kOtherOwnerEmail))
      u = store_.db().one(QStringLiteral("SELECT id FROM users WHERE email = ?"), {identity});
    // An identity outside the list and a listed one without a user row both leave u empty and end
    // here.
    if (u.isEmpty()) return respond(authorizePage(401, provider, redirect, QStringLiteral("ไม่พบบัญชีนี้")));
    return respond(authorized(u.value("id").toString(), provider, redirect));
  }
  const QString email = q.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded).trimmed();
  const QString password = q.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
  // Provider and redirect are copied into the lambda, so they stay valid if the outcome arrives
  // after authorize() has returned.
  signIn(req, email, password, std::move(respond), [this, provider, redirect](const SignIn& s) {
    if (s.retryAfterSecs > 0) {
      // Failures here answer with the page again instead of an error body, so the person in the
      // browser can retry with the same provider and redirect.
      HttpResponse r = authorizePage(429, provider, redirect, QStringLiteral("คุณทำรายการบ่อยเกินไป กรุณารอสักครู่แล้วลองใหม่"));
      r.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(s.retryAfterSecs)});
      return r;
    }
    if (s.userId.isEmpty()) return authorizePage(401, provider, redirect, QStringLiteral("อีเมลหรือรหัสผ่านไม่ถูกต้อง"));
    return authorized(s.userId, provider, redirect);
  });
}

// The browser goes back to the loopback listener with a new session.
HttpResponse Api::authorized(const QString& userId, const QString& provider, const QString& redirect) {
  // The session is committed before the redirect is built, so the tokens handed to the browser
  // already have their rows.
  Transaction tx(store_.db());
  const QJsonObject session = startSession(userId);
  tx.commit();
  // Browsers do not send the fragment with the request, so the tokens stay out of the request line
  // the listener receives.
  QUrlQuery frag;
  frag.addQueryItem(QStringLiteral("access_token"), session.value("access_token").toString());
  frag.addQueryItem(QStringLiteral("refresh_token"), session.value("refresh_token").toString());
  frag.addQueryItem(QStringLiteral("token_type"), QStringLiteral("bearer"));
  frag.addQueryItem(QStringLiteral("expires_in"), QString::number(session.value("expires_in").toInteger()));
  frag.addQueryItem(QStringLiteral("provider"), provider);
  QUrl target(redirect);
  // The query is already percent-encoded and is taken over as it is. It replaces a fragment the
  // redirect may have had, while path and query remain.
  target.setFragment(frag.toString(QUrl::FullyEncoded), QUrl::StrictMode);
  HttpResponse r;
  // Browsers follow a 302 after a form's POST with a GET, so the posted password is not sent on to
  // the listener.
  r.status = 302;
  r.contentType = "text/plain";
  r.headers.append({"Location", target.toEncoded()});
  return r;
}

}  // namespace qvs
