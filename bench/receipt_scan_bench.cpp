// The receipt scan: a 40-line Thai supplier receipt drawn in Sarabun at 1280
// px wide.
//
// Recogniser: the picture read through "pos_quorvane/receipt_scanner" (the
// plug-in on libtesseract, on its worker), against the `tesseract` command
// on the same picture with the same language data and page mode, in the same
// run. The plug-in prepares the picture and reads it five times (letter
// sizes about the recogniser's best, two with the grain smoothed) to keep each line's most trusted
// reading; the target: the channel at most 1.2 times five command reads.
// UI loop: while the channel reads, a 1 ms timer measures the longest gap
// between its turns. The target: never over 16 ms.
// Parse and match: the recognised lines parsed and matched against 100
// ingredients, after the patterns were prepared as a scan prepares them. The
// target: at most 10 ms.
//
// A timed tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target receipt_scan_bench
//   QT_QPA_PLATFORM=offscreen build/release/bench/receipt_scan_bench [samples]   (5)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_figures.h"
#include "ingredients/receipt_matcher.h"
#include "ingredients/receipt_parser.h"
#include "quorvane/channel.h"
#include "quorvane/engine.h"
#include "receipt_scanner/receipt_scanner_plugin.h"
#include "support/receipt_picture.h"

namespace qvtest {
QString sourceDir();
}

namespace {

QList<qvtest::ReceiptLine> fortyLines() {
  const QList<qvtest::ReceiptLine> demo = qvtest::demoSupplierReceipt();
  QList<qvtest::ReceiptLine> out = demo.mid(0, 5);
  const QList<qvtest::ReceiptLine> items = demo.mid(5, 8);
  for (int i = 0; out.size() < 36; ++i) out << items.at(i % items.size());
  out << demo.mid(13);
  return out.mid(0, 40);
}

struct ChannelRun {
  double ms = 0;
  double longestGapMs = 0;
  QStringList lines;
};

ChannelRun readThroughChannel(const QString& path) {
  ChannelRun run;
  QEventLoop loop;
  QElapsedTimer gap, total;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    run.longestGapMs = std::max(run.longestGapMs, double(gap.nsecsElapsed()) / 1e6);
    gap.restart();
  });
  total.start();
  gap.start();
  tick.start();
  quorvane::Messenger::instance().invokeMethod(
      QStringLiteral("pos_quorvane/receipt_scanner"), QStringLiteral("scanReceipt"),
      QVariantMap{{"path", path}, {"rotation", 0}}, [&](quorvane::MethodReply reply) {
        run.ms = double(total.nsecsElapsed()) / 1e6;
        run.lines = reply.value.toMap().value("lines").toStringList();
        loop.quit();
      });
  loop.exec();
  tick.stop();
  return run;
}

// The same timer with no scan running, for as long: the floor the machine's
// own load gives.
double idleLongestGap(int ms) {
  double longest = 0;
  QEventLoop loop;
  QElapsedTimer gap;
  QTimer tick;
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
    gap.restart();
  });
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  gap.start();
  tick.start();
  loop.exec();
  return longest;
}

double readWithCommand(const QString& path) {
  QElapsedTimer t;
  t.start();
  QProcess p;
  // The same single thread as the plug-in.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral("tesseract"),
          {path, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("tha+eng"), QStringLiteral("--oem"),
           QStringLiteral("1"), QStringLiteral("--psm"), QStringLiteral("6"), QStringLiteral("-c"),
           QStringLiteral("preserve_interword_spaces=1"), QStringLiteral("--dpi"), QStringLiteral("300")});
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return -1;
  return double(t.nsecsElapsed()) / 1e6;
}

QList<QVariantMap> hundredIngredients() {
  QList<QVariantMap> out;
  const QStringList names{"หมูสับ", "อกไก่", "กุ้งสด", "ไข่ไก่", "กระเทียม", "พริกขี้หนู", "นมสด", "น้ำตาลทราย"};
  for (int i = 0; i < 100; ++i) {
    const QString name = i < names.size() ? names.at(i) : QStringLiteral("วัตถุดิบทดสอบลำดับที่ %1").arg(i);
    out << QVariantMap{
        {"id", QString::number(i)},
        {"name", name},
        {"base_unit", "กก."},
        {"base_unit_id", "unit-kg"},
        {"ingredient_units",
         QVariantList{QVariantMap{{"id", "u"},
                                  {"unit_id", "unit-g"},
                                  {"conversion_to_base", 0.001},
                                  {"measurement_units", QVariantMap{{"name", "กรัม"}, {"symbol", "g"}}}}}}};
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int samples = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  static quorvane::PluginRegistrar registrar(QStringLiteral("ReceiptScannerPlugin"));
  ReceiptScannerPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&registrar));
  QTemporaryDir dir;
  const QString path = dir.filePath("receipt40.png");
  const QImage picture =
      qvtest::drawReceipt(fortyLines(), 1280, qvtest::sourceDir() + "/app/assets/fonts/Sarabun_400Regular.ttf");
  if (!picture.save(path)) {
    std::fprintf(stderr, "could not write the picture\n");
    return 1;
  }
  std::printf("receipt picture: %d x %d, 40 lines\n", picture.width(), picture.height());

  std::vector<double> channel, command, gaps, idleGaps;
  QStringList lines;
  qv::ingredients::ReceiptParserService::prepare();
  readThroughChannel(path);  // warm the language data's page cache
  for (int i = 0; i < samples; ++i) {
    // Interleaved, so both meet the same load.
    const ChannelRun run = readThroughChannel(path);
    channel.push_back(run.ms);
    gaps.push_back(run.longestGapMs);
    idleGaps.push_back(idleLongestGap(int(run.ms)));
    lines = run.lines;
    const double c = readWithCommand(path);
    if (c < 0) {
      std::fprintf(stderr, "the tesseract command failed\n");
      return 1;
    }
    command.push_back(c);
  }
  const bench::Figures ch = bench::figuresOf(channel), cmd = bench::figuresOf(command), gap = bench::figuresOf(gaps);
  bench::print("channel (plug-in, worker)", ch);
  bench::print("tesseract command", cmd);
  std::printf("ratio of the medians to five command reads: %.2f (target <= 1.20)\n", ch.median / (5 * cmd.median));
  std::printf("longest UI loop gap during a scan: %.2f ms (target <= 16); with no scan, as long: %.2f ms\n", gap.max,
              bench::figuresOf(idleGaps).max);

  const QList<QVariantMap> ingredients = hundredIngredients();
  // As a scan does: the patterns compiled on a pool thread while the
  // recogniser read (started before the reads above).
  qv::ingredients::ReceiptParserService::prepare().waitForFinished();
  std::vector<double> match;
  int matched = 0, items = 0;
  for (int i = 0; i < 50; ++i) {
    QElapsedTimer t;
    t.start();
    const qv::ingredients::ReceiptParseResult r =
        qv::ingredients::ReceiptParserService::instance().parseReceiptLines(lines);
    const auto rows = qv::ingredients::IngredientMatcher::matchReceiptItems(ingredients, r.items);
    match.push_back(double(t.nsecsElapsed()) / 1e6);
    items = int(rows.size());
    matched = int(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.ingredient.has_value(); }));
  }
  std::printf("parse + match, first run in the process: %.3f ms\n", match.front());
  const bench::Figures m = bench::figuresOf(match);
  bench::print("parse + match, 100 ingredients", m);
  std::printf("recognised lines %lld, items %d, matched %d (target parse + match <= 10 ms)\n",
              static_cast<long long>(lines.size()), items, matched);
  return 0;
}
