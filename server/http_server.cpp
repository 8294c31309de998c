#include "http_server.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace qvs {

namespace {
constexpr qsizetype kMaxHeaderBytes = 32 * 1024;
constexpr int kIdleMs = 30000;

QByteArray reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Parses the head of a request (request line and headers). Returns false on
// a malformed head.
bool parseHead(const QByteArray& head, HttpRequest& req) {
  const QList<QByteArray> lines = head.split('\n');
  if (lines.isEmpty()) return false;
  const QList<QByteArray> first = lines[0].trimmed().split(' ');
  if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) return false;
  req.method = first[0];
  const QByteArray target = first[1];
  if (!target.startsWith('/')) return false;
  const qsizetype q = target.indexOf('?');
  const QByteArray rawPath = q < 0 ? target : target.left(q);
  req.path = QUrl::fromPercentEncoding(rawPath);
  if (q >= 0) req.query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    const qsizetype c = line.indexOf(':');
    if (c <= 0) return false;
    req.headers.insert(line.left(c).trimmed().toLower(), line.mid(c + 1).trimmed());
  }
  return true;
}

// Per-connection parse state, a child of its socket so it dies with it.
struct ConnState : QObject {
  using QObject::QObject;
  HttpRequest req;
  bool haveHead = false;
  qint64 bodyLen = 0;
  qint64 discard = 0;  // bytes of a refused body still to drop before closing
  QTimer* idle = nullptr;
};

}  // namespace

HttpResponse HttpResponse::json(int status, const QJsonObject& obj) {
  HttpResponse r;
  r.status = status;
  r.body = QJsonDocument(obj).toJson(QJsonDocument::Compact);
  return r;
}

HttpResponse HttpResponse::error(int status, const QString& code, const QString& message) {
  return json(status, QJsonObject{{"success", false},
                                  {"error", QJsonObject{{"code", code}, {"message", message}}}});
}

HttpServer::HttpServer(QObject* parent) : QObject(parent), server_(new QSslServer(this)) {
  connect(server_, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::onConnection);
}

HttpServer::~HttpServer() = default;

void HttpServer::setSslConfiguration(const QSslConfiguration& conf) { server_->setSslConfiguration(conf); }

void HttpServer::setUpgrade(const QString& path, UpgradeCheck check, UpgradeHandler handler) {
  upgradePath_ = path;
  upgradeCheck_ = std::move(check);
  upgradeHandler_ = std::move(handler);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) { return server_->listen(address, port); }
quint16 HttpServer::serverPort() const { return server_->serverPort(); }
QString HttpServer::errorString() const { return server_->errorString(); }

void HttpServer::onConnection() {
  while (server_->hasPendingConnections()) {
    auto* s = qobject_cast<QSslSocket*>(server_->nextPendingConnection());
    if (!s) continue;
    auto* st = new ConnState(s);
    st->idle = new QTimer(st);
    st->idle->setSingleShot(true);
    st->idle->setInterval(kIdleMs);
    connect(st->idle, &QTimer::timeout, s, &QSslSocket::disconnectFromHost);
    st->idle->start();
    s->setProperty("qvs_state", QVariant::fromValue<void*>(st));
    connect(s, &QSslSocket::readyRead, this, [this, s] { onReadyRead(s); });
    // Context `this`, so a hand-over to the WebSocket side drops it too.
    connect(s, &QSslSocket::disconnected, this, [s] { s->deleteLater(); });
    if (s->bytesAvailable()) onReadyRead(s);
  }
}

void HttpServer::send(QSslSocket* s, const HttpResponse& r, bool close) {
  if (r.dropConnection) {
    s->abort();
    return;
  }
  QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
  out += "Content-Type: " + r.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\n";
  for (const auto& h : r.headers) out += h.first + ": " + h.second + "\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  out += r.body;
  s->write(out);
  if (close) s->disconnectFromHost();
}

void HttpServer::onReadyRead(QSslSocket* s) {
  auto* st = static_cast<ConnState*>(s->property("qvs_state").value<void*>());
  if (!st) return;
  st->idle->start();
  for (;;) {
    if (!st->haveHead) {
      // Peek first: a WebSocket upgrade must reach the WebSocket server unread.
      const QByteArray peeked = s->peek(kMaxHeaderBytes + 4);
      const qsizetype end = peeked.indexOf("\r\n\r\n");
      if (end < 0) {
        if (peeked.size() > kMaxHeaderBytes) {
          s->readAll();
          send(s, HttpResponse::error(431, "headers_too_large", "Request headers too large"), true);
        }
        return;
      }
      HttpRequest req;
      if (!parseHead(peeked.left(end), req)) {
        s->readAll();
        send(s, HttpResponse::error(400, "bad_request", "Malformed request"), true);
        return;
      }
      if (!upgradePath_.isEmpty() && req.path == upgradePath_ &&
          req.header("upgrade").toLower() == "websocket") {
        const int refuse = upgradeCheck_ ? upgradeCheck_(req) : 0;
        if (refuse != 0) {
          s->readAll();
          std::fprintf(stderr, "[server] GET %s upgrade refused %d\n", qPrintable(req.path), refuse);
          send(s, HttpResponse::error(refuse, "unauthorized", "Invalid API key"), true);
          return;
        }
        std::fprintf(stderr, "[server] GET %s upgrade\n", qPrintable(req.path));
        s->disconnect(this);
        st->idle->stop();
        s->setProperty("qvs_state", QVariant());
        upgradeHandler_(s);
        return;
      }
      s->read(end + 4);
      if (req.headers.contains("transfer-encoding")) {
        send(s, HttpResponse::error(411, "length_required", "Chunked bodies are not accepted"), true);
        return;
      }
      qint64 len = 0;
      if (req.headers.contains("content-length")) {
        bool ok = false;
        len = req.header("content-length").toLongLong(&ok);
        if (!ok || len < 0) {
          send(s, HttpResponse::error(400, "bad_request", "Invalid Content-Length"), true);
          return;
        }
      }
      if (len > maxBody_) {
        std::fprintf(stderr, "[server] %s %s 413\n", req.method.constData(), qPrintable(req.path));
        // Answer at once, then drop (never keep) the body so the client can
        // read the answer; a huge body just gets the connection closed.
        constexpr qint64 kMaxDiscard = 64LL << 20;
        const bool drain = len <= kMaxDiscard;
        send(s, HttpResponse::error(413, "payload_too_large", "Request body too large"), !drain);
        if (drain) {
          st->discard = len;
          st->haveHead = true;
          st->bodyLen = -1;
          onReadyRead(s);
        }
        return;
      }
      st->req = std::move(req);
      st->bodyLen = len;
      st->haveHead = true;
    }
    if (st->bodyLen < 0) {
      while (st->discard > 0 && s->bytesAvailable() > 0) st->discard -= s->read(qMin<qint64>(st->discard, 65536)).size();
      if (st->discard <= 0) s->disconnectFromHost();
      return;
    }
    if (s->bytesAvailable() < st->bodyLen) return;
    st->req.body = s->read(st->bodyLen);
    st->haveHead = false;
    HttpRequest req = std::move(st->req);
    st->req = HttpRequest();
    QElapsedTimer timer;
    timer.start();
    HttpResponse resp = handler_ ? handler_(req) : HttpResponse::error(404, "not_found", "Not found");
    // The log line names method, path and status only: bodies, headers and
    // queries can carry passwords and tokens.
    std::fprintf(stderr, "[server] %s %s %d %lldms\n", req.method.constData(), qPrintable(req.path),
                 resp.status, qint64(timer.elapsed()));
    const bool close = req.header("connection").toLower() == "close";
    QPointer<QSslSocket> guard(s);
    send(s, resp, close);
    if (close || !guard || !s->bytesAvailable()) return;
  }
}

}  // namespace qvs
