// The rounded panels the dashboard's cards, tiles, strips and sheets are
// drawn on: a ground, a 1 px border or none, and a radius, in a style sheet
// keyed by the panel's object name so that it reaches none of the widgets
// inside.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace qv::dashboard {

// The panel's look on a widget that has its object name (border 0: none).
void setPanelLook(QWidget* w, QRgb ground, QRgb border, int radius);
// A new panel named name, inside parent when one is given.
QWidget* panel(const QString& name, QRgb ground, QRgb border, int radius, QWidget* parent = nullptr);

}  // namespace qv::dashboard
