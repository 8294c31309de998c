/*
 * Speaks the Phoenix-style channel protocol over WebSocket, so that clients can join topics and
 * receive table changes and broadcasts for a brand. The HTTP server's sockets enter through
 * accept, which counts them per address and hands them to the WebSocket server; once upgraded,
 * each becomes an entry in clients_ holding its joins. onMessage edits those joins, while
 * publishChange and broadcast read them to choose receivers. Outgoing messages go through sendTo,
 * which also drops clients that stop reading.
 */
#include "realtime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cstdio>

#include "http_server.h"
#include "store.h"

namespace qvs {

namespace {
// Change subscriptions one join may ask for (the program asks for three).
constexpr qsizetype kMaxChangesPerJoin = 32;
}  // namespace

Realtime::Realtime(TokenCheck check, QObject* parent)
    : QObject(parent),
      // TLS is already terminated by the HTTP server's socket.
      server_(new QWebSocketServer(QStringLiteral("quorvane-realtime"), QWebSocketServer::NonSecureMode, this)),
      check_(std::move(check)) {
  connect(server_, &QWebSocketServer::newConnection, this, [this] {
    while (server_->hasPendingConnections()) {
      QWebSocket* ws = server_->nextPendingConnection();
      // Frame and message get the same limit, so splitting a message into frames does not raise
      // what a client may make the server buffer.
      ws->setMaxAllowedIncomingFrameSize(quint64(limits_.wsMaxMessageBytes));
      ws->setMaxAllowedIncomingMessageSize(quint64(limits_.wsMaxMessageBytes));
      Client client;
      // The connection it was upgraded from: the one with its peer's port.
      for (auto it = sockets_.constBegin(); it != sockets_.constEnd(); ++it) {
        auto* tcp = static_cast<QTcpSocket*>(it.key());
        // Address and port are compared together, since several clients can share one address. The
        // TCP socket is kept because sendTo measures the unsent backlog on it.
        if (tcp->peerPort() == ws->peerPort() && tcp->peerAddress() == ws->peerAddress()) client.tcp = tcp;
      }
      // The entry has to exist before messages are handled, because onMessage ignores a socket it
      // cannot find in clients_.
      clients_.insert(ws, client);
      connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString& t) { onMessage(ws, t); });
      connect(ws, &QWebSocket::disconnected, this, [this, ws] {
        clients_.remove(ws);
        // Deletion is deferred because this runs inside a signal of the same socket.
        ws->deleteLater();
      });
    }
  });
}

Realtime::~Realtime() = default;

// Only answers the question and reserves nothing; accept does not test the limit itself, so this
// has to be asked before it. With a limit of 5, an address holding 4 sockets has room and one
// holding 5 does not. An unknown address counts as 0.
bool Realtime::hasRoomFor(const QHostAddress& peer) const {
  return perAddress_.value(clientAddress(peer)) < limits_.wsMaxSocketsPerAddress;
}

void Realtime::accept(QTcpSocket* socket) {
  const QString address = clientAddress(socket->peerAddress());
  // Recorded before the handover, since the newConnection handler searches sockets_ for the
  // matching connection. The address is stored as text so that release need not ask a socket that
  // may be half destroyed.
  sockets_.insert(socket, address);
  ++perAddress_[address];
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] { release(socket); });
  // Covers a socket deleted without having signalled a disconnect. When both signals arrive, the
  // second release finds no entry and does nothing.
  connect(socket, &QObject::destroyed, this, [this](QObject* gone) { release(gone); });
  server_->handleConnection(socket);
}

// Gives back the place taken in accept, once per socket. The pointer serves only as a lookup key:
// when called from destroyed, the QTcpSocket part no longer exists and must not be used.
void Realtime::release(QObject* socket) {
  const auto it = sockets_.find(socket);
  if (it == sockets_.end()) return;
  const auto count = perAddress_.find(*it);
  // Going from 2 to 1 keeps the entry; going from 1 to 0 erases it, so perAddress_ does not grow
  // with addresses that have left.
  if (count != perAddress_.end() && --*count <= 0) perAddress_.erase(count);
  sockets_.erase(it);
}

// "realtime:brand-42" gives "42"; a topic without the prefix gives an empty string, which callers
// treat as no brand.
QString Realtime::brandOfTopic(const QString& topic) {
  static const QString prefix = QStringLiteral("realtime:brand-");
  return topic.startsWith(prefix) ? topic.mid(prefix.size()) : QString();
}

void Realtime::sendTo(QWebSocket* ws, const QJsonObject& msg) {
  const auto it = clients_.find(ws);
  if (it == clients_.end() || it->dropped) return;
  ws->sendTextMessage(QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact)));
  QTcpSocket* tcp = it->tcp;
  if (!tcp) return;
  qint64 unsent = tcp->bytesToWrite();
  // On a TLS socket bytesToWrite covers only data not yet encrypted, so the encrypted bytes still
  // waiting are added to get the whole backlog.
  if (auto* ssl = qobject_cast<QSslSocket*>(tcp)) unsent += ssl->encryptedBytesToWrite();
  if (unsent <= limits_.wsMaxUnsentBytes) return;
  // A client that takes nothing would have the server keep every message
  // for it: it is closed instead, and reconnects when it reads again.
  it->dropped = true;
  std::fprintf(stderr, "[server] realtime %s takes no messages, closed\n",
               logText(ws->peerAddress().toString()).constData());
  // Not now: the caller may be walking the clients this removes.
  QMetaObject::invokeMethod(
      ws, [ws] { ws->abort(); }, Qt::QueuedConnection);
}

void Realtime::onMessage(QWebSocket* ws, const QString& text) {
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isObject()) return;
  const QJsonObject msg = doc.object();
  const QString topic = msg.value("topic").toString();
  const QString event = msg.value("event").toString();
  const QJsonValue ref = msg.value("ref");
  const auto reply = [&](const QString& status, const QJsonObject& response) {
    QJsonObject out{{"topic", topic},
                    {"event", "phx_reply"},
                    {"payload", QJsonObject{{"status", status}, {"response", response}}},
                    {"ref", ref}};
    // join_ref is echoed only if the client sent one, while ref is always returned so the client
    // can match the reply to its request.
    if (msg.contains("join_ref")) out.insert("join_ref", msg.value("join_ref"));
    sendTo(ws, out);
  };
  // This iterator stays valid through the replies below, because sendTo never removes a client
  // directly but queues the abort.
  auto cit = clients_.find(ws);
  if (cit == clients_.end() || cit->dropped) return;

  if (topic == QLatin1String("phoenix")) {
    if (event == QLatin1String("heartbeat")) reply(QStringLiteral("ok"), {});
    return;
  }
  if (event == QLatin1String("phx_join")) {
    const QJsonObject payload = msg.value("payload").toObject();
    const QJsonArray wanted = payload.value("config").toObject().value("postgres_changes").toArray();
    // Joining a topic again is allowed even at the limit, as it replaces the existing join instead
    // of adding one.
    if (!cit->joins.contains(topic) && cit->joins.size() >= limits_.wsMaxJoins) {
      reply(QStringLiteral("error"), QJsonObject{{"reason", "too many channels"}});
      return;
    }
    if (wanted.size() > kMaxChangesPerJoin) {
      reply(QStringLiteral("error"), QJsonObject{{"reason", "too many changes"}});
      return;
    }
    const QString brand = brandOfTopic(topic);
    const QString token = payload.value("access_token").toString();
    // A token that is sent must pass the check for the brand in the topic. A topic without a
    // brand, such as "realtime:public:orders", gives nothing to check it against, so a token there
    // is refused.
    if (!token.isEmpty() && (brand.isEmpty() || !check_ || !check_(token, brand))) {
      reply(QStringLiteral("error"), QJsonObject{{"reason", "unauthorized"}});
      return;
    }
    Join join;
    join.joinRef = ref.toString();
    QJsonArray accepted;
    for (const QJsonValue& w : wanted) {
      const QJsonObject o = w.toObject();
      // Ids come from one counter shared by all clients; publishChange sends them back so the
      // client knows which of its subscriptions matched. Event and schema are only echoed in the
      // reply and not stored, so they do not narrow what is delivered.
      Change c{nextChangeId_++, o.value("table").toString(QStringLiteral("*")), o.value("filter").toString()};
      join.changes.append(c);
      QJsonObject a{{"id", c.id},
                    {"event", o.value("event").toString(QStringLiteral("*"))},
                    {"schema", o.value("schema").toString(QStringLiteral("public"))},
                    {"table", c.table}};
      if (!c.filter.isEmpty()) a.insert("filter", c.filter);
      accepted.append(a);
    }
    cit->joins.insert(topic, join);
    reply(QStringLiteral("ok"), QJsonObject{{"postgres_changes", accepted}});
    // Sent after the join reply. The channel is the topic after its first colon:
    // "realtime:brand-42" gives "brand-42", and a topic without a colon is used whole, since
    // indexOf returns -1.
    sendTo(ws, QJsonObject{{"topic", topic},
                           {"event", "system"},
                           {"payload", QJsonObject{{"channel", topic.mid(topic.indexOf(':') + 1)},
                                                   {"extension", "postgres_changes"},
                                                   {"message", "Subscribed to PostgreSQL"},
                                                   {"status", "ok"}}},
                           {"ref", QJsonValue::Null}});
    return;
  }
  if (!cit->joins.contains(topic)) {
    reply(QStringLiteral("error"), QJsonObject{{"reason", "unmatched topic"}});
    return;
  }
  if (event == QLatin1String("phx_leave")) {
    cit->joins.remove(topic);
    reply(QStringLiteral("ok"), {});
    return;
  }
  if (event == QLatin1String("access_token")) {
    reply(QStringLiteral("ok"), {});
    return;
  }
  reply(QStringLiteral("ok"), {});
}

// Sends one row change to each joined client with a matching subscription. A client joined to both
// the store's topic and the public orders topic can get the change twice, once under each topic.
void Realtime::publishChange(const QString& brandId, const QString& table, const QString& type,
                             const QJsonObject& record, const QJsonObject& oldRecord) {
  if (brandId.isEmpty()) return;
  const QString topic = QStringLiteral("realtime:brand-") + brandId;
  // Besides the store's own channel, the unfiltered public channel of the
  // orders tables carries the changes of every store, as the hosted backend
  // does; its listeners tell the stores apart by "brand_id".
  static const QString publicOrders = QStringLiteral("realtime:public:orders");
  const bool publicTable = table == QLatin1String("orders") || table == QLatin1String("order_items");
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    for (const QString& t : {topic, publicOrders}) {
      if (t == publicOrders && !publicTable) continue;
      const auto j = it->joins.constFind(t);
      if (j == it->joins.constEnd()) continue;
      QJsonArray ids;
      for (const Change& c : j->changes) {
        if (c.table != QLatin1String("*") && c.table != table) continue;
        // The prefix is 12 characters long, so "brand_id=eq.7" leaves "7" to compare with brandId.
        // Filters of another form are not evaluated here.
        if (c.filter.startsWith(QLatin1String("brand_id=eq.")) && c.filter.mid(12) != brandId) continue;
        // On the public topic only subscriptions without a filter count, even if the filter names
        // this very brand.
        if (t == publicOrders && !c.filter.isEmpty()) continue;
        ids.append(c.id);
      }
      // A join with no matching subscription gets no message; several matches share one message
      // that lists all their ids.
      if (ids.isEmpty()) continue;
      QJsonObject data{{"schema", "public"},
                       {"table", table},
                       {"type", type},
                       {"commit_timestamp", nowIso()},
                       {"errors", QJsonValue::Null}};
      // Anyone holding the public anonymous key can join a store's channel, so
      // the table tokens that let a customer order are never sent on it.
      QJsonObject rec = record;
      rec.remove(QStringLiteral("access_token"));
      rec.remove(QStringLiteral("table_access_token"));
      // A delete carries no new row, only the old one if the caller supplied it.
      if (type != QLatin1String("DELETE")) data.insert("record", rec);
      if (!oldRecord.isEmpty()) data.insert("old_record", oldRecord);
      sendTo(it.key(), QJsonObject{{"topic", t},
                                   {"event", "postgres_changes"},
                                   {"payload", QJsonObject{{"ids", ids}, {"data", data}}},
                                   {"ref", QJsonValue::Null}});
    }
  }
}

// Unlike publishChange, this needs no table subscription: having joined the brand's topic is
// enough. The event name and payload are nested inside an outer "broadcast" event.
void Realtime::broadcast(const QString& brandId, const QString& event, const QJsonObject& payload) {
  if (brandId.isEmpty()) return;
  const QString topic = QStringLiteral("realtime:brand-") + brandId;
  QJsonObject body = payload;
  body.remove(QStringLiteral("table_access_token"));
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (!it->joins.contains(topic)) continue;
    sendTo(it.key(), QJsonObject{{"topic", topic},
                                 {"event", "broadcast"},
                                 {"payload", QJsonObject{{"type", "broadcast"}, {"event", event}, {"payload", body}}},
                                 {"ref", QJsonValue::Null}});
  }
}

}  // namespace qvs
