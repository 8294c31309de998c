#include "ui/rest_release.h"

#include <vector>

namespace qv::ui {

namespace {

// Used on the UI thread only.
std::vector<std::function<void()>>& releases() {
  static std::vector<std::function<void()>> r;
  return r;
}

}  // namespace

void addRestRelease(std::function<void()> release) { releases().push_back(std::move(release)); }

void releaseCachesAtRest() {
  for (const auto& release : releases()) release();
}

}  // namespace qv::ui
