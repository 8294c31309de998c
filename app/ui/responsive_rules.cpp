/*
 * Works out breakpoints, content width and padding from a window width and the page's options,
 * without touching widgets. A maximum width, the large page, the wide page and the narrow page are
 * tried in that order; a given padding replaces the result last.
 */
#include "ui/responsive_rules.h"

namespace qv::ui {

ResponsiveRules responsiveRules(double w, const PageShellOptions& page) {
  ResponsiveRules r;
  r.wide = w >= kWideBreakpoint;
  r.desktop = w > kDesktopBreakpoint;
  r.modalAsDialog = w >= kModalDialogBreakpoint;
  r.contentShellFraction = w >= kLargePageBreakpoint ? 0.7 : 1.0;

  const double narrow = page.narrowHorizontalPadding;
  if (page.useMaxWidth || page.maxWidth) {
    const double maxW = page.maxWidth.value_or(kDefaultMaxWidth);
    r.pageContentWidth = w > maxW ? maxW : w;
    r.pagePadding = w >= kWideBreakpoint ? QMarginsF(24, 16, 24, 24) : QMarginsF(narrow, 0, narrow, 0);
  } else if (w >= kLargePageBreakpoint) {
    const double share = 0.85 * w;
    // A window of 1100 has a share of 935 and stays at 1100; 1200 gives 1020; 1800 gives 1530, cut
    // to 1440.
    r.pageContentWidth = share < 960 ? w : (share > 1440 ? 1440 : share);
    r.pagePadding = w > 1440 ? QMarginsF() : QMarginsF(16, 0, 16, 0);
  } else if (w >= kWideBreakpoint) {
    r.pageContentWidth = w;
    r.pagePadding = QMarginsF(16, 0, 16, 0);
  } else {
    r.pageContentWidth = w;
    r.pagePadding = QMarginsF(narrow, 0, narrow, 0);
  }
  if (page.padding) r.pagePadding = *page.padding;
  return r;
}

}  // namespace qv::ui
