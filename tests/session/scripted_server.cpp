/*
 * Serves HTTPS on loopback by parsing HTTP/1.1 by hand and answering each request through the
 * handler set for its path. Bytes gather in a buffer per socket until a whole request is there; it
 * is then recorded and handed to its handler. The reply is written at once, streamed in pieces, or
 * withheld with the socket kept on a held list until the test releases or drops it. Sockets are
 * served from Qt signals, so a test must let the event loop run for anything to move.
 */
#include "scripted_server.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <stdexcept>

namespace qvtest {

namespace {

struct CertFiles {
  QString cert;
  QString key;
};

CertFiles makeCert(const QTemporaryDir& dir) {
  {
    CertFiles f{dir.filePath("ca.pem"), dir.filePath("key.pem")};
    QProcess p;
    p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", f.key, "-out", f.cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                        "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE"});
    // A program that cannot be started also makes waitForFinished() return false, so a missing
    // openssl ends here as well.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
      throw std::runtime_error("openssl could not make the test certificate");
    return f;
  }
}

// The first call makes both pairs, whichever is asked for, and later calls only pick one. The
// directories are static too, so the returned paths stay valid until the program ends.
const CertFiles& certFiles(bool trusted = true) {
  static QTemporaryDir dir, other;
  static CertFiles files = makeCert(dir);
  static CertFiles untrusted = makeCert(other);
  return trusted ? files : untrusted;
}

QByteArray reasonFor(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

QJsonObject SeenRequest::json() const { return QJsonDocument::fromJson(body).object(); }

ScriptedReply ScriptedReply::json(int status, const QJsonObject& body) {
  ScriptedReply r;
  r.status = status;
  r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  return r;
}

ScriptedReply ScriptedReply::text(int status, const QByteArray& body, const QByteArray& contentType) {
  ScriptedReply r;
  r.status = status;
  r.body = body;
  r.contentType = contentType;
  return r;
}

ScriptedReply ScriptedReply::noAnswer() {
  ScriptedReply r;
  r.hold = true;
  return r;
}

ScriptedReply ScriptedReply::redirect(int status, const QString& location) {
  // The body looks like an accepted answer, so a client that took it would
  // be seen to.
  ScriptedReply r = json(status, {{"success", true}});
  r.headers.append({"Location", location.toUtf8()});
  return r;
}

ScriptedReply ScriptedReply::stream(qint64 bytes, bool announceLength, const QByteArray& contentType) {
  ScriptedReply r;
  // A count of 0 or more is what switches answer() to streaming, so even stream(0, ...) ignores
  // the default body.
  r.streamBytes = bytes;
  r.announceLength = announceLength;
  r.contentType = contentType;
  return r;
}

QString ScriptedServer::caFile() { return certFiles().cert; }

ScriptedServer::ScriptedServer(bool trusted) : server_(new QSslServer(this)) {
  const CertFiles& files = certFiles(trusted);
  QFile c(files.cert), k(files.key);
  c.open(QIODevice::ReadOnly);
  k.open(QIODevice::ReadOnly);
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  conf.setLocalCertificate(QSslCertificate(c.readAll()));
  conf.setPrivateKey(QSslKey(k.readAll(), QSsl::Ec));
  conf.setPeerVerifyMode(QSslSocket::VerifyNone);
  server_->setSslConfiguration(conf);
  connect(server_, &QSslServer::pendingConnectionAvailable, this, [this] {
    while (server_->hasPendingConnections()) {
      auto* socket = qobject_cast<QSslSocket*>(server_->nextPendingConnection());
      if (!socket) continue;
      // Once a child of this object, the socket goes with it at the latest; a disconnect deletes
      // it sooner.
      socket->setParent(this);
      connect(socket, &QSslSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
      connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        // The buffer is keyed by address, so it must go with its socket: a later socket at the
        // same address would otherwise start with leftover bytes. Deletion is deferred because the
        // socket is still emitting its signal.
        buffers_.remove(socket);
        socket->deleteLater();
      });
    }
  });
  // Port 0 lets the system pick a free port, which origin() then reports.
  if (!server_->listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("scripted server cannot listen");
}

ScriptedServer::~ScriptedServer() {
  for (const auto& s : held_)
    if (s) s->abort();
}

QString ScriptedServer::origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_->serverPort()); }

void ScriptedServer::useForApp() const {
  qputenv("QV_API_BASE", (origin() + "/api").toUtf8());
  qputenv("QV_PULSE_BASE", origin().toUtf8());
  qputenv("QV_CA_FILE", caFile().toUtf8());
}

// A second handler for the same path replaces the first, so a test can change its script midway.
void ScriptedServer::on(const QString& path, Handler handler) { handlers_.insert(path, std::move(handler)); }

QList<SeenRequest> ScriptedServer::requests(const QString& path) const {
  if (path.isEmpty()) return seen_;
  QList<SeenRequest> out;
  for (const auto& r : seen_)
    if (r.path == path) out << r;
  return out;
}

// Entries stay listed after their client has gone, as null or unconnected sockets, so the list's
// size would count too many.
int ScriptedServer::heldCount() const {
  int n = 0;
  for (const auto& s : held_)
    if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
  return n;
}

// One readyRead may bring only part of a request, so the bytes stay buffered and parsing starts
// over on the next signal.
void ScriptedServer::onReadyRead(QSslSocket* socket) {
  QByteArray& buf = buffers_[socket];
  buf += socket->readAll();
  while (true) {
    const int headerEnd = buf.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
    SeenRequest req;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    const QUrl target(QString::fromUtf8(first.value(1)));
    req.path = target.path(QUrl::FullyDecoded);
    req.query = target.query(QUrl::FullyEncoded);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon > 0) req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const int length = req.headers.value("content-length", "0").toInt();
    // With the blank line found at 100 and a body of 20 bytes, 124 bytes must be there; until then
    // nothing is recorded.
    if (buf.size() < headerEnd + 4 + length) return;
    req.body = buf.mid(headerEnd + 4, length);
    buf.remove(0, headerEnd + 4 + length);
    // Recorded before the handler is chosen, so held and unscripted requests are counted too.
    seen_ << req;

    const auto handler = handlers_.constFind(req.path);
    const ScriptedReply r =
        handler != handlers_.constEnd() ? (*handler)(req) : ScriptedReply::json(404, {{"error", "not scripted"}});
    if (r.hold) {
      held_ << socket;
      return;
    }
    answer(socket, r);
    return;
  }
}

void ScriptedServer::answer(QSslSocket* socket, const ScriptedReply& r) {
  const qint64 length = r.streamBytes >= 0 ? r.streamBytes : r.body.size();
  QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " " + reasonFor(r.status) + "\r\n";
  out += "Content-Type: " + r.contentType + "\r\n";
  // Without a length, the client learns the end of the body from the connection closing.
  if (r.streamBytes < 0 || r.announceLength) out += "Content-Length: " + QByteArray::number(length) + "\r\n";
  for (const auto& h : r.headers) out += h.first + ": " + h.second + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (r.streamBytes >= 0) {
    socket->write(out);
    startStream(socket, r.streamBytes);
    return;
  }
  out += r.body;
  socket->write(out);
  // Pending bytes are still sent before the socket closes, unlike with abort().
  socket->disconnectFromHost();
}

void ScriptedServer::startStream(QSslSocket* socket, qint64 bytes) {
  // Written in pieces as the client drains them, never more than a few
  // pieces ahead, so what was handed over tracks what the client took.
  static constexpr qint64 kPiece = 256 * 1024;
  static const QByteArray piece(kPiece, 'x');
  ++openStreams_;
  auto left = std::make_shared<qint64>(bytes);
  auto ended = std::make_shared<bool>(false);
  QPointer<QSslSocket> guard(socket);
  // Both the last piece and the disconnect that follows lead here; the shared flag makes the open
  // count drop just once per stream.
  const auto end = [this, ended] {
    if (*ended) return;
    *ended = true;
    --openStreams_;
  };
  const auto pump = [this, guard, left, end] {
    if (!guard) return end();
    if (guard->state() != QAbstractSocket::ConnectedState) return end();
    // Plain and encrypted backlog together must be under 1 MiB before another piece is added. A
    // stream of 600 KiB goes out as 256, 256 and 88 KiB.
    while (*left > 0 && guard->bytesToWrite() + guard->encryptedBytesToWrite() < 4 * kPiece) {
      const qint64 n = qMin(*left, kPiece);
      guard->write(piece.constData(), n);
      *left -= n;
      streamed_ += n;
    }
    if (*left == 0) {
      end();
      guard->disconnectFromHost();
    }
  };
  connect(socket, &QSslSocket::bytesWritten, this, pump);
  connect(socket, &QSslSocket::encryptedBytesWritten, this, pump);
  connect(socket, &QSslSocket::disconnected, this, end);
  pump();
}

void ScriptedServer::releaseHeld(const ScriptedReply& r) {
  const auto held = held_;
  // Emptied before answering, so that the list then holds only requests that arrive later.
  held_.clear();
  for (const auto& s : held)
    if (s && s->state() == QAbstractSocket::ConnectedState) answer(s, r);
}

void ScriptedServer::dropHeld() {
  const auto held = held_;
  held_.clear();
  for (const auto& s : held)
    if (s) s->abort();
}

}  // namespace qvtest
