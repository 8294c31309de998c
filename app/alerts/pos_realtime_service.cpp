/*
 * Opens one websocket for the last started shop and passes what arrives to that shop's listeners.
 * start() leads to connectSocket(), and onOpened() then starts the heartbeat and joins the
 * channels; failures and losses end in scheduleReconnect(), which goes back to connectSocket().
 * Handlers carry their attempt number and do nothing once attempt_ has moved on. Received text
 * goes through handleRawMessage(), which drops records of other shops and repeated new orders
 * before calling the listeners.
 */
#include "alerts/pos_realtime_service.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QWebSocket>
#include <exception>
#include <utility>
#include <vector>

#include "core/app_config.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "alerts/alerts_log.h"
#include "system/error_logger_service.h"

namespace qv {

namespace {

// JSON objects written in a fixed key order, as the channel protocol's
// messages are specified (QJsonObject would sort the keys).
using Fields = std::vector<std::pair<const char*, QByteArray>>;

// Qt only serialises whole documents here, so the string is wrapped in a one-element array and the
// brackets are cut off. The quotes and escapes stay: a"b becomes ["a\"b"] and then "a\"b".
QByteArray str(const QString& s) {
  const QByteArray arr = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return arr.mid(1, arr.size() - 2);
}

// Values go in as they are, so each must already be JSON: text through str(), nested parts through
// obj() or list(). Keys are not escaped and must be plain literals.
QByteArray obj(const Fields& fields) {
  QByteArray out("{");
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += '"';
    out += fields[i].first;
    out += "\":";
    out += fields[i].second;
  }
  return out + '}';
}

QByteArray list(const std::vector<QByteArray>& items) {
  QByteArray out("[");
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  return out + ']';
}

// Without a filter the key is left out altogether and the subscription covers the whole table.
QByteArray change(const char* table, const QString& filter = {}) {
  Fields f{{"event", str(QStringLiteral("*"))},
           {"schema", str(QStringLiteral("public"))},
           {"table", str(QString::fromLatin1(table))}};
  if (!filter.isEmpty()) f.push_back({"filter", str(filter)});
  return obj(f);
}

QByteArray joinPayload(std::vector<QByteArray> changes) {
  return obj({{"config", obj({{"broadcast", obj({{"self", "true"}})}, {"postgres_changes", list(changes)}})}});
}

// Used for the log line only: objects and arrays become one-line JSON, anything else goes through
// read::text().
QString compact(const QVariant& v) {
  const QJsonValue j = QJsonValue::fromVariant(v);
  if (j.isObject()) return QString::fromUtf8(QJsonDocument(j.toObject()).toJson(QJsonDocument::Compact));
  if (j.isArray()) return QString::fromUtf8(QJsonDocument(j.toArray()).toJson(QJsonDocument::Compact));
  return read::text(v);
}

// A row inserted already closed (a walk-in bill cleared at a counter and
// synced as cancelled, a sale synced as paid), or a counter's walk-in bill
// (type "pos"), is no order that anyone waits for.
bool insertIsNewOrder(const QVariantMap& record) {
  // Trimmed and lower-cased before comparing, so " Paid " counts as paid.
  const QString status = read::text(record.value(QStringLiteral("status"))).trimmed().toLower();
  for (const char* closed : {"cancelled", "canceled", "paid", "void", "voided"})
    if (status == QLatin1String(closed)) return false;
  return read::text(record.value(QStringLiteral("type"))).trimmed().toLower() != QLatin1String("pos");
}

}  // namespace

// Created on first use and never deleted, so its destructor does not run among the other statics
// at program exit.
PosRealtimeService& PosRealtimeService::instance() {
  static PosRealtimeService* s = new PosRealtimeService;
  return *s;
}

QUrl PosRealtimeService::endpoint() const {
  QUrl url(AppConfig::backendBase());
  const QString key = AppConfig::backendAnonKey();
  // The hosted backend is reached over TLS; a plain http base (a loopback
  // development server) gives a plain socket.
  url.setScheme(url.scheme() == QLatin1String("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
  // Trailing slashes go first so that the joined path has no double slash: "/base/" gives
  // "/base/realtime/v1/websocket".
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("apikey"), key);
  q.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
  url.setQuery(q);
  return url;
}

// A second start() with the same who replaces the earlier listener. With the same shop and an open
// or opening socket nothing else happens. While a reconnect is pending it connects at once, and
// the timer, if it fires later, finds the attempt under way or connected and does nothing.
void PosRealtimeService::start(RealtimeListener who, const QString& brandId, Listener listener) {
  listeners_.insert(int(who), Listening{brandId, std::move(listener)});
  // Must be compared before shopId_ is overwritten on the next line.
  const bool otherShop = brandId != shopId_;
  shopId_ = brandId;
  running_ = true;
  if (otherShop && (connecting_ || socket_)) {
    // The channels joined belong to the earlier shop: start over for this one.
    ++attempt_;
    // Also clears connecting_ and opened_; otherwise connectSocket() below would take the old
    // connection for the current one and return.
    dropSocket();
    if (reconnect_) reconnect_->stop();
  }
  connectSocket();
}

void PosRealtimeService::start(const QString& brandId, AnyChange onAnyChange, NewOrder onNewOrder) {
  start(RealtimeListener::PosScreen, brandId, Listener{std::move(onAnyChange), std::move(onNewOrder), nullptr});
}

// When other listeners remain, the socket and the running shop stay as they are, even if the one
// removed was the last to call start().
void PosRealtimeService::stop(RealtimeListener who) {
  listeners_.remove(int(who));
  if (listeners_.isEmpty()) stop();
}

void PosRealtimeService::stop() {
  running_ = false;
  listeners_.clear();
  // A later session may announce the same order ids again, even within the repeat window.
  toldOrders_.clear();
  if (heartbeat_) heartbeat_->stop();
  if (reconnect_) reconnect_->stop();
  ++attempt_;  // an attempt still under way is retired
  dropSocket();
  // A stopped service has no socket left to answer old refs: the next start
  // is a new session, numbered from 1 again.
  ref_ = 1;
}

// opened_ is set only in onOpened(), so a socket still in its handshake does not count as
// connected.
bool PosRealtimeService::isConnected() const {
  return socket_ && opened_ && socket_->state() == QAbstractSocket::ConnectedState;
}

// Brings the connection state back to "no socket" and can be called at any time, also when there
// is none. It does not touch attempt_, running_ or the reconnect timer; callers decide about
// those.
void PosRealtimeService::dropSocket() {
  if (openTimeout_) timeSource().cancel(openTimeout_);
  openTimeout_ = 0;
  if (QWebSocket* s = socket_) {
    socket_ = nullptr;
    // Signals are cut before abort(), which can emit disconnected and would lead through
    // onClosed() to another reconnect. deleteLater() is needed because this often runs inside one
    // of the socket's own signal handlers.
    s->disconnect(this);
    s->abort();
    s->deleteLater();
  }
  opened_ = false;
  connecting_ = false;
}

// Does nothing while stopped, connecting, connected or without a shop id, so start() and the
// reconnect timer can both call it without opening a second socket.
void PosRealtimeService::connectSocket() {
  if (!running_ || connecting_ || isConnected() || shopId_.isEmpty()) return;
  connecting_ = true;
  qCDebug(qv::lcAlerts).noquote() << "🔌 [Realtime] Connecting for brand" << shopId_ << "...";
  // The handlers below capture this number by value. After a stop or restart has raised attempt_,
  // a late signal or time-out of this attempt no longer matches.
  const quint64 attempt = ++attempt_;
  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
  socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
  // Comes before the default TLS configuration is read, because the socket gets a copy: a change
  // to the default made afterwards would not reach it.
  AppConfig::installTlsTrust();
  socket->setSslConfiguration(QSslConfiguration::defaultConfiguration());
  socket_ = socket;
  opened_ = false;
  QObject::connect(socket, &QWebSocket::connected, this, [this, attempt] { onOpened(attempt); });
  QObject::connect(socket, &QWebSocket::disconnected, this, [this, attempt] { onClosed(attempt); });
  // An error before opening is a failed attempt; after opening it is a loss. Either way
  // scheduleReconnect() drops the socket and its connections, so a disconnected signal that
  // follows does not schedule a second time.
  QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                   [this, attempt, socket](QAbstractSocket::SocketError) {
                     if (attempt != attempt_) return;
                     if (!opened_) {
                       onFailed(attempt, socket->errorString());
                     } else {
                       qCWarning(qv::lcAlerts).noquote() << "❌ [Realtime] WebSocket error: " + socket->errorString();
                       scheduleReconnect();
                     }
                   });
  QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, attempt](const QString& text) {
    if (attempt != attempt_) return;
    // The observer sees the text before it is parsed, including messages that handleRawMessage()
    // ignores or cannot read.
    if (observer_) observer_(false, text);
    handleRawMessage(text);
  });
  openTimeout_ = timeSource().schedule(kOpenTimeoutMs, this, [this, attempt] {
    // This time-out has fired, so its id is cleared first and dropSocket() will not try to cancel
    // it.
    openTimeout_ = 0;
    if (attempt == attempt_ && !opened_) onFailed(attempt, QStringLiteral("time-out: not open within 10 s"));
  });
  // Opened last, when all handlers and the time-out are in place.
  socket->open(endpoint());
}

void PosRealtimeService::onOpened(quint64 attempt) {
  if (attempt != attempt_ || !running_) {
    // Opened after stop or after a restart for another shop: close at once.
    if (QWebSocket* s = qobject_cast<QWebSocket*>(sender())) {
      s->disconnect(this);
      s->close();
      s->deleteLater();
    }
    return;
  }
  if (openTimeout_) timeSource().cancel(openTimeout_);
  openTimeout_ = 0;
  // Must be set before the channels are joined: isConnected() depends on it, and
  // subscribeChannels() would otherwise return without sending.
  opened_ = true;
  connecting_ = false;
  qCInfo(qv::lcAlerts).noquote() << "✅ [Realtime] Connected";
  startHeartbeat();
  subscribeChannels(shopId_);
}

// Reached from a socket error, a close before opening or the time-out. Whichever comes first drops
// the socket, so one failed attempt leads to one reconnect.
void PosRealtimeService::onFailed(quint64 attempt, const QString& error) {
  if (attempt != attempt_) return;
  qCWarning(qv::lcAlerts).noquote() << "❌ [Realtime] Connect failed: " + error;
  connecting_ = false;
  scheduleReconnect();
}

void PosRealtimeService::onClosed(quint64 attempt) {
  if (attempt != attempt_) return;
  // Closed during the handshake: handled as a failed attempt, with the socket's error text when
  // there is a socket.
  if (!opened_) {
    onFailed(attempt, socket_ ? socket_->errorString() : QStringLiteral("closed"));
    return;
  }
  // The close code has to be read here, since scheduleReconnect() lets go of the socket.
  if (socket_ && socket_->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
    qCWarning(qv::lcAlerts).noquote() << "⚠️ [Realtime] A frame or message over" << kMaxIncomingBytes
                                      << "bytes was refused";
  qCWarning(qv::lcAlerts).noquote() << "⚠️ [Realtime] WebSocket closed. Scheduling reconnect...";
  scheduleReconnect();
}

// The timer is created once and reused by later connections; stopping and starting it makes the
// first beat come a full 25 s after this opening.
void PosRealtimeService::startHeartbeat() {
  if (!heartbeat_) {
    heartbeat_ = new Timer(this);
    QObject::connect(heartbeat_, &Timer::timeout, this, [this] {
      if (!isConnected()) return;
      sendJson(obj({{"topic", str(QStringLiteral("phoenix"))},
                    {"event", str(QStringLiteral("heartbeat"))},
                    {"payload", "{}"},
                    {"ref", takeRef()}}));
    });
  }
  heartbeat_->stop();
  heartbeat_->start(kHeartbeatMs);
}

// Refs are sent as JSON strings, so 1 goes out as "1". The count runs on across reconnects and
// starts over only in stop().
QByteArray PosRealtimeService::takeRef() { return str(QString::number(ref_++)); }

// Joins two channels: one filters orders and tables by shop, the other takes orders unfiltered;
// order_items has no filter in either. Rows of other shops can therefore arrive, which is why
// foreignRecord() checks them. An orders change of this shop matches both channels, so onAnyChange
// and onChange may hear it twice; only new orders are freed of repeats.
void PosRealtimeService::subscribeChannels(const QString& brandId) {
  if (!isConnected()) return;
  const QString filter = QStringLiteral("brand_id=eq.") + brandId;
  sendJson(obj({{"topic", str(QStringLiteral("realtime:brand-") + brandId)},
                {"event", str(QStringLiteral("phx_join"))},
                {"payload", joinPayload({change("orders", filter), change("tables", filter), change("order_items")})},
                {"ref", takeRef()}}));
  // The connection may have gone during the first send. Without this check takeRef() would use up
  // a number for a message that sendJson() then drops.
  if (!isConnected()) return;
  sendJson(obj({{"topic", str(QStringLiteral("realtime:public:orders"))},
                {"event", str(QStringLiteral("phx_join"))},
                {"payload", joinPayload({change("orders"), change("order_items")})},
                {"ref", takeRef()}}));
}

// Messages are dropped, not queued, when there is no connection; the joins are sent anew after
// each opening. The observer is told before the send, so it also sees a message whose sending
// fails.
void PosRealtimeService::sendJson(const QByteArray& json) {
  if (!isConnected()) return;
  const QString text = QString::fromUtf8(json);
  if (observer_) observer_(true, text);
  const qint64 sent = socket_->sendTextMessage(text);
  if (sent < 0) qCWarning(qv::lcAlerts).noquote() << "❌ [Realtime] Send error: " + socket_->errorString();
}

// Clears the socket and heartbeat even when the service is stopped, but arms the timer only while
// it runs. The delay is the same 5 s after every loss, and restarting the single-shot timer merges
// several calls into one attempt.
void PosRealtimeService::scheduleReconnect() {
  dropSocket();
  if (heartbeat_) heartbeat_->stop();
  if (!running_) return;
  if (!reconnect_) {
    reconnect_ = new Timer(this);
    reconnect_->setSingleShot(true);
    QObject::connect(reconnect_, &Timer::timeout, this, [this] {
      if (running_) connectSocket();
    });
  }
  reconnect_->stop();
  reconnect_->start(kReconnectMs);
}

QString PosRealtimeService::orderIdOf(const QVariantMap& record) {
  return read::firstText(record, {"id", "order_id"}).trimmed();
}

// A record without a brand_id cannot be assigned to a shop and is let through. Both sides are
// trimmed, so " 7" and "7" are the same shop.
bool PosRealtimeService::foreignRecord(const QVariantMap& record) const {
  const QVariant brand = record.value(QStringLiteral("brand_id"));
  if (read::isEmpty(brand)) return false;
  return read::trimmed(brand) != shopId_.trimmed();
}

// Listener callbacks run inside this try block, so an exception from one is logged here and does
// not reach the event loop; the listeners after it miss that call.
void PosRealtimeService::handleRawMessage(const QString& text) {
  try {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) {
      qCWarning(qv::lcAlerts).noquote() << "⚠️ [Realtime] Parse message error: " + err.errorString();
      return;
    }
    if (!doc.isObject()) return;
    const QVariantMap msg = doc.object().toVariantMap();
    const QVariant eventValue = msg.value(QStringLiteral("event"));
    // A missing or null event gives an empty name. Any name other than phx_reply, system and
    // broadcast is read below as a row change.
    const QString event = eventValue.isValid() && !eventValue.isNull() ? read::text(eventValue) : QString();
    if (event == QLatin1String("phx_reply") || event == QLatin1String("system")) return;
    const QVariant payloadValue = msg.value(QStringLiteral("payload"));
    // Records of tables and orders carry the tables' ordering tokens.
    qCDebug(qv::lcAlerts).noquote() << "📩 [Realtime Event] " + event + ": " +
                                           compact(ErrorLoggerService::redact(payloadValue));
    const bool payloadIsObject = payloadValue.typeId() == QMetaType::QVariantMap;
    if (!payloadIsObject) return;
    const QVariantMap payload = payloadValue.toMap();
    // Listeners are read afresh for each call: a callback may stop the
    // service or another listener. Only those of the running shop hear it.
    auto each = [this](const std::function<void(const Listener&)>& call) {
      for (const int who : listeners_.keys()) {
        const auto it = listeners_.constFind(who);
        if (it == listeners_.constEnd() || it->brandId != shopId_) continue;
        // The copy keeps the callback alive while it runs, even if it removes or replaces its own
        // entry in listeners_.
        const Listener copy = it->listener;
        call(copy);
      }
    };
    auto anyChange = [&each] {
      each([](const Listener& l) {
        if (l.onAnyChange) l.onAnyChange();
      });
    };
    auto told = [&each](const RealtimeChange& change) {
      each([&change](const Listener& l) {
        if (l.onChange) l.onChange(change);
      });
    };
    auto newOrder = [this, &each](const QVariantMap& record) {
      const QString id = orderIdOf(record);
      // Entries older than 30 s are removed first, then the id is looked up. Told at 0 ms, an
      // order is held back at 30000 and told again at 30001. A repeat does not renew the time. An
      // order without an id cannot be matched and is told each time.
      if (!id.isEmpty()) {
        const qint64 now = nowMs();
        for (auto it = toldOrders_.begin(); it != toldOrders_.end();)
          it = now - it.value() > kNewOrderRepeatMs ? toldOrders_.erase(it) : std::next(it);
        if (toldOrders_.contains(id)) return;
        // Noted before the listeners are called, so a message handled from within a callback
        // already finds the id.
        toldOrders_.insert(id, now);
      }
      each([&record](const Listener& l) {
        if (l.onNewOrder) l.onNewOrder(record);
      });
    };

    if (event == QLatin1String("broadcast")) {
      // The event name is taken from inside the payload, because the outer event is just
      // "broadcast". The record is the nested payload if that key exists, else the payload itself.
      const QString type = read::firstText(payload, {"event", "type"}).toUpper();
      const QVariant inner =
          payload.contains(QStringLiteral("payload")) ? payload.value(QStringLiteral("payload")) : payloadValue;
      QVariantMap record = inner.typeId() == QMetaType::QVariantMap ? inner.toMap() : QVariantMap();
      if (foreignRecord(record)) return;
      const QVariant own = record.value(QStringLiteral("type"));
      // The record's own type is kept; only a missing or null one is filled with the event name.
      if (!own.isValid() || own.isNull()) record.insert(QStringLiteral("type"), type);
      anyChange();
      told(RealtimeChange{QString(), type, record, true});
      if (type == QLatin1String("NEW_ORDER") || type == QLatin1String("ORDER_CREATED")) newOrder(record);
      return;
    }

    const QVariant data = payload.value(QStringLiteral("data"));
    // The change may sit under "data" or directly in the payload; both forms are read the same way
    // from here on.
    const QVariantMap body = data.typeId() == QMetaType::QVariantMap ? data.toMap() : payload;
    const QString table = read::text(body.value(QStringLiteral("table")));
    const QString type = read::firstText(body, {"type", "eventType"}).toUpper();
    const QVariant recordValue = read::first(body, {"record", "new"});
    const bool recordIsObject = recordValue.typeId() == QMetaType::QVariantMap;
    // A change that carries no record object cannot be checked for its shop. It still reaches the
    // listeners, with an empty record.
    if (recordIsObject && foreignRecord(recordValue.toMap())) return;
    anyChange();
    // An empty table name marks a broadcast in RealtimeChange, so a row change without a table is
    // reported through onAnyChange alone.
    if (!table.isEmpty())
      told(RealtimeChange{table, type, recordIsObject ? recordValue.toMap() : QVariantMap(), false});
    if (table == QLatin1String("orders") && type == QLatin1String("INSERT") && recordIsObject &&
        insertIsNewOrder(recordValue.toMap())) {
      QVariantMap record = recordValue.toMap();
      // Replaces the row's own type, which insertIsNewOrder() has read by now. onChange above was
      // given the record unchanged.
      record.insert(QStringLiteral("type"), QStringLiteral("NEW_ORDER"));
      newOrder(record);
    }
  } catch (const std::exception& e) {
    qCWarning(qv::lcAlerts).noquote() << "⚠️ [Realtime] Parse message error: " + QString::fromUtf8(e.what());
  } catch (...) {
    qCWarning(qv::lcAlerts).noquote() << "⚠️ [Realtime] Parse message error: unknown";
  }
}

}  // namespace qv
