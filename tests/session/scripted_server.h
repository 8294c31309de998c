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
  bool hold = false;                             // never answer
  QList<QPair<QByteArray, QByteArray>> headers;  // further response headers
  // A body of streamBytes filler bytes instead of `body`, written as fast as
  // the client takes it; with or without a Content-Length announcing it.
  qint64 streamBytes = -1;
  bool announceLength = true;
  static ScriptedReply json(int status, const QJsonObject& body);
  static ScriptedReply text(int status, const QByteArray& body, const QByteArray& contentType);
  static ScriptedReply noAnswer();
  // A 3xx with a Location and a JSON body a client must not take as the answer.
  static ScriptedReply redirect(int status, const QString& location);
  static ScriptedReply stream(qint64 bytes, bool announceLength, const QByteArray& contentType = "application/json");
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
  // Closes every held connection without an answer.
  void dropHeld();
  // Body bytes handed to the sockets of streamed answers so far, and whether
  // every streamed answer has ended (written in full, or cut off by the
  // client).
  qint64 streamedBytes() const { return streamed_; }
  bool streamsEnded() const { return openStreams_ == 0; }

  static QString caFile();

 private:
  void onReadyRead(QSslSocket* socket);
  void answer(QSslSocket* socket, const ScriptedReply& r);
  void startStream(QSslSocket* socket, qint64 bytes);
  QSslServer* server_;
  QHash<QString, Handler> handlers_;
  QList<SeenRequest> seen_;
  QHash<QSslSocket*, QByteArray> buffers_;
  QList<QPointer<QSslSocket>> held_;
  qint64 streamed_ = 0;
  int openStreams_ = 0;
};

}  // namespace qvtest
