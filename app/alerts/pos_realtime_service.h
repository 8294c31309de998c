// Keeps one websocket to the hosted backend's realtime endpoint while a
// screen listens (the POS screen, the kitchen screen; each its own listener,
// so one closing never silences the other): joins the shop's channels, sends
// a heartbeat, reconnects after every loss and hands incoming changes to
// every listener.
#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class QWebSocket;

namespace qv {

class Timer;

// Who listens, one listener each: the two screens, and the automatic
// printing of incoming orders, which listens whatever screen is open.
enum class RealtimeListener { PosScreen, KitchenScreen, AutoPrint };

// One change as it came: a row change of a table ("orders", "order_items",
// "tables"; type "INSERT", "UPDATE", "DELETE") or a broadcast (table empty,
// type its event, e.g. "NEW_ORDER").
struct RealtimeChange {
  QString table;
  QString type;
  QVariantMap record;
  bool broadcast = false;
};

class PosRealtimeService : public QObject {
  Q_OBJECT
 public:
  using AnyChange = std::function<void()>;
  using NewOrder = std::function<void(const QVariantMap& record)>;
  using Change = std::function<void(const RealtimeChange& change)>;
  // What one listener is told; any callback may be empty. onNewOrder hears
  // of an order id once within kNewOrderRepeatMs, and never of an orders row
  // inserted cancelled or paid or of a counter's walk-in bill (type "pos").
  struct Listener {
    AnyChange onAnyChange;
    NewOrder onNewOrder;
    Change onChange;
  };

  static constexpr qint64 kOpenTimeoutMs = 10'000;
  static constexpr qint64 kHeartbeatMs = 25'000;
  static constexpr qint64 kReconnectMs = 5'000;
  // The largest frame and message taken from the socket (Qt would buffer up
  // to about 2 GB); a larger one closes the connection, which then reconnects
  // as after any other drop. The channel's messages are a few KiB.
  static constexpr quint64 kMaxIncomingBytes = 1024 * 1024;

  static PosRealtimeService& instance();

  // Adds or replaces one listener; the socket serves the store of the last
  // start (a listener of another store hears nothing until it starts again).
  void start(RealtimeListener who, const QString& brandId, Listener listener);
  // The POS screen's listener.
  void start(const QString& brandId, AnyChange onAnyChange, NewOrder onNewOrder);
  // Removes one listener; the socket closes with the last.
  void stop(RealtimeListener who);
  // Removes every listener (tests, a store switched away from).
  void stop();
  bool isListening(RealtimeListener who) const { return listeners_.contains(int(who)); }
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
  int listenerCount() const { return int(listeners_.size()); }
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
  struct Listening {
    QString brandId;
    Listener listener;
  };
  QMap<int, Listening> listeners_;  // by RealtimeListener
  // Each attempt has a number; stop and restart retire the one under way.
  quint64 attempt_ = 0;
  quint64 openTimeout_ = 0;
  // Order ids already passed to the new-order callback, with when.
  QHash<QString, qint64> toldOrders_;
  TrafficObserver observer_;
};

}  // namespace qv
