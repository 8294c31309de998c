/*
 * Drives the sign-in page as a step machine: the state object holds the current step, the typed
 * fields and one message, and submit() picks the action for the step. An action validates its
 * fields, then runs its request through runLoading, which sets busy, turns an exception into a
 * shown message and clears busy again. Changes go to the view through setState, which emits
 * changed(). A session in an answer is kept and handed to routeAuthenticated. Coroutines hold a
 * QPointer to the state and test it after an await, since the page may be gone by then.
 */
#include "account/login.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <stdexcept>

#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/quorvane_app_http.h"
#include "ui/navigator.h"
#include "account/desktop_oauth_service.h"
#include "account/permission_route_helper.h"
#include "session/preference_store.h"
#include "account/profile_cache_service.h"
#include "session/storage_service.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "account/account_log.h"

namespace qv {

namespace {

const QString kSessionMissing = QStringLiteral("ไม่พบข้อมูลเซสชัน");
// Sample values that loadExistingStoreInfo puts into fields still empty on the profile step.
const QString kSampleShop = QStringLiteral("ร้านข้าวมันไก่เจ๊หมวย สาขา 1");
const QString kSampleName = QStringLiteral("นายสมชาย ใจดี");
const QString kSamplePhone = QStringLiteral("081-234-5678");

// Throws the text as UTF-8, which runLoading shows after friendlyError. Being noreturn, it can end
// a function that returns a value.
[[noreturn]] void raise(const QString& text) { throw std::runtime_error(text.toStdString()); }

// Catches an id that arrives as the word "null" in any case, such as " NULL ", instead of being
// left out.
bool isNullText(const QString& t) { return t.trimmed().compare(QLatin1String("null"), Qt::CaseInsensitive) == 0; }

// Keeps ASCII digits only: "081-234-5678" gives "0812345678".
QString digitsOf(const QString& s) {
  QString out;
  for (QChar c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

QWidget* setupScreen(const QVariantMap& params) { return buildScreen("InitialStoreSetupScreen", params); }

// The answer of a request sent with the page's bound, or the page's text for
// one that got none; a missed answer reads "timeout" for the friendly text.
QCoro::Task<ApiResponse> answerOrTransportText(QCoro::Task<ApiResponse> request) {
  try {
    ApiResponse r = co_await std::move(request);
    co_return r;
  } catch (const ApiException& e) {
    raise(LoginPageState::transportErrorText(e.kind(), e.networkError(), exceptionText(e)));
  }
}

QCoro::Task<ApiResponse> sendBounded(QByteArray method, QString url, HttpHeaders headers, QByteArray body) {
  return answerOrTransportText(ApiService::send(method, url, headers, body, LoginPageState::kRequestTimeoutMs));
}

// Gives an empty map for anything but a JSON object and raises nothing, so the caller has to look
// at the status itself.
QVariantMap decodeObject(const QByteArray& body) {
  const QJsonDocument d = QJsonDocument::fromJson(body);
  return d.isObject() ? read::map(read::fromJson(d.object())) : QVariantMap();
}

// The page's reading of a JSON answer: a body that is not JSON fails with the
// parser's error, a 2xx gives the object (any other value counts as an empty
// one), and any other status fails with the server's message, or a text of
// our own when it gives none.
QVariantMap answerObjectOrRaise(const ApiResponse& r) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody, &err);
  // Comes before the status test: a 502 with an HTML body fails with the parser's text, not with a
  // message about the status.
  if (err.error != QJsonParseError::NoError) raise(err.errorString());
  const QVariantMap obj = doc.isObject() ? read::map(read::fromJson(doc.object())) : QVariantMap();
  if (r.statusCode >= 200 && r.statusCode < 300) return obj;
  const QString e = api::answerErrorMessage(obj);
  raise(e.isEmpty() ? QStringLiteral("เชื่อมต่อระบบไม่สำเร็จ") : e);
}

// One step of the store set-up whose failure is logged and passed over: the
// next step goes on without it.
QCoro::Task<> passOverFailure(const char* what, std::function<QCoro::Task<>()> step) {
  try {
    // The step is a by-value parameter and so lives in this coroutine's frame. A lambda coroutine
    // reads its captures from the lambda object, which must outlast the await.
    auto run = step();
    co_await std::move(run);
  } catch (const std::exception& e) {
    qCWarning(qv::lcAccount) << what << e.what();
  }
}

}  // namespace

// Unknown names, the empty one included, open the login step. The enumerator is "reg" because
// "register" is a C++ keyword; the name in text stays "register".
AuthStep authStepFromName(const QString& name) {
  if (name == QLatin1String("profile")) return AuthStep::profile;
  if (name == QLatin1String("savedAccounts")) return AuthStep::savedAccounts;
  if (name == QLatin1String("register")) return AuthStep::reg;
  if (name == QLatin1String("recovery")) return AuthStep::recovery;
  if (name == QLatin1String("resetPassword")) return AuthStep::resetPassword;
  if (name == QLatin1String("checkEmail")) return AuthStep::checkEmail;
  return AuthStep::login;
}

// The inverse of authStepFromName: each name given here leads back to the same step, so a new step
// needs a line in both.
QString authStepName(AuthStep s) {
  switch (s) {
    case AuthStep::savedAccounts: return QStringLiteral("savedAccounts");
    case AuthStep::login: return QStringLiteral("login");
    case AuthStep::reg: return QStringLiteral("register");
    case AuthStep::recovery: return QStringLiteral("recovery");
    case AuthStep::resetPassword: return QStringLiteral("resetPassword");
    case AuthStep::checkEmail: return QStringLiteral("checkEmail");
    case AuthStep::profile: return QStringLiteral("profile");
  }
  return QStringLiteral("login");
}

// ------------------------------------------------------------ state

LoginPageState::LoginPageState(AuthStep initial, QObject* parent)
    : QObject(parent), initialStep(initial), step(initial) {
  using Move = void (Navigator::*)(QWidget*, const QString&);
  // Wraps one Navigator method in a function. The navigator is looked up at the time of the call,
  // not when the state is built.
  const auto nav = [](Move move) {
    return [move](QWidget* w, QString name) {
      Navigator* n = Navigator::global();
      // Without a navigator nobody takes the widget over, so it is deleted here instead of
      // leaking.
      if (!n) {
        w->deleteLater();
        return;
      }
      (n->*move)(w, name);
    };
  };
  replaceAllRoutes = nav(&Navigator::replaceAll);
  pushRoute = nav(&Navigator::push);
  replaceRoute = nav(&Navigator::replaceTop);
}

LoginPageState::~LoginPageState() { mounted_ = false; }

// Both loads run on their own and the page shows at once. The step is set first because
// loadExistingStoreInfo reads it to decide on the sample values.
void LoginPageState::initState() {
  step = initialStep;
  startDetachedTask(loadExistingStoreInfo());
  startDetachedTask(loadSavedAccounts());
}

// From here on showMessage does nothing, and actions still running that test mounted_ leave the
// page and the route alone.
void LoginPageState::dispose() { mounted_ = false; }

void LoginPageState::startDetachedTask(QCoro::Task<> task) {
  // The task is passed as a parameter so that it lives in the coroutine's frame; a capture would
  // be gone with the temporary lambda at the end of the statement. An exception ends in the log,
  // as nobody awaits this task.
  [](QCoro::Task<> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (const std::exception& e) {
      qCWarning(qv::lcAccount) << "[Login] background task failed:" << e.what();
    }
  }(std::move(task));
}

void LoginPageState::setState(const std::function<void()>& fn) {
  fn();
  emit changed();
}

// Moves to another step with a clean form: message, passwords and code are dropped, while the
// email and the profile fields stay. Actions that move on with a message of their own set the step
// directly instead.
void LoginPageState::setStep(AuthStep s) {
  setState([&] {
    step = s;
    message.reset();
    password.clear();
    confirmPassword.clear();
    otp.clear();
  });
}

void LoginPageState::showMessage(const QString& text, bool error) {
  if (!mounted_) return;
  setState([&] {
    message = text;
    messageIsError = error;
  });
}

// The step is assigned directly, since setStep would wipe the message just shown.
void LoginPageState::expiredSession() {
  showMessage(QStringLiteral("เซสชันหมดอายุ กรุณาเข้าสู่ระบบใหม่"), true);
  setState([&] { step = AuthStep::login; });
}

bool LoginPageState::validEmail(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return re.match(text.trimmed()).hasMatch();
}

bool LoginPageState::requireValidEmail() {
  if (validEmail(email)) return true;
  showMessage(QStringLiteral("กรุณากรอกอีเมลให้ถูกต้อง"), true);
  return false;
}

// Stops at the first failing check, so one message is shown at a time. The confirmation is
// compared only for a new account; login passes false.
bool LoginPageState::validateEmailPassword(bool requireConfirm) {
  if (!requireValidEmail()) return false;
  if (password.size() < 6) {
    showMessage(QStringLiteral("รหัสผ่านต้องมีอย่างน้อย 6 ตัวอักษร"), true);
    return false;
  }
  if (requireConfirm && confirmPassword != password) {
    showMessage(QStringLiteral("รหัสผ่านทั้งสองช่องไม่ตรงกัน"), true);
    return false;
  }
  return true;
}

// Maps a technical text to one for the user. "Exception: Invalid login credentials" loses its
// prefix, is lowered and matches the row for a wrong email or password. A text without a known key
// is returned as it is, which lets the Thai texts raised in this code through unchanged.
QString LoginPageState::friendlyError(const QString& description) {
  QString text = description;
  const qsizetype at = text.indexOf(QLatin1String("Exception: "));
  // 11 is the length of "Exception: " with its space; text in front of it stays.
  if (at >= 0) text.remove(at, 11);
  const QString low = text.toLower();
  struct Row {
    QStringList keys;
    QString shown;
  };
  static const QList<Row> rows{
      {{"socketexception", "failed host lookup", "connection refused", "network is unreachable", "clientexception"},
       QStringLiteral("ไม่สามารถเชื่อมต่อเซิร์ฟเวอร์ได้ กรุณาตรวจสอบอินเทอร์เน็ต")},
      {{"timeout"}, QStringLiteral("การเชื่อมต่อใช้เวลานานเกินไป กรุณาลองใหม่อีกครั้ง")},
      {{"invalid login credentials"}, QStringLiteral("อีเมลหรือรหัสผ่านไม่ถูกต้อง")},
      {{"email not confirmed"}, QStringLiteral("กรุณายืนยันอีเมลก่อนเข้าสู่ระบบ")},
      {{"user already registered", "already registered"},
       QStringLiteral("อีเมลนี้มีบัญชีในระบบแล้ว หากลืมรหัสผ่าน กรุณากด \"ลืมรหัสผ่าน\" เพื่อตั้งรหัสใหม่")},
      {{"password should be at least", "weak_password"}, QStringLiteral("รหัสผ่านต้องมีอย่างน้อย 6 ตัวอักษรและคาดเดายาก")},
      {{"invalid email", "invalid_email"}, QStringLiteral("รูปแบบอีเมลไม่ถูกต้อง")},
      {{"user not found"}, QStringLiteral("ไม่พบบัญชีผู้ใช้งานนี้ในระบบ")},
      {{"to protect your account", "rate_limit", "too many requests"},
       QStringLiteral("คุณทำรายการบ่อยเกินไป กรุณารอสักครู่แล้วลองใหม่")},
      {{"invalid or has expired", "expired"}, QStringLiteral("ลิงก์หรือรหัสยืนยันไม่ถูกต้อง/หมดอายุแล้ว")},
  };
  // The first row with a key in the text wins, so the order of rows matters when a text holds keys
  // of two. Keys must be in lower case, as they are compared with the lowered text.
  for (const Row& r : rows)
    for (const QString& k : r.keys)
      if (low.contains(k)) return r.shown;
  return text;
}

// Chooses by the kind of failure first, and looks at the network error only for the Network kind,
// where a timeout reported by Qt reads the same as the request's own time limit.
QString LoginPageState::transportErrorText(ApiException::Kind kind, QNetworkReply::NetworkError error,
                                           const QString& technical) {
  const QString unreachable = QStringLiteral("ไม่สามารถเชื่อมต่อเซิร์ฟเวอร์ได้ กรุณาตรวจสอบอินเทอร์เน็ต");
  const QString slow = QStringLiteral("การเชื่อมต่อใช้เวลานานเกินไป กรุณาลองใหม่อีกครั้ง");
  switch (kind) {
    case ApiException::Kind::Timeout: return slow;
    case ApiException::Kind::Network:
      switch (error) {
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError: return slow;
        default: return unreachable;  // refused, host not found, TLS, closed, proxy, offline, ...
      }
    // An answer that cannot be used is a server that cannot be reached.
    case ApiException::Kind::InvalidUrl:
    case ApiException::Kind::Redirect:
    case ApiException::Kind::TooLarge: return unreachable;
    // A storage failure says nothing about the connection, so its own text is kept.
    case ApiException::Kind::Storage: break;
  }
  return technical;
}

QCoro::Task<QVariantMap> LoginPageState::postJson(QString url, QVariantMap body, std::optional<QString> token) {
  // Leaving the token out means the one held by the page. An empty token that is given counts as
  // given: updatePassword passes one when it has just a ticket.
  const QString bearer = token ? *token : accessToken.value_or(QString());
  HttpHeaders headers;
  headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  headers += bearerHeader(bearer);
  const QByteArray payload = QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact);
  auto job = sendBounded("POST", url, headers, payload);
  const ApiResponse r = co_await std::move(job);
  co_return answerObjectOrRaise(r);
}

QCoro::Task<QVariantMap> LoginPageState::postLogin(QString email, QString password) {
  auto job = answerOrTransportText(
      ApiService::postLogin(email, password, kRequestTimeoutMs, bearerHeader(accessToken.value_or(QString()))));
  const ApiResponse r = co_await std::move(job);
  co_return answerObjectOrRaise(r);
}

// Wraps an action for the page and never passes its exception on, so code after the await runs on
// failure as well.
QCoro::Task<> LoginPageState::runLoading(std::function<QCoro::Task<>()> action) {
  // A second press while a request is running is dropped.
  if (busy) co_return;
  setState([&] {
    busy = true;
    message.reset();
  });
  QPointer<LoginPageState> self(this);
  QString failure;
  try {
    // The action stays in this coroutine's frame until the await ends, which keeps the captures of
    // the lambdas passed in alive.
    auto job = action();
    co_await std::move(job);
  } catch (const std::exception& e) {
    failure = exceptionText(e);
  }
  // The state may have been deleted during the action; no member may be touched before this test,
  // on success or on failure.
  if (!self) co_return;
  if (!failure.isEmpty()) showMessage(friendlyError(failure), true);
  // Comes after the message, so the button is freed once the outcome is on the page.
  if (mounted_) setState([&] { busy = false; });
}

QCoro::Task<> LoginPageState::submit() {
  QCoro::Task<> (LoginPageState::*action)() = nullptr;
  switch (step) {
    // This step has nothing to submit, and buttonLabel gives it no text.
    case AuthStep::savedAccounts: break;
    case AuthStep::login: action = &LoginPageState::login; break;
    case AuthStep::reg: action = &LoginPageState::registerAccount; break;
    case AuthStep::recovery: action = &LoginPageState::sendRecovery; break;
    case AuthStep::resetPassword: action = &LoginPageState::updatePassword; break;
    case AuthStep::checkEmail: action = &LoginPageState::verifyOtp; break;
    case AuthStep::profile: action = &LoginPageState::saveProfileAndBrand; break;
  }
  if (!action) co_return;
  auto job = (this->*action)();
  co_await std::move(job);
}

// Signs in with email and password. The lambda returns early when the state is gone, and a failure
// raised in it is shown by runLoading.
QCoro::Task<> LoginPageState::login() {
  if (!validateEmailPassword(false)) co_return;
  auto job = runLoading([this]() -> QCoro::Task<> {
    // The page may be replaced while the request is on the way.
    QPointer<LoginPageState> self(this);
    auto post = postLogin(email.trimmed(), password);
    const QVariantMap reply = co_await std::move(post);
    if (!self) co_return;
    const QVariant session = reply.value("session");
    // A 2xx answer without a session object counts as a failed sign-in.
    if (session.typeId() != QMetaType::QVariantMap) raise(kSessionMissing);
    auto hand = keepCredentialsAndHandOver(session.toMap());
    co_await std::move(hand);
  });
  co_await std::move(job);
}

// Creates the account, with two good outcomes: the answer carries a session and the user is signed
// in at once, or it carries none and the page asks for the code sent by email.
QCoro::Task<> LoginPageState::registerAccount() {
  if (!validateEmailPassword(true)) co_return;
  auto job = runLoading([this]() -> QCoro::Task<> {
    QPointer<LoginPageState> self(this);
    QVariantMap body{{"email", email.trimmed()}, {"password", password}, {"source", "app"}};
    auto post = postJson(ApiService::register_(), body);
    const QVariantMap reply = co_await std::move(post);
    if (!self) co_return;
    auto signedIn = handOverAnsweredSession(reply);
    const bool handedOver = co_await std::move(signedIn);
    if (handedOver) co_return;
    if (!mounted_) co_return;
    setState([&] {
      step = AuthStep::checkEmail;
      // Remembered for the next step: verifyOtp and resendOtp send this type, and title() words
      // the page by it.
      otpType = QStringLiteral("signup");
      otp.clear();
      message = QStringLiteral("ระบบได้ส่งรหัสยืนยันไปที่อีเมลของคุณแล้ว");
      messageIsError = false;
    });
  });
  co_await std::move(job);
}

// Stores the typed email and password before routing, since routing may replace the page that
// holds them.
QCoro::Task<> LoginPageState::keepCredentialsAndHandOver(QVariantMap session) {
  QPointer<LoginPageState> self(this);
  // Nothing is stored unless both are given.
  auto creds = StorageService::saveCredentials(email.trimmed(), password);
  co_await std::move(creds);
  if (!self) co_return;
  auto hand = routeAuthenticated(std::move(session));
  co_await std::move(hand);
}

// Returns false when the answer has no session with an access token, which tells the caller to
// show its own next step. An absent session reads as an empty map and ends the same way.
QCoro::Task<bool> LoginPageState::handOverAnsweredSession(QVariantMap reply) {
  const QVariantMap session = read::map(reply.value("session"));
  if (read::text(session.value("access_token")).isEmpty()) co_return false;
  auto hand = keepCredentialsAndHandOver(session);
  co_await std::move(hand);
  co_return true;
}

// Checks the code for either flow. After "recovery" the answer must hold a ticket for the password
// change; after "signup" it may hold a session, and without one the user is sent to the login
// step.
QCoro::Task<> LoginPageState::verifyOtp() {
  if (otp.trimmed().isEmpty()) {
    showMessage(QStringLiteral("กรุณากรอกรหัสยืนยันให้ครบถ้วน"), true);
    co_return;
  }
  auto job = runLoading([this]() -> QCoro::Task<> {
    QPointer<LoginPageState> self(this);
    QVariantMap body{{"email", email.trimmed()}, {"token", otp.trimmed()}, {"type", otpType}};
    auto post = postJson(ApiService::verifyOtp(), body);
    const QVariantMap reply = co_await std::move(post);
    if (!self) co_return;
    if (otpType == QLatin1String("recovery")) {
      const QString ticket = read::text(reply.value("ticket"));
      if (ticket.isEmpty()) raise(QStringLiteral("ไม่พบรหัสยืนยันความปลอดภัย"));
      // Kept until updatePassword has succeeded, which sends it as proof that the code was right.
      recoveryTicket = ticket;
      if (!mounted_) co_return;
      setState([&] {
        step = AuthStep::resetPassword;
        // The password fields may still hold what was typed on the login step, so they are emptied
        // for the new password.
        otp.clear();
        password.clear();
        confirmPassword.clear();
        message = QStringLiteral("ยืนยัน OTP สำเร็จ กรุณากำหนดรหัสผ่านใหม่");
        messageIsError = false;
      });
      co_return;
    }
    // Reached by the sign-up flow only, as the recovery branch has returned.
    auto signedIn = handOverAnsweredSession(reply);
    const bool handedOver = co_await std::move(signedIn);
    if (handedOver) co_return;
    if (!mounted_) co_return;
    setState([&] {
      step = AuthStep::login;
      otp.clear();
      message = QStringLiteral("ยืนยันอีเมลสำเร็จเรียบร้อยแล้ว กรุณาเข้าสู่ระบบ");
      messageIsError = false;
    });
  });
  co_await std::move(job);
}

// Asks for another code of the same type as the last one, as set by registerAccount or
// sendRecovery.
QCoro::Task<> LoginPageState::resendOtp() {
  if (!requireValidEmail()) co_return;
  auto job = runLoading([this]() -> QCoro::Task<> {
    QPointer<LoginPageState> self(this);
    QVariantMap body{{"email", email.trimmed()}, {"type", otpType}};
    auto post = postJson(ApiService::resendOtp(), body);
    co_await std::move(post);
    if (self) showMessage(QStringLiteral("ส่งรหัสยืนยัน OTP ใหม่ไปที่อีเมลแล้ว"));
  });
  co_await std::move(job);
}

// Requests a recovery code and moves to the code step, with otpType telling verifyOtp to expect a
// ticket instead of a session.
QCoro::Task<> LoginPageState::sendRecovery() {
  if (!requireValidEmail()) co_return;
  auto job = runLoading([this]() -> QCoro::Task<> {
    QPointer<LoginPageState> self(this);
    QVariantMap body{{"email", email.trimmed()}, {"source", "app"}};
    auto post = postJson(ApiService::recovery(), body);
    co_await std::move(post);
    if (!self || !mounted_) co_return;
    setState([&] {
      step = AuthStep::checkEmail;
      otpType = QStringLiteral("recovery");
      otp.clear();
      message = QStringLiteral("ระบบได้ส่งรหัส OTP สำหรับตั้งรหัสใหม่ไปที่อีเมลแล้ว");
      messageIsError = false;
    });
  });
  co_await std::move(job);
}

// Sets a new password on the strength of an access token, a recovery ticket or both. Success ends
// on the login step, where the new password has to be entered.
QCoro::Task<> LoginPageState::updatePassword() {
  if (password.size() < 6) {
    showMessage(QStringLiteral("รหัสผ่านต้องมีอย่างน้อย 6 ตัวอักษร"), true);
    co_return;
  }
  if (confirmPassword != password) {
    showMessage(QStringLiteral("รหัสผ่านทั้งสองช่องไม่ตรงกัน"), true);
    co_return;
  }
  auto job = runLoading([this]() -> QCoro::Task<> {
    QPointer<LoginPageState> self(this);
    QString token = accessToken.value_or(QString());
    // Without a token in memory, the stored one is tried.
    if (token.isEmpty()) {
      auto stored = StorageService::getToken();
      const std::optional<QString> got = co_await std::move(stored);
      token = got.value_or(QString());
      if (!self) co_return;
    }
    const QString ticket = recoveryTicket.value_or(QString());
    // With neither proof no request is sent, and the user starts again at login.
    if (token.isEmpty() && ticket.isEmpty()) {
      expiredSession();
      co_return;
    }
    if (!token.isEmpty()) accessToken = token;
    QVariantMap body{{"password", password}};
    if (!ticket.isEmpty()) body.insert("ticket", ticket);
    // The token is passed explicitly, even when empty, so that the request carries what was
    // decided above.
    auto post = postJson(ApiService::updatePassword(), body, token);
    co_await std::move(post);
    if (!self) co_return;
    // Dropped only after the server has accepted the password; after a failure the same ticket can
    // be sent again.
    recoveryTicket.reset();
    // The stored sign-in data is cleared before the login step is shown, so the old session is not
    // picked up again.
    auto clear = StorageService::clearAll();
    co_await std::move(clear);
    if (!self || !mounted_) co_return;
    setState([&] {
      step = AuthStep::login;
      password.clear();
      confirmPassword.clear();
      message = QStringLiteral("เปลี่ยนรหัสผ่านสำเร็จ กรุณาเข้าสู่ระบบอีกครั้ง");
      messageIsError = false;
    });
  });
  co_await std::move(job);
}

// Saves the profile form and opens the store set-up screen. The form is remembered locally, an
// existing brand is looked up, then profile and brand are posted. Each of these requests may fail
// with just a log line, so the set-up screen opens even when the server took none of them.
QCoro::Task<> LoginPageState::saveProfileAndBrand() {
  if (fullName.trimmed().isEmpty()) {
    showMessage(QStringLiteral("กรุณากรอกชื่อ-นามสกุล"), true);
    co_return;
  }
  if (shopName.trimmed().isEmpty()) {
    showMessage(QStringLiteral("กรุณากรอกชื่อร้าน"), true);
    co_return;
  }
  // An empty shop phone takes the owner's number: with "081" typed as phone and nothing for the
  // shop, both are "081".
  const QString shopPhoneText = shopPhone.trimmed().isEmpty() ? phone.trimmed() : shopPhone.trimmed();
  PreferenceStore& prefs = PreferenceStore::instance();
  // Records whose entries these are; rememberedShopIsOf compares this id before the shop is
  // offered again.
  prefs.setString(QStringLiteral("last_shop_user_id"), userId.value_or(QString()));
  prefs.setString("last_shop_name", shopName.trimmed());
  prefs.setString("last_owner_name", fullName.trimmed());
  prefs.setString("last_owner_phone", phone.trimmed());
  prefs.setString("last_shop_phone", shopPhoneText);
  // Tested after the entries are remembered, so a missing phone number does not lose the names
  // already typed.
  if (phone.trimmed().isEmpty()) {
    showMessage(QStringLiteral("กรุณากรอกชื่อ-นามสกุล เบอร์โทรศัพท์ และชื่อร้านให้ครบถ้วน"), true);
    co_return;
  }
  QPointer<LoginPageState> self(this);
  QString token = accessToken.value_or(QString());
  if (token.isEmpty()) {
    // Captures the local token by reference, which holds because the step is awaited before this
    // function goes on.
    auto read = passOverFailure("Check existing brand error: ", [&token]() -> QCoro::Task<> {
      auto stored = StorageService::getToken();
      const std::optional<QString> got = co_await std::move(stored);
      token = got.value_or(QString());
    });
    co_await std::move(read);
    if (!self) co_return;
  }
  // The brand id known so far, shared so that the steps in the lambda can change it and the route
  // below can read it.
  auto brand = std::make_shared<QString>(brandId.value_or(QString()));
  auto job = runLoading([this, token, brand, shopPhoneText]() -> QCoro::Task<> {
    QPointer<LoginPageState> self(this);
    if (!token.isEmpty()) {
      // Looks for a brand the account already has, so that the set-up screen gets its id even if
      // the brand request gives none.
      auto check = passOverFailure("Check existing brand error: ", [&]() -> QCoro::Task<> {
        auto get = sendBounded("GET", ApiService::profile(), bearerHeader(token), {});
        const ApiResponse r = co_await std::move(get);
        const QVariantMap profile = read::map(decodeObject(r.rawBody).value("profile"));
        if (r.statusCode == 200 && !profile.isEmpty()) {
          QString existing = read::text(profile.value("brand_id"));
          // The brand the profile is assigned to goes first; the one it owns is used only when
          // that is empty.
          if (existing.isEmpty()) existing = read::text(profile.value("own_brand_id"));
          if (!existing.isEmpty() && !isNullText(existing)) {
            *brand = existing;
            if (self) brandId = existing;
            auto save = StorageService::saveBrandId(existing);
            co_await std::move(save);
          }
        }
      });
      co_await std::move(check);
      if (!self) co_return;
    }
    auto profileStep = passOverFailure("Setup profile error: ", [&]() -> QCoro::Task<> {
      // An unknown user id is sent as JSON null, not as an empty text.
      QVariantMap body{{"userId", userId ? QVariant(*userId) : QVariant()},
                       {"fullName", fullName.trimmed()},
                       {"phone", phone.trimmed()},
                       {"avatarUrl", QString()}};
      auto post = postJson(ApiService::setupProfile(), body, token);
      co_await std::move(post);
    });
    co_await std::move(profileStep);
    if (!self) co_return;
    // Runs whatever became of the profile step. The shop starts with 10 tables and no products.
    auto brandStep = passOverFailure("Setup brand error: ", [&]() -> QCoro::Task<> {
      QVariantMap body{{"userId", userId ? QVariant(*userId) : QVariant()},
                       {"shopName", shopName.trimmed()},
                       {"shopPhone", shopPhoneText},
                       {"tableCount", 10},
                       {"products", QVariantList()}};
      auto post = postJson(ApiService::setupBrand(), body, token);
      const QVariantMap reply = co_await std::move(post);
      if (!self) co_return;
      // An answer without a brand id leaves the one found earlier in place.
      if (reply.contains("brandId") && !read::isEmpty(reply.value("brandId"))) {
        *brand = read::text(reply.value("brandId"));
        brandId = *brand;
        auto save = StorageService::saveBrandId(*brand);
        co_await std::move(save);
        if (!self) co_return;
        const QString uid = userId.value_or(QString());
        // Writes the profile cache from the form, with the user as owner of the new brand, so
        // loadExistingStoreInfo can fill the fields from it later.
        QVariantMap cached{{"id", uid},
                           {"brand_id", *brand},
                           {"own_brand_id", *brand},
                           {"role", "owner"},
                           {"full_name", fullName.trimmed()},
                           {"phone", phone.trimmed()}};
        auto cache = ProfileCacheService::save(*brand, cached, uid);
        co_await std::move(cache);
      }
    });
    co_await std::move(brandStep);
  });
  co_await std::move(job);
  if (!self || !mounted_) co_return;
  // May still be empty when no step gave an id; the set-up screen then gets "".
  const QString b = !brand->isEmpty() ? *brand : brandId.value_or(QString());
  pushRoute(setupScreen({{"userId", userId.value_or(QString())},
                         {"fullName", fullName.trimmed()},
                         {"phone", phone.trimmed()},
                         {"shopName", shopName.trimmed()},
                         {"shopPhone", shopPhoneText},
                         {"brandId", b},
                         {"accessToken", token}}),
            QStringLiteral("/initial_setup"));
}

// An empty stored id matches nobody, not even an empty user id, so entries saved without a known
// account are not given to anyone.
bool LoginPageState::rememberedShopIsOf(const QString& userId) {
  const QString owner = PreferenceStore::instance().getString(QStringLiteral("last_shop_user_id")).value_or(QString());
  return !owner.isEmpty() && owner == userId;
}

// Overwrites both shop fields, and empties them when the remembered shop belongs to another
// account. This removes what loadExistingStoreInfo filled in before the account was known.
void LoginPageState::takeRememberedShop(const QString& userId) {
  PreferenceStore& prefs = PreferenceStore::instance();
  const bool own = rememberedShopIsOf(userId);
  const auto remembered = [&](const char* key) {
    return own ? prefs.getString(QLatin1String(key)).value_or(QString()) : QString();
  };
  shopName = remembered("last_shop_name");
  shopPhone = remembered("last_shop_phone");
}

// Fills the fields from three sources in turn: the remembered entries, the cached profile of the
// brand, and on the profile step the sample values. Each writes into empty fields only, so an
// earlier source wins and text typed during the loads is kept.
QCoro::Task<> LoginPageState::loadExistingStoreInfo() {
  QPointer<LoginPageState> self(this);
  try {
    PreferenceStore& prefs = PreferenceStore::instance();
    const auto fill = [](QString& field, const std::optional<QString>& v) {
      if (v && !v->isEmpty() && field.isEmpty()) field = *v;
    };
    // The profile step keeps these only for the account that typed them
    // (takeRememberedShop, once the account is known).
    fill(shopName, prefs.getString("last_shop_name"));
    fill(fullName, prefs.getString("last_owner_name"));
    fill(phone, prefs.getString("last_owner_phone"));
    fill(shopPhone, prefs.getString("last_shop_phone"));
    QString brand = brandId.value_or(QString());
    // The stored id is used only when the page has none yet.
    if (brand.isEmpty()) {
      auto stored = StorageService::getBrandId();
      brand = co_await std::move(stored);
      if (!self) co_return;
    }
    if (!brand.isEmpty()) {
      brandId = brand;
      auto load = ProfileCacheService::load(brand);
      const std::optional<QVariantMap> cached = co_await std::move(load);
      if (!self) co_return;
      if (cached) {
        if (fullName.isEmpty()) fullName = read::text(cached->value("full_name"));
        if (phone.isEmpty()) phone = read::text(cached->value("phone"));
        if (shopName.isEmpty()) shopName = read::text(cached->value("shop_name"));
      }
    }
    // The step is read after the loads, so the samples go in only if the page is on the profile
    // step by now.
    if (step == AuthStep::profile) {
      if (shopName.isEmpty()) shopName = kSampleShop;
      if (fullName.isEmpty()) fullName = kSampleName;
      if (phone.isEmpty()) phone = kSamplePhone;
    }
    // One signal for all the fields, which were set without setState.
    if (mounted_) emit changed();
  } catch (const std::exception& e) {
    qCWarning(qv::lcAccount) << "Error loading existing store info: " << e.what();
  }
}

// Says whether to offer the owner's number while the shop phone is being typed. With phone
// "081-234-5678" an empty shop field or "081" gives true and "02" gives false. Once both texts are
// equal there is nothing left to offer.
bool LoginPageState::showOwnPhoneSuggestion() const {
  const QString own = digitsOf(phone), shop = digitsOf(shopPhone);
  if (own.isEmpty() || shopPhone.trimmed() == phone.trimmed()) return false;
  return shop.isEmpty() || own.startsWith(shop);
}

QString LoginPageState::title() const {
  switch (step) {
    case AuthStep::savedAccounts: return QStringLiteral("เลือกบัญชีเข้าใช้งาน");
    case AuthStep::login: return QStringLiteral("ยินดีต้อนรับ");
    case AuthStep::reg: return QStringLiteral("สร้างบัญชีใหม่");
    case AuthStep::recovery: return QStringLiteral("ลืมรหัสผ่าน");
    case AuthStep::resetPassword: return QStringLiteral("ตั้งรหัสผ่านใหม่");
    case AuthStep::checkEmail:
      // Sign-up and recovery share this step, and otpType tells them apart.
      return otpType == QLatin1String("recovery") ? QStringLiteral("ยืนยันรหัส OTP") : QStringLiteral("ยืนยันการสมัครสมาชิก");
    case AuthStep::profile: return QStringLiteral("ข้อมูลผู้ดูแลระบบ");
  }
  return {};
}

QString LoginPageState::subtitle() const {
  switch (step) {
    case AuthStep::savedAccounts: return QStringLiteral("แตะที่บัญชีของคุณเพื่อเข้าสู่ระบบทันที");
    case AuthStep::login: return QStringLiteral("เข้าสู่ระบบ POS Quorvane");
    case AuthStep::reg: return QStringLiteral("เริ่มต้นใช้งานในไม่กี่ขั้นตอน");
    case AuthStep::recovery: return QStringLiteral("รับลิงก์ตั้งรหัสใหม่ทางอีเมล");
    case AuthStep::resetPassword: return QStringLiteral("กำหนดรหัสผ่านอย่างน้อย 6 ตัวอักษร");
    case AuthStep::checkEmail: return QStringLiteral("กรอกรหัสยืนยันที่ได้รับทางอีเมล");
    case AuthStep::profile: return QStringLiteral("กรอกข้อมูลเพื่อเริ่มต้นใช้งาน");
  }
  return {};
}

// The label names what submit() does on the step.
QString LoginPageState::buttonLabel() const {
  switch (step) {
    case AuthStep::login: return QStringLiteral("เข้าสู่ระบบ");
    case AuthStep::reg: return QStringLiteral("สมัครสมาชิก");
    case AuthStep::recovery: return QStringLiteral("ส่งลิงก์รีเซ็ตรหัสผ่าน");
    case AuthStep::resetPassword: return QStringLiteral("บันทึกรหัสผ่านใหม่");
    case AuthStep::checkEmail: return QStringLiteral("ยืนยันรหัส OTP");
    case AuthStep::profile: return QStringLiteral("ถัดไป (ตั้งค่าอาหาร & โต๊ะ) ➔");
    // Empty to match submit(), which has no action for this step.
    case AuthStep::savedAccounts: return {};
  }
  return {};
}

}  // namespace qv
