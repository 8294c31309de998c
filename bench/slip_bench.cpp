// Lays out and paints a 40-line 80 mm payment request with the store logo and
// its PromptPay QR code into on-screen preview strips, the whole road from
// record to images, as the completed receipt dialog shows it; and the
// receipt settings page's sample receipt into its PNG. The preference file
// lies on disk (the private home is under the temporary folder) and holds
// what a shop's does (its product order, about 60 KB), since each preview
// writes its breadcrumbs there. Prints the median times, the preference
// writes per preview, the peak memory above the process's baseline, and the
// floor measured in the same run: one synced write of that preference file.
// Targets in a Release build: 20 ms and 40 MB.
#include <QFileInfo>
#include <QGuiApplication>
#include <map>
#include <string>

#include <QUuid>

#include "bench_await.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"
#include "slip_bench_common.h"

namespace {

using namespace slipbench;

long g_baselineKb = 0;
int g_lines = 0;

double g_writesPerPreview = 0;
double g_writesPerSettingsPreview = 0;

// Writes of the preference file per iteration of a benchmark.
double writesPer(benchmark::State& state, quint64 before) {
  return double(qv::PreferenceStore::instance().fileWrites() - before) /
         double(std::max<int64_t>(state.iterations(), 1));
}

// Floor: one synced write of the shop's preference file.
void BM_PreferenceFileWrite(benchmark::State& state) {
  auto& prefs = qv::PreferenceStore::instance();
  int i = 0;
  for (auto _ : state) prefs.setValue(QStringLiteral("bench_counter"), ++i);
}

BENCHMARK(BM_PreferenceFileWrite)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The settings page's sample receipt as its preview image, and as the PNG
// the page is given (the image encoded).
void BM_SettingsPagePreviewImage(benchmark::State& state) {
  const QVariantMap record = paymentRequest();
  for (auto _ : state) {
    auto image =
        awaitTask(qv::PrinterService::buildReceiptPreviewImage(record, kBrand, 2, 100, QStringLiteral("80mm")));
    benchmark::DoNotOptimize(image);
  }
}

BENCHMARK(BM_SettingsPagePreviewImage)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_SettingsPagePreviewPng(benchmark::State& state) {
  const QVariantMap record = paymentRequest();
  const quint64 before = qv::PreferenceStore::instance().fileWrites();
  for (auto _ : state) {
    auto png = awaitTask(qv::PrinterService::buildReceiptPreviewPng(record, kBrand, 2, 100, QStringLiteral("80mm")));
    benchmark::DoNotOptimize(png);
  }
  g_writesPerSettingsPreview = writesPer(state, before);
  state.counters["pref_writes"] = g_writesPerSettingsPreview;
}

BENCHMARK(BM_SettingsPagePreviewPng)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_PaymentRequestPreviewStrips(benchmark::State& state) {
  const QVariantMap record = paymentRequest();
  int strips = 0;
  const quint64 before = qv::PreferenceStore::instance().fileWrites();
  for (auto _ : state) {
    QList<QImage> images =
        awaitTask(qv::PrinterService::buildReceiptPreviewStrips(record, kBrand, 100, QStringLiteral("80mm")));
    strips = int(images.size());
    benchmark::DoNotOptimize(images);
  }
  g_writesPerPreview = writesPer(state, before);
  state.counters["strips"] = strips;
  state.counters["lines"] = g_lines;
  state.counters["pref_writes"] = g_writesPerPreview;
  state.counters["peak_mb_above_baseline"] = double(maxRssKb() - g_baselineKb) / 1024.0;
}

BENCHMARK(BM_PaymentRequestPreviewStrips)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Medians by benchmark name.
class NamedMedians : public MedianReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    MedianReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  prepareEnvironment(home);
  QGuiApplication app(argc, argv);
  prepareStore();
  // What a shop's preference file holds besides: the order of 1,000 products.
  QStringList order;
  for (int i = 0; i < 1000; ++i) order << QUuid::createUuid().toString(QUuid::WithoutBraces);
  qv::PreferenceStore::instance().setStringList(QStringLiteral("cached_pos_product_order_") + kBrand, order);
  const qint64 prefBytes = QFileInfo(qv::PreferenceStore::defaultFilePath()).size();
  g_baselineKb = maxRssKb();
  g_lines = int(awaitTask(qv::PrinterService::buildPreviewLines(paymentRequest(), kBrand, std::nullopt, 100,
                                                                QStringLiteral("80mm")))
                    .lines.size());

  benchmark::Initialize(&argc, argv);
  NamedMedians reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double peakAboveMb = double(maxRssKb() - g_baselineKb) / 1024.0;
  const double floor = reporter.medians["BM_PreferenceFileWrite"];
  const double strips = reporter.medians["BM_PaymentRequestPreviewStrips"];
  const double png = reporter.medians["BM_SettingsPagePreviewPng"];
  const double image = reporter.medians["BM_SettingsPagePreviewImage"];
  std::printf(
      "\n%d-line 80 mm payment request with logo and QR, the preference file on disk (%lld bytes)\n"
      "floor, one synced write of the preference file: median %.2f ms\n"
      "receipt dialog preview strips: median %.2f ms = %.1fx the floor (target <= 20), %.1f preference writes each\n"
      "settings page preview image: median %.2f ms = %.1fx the floor (target <= 20), %.1f preference writes each;\n"
      "  as the PNG the page is given: median %.2f ms\n"
      "peak memory above the baseline: %.1f MB (target <= 40)\n",
      g_lines, static_cast<long long>(prefBytes), floor, strips, strips / floor, g_writesPerPreview, image,
      image / floor, g_writesPerSettingsPreview, png, peakAboveMb);
  benchmark::Shutdown();
  return 0;
}
