// Keeps one websocket to the hosted backend's realtime endpoint while the POS
// screen is open: joins the shop's channels, sends a heartbeat, reconnects
// after every loss and turns incoming changes into two callbacks.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class QWebSocket;

namespace qv {

class Timer;

class PosRealtimeService : public QObject {
  Q_OBJECT
 public:
  using AnyChange = std::function<void()>;
  using NewOrder = std::function<void(const QVariantMap& record)>;

  static constexpr qint64 kOpenTimeoutMs = 10'000;
  static constexpr qint64 kHeartbeatMs = 25'000;
  static constexpr qint64 kReconnectMs = 5'000;

  static PosRealtimeService& instance();

  void start(const QString& brandId, AnyChange onAnyChange, NewOrder onNewOrder);
  void stop();
  bool isConnected() const;

  // The realtime base (https://host[:port]) and the public anonymous key.
  // Until set, they come from QV_BACKEND_BASE / QV_BACKEND_ANON_KEY in the
  // environment, with the build's backend base as the fallback.
  void setEndpoint(const QString& base, const QString& anonKey);
  QUrl endpoint() const;

  bool isRunning() const { return running_; }
  bool isConnecting() const { return connecting_; }
  qint64 nextRef() const { return ref_; }

  // Internal steps, public for tests of the message routing.
  void handleRawMessage(const QString& text);

 private:
  PosRealtimeService() = default;
  void connectSocket();
  void onOpened(quint64 attempt);
  void onFailed(quint64 attempt, const QString& error);
  void onClosed(quint64 attempt);
  void startHeartbeat();
  void subscribeChannels(const QString& brandId);
  void sendJson(const QByteArray& json);
  void scheduleReconnect();
  void dropSocket();
  // Whether a record belongs to another shop than the running one.
  bool foreignRecord(const QVariantMap& record) const;
  QByteArray takeRef();

  QPointer<QWebSocket> socket_;
  Timer* heartbeat_ = nullptr;
  Timer* reconnect_ = nullptr;
  bool connecting_ = false;
  bool running_ = false;
  bool opened_ = false;
  qint64 ref_ = 1;
  QString shopId_;
  AnyChange onAnyChange_;
  NewOrder onNewOrder_;
  // Each attempt has a number; stop and restart retire the one under way.
  quint64 attempt_ = 0;
  quint64 openTimeout_ = 0;
  QString base_;
  QString anonKey_;
  bool endpointSet_ = false;
};

}  // namespace qv
