// The loopback listener of one Google sign-in attempt (used by
// DesktopOAuthService only).
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace qv {

class DesktopOAuthListener : public QObject {
  Q_OBJECT
 public:
  DesktopOAuthListener(quint16 port, QString state, QObject* parent = nullptr);
  ~DesktopOAuthListener() override;

  // Opens 127.0.0.1 and, where the machine has it, [::1]; false with the
  // reason when the port cannot be taken.
  bool open(QString* error);
  void close();

  bool done() const { return done_; }
  const std::optional<QVariantMap>& result() const { return result_; }
  const QString& state() const { return state_; }
  // Completes the attempt once; later calls are ignored.
  void finish(std::optional<QVariantMap> result);

 signals:
  void finished();

 private:
  void onConnection(QTcpServer* server);
  void onReadyRead(QTcpSocket* socket);
  void handle(QTcpSocket* socket, const QByteArray& method, const QString& path,
              const QHash<QByteArray, QByteArray>& headers, const QByteArray& body);

  quint16 port_;
  QString state_;
  QTcpServer* v4_;
  QTcpServer* v6_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  bool done_ = false;
  std::optional<QVariantMap> result_;
};

}  // namespace qv
