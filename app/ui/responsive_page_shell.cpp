/*
 * Places page content in a column centred in its frame, with a width that depends on the window
 * and not on the frame alone. Both shells run apply on a resize and when followWindow calls back;
 * apply asks responsiveRules for the numbers and sets the geometry by hand.
 */
#include "ui/responsive_page_shell.h"

#include <QVBoxLayout>
#include <cmath>

#include "ui/layout.h"
#include "ui/zarvopos_page_header.h"

namespace qv::ui {

namespace {
double windowWidthOf(const QWidget* w) { return w->window()->width(); }
}  // namespace

ResponsivePageShell::ResponsivePageShell(Config config, QWidget* parent)
    : QWidget(parent),
      options_(config.layout),
      header_(new ZarvoPosPageHeader(config.icon, config.title, config.subtitle, config.onIconTap, config.trailing)),
      body_(config.body),
      column_(new QWidget(this)) {
  setObjectName(QStringLiteral("responsive_page_shell"));
  // The width rules follow the window even when this frame's own size stays.
  followWindow(this, [this] { apply(); });
  header_->setTileStyle(ZarvoPosPageHeader::TileStyle::Light);
  header_->setOuterMargin(0);
  header_->setWayOut(config.onBack, config.onIconTap);
  if (config.subtitleRow) header_->setSubtitleRow(config.subtitleRow);
  // This layout arranges the inside of column_; column_ itself sits in no layout, because apply
  // sets its geometry.
  auto* v = new QVBoxLayout(column_);
  v->setSpacing(0);
  v->addSpacing(16);
  v->addWidget(header_);
  v->addSpacing(16);
  if (body_)
    v->addWidget(body_, 1);
  else
    v->addStretch(1);
}

void ResponsivePageShell::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  apply();
}

void ResponsivePageShell::apply() {
  const double w = windowWidthOf(this);
  appliedWidth_ = w;
  const ResponsiveRules r = responsiveRules(w, options_);
  // The frame can be narrower than the window, so the smaller width wins. With default options a
  // 1200 window gives 1020, and a frame 1100 wide leaves (1100 - 1020) / 2 = 40 on each side.
  const int contentW = int(std::floor(std::min<double>(r.pageContentWidth, width())));
  const QMarginsF pad = r.pagePadding;
  column_->layout()->setContentsMargins(int(pad.left()), int(pad.top()), int(pad.right()), int(pad.bottom()));
  column_->setGeometry((width() - contentW) / 2, 0, contentW, height());
}

ResponsiveContentShell::ResponsiveContentShell(QWidget* child, QWidget* parent, double wideShare)
    : QWidget(parent), child_(child), wideShare_(wideShare) {
  setObjectName(QStringLiteral("responsive_content_shell"));
  if (child_) child_->setParent(this);
  followWindow(this, [this] { apply(); });
}

void ResponsiveContentShell::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  apply();
}

void ResponsiveContentShell::apply() {
  if (!child_) return;
  const ResponsiveRules r = responsiveRules(windowWidthOf(this));
  // wideShare_ counts only where the rules narrow the child at all: 0.5 in a wide window gives 600
  // of 1200, while a narrow window keeps the full width.
  const double share = wideShare_ > 0 && r.contentShellFraction < 1 ? wideShare_ : r.contentShellFraction;
  const int w = int(std::floor(width() * share));
  child_->setGeometry((width() - w) / 2, 0, w, height());
}

}  // namespace qv::ui
