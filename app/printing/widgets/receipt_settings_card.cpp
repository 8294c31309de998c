/*
 * Turns the page's fixed sizes and palette colours into form kit looks and hands them to the kit,
 * which builds or restyles the widgets. The functions that take a parent create a new widget at
 * each call, while the two style functions repaint a button that exists already and may run again
 * at each state change. Nothing is cached here: what a button currently shows is kept in a dynamic
 * property on the button itself.
 */
#include "printing/widgets/receipt_settings_card.h"

#include <QLabel>
#include <QPushButton>

#include "printing/printing_palette.h"
#include "ui/theme_tokens.h"

namespace qv::receipt_ui {

using namespace printing_palette;

namespace {

// Callers that pass no colour, such as the button looks and the badge, get 0; the badge hands its
// ink to the pill separately.
ui::form::TextLook sarabun(double px, int weight, QRgb colour = 0) {
  return {px, weight, colour, QStringLiteral("Sarabun")};
}

}  // namespace

// Returned by value, so a card can change its own copy without touching the others.
ui::form::CardLook cardLook() {
  ui::form::CardLook look;
  look.border = kBorder;
  look.radius = 24;
  look.shadow = true;
  look.padding = QMargins(18, 18, 18, 18);
  look.spacing = 18;
  look.contentSpacing = 10;
  look.headSpacing = 12;
  look.textSpacing = 2;
  look.title = sarabun(16, 700, kInk);
  look.subtitle = sarabun(12.5, 400, ui::scale::kStone500);
  look.subtitleLines = 2;
  look.alignMarkTop = true;
  return look;
}

// The tile colour comes before the ink here but after it in glyphMark(). Both are QRgb, so the
// compiler would not notice a swap.
ui::form::Mark cardMark(ui::Glyph icon, QRgb tile, QRgb ink) {
  return ui::form::glyphMark(icon, ink, tile, 42, 12, 22);
}

QLabel* text(const QString& t, double px, int weight, QRgb color, QWidget* parent) {
  return ui::form::label(t, sarabun(px, weight, color), parent, ui::form::Fit::Wrap);
}

QPushButton* primaryButton(const QString& label, QWidget* parent) {
  ui::form::ButtonLook look;
  look.ground = kDark;
  look.radius = 14;
  look.font = sarabun(14, 700);
  look.disabledGround = ui::scale::kStone400;
  look.disabledInk = ui::scale::kStone100;
  look.icon = ui::Glyph::Receipt;
  return ui::form::button(label, look, parent);
}

QPushButton* secondaryButton(ui::Glyph icon, const QString& label, QWidget* parent) {
  ui::form::ButtonLook look = ui::form::outlined(kDark, ui::scale::kStone300);
  look.height = 36;
  look.padding = QStringLiteral("0 12px");
  look.font = sarabun(13, 600);
  look.disabledInk = look.disabledBorder = 0;
  look.icon = icon;
  return ui::form::button(label, look, parent);
}

// The look carries neither height nor font, because the buttons passed in already have their own,
// 36 high in the header and 40 at the bottom.
void styleSaveButton(QPushButton* b, bool unsaved) {
  ui::form::ButtonLook look;
  look.ground = unsaved ? ui::colors::kWarning : kDark;
  look.height = 0;
  look.font.reset();
  look.icon = unsaved ? ui::Glyph::Lock : ui::Glyph::CheckCircle;
  ui::form::restyle(b, look);
  b->setProperty("unsaved", unsaved);
}

// Height, radius, padding and font are the same in both states, so choosing a chip changes only
// its colours.
void styleChip(QPushButton* chip, bool selected, QRgb accent, QRgb tint) {
  ui::form::ButtonLook look;
  look.ground = selected ? accent : tint;
  look.ink = selected ? ui::scale::kWhite : accent;
  look.border = selected ? accent : ui::withAlpha(accent, 0.45).rgba();
  look.height = 0;
  look.radius = 10;
  look.padding = QStringLiteral("4px 6px");
  look.font.reset();
  ui::form::restyle(chip, look);
  chip->setProperty("selected", selected);
}

ui::form::Switch* toggle(QRgb onColor, QWidget* parent) {
  return new ui::form::Switch({onColor, ui::scale::kStone300, QSize(46, 26), 3}, parent);
}

// Only returns the sheet's text; the selector covers line edits and combo boxes, so one string
// serves both.
QString fieldStyle() {
  ui::form::FieldLook look;
  look.ground = ui::scale::kStone50;
  look.border = ui::scale::kStone300;
  look.radius = 12;
  look.padding = QStringLiteral("6px 10px");
  look.contentMinHeight = 26;
  look.focusBorder = kDark;
  look.focusWidth = 1;
  look.font.reset();
  return ui::form::fieldSheet(look, QStringLiteral("QLineEdit,QComboBox"));
}

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // A plain QWidget paints a style sheet background by itself; a QWidget subclass would need its
  // own paintEvent for that.
  line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::argbName(kDivider)));
  return line;
}

QWidget* switchBox(ui::Glyph icon, QRgb iconColor, const QString& title, const QString& hint, QAbstractButton* toggle,
                   QWidget* parent) {
  ui::form::SwitchRowLook look;
  look.title = sarabun(14, 700, kInk);
  look.hint = sarabun(12, 400, ui::scale::kStone500);
  look.spacing = 10;
  look.textSpacing = 1;
  look.framed = true;
  look.frameGround = ui::scale::kStone50;
  look.frameBorder = kSwitchBoxBorder;
  look.alignToggle = {};
  return ui::form::switchRow(title, hint, toggle, look, icon, iconColor, parent);
}

QLabel* badge(const QString& t, QRgb ink, QRgb ground, QWidget* parent) {
  QLabel* pill = ui::form::pill(t, ink, ground, parent, sarabun(11.5, 700));
  // The page's badges take the height their row gives them.
  pill->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  return pill;
}

// The braces fill RoleStyle by position, and its last four fields are all strings, so reordering
// the struct would silently swap texts.
RoleStyle roleStyle(ReceiptSettingsScreenState::Role role) {
  using Role = ReceiptSettingsScreenState::Role;
  switch (role) {
    case Role::kitchen:
      return {ui::colors::kWarning,
              ui::scale::kAmber100,
              ui::Glyph::Restaurant,
              QStringLiteral("ห้องครัว (ใบออเดอร์)"),
              QStringLiteral("192.168.1.200"),
              QStringLiteral("Wi-Fi ห้องครัว"),
              QStringLiteral("ใบเข้าครัว")};
    case Role::bar:
      return {ui::scale::kViolet600,
              ui::scale::kViolet100,
              ui::Glyph::Sparkles,
              QStringLiteral("บาร์น้ำ (เครื่องดื่ม)"),
              QStringLiteral("192.168.1.201"),
              QStringLiteral("Wi-Fi บาร์น้ำ"),
              QStringLiteral("เครื่องดื่ม")};
    // Cashier shares the return below the switch, which also gives every path a value. With no
    // default label, compilers can warn when a new role is not handled.
    case Role::cashier: break;
  }
  return {ui::scale::kSky600,
          ui::scale::kSky100,
          ui::Glyph::Store,
          QStringLiteral("หน้าร้าน (ใบเสร็จ)"),
          QStringLiteral("192.168.1.100"),
          QStringLiteral("USB / Wi-Fi หน้าร้าน"),
          QStringLiteral("ใบเสร็จลูกค้า")};
}

}  // namespace qv::receipt_ui
