// What the quick add's chooser and editors share: the header (icon tile,
// title over subtitle, close button), the text fields, the category box and
// the card they draw on.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "ui/app_icons.h"
#include "ui/widgets/form_kit.h"

class QAbstractButton;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace qv::menu {

// The kit's header in the editors' look: a 44-pixel glyph tile, the Kanit
// title over the wrapped subtitle, a round close button (the caller connects
// it).
using EditorHeader = ui::form::Header;
EditorHeader editorHeader(QWidget* parent, ui::Glyph glyph, QColor iconColor, QColor iconGround, const QString& title,
                          const QString& subtitle, const QString& closeName);

// A kit line field in the editors' look (white, stone border, Sarabun).
QLineEdit* editorLineField(const QString& objectName, const QString& hint, QWidget* parent, bool centred = false);
// A Sarabun label in the editors' look.
QLabel* editorText(const QString& text, double px, int weight, QRgb colour, QWidget* parent,
                   ui::form::Fit fit = ui::form::Fit::Natural);
// The style of the combo boxes (the line fields have it already).
QString editorFieldStyle();

// One entry per choice (the name shown, the id as data); with no choice the
// one disabled entry "ยังไม่มีรายการ".
void fillCategoryBox(QComboBox* box, const QList<QVariantMap>& choices);

// The editor's ground: a light card with round corners (only the top ones
// for a bottom sheet).
void paintEditorCard(QWidget* widget, bool topCornersOnly = false);

}  // namespace qv::menu
