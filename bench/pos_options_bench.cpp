// The POS options page and the theme grid against the local server over
// loopback HTTPS (a timed tool, not part of the tests):
//   QT_QPA_PLATFORM=offscreen build/release/bench/pos_options_bench [samples]   (default 200)
// Prints, each beside its floor measured in the same run:
//   - a switch toggled to its preference written and its card repainted,
//     p99 (target <= 16 ms; floor: a bare preference write);
//   - the options push to the local server (target <= 1.5 x the floor: a
//     plain HTTPS POST of the same body through the transport);
//   - the theme grid with 60 themes to its first paint (target <= 150 ms).
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_await.h"
#include "bench_figures.h"
#include "net/api_service.h"
#include "quorvane/channel.h"
#include "session/preference_store.h"
#include "settings/pos_options_settings_screen_state.h"
#include "settings/theme_selection_screen_state.h"
#include "settings/widgets/pos_options_settings_screen.h"
#include "settings/widgets/theme_selection_screen.h"
#include "support/local_server.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "bench_fonts.h"

namespace {

// The session the pages read, answered on the secure store's channel.
void answerSecureStore(QHash<QString, QString>* values) {
  quorvane::Messenger::instance().setMethodHandler(
      "quorvane/secure_storage",
      [values](const QString& method, const QVariant& args, std::shared_ptr<quorvane::MethodResult> result) {
        const QString key = args.toMap().value("key").toString();
        if (method == "read") return values->contains(key) ? result->success(values->value(key)) : result->success();
        if (method == "write") {
          values->insert(key, args.toMap().value("value").toString());
          return result->success();
        }
        if (method == "delete") {
          values->remove(key);
          return result->success();
        }
        if (method == "containsKey") return result->success(values->contains(key));
        result->notImplemented();
      });
}

void settle(int ms) { bench::sleepFor(ms); }

bool waitFor(const std::function<bool()>& done, int ms = 20000) { return bench::waitFor(done, ms, 5); }

using bench::msSince;

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
  qputenv("QT_LOGGING_RULES", "*.debug=false;qv.*.warning=false");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  qvbench::useBundledFonts();
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-pos-options-bench");
  const int samples = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 200;

  qvtest::LocalServer local;
  if (!local.start()) {
    std::fprintf(stderr, "the local server did not start:\n%s\n", local.serverLog().toUtf8().constData());
    return 2;
  }
  qputenv("QV_API_BASE", local.apiBase().toUtf8());
  qputenv("QV_IMAGE_HOST_BASE", local.imageBase().toUtf8());
  qputenv("QV_BACKEND_BASE", local.baseUrl().toUtf8());
  qputenv("QV_CA_FILE", local.caFile().toUtf8());
  const QString token = local.login(local.ownerEmail(), local.passwords().owner);
  const QString brand = qvtest::LocalServer::demoBrandId();
  QHash<QString, QString> secure{{"access_token", token}, {"saved_brand_id", brand}};
  answerSecureStore(&secure);
  qv::PreferenceStore& prefs = qv::PreferenceStore::instance();
  prefs.open();

  QWidget window;
  window.resize(1280, 800);
  auto* nav = new qv::Navigator(&window);
  nav->setGeometry(window.rect());
  qv::Navigator::setGlobal(nav);
  qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  window.show();

  // ---- the switch: preference written and card repainted
  auto* screen = new qv::PosOptionsSettingsScreen(brand);
  nav->replaceAll(screen);
  settle(1500);
  qv::PosOptionsSettingsScreenState* state = screen->state();
  auto* sw = screen->findChild<QAbstractButton*>("card_barcodes_switch");
  QWidget* card = screen->findChild<QWidget*>("card_barcodes");
  const QString key = "pos_show_barcode_products_" + brand;
  std::vector<double> toggle, bare;
  int closed = 0;
  QObject::connect(state, &qv::PosOptionsSettingsScreenState::progressClosed, [&closed] { ++closed; });
  for (int i = 0; i < samples; ++i) {
    const bool want = !sw->isChecked();
    const int before = closed;
    QElapsedTimer t;
    t.start();
    sw->click();
    card->repaint();
    const bool written = prefs.getBool(key) == std::optional<bool>(want);
    toggle.push_back(msSince(t));
    if (!written) std::fprintf(stderr, "sample %d: the preference was not written\n", i);
    // The push behind it ends before the next sample.
    waitFor([&] { return closed > before && !screen->progress(); });
    QElapsedTimer b;
    b.start();
    prefs.setBool(QStringLiteral("bench_bare_") + brand, want);
    bare.push_back(msSince(b));
  }
  bench::print("switch -> pref + card repaint", bench::figuresOf(toggle));
  bench::print("floor: bare preference write", bench::figuresOf(bare));

  // ---- the push against a plain POST of the same body
  const int pushes = std::max(10, samples / 4);
  std::vector<double> push, plain;
  const QByteArray body = state->payload().toJson();
  qv::HttpHeaders headers{{"Content-Type", "application/json"},
                          {"Authorization", "Bearer " + token.toUtf8()},
                          {"x-brand-id", brand.toUtf8()}};
  for (int i = 0; i < pushes; ++i) {
    QElapsedTimer t;
    t.start();
    awaitTask(state->syncAllSettingsToCloud());
    waitFor([&] { return !screen->progress(); });
    push.push_back(msSince(t));
    QElapsedTimer p;
    p.start();
    const qv::ApiResponse r = awaitTask(qv::ApiService::send("POST", qv::ApiService::settings(), headers, body, 60000));
    plain.push_back(msSince(p));
    if (r.statusCode != 200) std::fprintf(stderr, "plain POST answered %d\n", r.statusCode);
  }
  const bench::Figures pushF = bench::figuresOf(push), plainF = bench::figuresOf(plain);
  bench::print("options push (progress, merge)", pushF);
  bench::print("floor: plain HTTPS POST", plainF);
  std::printf("push / plain POST (medians)       %.2f x   (target <= 1.5 x)\n", pushF.median / plainF.median);

  // ---- the theme grid with 60 themes to its first paint
  auto* themes = new qv::ThemeSelectionScreen;
  nav->replaceAll(themes);
  waitFor([&] { return !themes->state()->loading; });
  settle(1500);  // the twelve pictures fetched once
  QList<qv::ShopTheme> sixty;
  for (int i = 0; i < 60; ++i) {
    qv::ShopTheme t = themes->state()->themes.at(i % themes->state()->themes.size());
    t.id = QStringLiteral("bench-%1").arg(i);
    sixty << t;
  }
  std::vector<double> grid;
  for (int i = 0; i < std::max(5, samples / 20); ++i) {
    QElapsedTimer t;
    t.start();
    themes->state()->themes = sixty;
    emit themes->state()->changed();
    window.repaint();
    grid.push_back(msSince(t));
    themes->state()->themes.clear();
    emit themes->state()->changed();
    settle(50);
  }
  bench::print("theme grid, 60 themes, first paint", bench::figuresOf(grid));
  std::printf("(targets: switch p99 <= 16 ms; push <= 1.5 x plain POST; grid <= 150 ms)\n");
  qv::Navigator::setGlobal(nullptr);
  return 0;
}
