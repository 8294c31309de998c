/*
 * Builds the shared pieces that checkout dialogs are put together from, on top of the form kit. A
 * dialog first calls cardColumn() for its styled card and column, and may then hand that column to
 * addDialogHeader() before adding its own rows beneath. Nothing is kept here between calls; the
 * widgets belong to the dialog or to the parent passed in.
 */
#include "checkout/widgets/dialog_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv::checkout_ui {

QLabel* plainLabel(const QString& text, double px, int weight, QRgb colour, QWidget* parent) {
  return ui::form::label(text, kanit(px, weight, colour), parent);
}

QVBoxLayout* cardColumn(QWidget* dialog, const QString& objectName) {
  // The style rule selects by this name, so it reaches the dialog and not its children; renaming
  // the dialog later would lose the card look. WA_StyledBackground is what lets a plain QWidget
  // subclass paint that background.
  dialog->setObjectName(objectName);
  dialog->setAttribute(Qt::WA_StyledBackground);
  dialog->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 20px; }").arg(objectName));
  auto* col = new QVBoxLayout(dialog);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(12);
  return col;
}

ui::form::Header addDialogHeader(QBoxLayout* column, QWidget* dialog, ui::Glyph glyph, QRgb iconColour,
                                 const QString& title, const QString& subtitle, const QString& closeName) {
  ui::form::HeaderLook look;
  look.title = kanit(20, QFont::Bold, ui::colors::kSlate900);
  look.subtitle = kanit(13, QFont::Normal, ui::colors::kSlate500);
  look.titleFit = look.subtitleFit = ui::form::Fit::Natural;
  look.textSpacing = -1;
  look.alignMarkTop = false;
  const ui::form::Header h =
      ui::form::header(dialog, ui::form::glyphMark(glyph, iconColour, 0, 0, 0, 28), title, subtitle, look, closeName);
  // The dialog is the connection's context object, so the connection ends with it.
  QObject::connect(h.close, &QPushButton::clicked, dialog, [dialog] { ui::ResponsiveModal::finish(dialog); });
  column->addLayout(h.layout);
  return h;
}

QPushButton* confirmButton(const QString& text, const QString& objectName, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(objectName);
  b->setMinimumHeight(52);
  b->setFont(ui::appFont(17, QFont::Bold, QStringLiteral("Kanit")));
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                  "border-radius: 14px; } QPushButton:disabled { background: %2; }")
                       .arg(ui::css(ui::colors::kBrandGreen), ui::css(ui::scale::kSlate300)));
  return b;
}

}  // namespace qv::checkout_ui
