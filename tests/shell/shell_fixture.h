// Shared pieces of the shell tests: a small HTTP server on 127.0.0.1 that
// answers "/api/app-version", "/api/profile", "/api/auth/logout" and picture
// paths as a test sets them (answers may be held back to model a slow
// server), and shell services over an in-memory session.
#pragma once

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "shell/quorvane_app.h"
#include "session/shell_services.h"
#include "account/permission_route_helper.h"
#include "shell/system_status_service.h"
#include "shell/startup_gate.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "core/clock.h"

namespace shelltest {

// With the defaults this is a 200 with an empty body, sent as soon as the request's header block
// is complete.
struct Answer {
  int status = 200;
  QByteArray body;
  bool hold = false;  // never answered until release()
};

// Answers each request by its path alone, ignoring the method and the query string. It has no
// thread of its own: requests are read and answered only while the test processes events, so a
// blocking wait without events would never see a reply.
class StubServer : public QObject {
 public:
  StubServer() {
    // Port 0 lets the system pick a free port, so base() and origin() have a usable address only
    // after this call.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
        // A socket deletes itself once its connection ends. That can happen while its request is
        // still held, hence the QPointer entries in held_.
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(server_.serverPort()); }
  QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
  void set(const QString& path, Answer a) { answers_[path] = a; }
  void setJson(const QString& path, const QVariantMap& body, int status = 200) {
    answers_[path] = {status, QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact), false};
  }
  // Sends every held answer of the path.
  void release(const QString& path) {
    // The answer is looked up now, not when the request came, so a set() made in between decides
    // what the held requests receive. The stored answer keeps its hold flag: later requests for
    // the path are held again and need another release().
    Answer a = answers_.value(path);
    a.hold = false;
    for (const QPointer<QTcpSocket>& s : held_.take(path))
      if (s) reply(s, a);
  }
  // Counts requests whose headers have arrived in full, held and 404 ones included, so a test can
  // wait for a request that has had no answer yet.
  int hits(const QString& path) const { return hits_.value(path); }
  // Held requests of the path whose client still keeps the connection open.
  int openHeld(const QString& path) const {
    int n = 0;
    for (const QPointer<QTcpSocket>& s : held_.value(path))
      if (s && s->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
  }
  // Looks at the latest request of the path only. An empty result means an absent header, an empty
  // one, or a path that was never requested.
  QByteArray lastHeader(const QString& path, const QByteArray& name) const {
    return headers_.value(path).value(name.toLower());
  }

 private:
  void onData(QTcpSocket* s) {
    // The header block may come in several pieces, so the bytes are collected per socket until the
    // blank line that ends it has arrived.
    buffers_[s] += s->readAll();
    const QByteArray& buf = buffers_[s];
    const int end = buf.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // "GET /api/profile?x=1 HTTP/1.1" gives "/api/profile". value() yields an empty string where a
    // malformed line has too few parts, instead of reading out of range.
    const QString path = QString::fromUtf8(first.value(1)).section('?', 0, 0);
    QHash<QByteArray, QByteArray> hdrs;
    for (int i = 1; i < lines.size(); ++i) {
      const int c = lines[i].indexOf(':');
      if (c > 0) hdrs.insert(lines[i].left(c).trimmed().toLower(), lines[i].mid(c + 1).trimmed());
    }
    // buf refers to this entry and must not be used below this line; the path and the headers are
    // copies.
    buffers_.remove(s);
    hits_[path]++;
    headers_[path] = hdrs;
    if (!answers_.contains(path)) {
      reply(s, {404, "{}", false});
      return;
    }
    const Answer a = answers_.value(path);
    if (a.hold)
      held_[path] << s;
    else
      reply(s, a);
  }
  void reply(QTcpSocket* s, const Answer& a) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: application/json\r\n" +
                     "Connection: close\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n" + a.body;
    s->write(out);
    // Closes only after the bytes written above have gone out, which fits the "Connection: close"
    // header: one request per connection.
    s->disconnectFromHost();
  }
  QTcpServer server_;
  QHash<QString, Answer> answers_;
  QHash<QString, QList<QPointer<QTcpSocket>>> held_;
  QHash<QTcpSocket*, QByteArray> buffers_;
  QHash<QString, int> hits_;
  QHash<QString, QHash<QByteArray, QByteArray>> headers_;
};

// Shell services over an in-memory session and preference map.
class TestServices : public qv::ShellServices {
 public:
  QVariantMap prefs;
  QString token;
  QString brandId;
  QString userId;
  QString apiBase;
  qint64 sessionReadDelayMs = 0;  // on the fake clock
  // Cleared just before the throw, so the next attempt at the same read succeeds. throwAlways is
  // tested first and wins when both are set.
  bool throwFormatOnce = false;
  bool throwAlways = false;
  int resets = 0, clearAlls = 0, syncStarts = 0, syncStops = 0, autoPrintStarts = 0, autoPrintStops = 0,
      keepAliveStarts = 0, presenceStarts = 0;
  QStringList frameworkErrors, appErrors;

  QCoro::Task<> forceResetPreferences() override {
    ++resets;
    prefs.clear();
    co_return;
  }
  QCoro::Task<qv::StartupSessionState> getStartupSessionState() override {
    // Waits on the fake clock, so the read stays pending until the test calls advance().
    if (sessionReadDelayMs > 0) co_await qv::sleepFor(sessionReadDelayMs);
    if (throwAlways) throw std::runtime_error("disk on fire");
    if (throwFormatOnce) {
      throwFormatOnce = false;
      throw qv::FormatError("FormatException: Unexpected character");
    }
    qv::StartupSessionState st;
    st.sessionKnown = prefs.value("startup_session_known").toBool();
    st.signedIn = prefs.value("startup_signed_in").toBool();
    st.brandId = prefs.value("startup_brand_id").toString();
    // Without a brand there is nothing to set up, so the state counts as completed. For brand "b1"
    // the key is "initial_store_setup_completed_b1", and a missing key reads as false.
    st.initialSetupCompleted =
        st.brandId.isEmpty() || prefs.value("initial_store_setup_completed_" + st.brandId).toBool();
    co_return st;
  }
  QCoro::Task<> cacheStartupSession(QString b, bool signedIn) override {
    prefs["startup_session_known"] = true;
    prefs["startup_signed_in"] = signedIn;
    // An empty brand leaves the one cached earlier in place; only clearAll() and a reset remove
    // it.
    if (!b.isEmpty()) prefs["startup_brand_id"] = b;
    co_return;
  }
  // Copies: the compiler would move a member named in co_return.
  QCoro::Task<QString> getToken() override { co_return QString(token); }
  QCoro::Task<QString> getStoredAccessToken() override { co_return QString(token); }
  QCoro::Task<QString> getBrandId() override { co_return QString(brandId); }
  QCoro::Task<QString> getUserId() override { co_return QString(userId); }
  QCoro::Task<bool> isOnboardingCompleted(QString b) override {
    co_return b.isEmpty() || prefs.value("initial_store_setup_completed_" + b).toBool();
  }
  QCoro::Task<> setOnboardingCompleted(QString b, bool done) override {
    if (!b.isEmpty()) prefs["initial_store_setup_completed_" + b] = done;
    co_return;
  }
  QCoro::Task<> clearAll() override {
    ++clearAlls;
    token.clear();
    brandId.clear();
    userId.clear();
    // The session stays known, but as signed out. Set-up flags and other preferences survive,
    // unlike in forceResetPreferences().
    prefs["startup_session_known"] = true;
    prefs["startup_signed_in"] = false;
    prefs.remove("startup_brand_id");
    co_return;
  }
  QCoro::Task<QVariant> preference(QString key) override { co_return prefs.value(key); }
  QCoro::Task<> setPreference(QString key, QVariant v) override {
    prefs[key] = v;
    co_return;
  }
  QCoro::Task<> removePreferences(QStringList keys) override {
    for (const QString& k : keys) prefs.remove(k);
    co_return;
  }
  QCoro::Task<QStringList> preferenceKeys() override { co_return prefs.keys(); }
  QString apiBaseUrl() override { return apiBase; }
  void logFrameworkError(const QString& d) override { frameworkErrors << d; }
  void logAppError(const QString& e, const QString&) override { appErrors << e; }
  void autoPrintStart(const QString&) override { ++autoPrintStarts; }
  void autoPrintStop() override { ++autoPrintStops; }
  // Counted, not started: the real keep-alive would leave its timer on the
  // test clock for the next case.
  void printerKeepAliveStart(const QString&) override { ++keepAliveStarts; }
  void presenceStart(const QString&) override { ++presenceStarts; }
  void startGlobalAutoSync() override { ++syncStarts; }
  void stopGlobalAutoSync() override { ++syncStops; }
};

// Installs the services, a fake clock and a fresh server for one test.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::installProgramHooks();  // as the program's entry does
    // Possible here because the server already listens from its constructor.
    services.apiBase = server.base();
    qv::setShellServices(&services);
    // This state is shared by the whole process, so without the resets the outcome of one test
    // would leak into the next.
    qv::SystemStatusService::instance().resetForTests();
    qv::StartupBootstrapper::resetBackgroundServices();
    qv::CurrentAccess::clear();
  }
  void TearDown() override {
    // The services are a member of the fixture and die after this method, so the global pointer
    // has to be dropped first.
    qv::setShellServices(nullptr);
    qv::CurrentAccess::clear();
  }
  // Advances the fake clock in small steps while real I/O gets its turn.
  void advance(qint64 ms, qint64 step = 50) { pump.advance(ms, step); }
  // Fills the cached start-up state only. The token and the user id stay empty unless the test
  // sets them.
  void signedInCache(const QString& brand, bool setupDone = true) {
    services.prefs["startup_session_known"] = true;
    services.prefs["startup_signed_in"] = true;
    services.prefs["startup_brand_id"] = brand;
    services.prefs["initial_store_setup_completed_" + brand] = setupDone;
  }

  // Must stay ahead of scope and pump, which are built from it. Members are destroyed in reverse
  // order, so the clock also outlives them, the server and the services.
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  qvtest::ClockPump pump{clock};
  StubServer server;
  TestServices services;
};

inline QVariantMap versionAnswer(const QVariantMap& settings) { return {{"success", true}, {"settings", settings}}; }

}  // namespace shelltest
