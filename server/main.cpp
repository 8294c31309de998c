// quorvane_server: the local stand-in for the maker API, the presence
// service, the hosted backend and the image host, on one HTTPS port.
//
//   quorvane_server [--port N] [--bind ADDR] [--data-dir DIR] [--seed] ...   serve
//   quorvane_server --data-dir DIR seed                                      seed and exit
//   quorvane_server demo-pictures        the demo pictures to draw: "PATH<TAB>EMOJI<TAB>TILE COLOUR<TAB>WxH" a line
//   --demo-pictures DIR (or QV_DEMO_PICTURES_DIR): where the drawn pictures are; copied into the image folder
//   quorvane_server --data-dir DIR admin app-version KEY=VALUE... | --file F
//   quorvane_server --data-dir DIR admin token-lifetime SECS
//   quorvane_server --data-dir DIR admin brand-config [--brand ID] KEY=VALUE...   (merged into a store's config;
//       the demo store by default; e.g. table_qr_mode=rotating)
//   quorvane_server --data-dir DIR admin invite EMAIL BRAND_ID ROLE [PERMISSION...]   (a pending invitation to a shop)
//   quorvane_server --data-dir DIR admin signup-confirm on|off
//   quorvane_server --data-dir DIR admin demo-retail   (the demo store's 30 barcode goods in 3 master categories, once)
//   quorvane_server --data-dir DIR admin demo-stock    (a month of their goods-in and adjustments, a few low or out,
//   once) quorvane_server --data-dir DIR admin demo-bills   (about 120 days of the demo store's sales history, once)
//   quorvane_server --data-dir DIR admin demo-tables   (five more demo tables in two more zones, once)
//   quorvane_server --data-dir DIR admin demo-kitchen [N]   (the demo tables' few open kitchen orders, renewed
//                                                            daily; with N, N more open orders of six lines)
//   quorvane_server --data-dir DIR admin demo-staff   (the seeded cashier and chef listed as staff accounts, once)
//   quorvane_server --data-dir DIR admin sync-drop-answers N   (the next N stored syncs lose their answer)
//   quorvane_server --data-dir DIR admin templates-down on|off   ("/onboarding/templates" answers 500 while on)
//   quorvane_server --data-dir DIR admin dashboard-hold N MS   (the next N "/dashboard" answers wait MS ms)
//   quorvane_server --data-dir DIR admin self-order-sample [LABEL]   (a customer order body for a demo table)
//   quorvane_server --data-dir DIR admin product-field PRODUCT_ID FIELD VALUE   (FIELD: image_url, price, name,
//                                                                             sort_order, item_type; VALUE null clears)
//   quorvane_server --data-dir DIR admin fault METHOD PATH STATUS|drop|holdMS N   (the next N requests of a
//                                                                        path get that status, or are handled
//                                                                        and lose their answer, or are handled
//                                                                        and answered MS ms later; N = 0 clears)
//   quorvane_server --data-dir DIR admin limits [KEY=VALUE...]   (what one client may cost; read at the next start)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <QTcpSocket>
#include <cstdio>

#include "api.h"
#include "auth.h"
#include "demo_catalogue.h"
#include "demo_retail.h"
#include "demo_tables.h"
#include "stock.h"
#include "faults.h"
#include "http_server.h"
#include "realtime.h"
#include "kitchen_api.h"
#include "receipts_demo.h"
#include "server_limits.h"
#include "staff_admin.h"
#include "demo_retail.h"
#include "store.h"

using namespace qvs;

namespace {

int die(const QString& msg, int code = 2) {
  std::fprintf(stderr, "quorvane_server: %s\n", qPrintable(msg));
  return code;
}

// KEY=VALUE: the value is read as JSON when it parses (true, 3, "x", null),
// else as text.
QJsonValue parseValue(const QString& v) {
  const QJsonDocument d = QJsonDocument::fromJson(("[" + v + "]").toUtf8());
  if (d.isArray() && d.array().size() == 1) return d.array().first();
  return v;
}

QString originOf(const QHostAddress& bind, int port) {
  const QString host = bind.protocol() == QAbstractSocket::IPv6Protocol ? "[" + bind.toString() + "]" : bind.toString();
  return QStringLiteral("https://%1:%2").arg(host).arg(port);
}

// The drawn demo pictures into the image folder. Without them the server
// still runs: the products' pictures answer 404 and the app shows its
// fallbacks.
void installDemoPictures(const Store& store, const QString& source) {
  QStringList missing;
  const int found = demo::installPictures(source, store.imageDir(), &missing);
  if (source.isEmpty())
    std::printf("demo pictures: none (no --demo-pictures folder)\n");
  else if (!missing.isEmpty())
    std::printf("demo pictures: %d of %d in %s; missing %s\n", found, int(found + missing.size()), qPrintable(source),
                qPrintable(missing.first()));
}

int admin(Store& store, const QStringList& args) {
  if (args.isEmpty()) return die(QStringLiteral("admin: missing command"));
  const QString cmd = args.first();
  if (cmd == QLatin1String("app-version")) {
    QJsonObject keys;
    for (int i = 1; i < args.size(); ++i) {
      if (args[i] == QLatin1String("--file") && i + 1 < args.size()) {
        QFile f(args[++i]);
        if (!f.open(QIODevice::ReadOnly)) return die(QStringLiteral("cannot read %1").arg(f.fileName()));
        const QJsonDocument d = QJsonDocument::fromJson(f.readAll());
        if (!d.isObject()) return die(QStringLiteral("%1 is not a JSON object").arg(f.fileName()));
        const QJsonObject o = d.object();
        for (auto it = o.begin(); it != o.end(); ++it) keys.insert(it.key(), it.value());
        continue;
      }
      const qsizetype eq = args[i].indexOf(QLatin1Char('='));
      if (eq <= 0) return die(QStringLiteral("expected KEY=VALUE, got %1").arg(args[i]));
      keys.insert(args[i].left(eq), parseValue(args[i].mid(eq + 1)));
    }
    store.mergeAppVersionSettings(keys);
    std::printf("%s\n", QJsonDocument(store.appVersionSettings()).toJson(QJsonDocument::Compact).constData());
    return 0;
  }
  if (cmd == QLatin1String("brand-config")) {
    QString brand = QString::fromLatin1(seed::kDemoBrandId);
    QJsonObject keys;
    for (int i = 1; i < args.size(); ++i) {
      if (args[i] == QLatin1String("--brand") && i + 1 < args.size()) {
        brand = args[++i];
        continue;
      }
      const qsizetype eq = args[i].indexOf(QLatin1Char('='));
      if (eq <= 0) return die(QStringLiteral("expected KEY=VALUE, got %1").arg(args[i]));
      keys.insert(args[i].left(eq), parseValue(args[i].mid(eq + 1)));
    }
    if (keys.isEmpty()) return die(QStringLiteral("brand-config: expected KEY=VALUE..."));
    const QJsonValue mode = keys.value(QStringLiteral("table_qr_mode"));
    if (!mode.isUndefined() && mode != QJsonValue(QStringLiteral("static")) &&
        mode != QJsonValue(QStringLiteral("rotating")))
      return die(QStringLiteral("brand-config: table_qr_mode is static or rotating"));
    if (store.db().one(QStringLiteral("SELECT id FROM brands WHERE id = ?"), {brand}).isEmpty())
      return die(QStringLiteral("brand-config: no store %1").arg(brand));
    store.mergeBrandConfig(brand, keys);
    std::printf("%s\n", qPrintable(store.db()
                                       .one(QStringLiteral("SELECT config FROM brands WHERE id = ?"), {brand})
                                       .value("config")
                                       .toString()));
    return 0;
  }
  if (cmd == QLatin1String("invite")) return adminInvite(store, args.mid(1));
  if (cmd == QLatin1String("token-lifetime") && args.size() == 2) {
    bool ok = false;
    const int secs = args[1].toInt(&ok);
    if (!ok || secs < 0) return die(QStringLiteral("token-lifetime: expected seconds >= 0"));
    store.setTokenLifetimeSecs(secs);
    return 0;
  }
  if (cmd == QLatin1String("signup-confirm") && args.size() == 2 &&
      (args[1] == QLatin1String("on") || args[1] == QLatin1String("off"))) {
    // "on": a sign-up is confirmed at once and answered with a session.
    store.setSetting(QStringLiteral("signup_auto_confirm"), args[1] == QLatin1String("on") ? "1" : "0");
    return 0;
  }
  if (cmd == QLatin1String("demo-staff") && args.size() == 1) {
    std::printf("%d demo staff accounts written\n", adminDemoStaff(store));
    return 0;
  }
  if (cmd == QLatin1String("demo-retail") && args.size() == 1) {
    if (!store.isSeeded()) return die(QStringLiteral("demo-retail: the demo store is not seeded"));
    std::printf("%d demo retail goods written\n",
                demo::seedDemoRetailGoods(store.db(), QString::fromLatin1(seed::kDemoBrandId)));
    return 0;
  }
  if (cmd == QLatin1String("demo-stock") && args.size() == 1) {
    if (!store.isSeeded()) return die(QStringLiteral("demo-stock: the demo store is not seeded"));
    std::printf(
        "%d demo stock transactions written\n",
        stock::seedDemoStock(store.db(), QString::fromLatin1(seed::kDemoBrandId), QDateTime::currentDateTimeUtc()));
    return 0;
  }
  if (cmd == QLatin1String("demo-bills") && args.size() == 1) {
    if (!store.isSeeded()) return die(QStringLiteral("demo-bills: the demo store is not seeded"));
    std::printf("%d demo bills written\n", seedDemoBills(store, QDateTime::currentDateTimeUtc()));
    return 0;
  }
  if (cmd == QLatin1String("demo-tables") && args.size() == 1) {
    if (!store.isSeeded()) return die(QStringLiteral("demo-tables: the demo store is not seeded"));
    std::printf("%d demo tables written\n", seedDemoTables(store));
    return 0;
  }
  if (cmd == QLatin1String("demo-kitchen") && args.size() <= 2) {
    if (!store.isSeeded()) return die(QStringLiteral("demo-kitchen: the demo store is not seeded"));
    bool ok = true;
    const int n = args.size() == 2 ? args[1].toInt(&ok) : 0;
    if (!ok || n < 0 || n > 5000) return die(QStringLiteral("demo-kitchen: expected a count from 1 to 5000"));
    std::printf("%d demo kitchen orders written\n",
                kitchen::seedDemoOrders(store.db(), QString::fromLatin1(seed::kDemoBrandId), n,
                                        QDateTime::currentDateTimeUtc()));
    return 0;
  }
  if (cmd == QLatin1String("sync-drop-answers") && args.size() == 2) {
    bool ok = false;
    const int n = args[1].toInt(&ok);
    if (!ok || n < 0) return die(QStringLiteral("sync-drop-answers: expected a count >= 0"));
    store.setSetting(QStringLiteral("sync_drop_answers"), QString::number(n));
    return 0;
  }
  if (cmd == QLatin1String("fault")) {
    QString error;
    if (!faults::set(store, args.mid(1), &error)) return die(QStringLiteral("fault: %1").arg(error));
    return 0;
  }
  if (cmd == QLatin1String("templates-down") && args.size() == 2 &&
      (args[1] == QLatin1String("on") || args[1] == QLatin1String("off"))) {
    store.setSetting(QStringLiteral("templates_down"), args[1] == QLatin1String("on") ? "1" : "0");
    return 0;
  }
  if (cmd == QLatin1String("dashboard-hold") && args.size() == 3) {
    bool okN = false, okMs = false;
    const int n = args[1].toInt(&okN), ms = args[2].toInt(&okMs);
    if (!okN || !okMs || n < 0 || ms < 0 || ms > 60000)
      return die(QStringLiteral("dashboard-hold: expected a count >= 0 and 0..60000 ms"));
    store.setSetting(QStringLiteral("dashboard_hold_answers"), QString::number(n));
    store.setSetting(QStringLiteral("dashboard_hold_ms"), QString::number(ms));
    return 0;
  }
  if (cmd == QLatin1String("self-order-sample") && args.size() <= 2) {
    // The body a customer's phone would send from a demo table's QR link:
    // that table's access token and one available product.
    const QString brand = QString::fromLatin1(seed::kDemoBrandId);
    const QString label = args.size() == 2 ? args[1] : QString();
    const QVariantMap table =
        label.isEmpty()
            ? store.db().one(QStringLiteral("SELECT access_token FROM tables WHERE brand_id = ? AND is_active = 1 "
                                            "ORDER BY sort_order LIMIT 1"),
                             {brand})
            : store.db().one(QStringLiteral("SELECT access_token FROM tables WHERE brand_id = ? AND label = ? "
                                            "AND is_active = 1"),
                             {brand, label});
    if (table.isEmpty()) return die(QStringLiteral("self-order-sample: no such table"));
    const QVariantMap product = store.db().one(
        QStringLiteral("SELECT id FROM products WHERE brand_id = ? AND is_available = 1 ORDER BY sort_order LIMIT 1"),
        {brand});
    if (product.isEmpty()) return die(QStringLiteral("self-order-sample: the demo store has no product"));
    const QJsonObject body{
        {"access_token", table.value("access_token").toString()},
        {"items", QJsonArray{QJsonObject{{"product_id", product.value("id").toString()}, {"quantity", 1}}}}};
    std::printf("%s\n", QJsonDocument(body).toJson(QJsonDocument::Compact).constData());
    return 0;
  }
  if (cmd == QLatin1String("limits")) {
    // Merged into the stored keys and printed in full; the server reads
    // them when it starts.
    const QJsonObject stored = QJsonDocument::fromJson(store.setting(QStringLiteral("limits")).toUtf8()).object();
    QString error;
    const auto merged = Limits::merge(stored, args.mid(1), &error);
    if (!merged) return die(QStringLiteral("limits: %1").arg(error));
    store.setSetting(QStringLiteral("limits"),
                     QString::fromUtf8(QJsonDocument(*merged).toJson(QJsonDocument::Compact)));
    std::printf("%s\n", QJsonDocument(Limits::fromJson(*merged).toJson()).toJson(QJsonDocument::Compact).constData());
    return 0;
  }
  if (cmd == QLatin1String("product-field") && args.size() == 4) {
    // One field of one product, for trying out catalogue changes; "null"
    // clears it. Only these fields may be set.
    static const QStringList kFields{QStringLiteral("image_url"), QStringLiteral("price"), QStringLiteral("name"),
                                     QStringLiteral("sort_order"), QStringLiteral("item_type")};
    if (!kFields.contains(args[2])) return die(QStringLiteral("product-field: unknown field %1").arg(args[2]));
    const QVariant value = args[3] == QLatin1String("null") ? QVariant() : QVariant(args[3]);
    store.db().run(QStringLiteral("UPDATE products SET %1 = ? WHERE id = ?").arg(args[2]), {value, args[1]});
    return 0;
  }
  return die(QStringLiteral("admin: unknown command %1").arg(cmd));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quorvane-server"));
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  QCommandLineParser cli;
  cli.setApplicationDescription(QStringLiteral("Local stand-in server for ZarvoPOS"));
  cli.addHelpOption();
  const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("HTTPS port; 0 picks a free one"),
                                   QStringLiteral("port"), QStringLiteral("8443"));
  const QCommandLineOption bindOpt(QStringLiteral("bind"), QStringLiteral("Address to listen on (loopback)"),
                                   QStringLiteral("address"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption remoteOpt(QStringLiteral("allow-remote"),
                                     QStringLiteral("Allow a bind address other than loopback"));
  const QCommandLineOption dataOpt(QStringLiteral("data-dir"), QStringLiteral("Data folder"), QStringLiteral("dir"));
  const QCommandLineOption certOpt(QStringLiteral("cert-dir"),
                                   QStringLiteral("Folder with server.pem and server.key (default: <data>/certs)"),
                                   QStringLiteral("dir"));
  const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Seed the demo store when missing"));
  const QCommandLineOption lifeOpt(QStringLiteral("token-lifetime"), QStringLiteral("Access-token lifetime in seconds"),
                                   QStringLiteral("secs"));
  const QCommandLineOption bodyOpt(QStringLiteral("max-body-bytes"), QStringLiteral("Largest accepted request body"),
                                   QStringLiteral("bytes"), QStringLiteral("1048576"));
  const QCommandLineOption picturesOpt(
      QStringLiteral("demo-pictures"),
      QStringLiteral("Folder of the drawn demo pictures (scripts/make_demo_pictures.sh)"), QStringLiteral("dir"),
      qEnvironmentVariable("QV_DEMO_PICTURES_DIR"));
  cli.addOptions({portOpt, bindOpt, remoteOpt, dataOpt, certOpt, seedOpt, lifeOpt, bodyOpt, picturesOpt});
  cli.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  cli.addPositionalArgument(QStringLiteral("command"), QStringLiteral("serve (default), seed, or admin ..."));
  cli.process(app);

  if (cli.positionalArguments().value(0) == QLatin1String("demo-pictures")) {
    for (const demo::PictureFile& f : demo::pictureFiles())
      std::printf("%s\t%s\t%s\t%dx%d\n", qPrintable(f.path), qPrintable(f.emoji), qPrintable(f.tile), f.width,
                  f.height);
    std::printf("%s\tLICENSE\t-\n", demo::kLicenceFile);
    return 0;
  }
  if (!auth::init()) return die(QStringLiteral("libsodium failed to start"));
  QString dataDir = cli.value(dataOpt);
  if (dataDir.isEmpty())
    dataDir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                  .filePath(QStringLiteral("quorvane-server"));
  Store store(dataDir);
  try {
    store.open();
  } catch (const std::exception& e) {
    return die(QString::fromUtf8(e.what()));
  }

  const QStringList args = cli.positionalArguments();
  const QString command = args.value(0, QStringLiteral("serve"));
  const SeedPasswords pw{qEnvironmentVariable("QV_SEED_OWNER_PASSWORD"),
                         qEnvironmentVariable("QV_SEED_CASHIER_PASSWORD"),
                         qEnvironmentVariable("QV_SEED_CHEF_PASSWORD"), qEnvironmentVariable("QV_SEED_OTHER_PASSWORD")};
  const QHostAddress bind(cli.value(bindOpt));
  if (bind.isNull()) return die(QStringLiteral("--bind: not an address"));
  bool portOk = false;
  const int port = cli.value(portOpt).toInt(&portOk);
  if (!portOk || port < 0 || port > 65535) return die(QStringLiteral("--port: expected 0 to 65535"));
  try {
    if (command == QLatin1String("admin")) return admin(store, args.mid(1));
    if (command == QLatin1String("seed") || cli.isSet(seedOpt)) {
      // Generated passwords are shown once here and kept only as hashes.
      for (const QString& line : store.seedDemo(pw, originOf(bind, port))) std::printf("%s\n", qPrintable(line));
      if (command == QLatin1String("seed")) {
        installDemoPictures(store, cli.value(picturesOpt));
        return 0;
      }
    }
    if (cli.isSet(lifeOpt)) {
      bool ok = false;
      const int secs = cli.value(lifeOpt).toInt(&ok);
      if (!ok || secs < 0) return die(QStringLiteral("--token-lifetime: expected seconds >= 0"));
      store.setTokenLifetimeSecs(secs);
    }
  } catch (const std::exception& e) {
    return die(QString::fromUtf8(e.what()));
  }
  if (command != QLatin1String("serve")) return die(QStringLiteral("unknown command %1").arg(command));

  if (!bind.isLoopback() && !cli.isSet(remoteOpt))
    return die(QStringLiteral("--bind %1 is not loopback; add --allow-remote to mean it").arg(bind.toString()));

  const QString certDir = cli.isSet(certOpt) ? cli.value(certOpt) : QDir(dataDir).filePath(QStringLiteral("certs"));
  QFile certFile(QDir(certDir).filePath(QStringLiteral("server.pem")));
  QFile keyFile(QDir(certDir).filePath(QStringLiteral("server.key")));
  if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
    return die(QStringLiteral("no certificate in %1; run scripts/make_certs.sh %1").arg(certDir));
  const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
  const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
  if (chain.isEmpty() || key.isNull()) return die(QStringLiteral("cannot read the certificate in %1").arg(certDir));
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setLocalCertificate(chain.first());
  if (chain.size() > 1) ssl.setLocalCertificateChain(chain);
  ssl.setPrivateKey(key);
  ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
  ssl.setProtocol(QSsl::TlsV1_2OrLater);

  bool ok = false;
  const qint64 maxBody = cli.value(bodyOpt).toLongLong(&ok);
  if (!ok || maxBody < 0) return die(QStringLiteral("--max-body-bytes: expected a number"));

  const Limits limits =
      Limits::fromJson(QJsonDocument::fromJson(store.setting(QStringLiteral("limits")).toUtf8()).object());
  Api* api = nullptr;
  Realtime realtime([&api](const QString& token, const QString& brand) { return api->tokenAllowsBrand(token, brand); });
  realtime.setLimits(limits);
  Api apiObj(store, realtime, limits);
  api = &apiObj;
  HttpServer http;
  http.setSslConfiguration(ssl);
  http.setMaxBodyBytes(maxBody);
  http.setLimits(limits);
  http.setHandler(
      [&apiObj](const HttpRequest& r, HttpServer::Respond respond) { apiObj.handle(r, std::move(respond)); });
  http.setUpgrade(
      QStringLiteral("/realtime/v1/websocket"),
      [&apiObj, &realtime](const HttpRequest& r) -> std::optional<HttpResponse> {
        if (!apiObj.validApiKey(r.query.queryItemValue(QStringLiteral("apikey"))))
          return HttpResponse::error(401, QStringLiteral("unauthorized"), QStringLiteral("Invalid API key"));
        if (!realtime.hasRoomFor(r.peer)) {
          HttpResponse busy = HttpResponse::error(429, QStringLiteral("too_many_sockets"),
                                                  QStringLiteral("Too many realtime sockets from this address"));
          busy.headers.append({QByteArrayLiteral("Retry-After"), QByteArrayLiteral("5")});
          return busy;
        }
        return std::nullopt;
      },
      [&realtime](QTcpSocket* s) { realtime.accept(s); });
  installDemoPictures(store, cli.value(picturesOpt));
  if (!http.listen(bind, quint16(port))) return die(QStringLiteral("cannot listen: %1").arg(http.errorString()));
  const QString origin = originOf(bind, http.serverPort());
  try {
    store.rebaseDemoLinks(origin);
  } catch (const std::exception& e) {
    return die(QString::fromUtf8(e.what()));
  }
  std::printf("listening on %s\n", qPrintable(origin));
  std::fflush(stdout);
  return app.exec();
}
