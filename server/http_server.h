// A small HTTP/1.1 server over TLS (QSslServer). Qt 6.4's QHttpServer reads
// every body into memory whatever its size and cannot hand one path over to a
// WebSocket server, so the server parses requests itself: headers are capped,
// a body over the limit is refused with 413 before it is read, and the
// realtime path is upgraded through QWebSocketServer on the same port.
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

class QSslServer;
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

class HttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Decides on an upgrade request: returns 0 to hand the socket to the
  // WebSocket side, else the HTTP status to refuse it with.
  using UpgradeCheck = std::function<int(const HttpRequest&)>;
  using UpgradeHandler = std::function<void(QTcpSocket*)>;

  explicit HttpServer(QObject* parent = nullptr);
  ~HttpServer() override;

  void setSslConfiguration(const QSslConfiguration& conf);
  void setHandler(Handler h) { handler_ = std::move(h); }
  void setUpgrade(const QString& path, UpgradeCheck check, UpgradeHandler handler);
  void setMaxBodyBytes(qint64 n) { maxBody_ = n; }

  bool listen(const QHostAddress& address, quint16 port);
  quint16 serverPort() const;
  QString errorString() const;

 private:
  void onConnection();
  void onReadyRead(QSslSocket* s);
  void send(QSslSocket* s, const HttpResponse& r, bool close);

  QSslServer* server_;
  Handler handler_;
  QString upgradePath_;
  UpgradeCheck upgradeCheck_;
  UpgradeHandler upgradeHandler_;
  qint64 maxBody_ = 1 << 20;
};

}  // namespace qvs
