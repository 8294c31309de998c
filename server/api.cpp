/*
 * Finds the handler for an HTTP request in a table of paths and turns its failures into error
 * replies. A handler either returns its response or is given the respond callback to answer later,
 * for instance through offThread, which hashes on a thread pool and then comes back to the event
 * thread. handle and offThread both run their steps through guarded, which catches thrown errors
 * and sends out the events gathered in pending_ once a step has succeeded. The job counters and
 * pending_ have no lock and belong to the event thread. Helpers at the end settle user,
 * membership, permission and store.
 */
#include "api.h"

#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>
#include <cstdio>

#include "api_errors.h"
#include "api_fields.h"
#include "auth.h"
#include "faults.h"
#include "realtime.h"
#include "store.h"

namespace qvs {

// An empty key is refused first, so a request without a key does not pass even if the stored one
// is empty.
bool Api::validApiKey(const QString& key) const {
  const QByteArray a = key.toLatin1(), b = store_.anonKey().toLatin1();
  return !a.isEmpty() && a.size() == b.size() && QByteArray(a) == b;
}

// The limiters are fed clock_.elapsed(), which is in milliseconds, hence the factor 1000 on the
// windows.
Api::Api(Store& store, Realtime& realtime, const Limits& limits)
    : store_(store),
      realtime_(realtime),
      limits_(limits),
      signIns_(int(limits.signInFailures), int(limits.signInAccountFailures), limits.signInWindowSecs * 1000),
      signUps_(int(limits.signUpsPerAddress), limits.signUpWindowSecs * 1000),
      passcodeMisses_(int(limits.tablePasscodeMisses), limits.tablePasscodeWindowSecs * 1000) {
  clock_.start();
  // With hashThreads at 0, half the cores do the hashing, but at least one thread is kept: 8 cores
  // give 4 threads, 1 core gives 1.
  const int threads = limits.hashThreads > 0 ? int(limits.hashThreads) : qMax(1, QThread::idealThreadCount() / 2);
  hashPool_.setMaxThreadCount(threads);
  loadPool_.setMaxThreadCount(int(limits.loadThreads));
}

// Waits for the pool jobs, as they must not outlive the members that are destroyed after this
// body.
Api::~Api() {
  hashPool_.waitForDone();
  loadPool_.waitForDone();
}

// The fault wrappers replace respond before the handler sees it, so a held or lost answer works
// for handlers that answer later as well.
void Api::handle(const HttpRequest& req, Respond respond) {
  // A fault set with "admin fault": a status instead of the handler, the
  // handler's answer lost after its work is done, or that answer held back.
  if (const std::optional<faults::Hit> hit = faults::take(store_, req.method, req.path)) {
    if (hit->holdMs > 0) {
      // Handled now, answered later: what it says is what was true now.
      respond = [inner = std::move(respond), ms = hit->holdMs](HttpResponse r) {
        QTimer::singleShot(ms, [inner, r = std::move(r)] { inner(r); });
      };
    } else if (!hit->drop) {
      respond(HttpResponse::error(
          hit->status, QStringLiteral("injected_fault"),
          QStringLiteral("Fault set on this server for %1 %2").arg(QString::fromLatin1(req.method), req.path)));
      return;
    } else {
      respond = [inner = std::move(respond)](HttpResponse r) {
        r.dropConnection = true;
        inner(std::move(r));
      };
    }
  }
  bool handedOn = false;
  HttpResponse resp = guarded(req, [&] {
    const Route& r = route(req);
    if (r.handler) return (this->*r.handler)(req);
    // It answers itself; until it returns it may still fail with an error.
    (this->*r.later)(req, respond);
    // Reached only if the handler returned. If it threw, the flag stays false and the error from
    // guarded goes out below, which is why respond is passed as a copy and not moved. A later
    // handler must therefore not answer and then throw, or the request would get two answers.
    handedOn = true;
    return HttpResponse();
  });
  if (!handedOn) respond(std::move(resp));
}

// pending_ is shared and cleared at the start, so guarded must not be called from inside a step:
// the inner call would throw away the outer one's events. Work that finishes later gets a guarded
// call of its own.
HttpResponse Api::guarded(const HttpRequest& req, const std::function<HttpResponse()>& step) {
  pending_.clear();
  HttpResponse resp;
  try {
    resp = step();
  } catch (const ApiError& e) {
    pending_.clear();
    return HttpResponse::error(e.status, e.code, e.message);
  } catch (const std::exception& e) {
    pending_.clear();
    std::fprintf(stderr, "[server] internal error on %s: %s\n", logText(req.path).constData(), e.what());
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
// Handlers that hash or check a password, and the loads every device of a
// store makes, answer later.
const QList<Api::Route>& Api::routes() {
  // Searched from top to bottom and the first match wins, so the methods of one path belong in one
  // row. The table is static, so the reference that route returns stays valid.
  static const QList<Route> table{
      {kPost, QStringLiteral("/api/login"), nullptr, &Api::login},
      {kPost, QStringLiteral("/api/auth/refresh"), &Api::refresh},
      {kPost, QStringLiteral("/api/auth/logout"), &Api::logout},
      {kGet | kPatch, QStringLiteral("/api/profile"), nullptr, &Api::profileRoute},
      {kGet | kPost | kDelete, QStringLiteral("/api/staff"), nullptr, &Api::staffRoute},
      {kPost, QStringLiteral("/api/upload"), &Api::upload},
      {kPost, QStringLiteral("/api/analytics/ocr-scans"), &Api::ocrScans},
      {kPost, QStringLiteral("/api/account-deletion"), &Api::accountDeletion},
      {kGet, QStringLiteral("/api/app-version"), &Api::appVersion},
      {kPost, QStringLiteral("/api/log-error"), &Api::logError},
      {kGet | kPost, QStringLiteral("/api/settings"), &Api::settings},
      {kGet, QStringLiteral("/api/themes"), &Api::themes},
      {kPost, QStringLiteral("/api/themes/apply"), &Api::applyTheme},
      {kGet, QStringLiteral("/api/pos/init"), nullptr, &Api::posInitRoute},
      // The app calls this one under the API base with "/api" once more.
      {kPost, QStringLiteral("/api/api/pos/check-order-status"), &Api::checkOrderStatus},
      {kPost, QStringLiteral("/api/pos/sync"), &Api::posSync},
      {kPost, QStringLiteral("/api/pos/checkout"), &Api::posCheckout},
      {kGet, QStringLiteral("/api/receipts"), &Api::receipts},
      {kGet, QStringLiteral("/api/dashboard"), nullptr, &Api::dashboardRoute},
      {kGet, QStringLiteral("/api/inventory/dashboard"), &Api::inventoryDashboard},
      {kPost, QStringLiteral("/api/pos/table-action"), &Api::tableAction},
      {kPost, QStringLiteral("/api/send-notification"), &Api::sendNotification},
      {kGet | kPost | kDelete, QStringLiteral("/api/tables"), &Api::tablesRoute},
      {kGet, QStringLiteral("/api/kitchen/orders"), &Api::kitchenOrders},
      {kPost, QStringLiteral("/api/kitchen/update-status"), &Api::kitchenUpdateStatus},
      {kPost, QStringLiteral("/api/kitchen/update-item-status"), &Api::kitchenUpdateItemStatus},
      {kPost, QStringLiteral("/api/kitchen/cancel-order"), &Api::kitchenCancelOrder},
      {kPost, QStringLiteral("/api/update-fcm"), &Api::updateFcm},
      {kGet | kPost, QStringLiteral("/api/products"), nullptr, &Api::productsLoad},
      {kDelete, QStringLiteral("/api/products/"), &Api::deleteMenuProduct},
      {kGet | kPost, QStringLiteral("/api/toppings"), nullptr, &Api::toppingsLoad},
      {kGet | kPost, QStringLiteral("/api/master-products"), nullptr, &Api::masterProductsLoad},
      {kDelete, QStringLiteral("/api/master-products/"), &Api::deleteMasterProduct},
      {kGet | kPatch, QStringLiteral("/api/admin/products"), &Api::adminProducts},
      {kGet | kPost | kDelete, QStringLiteral("/api/categories"), &Api::categoriesRoute},
      {kPost | kDelete, QStringLiteral("/api/master-categories"), &Api::masterCategoriesRoute},
      {kGet | kPost | kDelete, QStringLiteral("/api/discounts"), nullptr, &Api::discountsLoad},
      {kGet | kPost | kDelete, QStringLiteral("/api/banners"), &Api::banners},
      {kGet | kPost | kPatch | kDelete, QStringLiteral("/api/ingredients"), &Api::ingredientsRoute},
      {kGet | kPost, QStringLiteral("/api/recipes"), &Api::recipesRoute},
      {kGet | kPost, QStringLiteral("/api/stock/"), &Api::stockRoute},
      {kPost, QStringLiteral("/api/register"), nullptr, &Api::registerUser},
      {kPost, QStringLiteral("/api/auth/verify-otp"), &Api::verifyOtp},
      {kPost, QStringLiteral("/api/auth/resend-otp"), &Api::resendOtp},
      {kPost, QStringLiteral("/api/auth/recovery"), &Api::recovery},
      {kPost, QStringLiteral("/api/auth/password"), nullptr, &Api::updatePassword},
      {kPost, QStringLiteral("/api/setup/profile"), &Api::setupProfile},
      {kPost, QStringLiteral("/api/setup/brand"), &Api::setupBrand},
      {kPost, QStringLiteral("/api/setup/initial"), &Api::setupInitial},
      {kGet, QStringLiteral("/api/onboarding/templates"), &Api::onboardingTemplates},
      {kPost, QStringLiteral("/api/onboarding/complete"), &Api::onboardingComplete},
      {kGet, QStringLiteral("/rest/v1/"), &Api::hostedRest},
      {kPost, QStringLiteral("/heartbeat"), &Api::heartbeat},
      {kPost, QStringLiteral("/customer/orders"), &Api::customerOrder},
      {kGet, QStringLiteral("/auth/v1/user"), &Api::backendUser},
      {kGet | kPost, QStringLiteral("/auth/v1/authorize"), nullptr, &Api::authorize},
      {kGet, QString::fromLatin1(kPublicImagePrefix), &Api::publicImage},
      {kGet, QString::fromLatin1(kImageHostPrefix), &Api::hostImage},
  };
  return table;
}

// A path match with the wrong method ends the search with 405: GET /api/products/7 meets the
// prefix row that takes DELETE alone. A method outside the four becomes 0, which fits no row's
// bits, so it gets 405 on a known path and 404 elsewhere.
const Api::Route& Api::route(const HttpRequest& req) {
  const int method = req.method == "GET"      ? kGet
                     : req.method == "POST"   ? kPost
                     : req.method == "PATCH"  ? kPatch
                     : req.method == "DELETE" ? kDelete
                                              : 0;
  for (const Route& r : routes()) {
    const bool match = r.path.endsWith(QLatin1Char('/')) ? req.path.startsWith(r.path) : req.path == r.path;
    if (!match) continue;
    if (!(r.methods & method)) fail(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
    return r;
  }
  fail(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

// --- password work off the event thread ----------------------------------

bool Api::hashQueueFull(HashWork work) const {
  if (hashJobs_ >= limits_.hashQueue) return true;
  // Sign-ups may fill half the queue, which leaves the rest for other password work: a limit of 20
  // gives them 10, and a limit of 1 still allows 1 through qMax.
  return work == HashWork::SignUp && signUpJobs_ >= qMax<qint64>(1, limits_.hashQueue / 2);
}

HttpResponse Api::busy() {
  HttpResponse r =
      HttpResponse::error(503, QStringLiteral("busy"), QStringLiteral("Too many sign-ins at once, try again"));
  r.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("1")});
  return r;
}

// Runs job on a pool thread, then the continuation on the thread of context_, where store_ and the
// limiters are used; job should work on captured values alone. False means the queue was full:
// busy has been sent and the continuation will not run. A job has to report failure through its
// value, like the empty hash that registered checks for: after an exception the continuation would
// be skipped, leaving the request unanswered and the counter raised.
bool Api::offThread(const HttpRequest& req, std::function<QVariant()> job,
                    std::function<HttpResponse(const QVariant&)> then, Respond respond, HashWork work) {
  if (hashQueueFull(work)) {
    respond(busy());
    return false;
  }
  ++hashJobs_;
  if (work == HashWork::SignUp) ++signUpJobs_;
  // The higher priority lets waiting sign-ins start before other waiting password work.
  QtConcurrent::task(std::move(job))
      .onThreadPool(hashPool_)
      .withPriority(work == HashWork::SignIn ? 1 : 0)
      .spawn()
      .then(&context_, [this, req, work, then = std::move(then), respond = std::move(respond)](const QVariant& result) {
        --hashJobs_;
        if (work == HashWork::SignUp) --signUpJobs_;
        // The guarded call in handle has long returned, so errors thrown by the continuation are
        // caught by this one.
        respond(guarded(req, [&] { return then(result); }));
      });
  return true;
}

HttpResponse Api::tooManyAttempts(int retryAfterSecs) {
  HttpResponse r = HttpResponse::error(429, QStringLiteral("over_request_rate_limit"),
                                       QStringLiteral("Too many requests, try again later"));
  r.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(retryAfterSecs)});
  return r;
}

namespace {

// A hash to check against when the e-mail is unknown, so the answer takes
// as long as for a known one and tells nobody who has an account.
const QString& unknownUserHash() {
  // Built on first use. Pool threads may get here together; the language lets one build the value
  // while the others wait.
  static const QString hash = auth::hashPassword(auth::randomToken(12));
  return hash;
}

}  // namespace

// Can end in three ways. A full queue answers busy without calling the continuation; a reached
// limit gives it an empty user id and the seconds to wait; a checked password gives it wait 0 and
// the user id, which is empty for a wrong password or an unknown address. The continuation turns
// that into the reply.
void Api::signIn(const HttpRequest& req, const QString& email, const QString& password, Respond respond,
                 std::function<HttpResponse(const SignIn&)> then) {
  // Asked before admit: an admitted try has to be followed by finish, which would not run if
  // offThread turned the job down.
  if (hashQueueFull(HashWork::SignIn)) {
    respond(busy());
    return;
  }
  const QString address = clientAddress(req.peer);
  const QString account = email.toLower();
  const int wait = signIns_.admit(address, account, clock_.elapsed());
  if (wait > 0) {
    respond(then(SignIn{{}, wait}));
    return;
  }
  const QVariantMap u = store_.db().one(QStringLiteral("SELECT id, password_hash FROM users WHERE email = ?"), {email});
  const QString userId = u.value("id").toString();
  const QString hash = u.value("password_hash").toString();
  // The hash read above travels with the job and is compared with the stored one afterwards.
  // Without that, an old password checked during updatePassword could open a session after the
  // account's sessions had been revoked.
  offThread(
      req,
      [hash, password] {
        if (!hash.isEmpty()) return QVariant(auth::verifyPassword(hash, password));
        auth::verifyPassword(unknownUserHash(), password);
        return QVariant(false);
      },
      [this, address, account, userId, hash, then = std::move(then)](const QVariant& ok) {
        // The password may have changed while it was being checked.
        const bool match =
            ok.toBool() && store_.db()
                                   .one(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"), {userId})
                                   .value("password_hash")
                                   .toString() == hash;
        signIns_.finish(address, account, match, clock_.elapsed());
        return then(SignIn{match ? userId : QString(), 0});
      },
      std::move(respond), HashWork::SignIn);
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
  // A valid signature is not enough: the session row must exist, belong to this user and not be
  // revoked. So after a password change, a token that has not yet expired stops working here.
  const QVariantMap row =
      store_.db().one(QStringLiteral("SELECT u.email FROM users u JOIN sessions s ON s.user_id = u.id "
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

void Api::requirePermission(const User& user, const QString& brandId, const QString& key) {
  const QVariantMap m =
      store_.db().one(QStringLiteral("SELECT role, permissions FROM brand_members WHERE user_id = ? AND brand_id = ?"),
                      {user.id, brandId});
  if (m.isEmpty()) fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a store of this user"));
  const QString role = m.value("role").toString().trimmed().toLower();
  if (role == QLatin1String("owner")) return;
  QStringList keys;
  for (const QJsonValue& v : parseArray(m.value("permissions").toString()))
    if (v.isString()) keys << v.toString();
  static const QStringList kStaffRoles{QStringLiteral("cashier"), QStringLiteral("chef"), QStringLiteral("staff"),
                                       QStringLiteral("พนักงาน")};
  // For the staff roles "*" is no wildcard: a cashier with ["*"] is refused "receipt", while a
  // role outside the list passes with it.
  if (!kStaffRoles.contains(role) && keys.contains(QStringLiteral("*"))) return;
  if (keys.contains(key)) return;
  // These two substitutes work one way: "receipt_history" grants "receipt", but "receipt" does not
  // grant "receipt_history".
  if (key == QLatin1String("menu_management") && keys.contains(QStringLiteral("menu"))) return;
  if (key == QLatin1String("receipt") && keys.contains(QStringLiteral("receipt_history"))) return;
  fail(403, QStringLiteral("permission_denied"),
       QStringLiteral("This account lacks the \"%1\" permission for this store").arg(key));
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
  // Membership comes first, so a store that is not the user's gives 403 even where the body names
  // two stores. The header is checked here although the body's store may win.
  for (const QString& b : all) {
    if (b.isEmpty()) continue;
    if (!isMember(user.id, b)) fail(403, QStringLiteral("forbidden"), QStringLiteral("Not a store of this user"));
  }
  // Repeats of one id are fine, two different ids are not: "A", "", "A" gives A, while "A", "B"
  // gives 400. The header is not compared: body A with header B gives A.
  for (const QString& b : bodyBrands) {
    if (b.isEmpty()) continue;
    if (!brand.isEmpty() && b != brand)
      fail(400, QStringLiteral("brand_mismatch"), QStringLiteral("The body names more than one store"));
    brand = b;
  }
  if (brand.isEmpty()) brand = header;
  if (required && brand.isEmpty()) fail(400, QStringLiteral("missing_brand"), QStringLiteral("No store given"));
  // Empty when no store was given and required is false; callers have to expect that.
  return brand;
}

}  // namespace qvs
