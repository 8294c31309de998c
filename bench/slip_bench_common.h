// What the slip benchmarks share: the 40-line 80 mm slip they draw (a
// payment request with logo and PromptPay QR), the peak memory reading, the
// reporter that keeps the median, and the program's set-up (a private home,
// the bundled fonts, the store's cached record).
#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>

#include "printing/slip_font.h"
#include "session/preference_store.h"
#include "ui/bundled_fonts.h"

namespace slipbench {

constexpr const char* kBrand = "bench-store";

inline QVariantMap paymentRequest() {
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

inline long maxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") median = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double median = 0;
};

// Before the application: a private home and quiet logs.
inline void prepareEnvironment(const QTemporaryDir& home) {
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "*.debug=false");
}

// After it: the fonts and the store's cached record (its name; the logo
// switch left unset, so the built-in logo prints).
inline void prepareStore() {
  QCoreApplication::setOrganizationName("Quorvane");
  QCoreApplication::setApplicationName("quorvane-bench");
  qv::registerBundledFonts(QStringLiteral(QV_SOURCE_DIR "/app/assets/fonts"));
  if (!qv::printing::ensureSlipFonts()) std::fprintf(stderr, "the Sarabun font files were not found\n");
  qv::PreferenceStore::instance().setString(QStringLiteral("cached_brand_settings_") + kBrand,
                                            QStringLiteral(R"({"name":"ร้านกาแฟซาร์โว"})"));
}

}  // namespace slipbench
