// A second device for the settings tests against the local server: its own
// per-user folders (given by the test), signs in as the given user for the
// given store, opens the POS options of that store as the screen would and
// prints what it adopted as one JSON line "options {...}".
//   settings_device <email> <password> <store id>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "net/api_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "settings/ble_barcode_service.h"
#include "settings/pos_options_settings_screen_state.h"
#include "support/app_against_server.h"

namespace {

// Gives the exit code: 0 after printing, 2 when the sign-in fails. The strings are taken by value
// because the coroutine still needs them after it has suspended.
QCoro::Task<int> run(QString email, QString password, QString brand) {
  const QByteArray body = QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson();
  auto login =
      qv::ApiService::send("POST", qv::ApiService::login(), {{"Content-Type", "application/json"}}, body, 20000);
  const qv::ApiResponse r = co_await std::move(login);
  const QJsonObject session = QJsonDocument::fromJson(r.rawBody).object().value("session").toObject();
  // An unreadable body parses to an empty object, so a 200 answer without a session fails here
  // too.
  if (r.statusCode != 200 || session.isEmpty()) {
    std::fprintf(stderr, "sign-in failed: %d %s\n", r.statusCode, r.rawBody.constData());
    co_return 2;
  }
  // The session and the store id are both saved before the services below start, so that these run
  // as a signed-in device of that store.
  auto save = qv::StorageService::saveSession(session.toVariantMap());
  co_await std::move(save);
  auto saveBrand = qv::StorageService::saveBrandId(brand);
  co_await std::move(saveBrand);

  auto scanner = qv::BleBarcodeService::instance().initialize();
  co_await std::move(scanner);
  qv::PosOptionsSettingsScreenState options(brand);
  auto load = options.loadSettings();
  co_await std::move(load);

  auto& prefs = qv::PreferenceStore::instance();
  // The first values are what the options state holds, the "stored" ones what reached the
  // preferences; a key that was never stored is printed as null.
  const QJsonObject out{
      {"showProductImages", options.showProductImages},
      {"notificationSoundEnabled", options.notificationSoundEnabled},
      {"vatRate", options.vatRate},
      {"vatMode", options.vatMode},
      {"tableQrMode", options.tableQrMode},
      {"productSize", options.productSize},
      {"scannerMode", qv::BleBarcodeService::instance().state().mode.storageText()},
      {"storedVatRate", QJsonValue::fromVariant(prefs.value("pos_vat_rate_" + brand))},
      {"storedImages", QJsonValue::fromVariant(prefs.value("pos_show_product_images_" + brand))},
  };
  std::printf("options %s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
  std::fflush(stdout);
  co_return 0;
}

QCoro::Task<> runAndExit(QString email, QString password, QString brand) {
  auto job = run(email, password, brand);
  const int code = co_await std::move(job);
  // This ends app.exec() with the code. It has no effect before the event loop runs, so the job
  // must suspend at least once before it finishes.
  QCoreApplication::exit(code);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Qt derives per-application folders from these names, so they are set before any storage is
  // used.
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-second-device");
  if (argc != 4) {
    std::fprintf(stderr, "usage: settings_device <email> <password> <store id>\n");
    return 64;
  }
  // Must precede the task, which saves the session.
  qvtest::registerSecureStorageFileBackend();
  auto task = runAndExit(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
  return app.exec();
}
