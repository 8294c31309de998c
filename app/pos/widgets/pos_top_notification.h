// The sales screen's own message card at the top of the window: the shared
// overlay card in its notification style, with one of the line icons. The
// screen hides it after kShowMs or at a tap.
#pragma once

#include <QColor>
#include <QString>
#include <functional>

#include "ui/app_icons.h"
#include "ui/overlay_card.h"

namespace qv::ui {

class PosTopNotification : public OverlayCard {
  Q_OBJECT
 public:
  static constexpr qint64 kShowMs = 2200;

  PosTopNotification(const QColor& color, Glyph icon, const QString& text, std::function<void()> onTap,
                     OverlayHost* host);

  Glyph icon() const { return icon_; }

 private:
  Glyph icon_;
};

}  // namespace qv::ui
