/*
 * Writes a rounded panel's style sheet onto a widget; panel() makes the widget, names it and hands
 * it to setPanelLook() for that.
 */
#include "dashboard/widgets/dashboard_panel.h"

#include <QWidget>

#include "ui/theme_tokens.h"

namespace qv::dashboard {

void setPanelLook(QWidget* w, QRgb ground, QRgb border, int radius) {
  // Lets a QWidget subclass with no paint code of its own draw the sheet's background too.
  w->setAttribute(Qt::WA_StyledBackground);
  w->setStyleSheet(border ? QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                                .arg(w->objectName(), ui::css(ground), ui::css(border))
                                .arg(radius)
                          : QStringLiteral("#%1 { background: %2; border-radius: %3px; }")
                                .arg(w->objectName(), ui::css(ground))
                                .arg(radius));
}

QWidget* panel(const QString& name, QRgb ground, QRgb border, int radius, QWidget* parent) {
  auto* w = new QWidget(parent);
  // The name goes first: setPanelLook() writes it into the selector.
  w->setObjectName(name);
  setPanelLook(w, ground, border, radius);
  return w;
}

}  // namespace qv::dashboard
