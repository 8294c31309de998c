// The figures the timed tools print for a list of samples in milliseconds:
// median, p99 and the largest.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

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

}  // namespace bench
