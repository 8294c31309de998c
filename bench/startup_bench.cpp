// From exec to the first painted frame with content: the program (the host's
// own start, the engine and data/app.so, see startup_bench_app.cpp) beside a
// bare Qt window (a QLabel in a 1280x720 window) started the same way, in
// turns, in the same run; the ratio is also given pair by pair. Each sample
// is one fresh process; the time runs from just before its exec to the first
// paint of its content (the program: a widget of the application's root,
// once the window is shown), read on the same monotonic clock. A timed
// tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build --preset release --target startup_bench startup_bench_app app
//   build/release/bench/startup_bench [samples]      (default 15; the first of each kind warms up)
//   QT_QPA_PLATFORM=xcb DISPLAY=... build/release/bench/startup_bench    (on an X server)
// Target: the program at most 1.5 times the bare window.
// The program starts signed out in a private home folder, so that it reads
// nothing of the user's; QT_QPA_PLATFORM is offscreen unless set.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "startup_bench_clock.h"

namespace {

// The bare window's child: its first paint ends the sample.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* content) : content_(content) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == content_) startupbench::reportAndExit();
    return false;
  }

 private:
  QWidget* content_;
};

int runBareWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(1280, 720);
  auto* lay = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("POS Quorvane"), &window);
  lay->addWidget(label);
  FirstPaint watch(label);
  label->installEventFilter(&watch);
  window.show();
  return app.exec();
}

// One child; its figure in ms, or a negative number when it gave none.
double sample(const QString& program, const QStringList& args, const QProcessEnvironment& base) {
  QProcess p;
  QProcessEnvironment env = base;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  env.insert(QStringLiteral("QV_BENCH_EXEC_NS"), QString::number(startupbench::monotonicNs()));
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
    if (line.startsWith("first-frame-ns ")) return double(line.mid(15).toLongLong()) / 1e6;
  std::fprintf(stderr, "%s gave no figure: %s\n", qPrintable(program), p.readAllStandardError().constData());
  return -1;
}

struct Figures {
  double median = 0, p90 = 0, min = 0;
};

Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  Figures f;
  f.min = ms.front();
  f.median = ms[ms.size() / 2];
  f.p90 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.9))];
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QByteArray(argv[1]) == "--bare-window") return runBareWindow(argc, argv);
  QCoreApplication app(argc, argv);
  const int samples = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
  const QString self = QCoreApplication::applicationFilePath();
  const QString program = QStringLiteral(QV_STARTUP_APP_PROGRAM);
  if (!QFile::exists(program)) {
    std::fprintf(stderr, "build the program's bench start first: %s\n", qPrintable(program));
    return 1;
  }
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), "offscreen");
  env.insert(QStringLiteral("HOME"), home.path());
  for (const char* xdg : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(xdg).toLower();
    QDir().mkpath(dir);
    env.insert(QString::fromLatin1(xdg), dir);
  }
  env.insert(QStringLiteral("QV_SECURE_STORAGE_BACKEND"), QStringLiteral("file"));
  // Nowhere to reach: nothing the first frame waits for is on the network.
  env.insert(QStringLiteral("QV_API_BASE"), QStringLiteral("https://127.0.0.1:9/api"));
  env.insert(QStringLiteral("QV_BACKEND_BASE"), QStringLiteral("https://127.0.0.1:9"));
  env.insert(QStringLiteral("QV_PULSE_BASE"), QStringLiteral("https://127.0.0.1:9"));
  env.insert(QStringLiteral("QV_IMAGE_HOST_BASE"), QStringLiteral("https://127.0.0.1:9/images"));

  std::vector<double> bare, prog, ratio;
  int failures = 0;
  for (int i = 0; i <= samples; ++i) {
    const double b = sample(self, {QStringLiteral("--bare-window")}, env);
    const double a = sample(program, {}, env);
    if (b < 0 || a < 0) {
      ++failures;
      continue;
    }
    if (i == 0) continue;  // the first start of each fills the file caches
    bare.push_back(b);
    prog.push_back(a);
    ratio.push_back(a / b);
  }
  if (bare.empty()) {
    std::fprintf(stderr, "no sample (%d failed)\n", failures);
    return 1;
  }
  const Figures fb = figuresOf(bare), fa = figuresOf(prog);
  std::printf("samples %zu (platform %s)\n", bare.size(), qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))));
  std::printf("%-32s median %7.1f ms   p90 %7.1f ms   min %7.1f ms\n", "bare Qt window, exec -> frame", fb.median,
              fb.p90, fb.min);
  std::printf("%-32s median %7.1f ms   p90 %7.1f ms   min %7.1f ms\n", "program, exec -> first frame", fa.median,
              fa.p90, fa.min);
  // Each pair ran back to back, so the ratio of a pair sees the same load.
  std::printf(
      "program / bare window: of the medians %.2fx, of the minima %.2fx, median of the pairs %.2fx   "
      "(target at most 1.5x)\n",
      fa.median / fb.median, fa.min / fb.min, figuresOf(ratio).median);
  return failures == 0 ? 0 : 2;
}
