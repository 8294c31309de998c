// An HTTPS server on loopback whose answers each test scripts per path:
// status, body, content type, or no answer at all (to meet a client
// time-out). It records every request it got. Its certificate is made once
// per test program with openssl and trusted through QV_CA_FILE.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QSslServer;
class QSslSocket;

namespace qvtest {

struct SeenRequest {
  QByteArray method;
  QString path;
  QString query;
  QHash<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;
  QJsonObject json() const;
  bool hasHeader(const QByteArray& lowerName) const { return headers.contains(lowerName); }
};

struct ScriptedReply {
  int status = 200;
  QByteArray body = "{}";
  QByteArray contentType = "application/json";
  bool hold = false;  // never answer
  static ScriptedReply json(int status, const QJsonObject& body);
  static ScriptedReply text(int status, const QByteArray& body, const QByteArray& contentType);
  static ScriptedReply noAnswer();
};

class ScriptedServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<ScriptedReply(const SeenRequest&)>;

  // An untrusted server presents a certificate of its own that nothing
  // installs as trusted.
  explicit ScriptedServer(bool trusted = true);
  ~ScriptedServer() override;

  // "https://127.0.0.1:<port>"
  QString origin() const;
  // Points the app at this server: QV_API_BASE (origin + "/api"),
  // QV_PULSE_BASE (origin) and QV_CA_FILE.
  void useForApp() const;

  // Path as the client sends it, e.g. "/api/login". Unscripted paths get 404.
  void on(const QString& path, Handler handler);
  void reply(const QString& path, const ScriptedReply& r) {
    on(path, [r](const SeenRequest&) { return r; });
  }

  QList<SeenRequest> requests(const QString& path = {}) const;
  int count(const QString& path) const { return static_cast<int>(requests(path).size()); }
  void clearRequests() { seen_.clear(); }
  // Requests still waiting for an answer that was scripted as none.
  int heldCount() const;
  // Answers every held request with r.
  void releaseHeld(const ScriptedReply& r);

  static QString caFile();

 private:
  void onReadyRead(QSslSocket* socket);
  static void answer(QSslSocket* socket, const ScriptedReply& r);
  QSslServer* server_;
  QHash<QString, Handler> handlers_;
  QList<SeenRequest> seen_;
  QHash<QSslSocket*, QByteArray> buffers_;
  QList<QPointer<QSslSocket>> held_;
};

}  // namespace qvtest
