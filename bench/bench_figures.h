// The figures the timed tools print for a list of samples in milliseconds:
// median, p99 and the largest; a percentile by rank; the program's peak
// resident memory.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace bench {

inline double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// A few turns of the event loop, and the widgets deleted later gone.
inline void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Figures {
  double median = 0, p99 = 0, max = 0;
};

inline Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  Figures f;
  f.median = ms[ms.size() / 2];
  f.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
  f.max = ms.back();
  return f;
}

inline void print(const char* what, const Figures& f, int width = 34) {
  std::printf("%-*s median %7.3f ms   p99 %7.3f ms   max %7.3f ms\n", width, what, f.median, f.p99, f.max);
}

// The sample at rank ceil(p * n) (the smallest one that p of them do not
// exceed); 0 for none.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - 1);
  return v[i];
}

inline double median(std::vector<double> v) { return percentile(std::move(v), 0.5); }

// The largest resident size this process has had, in KiB (0 when unknown).
inline qint64 peakRssKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& l : status.readAll().split('\n'))
    if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

}  // namespace bench
