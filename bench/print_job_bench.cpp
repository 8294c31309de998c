// Builds the printer job of a 40-line 80 mm slip with the store logo and a
// PromptPay QR code: layout, painting at the supersampling scale, sampling
// down, dithering and the ESC/POS bytes. Prints the median time, the peak
// memory above the process's baseline and the share of the time a 250 mm/s
// printer takes to print the slip (targets in a Release build: 40 ms, under
// 5 % of the print time, and 80 MB).
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "bench_await.h"
#include "printing/printer_service.h"
#include "printing/slip_font.h"
#include "session/preference_store.h"
#include "ui/bundled_fonts.h"

namespace {

QVariantMap paymentRequest() {
  QVariantList items;
  const char* names[] = {"ลาเต้เย็น",      "คาปูชิโน่ร้อน",     "ชาเขียวมัทฉะลาเต้", "อเมริกาโน่เย็น", "ช็อกโกแลตปั่น",
                         "ครัวซองต์เนยสด", "เค้กส้มหน้านิ่ม",    "โกโก้เย็น",        "ชาไทยเย็น",    "น้ำผึ้งมะนาวโซดา",
                         "แซนด์วิชทูน่า",    "บราวนี่ช็อกโกแลต", "เอสเพรสโซ่ช็อต"};
  for (int i = 0; i < 13; ++i)
    items << QVariantMap{{"product_name", QString::fromUtf8(names[i])},
                         {"qty", 1 + i % 3},
                         {"price", 45 + 5 * i},
                         {"note", QStringLiteral("ความหวาน: หวานน้อย")}};
  return {
      {"receipt_type", "payment_request"},
      {"payment_method", "PROMPTPAY"},
      {"order_id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"table_label", "A3"},
      {"created_at", "2025-01-05T14:35:00"},
      {"cashier_name", "สมชาย"},
      {"total_amount", 1370.0},
      {"promptpay_id", "0812345678"},
      {"promptpay_qr_data", "00020101021229370016A000000677010111011300668123456785802TH530376454071370.006304ABCD"},
      {"items", items}};
}

constexpr const char* kBrand = "bench-store";
constexpr double kDotsPerMm = 8;  // 203 dpi
constexpr double kPrinterMmPerSecond = 250;

long maxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

long g_baselineKb = 0;

void BM_PrintJob80mm(benchmark::State& state) {
  const QVariantMap record = paymentRequest();
  qsizetype bytes = 0;
  for (auto _ : state) {
    QByteArray job =
        awaitTask(qv::PrinterService::generateOrderReceipt(record, kBrand, 1, 2, 100, false, QStringLiteral("80mm")));
    bytes = job.size();
    benchmark::DoNotOptimize(job);
  }
  state.counters["job_bytes"] = double(bytes);
  state.counters["peak_mb_above_baseline"] = double(maxRssKb() - g_baselineKb) / 1024.0;
}

BENCHMARK(BM_PrintJob80mm)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") median = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double median = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "*.debug=false");
  QGuiApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-bench");
  qv::registerBundledFonts(QStringLiteral(QV_SOURCE_DIR "/app/assets/fonts"));
  if (!qv::printing::ensureSlipFonts()) std::fprintf(stderr, "the Sarabun font files were not found\n");
  qv::PreferenceStore::instance().setString(QStringLiteral("cached_brand_settings_") + kBrand,
                                            QStringLiteral(R"({"name":"ร้านกาแฟซาร์โว"})"));
  const auto laid =
      awaitTask(qv::PrinterService::buildPreviewLines(paymentRequest(), kBrand, 2, 100, QStringLiteral("80mm")));
  const QImage bitmap = awaitTask(qv::PrinterService::buildOrderThermalImage(
      paymentRequest(), kBrand, 1, std::nullopt, 2, 100, false, false, QStringLiteral("80mm")));
  g_baselineKb = maxRssKb();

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
