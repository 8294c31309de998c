// Builds the printer job of a 40-line 80 mm slip with the store logo and a
// PromptPay QR code as a real print does: the store's printer settings and
// paper looked up first (the printer settings row and preferences, and the
// print queues of a private CUPS scheduler with one receipt queue, when
// `cupsd` is there), then layout, painting at the supersampling scale,
// sampling down, dithering and the ESC/POS bytes. Prints the median time,
// the peak memory above the process's baseline and the share of the time a
// 250 mm/s printer takes to print the slip (targets in a Release build:
// 40 ms, under 5 % of the print time, and 80 MB). Beside it: the lookup
// alone as prints make it (from the discovery cache), and the same lookup
// asking the print system each time, as every print did before the cache.
#include <QGuiApplication>

#include "bench_await.h"
#include "printing/printer_service.h"
#include "printing/printer_settings.h"
#include "printing/windows_printer_service.h"
#include "private_cupsd.h"
#include "slip_bench_common.h"

namespace {

using namespace slipbench;

constexpr double kDotsPerMm = 8;  // 203 dpi
constexpr double kPrinterMmPerSecond = 250;

long g_baselineKb = 0;

// The layout alone, the share of the job that is not painting.
void BM_SlipLayout80mm(benchmark::State& state) {
  const QVariantMap record = paymentRequest();
  for (auto _ : state) {
    auto laid = awaitTask(qv::PrinterService::buildPreviewLines(record, kBrand, 2, 100, QStringLiteral("80mm")));
    benchmark::DoNotOptimize(laid);
  }
}

BENCHMARK(BM_SlipLayout80mm)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The printer settings and paper as a print looks them up.
void BM_PrinterLookup(benchmark::State& state) {
  for (auto _ : state) {
    const qv::PrinterSettings settings = awaitTask(qv::PrinterService::loadPrinterSettings(kBrand));
    benchmark::DoNotOptimize(settings);
  }
}

BENCHMARK(BM_PrinterLookup)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The same lookup with the print queues asked of the print system each time.
void BM_PrinterLookupAskingThePrintSystem(benchmark::State& state) {
  for (auto _ : state) {
    awaitTask(qv::WindowsPrinterService::refreshQueues());
    const qv::PrinterSettings settings = awaitTask(qv::PrinterService::loadPrinterSettings(kBrand));
    benchmark::DoNotOptimize(settings);
  }
}

BENCHMARK(BM_PrinterLookupAskingThePrintSystem)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_PrintJob80mm(benchmark::State& state) {
  const QVariantMap record = paymentRequest();
  qsizetype bytes = 0;
  for (auto _ : state) {
    // As a print: its settings first, then the job on the paper they give.
    const qv::PrinterSettings settings = awaitTask(qv::PrinterService::loadPrinterSettings(kBrand));
    QByteArray job = awaitTask(qv::PrinterService::generateOrderReceipt(
        record, kBrand, settings.receiptCopies, settings.feedLines, settings.fontScale, false,
        qv::PrinterService::effectivePaperSize(settings, false)));
    bytes = job.size();
    benchmark::DoNotOptimize(job);
  }
  state.counters["job_bytes"] = double(bytes);
  state.counters["peak_mb_above_baseline"] = double(maxRssKb() - g_baselineKb) / 1024.0;
}

BENCHMARK(BM_PrintJob80mm)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  prepareEnvironment(home);
  QGuiApplication app(argc, argv);
  prepareStore();
  // A shop's print system: one receipt queue, the default, on 80 mm paper.
  printtest::PrivateCupsd cups;
  if (cups.start() && cups.addRawQueue("POS-80", "socket://127.0.0.1:9"))
    cups.setDefault("POS-80");
  else
    std::fprintf(stderr, "no private CUPS scheduler (%s): lpstat finds no print system\n", qPrintable(cups.error()));
  qv::PreferenceStore::instance().setString(QStringLiteral("printer_paper_size_") + kBrand, QStringLiteral("80mm"));
  const qv::PrinterSettings settings = awaitTask(qv::PrinterService::loadPrinterSettings(kBrand));
  if (qv::PrinterService::effectivePaperSize(settings, false) != QLatin1String("80mm"))
    std::fprintf(stderr, "the lookup does not give 80 mm paper\n");
  const auto laid =
      awaitTask(qv::PrinterService::buildPreviewLines(paymentRequest(), kBrand, 2, 100, QStringLiteral("80mm")));
  g_baselineKb = maxRssKb();
  const QImage bitmap = awaitTask(qv::PrinterService::buildOrderThermalImage(
      paymentRequest(), kBrand, 1, std::nullopt, 2, 100, false, false, QStringLiteral("80mm")));

  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double peakAboveMb = double(maxRssKb() - g_baselineKb) / 1024.0;
  const double printMs = bitmap.height() / kDotsPerMm / kPrinterMmPerSecond * 1000.0;
  std::printf(
      "\n%d-line 80 mm slip with logo and QR, %d dots (%.0f mm) long, into its printer job\n"
      "median: %.2f ms (target <= 40)\npeak memory above the baseline: %.1f MB (target <= 80)\n"
      "a 250 mm/s printer needs %.0f ms for it: the job takes %.1f %% of that (target < 5 %%)\n",
      int(laid.lines.size()), bitmap.height(), bitmap.height() / kDotsPerMm, reporter.median, peakAboveMb, printMs,
      100.0 * reporter.median / printMs);
  benchmark::Shutdown();
  return 0;
}
