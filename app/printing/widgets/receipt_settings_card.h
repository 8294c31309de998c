// The receipt and printer settings page's looks of the form kit's pieces:
// its cards, texts (Sarabun, wrapped), buttons, chips, switches and fields,
// and how each printer role looks.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "printing/receipt_settings_screen_state.h"
#include "printing/printing_palette.h"
#include "ui/app_icons.h"
#include "ui/widgets/form_kit.h"

class QLabel;
class QPushButton;

namespace qv::receipt_ui {

// A card of the page: white on a soft shadow, a 42-pixel glyph tile, the
// title over at most two lines of subtitle.
ui::form::CardLook cardLook();
ui::form::Mark cardMark(ui::Glyph icon, QRgb tile, QRgb ink);

// The page's text: Sarabun, wrapped, so that no text sets a narrow
// window's minimum width.
QLabel* text(const QString& text, double px, int weight = 400, QRgb color = printing_palette::kInk,
             QWidget* parent = nullptr);
// A dark filled button with a print icon, 44 high; grey when disabled.
QPushButton* primaryButton(const QString& label, QWidget* parent = nullptr);
// An outlined button with an icon, 36 high.
QPushButton* secondaryButton(ui::Glyph icon, const QString& label, QWidget* parent = nullptr);
// The save buttons: amber with a save icon while addresses are unsaved,
// dark with a check otherwise.
void styleSaveButton(QPushButton* button, bool unsaved);
// A choice chip: filled in the accent when chosen, else tinted and outlined.
void styleChip(QPushButton* chip, bool selected, QRgb accent, QRgb tint);
// An on/off switch in a colour of its own.
ui::form::Switch* toggle(QRgb onColor, QWidget* parent = nullptr);
QString fieldStyle();
QWidget* divider(QWidget* parent = nullptr);
// A framed row: icon, title over hint, switch at the end.
QWidget* switchBox(ui::Glyph icon, QRgb iconColor, const QString& title, const QString& hint, QAbstractButton* toggle,
                   QWidget* parent = nullptr);
// A small pill of text in a colour on its tint.
QLabel* badge(const QString& text, QRgb ink, QRgb ground, QWidget* parent = nullptr);

// How a printer role looks and is named on every card.
struct RoleStyle {
  QRgb accent, tint;
  ui::Glyph icon;
  QString rowLabel, example, paperTitle, noIpSubtitle;
};
RoleStyle roleStyle(ReceiptSettingsScreenState::Role role);

}  // namespace qv::receipt_ui
