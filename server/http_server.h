// A small HTTP/1.1 server over TLS (QSslServer). Qt 6.4's QHttpServer reads
// every body into memory whatever its size and cannot hand one path over to a
// WebSocket server, so the server parses requests itself: headers are capped,
// a body over the limit is refused with 413 before it is read, and the
// realtime path is upgraded through QWebSocketServer on the same port.
//
// Connections are taken from the listening socket as soon as they arrive and
// each runs its TLS handshake on its own: QSslServer counts connections still
// in their handshake against its pending-connection limit (30) and stops
// accepting at that count, so a few clients that never start TLS held every
// other client off (and, closed, left it never accepting again).
//
// What one connection may cost is bounded (Limits): the TLS handshake and a
// request head have a deadline from their start, a body one by its size; a
// connection whose client does not take its answers is no longer read, and
// only so many requests are read ahead of their answers. Handlers may answer
// later (a password check on a worker); answers go out in request order.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <functional>
#include <optional>

#include "server_limits.h"

class QSslSocket;
class QTcpSocket;
class QTimer;

namespace qvs {

struct HttpRequest {
  QByteArray method;
  QString path;  // percent-decoded path, without the query
  QUrlQuery query;
  QHash<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;
  QHostAddress peer;  // the client's address
  QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
};

struct HttpResponse {
  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  // Test switch: the connection is cut instead of answering (the work of
  // the request is already committed), as when an answer is lost.
  bool dropConnection = false;

  static HttpResponse json(int status, const QJsonObject& obj);
  // {"success": false, "error": {"code", "message"}}
  static HttpResponse error(int status, const QString& code, const QString& message);
};

// Text for a log line: control characters, line separators and backslashes
// escaped, so a request cannot write lines of its own into the log.
QByteArray logText(const QString& s);
QByteArray logText(const QByteArray& raw);

// The address a client is counted under: an IPv4 address also when it
// arrives mapped into IPv6.
QString clientAddress(const QHostAddress& peer);

class HttpServer : public QObject {
  Q_OBJECT
 public:
  // Takes the answer of one request; call it once, on the server's thread.
  using Respond = std::function<void(HttpResponse)>;
  using Handler = std::function<void(const HttpRequest&, Respond)>;
  // Decides on an upgrade request: nothing to hand the socket to the
  // WebSocket side, else the answer that refuses it.
  using UpgradeCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
  using UpgradeHandler = std::function<void(QTcpSocket*)>;

  explicit HttpServer(QObject* parent = nullptr);
  ~HttpServer() override;

  void setSslConfiguration(const QSslConfiguration& conf);
  void setHandler(Handler h) { handler_ = std::move(h); }
  void setUpgrade(const QString& path, UpgradeCheck check, UpgradeHandler handler);
  void setMaxBodyBytes(qint64 n) { maxBody_ = n; }
  void setLimits(const Limits& limits);

  bool listen(const QHostAddress& address, quint16 port);
  quint16 serverPort() const;
  QString errorString() const;

 private:
  struct Conn;
  class Listener;
  enum class Phase { Handshake, Idle, Head, Body, Paused };

  void onConnection(qintptr descriptor);
  void process(Conn* c);
  void dispatch(Conn* c, HttpRequest req);
  // Queues a refusal of the parser, answered in order; then the connection
  // closes.
  void refuse(Conn* c, const HttpResponse& r);
  void answer(Conn* c, quint64 seq, HttpResponse r);
  void flush(Conn* c);
  void write(Conn* c, const HttpResponse& r, bool close);
  void writeSlice(Conn* c);
  void setPhase(Conn* c, Phase p, qint64 bodyLen = 0);    // starts p's deadline unless already in p
  void startPhase(Conn* c, Phase p, qint64 bodyLen = 0);  // starts p's deadline afresh
  void onDeadline(Conn* c);
  void onWritten(Conn* c);
  qint64 unsent(const Conn* c) const;

  Listener* server_;
  QSslConfiguration ssl_;
  Handler handler_;
  QString upgradePath_;
  UpgradeCheck upgradeCheck_;
  UpgradeHandler upgradeHandler_;
  qint64 maxBody_ = 1 << 20;
  Limits limits_;
};

}  // namespace qvs
