// What the checkout's dialogs share: plain-text labels in the title font,
// and the header of a white card dialog (icon, title, subtitle and a round
// close button that dismisses it without a result).
#pragma once

#include <QColor>
#include <QString>

#include "ui/app_icons.h"

class QBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace qv::checkout_ui {

// A label that shows its text as plain text.
QLabel* plainLabel(const QString& text, double px, int weight, QRgb colour, QWidget* parent);
// Styles the dialog as a white card with its content margins; the column.
QVBoxLayout* cardColumn(QWidget* dialog, const QString& objectName);
// The header row: icon, title over subtitle, close button (named
// closeName); returns the title and subtitle labels through the pointers.
void addDialogHeader(QBoxLayout* column, QWidget* dialog, ui::Glyph glyph, QRgb iconColour, const QString& title,
                     const QString& subtitle, const QString& closeName, QLabel** titleLabel = nullptr,
                     QLabel** subtitleLabel = nullptr);

}  // namespace qv::checkout_ui
