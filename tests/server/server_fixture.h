// One local server per test, started fresh with the demo store.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

#include "support/local_server.h"

// The server is a member of the fixture, and GoogleTest builds a new fixture for each test, so
// neither data nor tokens pass from one test to the next. The helpers go two ways: requests over
// HTTP as the owner, and direct reads of the database to check what was stored.
class ServerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test talks to a server that
  // did not start. The log is printed with the failure.
  void SetUp() override { ASSERT_TRUE(server.start()) << server.serverLog().toStdString(); }

  static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

  // Logs in on the first call and keeps the token, so a test that never needs the owner makes no
  // login. A failed login that leaves the token empty is tried again at the next call.
  QString ownerToken() {
    if (owner.isEmpty()) owner = server.login(server.ownerEmail(), server.passwords().owner);
    return owner;
  }
  // The brand here goes only into the request's header. The payload carries its own, which lets a
  // test make the two differ.
  qvtest::LocalServer::Reply sync(const QJsonObject& payload,
                                  const QString& brand = qvtest::LocalServer::demoBrandId()) {
    return server.post("/api/pos/sync", payload, ownerToken(), brand);
  }
  qlonglong count(const QString& sql, const QVariantList& binds = {}) const {
    return server.scalar(sql, binds).toLongLong();
  }
  // Sorting by name keeps an index on the same product within a test. An index past the end gives
  // an empty string, not a crash, because value() falls back to an empty row.
  QString productId(int index = 0) const {
    return server.rows("SELECT id FROM products WHERE brand_id = ? ORDER BY name", {qvtest::LocalServer::demoBrandId()})
        .value(index)
        .value("id")
        .toString();
  }
  // Labels are looked up within the demo store only.
  QString tableId(const QString& label) const {
    return server
        .scalar("SELECT id FROM tables WHERE brand_id = ? AND label = ?", {qvtest::LocalServer::demoBrandId(), label})
        .toString();
  }

  // Stores "KEY=VALUE" limits ("admin limits") and restarts the server so
  // it reads them (same port and data).
  bool setLimits(const QStringList& pairs) {
    // The kept token is dropped, so the next ownerToken() logs in anew at the restarted server.
    owner.clear();
    return server.setLimits(pairs);
  }
  // The running server's process id ("" when not found).
  QString serverPid() const {
    // This reads Linux's /proc, where each process has a directory. Directories that have no
    // cmdline file are passed over when the open fails.
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile cmd("/proc/" + pid + "/cmdline");
      if (!cmd.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = cmd.readAll();
      // The data directory tells this test's server from those of tests running beside it, and the
      // option must be there too, so that another process that merely names the directory is not
      // taken.
      if (line.contains(server.dataDir().toUtf8()) && line.contains("--cert-dir")) return pid;
    }
    return {};
  }
  // The resident memory of the running server, in KiB (0 when not found).
  qint64 serverRssKiB() const {
    const QString pid = serverPid();
    if (pid.isEmpty()) return 0;
    QFile status("/proc/" + pid + "/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    // The line reads like "VmRSS:   12345 kB". Cutting the six characters of the label, trimming,
    // and taking the part before the next space leaves 12345.
    for (const QByteArray& l : status.readAll().split('\n'))
      if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
  }
  // The file descriptors the running server holds open (-1 when not found).
  int serverOpenFiles() const {
    const QString pid = serverPid();
    // The entries are links, many of them to sockets and pipes, which QDir lists only with the
    // System flag. Without it the count would miss open connections.
    return pid.isEmpty() ? -1
                         : int(QDir("/proc/" + pid + "/fd")
                                   .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                                   .size());
  }

  qvtest::LocalServer server;
  // The owner's access token, empty until ownerToken() first needs it.
  QString owner;
};

// The "/pos/sync" payload forms as the app's queue writes them.
namespace forms {

// The line always carries one topping priced at 10. The price argument is stored as given, with
// the topping not added.
inline QJsonObject item(const QString& id, const QString& orderId, const QString& productId, int qty, double price) {
  return {{"id", id},
          {"order_id", orderId},
          {"product_id", productId},
          {"product_name", "ลาเต้"},
          {"quantity", qty},
          {"price", price},
          {"status", "served"},
          {"updated_at", "2026-01-05T03:00:00Z"},
          {"toppings_snapshot", QJsonArray{QJsonObject{{"name", "ช็อตพิเศษ"}, {"price", 10}, {"group_name", "เพิ่มเติม"}}}}};
}

// Builds a payment as three parts that must agree: the order, its lines and the payment record,
// tied by orderId and payId. An empty tableId makes it a walk-in, any other a table bill that is
// always labelled "A1".
inline QJsonObject payment(const QString& brand, const QString& orderId, const QString& payId, const QJsonArray& items,
                           const QJsonArray& sources = {}, const QString& tableId = {}) {
  // The total is the sum of price times quantity and goes into both the order and the payment.
  // With no lines it is 0, which the scoping tests use.
  double total = 0;
  for (const auto& i : items)
    total += i.toObject().value("price").toDouble() * i.toObject().value("quantity").toDouble();
  QJsonObject order{{"id", orderId},
                    {"brand_id", brand},
                    {"table_label", tableId.isEmpty() ? "Walk-in" : "A1"},
                    {"payment_id", payId},
                    {"status", "paid"},
                    {"total_price", total},
                    {"type", tableId.isEmpty() ? "walk_in" : "table"},
                    {"channel", "pos"},
                    {"created_at", "2026-01-05T03:00:00Z"},
                    {"updated_at", "2026-01-05T03:05:00Z"}};
  // A walk-in order leaves table_id out altogether instead of sending it empty.
  if (!tableId.isEmpty()) order.insert("table_id", tableId);
  return {{"newOrderData", order},
          {"itemsToSave", items},
          {"paiOrderData", QJsonObject{{"id", payId},
                                       {"order_id", orderId},
                                       {"brand_id", brand},
                                       {"total_amount", total},
                                       {"payment_method", "CASH"},
                                       {"vat_snapshot", "{\"mode\":\"none\"}"},
                                       {"received_amount", 500},
                                       {"created_at", "2026-01-05T03:05:00Z"}}},
          {"syncPayload", QJsonObject{{"brandId", brand}, {"source_order_ids", sources}, {"cartItems", QJsonArray{}}}}};
}

// Parks a table's bill as "pending", with no payment part. The label "A1" and the total 110 are
// fixed and do not follow tableId or the items, so tests must expect these values back.
inline QJsonObject saveTableOrder(const QString& brand, const QString& orderId, const QString& tableId,
                                  const QJsonArray& items) {
  return {{"action", "save_table_order"},
          {"fcm_token", QJsonValue::Null},
          {"orderData", QJsonObject{{"id", orderId},
                                    {"brand_id", brand},
                                    {"table_id", tableId},
                                    {"table_label", "A1"},
                                    {"channel", "pos"},
                                    {"status", "pending"},
                                    {"total_price", 110},
                                    {"type", "table"},
                                    {"created_at", "2026-01-05T03:00:00Z"},
                                    {"updated_at", "2026-01-05T03:00:00Z"}}},
          {"itemsToSave", items}};
}

}  // namespace forms
