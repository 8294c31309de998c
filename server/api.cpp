#include "api.h"

#include <cstdio>

#include "api_errors.h"
#include "api_fields.h"
#include "auth.h"
#include "realtime.h"
#include "store.h"

namespace qvs {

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

// The paths the server answers, each with the methods it takes. A path that
// ends in "/" is a prefix: the handler reads the rest of the path itself.
const QList<Api::Route>& Api::routes() {
  static const QList<Route> table{
      {kPost, QStringLiteral("/api/login"), &Api::login},
      {kPost, QStringLiteral("/api/auth/refresh"), &Api::refresh},
      {kPost, QStringLiteral("/api/auth/logout"), &Api::logout},
      {kGet, QStringLiteral("/api/profile"), &Api::profile},
      {kGet, QStringLiteral("/api/app-version"), &Api::appVersion},
      {kPost, QStringLiteral("/api/log-error"), &Api::logError},
      {kGet | kPost, QStringLiteral("/api/settings"), &Api::settings},
      {kGet, QStringLiteral("/api/pos/init"), &Api::posInit},
      // The app calls this one under the API base with "/api" once more.
      {kPost, QStringLiteral("/api/api/pos/check-order-status"), &Api::checkOrderStatus},
      {kPost, QStringLiteral("/api/pos/sync"), &Api::posSync},
      {kPost, QStringLiteral("/api/update-fcm"), &Api::updateFcm},
      {kPost, QStringLiteral("/api/register"), &Api::registerUser},
      {kPost, QStringLiteral("/api/auth/verify-otp"), &Api::verifyOtp},
      {kPost, QStringLiteral("/api/auth/resend-otp"), &Api::resendOtp},
      {kPost, QStringLiteral("/api/auth/recovery"), &Api::recovery},
      {kPost, QStringLiteral("/api/auth/password"), &Api::updatePassword},
      {kPost, QStringLiteral("/api/setup/profile"), &Api::setupProfile},
      {kPost, QStringLiteral("/api/setup/brand"), &Api::setupBrand},
      {kPost, QStringLiteral("/heartbeat"), &Api::heartbeat},
      {kPost, QStringLiteral("/customer/orders"), &Api::customerOrder},
      {kGet, QStringLiteral("/auth/v1/user"), &Api::backendUser},
      {kGet | kPost, QStringLiteral("/auth/v1/authorize"), &Api::authorize},
      {kGet, QString::fromLatin1(kPublicImagePrefix), &Api::publicImage},
      {kGet, QString::fromLatin1(kImageHostPrefix), &Api::hostImage},
  };
  return table;
}

HttpResponse Api::route(const HttpRequest& req) {
  const int method = req.method == "GET" ? kGet : req.method == "POST" ? kPost : 0;
  for (const Route& r : routes()) {
    const bool match = r.path.endsWith(QLatin1Char('/')) ? req.path.startsWith(r.path) : req.path == r.path;
    if (!match) continue;
    if (!(r.methods & method)) fail(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
    return (this->*r.handler)(req);
  }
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

}  // namespace qvs
