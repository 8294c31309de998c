// The hosted backend's realtime socket: the Phoenix channel protocol 1.0.0
// ("topic", "event", "payload", "ref"). A store's row changes and broadcasts
// go to channels joined for that store ("realtime:brand-<store id>"); the
// unfiltered "realtime:public:orders" channel also gets every store's
// "orders" and "order_items" changes.
//
// What one client may cost is bounded (Limits): the size of what it sends,
// the channels one socket joins (and the changes one join asks for), the
// sockets open from one address, and what it leaves unread: a socket whose
// unsent messages pass the cap is closed instead of being buffered for.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "server_limits.h"

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace qvs {

class Realtime : public QObject {
  Q_OBJECT
 public:
  // Checks an access token given in a join against the store of the topic.
  using TokenCheck = std::function<bool(const QString& token, const QString& brandId)>;

  explicit Realtime(TokenCheck check, QObject* parent = nullptr);
  ~Realtime() override;

  // Whether one more socket may open from the address.
  bool hasRoomFor(const QHostAddress& peer) const;
  void accept(QTcpSocket* socket);  // an upgrade request, still unread
  // The largest frame and message a client may send (a larger one closes
  // its socket, close code 1009, before it is read into memory), channels
  // per socket, sockets per address, and unsent bytes per socket.
  void setLimits(const Limits& limits) { limits_ = limits; }

  // A postgres change of a store's row ("INSERT", "UPDATE", "DELETE").
  void publishChange(const QString& brandId, const QString& table, const QString& type, const QJsonObject& record,
                     const QJsonObject& oldRecord = {});
  void broadcast(const QString& brandId, const QString& event, const QJsonObject& payload);

  static QString brandOfTopic(const QString& topic);  // empty unless "realtime:brand-<id>"

 private:
  struct Change {
    int id;
    QString table;   // "*" for all
    QString filter;  // "" or "brand_id=eq.<id>"
  };
  struct Join {
    QString joinRef;
    QList<Change> changes;
  };
  struct Client {
    QHash<QString, Join> joins;  // by topic
    QPointer<QTcpSocket> tcp;    // the connection under it, for what is still unsent
    bool dropped = false;        // closed for taking nothing; sent no more
  };

  void onMessage(QWebSocket* ws, const QString& text);
  void sendTo(QWebSocket* ws, const QJsonObject& msg);
  void release(QObject* socket);  // a connection gone: its address has room again

  QWebSocketServer* server_;
  TokenCheck check_;
  Limits limits_;
  QHash<QWebSocket*, Client> clients_;
  QHash<QObject*, QString> sockets_;  // connections handed over, by address
  QHash<QString, int> perAddress_;
  int nextChangeId_ = 1;
};

}  // namespace qvs
