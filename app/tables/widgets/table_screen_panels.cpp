/*
 * Makes the small controls and banners that sit above the tables, and keeps no state of its own.
 * Each builder returns a widget without a parent, so the caller has to place it in a layout or
 * otherwise own it. Taps go straight to the callback passed in; these are invoked unchecked and
 * must not be empty. The look of the NFC button is separate from its making and is applied again
 * whenever the mode changes.
 */
#include "tables/widgets/table_screen_panels.h"

#include <QPushButton>
#include <QToolButton>

#include "tables/widgets/tables_palette.h"
#include "ui/app_icons.h"
#include "ui/colour_scale.h"
#include "ui/layout.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::tables {

namespace {

namespace tok = ui::colors;
namespace tpal = tables_palette;

// A panel of one colour with rounded corners, styled by its name.
QWidget* roundedPanel(const QString& name, QRgb colour, int radius) {
  auto* panel = new QWidget;
  panel->setObjectName(name);
  // Needed for a plain QWidget to paint its style sheet background. The rule below selects by
  // name, so the labels and buttons inside do not take on the panel's colour and corners.
  panel->setAttribute(Qt::WA_StyledBackground);
  panel->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:%3px;}").arg(name, ui::css(colour)).arg(radius));
  return panel;
}

}  // namespace

QToolButton* buildNfcModeButton(std::function<void()> onTap) {
  auto* button = new QToolButton;
  button->setObjectName(QStringLiteral("table_nfc_mode"));
  button->setText(QStringLiteral("N"));
  button->setFixedSize(42, 38);
  button->setCursor(Qt::PointingHandCursor);
  // The button is also the context of the connection, so the callback goes away together with it.
  QObject::connect(button, &QToolButton::clicked, button, std::move(onTap));
  return button;
}

// Replaces the button's whole style sheet. The builder sets no colours, so this has to be called
// once after building as well as at each change of mode.
void styleNfcModeButton(QToolButton* button, bool writing) {
  button->setStyleSheet(
      QStringLiteral("QToolButton{background:%1;border:1px solid %2;border-radius:12px;color:%3;font-family:Arial;"
                     "font-size:20px;font-weight:900;}")
          .arg(writing ? ui::css(tok::kBrandGreen) : ui::css(tpal::kOffWhite),
               writing ? ui::css(tok::kBrandGreen) : ui::css(ui::scale::kSlate200),
               writing ? ui::css(ui::scale::kWhite) : ui::css(ui::scale::kSlate400)));
}

QWidget* buildNfcNotice(const QString& text) {
  QWidget* notice = roundedPanel(QStringLiteral("table_nfc_notice"), tok::kBrandGreen, 12);
  auto* n = ui::form::label(QStringLiteral("N"), {22, QFont::Black, ui::scale::kWhite});
  auto* t = ui::form::label(text, {13, QFont::Bold, ui::scale::kWhite}, nullptr, ui::form::Fit::Wrap);
  // The stretch of 1 gives the text the width left beside the "N", within which it wraps.
  notice->setLayout(ui::row({n, ui::item(t, 1)}, 10, {14, 8, 14, 8}));
  return notice;
}

QPushButton* buildManageZonesButton(std::function<void()> onTap) {
  auto* button = ui::form::button(QStringLiteral("+ จัดการโซน"), ui::form::outlined(tok::kInfo, ui::scale::kSlate200));
  button->setObjectName(QStringLiteral("table_manage_zones"));
  button->setIcon(ui::glyphIcon(ui::Glyph::Grid, QColor::fromRgba(tok::kInfo)));
  button->setFixedHeight(34);
  QObject::connect(button, &QPushButton::clicked, button, std::move(onTap));
  return button;
}

QWidget* buildReorderBanner(const QString& hint, std::function<void()> onDone) {
  QWidget* banner = roundedPanel(QStringLiteral("table_reorder_banner"), tok::kSlate900, 14);
  auto* icon = ui::form::mark(ui::form::glyphMark(ui::Glyph::Swap, tok::kBrandGreen, 0, 24, 0, 20));
  auto* text = ui::form::label(hint, {13, QFont::DemiBold, ui::scale::kWhite}, nullptr, ui::form::Fit::Wrap);
  auto* done = ui::form::button(QStringLiteral("เสร็จสิ้น"), ui::form::filled(tok::kBrandGreen));
  done->setObjectName(QStringLiteral("table_reorder_done"));
  QObject::connect(done, &QPushButton::clicked, done, std::move(onDone));
  // The hint takes the free width and wraps, which keeps the done button at the right edge at its
  // own size.
  banner->setLayout(ui::row({icon, ui::item(text, 1), done}, 10, {14, 8, 10, 8}));
  return banner;
}

}  // namespace qv::tables
