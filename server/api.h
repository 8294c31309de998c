// The paths the program calls: the maker API under "/api", the presence
// service's "/heartbeat", the hosted backend's user endpoint and public image
// store, the image host, and the customer self-ordering stand-in. One route
// table (api.cpp) maps method and path to a handler; the handlers live in a
// file per resource: session_api, account_api, status_api, settings_api,
// pos_api, sync_api, orders_api, images_api.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "http_server.h"

namespace qvs {

class Store;
class Realtime;

class Api {
 public:
  Api(Store& store, Realtime& realtime) : store_(store), realtime_(realtime) {}

  HttpResponse handle(const HttpRequest& req);
  // Whether an access token is valid and its user belongs to the store.
  bool tokenAllowsBrand(const QString& token, const QString& brandId);
  // Whether an upgrade request carries the backend's anonymous key.
  bool validApiKey(const QString& key) const;

  struct User {
    QString id, email, sessionId;
  };
  struct Event {
    QString brand, table, type;
    QJsonObject record, old;
    QString broadcastEvent;  // non-empty: a broadcast instead of a change
  };

 private:
  enum Method { kGet = 1, kPost = 2 };
  struct Route {
    int methods;   // Method bits
    QString path;  // exact, or a prefix when it ends in "/"
    HttpResponse (Api::*handler)(const HttpRequest&);
  };
  static constexpr char kPublicImagePrefix[] = "/storage/v1/object/public/images/";
  static constexpr char kImageHostPrefix[] = "/images/";
  static const QList<Route>& routes();
  HttpResponse route(const HttpRequest& req);

  // Sessions and the hosted backend's sign-in (session_api.cpp).
  HttpResponse login(const HttpRequest& req);
  HttpResponse refresh(const HttpRequest& req);
  HttpResponse logout(const HttpRequest& req);
  HttpResponse profile(const HttpRequest& req);
  HttpResponse backendUser(const HttpRequest& req);
  HttpResponse authorize(const HttpRequest& req);
  QJsonObject issueSession(const QString& userId, const QString& sessionId);
  // Sign-up, one-time codes, recovery and the first shop (account_api.cpp).
  HttpResponse registerUser(const HttpRequest& req);
  HttpResponse verifyOtp(const HttpRequest& req);
  HttpResponse resendOtp(const HttpRequest& req);
  HttpResponse recovery(const HttpRequest& req);
  HttpResponse updatePassword(const HttpRequest& req);
  HttpResponse setupProfile(const HttpRequest& req);
  HttpResponse setupBrand(const HttpRequest& req);
  // Makes a code for the address, stores its hash and writes the mail to the
  // outbox folder.
  void mailCode(const QString& email, const QString& purpose);

  // Status, error logs, presence, push tokens (status_api.cpp).
  HttpResponse appVersion(const HttpRequest& req);
  HttpResponse logError(const HttpRequest& req);
  HttpResponse heartbeat(const HttpRequest& req);
  HttpResponse updateFcm(const HttpRequest& req);
  // The store record (settings_api.cpp).
  HttpResponse settings(const HttpRequest& req);
  // POS start data and bill checks (pos_api.cpp).
  HttpResponse posInit(const HttpRequest& req);
  HttpResponse checkOrderStatus(const HttpRequest& req);
  // Pictures (images_api.cpp).
  HttpResponse publicImage(const HttpRequest& req);
  HttpResponse hostImage(const HttpRequest& req);
  HttpResponse image(const QString& relPath);

  // Identity and store scope of a request (api.cpp).
  User requireUser(const HttpRequest& req);
  QString scopeBrand(const HttpRequest& req, const User& user, const QStringList& bodyBrands, bool required);
  bool isMember(const QString& userId, const QString& brandId);
  QString roleIn(const QString& userId, const QString& brandId);

  // "/pos/sync" and its forms (sync_api.cpp).
  HttpResponse posSync(const HttpRequest& req);
  void syncPayment(const QString& brand, const QJsonObject& p, bool& duplicate);
  void syncCancelOrder(const QString& brand, const QJsonObject& p, bool& duplicate);
  void syncSaveTableOrder(const QString& brand, const QJsonObject& p);
  void syncCancelOrderItem(const QString& brand, const QJsonObject& p, bool& duplicate);

  // Order rows, their events, and customer orders (orders_api.cpp).
  HttpResponse customerOrder(const HttpRequest& req);
  QString upsertOrder(const QString& brand, const QJsonObject& o);
  QString upsertItem(const QString& brand, const QString& orderId, const QJsonObject& item);
  void releaseTableIfFree(const QString& brand, const QString& tableId);
  void setTableStatus(const QString& brand, const QString& tableId, const QString& status);
  void recomputeOrderTotal(const QString& brand, const QString& orderId);
  QJsonObject orderJson(const QString& id);
  QJsonObject itemJson(const QString& id);
  void emitOrder(const QString& brand, const QString& id, const QString& type);
  void emitItem(const QString& brand, const QString& id, const QString& type);

  Store& store_;
  Realtime& realtime_;
  QList<Event> pending_;  // published after the request's transaction commits
};

}  // namespace qvs
