// The common parts of the receipt and printer settings page: the white card
// with its icon tile, title and subtitle, and the page's buttons, chips,
// switch and field look.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

#include "printing/receipt_settings_screen_state.h"
#include "ui/app_icons.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace qv {

class ReceiptSettingsCard : public QWidget {
  Q_OBJECT
 public:
  ReceiptSettingsCard(ui::Glyph icon, QRgb tile, QRgb ink, const QString& title, const QString& subtitle,
                      QWidget* trailing = nullptr, QWidget* parent = nullptr);
  QVBoxLayout* content() const { return content_; }
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  void setIcon(ui::Glyph icon, QRgb tile, QRgb ink);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  class IconTile;
  IconTile* tile_;
  QLabel* title_;
  QLabel* subtitle_;
  QVBoxLayout* content_;
};

// An on/off switch in a colour of its own.
class ReceiptToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ReceiptToggleSwitch(QRgb onColor, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {46, 26}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QRgb on_;
};

namespace receipt_ui {

constexpr QRgb kDark = 0xFF292524;
constexpr QRgb kAmber = 0xFFD97706;
constexpr QRgb kGreen = 0xFF15803D;
constexpr QRgb kGrey = 0xFF78716C;
constexpr QRgb kBorder = 0xFFE7E5E4;

QLabel* text(const QString& text, double px, int weight = 400, QRgb color = 0xFF1C1917, QWidget* parent = nullptr);
// A dark filled button with a print icon, 44 high; grey when disabled.
QPushButton* primaryButton(const QString& label, QWidget* parent = nullptr);
// An outlined button with an icon, 36 high.
QPushButton* secondaryButton(ui::Glyph icon, const QString& label, QWidget* parent = nullptr);
// The save buttons: amber with a save icon while addresses are unsaved,
// dark with a check otherwise.
void styleSaveButton(QPushButton* button, bool unsaved);
// A choice chip: filled in the accent when chosen, else tinted and outlined.
void styleChip(QPushButton* chip, bool selected, QRgb accent, QRgb tint);
QString fieldStyle();
QWidget* divider(QWidget* parent = nullptr);
// A framed row: icon tile, title over hint, switch at the end.
QWidget* switchBox(ui::Glyph icon, QRgb iconColor, const QString& title, const QString& hint,
                   ReceiptToggleSwitch* toggle, QWidget* parent = nullptr);
// A small pill of text in a colour on its tint.
QLabel* badge(const QString& text, QRgb ink, QRgb ground, QWidget* parent = nullptr);

// How a printer role looks and is named on every card.
struct RoleStyle {
  QRgb accent, tint;
  ui::Glyph icon;
  QString rowLabel, example, paperTitle, noIpSubtitle;
};
RoleStyle roleStyle(ReceiptSettingsScreenState::Role role);

}  // namespace receipt_ui

}  // namespace qv
