// qvtest::RawClient: a bare HTTP/1.1 client over one TLS socket to the local
// server, for what a browser-like client cannot do: pipelined requests,
// answers parsed in the order they come, a chosen loopback source address,
// bytes written as slowly as wanted, and a client that stops reading.
//
//   qvtest::RawClient c;
//   ASSERT_TRUE(c.connectTo(server.port(), server.sslConfiguration()));
//   c.send(RawClient::request("GET", "/api/app-version"));
//   ASSERT_TRUE(c.waitForAnswers(1));
//   EXPECT_EQ(c.answers[0].status, 200);
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QSslSocket>
#include <functional>

namespace qvtest {

struct RawAnswer {
  int status = 0;
  QHash<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;
};

class RawClient : public QObject {
 public:
  explicit RawClient(QObject* parent = nullptr);
  ~RawClient() override;

  // TLS to 127.0.0.1:port, trusting what `ssl` trusts. `from` is the source
  // address (another 127.0.0.x stands for another client). True once the
  // connection is encrypted.
  bool connectTo(int port, const QSslConfiguration& ssl, const QHostAddress& from = QHostAddress(),
                 int timeoutMs = 10000);
  void send(const QByteArray& bytes) { socket_.write(bytes); }
  static QByteArray request(const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                            const QList<QPair<QByteArray, QByteArray>>& headers = {});

  // Runs the event loop until `count` answers in all were parsed, the
  // connection closed, or the time ran out; true when the count was reached.
  bool waitForAnswers(int count, int timeoutMs = 30000);
  // Runs the event loop until the server closed the connection.
  bool waitForClosed(int timeoutMs);
  bool isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  // Request bytes written by the caller that have not left this side yet.
  qint64 unsentBytes() const { return socket_.bytesToWrite() + socket_.encryptedBytesToWrite(); }
  // Off: the client reads no more than a few KiB, as a peer that never reads
  // its answers; on again: everything waiting is read and parsed.
  void setReading(bool on);

  QList<RawAnswer> answers;
  std::function<void(const RawAnswer&)> onAnswer;  // called for each parsed answer
  QSslSocket& socket() { return socket_; }

 private:
  void parse();

  QSslSocket socket_;
  QByteArray buffer_;
  bool reading_ = true;
};

}  // namespace qvtest
