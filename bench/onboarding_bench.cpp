// The onboarding wizard with large templates: 2,000 template products over
// five store types and the photo library, drawn offscreen. Measures
//   (a) the floor: a bare widget's update painted (one label changed);
//   (b) a store-type tap on the first step to the repainted page
//       (target: p99 at most 16 ms);
//   (c) a search keystroke on the products page to the repainted grid
//       (target: p99 at most 16 ms);
//   (d) the tables page at 500 tables painted in (target: at most 100 ms).
// No server is needed: the templates are given to the wizard's state as a
// load would. A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target onboarding_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/onboarding_bench [samples]
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "core/start_detached.h"
#include "onboarding/onboarding_wizard_state.h"
#include "onboarding/widgets/onboarding_wizard_screen.h"
#include "bench_fonts.h"

namespace {

using qv::onboarding::OnboardingWizardScreen;

constexpr int kProducts = 2000;

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A step change cross-fades the pages for a fifth of a second; the figures
// are of the settled page, as a person taps or types on it.
void settleFade() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  settle();
}

// The step, then what it posted (layout requests, the showing of new
// children) and the paint: without the posted events a rebuilt page would be
// painted before its new widgets are laid out or shown.
double timed(const std::function<void()>& step, QWidget* paint) {
  QElapsedTimer t;
  t.start();
  step();
  QCoreApplication::sendPostedEvents();
  paint->repaint();
  return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // Loads go to a closed loopback port and fail at once.
  qputenv("QV_API_BASE", "https://127.0.0.1:9/api");
  qputenv("QV_BACKEND_BASE", "https://127.0.0.1:9");
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images");
  QApplication app(argc, argv);
  qvbench::useBundledFonts();
  const int samples = argc > 1 ? std::max(20, atoi(argv[1])) : 200;

  QList<QVariantMap> types, products, banners;
  const char* const categories[] = {"กาแฟ", "ชาและนม", "อาหารจานเดียว", "ของหวาน", "ของทานเล่น", "เครื่องดื่ม"};
  for (int t = 1; t <= 5; ++t) types << QVariantMap{{"id", t}, {"name", QStringLiteral("ประเภท %1").arg(t)}};
  types << QVariantMap{{"id", 9999}, {"name", QStringLiteral("อื่นๆ")}};
  for (int i = 0; i < kProducts; ++i) {
    const int type = i < 1800 ? i % 5 + 1 : 9999;
    products << QVariantMap{{"id", i < 1800 ? i + 1 : 90000 + i},
                            {"store_type_id", type},
                            {"name", QStringLiteral("เมนูทดสอบ %1").arg(i)},
                            {"category_name", QString::fromUtf8(categories[i % 6])},
                            {"price", 40 + i % 60},
                            {"image_url", QString()}};
  }
  for (int t = 1; t <= 5; ++t)
    banners << QVariantMap{{"store_type_id", t}, {"image_url", QStringLiteral("templates/%1/banner.jpg").arg(t)}};

  OnboardingWizardScreen screen;
  screen.resize(1000, 760);
  screen.show();
  QElapsedTimer wait;
  wait.start();
  while (screen.state().loading && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  screen.state().applyFetchedData(types, products, banners);
  settle();

  // (a) the floor.
  QLabel bare;
  bare.resize(300, 40);
  bare.show();
  settle();
  std::vector<double> floor;
  for (int i = 0; i < samples; ++i) floor.push_back(timed([&] { bare.setText(QString::number(i)); }, &bare));

  // (b) store-type taps on the first step (one type on and off).
  std::vector<double> taps;
  for (int i = 0; i < samples; ++i) taps.push_back(timed([&] { screen.state().toggleStoreType(1 + i % 2); }, &screen));
  settle();

  // (c) search keystrokes on the products page: all of one type, then a filter.
  screen.state().applyFetchedData(types, products, banners);
  screen.state().toggleStoreType(1);
  qv::startDetached(screen.state().primaryAction());
  settleFade();
  auto* search = screen.findChild<QLineEdit*>(QStringLiteral("wizard_search"));
  std::vector<double> keys;
  if (search) {
    const QStringList texts{QStringLiteral("เมนูทดสอบ 1"), QStringLiteral("เมนูทดสอบ 12"), QStringLiteral("เมนูทดสอบ 1")};
    for (int i = 0; i < samples; ++i) keys.push_back(timed([&] { search->setText(texts[i % 3]); }, &screen));
  }
  settle();

  // (d) the tables page at 500.
  qv::startDetached(screen.state().primaryAction());
  qv::startDetached(screen.state().primaryAction());
  settleFade();
  std::vector<double> tables;
  for (int i = 0; i < std::min(samples, 40); ++i) {
    screen.state().setTableCount(10);
    settle();
    tables.push_back(timed([&] { screen.state().setTableCount(500); }, &screen));
  }

  std::printf("onboarding wizard, %d template products, %d samples\n", kProducts, samples);
  const bench::Figures f = bench::figuresOf(floor), t = bench::figuresOf(taps), k = bench::figuresOf(keys),
                       p = bench::figuresOf(tables);
  bench::print("bare widget update (floor)", f);
  bench::print("store-type tap, page repainted", t);
  bench::print("search keystroke, grid repainted", k);
  bench::print("tables page at 500 painted", p);
  std::printf("targets: tap p99 %s 16 ms (%s), keystroke p99 %s 16 ms (%s), 500 tables max %s 100 ms (%s)\n",
              t.p99 <= 16 ? "<=" : ">", t.p99 <= 16 ? "met" : "missed", k.p99 <= 16 ? "<=" : ">",
              k.p99 <= 16 ? "met" : "missed", p.max <= 100 ? "<=" : ">", p.max <= 100 ? "met" : "missed");
  std::printf("peak memory %lld KiB\n", static_cast<long long>(bench::peakRssKiB()));
  return 0;
}
