/*
 * Runs the server program as a child process and lets tests steer and question it with blocking
 * calls. Starting it gathers the certificates and a copy of a seeded database, launches the
 * process and learns the port from its output file; stopping kills it but keeps the port and data
 * folder for the next start. The admin setters run the same program again as a short-lived second
 * process on that data folder. Assertions read the SQLite file directly, while requests go over
 * HTTPS and spin a local event loop until the reply ends. The URLs are usable only after a
 * successful start, since the port is 0 until then.
 */
#include "support/local_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <map>
#include <sqlite3.h>

#include "support/test_support.h"

#ifndef QV_SERVER_PROGRAM
#error "QV_SERVER_PROGRAM must name the built server program"
#endif

namespace qvtest {

namespace {

// The certificates: one set per build folder, made by the first program that
// needs them (under a lock: programs start side by side) and copied into this
// program's own folder, so that no renewal by another program changes them
// under a running server. Making them (two RSA keys) was most of a test
// program's start when each made its own.
QString certDir() {
  // Static, so the copies last until the program exits and are then removed.
  static QTemporaryDir dir;
  // Runs on the first call only. Its result is kept for the whole program, a failure included, so
  // later calls don't try again.
  static const bool made = [] {
#ifdef QV_TEST_CERT_DIR
    const QString shared = QStringLiteral(QV_TEST_CERT_DIR);
#else  // a tool outside the tests (bench/) makes its own
    // Inside the temporary folder, so it goes away with it and no other program shares it.
    const QString shared = dir.filePath(QStringLiteral("made"));
#endif
    // Also makes the parent folders, which the lock file needs because it sits beside this folder
    // and not in it.
    QDir().mkpath(shared);
    QLockFile lock(shared + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);  // stale only when its holder is gone
    // Two minutes is twice what the script below is allowed, so a program can wait out a holder
    // that uses its full time.
    if (!lock.tryLock(120000)) {
      qWarning("test certificates: %s stayed locked", qPrintable(shared));
      return false;
    }
    QProcess p;
    // Runs in each program, always under the lock, so two programs never run the script on the
    // shared folder at once.
    p.start(QStringLiteral("bash"), {QDir(sourceDir()).filePath(QStringLiteral("scripts/make_certs.sh")), shared});
    p.waitForFinished(60000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      qWarning("make_certs.sh failed: %s", p.readAllStandardError().constData());
      return false;
    }
    // The lock is held until this function returns, so the three files are copied as one matching
    // set.
    for (const QString& f : {QStringLiteral("ca.pem"), QStringLiteral("server.pem"), QStringLiteral("server.key")})
      if (!QFile::copy(shared + QLatin1Char('/') + f, dir.filePath(f))) return false;
    return true;
  }();
  // The folder path comes back even after a failure, so callers must check for the files
  // themselves, as start() does with server.pem.
  if (!made) qWarning("no test certificates");
  return dir.path();
}

// The demo store as "--seed" writes it, once per program and set of
// passwords: seeding hashes four passwords, which cost more than the rest
// of a server's start. A fresh server starts from a copy of the database; its
// secrets (signing key, anonymous key) are its own, made at its first start.
QString seededDatabase(const LocalServer::Passwords& pw) {
  // Keyed by the four passwords. The map owns the folders, so each database stays on disk for
  // further copies until the program ends.
  static std::map<QStringList, std::unique_ptr<QTemporaryDir>> made;
  const QStringList key{pw.owner, pw.cashier, pw.chef, pw.other};
  auto it = made.find(key);
  if (it == made.end()) {
    // Enters the map only once seeding has worked. On failure the folder is deleted with this
    // pointer and the next call seeds again.
    auto dir = std::make_unique<QTemporaryDir>();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_SEED_OWNER_PASSWORD"), pw.owner);
    env.insert(QStringLiteral("QV_SEED_CASHIER_PASSWORD"), pw.cashier);
    env.insert(QStringLiteral("QV_SEED_CHEF_PASSWORD"), pw.chef);
    env.insert(QStringLiteral("QV_SEED_OTHER_PASSWORD"), pw.other);
    p.setProcessEnvironment(env);
    // The final "seed" argument has the program fill the folder, and the code below waits for it
    // to exit.
    p.start(QStringLiteral(QV_SERVER_PROGRAM),
            {QStringLiteral("--data-dir"), dir->path(), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
             QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("seed")});
    p.waitForFinished(60000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
      qWarning("seeding the demo store failed: %s", p.readAllStandardError().constData());
      return {};
    }
    it = made.emplace(key, std::move(dir)).first;
  }
  // An empty string is the failure sign, so callers test for that before copying.
  return it->second->filePath(QStringLiteral("server.db"));
}

}  // namespace

// The state that outlives a single server process: the port, the data folder and whether it has
// been seeded. A restart reuses all three.
struct LocalServer::Impl {
  Passwords pw;
  // The server gets a subfolder of this one. Its log and output files lie outside that subfolder,
  // so resetData() leaves them alone.
  QTemporaryDir data;
  std::unique_ptr<QProcess> proc;
  // 0 asks the system for a free port. After the first start it holds the port in use, which later
  // starts ask for again.
  int port = 0;
  // Set when a server has announced its port; from then on start() leaves the database as it is.
  bool seeded = false;
  // Mutable because the request methods are const, yet sending needs a non-const manager.
  mutable QNetworkAccessManager nam;

  QString dataPath() const { return data.path() + QStringLiteral("/server"); }
  QString logPath() const { return data.path() + QStringLiteral("/server.log"); }
  QString outPath() const { return data.path() + QStringLiteral("/server.out"); }

  // True only when the program ends normally with exit code 0 within 30 seconds. After a timeout
  // the QProcess destructor kills it.
  bool runAdmin(const QStringList& args) const {
    QProcess p;
    p.start(QStringLiteral(QV_SERVER_PROGRAM), QStringList{QStringLiteral("--data-dir"), dataPath()} + args);
    if (!p.waitForFinished(30000)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
};

// These ids and e-mails are plain constants and must match what the server's seeding writes;
// nothing here reads them back from the database.
QString LocalServer::demoBrandId() { return QStringLiteral("7d3e1c52-5a8b-4f1e-9c11-000000000001"); }
QString LocalServer::otherBrandId() { return QStringLiteral("7d3e1c52-5a8b-4f1e-9c11-000000000002"); }
QString LocalServer::ownerId() { return QStringLiteral("a1c0ffee-0000-4000-8000-000000000001"); }
QString LocalServer::cashierId() { return QStringLiteral("a1c0ffee-0000-4000-8000-000000000002"); }
QString LocalServer::chefId() { return QStringLiteral("a1c0ffee-0000-4000-8000-000000000003"); }
QString LocalServer::otherOwnerId() { return QStringLiteral("a1c0ffee-0000-4000-8000-000000000004"); }
QString LocalServer::ownerEmail() { return QStringLiteral("owner@zarvo.local"); }
QString LocalServer::cashierEmail() { return QStringLiteral("cashier@staff.zarvo.local"); }
QString LocalServer::chefEmail() { return QStringLiteral("chef@staff.zarvo.local"); }
QString LocalServer::otherOwnerEmail() { return QStringLiteral("other@zarvo.local"); }

LocalServer::LocalServer() : LocalServer(Passwords()) {}

LocalServer::LocalServer(Passwords passwords) : d(std::make_unique<Impl>()) { d->pw = std::move(passwords); }

// Ends the process while its data folder still exists; the folder is removed afterwards, with
// Impl.
LocalServer::~LocalServer() { stop(); }

// Does nothing when the server already runs. Otherwise it returns true only once the server has
// printed a usable port, and false if a step fails, the process exits early or 30 seconds pass.
bool LocalServer::start() {
  if (isRunning()) return true;
  const QString certs = certDir();
  if (!QFile::exists(certs + QStringLiteral("/server.pem"))) return false;
  // The loop below takes the first listening line it finds, so one left by an earlier run must not
  // be there.
  QFile::remove(d->outPath());
  d->proc = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QV_SEED_OWNER_PASSWORD"), d->pw.owner);
  env.insert(QStringLiteral("QV_SEED_CASHIER_PASSWORD"), d->pw.cashier);
  env.insert(QStringLiteral("QV_SEED_CHEF_PASSWORD"), d->pw.chef);
  env.insert(QStringLiteral("QV_SEED_OTHER_PASSWORD"), d->pw.other);
  d->proc->setProcessEnvironment(env);
  // Output goes to a file and not a pipe, so the server can't block on a full pipe while the test
  // is busy. The log is appended to, so it spans restarts.
  d->proc->setStandardOutputFile(d->outPath());
  d->proc->setStandardErrorFile(d->logPath(), QIODevice::Append);
  QStringList args{QStringLiteral("--data-dir"), d->dataPath(),
                   QStringLiteral("--cert-dir"), certs,
                   QStringLiteral("--bind"),     QStringLiteral("127.0.0.1"),
                   QStringLiteral("--port"),     QString::number(d->port)};
  // Only for the first start. Copying the ready database here saves hashing the passwords again
  // for each server.
  if (!d->seeded) {
    const QString seeded = seededDatabase(d->pw);
    if (seeded.isEmpty() || !QDir().mkpath(d->dataPath()) ||
        !QFile::copy(seeded, d->dataPath() + QStringLiteral("/server.db")))
      return false;
  }
  d->proc->start(QStringLiteral(QV_SERVER_PROGRAM), args);
  if (!d->proc->waitForStarted(10000)) return false;
  // The server prints "listening on https://127.0.0.1:PORT" once it accepts.
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired()) {
    QFile out(d->outPath());
    if (out.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : out.readAll().split('\n')) {
        if (!line.startsWith("listening on https://")) continue;
        d->port = line.mid(line.lastIndexOf(':') + 1).trimmed().toInt();
        d->seeded = true;
        return d->port > 0;
      }
    }
    // A server that has died can't announce a port any more, so there is no point in waiting out
    // the deadline.
    if (d->proc->state() == QProcess::NotRunning) return false;
    // Serves as a 20 ms pause between looks at the file, and lets QProcess notice an exit, which
    // the state check above depends on.
    d->proc->waitForFinished(20);
  }
  return false;
}

// Killed without a chance to shut down, so open connections break at once. Harmless to call when
// nothing runs.
void LocalServer::stop() {
  if (!d->proc) return;
  if (d->proc->state() != QProcess::NotRunning) {
    d->proc->kill();
    // Waits for the real end, so that the port and the database files are free before a restart or
    // reset.
    d->proc->waitForFinished(10000);
  }
  d->proc.reset();
}

// Needs an earlier successful start(), which made the data folder and set the port. The server
// stops first because its database files are replaced underneath it.
bool LocalServer::resetData() {
  stop();
  const QString data = d->dataPath();
  // The -wal and -shm files must go with the database, or SQLite could apply old changes to the
  // fresh copy. QFile::copy also refuses to overwrite an existing file.
  for (const char* f : {"/server.db", "/server.db-wal", "/server.db-shm"}) QFile::remove(data + QLatin1String(f));
  for (const char* dir : {"/images", "/outbox"}) QDir(data + QLatin1String(dir)).removeRecursively();
  const QString seeded = seededDatabase(d->pw);
  if (seeded.isEmpty() || !QFile::copy(seeded, data + QStringLiteral("/server.db"))) return false;
  return start();
}

bool LocalServer::isRunning() const { return d->proc && d->proc->state() == QProcess::Running; }
int LocalServer::port() const { return d->port; }
QString LocalServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(d->port); }
QString LocalServer::apiBase() const { return baseUrl() + QStringLiteral("/api"); }
QString LocalServer::imageBase() const { return baseUrl() + QStringLiteral("/images"); }
QString LocalServer::realtimeUrl() const {
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("apikey"), anonKey());
  q.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
  return QStringLiteral("wss://127.0.0.1:%1/realtime/v1/websocket?").arg(d->port) + q.toString(QUrl::FullyEncoded);
}
QString LocalServer::caFile() const { return certDir() + QStringLiteral("/ca.pem"); }
QString LocalServer::dataDir() const { return d->dataPath(); }
const LocalServer::Passwords& LocalServer::passwords() const { return d->pw; }

// Read from the file in the data folder on each call; empty when the file can't be opened.
QString LocalServer::anonKey() const {
  QFile f(d->dataPath() + QStringLiteral("/anon_key"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

QString LocalServer::serverLog() const {
  QFile f(d->logPath());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Peer verification stays on, so a certificate not signed by a known CA fails the request, which
// then reports status 0.
QSslConfiguration LocalServer::sslConfiguration() const {
  QSslConfiguration c = QSslConfiguration::defaultConfiguration();
  c.addCaCertificates(QSslCertificate::fromPath(caFile()));
  c.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return c;
}

bool LocalServer::setAppVersion(const QJsonObject& keys) {
  const QString path = d->data.path() + QStringLiteral("/app_version.json");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  f.write(QJsonDocument(keys).toJson());
  // Closing writes out the buffered text before the other process opens the file.
  f.close();
  return d->runAdmin({QStringLiteral("admin"), QStringLiteral("app-version"), QStringLiteral("--file"), path});
}

bool LocalServer::setBrandConfig(const QStringList& pairs) {
  return d->runAdmin(QStringList{QStringLiteral("admin"), QStringLiteral("brand-config")} + pairs);
}

bool LocalServer::setSyncDropAnswers(int n) {
  return d->runAdmin({QStringLiteral("admin"), QStringLiteral("sync-drop-answers"), QString::number(n)});
}

bool LocalServer::seedRetailDemo() { return d->runAdmin({QStringLiteral("admin"), QStringLiteral("demo-retail")}); }
bool LocalServer::seedDemoTables() { return d->runAdmin({QStringLiteral("admin"), QStringLiteral("demo-tables")}); }

// For example, "GET", "/api/x", 503 and 2 run "admin fault GET /api/x 503 2"; status 0 sends
// "drop" in place of the number.
bool LocalServer::setFault(const QString& method, const QString& path, int status, int n) {
  return d->runAdmin({QStringLiteral("admin"), QStringLiteral("fault"), method, path,
                      status == 0 ? QStringLiteral("drop") : QString::number(status), QString::number(n)});
}

// Uses the same admin command as setFault(), with the delay joined to the word: 1500 ms becomes
// "hold1500".
bool LocalServer::setHold(const QString& method, const QString& path, int ms, int n) {
  return d->runAdmin({QStringLiteral("admin"), QStringLiteral("fault"), method, path, QStringLiteral("hold%1").arg(ms),
                      QString::number(n)});
}

// A stopped server is left stopped and takes the limits when next started. For a running one the
// result also covers the restart.
bool LocalServer::setLimits(const QStringList& pairs) {
  if (!d->runAdmin(QStringList{QStringLiteral("admin"), QStringLiteral("limits")} + pairs)) return false;
  if (!isRunning()) return true;
  stop();
  return start();
}

// Takes the count before the milliseconds, the reverse of setHold(); the compiler won't notice a
// swap.
bool LocalServer::setDashboardHold(int n, int ms) {
  return d->runAdmin(
      {QStringLiteral("admin"), QStringLiteral("dashboard-hold"), QString::number(n), QString::number(ms)});
}

bool LocalServer::setTokenLifetime(int seconds) {
  return d->runAdmin({QStringLiteral("admin"), QStringLiteral("token-lifetime"), QString::number(seconds)});
}

bool LocalServer::setSignupAutoConfirm(bool on) {
  return d->runAdmin(
      {QStringLiteral("admin"), QStringLiteral("signup-confirm"), on ? QStringLiteral("on") : QStringLiteral("off")});
}

QString LocalServer::outboxDir() const { return d->dataPath() + QStringLiteral("/outbox"); }

// Walks the mails from newest to oldest and returns the first code that fits both address and
// purpose. Empty when none does.
QString LocalServer::lastMailedCode(const QString& email, const QString& purpose) const {
  QDir dir(outboxDir());
  // Names start with the time, so the last in name order is the newest.
  const QStringList names = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
  for (auto it = names.crbegin(); it != names.crend(); ++it) {
    QFile f(dir.filePath(*it));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString mail = QString::fromUtf8(f.readAll());
    if (!mail.contains(QStringLiteral("To: ") + email.toLower() + '\n')) continue;
    if (!mail.contains(QStringLiteral("Purpose: ") + purpose + '\n')) continue;
    const qsizetype at = mail.indexOf(QStringLiteral("Code: "));
    // Skips the six characters of "Code: " and stops at the line end. With "Code: 123456" at
    // position 0 the newline is at 12, so 12 - 0 - 6 leaves six characters.
    if (at >= 0) return mail.mid(at + 6, mail.indexOf('\n', at) - at - 6).trimmed();
  }
  return {};
}

// Opens its own read-only connection per call, so it sees only what the server has committed. A
// failed open or a bad statement gives an empty list, just like a query without matches.
QList<QVariantMap> LocalServer::rows(const QString& sql, const QVariantList& binds) const {
  QList<QVariantMap> out;
  sqlite3* db = nullptr;
  const QByteArray path = (d->dataPath() + QStringLiteral("/server.db")).toUtf8();
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it has to be closed as well.
    sqlite3_close(db);
    return out;
  }
  // Waits up to five seconds for a lock held by the server instead of failing at once.
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  const QByteArray s = sql.toUtf8();
  if (sqlite3_prepare_v2(db, s.constData(), int(s.size()), &st, nullptr) == SQLITE_OK) {
    // SQLite counts parameters from 1 and the list from 0. Types not named below are bound as
    // text, so a bool arrives as "true" and not as 1.
    for (int i = 0; i < binds.size(); ++i) {
      const QVariant& v = binds[i];
      if (v.isNull())
        sqlite3_bind_null(st, i + 1);
      else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        sqlite3_bind_int64(st, i + 1, v.toLongLong());
      else if (v.typeId() == QMetaType::Double)
        sqlite3_bind_double(st, i + 1, v.toDouble());
      else {
        const QByteArray t = v.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy; the byte array is gone before the
        // statement runs.
        sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
      }
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      QVariantMap row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        // Rows are keyed by column name, so two columns with the same name leave only the later
        // one. Use AS to keep both.
        const QString name = QString::fromUtf8(sqlite3_column_name(st, c));
        switch (sqlite3_column_type(st, c)) {
          case SQLITE_INTEGER: row.insert(name, qlonglong(sqlite3_column_int64(st, c))); break;
          case SQLITE_FLOAT: row.insert(name, sqlite3_column_double(st, c)); break;
          case SQLITE_NULL: row.insert(name, QVariant()); break;
          default: row.insert(name, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        }
      }
      out.append(row);
    }
  } else {
    qWarning("LocalServer::rows: %s", sqlite3_errmsg(db));
  }
  // The statement must be finalized before the close, which otherwise refuses with the connection
  // still open.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// The map is sorted by name, so "SELECT b, a" would give a. Select a single column.
QVariant LocalServer::scalar(const QString& sql, const QVariantList& binds) const {
  const auto r = rows(sql, binds);
  return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

QString LocalServer::tableAccessToken(const QString& brandId, const QString& label) const {
  return scalar(QStringLiteral("SELECT access_token FROM tables WHERE brand_id = ? AND label = ?"), {brandId, label})
      .toString();
}

// Sends one request and blocks until it finishes. The event loop runs meanwhile, so the test's own
// timers and slots can fire during the call.
LocalServer::Reply LocalServer::request(const QByteArray& method, const QString& path, const QByteArray& body,
                                        const QString& token, const QString& brandId,
                                        const QList<QPair<QByteArray, QByteArray>>& headers) const {
  QNetworkRequest req(QUrl(baseUrl() + path));
  req.setSslConfiguration(sslConfiguration());
  req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  req.setTransferTimeout(30000);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toLatin1());
  if (!brandId.isEmpty()) req.setRawHeader("x-brand-id", brandId.toUtf8());
  // Set last, so a header given by the caller replaces the token, brand or content type set above.
  for (const auto& h : headers) req.setRawHeader(h.first, h.second);
  QNetworkReply* r = d->nam.sendCustomRequest(req, method, body);
  QEventLoop loop;
  QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reply that has already finished won't signal again, and entering the loop then would hang.
  if (!r->isFinished()) loop.exec();
  Reply out;
  out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  out.body = r->readAll();
  // Qt also reports answers such as 404 as errors. The text is kept only when no HTTP status came
  // back, so check status for those.
  if (r->error() != QNetworkReply::NoError && out.status == 0) out.networkError = r->errorString();
  // Empty for anything but a JSON object; a JSON array has to be read from body.
  out.json = QJsonDocument::fromJson(out.body).object();
  for (const auto& h : r->rawHeaderPairs()) out.headers.insert(h.first.toLower(), h.second);
  r->deleteLater();
  return out;
}

LocalServer::Reply LocalServer::get(const QString& path, const QString& token, const QString& brandId) const {
  return request("GET", path, {}, token, brandId);
}

LocalServer::Reply LocalServer::post(const QString& path, const QJsonObject& body, const QString& token,
                                     const QString& brandId) const {
  return request("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token, brandId);
}

LocalServer::Reply LocalServer::loginReply(const QString& email, const QString& password) const {
  return post(QStringLiteral("/api/login"), QJsonObject{{"email", email}, {"password", password}});
}

// Missing keys turn into empty values at each step, so a refused login gives an empty string.
QString LocalServer::login(const QString& email, const QString& password) const {
  return loginReply(email, password).json.value("session").toObject().value("access_token").toString();
}

// The table's token travels in the body and no bearer token is sent; tableAccessToken() supplies
// it.
LocalServer::Reply LocalServer::customerOrder(const QString& tableAccessToken, const QJsonArray& items) const {
  return post(QStringLiteral("/customer/orders"), QJsonObject{{"access_token", tableAccessToken}, {"items", items}});
}

}  // namespace qvtest
