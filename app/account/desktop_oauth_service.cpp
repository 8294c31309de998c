/*
 * Runs one Google sign-in at a time over a loopback HTTP server. signInWithGoogle opens a listener
 * with a fresh state value, starts the browser on the backend's authorize page and waits for the
 * listener's finished signal or the time limit. The browser comes back to /callback, where the
 * bridge page's script posts the tokens to /submit-token; handle() checks the post,
 * completeSubmission reads the user, and finish() stores the result and wakes the waiting
 * coroutine. The running listener is shared through current(), and closeListener clears it, so a
 * new attempt ends the one before.
 */
#include "account/desktop_oauth_service.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <utility>

#include <qcoro/qcorosignal.h>

#include "net/api_service.h"
#include "core/start_detached.h"
#include "net/quorvane_app_http.h"
#include "quorvane/channel.h"
#include "account/desktop_oauth_listener.h"
#include "core/app_config.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "account/account_log.h"
#include "ui/colour_scale.h"
#include "ui/theme_tokens.h"

namespace qv {

namespace {

constexpr qsizetype kMaxHeadBytes = 16 * 1024;
constexpr qsizetype kMaxBodyBytes = 64 * 1024;

// The QPointer turns null by itself when the listener is deleted, so callers test it instead of
// tracking the listener's lifetime.
QPointer<DesktopOAuthListener>& current() {
  static QPointer<DesktopOAuthListener> listener;
  return listener;
}

// Eight 32-bit words from the system generator give 32 bytes, which become 43 base64url characters
// without padding; these need no escaping in a query string.
QString newState() {
  quint32 words[8];
  QRandomGenerator::system()->fillRange(words);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words))
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Folds the differences of all characters into one value instead of stopping at the first, so the
// time taken does not tell where two texts part. Two empty texts do not match, so a post without a
// state is refused.
bool sameText(const QString& a, const QString& b) {
  if (a.size() != b.size() || a.isEmpty()) return false;
  ushort diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= a[i].unicode() ^ b[i].unicode();
  return diff == 0;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    default: return "Error";
  }
}

// Sends one whole response and closes the connection. disconnectFromHost() lets the written bytes
// go out first, which leaves the socket in ClosingState; a second answer on the same socket then
// fails the state test and does nothing. A null socket is accepted because completeSubmission may
// have lost its own.
void answer(QTcpSocket* s, int status, const QByteArray& contentType, const QByteArray& body) {
  if (!s || s->state() != QAbstractSocket::ConnectedState) return;
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
  out += "Content-Type: " + contentType + "\r\n";
  // Counts bytes, not characters: the page's Thai text takes several bytes a letter in UTF-8.
  out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
  s->write(out);
  s->disconnectFromHost();
}

void answerJson(QTcpSocket* s, int status, const QJsonObject& o) {
  answer(s, status, "application/json; charset=utf-8", QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Tokens that come in the URL fragment are not sent to a server by the browser, so this page's
// script has to read them and post them back. For "/callback?state=S#access_token=A" it posts A
// from the fragment and S from the query. It also takes tokens from the query when the fragment
// has none, and replaces the address before posting so they do not stay in the address bar.
QByteArray bridgePage() {
  QByteArray page = QByteArrayLiteral(R"HTML(<!doctype html>
<html lang="th"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>POS Quorvane - กำลังเข้าสู่ระบบ</title>
<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:%GROUND%;font-family:sans-serif;color:%INK%}
.card{background:#fff;border-radius:20px;box-shadow:0 10px 30px rgba(0,0,0,.08);padding:32px 28px;max-width:380px;text-align:center}
.spin{width:40px;height:40px;margin:0 auto 16px;border:4px solid %RING%;border-top-color:%GREEN%;border-radius:50%;animation:r 1s linear infinite}
@keyframes r{to{transform:rotate(360deg)}}
h1{font-size:20px;margin:0 0 8px}p{color:%MUTED%;margin:0}
</style></head><body><div class="card"><div class="spin" id="spin"></div>
<h1 id="title">กำลังเข้าสู่ระบบ POS Quorvane...</h1>
<p id="line">กรุณารอสักครู่ ระบบกำลังส่งข้อมูลกลับไปยังแอปบนเครื่องของคุณ</p></div>
<script>
(function(){
  var hash = location.hash ? location.hash.substring(1) : '';
  var query = location.search ? location.search.substring(1) : '';
  var p = new URLSearchParams(hash || query);
  var q = new URLSearchParams(query);
  var access = p.get('access_token'), refresh = p.get('refresh_token');
  if (!access && query) { access = q.get('access_token'); refresh = q.get('refresh_token'); }
  var state = q.get('state') || '';
  var title = document.getElementById('title'), line = document.getElementById('line');
  var spin = document.getElementById('spin');
  if (!access) {
    spin.style.display = 'none';
    title.textContent = 'ไม่พบข้อมูลการเข้าสู่ระบบ';
    line.textContent = 'กรุณากลับไปที่แอป POS Quorvane แล้วกดปุ่มเข้าสู่ระบบใหม่อีกครั้ง';
    return;
  }
  history.replaceState(null, '', location.pathname);
  fetch('/submit-token', {method: 'POST', headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({access_token: access, refresh_token: refresh || '', state: state})})
  .then(function(r){ return r.json(); })
  .then(function(j){
    if (j && j.success === true) {
      spin.style.display = 'none';
      title.textContent = '✓ เข้าสู่ระบบสำเร็จแล้ว!';
      title.style.color = '%GREEN%';
      line.textContent = 'เปิดแอป POS Quorvane เรียบร้อยแล้ว คุณสามารถปิดแท็บนี้ได้ทันทีครับ';
      setTimeout(function(){ window.close(); }, 1500);
    }
  })
  .catch(function(){
    title.textContent = 'เกิดข้อผิดพลาด';
    line.textContent = 'ไม่สามารถส่งข้อมูลให้แอปได้ กรุณาลองใหม่อีกครั้ง';
  });
})();
</script></body></html>
)HTML");
  // The page wears the theme's colours, as a web page writes them.
  const std::pair<const char*, QRgb> colours[] = {{"%GROUND%", ui::scale::kGreen50},
                                                  {"%INK%", ui::colors::kSlate900},
                                                  {"%RING%", ui::colors::kBrandGreenPale},
                                                  {"%GREEN%", ui::colors::kBrandGreen},
                                                  {"%MUTED%", ui::colors::kSlate500}};
  // QColor::name() writes "#rrggbb" without the alpha byte, which is the form the style sheet
  // needs. A mark added to the page must also get a row in the table above, or it reaches the
  // browser as it stands.
  for (const auto& [mark, colour] : colours) page.replace(mark, QColor::fromRgba(colour).name().toLatin1());
  return page;
}

// The hosted backend's user for a posted access token; an empty map when it
// does not answer 200 with a JSON object.
QCoro::Task<QVariantMap> readUser(QString accessToken) {
  HttpHeaders headers;
  headers.append({"apikey", AppConfig::backendAnonKey().toUtf8()});
  headers += bearerHeader(accessToken);
  const QString url = AppConfig::backendBase() + QStringLiteral("/auth/v1/user");
  // A failed request arrives as an exception and is turned into the same empty map as a bad
  // status, so the caller needs no error path of its own.
  try {
    auto job = ApiService::send("GET", url, headers, {}, DesktopOAuthService::kUserReadTimeoutMs);
    const ApiResponse r = co_await std::move(job);
    if (r.statusCode != 200) co_return QVariantMap();
    const QJsonDocument d = QJsonDocument::fromJson(r.rawBody);
    if (!d.isObject()) co_return QVariantMap();
    co_return read::map(read::fromJson(d.object()));
  } catch (const std::exception& e) {
    qCWarning(qv::lcAccount) << "[DesktopOAuth] user read failed:" << e.what();
    co_return QVariantMap();
  }
}

// Finishes an accepted post once the user has been read. The listener and the socket are held by
// QPointer because either can be deleted during the read. A failed read still completes the
// sign-in, with an empty "user" map.
QCoro::Task<> completeSubmission(QPointer<DesktopOAuthListener> listener, QPointer<QTcpSocket> socket, QString access,
                                 QString refresh) {
  auto job = readUser(access);
  const QVariantMap user = co_await std::move(job);
  // The answer goes before finish(): finish() wakes signInWithGoogle, which closes the listener,
  // and close() spares just those sockets that already have an answer on its way out.
  answerJson(socket, 200, QJsonObject{{"success", true}});
  // Two posts can both pass the check in handle() while their reads are running; the first to get
  // here supplies the result.
  if (listener && !listener->done())
    listener->finish(QVariantMap{{"access_token", access}, {"refresh_token", refresh}, {"user", user}});
}

}  // namespace

// ------------------------------------------------------------ listener

DesktopOAuthListener::DesktopOAuthListener(quint16 port, QString state, QObject* parent)
    : QObject(parent), port_(port), state_(std::move(state)), v4_(new QTcpServer(this)), v6_(new QTcpServer(this)) {
  connect(v4_, &QTcpServer::newConnection, this, [this] { onConnection(v4_); });
  connect(v6_, &QTcpServer::newConnection, this, [this] { onConnection(v6_); });
}

// Sockets are sorted out here, before the child servers are destroyed and take their remaining
// child sockets with them.
DesktopOAuthListener::~DesktopOAuthListener() { close(); }

bool DesktopOAuthListener::open(QString* error) {
  // The IPv4 loopback is required; without it the attempt fails whatever the reason.
  if (!v4_->listen(QHostAddress::LocalHost, port_)) {
    *error = v4_->errorString();
    return false;
  }
  // "localhost" may resolve to the IPv6 loopback; a machine without IPv6
  // simply has no second listener, but a taken port fails the attempt.
  if (!v6_->listen(QHostAddress::LocalHostIPv6, port_) && v6_->serverError() == QAbstractSocket::AddressInUseError) {
    *error = v6_->errorString();
    // Gives the IPv4 port back, so a failed open leaves nothing listening.
    v4_->close();
    return false;
  }
  return true;
}

// May be called again, as the destructor does after closeListener: the servers are already closed
// then and the buffer table is empty.
void DesktopOAuthListener::close() {
  v4_->close();
  v6_->close();
  // Works on a copy of the keys with the table already emptied, so nothing that happens to a
  // socket in the loop can disturb the iteration.
  const QList<QTcpSocket*> sockets = buffers_.keys();
  buffers_.clear();
  for (QTcpSocket* s : sockets) {
    // Takes off the handlers set in onConnection, so abort() below does not run them.
    s->disconnect(this);
    if (s->state() == QAbstractSocket::ClosingState && s->bytesToWrite() > 0) {
      // An answer still on its way (the final "success") is let out; every
      // other connection is dropped.
      s->setParent(nullptr);
      // The socket was a child of its server and would be deleted with it; now without a parent,
      // it deletes itself once the last bytes are sent and the connection ends.
      connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      continue;
    }
    s->abort();
    s->deleteLater();
  }
}

void DesktopOAuthListener::finish(std::optional<QVariantMap> result) {
  if (done_) return;
  done_ = true;
  // Stored before the signal, because the coroutine woken by finished() reads result() at once.
  result_ = std::move(result);
  emit finished();
}

void DesktopOAuthListener::onConnection(QTcpServer* server) {
  // One newConnection signal may stand for several waiting connections, so the queue is drained.
  while (QTcpSocket* s = server->nextPendingConnection()) {
    // The entry also marks the socket as live: onReadyRead ignores a socket that has none.
    buffers_.insert(s, {});
    connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
    connect(s, &QTcpSocket::disconnected, this, [this, s] {
      buffers_.remove(s);
      s->deleteLater();
    });
  }
}

// Collects bytes until a whole request is there, then hands it to handle(). It may run many times
// for one request, and each run parses the head again from the start of the buffer.
void DesktopOAuthListener::onReadyRead(QTcpSocket* s) {
  if (!buffers_.contains(s)) return;
  QByteArray& buf = buffers_[s];
  buf += s->readAll();
  const qsizetype end = buf.indexOf("\r\n\r\n");
  if (end < 0) {
    // Without a blank line the head is still incomplete; it may grow to 16384 bytes before it is
    // refused.
    if (buf.size() > kMaxHeadBytes) answer(s, 400, "text/plain; charset=utf-8", "Bad request");
    return;
  }
  // Lines end in "\r\n"; splitting at '\n' leaves the '\r', which trimmed() takes off here and in
  // the header values.
  const QList<QByteArray> lines = buf.left(end).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  if (first.size() < 2) {
    answer(s, 400, "text/plain; charset=utf-8", "Bad request");
    return;
  }
  QHash<QByteArray, QByteArray> headers;
  for (int i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // Names are stored in lower case so that handle() can look them up in one spelling. Of a
    // repeated header the last value stays.
    if (colon > 0) headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  bool ok = true;
  const qint64 length = headers.contains("content-length") ? headers.value("content-length").toLongLong(&ok) : 0;
  // Checked before the body is waited for, so a declared length over 65536 bytes is never
  // collected.
  if (!ok || length < 0 || length > kMaxBodyBytes) {
    answer(s, 413, "text/plain; charset=utf-8", "Payload too large");
    buffers_[s].clear();
    return;
  }
  // The body starts 4 bytes after the start of the blank line. With the head ending at 100 and a
  // length of 50, the buffer must hold 154 bytes; until then the next readyRead carries on.
  if (buf.size() - (end + 4) < length) return;
  const QByteArray body = buf.mid(end + 4, length);
  const QByteArray method = first[0];
  // Parsing as a URL drops the query: "/callback?state=S" becomes "/callback".
  const QString path = QUrl(QString::fromLatin1(first[1])).path();
  // The parts passed on are copies, so the buffer can be emptied before handle() runs.
  buffers_[s] = {};
  handle(s, method, path, headers, body);
}

void DesktopOAuthListener::handle(QTcpSocket* s, const QByteArray& method, const QString& path,
                                  const QHash<QByteArray, QByteArray>& headers, const QByteArray& body) {
  // The redirect lands here. The state in the query is not checked at this point but when the page
  // posts it back.
  if (path == QLatin1String("/") || path == QLatin1String("/callback")) {
    answer(s, 200, "text/html; charset=utf-8", bridgePage());
    return;
  }
  if (path != QLatin1String("/submit-token") || method != "POST") {
    answer(s, 404, "text/plain; charset=utf-8", "Not found");
    return;
  }
  // The reason goes to the log alone; the client gets the same answer for each refusal.
  const auto refuse = [s](const QString& why) {
    qCWarning(qv::lcAccount).noquote() << "[DesktopOAuth] submit-token error: " + why;
    answerJson(s, 400, QJsonObject{{"error", "Invalid token"}});
  };
  // Only the bridge page of this listener may post: a JSON request (which a
  // plain form of another site cannot send without a preflight) from no
  // origin or this listener's own.
  if (!headers.value("content-type").toLower().startsWith("application/json")) return refuse("not JSON");
  const QByteArray origin = headers.value("origin");
  const QByteArray port = QByteArray::number(port_);
  if (!origin.isEmpty() && origin != "http://localhost:" + port && origin != "http://127.0.0.1:" + port &&
      origin != "http://[::1]:" + port)
    return refuse("foreign origin");
  QStringDecoder utf8(QStringDecoder::Utf8);
  // The decoder does its work when the result becomes a QString, so hasError() is meaningful only
  // after this line.
  const QString text = utf8.decode(body);
  if (utf8.hasError()) return refuse("malformed UTF-8");
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return refuse(err.errorString());
  const QJsonObject o = doc.object();
  // Ties the post to this attempt: a page left over from an earlier one carries another state
  // value and is refused.
  if (!sameText(o.value("state").toString(), state_)) return refuse("state does not match");
  const QString access = read::text(read::fromJson(o.value("access_token")));
  const QString refresh = read::text(read::fromJson(o.value("refresh_token")));
  if (access.isEmpty()) return refuse("no access token");
  // A repeated post after the end is told "success" without another user read.
  if (done_) {
    answerJson(s, 200, QJsonObject{{"success", true}});
    return;
  }
  // The user read takes a network round trip, so it runs detached and the socket handler returns
  // at once.
  startDetached(completeSubmission(this, s, access, refresh));
}

// ------------------------------------------------------------ service

quint16 DesktopOAuthService::port() {
  bool ok = false;
  const int p = qEnvironmentVariable("QV_OAUTH_PORT").toInt(&ok);
  return ok && p > 0 && p < 65536 ? quint16(p) : kDefaultPort;
}

QString DesktopOAuthService::callbackUrl() { return QStringLiteral("http://localhost:%1/callback").arg(port()); }

bool DesktopOAuthService::isListening() { return !current().isNull(); }

QString DesktopOAuthService::currentState() { return current() ? current()->state() : QString(); }

// Clears current() before waking the waiting attempt, so that attempt no longer sees itself as the
// running one and does not close a successor. finish() has no effect on an attempt that already
// has its result.
void DesktopOAuthService::closeListener() {
  QPointer<DesktopOAuthListener> l = current();
  current() = nullptr;
  if (!l) return;
  l->close();
  l->finish(std::nullopt);  // wakes an attempt still waiting on it
  l->deleteLater();
}

QCoro::Task<std::optional<QVariantMap>> DesktopOAuthService::signInWithGoogle() {
  closeListener();
  const QString state = newState();
  // Has no parent: closeListener frees it, or the failure branch below, where it has not yet
  // become current().
  QPointer<DesktopOAuthListener> listener = new DesktopOAuthListener(port(), state);
  QString error;
  if (!listener->open(&error)) {
    delete listener.data();
    throw DesktopOAuthError(error);
  }
  current() = listener;

  const QString redirect = callbackUrl() + QStringLiteral("?state=") + state;
  // The redirect address is percent-encoded as a whole, so its own '?' and '=' stay inside the
  // redirect_to value.
  const QString url = AppConfig::backendBase() + QStringLiteral("/auth/v1/authorize?provider=google&redirect_to=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(redirect));
  QVariantMap args{{"url", url}};
  const quorvane::MethodReply launched = co_await quorvane::Messenger::instance().invokeMethod(
      QStringLiteral("quorvane/url_launcher"), QStringLiteral("launch"), args);
  if (!launched.ok() || !launched.value.toBool()) {
    // Another attempt may have started during the launch call; its listener must stay open.
    if (current() == listener) closeListener();
    throw DesktopOAuthError(QStringLiteral("ไม่สามารถเปิดเบราว์เซอร์สำหรับล็อกอินได้"));
  }
  if (!listener) co_return std::nullopt;
  // Ends the wait after 240000 ms, which is four minutes, with an empty result. If the tokens came
  // first, finish() ignores this call.
  singleShot(kWaitMs, listener, [listener] {
    if (listener) listener->finish(std::nullopt);
  });
  // The post may have arrived while the launch call was awaited. The signal has then already been
  // sent, and waiting for it now would miss it.
  if (!listener->done()) {
    auto wait = qCoro(listener.data(), &DesktopOAuthListener::finished);
    co_await std::move(wait);
  }
  // Copied out before closeListener schedules the listener for deletion.
  std::optional<QVariantMap> result = listener ? listener->result() : std::nullopt;
  if (current() == listener) closeListener();
  co_return result;
}

}  // namespace qv
