// Every width rule of the screens, in one pure function, so that resizing a
// window re-applies the same rules everywhere. Widths are logical pixels of
// the window.
#pragma once

#include <QMarginsF>
#include <optional>

namespace qv::ui {

// Settings of a list-type page frame (ResponsivePageShell).
struct PageShellOptions {
  double narrowHorizontalPadding = 16;
  std::optional<double> maxWidth;
  bool useMaxWidth = false;
  // Replaces every default padding when given.
  std::optional<QMarginsF> padding;
};

struct ResponsiveRules {
  bool wide = false;           // at least 768
  bool desktop = false;        // above 1024
  bool modalAsDialog = false;  // at least 700: dialog; else bottom sheet
  // ResponsivePageShell: content width and padding.
  double pageContentWidth = 0;
  QMarginsF pagePadding;
  // ResponsiveContentShell: share of the available width its child takes.
  double contentShellFraction = 1.0;
};

constexpr double kWideBreakpoint = 768;
constexpr double kDesktopBreakpoint = 1024;
constexpr double kModalDialogBreakpoint = 700;
constexpr double kLargePageBreakpoint = 1000;
constexpr double kDefaultMaxWidth = 1366;

ResponsiveRules responsiveRules(double windowWidth, const PageShellOptions& page = {});

}  // namespace qv::ui
