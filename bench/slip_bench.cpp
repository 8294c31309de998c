// Lays out and paints a 40-line 80 mm payment request with the store logo and
// its PromptPay QR code into on-screen preview strips, the whole road from
// record to images. Prints the median time and the peak memory above the
// process's baseline (targets: 20 ms and 40 MB in a Release build).
#include <QGuiApplication>

#include "bench_await.h"
#include "printing/printer_service.h"
#include "slip_bench_common.h"

namespace {

using namespace slipbench;

long g_baselineKb = 0;
int g_lines = 0;

void BM_PaymentRequestPreviewStrips(benchmark::State& state) {
  const QVariantMap record = paymentRequest();
  int strips = 0;
  for (auto _ : state) {
    QList<QImage> images =
        awaitTask(qv::PrinterService::buildReceiptPreviewStrips(record, kBrand, 100, QStringLiteral("80mm")));
    strips = int(images.size());
    benchmark::DoNotOptimize(images);
  }
  state.counters["strips"] = strips;
  state.counters["lines"] = g_lines;
  state.counters["peak_mb_above_baseline"] = double(maxRssKb() - g_baselineKb) / 1024.0;
}

BENCHMARK(BM_PaymentRequestPreviewStrips)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  prepareEnvironment(home);
  QGuiApplication app(argc, argv);
  prepareStore();
  g_baselineKb = maxRssKb();
  g_lines = int(awaitTask(qv::PrinterService::buildPreviewLines(paymentRequest(), kBrand, std::nullopt, 100,
                                                                QStringLiteral("80mm")))
                    .lines.size());

  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double peakAboveMb = double(maxRssKb() - g_baselineKb) / 1024.0;
  std::printf(
      "\n%d-line 80 mm payment request with logo and QR into preview strips\n"
      "median: %.2f ms (target <= 20)\npeak memory above the baseline: %.1f MB (target <= 40)\n",
      g_lines, reporter.median, peakAboveMb);
  benchmark::Shutdown();
  return 0;
}
