// The frame of list-type management screens: a header card over the body,
// centred at a width that follows the window width (responsive_rules.h).
#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/responsive_rules.h"

namespace qv::ui {

class ZarvoPosPageHeader;

class ResponsivePageShell : public QWidget {
  Q_OBJECT
 public:
  struct Config {
    QString title;
    QString subtitle;
    QWidget* subtitleRow = nullptr;  // shown in place of the subtitle when given
    QIcon icon;
    QWidget* trailing = nullptr;
    // The header's tile is the page's way out: the drawer's button on a root
    // page (onIconTap: callers open the drawer with it), a back arrow on a
    // page above another (onBack, or the page goes).
    std::function<void()> onIconTap;
    std::function<void()> onBack;
    QWidget* body = nullptr;
    PageShellOptions layout;  // narrow padding (16; the dashboard 10), max width, padding
  };

  explicit ResponsivePageShell(Config config, QWidget* parent = nullptr);

  ZarvoPosPageHeader* header() const { return header_; }
  QWidget* body() const { return body_; }
  // The column that holds header and body, placed by the width rules.
  QWidget* column() const { return column_; }
  // The window width the rules were last applied for.
  double appliedWindowWidth() const { return appliedWidth_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void apply();
  PageShellOptions options_;
  ZarvoPosPageHeader* header_;
  QPointer<QWidget> body_;
  QWidget* column_;
  double appliedWidth_ = -1;
};

// A plain centring frame for settings content: 70 % of the width on windows
// of 1000 and wider (wideShare when above 0), the full width below.
class ResponsiveContentShell : public QWidget {
 public:
  explicit ResponsiveContentShell(QWidget* child, QWidget* parent = nullptr, double wideShare = 0);
  QWidget* child() const { return child_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void apply();
  QPointer<QWidget> child_;
  double wideShare_;
};

}  // namespace qv::ui
