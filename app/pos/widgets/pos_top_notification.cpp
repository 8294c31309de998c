/*
 * Passes its arguments to OverlayCard with the notification style and a fixed object name, and
 * keeps the glyph for icon().
 */
#include "pos/widgets/pos_top_notification.h"

namespace qv::ui {

PosTopNotification::PosTopNotification(const QColor& color, Glyph icon, const QString& text,
                                       std::function<void()> onTap, OverlayHost* host)
    : OverlayCard(notificationStyle(), text, color, glyphIcon(icon), std::move(onTap), host,
                  QStringLiteral("pos_top_notification")),
      icon_(icon) {}

}  // namespace qv::ui
