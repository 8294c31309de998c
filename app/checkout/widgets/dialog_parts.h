// The checkout dialogs' look of the form kit's pieces: plain-text labels in
// the title font, the white card a dialog is drawn on, and the dialog's
// header (bare icon, title over subtitle, a round close button that
// dismisses it without a result).
#pragma once

#include <QColor>
#include <QString>

#include "ui/app_icons.h"
#include "ui/widgets/form_kit.h"

class QBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qv::checkout_ui {

// Text in Kanit.
inline ui::form::TextLook kanit(double px, int weight, QRgb colour) {
  return {px, weight, colour, QStringLiteral("Kanit")};
}
// A label that shows its text as plain text in Kanit.
QLabel* plainLabel(const QString& text, double px, int weight, QRgb colour, QWidget* parent);
// Styles the dialog as a white card with its content margins; the column.
QVBoxLayout* cardColumn(QWidget* dialog, const QString& objectName);
// The kit's header in the checkout look, added to column; its close button
// (named closeName) finishes the dialog's modal without a result.
ui::form::Header addDialogHeader(QBoxLayout* column, QWidget* dialog, ui::Glyph glyph, QRgb iconColour,
                                 const QString& title, const QString& subtitle, const QString& closeName);
// The pay dialogs' green confirm button, 52 high, grey while disabled.
QPushButton* confirmButton(const QString& text, const QString& objectName, QWidget* parent);

}  // namespace qv::checkout_ui
