// Keeps one websocket to the hosted backend's realtime endpoint while the POS
// screen is open: joins the shop's channels, sends a heartbeat, reconnects
// after every loss and turns incoming changes into two callbacks.
#pragma once

#include <QHash>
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
  // The largest frame and message taken from the socket (Qt would buffer up
  // to about 2 GB); a larger one closes the connection, which then reconnects
  // as after any other drop. The channel's messages are a few KiB.
  static constexpr quint64 kMaxIncomingBytes = 1024 * 1024;

  static PosRealtimeService& instance();

  void start(const QString& brandId, AnyChange onAnyChange, NewOrder onNewOrder);
  void stop();
  bool isConnected() const;

  // The realtime endpoint, from the hosted backend's base and anonymous key
  // of the deployment settings (read at every connection attempt).
  QUrl endpoint() const;

  // One customer order reaches the socket twice (the row insert and the
  // store's broadcast): the new-order callback is told of an order id once
  // within this window.
  static constexpr qint64 kNewOrderRepeatMs = 30'000;
  // The order id of a record ("id", else "order_id", trimmed; "" if none).
  static QString orderIdOf(const QVariantMap& record);

  // Sees every frame sent (outgoing true) and received, for diagnostics.
  using TrafficObserver = std::function<void(bool outgoing, const QString& text)>;
  void setTrafficObserver(TrafficObserver observer) { observer_ = std::move(observer); }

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
  // Order ids already passed to the new-order callback, with when.
  QHash<QString, qint64> toldOrders_;
  TrafficObserver observer_;
};

}  // namespace qv
