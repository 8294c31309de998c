// From exec to the first finished frame on screen: the program itself
// (quorvaneapp, as ./run.sh starts it) beside a bare Qt window program (a
// QLabel in a 1280x720 window), in pairs, in the same run; the ratio is given
// of the medians and as the median of the pairs. Each sample is one fresh
// process. Both are timed the same way (quorvane/first_frame_stamp.h): the
// time runs from just before the exec to the end of the first frame that
// holds the content (the program: the application's root widget), once the
// window's backing store has been flushed and, on X11, the server has
// answered a round trip after it; both read the same monotonic clock. A timed
// tool, not part of the tests; run it from a Release build:
//   cmake --preset release && cmake --build build/release -- -j3 startup_bench quorvaneapp app
//   build/release/bench/startup_bench [pairs]      (default 15, plus one pair that warms the caches)
//   QT_QPA_PLATFORM=xcb DISPLAY=:N build/release/bench/startup_bench    (on an X server, e.g. Xvfb :N)
// Target: the program at most 1.5 times the bare window (median of the pairs).
// The program starts signed out in a private home folder, so that it reads
// nothing of the user's; QT_QPA_PLATFORM is offscreen unless set.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "quorvane/first_frame_stamp.h"

namespace {

int runBareWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(1280, 720);
  auto* lay = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("POS Quorvane"), &window);
  lay->addWidget(label);
  quorvane::firstframe::watchFromEnvironment(label);
  window.show();
  return app.exec();
}

QByteArray loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

double childrenCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Sample {
  double wallMs = -1;  // exec to the frame on screen
  double cpuMs = -1;   // the child's processor time (user and system) until then
};

// One child; a negative wall time when it gave no figure.
Sample sample(const QString& program, const QStringList& args, const QProcessEnvironment& base,
              const QString& stampFile) {
  QFile::remove(stampFile);
  QProcess p;
  QProcessEnvironment env = base;
  env.insert(QStringLiteral("QV_FIRST_FRAME_STAMP"), stampFile);
  env.insert(QStringLiteral("QV_FIRST_FRAME_EXIT"), QStringLiteral("1"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  const double cpuBefore = childrenCpuMs();
  const long long start = quorvane::firstframe::monotonicNs();
  p.start(program, args);
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    std::fprintf(stderr, "%s did not end after its first frame\n", qPrintable(program));
    return {};
  }
  QFile stamp(stampFile);
  if (stamp.open(QIODevice::ReadOnly)) {
    const QByteArray line = stamp.readAll().trimmed();
    // The child ends right after its stamp, so its processor time is that of its start.
    if (line.startsWith("first-frame-ns "))
      return {double(line.mid(15).toLongLong() - start) / 1e6, childrenCpuMs() - cpuBefore};
  }
  std::fprintf(stderr, "%s gave no figure: %s\n", qPrintable(program), p.readAllStandardError().constData());
  return {};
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
  const int pairs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
  const QString self = QCoreApplication::applicationFilePath();
  const QString program = QStringLiteral(QV_STARTUP_PROGRAM);
  if (!QFile::exists(program)) {
    std::fprintf(stderr, "build the program first: %s\n", qPrintable(program));
    return 1;
  }
  QTemporaryDir home;
  const QString stampFile = home.filePath(QStringLiteral("first-frame"));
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

  const QByteArray loadBefore = loadAverage();
  std::vector<double> bare, prog, ratio, bareCpu, progCpu, cpuRatio;
  int failures = 0;
  for (int i = 0; i <= pairs; ++i) {
    // Which of the two starts first alternates, so neither always finds the
    // other's pages freshly cached.
    Sample b, a;
    if (i % 2 == 0) {
      b = sample(self, {QStringLiteral("--bare-window")}, env, stampFile);
      a = sample(program, {}, env, stampFile);
    } else {
      a = sample(program, {}, env, stampFile);
      b = sample(self, {QStringLiteral("--bare-window")}, env, stampFile);
    }
    if (b.wallMs < 0 || a.wallMs < 0) {
      ++failures;
      continue;
    }
    if (i == 0) continue;  // the first start of each fills the file caches
    bare.push_back(b.wallMs);
    prog.push_back(a.wallMs);
    ratio.push_back(a.wallMs / b.wallMs);
    bareCpu.push_back(b.cpuMs);
    progCpu.push_back(a.cpuMs);
    cpuRatio.push_back(b.cpuMs > 0 ? a.cpuMs / b.cpuMs : 0);
  }
  if (bare.empty()) {
    std::fprintf(stderr, "no sample (%d failed)\n", failures);
    return 1;
  }
  const Figures fb = figuresOf(bare), fa = figuresOf(prog), fr = figuresOf(ratio);
  std::printf("pairs %zu (platform %s)   load average before: %s   after: %s\n", bare.size(),
              qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"))), loadBefore.constData(),
              loadAverage().constData());
  std::printf("%-36s median %7.1f ms   p90 %7.1f ms   min %7.1f ms\n", "bare Qt window, exec -> frame shown", fb.median,
              fb.p90, fb.min);
  std::printf("%-36s median %7.1f ms   p90 %7.1f ms   min %7.1f ms\n", "program, exec -> first frame shown", fa.median,
              fa.p90, fa.min);
  // Each pair ran back to back, so the ratio of a pair sees the same load.
  std::printf(
      "program / bare window: median of the pairs %.2fx (pairs from %.2fx to %.2fx), of the medians %.2fx, "
      "of the minima %.2fx   (target at most 1.5x, median of the pairs)\n",
      fr.median, fr.min, *std::max_element(ratio.begin(), ratio.end()), fa.median / fb.median, fa.min / fb.min);
  // Processor time is the steadier figure on a busy machine, where a start
  // waits for a core for much of its wall time.
  const Figures cb = figuresOf(bareCpu), ca = figuresOf(progCpu);
  std::printf(
      "processor time to the frame (user + system): bare median %.1f ms, program median %.1f ms, "
      "median of the pairs %.2fx\n",
      cb.median, ca.median, figuresOf(cpuRatio).median);
  return failures == 0 ? 0 : 2;
}
