#include "http_server.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace qvs {

namespace {
constexpr qsizetype kMaxHeaderBytes = 32 * 1024;
// What Qt may read from a connection ahead of the parser: a whole head and a
// little more. A client that sends faster than it takes its answers then
// fills its own buffers, not the server's.
constexpr qint64 kReadAhead = 64 * 1024;
// The part of a large answer handed to the socket at once.
constexpr qsizetype kAnswerSlice = 256 * 1024;
// How long a connection closed after a deadline may still flush its answer.
constexpr int kCloseGraceMs = 1000;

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
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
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

}  // namespace

QByteArray logText(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (const QChar ch : s) {
    const char16_t u = ch.unicode();
    if (u == u'\\')
      out += QLatin1String("\\\\");
    else if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
      out += QStringLiteral("\\x{%1}").arg(uint(u), 2, 16, QLatin1Char('0'));
    else
      out += ch;
  }
  return out.toUtf8();
}

QByteArray logText(const QByteArray& raw) { return logText(QString::fromLatin1(raw)); }

QString clientAddress(const QHostAddress& peer) {
  bool v4 = false;
  const quint32 a = peer.toIPv4Address(&v4);
  return v4 ? QHostAddress(a).toString() : peer.toString();
}

// Hands every accepted descriptor over at once; no connection waits in a
// pending queue, so the listening socket is never paused.
class HttpServer::Listener : public QTcpServer {
 public:
  explicit Listener(HttpServer* owner) : QTcpServer(owner), owner_(owner) {}

 protected:
  void incomingConnection(qintptr descriptor) override { owner_->onConnection(descriptor); }

 private:
  HttpServer* owner_;
};

// Per-connection state, a child of its socket so it dies with it.
struct HttpServer::Conn : QObject {
  explicit Conn(QSslSocket* socket) : QObject(socket), s(socket), timer(this) {}

  struct Pending {
    quint64 seq;
    bool ready = false;
    bool close = false;  // the answer says "Connection: close"
    HttpResponse resp;
  };

  QSslSocket* s;
  QTimer timer;  // the deadline of the current phase
  Phase phase = Phase::Idle;
  HttpRequest req;
  bool haveHead = false;
  qint64 bodyLen = 0;    // -1: dropping a refused body
  qint64 discard = 0;    // bytes of a refused body still to drop before closing
  QList<Pending> queue;  // requests read, in order, until their answers are written
  quint64 nextSeq = 0;
  bool closing = false;  // no further request is read; closed once the queue is out
  bool closed = false;
  bool processing = false;
  // A large answer goes to the socket a slice at a time, as the client
  // takes it: encrypting it whole would hold the event thread.
  QByteArray rest;
  qsizetype restAt = 0;
};

HttpResponse HttpResponse::json(int status, const QJsonObject& obj) {
  HttpResponse r;
  r.status = status;
  r.body = QJsonDocument(obj).toJson(QJsonDocument::Compact);
  return r;
}

HttpResponse HttpResponse::error(int status, const QString& code, const QString& message) {
  return json(status, QJsonObject{{"success", false}, {"error", QJsonObject{{"code", code}, {"message", message}}}});
}

HttpServer::HttpServer(QObject* parent) : QObject(parent), server_(new Listener(this)) {}

HttpServer::~HttpServer() = default;

void HttpServer::setSslConfiguration(const QSslConfiguration& conf) { ssl_ = conf; }

void HttpServer::setLimits(const Limits& limits) { limits_ = limits; }

void HttpServer::setUpgrade(const QString& path, UpgradeCheck check, UpgradeHandler handler) {
  upgradePath_ = path;
  upgradeCheck_ = std::move(check);
  upgradeHandler_ = std::move(handler);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) { return server_->listen(address, port); }
quint16 HttpServer::serverPort() const { return server_->serverPort(); }
QString HttpServer::errorString() const { return server_->errorString(); }

void HttpServer::onConnection(qintptr descriptor) {
  auto* s = new QSslSocket(this);
  s->setSslConfiguration(ssl_);
  if (!s->setSocketDescriptor(descriptor)) {
    ::close(int(descriptor));
    delete s;
    return;
  }
  auto* c = new Conn(s);
  s->setReadBufferSize(kReadAhead);
  // Answers go out as they are written: the end of one is not held back
  // until the client acknowledges what came before.
  s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  c->timer.setSingleShot(true);
  connect(&c->timer, &QTimer::timeout, this, [this, c] { onDeadline(c); });
  connect(s, &QSslSocket::encrypted, this, [this, c] {
    startPhase(c, Phase::Idle);
    if (c->s->bytesAvailable()) process(c);
  });
  connect(s, &QSslSocket::readyRead, this, [this, c] { process(c); });
  connect(s, &QSslSocket::encryptedBytesWritten, this, [this, c] { onWritten(c); });
  // A failed handshake (or a peer gone before it ended) frees the socket
  // at once; the timer of an encrypted one ends it otherwise.
  connect(s, &QSslSocket::errorOccurred, this, [s] {
    if (s->isEncrypted()) return;
    s->abort();
    s->deleteLater();
  });
  // Context `this`, so a hand-over to the WebSocket side drops it too.
  connect(s, &QSslSocket::disconnected, this, [s] { s->deleteLater(); });
  // The handshake is the first part of the first request's head.
  startPhase(c, Phase::Handshake);
  s->startServerEncryption();
}

qint64 HttpServer::unsent(const Conn* c) const {
  return c->s->bytesToWrite() + c->s->encryptedBytesToWrite() + (c->rest.size() - c->restAt);
}

void HttpServer::writeSlice(Conn* c) {
  const qsizetype n = qMin<qsizetype>(kAnswerSlice, c->rest.size() - c->restAt);
  c->s->write(c->rest.constData() + c->restAt, n);
  c->restAt += n;
  if (c->restAt < c->rest.size()) return;
  c->rest.clear();
  c->restAt = 0;
}

void HttpServer::setPhase(Conn* c, Phase p, qint64 bodyLen) {
  // A phase's deadline runs from its start: bytes trickling in do not move it.
  if (c->phase != p) startPhase(c, p, bodyLen);
}

void HttpServer::startPhase(Conn* c, Phase p, qint64 bodyLen) {
  c->phase = p;
  switch (p) {
    case Phase::Idle:
    case Phase::Paused: c->timer.start(int(limits_.idleMs)); break;
    case Phase::Handshake:
    case Phase::Head: c->timer.start(int(limits_.headDeadlineMs)); break;
    case Phase::Body:
      c->timer.start(int(qMin<qint64>(limits_.headDeadlineMs + bodyLen * 1000 / limits_.bodyBytesPerSec, INT_MAX)));
      break;
  }
}

void HttpServer::onWritten(Conn* c) {
  if (!c->rest.isEmpty() && c->s->bytesToWrite() + c->s->encryptedBytesToWrite() < kAnswerSlice) {
    writeSlice(c);
    // The answer is out: the ones after it may follow.
    if (c->rest.isEmpty()) flush(c);
  }
  // The client takes its answers: that is activity, and may free room.
  if (c->phase == Phase::Idle || c->phase == Phase::Paused) c->timer.start(int(limits_.idleMs));
  if (c->phase == Phase::Paused && unsent(c) <= limits_.maxUnsentBytes / 2) process(c);
}

void HttpServer::onDeadline(Conn* c) {
  QSslSocket* s = c->s;
  switch (c->phase) {
    case Phase::Handshake:
      std::fprintf(stderr, "[server] %s handshake too slow, closed\n",
                   logText(s->peerAddress().toString()).constData());
      s->abort();
      s->deleteLater();
      return;
    case Phase::Idle:
    case Phase::Paused:
      // Waiting for our own answers is not the client's idling.
      if (!c->queue.isEmpty() && unsent(c) == 0) {
        c->timer.start(int(limits_.idleMs));
        return;
      }
      if (unsent(c) > 0) {
        std::fprintf(stderr, "[server] %s takes no answers, closed\n",
                     logText(s->peerAddress().toString()).constData());
        s->abort();
        return;
      }
      c->closing = true;
      flush(c);
      return;
    case Phase::Head:
    case Phase::Body: {
      std::fprintf(stderr, "[server] %s request %s too slow, closed\n",
                   logText(s->peerAddress().toString()).constData(), c->phase == Phase::Head ? "head" : "body");
      if (!c->queue.isEmpty() || !c->rest.isEmpty()) {
        s->abort();
        return;
      }
      c->closing = true;
      c->closed = true;
      c->timer.stop();
      write(c, HttpResponse::error(408, QStringLiteral("request_timeout"), QStringLiteral("Request took too long")),
            true);
      s->disconnectFromHost();
      QTimer::singleShot(kCloseGraceMs, s, &QSslSocket::abort);
      return;
    }
  }
}

void HttpServer::write(Conn* c, const HttpResponse& r, bool close) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
  out += "Content-Type: " + r.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\n";
  for (const auto& h : r.headers) out += h.first + ": " + h.second + "\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  if (r.body.size() <= kAnswerSlice) {
    c->s->write(out + r.body);
    return;
  }
  // The head goes with the first slice (a head alone in its packet would
  // wait for the client's delayed acknowledgement); the body is shared, not
  // copied.
  c->s->write(out + QByteArray::fromRawData(r.body.constData(), kAnswerSlice));
  c->rest = r.body;
  c->restAt = kAnswerSlice;
}

void HttpServer::flush(Conn* c) {
  while (!c->closed && c->rest.isEmpty() && !c->queue.isEmpty() && c->queue.first().ready) {
    const Conn::Pending p = c->queue.takeFirst();
    if (p.resp.dropConnection) {
      c->closing = c->closed = true;
      c->queue.clear();
      c->s->abort();
      return;
    }
    write(c, p.resp, p.close);
    if (p.close) {
      c->closing = true;
      c->queue.clear();
    }
  }
  if (c->closing && !c->closed && c->rest.isEmpty() && c->queue.isEmpty() && c->bodyLen >= 0) {
    c->closed = true;
    c->timer.stop();
    c->s->disconnectFromHost();
    // A client that takes nothing cannot hold the connection open.
    QTimer::singleShot(int(limits_.idleMs), c->s, &QSslSocket::abort);
  }
}

void HttpServer::refuse(Conn* c, const HttpResponse& r) {
  c->queue.append(Conn::Pending{c->nextSeq++, true, true, r});
  c->closing = true;
  flush(c);
}

void HttpServer::answer(Conn* c, quint64 seq, HttpResponse r) {
  for (Conn::Pending& p : c->queue) {
    if (p.seq != seq) continue;
    p.ready = true;
    p.resp = std::move(r);
    break;
  }
  flush(c);
  // An answer out frees a place in flight: reading may go on.
  if (!c->processing && !c->closed) process(c);
}

void HttpServer::dispatch(Conn* c, HttpRequest req) {
  const quint64 seq = c->nextSeq++;
  const bool close = req.header("connection").toLower() == "close";
  c->queue.append(Conn::Pending{seq, false, close, {}});
  if (close) c->closing = true;
  // The next request's head has a deadline of its own.
  startPhase(c, Phase::Idle);
  QElapsedTimer timer;
  timer.start();
  Respond respond = [this, conn = QPointer<Conn>(c), seq, method = req.method, path = req.path, timer](HttpResponse r) {
    // The log line names method, path and status only: bodies, headers and
    // queries can carry passwords and tokens.
    std::fprintf(stderr, "[server] %s %s %d %lldms\n", logText(method).constData(), logText(path).constData(), r.status,
                 qint64(timer.elapsed()));
    if (conn) answer(conn, seq, std::move(r));
  };
  if (handler_)
    handler_(req, std::move(respond));
  else
    respond(HttpResponse::error(404, QStringLiteral("not_found"), QStringLiteral("Not found")));
}

void HttpServer::process(Conn* c) {
  if (c->processing || c->closed || c->phase == Phase::Handshake) return;
  c->processing = true;
  QSslSocket* s = c->s;
  for (;;) {
    if (c->bodyLen < 0) {
      // Dropping a refused body, then closing.
      while (c->discard > 0 && s->bytesAvailable() > 0) c->discard -= s->read(qMin<qint64>(c->discard, 65536)).size();
      if (c->discard > 0) break;
      c->bodyLen = 0;
      c->haveHead = false;
      c->closing = true;
      flush(c);
      break;
    }
    if (c->closed || (c->closing && !c->haveHead)) break;
    if (!c->haveHead) {
      // Back-pressure: no new request while the client leaves its answers
      // unread or too many are still being worked on.
      if (c->queue.size() >= limits_.maxInFlight || unsent(c) > limits_.maxUnsentBytes) {
        setPhase(c, Phase::Paused);
        break;
      }
      if (s->bytesAvailable() == 0) {
        setPhase(c, Phase::Idle);
        break;
      }
      setPhase(c, Phase::Head);
      // Peek first: a WebSocket upgrade must reach the WebSocket server unread.
      const QByteArray peeked = s->peek(kMaxHeaderBytes + 4);
      const qsizetype end = peeked.indexOf("\r\n\r\n");
      if (end < 0) {
        if (peeked.size() > kMaxHeaderBytes) {
          s->readAll();
          refuse(c, HttpResponse::error(431, "headers_too_large", "Request headers too large"));
        }
        break;
      }
      HttpRequest req;
      req.peer = s->peerAddress();
      if (!parseHead(peeked.left(end), req)) {
        s->readAll();
        refuse(c, HttpResponse::error(400, "bad_request", "Malformed request"));
        break;
      }
      if (!upgradePath_.isEmpty() && req.path == upgradePath_ && req.header("upgrade").toLower() == "websocket") {
        // After the answers of the requests before it.
        if (!c->queue.isEmpty()) break;
        const std::optional<HttpResponse> refusal = upgradeCheck_ ? upgradeCheck_(req) : std::nullopt;
        if (refusal) {
          s->readAll();
          std::fprintf(stderr, "[server] GET %s upgrade refused %d\n", logText(req.path).constData(), refusal->status);
          refuse(c, *refusal);
          break;
        }
        std::fprintf(stderr, "[server] GET %s upgrade\n", logText(req.path).constData());
        s->disconnect(this);
        s->setReadBufferSize(0);
        c->timer.stop();
        c->closed = true;
        c->deleteLater();
        upgradeHandler_(s);
        return;
      }
      s->read(end + 4);
      if (req.headers.contains("transfer-encoding")) {
        refuse(c, HttpResponse::error(411, "length_required", "Chunked bodies are not accepted"));
        break;
      }
      qint64 len = 0;
      if (req.headers.contains("content-length")) {
        bool ok = false;
        len = req.header("content-length").toLongLong(&ok);
        if (!ok || len < 0) {
          refuse(c, HttpResponse::error(400, "bad_request", "Invalid Content-Length"));
          break;
        }
      }
      if (len > maxBody_) {
        std::fprintf(stderr, "[server] %s %s 413\n", logText(req.method).constData(), logText(req.path).constData());
        // Answer at once, then drop (never keep) the body so the client can
        // read the answer, and close; a huge body just gets the connection
        // closed.
        constexpr qint64 kMaxDiscard = 64LL << 20;
        const HttpResponse tooLarge = HttpResponse::error(413, "payload_too_large", "Request body too large");
        if (len > kMaxDiscard) {
          refuse(c, tooLarge);
          break;
        }
        // "Connection: close", so the client does not send its next request
        // on a connection that closes once the body is dropped.
        c->queue.append(Conn::Pending{c->nextSeq++, true, true, tooLarge});
        c->discard = len;
        c->bodyLen = -1;
        c->haveHead = true;
        setPhase(c, Phase::Body, len);
        flush(c);
        continue;
      }
      c->req = std::move(req);
      c->bodyLen = len;
      c->haveHead = true;
      if (len > 0) setPhase(c, Phase::Body, len);
    }
    const qint64 need = c->bodyLen - c->req.body.size();
    if (need > 0) {
      c->req.body += s->read(need);
      if (c->req.body.size() < c->bodyLen) break;
    }
    c->haveHead = false;
    HttpRequest req = std::move(c->req);
    c->req = HttpRequest();
    dispatch(c, std::move(req));
  }
  c->processing = false;
}

}  // namespace qvs
