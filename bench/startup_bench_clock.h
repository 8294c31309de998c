// The start-up benchmark's clock: the parent stamps each child's exec with
// the monotonic time (QV_BENCH_EXEC_NS), and the child reports how long
// after it its first frame with content was painted, then ends at once (its
// tear-down is not part of the figure).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace startupbench {

inline long long monotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

[[noreturn]] inline void reportAndExit() {
  const long long now = monotonicNs();
  const char* stamp = std::getenv("QV_BENCH_EXEC_NS");
  std::printf("first-frame-ns %lld\n", stamp ? now - std::atoll(stamp) : -1LL);
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace startupbench
