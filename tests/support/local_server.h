// qvtest::LocalServer: the local stand-in server (server/) as a child
// process, for tests that talk to it over real HTTPS and WebSocket.
//
//   qvtest::LocalServer server;            // passwords: LocalServer::Passwords defaults
//   ASSERT_TRUE(server.start());           // free loopback port, fresh data folder, demo store
//   QString token = server.login(server.ownerEmail(), server.passwords().owner);
//   auto r = server.get("/api/pos/init", token, LocalServer::demoBrandId());
//   EXPECT_EQ(r.status, 200);
//   server.stop(); server.start();         // same port and data, e.g. to cut a connection
//
// The certificates (a local CA and a server certificate) are made once per
// test program. Point the app at the server with baseUrl()/apiBase() and
// trust caFile() (the QV_CA_FILE setting). Every call blocks, running the
// event loop, and sends only to 127.0.0.1.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class QSslConfiguration;

namespace qvtest {

class LocalServer {
 public:
  // Passwords the demo store is seeded with.
  struct Passwords {
    QString owner = QStringLiteral("owner-pass-1234");
    QString cashier = QStringLiteral("cashier-pass-1234");
    QString chef = QStringLiteral("chef-pass-1234");
    QString other = QStringLiteral("other-pass-1234");  // owner of the second store
  };
  struct Reply {
    int status = 0;  // 0: no HTTP answer (connection or TLS failure)
    QByteArray body;
    QJsonObject json;                       // the body when it is a JSON object
    QString networkError;                   // Qt's error text, empty on success
    QHash<QByteArray, QByteArray> headers;  // response headers, names lower-cased
  };

  // Seeded ids and e-mails. The demo store has the owner, a cashier and a
  // chef, 5 categories, 40 products and 10 tables in two zones; the second
  // store belongs to another owner. The central catalogue holds 2,000
  // entries; seedRetailDemo() adds the demo store's 30 barcode goods.
  static QString demoBrandId();
  static QString otherBrandId();
  static QString ownerId();
  static QString cashierId();
  static QString chefId();
  static QString otherOwnerId();
  static QString ownerEmail();
  static QString cashierEmail();
  static QString chefEmail();
  static QString otherOwnerEmail();

  LocalServer();
  explicit LocalServer(Passwords passwords);
  ~LocalServer();  // stops the server; the data folder is removed
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // First call: a fresh data folder, a free port, the demo store seeded.
  // Later calls: the same port and data. True once the server answers.
  bool start();
  void stop();  // ends the process at once (committed data stays)
  // Back to the demo store as seeded, for a case that needs the server as it
  // started while its suite shares one: a restart on the same port with the
  // same keys and a fresh copy of the seeded database (uploads and mails
  // gone). Sessions end with it.
  bool resetData();
  bool isRunning() const;

  int port() const;
  QString baseUrl() const;      // "https://127.0.0.1:PORT" (presence service, hosted backend)
  QString apiBase() const;      // baseUrl() + "/api" (maker API)
  QString imageBase() const;    // baseUrl() + "/images"
  QString realtimeUrl() const;  // "wss://127.0.0.1:PORT/realtime/v1/websocket?apikey=...&vsn=1.0.0"
  QString caFile() const;       // the CA certificate to trust
  QString anonKey() const;      // the hosted backend's anonymous key
  QString dataDir() const;
  QString serverLog() const;  // what the server wrote to its log so far
  const Passwords& passwords() const;
  QSslConfiguration sslConfiguration() const;  // the default one plus the CA

  // Admin: app-version status keys (merged; null removes a key) and the
  // access-token lifetime (0 makes every new token expired at once). They
  // take effect on the running server.
  bool setAppVersion(const QJsonObject& keys);
  bool setTokenLifetime(int seconds);
  // "/register" answers with a session at once (true) or mails a code.
  bool setSignupAutoConfirm(bool on);
  // The e-mail outbox: one text file per mail. The code of the newest mail
  // to the address for "signup" or "recovery"; "" when none.
  QString outboxDir() const;
  QString lastMailedCode(const QString& email, const QString& purpose) const;
  // The next n "/pos/sync" requests are stored, then their connection is
  // cut without an answer.
  bool setSyncDropAnswers(int n);
  // "KEY=VALUE" keys merged into the demo store's configuration
  // ("admin brand-config", e.g. table_qr_mode=rotating).
  bool setBrandConfig(const QStringList& pairs);
  // "admin fault": the next n requests of method and path (a prefix when it
  // ends in "/") are answered with `status` unhandled, or, with status 0,
  // handled and then cut without an answer. n = 0 clears it.
  bool setFault(const QString& method, const QString& path, int status, int n);
  // The next n requests of method and path handled at once and answered ms
  // milliseconds later, so a later request can overtake them.
  bool setHold(const QString& method, const QString& path, int ms, int n);
  // "admin limits KEY=VALUE...": stored, and taken at the next start (a
  // restart of a running server follows here).
  bool setLimits(const QStringList& pairs);
  // "admin demo-retail": the demo store's 30 barcode goods in 3 master
  // categories (once).
  bool seedRetailDemo();
  // "admin demo-tables": five more tables in two more zones, as ./run.sh
  // shows them (once).
  bool seedDemoTables();
  // The next n "/dashboard" answers are held ms milliseconds.
  bool setDashboardHold(int n, int ms);

  // Reads the server's database (read-only), for assertions.
  QList<QVariantMap> rows(const QString& sql, const QVariantList& binds = {}) const;
  QVariant scalar(const QString& sql, const QVariantList& binds = {}) const;
  QString tableAccessToken(const QString& brandId, const QString& label) const;

  // HTTPS requests to baseUrl() + path. A token adds "Authorization: Bearer",
  // a brand id adds "x-brand-id". Redirects are not followed.
  Reply request(const QByteArray& method, const QString& path, const QByteArray& body = {}, const QString& token = {},
                const QString& brandId = {}, const QList<QPair<QByteArray, QByteArray>>& headers = {}) const;
  Reply get(const QString& path, const QString& token = {}, const QString& brandId = {}) const;
  Reply post(const QString& path, const QJsonObject& body, const QString& token = {},
             const QString& brandId = {}) const;
  // POST /api/login; the whole answer, and the access token alone.
  Reply loginReply(const QString& email, const QString& password) const;
  QString login(const QString& email, const QString& password) const;
  // A customer order on a table, as the per-table ordering page places it:
  // items are {"product_id", "quantity", "variant" ("normal", "special",
  // "jumbo"), "note"}. Announced on the realtime socket.
  Reply customerOrder(const QString& tableAccessToken, const QJsonArray& items) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace qvtest
