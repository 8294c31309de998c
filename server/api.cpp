#include "api.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include "api_errors.h"
#include "auth.h"
#include "realtime.h"
#include "store.h"

namespace qvs {

namespace {

constexpr qint64 kRefreshLifetimeSecs = 30LL * 86400;

QString jsonText(const QJsonValue& v) {
  return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

QJsonObject parseObject(const QByteArray& body) {
  QJsonParseError err{};
  const QJsonDocument d = QJsonDocument::fromJson(body, &err);
  if (err.error != QJsonParseError::NoError || !d.isObject())
    fail(400, QStringLiteral("invalid_json"), QStringLiteral("The body must be a JSON object"));
  return d.object();
}

// A text field: a string, or a number written as text. Absent or null give
// an empty text; any other type is refused.
QString text(const QJsonObject& o, const QString& key, bool required = false) {
  const QJsonValue v = o.value(key);
  QString t;
  if (v.isString()) {
    t = v.toString().trimmed();
  } else if (v.isDouble()) {
    const double d = v.toDouble();
    t = (d == qint64(d)) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
  } else if (!v.isUndefined() && !v.isNull()) {
    fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be text").arg(key));
  }
  if (required && t.isEmpty())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"%1\" is required").arg(key));
  return t;
}

QVariant number(const QJsonObject& o, const QString& key, const QVariant& fallback = QVariant()) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return fallback;
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return fallback;
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (ok) return d;
  }
  fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be a number").arg(key));
}

QJsonObject object(const QJsonObject& o, const QString& key, bool required = false) {
  const QJsonValue v = o.value(key);
  if (v.isObject()) return v.toObject();
  if ((v.isUndefined() || v.isNull()) && !required) return {};
  if (v.isUndefined() || v.isNull())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"%1\" is required").arg(key));
  fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be an object").arg(key));
}

QJsonArray array(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isArray()) return v.toArray();
  if (v.isUndefined() || v.isNull()) return {};
  fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be a list").arg(key));
}

// A snapshot column: lists and maps are kept as JSON text, text as it is.
QVariant snapshot(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isArray() || v.isObject()) return jsonText(v);
  if (v.isString()) return v.toString();
  if (v.isUndefined() || v.isNull()) return QVariant();
  fail(400, QStringLiteral("invalid_type"), QStringLiteral("Field \"%1\" must be a list or a map").arg(key));
}

QVariant orNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

bool isFinished(const QString& status) {
  return status == QLatin1String("paid") || status == QLatin1String("cancelled");
}

QString bearer(const HttpRequest& req) {
  const QByteArray h = req.header("authorization");
  if (h.size() > 7 && h.left(7).toLower() == "bearer ") return QString::fromLatin1(h.mid(7).trimmed());
  return {};
}

QJsonArray parseArray(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).array(); }
QJsonObject parseObjectText(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

}  // namespace

bool Api::validApiKey(const QString& key) const {
  const QByteArray a = key.toLatin1(), b = store_.anonKey().toLatin1();
  return !a.isEmpty() && a.size() == b.size() && QByteArray(a) == b;
}

HttpResponse Api::handle(const HttpRequest& req) {
  pending_.clear();
  HttpResponse resp;
  try {
    resp = route(req);
  } catch (const ApiError& e) {
    pending_.clear();
    return HttpResponse::error(e.status, e.code, e.message);
  } catch (const std::exception& e) {
    pending_.clear();
    std::fprintf(stderr, "[server] internal error on %s: %s\n", qPrintable(req.path), e.what());
    return HttpResponse::error(500, QStringLiteral("internal_error"), QStringLiteral("Internal server error"));
  }
  // Only committed changes are announced.
  for (const Event& ev : pending_) {
    if (!ev.broadcastEvent.isEmpty())
      realtime_.broadcast(ev.brand, ev.broadcastEvent, ev.record);
    else
      realtime_.publishChange(ev.brand, ev.table, ev.type, ev.record, ev.old);
  }
  pending_.clear();
  return resp;
}

HttpResponse Api::route(const HttpRequest& req) {
  const QString& p = req.path;
  const QByteArray& m = req.method;
  const auto only = [&](const char* method) {
    if (m != method) fail(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
  };
  if (p.startsWith(QLatin1String("/api/"))) {
    const QString sub = p.mid(4);
    if (sub == QLatin1String("/login")) return only("POST"), login(req);
    if (sub == QLatin1String("/auth/refresh")) return only("POST"), refresh(req);
    if (sub == QLatin1String("/auth/logout")) return only("POST"), logout(req);
    if (sub == QLatin1String("/profile")) return only("GET"), profile(req);
    if (sub == QLatin1String("/app-version")) return only("GET"), appVersion();
    if (sub == QLatin1String("/log-error")) return only("POST"), logError(req);
    if (sub == QLatin1String("/settings")) {
      if (m != "GET" && m != "POST") only("POST");
      return settings(req);
    }
    if (sub == QLatin1String("/pos/init")) return only("GET"), posInit(req);
    if (sub == QLatin1String("/api/pos/check-order-status")) return only("POST"), checkOrderStatus(req);
    if (sub == QLatin1String("/pos/sync")) return only("POST"), posSync(req);
    if (sub == QLatin1String("/update-fcm")) return only("POST"), updateFcm(req);
    if (sub == QLatin1String("/register")) return only("POST"), registerUser(req);
    if (sub == QLatin1String("/auth/verify-otp")) return only("POST"), verifyOtp(req);
    if (sub == QLatin1String("/auth/resend-otp")) return only("POST"), resendOtp(req);
    if (sub == QLatin1String("/auth/recovery")) return only("POST"), recovery(req);
    if (sub == QLatin1String("/auth/password")) return only("POST"), updatePassword(req);
    if (sub == QLatin1String("/setup/profile")) return only("POST"), setupProfile(req);
    if (sub == QLatin1String("/setup/brand")) return only("POST"), setupBrand(req);
  }
  if (p == QLatin1String("/heartbeat")) return only("POST"), heartbeat(req);
  if (p == QLatin1String("/customer/orders")) return only("POST"), customerOrder(req);
  if (p == QLatin1String("/auth/v1/user")) return only("GET"), backendUser(req);
  if (p == QLatin1String("/auth/v1/authorize")) {
    if (m != "GET" && m != "POST") only("GET");
    return authorize(req);
  }
  static const QString kStore = QStringLiteral("/storage/v1/object/public/images/");
  if (p.startsWith(kStore)) return only("GET"), image(p.mid(kStore.size()));
  if (p.startsWith(QLatin1String("/images/"))) return only("GET"), image(p.mid(8));
  fail(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

// --- identity -----------------------------------------------------------

Api::User Api::requireUser(const HttpRequest& req) {
  const QString token = bearer(req);
  const auto claims = auth::verifyJwt(token, store_.jwtKey(), nowSecs());
  if (!claims || claims->value("sub").toString().isEmpty())
    fail(401, QStringLiteral("invalid_token"), QStringLiteral("Access token is missing, expired or invalid"));
  User u;
  u.id = claims->value("sub").toString();
  u.sessionId = claims->value("sid").toString();
  const QVariantMap row = store_.db().one(
      QStringLiteral("SELECT u.email FROM users u JOIN sessions s ON s.user_id = u.id "
                     "WHERE u.id = ? AND s.id = ? AND s.revoked_at IS NULL"),
      {u.id, u.sessionId});
  if (row.isEmpty()) fail(401, QStringLiteral("invalid_token"), QStringLiteral("Session has ended"));
  u.email = row.value("email").toString();
  return u;
}

bool Api::isMember(const QString& userId, const QString& brandId) {
  return !store_.db()
              .one(QStringLiteral("SELECT 1 AS x FROM brand_members WHERE user_id = ? AND brand_id = ?"),
                   {userId, brandId})
              .isEmpty();
}

QString Api::roleIn(const QString& userId, const QString& brandId) {
  return store_.db()
      .one(QStringLiteral("SELECT role FROM brand_members WHERE user_id = ? AND brand_id = ?"), {userId, brandId})
      .value("role")
      .toString();
}

bool Api::tokenAllowsBrand(const QString& token, const QString& brandId) {
  const auto claims = auth::verifyJwt(token, store_.jwtKey(), nowSecs());
  return claims && isMember(claims->value("sub").toString(), brandId);
}

// The store of a request: the ids given in the body and the "x-brand-id"
// header must all be stores of the user; the body's wins when both appear.
QString Api::scopeBrand(const HttpRequest& req, const User& user, const QStringList& bodyBrands, bool required) {
  const QString header = QString::fromUtf8(req.header("x-brand-id")).trimmed();
  QString brand;
  QStringList all = bodyBrands;
  if (!header.isEmpty()) all.append(header);
  for (const QString& b : all) {
    if (b.isEmpty()) continue;
    if (!isMember(user.id, b)) fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a store of this user"));
  }
  for (const QString& b : bodyBrands) {
    if (b.isEmpty()) continue;
    if (!brand.isEmpty() && b != brand)
      fail(400, QStringLiteral("brand_mismatch"), QStringLiteral("The body names more than one store"));
    brand = b;
  }
  if (brand.isEmpty()) brand = header;
  if (required && brand.isEmpty()) fail(400, QStringLiteral("missing_brand"), QStringLiteral("No store given"));
  return brand;
}

QJsonObject Api::issueSession(const QString& userId, const QString& sessionId) {
  const qint64 now = nowSecs();
  const qint64 exp = now + store_.tokenLifetimeSecs();
  const QString access = auth::signJwt(QJsonObject{{"sub", userId},
                                                   {"sid", sessionId},
                                                   {"role", "authenticated"},
                                                   {"iat", now},
                                                   {"exp", exp},
                                                   {"jti", auth::randomToken(9)}},
                                       store_.jwtKey());
  const QString refreshToken = auth::randomToken(32);
  store_.db().run(QStringLiteral("INSERT INTO refresh_tokens(token_hash, session_id, user_id, created_at, expires_at) "
                                 "VALUES(?,?,?,?,?)"),
                  {auth::sha256Hex(refreshToken), sessionId, userId, nowIso(), now + kRefreshLifetimeSecs});
  const QVariantMap u = store_.db().one(QStringLiteral("SELECT id, email FROM users WHERE id = ?"), {userId});
  return QJsonObject{{"access_token", access},
                     {"refresh_token", refreshToken},
                     {"token_type", "bearer"},
                     {"expires_in", exp - now},
                     {"expires_at", exp},
                     {"user", QJsonObject{{"id", userId}, {"email", u.value("email").toString()}}}};
}

HttpResponse Api::login(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString email = text(body, QStringLiteral("email"), true);
  if (!body.value("password").isString() || body.value("password").toString().isEmpty())
    fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"password\" is required"));
  const QVariantMap u = store_.db().one(
      QStringLiteral("SELECT id, password_hash, email_confirmed_at FROM users WHERE email = ?"), {email});
  bool ok = false;
  if (u.isEmpty()) {
    // A missing user still costs one hash check, so timing does not tell.
    static const QString kDummy = auth::hashPassword(auth::randomToken(12));
    auth::verifyPassword(kDummy, body.value("password").toString());
  } else {
    ok = auth::verifyPassword(u.value("password_hash").toString(), body.value("password").toString());
  }
  if (u.isEmpty() || !ok)
    fail(401, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
  if (u.value("email_confirmed_at").isNull())
    fail(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
  Transaction tx(store_.db());
  const QString sid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  store_.db().run(QStringLiteral("INSERT INTO sessions(id, user_id, created_at) VALUES(?,?,?)"),
                  {sid, u.value("id"), nowIso()});
  const QJsonObject session = issueSession(u.value("id").toString(), sid);
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"session", session}, {"user", session.value("user")}});
}

HttpResponse Api::refresh(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString token = text(body, QStringLiteral("refreshToken"), true);
  Transaction tx(store_.db());
  const QVariantMap r = store_.db().one(
      QStringLiteral("SELECT r.token_hash, r.session_id, r.user_id, r.expires_at, r.used_at, s.revoked_at "
                     "FROM refresh_tokens r JOIN sessions s ON s.id = r.session_id WHERE r.token_hash = ?"),
      {auth::sha256Hex(token)});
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

HttpResponse Api::logout(const HttpRequest& req) {
  const User u = requireUser(req);
  Transaction tx(store_.db());
  store_.db().run(QStringLiteral("UPDATE sessions SET revoked_at = ? WHERE id = ?"), {nowIso(), u.sessionId});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

HttpResponse Api::profile(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString wanted = QString::fromUtf8(req.header("x-brand-id")).trimmed();
  if (!wanted.isEmpty() && !isMember(u.id, wanted))
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a store of this user"));
  const QList<QVariantMap> stores = store_.db().query(
      QStringLiteral("SELECT b.id, b.name, b.config, b.record, m.role, m.permissions FROM brand_members m "
                     "JOIN brands b ON b.id = m.brand_id WHERE m.user_id = ? ORDER BY b.created_at, b.id"),
      {u.id});
  QVariantMap current;
  QJsonArray brands;
  for (const QVariantMap& s : stores) {
    if (current.isEmpty() || s.value("id").toString() == wanted) current = s;
    brands.append(QJsonObject{{"id", s.value("id").toString()},
                              {"name", s.value("name").toString()},
                              {"role", s.value("role").toString()}});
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
    QJsonObject brand = parseObjectText(current.value("record").toString());
    brand.insert("id", current.value("id").toString());
    brand.insert("name", current.value("name").toString());
    brand.insert("config", config);
    p.insert("current_brand", brand);
    p.insert("onboarding_completed", config.value("onboarding_completed").toBool());
  }
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"profile", p}});
}

HttpResponse Api::backendUser(const HttpRequest& req) {
  if (!validApiKey(QString::fromLatin1(req.header("apikey"))))
    fail(401, QStringLiteral("invalid_api_key"), QStringLiteral("Invalid API key"));
  const User u = requireUser(req);
  const QVariantMap user =
      store_.db().one(QStringLiteral("SELECT id, email, full_name, avatar_url, created_at FROM users WHERE id = ?"),
                      {u.id});
  return HttpResponse::json(
      200, QJsonObject{{"id", u.id},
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
  return u.isValid() && u.scheme() == QLatin1String("http") && u.userInfo().isEmpty() &&
         (u.host() == QLatin1String("localhost") || u.host() == QLatin1String("127.0.0.1")) && u.port() > 0;
}

QByteArray htmlEscape(const QString& s) { return s.toHtmlEscaped().toUtf8(); }

HttpResponse authorizePage(int status, const QString& provider, const QString& redirect, const QString& message) {
  HttpResponse r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = "<!doctype html><html lang=\"th\"><head><meta charset=\"utf-8\"><title>Sign in</title></head>"
           "<body style=\"font-family:sans-serif;max-width:360px;margin:48px auto\">"
           "<h2>เข้าสู่ระบบด้วย " + htmlEscape(provider) + " (local)</h2>";
  if (!message.isEmpty()) r.body += "<p style=\"color:#b91c1c\">" + htmlEscape(message) + "</p>";
  // The account choice: one button per demo identity.
  r.body += "<p>เลือกบัญชี</p>";
  for (const char* identity : {seed::kOwnerEmail, seed::kOtherOwnerEmail}) {
    r.body += "<form method=\"post\" action=\"/auth/v1/authorize\">"
              "<input type=\"hidden\" name=\"provider\" value=\"" + htmlEscape(provider) + "\">"
              "<input type=\"hidden\" name=\"redirect_to\" value=\"" + htmlEscape(redirect) + "\">"
              "<input type=\"hidden\" name=\"identity\" value=\"" + QByteArray(identity) + "\">"
              "<p><button type=\"submit\" name=\"choose\">" + QByteArray(identity) + "</button></p></form>";
  }
  r.body += "<p>หรือบัญชีอื่น</p>";
  r.body += "<form method=\"post\" action=\"/auth/v1/authorize\">"
            "<input type=\"hidden\" name=\"provider\" value=\"" + htmlEscape(provider) + "\">"
            "<input type=\"hidden\" name=\"redirect_to\" value=\"" + htmlEscape(redirect) + "\">"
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
HttpResponse Api::authorize(const HttpRequest& req) {
  const QUrlQuery q = req.method == "POST" ? QUrlQuery(QString::fromUtf8(req.body).replace(QLatin1Char('+'), QLatin1Char(' ')))
                                           : req.query;
  const QString provider = q.queryItemValue(QStringLiteral("provider"), QUrl::FullyDecoded);
  const QString redirect = q.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
  if (provider.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("provider is required"));
  if (!allowedRedirect(QUrl(redirect)))
    fail(400, QStringLiteral("invalid_redirect"), QStringLiteral("redirect_to must be a loopback http address"));
  if (req.method == "GET") return authorizePage(200, provider, redirect, {});
  const QString identity = q.queryItemValue(QStringLiteral("identity"), QUrl::FullyDecoded).trimmed();
  const QString email = q.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded).trimmed();
  const QString password = q.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
  QVariantMap u;
  if (!identity.isEmpty()) {
    // Only the listed demo identities sign in without a password.
    if (identity == QLatin1String(seed::kOwnerEmail) || identity == QLatin1String(seed::kOtherOwnerEmail))
      u = store_.db().one(QStringLiteral("SELECT id FROM users WHERE email = ?"), {identity});
    if (u.isEmpty()) return authorizePage(401, provider, redirect, QStringLiteral("ไม่พบบัญชีนี้"));
  } else {
    u = store_.db().one(QStringLiteral("SELECT id, password_hash FROM users WHERE email = ?"), {email});
    if (u.isEmpty() || !auth::verifyPassword(u.value("password_hash").toString(), password))
      return authorizePage(401, provider, redirect, QStringLiteral("อีเมลหรือรหัสผ่านไม่ถูกต้อง"));
  }
  Transaction tx(store_.db());
  const QString sid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  store_.db().run(QStringLiteral("INSERT INTO sessions(id, user_id, created_at) VALUES(?,?,?)"), {sid, u.value("id"), nowIso()});
  const QJsonObject session = issueSession(u.value("id").toString(), sid);
  tx.commit();
  QUrlQuery frag;
  frag.addQueryItem(QStringLiteral("access_token"), session.value("access_token").toString());
  frag.addQueryItem(QStringLiteral("refresh_token"), session.value("refresh_token").toString());
  frag.addQueryItem(QStringLiteral("token_type"), QStringLiteral("bearer"));
  frag.addQueryItem(QStringLiteral("expires_in"), QString::number(session.value("expires_in").toInteger()));
  frag.addQueryItem(QStringLiteral("provider"), provider);
  QUrl target(redirect);
  target.setFragment(frag.toString(QUrl::FullyEncoded), QUrl::StrictMode);
  HttpResponse r;
  r.status = 302;
  r.contentType = "text/plain";
  r.headers.append({"Location", target.toEncoded()});
  return r;
}

// --- status, logs, presence ---------------------------------------------

HttpResponse Api::appVersion() {
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"settings", store_.appVersionSettings()}});
}

HttpResponse Api::logError(const HttpRequest& req) {
  const QJsonObject rec = parseObject(req.body);
  if (rec.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Empty record"));
  for (const char* key : {"error_source", "error_message"}) text(rec, QString::fromLatin1(key), true);
  Transaction tx(store_.db());
  store_.db().run(QStringLiteral("INSERT INTO error_logs(received_at, record) VALUES(?, ?)"),
                  {nowIso(), jsonText(rec)});
  tx.commit();
  return HttpResponse::json(201, QJsonObject{{"success", true}});
}

HttpResponse Api::heartbeat(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString brand = text(body, QStringLiteral("brand_id"), true);
  Transaction tx(store_.db());
  store_.db().run(QStringLiteral("INSERT INTO heartbeats(brand_id, received_at, body) VALUES(?,?,?)"),
                  {brand, nowIso(), jsonText(body)});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

HttpResponse Api::updateFcm(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString token = text(body, QStringLiteral("fcm_token"), true);
  const QString platform = text(body, QStringLiteral("platform"));
  const QString label = text(body, QStringLiteral("device_label"));
  Transaction tx(store_.db());
  store_.db().run(QStringLiteral("INSERT INTO fcm_tokens(user_id, fcm_token, platform, device_label, updated_at) "
                                 "VALUES(?,?,?,?,?) ON CONFLICT(user_id, fcm_token) DO UPDATE SET "
                                 "platform = excluded.platform, device_label = excluded.device_label, "
                                 "updated_at = excluded.updated_at"),
                  {u.id, token, orNull(platform), orNull(label), nowIso()});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

// --- store data ---------------------------------------------------------

HttpResponse Api::settings(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  const auto record = [&] {
    const QVariantMap b = store_.db().one(
        QStringLiteral("SELECT id, owner_id, name, record, config, created_at, updated_at FROM brands WHERE id = ?"),
        {brand});
    QJsonObject o = parseObjectText(b.value("record").toString());
    o.insert("id", b.value("id").toString());
    o.insert("owner_id", b.value("owner_id").toString());
    o.insert("name", b.value("name").toString());
    o.insert("config", parseObjectText(b.value("config").toString()));
    o.insert("created_at", b.value("created_at").toString());
    o.insert("updated_at", b.value("updated_at").toString());
    return o;
  };
  if (req.method == "GET") {
    const QJsonObject r = record();
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"settings", r}, {"brand", r}});
  }
  const QJsonObject patch = parseObject(req.body);
  if (roleIn(u.id, brand) != QLatin1String("owner"))
    fail(403, QStringLiteral("owner_only"), QStringLiteral("Only the store owner may change settings"));
  Transaction tx(store_.db());
  QJsonObject config =
      parseObjectText(store_.db().one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand}).value("config").toString());
  for (auto it = patch.begin(); it != patch.end(); ++it) config.insert(it.key(), it.value());
  store_.db().run(QStringLiteral("UPDATE brands SET config = ?, updated_at = ? WHERE id = ?"),
                  {jsonText(config), nowIso(), brand});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"settings", record()}});
}

HttpResponse Api::posInit(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = scopeBrand(req, u, {}, true);
  Db& db = store_.db();
  QJsonArray products, categories, tables, zones;
  for (const QVariantMap& r : db.query(
           QStringLiteral("SELECT id, brand_id, category_id, barcode, sku, name, price, price_special, price_jumbo, "
                          "image_url, options, is_available, is_recommended, item_type, sort_order, created_at "
                          "FROM products WHERE brand_id = ? ORDER BY sort_order, name"),
           {brand})) {
    QJsonObject o = rowToJson(r, {QStringLiteral("options")});
    o.insert("is_available", r.value("is_available").toInt() != 0);
    o.insert("is_recommended", r.value("is_recommended").toInt() != 0);
    if (!o.value("options").isArray()) o.insert("options", QJsonArray());
    products.append(o);
  }
  for (const QVariantMap& r :
       db.query(QStringLiteral("SELECT id, brand_id, name, sort_order FROM categories WHERE brand_id = ? ORDER BY sort_order"),
                {brand}))
    categories.append(rowToJson(r));
  QStringList zoneNames;
  for (const QVariantMap& r : db.query(
           QStringLiteral("SELECT id, brand_id, label, zone, capacity, status, access_token, is_active, sort_order, "
                          "created_at FROM tables WHERE brand_id = ? ORDER BY sort_order"),
           {brand})) {
    QJsonObject o = rowToJson(r);
    o.insert("is_active", r.value("is_active").toInt() != 0);
    tables.append(o);
    const QString z = r.value("zone").toString();
    if (!zoneNames.contains(z)) zoneNames << z;
  }
  for (const QString& z : zoneNames) zones.append(z);
  // The store's saved zone order, discounts, topping groups and master
  // categories are kept in its config; a missing one is an empty list.
  const QJsonObject config =
      parseObjectText(db.one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand}).value("config").toString());
  const auto configList = [&](const char* key) {
    const QJsonValue v = config.value(QLatin1String(key));
    return v.isArray() ? v.toArray() : QJsonArray();
  };
  QJsonArray zoneOrder = configList("table_zone_order");
  if (zoneOrder.isEmpty()) zoneOrder = zones;
  // Unpaid orders: every order of the store not yet paid or cancelled, with
  // its items, oldest first.
  QJsonArray unpaid;
  for (const QVariantMap& r : db.query(QStringLiteral("SELECT id FROM orders WHERE brand_id = ? AND "
                                                      "(status IS NULL OR status NOT IN ('paid', 'cancelled')) "
                                                      "ORDER BY created_at, id"),
                                       {brand})) {
    const QString id = r.value("id").toString();
    QJsonObject o = orderJson(id);
    QJsonArray items;
    for (const QVariantMap& i :
         db.query(QStringLiteral("SELECT id FROM order_items WHERE order_id = ? ORDER BY created_at, id"), {id}))
      items.append(itemJson(i.value("id").toString()));
    o.insert("order_items", items);
    unpaid.append(o);
  }
  return HttpResponse::json(200, QJsonObject{{"success", true},
                                             {"products", products},
                                             {"categories", categories},
                                             {"master_categories", configList("master_categories")},
                                             {"tables", tables},
                                             {"zones", zones},
                                             {"table_zone_order", zoneOrder},
                                             {"discounts", configList("discounts")},
                                             {"topping_options", configList("topping_options")},
                                             {"unpaid_orders", unpaid}});
}

// Whether the orders (or, without order ids, the table) of a bill were paid:
// every named order of the store is paid; a table is paid when it has no
// open order left and its latest order is paid.
HttpResponse Api::checkOrderStatus(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString brand = scopeBrand(req, u, {text(body, QStringLiteral("brandId"))}, true);
  Db& db = store_.db();
  QStringList ids;
  for (const QJsonValue& v : array(body, QStringLiteral("order_ids"))) {
    if (!v.isString()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Order ids must be text"));
    if (!v.toString().trimmed().isEmpty()) ids << v.toString().trimmed();
  }
  const QString tableId = text(body, QStringLiteral("table_id"));
  const QString label = text(body, QStringLiteral("table_label"));
  bool paid = false;
  if (!ids.isEmpty()) {
    paid = true;
    for (const QString& id : ids) {
      const QVariantMap r = db.one(QStringLiteral("SELECT status FROM orders WHERE id = ? AND brand_id = ?"), {id, brand});
      if (r.value("status").toString() != QLatin1String("paid")) paid = false;
    }
  } else if (!tableId.isEmpty() || !label.isEmpty()) {
    const QString where = tableId.isEmpty() ? QStringLiteral("table_label = ?") : QStringLiteral("table_id = ?");
    const QString key = tableId.isEmpty() ? label : tableId;
    const QVariantMap open = db.one(QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE brand_id = ? AND %1 AND "
                                                   "(status IS NULL OR status NOT IN ('paid', 'cancelled'))")
                                        .arg(where),
                                    {brand, key});
    const QVariantMap last = db.one(
        QStringLiteral("SELECT status FROM orders WHERE brand_id = ? AND %1 ORDER BY updated_at DESC, id DESC LIMIT 1")
            .arg(where),
        {brand, key});
    paid = open.value("n").toInt() == 0 && last.value("status").toString() == QLatin1String("paid");
  }
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"is_paid", paid}});
}

// --- orders ---------------------------------------------------------------

QJsonObject Api::orderJson(const QString& id) {
  QVariantMap r = store_.db().one(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {id});
  r.remove(QStringLiteral("data"));
  return rowToJson(r);
}

QJsonObject Api::itemJson(const QString& id) {
  QVariantMap r = store_.db().one(QStringLiteral("SELECT * FROM order_items WHERE id = ?"), {id});
  r.remove(QStringLiteral("data"));
  return rowToJson(r, {QStringLiteral("toppings_snapshot"), QStringLiteral("promotion_snapshot")});
}

void Api::emitOrder(const QString& brand, const QString& id, const QString& type) {
  pending_.append(Event{brand, QStringLiteral("orders"), type, orderJson(id), QJsonObject{{"id", id}}, {}});
}

void Api::emitItem(const QString& brand, const QString& id, const QString& type) {
  pending_.append(Event{brand, QStringLiteral("order_items"), type, itemJson(id), QJsonObject{{"id", id}}, {}});
}

// Writes an order row of the store. An id that belongs to another store is
// refused; returns "INSERT" or "UPDATE".
QString Api::upsertOrder(const QString& brand, const QJsonObject& o) {
  const QString id = text(o, QStringLiteral("id"), true);
  const QVariantMap existing = store_.db().one(QStringLiteral("SELECT brand_id FROM orders WHERE id = ?"), {id});
  if (!existing.isEmpty() && existing.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Order belongs to another store"));
  const QString ob = text(o, QStringLiteral("brand_id"));
  if (!ob.isEmpty() && ob != brand) fail(403, QStringLiteral("forbidden"), QStringLiteral("Order of another store"));
  const QString now = nowIso();
  const QString created = text(o, QStringLiteral("created_at"));
  const QString updated = text(o, QStringLiteral("updated_at"));
  store_.db().run(
      QStringLiteral("INSERT INTO orders(id, brand_id, table_id, table_label, table_access_token, channel, status, "
                     "total_price, type, payment_id, cancelled_at, cancelled_by, cancel_reason, staff_id, data, "
                     "created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                     "ON CONFLICT(id) DO UPDATE SET table_id = excluded.table_id, table_label = excluded.table_label, "
                     "table_access_token = excluded.table_access_token, channel = excluded.channel, "
                     "status = excluded.status, total_price = excluded.total_price, type = excluded.type, "
                     "payment_id = COALESCE(excluded.payment_id, orders.payment_id), "
                     "cancelled_at = excluded.cancelled_at, cancelled_by = excluded.cancelled_by, "
                     "cancel_reason = excluded.cancel_reason, staff_id = excluded.staff_id, data = excluded.data, "
                     "updated_at = excluded.updated_at"),
      {id, brand, orNull(text(o, QStringLiteral("table_id"))), orNull(text(o, QStringLiteral("table_label"))),
       orNull(text(o, QStringLiteral("table_access_token"))), orNull(text(o, QStringLiteral("channel"))),
       orNull(text(o, QStringLiteral("status"))), number(o, QStringLiteral("total_price"), 0.0),
       orNull(text(o, QStringLiteral("type"))), orNull(text(o, QStringLiteral("payment_id"))),
       orNull(text(o, QStringLiteral("cancelled_at"))), orNull(text(o, QStringLiteral("cancelled_by"))),
       orNull(text(o, QStringLiteral("cancel_reason"))), orNull(text(o, QStringLiteral("staff_id"))), jsonText(o),
       created.isEmpty() ? now : created, updated.isEmpty() ? now : updated});
  return existing.isEmpty() ? QStringLiteral("INSERT") : QStringLiteral("UPDATE");
}

QString Api::upsertItem(const QString& brand, const QString& orderId, const QJsonObject& item) {
  const QString id = text(item, QStringLiteral("id"), true);
  QString order = text(item, QStringLiteral("order_id"));
  if (order.isEmpty()) order = orderId;
  if (order.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Item without \"order_id\""));
  const QVariantMap existing =
      store_.db().one(QStringLiteral("SELECT brand_id, order_id FROM order_items WHERE id = ?"), {id});
  if (!existing.isEmpty() && existing.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Item belongs to another store"));
  const QVariantMap ord = store_.db().one(QStringLiteral("SELECT brand_id FROM orders WHERE id = ?"), {order});
  if (ord.isEmpty()) fail(400, QStringLiteral("unknown_order"), QStringLiteral("Item of an unknown order"));
  if (ord.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Order belongs to another store"));
  const QVariant qty = number(item, QStringLiteral("quantity"), 1);
  const QString now = nowIso();
  const QString created = text(item, QStringLiteral("created_at"));
  const QString updated = text(item, QStringLiteral("updated_at"));
  store_.db().run(
      QStringLiteral("INSERT INTO order_items(id, order_id, brand_id, product_id, product_name, quantity, price, "
                     "variant, note, toppings_snapshot, promotion_snapshot, status, cancelled_at, cancelled_by, data, "
                     "created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                     "ON CONFLICT(id) DO UPDATE SET order_id = excluded.order_id, product_id = excluded.product_id, "
                     "product_name = excluded.product_name, quantity = excluded.quantity, price = excluded.price, "
                     "variant = excluded.variant, note = excluded.note, toppings_snapshot = excluded.toppings_snapshot, "
                     "promotion_snapshot = excluded.promotion_snapshot, status = excluded.status, "
                     "cancelled_at = excluded.cancelled_at, cancelled_by = excluded.cancelled_by, "
                     "data = excluded.data, updated_at = excluded.updated_at"),
      {id, order, brand, orNull(text(item, QStringLiteral("product_id"))),
       orNull(text(item, QStringLiteral("product_name"))), qint64(qty.toDouble()),
       number(item, QStringLiteral("price"), 0.0), orNull(text(item, QStringLiteral("variant"))),
       orNull(text(item, QStringLiteral("note"))), snapshot(item, QStringLiteral("toppings_snapshot")),
       snapshot(item, QStringLiteral("promotion_snapshot")), orNull(text(item, QStringLiteral("status"))),
       orNull(text(item, QStringLiteral("cancelled_at"))), orNull(text(item, QStringLiteral("cancelled_by"))),
       jsonText(item), created.isEmpty() ? now : created, updated.isEmpty() ? now : updated});
  return existing.isEmpty() ? QStringLiteral("INSERT") : QStringLiteral("UPDATE");
}

void Api::setTableStatus(const QString& brand, const QString& tableId, const QString& status) {
  if (tableId.isEmpty()) return;
  if (store_.db().run(QStringLiteral("UPDATE tables SET status = ? WHERE id = ? AND brand_id = ? AND status IS NOT ?"),
                      {status, tableId, brand, status}) == 0)
    return;
  QVariantMap r = store_.db().one(QStringLiteral("SELECT * FROM tables WHERE id = ?"), {tableId});
  QJsonObject rec = rowToJson(r);
  rec.insert("is_active", r.value("is_active").toInt() != 0);
  pending_.append(Event{brand, QStringLiteral("tables"), QStringLiteral("UPDATE"), rec, QJsonObject{{"id", tableId}}, {}});
}

void Api::releaseTableIfFree(const QString& brand, const QString& tableId) {
  if (tableId.isEmpty()) return;
  const QVariantMap r = store_.db().one(
      QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE brand_id = ? AND table_id = ? "
                     "AND COALESCE(status, '') NOT IN ('paid', 'cancelled')"),
      {brand, tableId});
  if (r.value("n").toInt() == 0) setTableStatus(brand, tableId, QStringLiteral("available"));
}

void Api::recomputeOrderTotal(const QString& brand, const QString& orderId) {
  store_.db().run(QStringLiteral("UPDATE orders SET total_price = (SELECT COALESCE(SUM(price * quantity), 0) FROM "
                                 "order_items WHERE order_id = ? AND COALESCE(status, '') <> 'cancelled'), "
                                 "updated_at = ? WHERE id = ? AND brand_id = ?"),
                  {orderId, nowIso(), orderId, brand});
}

HttpResponse Api::posSync(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject p = parseObject(req.body);
  const QString action = text(p, QStringLiteral("action"));
  QStringList bodyBrands{text(p, QStringLiteral("brandId")), text(p, QStringLiteral("brand_id")),
                         text(object(p, QStringLiteral("newOrderData")), QStringLiteral("brand_id")),
                         text(object(p, QStringLiteral("paiOrderData")), QStringLiteral("brand_id")),
                         text(object(p, QStringLiteral("orderData")), QStringLiteral("brand_id"))};
  const QJsonObject sp = object(p, QStringLiteral("syncPayload"));
  bodyBrands << text(sp, QStringLiteral("brand_id")) << text(sp, QStringLiteral("brandId"));
  const QString brand = scopeBrand(req, u, bodyBrands, true);
  bool duplicate = false;
  Transaction tx(store_.db());
  if (action == QLatin1String("cancel_order"))
    syncCancelOrder(brand, p, duplicate);
  else if (action == QLatin1String("save_table_order"))
    syncSaveTableOrder(brand, p);
  else if (action == QLatin1String("cancel_order_item"))
    syncCancelOrderItem(brand, p, duplicate);
  else if (action.isEmpty() || action == QLatin1String("payment"))
    syncPayment(brand, p, duplicate);
  else
    fail(400, QStringLiteral("unknown_action"), QStringLiteral("Unknown sync action"));
  tx.commit();
  QJsonObject out{{"success", true}};
  if (duplicate) out.insert("duplicate", true);
  HttpResponse resp = HttpResponse::json(200, out);
  // Admin switch "sync-drop-answers N": the next N stored syncs lose their answer.
  const int drops = store_.setting(QStringLiteral("sync_drop_answers"), QStringLiteral("0")).toInt();
  if (drops > 0) {
    store_.setSetting(QStringLiteral("sync_drop_answers"), QString::number(drops - 1));
    resp.dropConnection = true;
  }
  return resp;
}

void Api::syncPayment(const QString& brand, const QJsonObject& p, bool& duplicate) {
  const QJsonObject order = object(p, QStringLiteral("newOrderData"), true);
  const QJsonObject pay = object(p, QStringLiteral("paiOrderData"), true);
  const QJsonArray items = array(p, QStringLiteral("itemsToSave"));
  const QJsonObject sp = object(p, QStringLiteral("syncPayload"));
  const QString orderId = text(order, QStringLiteral("id"), true);
  const QString payId = text(pay, QStringLiteral("id"), true);
  QString payOrder = text(pay, QStringLiteral("order_id"));
  if (payOrder.isEmpty()) payOrder = orderId;
  for (const QJsonValue& v : items)
    if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Items must be objects"));
  const QJsonArray sources = array(sp, QStringLiteral("source_order_ids"));

  const QVariantMap known = store_.db().one(QStringLiteral("SELECT brand_id FROM pai_orders WHERE id = ?"), {payId});
  if (!known.isEmpty()) {
    if (known.value("brand_id").toString() != brand)
      fail(403, QStringLiteral("forbidden"), QStringLiteral("Payment belongs to another store"));
    duplicate = true;  // booked before: answer success, change nothing
    return;
  }
  const QVariantMap prev =
      store_.db().one(QStringLiteral("SELECT brand_id, status, payment_id FROM orders WHERE id = ?"), {orderId});
  if (!prev.isEmpty() && prev.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Order belongs to another store"));
  if (!prev.isEmpty() && prev.value("status").toString() == QLatin1String("paid") &&
      !prev.value("payment_id").toString().isEmpty() && prev.value("payment_id").toString() != payId)
    fail(409, QStringLiteral("order_already_paid"), QStringLiteral("The order was paid by another payment"));

  QJsonObject o = order;
  if (!o.contains("payment_id")) o.insert("payment_id", payId);
  const QString type = upsertOrder(brand, o);
  for (const QJsonValue& v : items) {
    const QString t = upsertItem(brand, orderId, v.toObject());
    emitItem(brand, text(v.toObject(), QStringLiteral("id")), t);
  }
  store_.db().run(QStringLiteral("INSERT INTO pai_orders(id, order_id, brand_id, total_amount, payment_method, status, "
                                 "vat_snapshot, data, created_at, synced_at) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                  {payId, payOrder, brand, number(pay, QStringLiteral("total_amount"), 0.0),
                   orNull(text(pay, QStringLiteral("payment_method"))), QStringLiteral("paid"),
                   snapshot(pay, QStringLiteral("vat_snapshot")), jsonText(pay),
                   text(pay, QStringLiteral("created_at")).isEmpty() ? nowIso() : text(pay, QStringLiteral("created_at")),
                   nowIso()});
  emitOrder(brand, orderId, type);
  QStringList tables{text(order, QStringLiteral("table_id"))};
  for (const QJsonValue& v : sources) {
    const QString sid = v.isString() ? v.toString().trimmed() : v.isDouble() ? QString::number(qint64(v.toDouble())) : QString();
    if (sid.isEmpty() || sid == orderId) continue;
    const QVariantMap src = store_.db().one(QStringLiteral("SELECT brand_id, table_id FROM orders WHERE id = ?"), {sid});
    if (src.isEmpty()) continue;  // a local order that never reached the server
    if (src.value("brand_id").toString() != brand)
      fail(403, QStringLiteral("forbidden"), QStringLiteral("Source order belongs to another store"));
    store_.db().run(QStringLiteral("UPDATE orders SET status = 'paid', payment_id = ?, updated_at = ? WHERE id = ?"),
                    {payId, nowIso(), sid});
    emitOrder(brand, sid, QStringLiteral("UPDATE"));
    tables << src.value("table_id").toString();
  }
  tables.removeDuplicates();
  for (const QString& t : tables) releaseTableIfFree(brand, t);
}

void Api::syncCancelOrder(const QString& brand, const QJsonObject& p, bool& duplicate) {
  QStringList ids;
  const QString first = text(p, QStringLiteral("orderId"));
  if (!first.isEmpty()) ids << first;
  for (const QJsonValue& v : array(p, QStringLiteral("orderIds"))) {
    if (!v.isString() && !v.isDouble())
      fail(400, QStringLiteral("invalid_type"), QStringLiteral("\"orderIds\" must hold texts"));
    const QString s = v.isString() ? v.toString().trimmed() : QString::number(qint64(v.toDouble()));
    if (!s.isEmpty() && !ids.contains(s)) ids << s;
  }
  const bool newOffline = p.value("isNewOffline").toBool();
  const QJsonObject newOrder = object(p, QStringLiteral("newOrderData"));
  if (newOffline && !newOrder.isEmpty()) {
    QJsonObject o = newOrder;
    o.insert("status", "cancelled");
    const QString id = text(o, QStringLiteral("id"), true);
    const QVariantMap prev = store_.db().one(QStringLiteral("SELECT status FROM orders WHERE id = ?"), {id});
    if (prev.isEmpty() || prev.value("status").toString() != QLatin1String("cancelled")) {
      const QString t = upsertOrder(brand, o);
      for (const QJsonValue& v : array(p, QStringLiteral("itemsToSave"))) {
        if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Items must be objects"));
        emitItem(brand, text(v.toObject(), QStringLiteral("id")), upsertItem(brand, id, v.toObject()));
      }
      emitOrder(brand, id, t);
    }
    if (!ids.contains(id)) ids << id;
  }
  if (ids.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"orderId\" is required"));
  const QString by = text(p, QStringLiteral("cancelledBy"));
  QString at = text(p, QStringLiteral("cancelledAt"));
  if (at.isEmpty()) at = nowIso();
  const QString reason = text(p, QStringLiteral("cancelReason"));
  int changed = 0;
  for (const QString& id : ids) {
    const QVariantMap r = store_.db().one(QStringLiteral("SELECT brand_id, status, table_id FROM orders WHERE id = ?"), {id});
    if (r.isEmpty()) fail(404, QStringLiteral("order_not_found"), QStringLiteral("Unknown order %1").arg(id));
    if (r.value("brand_id").toString() != brand)
      fail(403, QStringLiteral("forbidden"), QStringLiteral("Order belongs to another store"));
    if (r.value("status").toString() == QLatin1String("cancelled")) continue;
    store_.db().run(QStringLiteral("UPDATE orders SET status = 'cancelled', cancelled_at = ?, cancelled_by = ?, "
                                   "cancel_reason = ?, updated_at = ? WHERE id = ?"),
                    {at, orNull(by), orNull(reason), nowIso(), id});
    ++changed;
    emitOrder(brand, id, QStringLiteral("UPDATE"));
    releaseTableIfFree(brand, r.value("table_id").toString());
  }
  const QString payId = text(p, QStringLiteral("paymentId"));
  if (!payId.isEmpty()) {
    const QVariantMap pr = store_.db().one(QStringLiteral("SELECT brand_id, status FROM pai_orders WHERE id = ?"), {payId});
    if (!pr.isEmpty()) {
      if (pr.value("brand_id").toString() != brand)
        fail(403, QStringLiteral("forbidden"), QStringLiteral("Payment belongs to another store"));
      if (pr.value("status").toString() != QLatin1String("cancelled")) {
        store_.db().run(QStringLiteral("UPDATE pai_orders SET status = 'cancelled' WHERE id = ?"), {payId});
        ++changed;
      }
    }
  }
  duplicate = changed == 0;
}

void Api::syncSaveTableOrder(const QString& brand, const QJsonObject& p) {
  const QJsonObject order = object(p, QStringLiteral("orderData"), true);
  const QString id = text(order, QStringLiteral("id"), true);
  const QJsonArray items = array(p, QStringLiteral("itemsToSave"));
  for (const QJsonValue& v : items)
    if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Items must be objects"));
  const QString tableId = text(order, QStringLiteral("table_id"));
  if (!tableId.isEmpty() &&
      store_.db().one(QStringLiteral("SELECT id FROM tables WHERE id = ? AND brand_id = ?"), {tableId, brand}).isEmpty())
    fail(400, QStringLiteral("unknown_table"), QStringLiteral("Unknown table"));
  const QVariantMap prev = store_.db().one(QStringLiteral("SELECT status FROM orders WHERE id = ?"), {id});
  if (!prev.isEmpty() && isFinished(prev.value("status").toString()))
    fail(409, QStringLiteral("order_closed"), QStringLiteral("The order is already paid or cancelled"));
  QJsonObject o = order;
  if (text(o, QStringLiteral("status")).isEmpty()) o.insert("status", "pending");
  const QString type = upsertOrder(brand, o);
  for (const QJsonValue& v : items) {
    const QJsonObject item = v.toObject();
    const QString itemOrder = text(item, QStringLiteral("order_id"));
    if (!itemOrder.isEmpty() && itemOrder != id)
      fail(400, QStringLiteral("order_mismatch"), QStringLiteral("Item of another order"));
    emitItem(brand, text(item, QStringLiteral("id")), upsertItem(brand, id, item));
  }
  emitOrder(brand, id, type);
  setTableStatus(brand, tableId, QStringLiteral("occupied"));
}

void Api::syncCancelOrderItem(const QString& brand, const QJsonObject& p, bool& duplicate) {
  const QString itemId = text(p, QStringLiteral("itemId"), true);
  const QString orderId = text(p, QStringLiteral("orderId"));
  const QVariantMap it =
      store_.db().one(QStringLiteral("SELECT brand_id, order_id, status FROM order_items WHERE id = ?"), {itemId});
  if (it.isEmpty()) fail(404, QStringLiteral("item_not_found"), QStringLiteral("Unknown order item"));
  if (it.value("brand_id").toString() != brand)
    fail(403, QStringLiteral("forbidden"), QStringLiteral("Item belongs to another store"));
  if (!orderId.isEmpty() && orderId != it.value("order_id").toString())
    fail(400, QStringLiteral("order_mismatch"), QStringLiteral("The item is not of that order"));
  if (it.value("status").toString() == QLatin1String("cancelled")) {
    duplicate = true;
    return;
  }
  QString at = text(p, QStringLiteral("cancelledAt"));
  if (at.isEmpty()) at = nowIso();
  store_.db().run(QStringLiteral("UPDATE order_items SET status = 'cancelled', cancelled_at = ?, updated_at = ? WHERE id = ?"),
                  {at, nowIso(), itemId});
  const QString order = it.value("order_id").toString();
  recomputeOrderTotal(brand, order);
  emitItem(brand, itemId, QStringLiteral("UPDATE"));
  emitOrder(brand, order, QStringLiteral("UPDATE"));
}

// Stands in for the per-table self-ordering page: the table's access token
// is the customer's only credential.
HttpResponse Api::customerOrder(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString token = text(body, QStringLiteral("access_token"), true);
  const QJsonArray items = array(body, QStringLiteral("items"));
  if (items.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"items\" is required"));
  const QVariantMap table = store_.db().one(
      QStringLiteral("SELECT id, brand_id, label, access_token FROM tables WHERE access_token = ? AND is_active = 1"),
      {token});
  if (table.isEmpty()) fail(404, QStringLiteral("table_not_found"), QStringLiteral("Unknown table"));
  const QString brand = table.value("brand_id").toString();
  const QString orderId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString now = nowIso();
  Transaction tx(store_.db());
  store_.db().run(QStringLiteral("INSERT INTO orders(id, brand_id, table_id, table_label, table_access_token, channel, "
                                 "status, total_price, type, created_at, updated_at) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
                  {orderId, brand, table.value("id"), table.value("label"), token, QStringLiteral("qr"),
                   QStringLiteral("pending"), 0.0, QStringLiteral("table"), now, now});
  QStringList itemIds;
  for (const QJsonValue& v : items) {
    if (!v.isObject()) fail(400, QStringLiteral("invalid_type"), QStringLiteral("Items must be objects"));
    const QJsonObject i = v.toObject();
    const QString pid = text(i, QStringLiteral("product_id"), true);
    const qint64 qty = qint64(number(i, QStringLiteral("quantity"), 1).toDouble());
    if (qty < 1 || qty > 99) fail(400, QStringLiteral("invalid_quantity"), QStringLiteral("Quantity must be 1 to 99"));
    const QVariantMap prod = store_.db().one(
        QStringLiteral("SELECT name, price, price_special, price_jumbo FROM products "
                       "WHERE id = ? AND brand_id = ? AND is_available = 1"),
        {pid, brand});
    if (prod.isEmpty()) fail(400, QStringLiteral("unknown_product"), QStringLiteral("Unknown product"));
    const QString variant = text(i, QStringLiteral("variant"));
    double price = prod.value("price").toDouble();
    if (variant == QLatin1String("special") && prod.value("price_special").toDouble() > 0)
      price = prod.value("price_special").toDouble();
    else if (variant == QLatin1String("jumbo") && prod.value("price_jumbo").toDouble() > 0)
      price = prod.value("price_jumbo").toDouble();
    else if (!variant.isEmpty() && variant != QLatin1String("normal"))
      fail(400, QStringLiteral("unknown_variant"), QStringLiteral("Unknown size"));
    const QString iid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    store_.db().run(QStringLiteral("INSERT INTO order_items(id, order_id, brand_id, product_id, product_name, quantity, "
                                   "price, variant, note, toppings_snapshot, status, created_at, updated_at) "
                                   "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    {iid, orderId, brand, pid, prod.value("name"), qty, price, orNull(variant),
                     orNull(text(i, QStringLiteral("note"))), QStringLiteral("[]"), QStringLiteral("pending"), now, now});
    itemIds << iid;
  }
  recomputeOrderTotal(brand, orderId);
  emitOrder(brand, orderId, QStringLiteral("INSERT"));
  QJsonArray itemRecords;
  for (const QString& iid : itemIds) {
    emitItem(brand, iid, QStringLiteral("INSERT"));
    itemRecords.append(itemJson(iid));
  }
  setTableStatus(brand, table.value("id").toString(), QStringLiteral("occupied"));
  QJsonObject announce = orderJson(orderId);
  announce.insert("order_id", orderId);
  announce.insert("items", itemRecords);
  pending_.append(Event{brand, {}, {}, announce, {}, QStringLiteral("NEW_ORDER")});
  tx.commit();
  QJsonObject out = orderJson(orderId);
  out.remove(QStringLiteral("table_access_token"));
  return HttpResponse::json(201, QJsonObject{{"success", true}, {"order", out}});
}

// --- images -----------------------------------------------------------------

HttpResponse Api::image(const QString& relPath) {
  static const QRegularExpression kSegment(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
  const QStringList segs = relPath.split(QLatin1Char('/'));
  for (const QString& s : segs)
    if (!kSegment.match(s).hasMatch()) fail(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
  const QString path = QDir(store_.imageDir()).filePath(segs.join(QLatin1Char('/')));
  QFile f(path);
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
    fail(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
  HttpResponse r;
  const QString ext = QFileInfo(path).suffix().toLower();
  r.contentType = ext == QLatin1String("png")    ? "image/png"
                  : ext == QLatin1String("webp") ? "image/webp"
                  : ext == QLatin1String("gif")  ? "image/gif"
                  : (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) ? "image/jpeg"
                                                                                  : "application/octet-stream";
  r.body = f.readAll();
  return r;
}

}  // namespace qvs
