// The hosted backend's realtime socket: the Phoenix channel protocol 1.0.0
// ("topic", "event", "payload", "ref"). A store's row changes and broadcasts
// go to channels joined for that store ("realtime:brand-<store id>"); the
// unfiltered "realtime:public:orders" channel also gets every store's
// "orders" and "order_items" changes.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <functional>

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

  void accept(QTcpSocket* socket);  // an upgrade request, still unread
  // The largest frame and message a client may send; a larger one closes
  // its socket (close code 1009) before it is read into memory.
  void setMaxMessageBytes(qint64 bytes) { maxMessage_ = bytes; }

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
  };

  void onMessage(QWebSocket* ws, const QString& text);
  void sendTo(QWebSocket* ws, const QJsonObject& msg);

  QWebSocketServer* server_;
  TokenCheck check_;
  QHash<QWebSocket*, Client> clients_;
  int nextChangeId_ = 1;
  qint64 maxMessage_ = 64 * 1024;
};

}  // namespace qvs
