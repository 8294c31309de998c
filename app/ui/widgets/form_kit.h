// The form kit: the pieces dialogs, cards and settings pages are built from.
// Each piece takes a look (sizes, colours, fonts) whose defaults are the
// house look of the slate screens; a folder with a look of its own keeps
// its looks beside its palette and passes them in. Lay the pieces out with
// ui/layout.h.
//
//   label      a plain text in a TextLook
//   pill       a small rounded tag (status, count, role)
//   divider, progressBar, splitBar, TapFrame, tappable
//              a rule, a share bar, a bar of parts, a clickable frame
//   panel      a plain rounded panel (a ground, a border or none)
//   button     a filled or outlined push button (filled(), outlined())
//   Mark       the pictograph tile a header, card or row starts with
//   SymbolTile a symbol on a tint, painted from a kept picture
//   header     a dialog's head: mark, title over subtitle, close button
//   lineField  a text field with an icon inside and an optional suffix
//   fieldFrame an input held in a bordered box with its glyph
//   formRow    a caption over a field
//   Card       a rounded panel with a titled head and a content column
//   Switch     an on/off switch
//   tabs       a segmented switch: options on a tinted track, the chosen one raised
//   chipSheet  a filter or sort chip's look, chosen or not
//   switchRow  a title and hint beside a switch
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QMargins>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "ui/app_icons.h"
#include "ui/emoji_label.h"
#include "ui/theme_tokens.h"
#include "ui/ui_palette.h"

class QHBoxLayout;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qv::ui::form {

// ------------------------------------------------------------------- text

// How a text looks. With no family it takes the application's fonts (Kanit
// first, then the emoji fonts) it inherits; with a family, that bundled
// family (appFont). px 0 keeps the size the widget inherits, weight 0 the
// weight. The look is the label's font and palette, never a style sheet.
struct TextLook {
  TextLook(double px = 14, int weight = QFont::Normal, QRgb colour = colors::kSlate900, QString family = {})
      : px(px), weight(weight), colour(colour), family(std::move(family)) {}
  double px;
  int weight;
  QRgb colour;  // 0: the inherited colour
  QString family;
};

// How a label takes its width: as its text needs, wrapped, one line that
// takes the width it is given and is cut at the edge, or one line that takes
// the width it is given and ends in an ellipsis (the full text its tip).
enum class Fit { Natural, Wrap, OneLine, Elide };

// The label of label(): plain text whose size hints are measured once per
// text, font and box and shared by every such label, and kept by the label
// until its text, font or box changes.
class MeasuredLabel : public QLabel {
 public:
  explicit MeasuredLabel(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override { return hint(false); }
  QSize minimumSizeHint() const override { return hint(true); }

 protected:
  QSize hint(bool minimum) const;

 private:
  using Box = std::array<int, 12>;
  mutable bool answered_ = false;
  mutable QString askedText_;
  mutable QFont askedFont_;
  mutable Box askedBox_{};
  mutable std::pair<QSize, QSize> hints_;
};

// The label of Fit::Elide: one line ending in an ellipsis at the width its
// text gets (inside its margins), the full text its tip; a reused row gives
// it another full text. The cut is kept until the full text, font or that
// width changes.
class ElidingLabel : public MeasuredLabel {
 public:
  explicit ElidingLabel(QString full, QWidget* parent = nullptr);
  QString fullText() const { return full_; }
  void setFullText(const QString& full);
  // Given a policy that reads its width (its own width, less when short of
  // room), as wide as the full text's advance also once cut, so that it
  // gets its width back when the room comes back.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {20, hint(true).height()}; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void elide();
  QString full_;
  bool cut_ = false;
  QString cutFull_, cutText_;
  QFont cutFont_;
  int cutWidth_ = 0;
  mutable QString wideFull_;
  mutable QFont wideFont_;
  mutable int wideWidth_ = -1;
};

// A label showing text as plain text in the look (a MeasuredLabel, or an
// ElidingLabel for Fit::Elide).
QLabel* label(const QString& text, const TextLook& look, QWidget* parent = nullptr, Fit fit = Fit::Natural);
// One line in the look that ends in an ellipsis at the width it gets (the
// label of Fit::Elide, whose full text a reused row can change).
ElidingLabel* elided(const QString& text, const TextLook& look, QWidget* parent = nullptr);
// Gives an existing label the look (colour and font).
void setLook(QLabel* label, const TextLook& look);

// A small rounded tag of text in ink on its ground: a status, a count, a
// role; padding is the room around the text as a style sheet's padding
// writes it (across, then up and down).
// With a border colour, a 1 px border lies around the padding.
QLabel* pill(const QString& text, QRgb ink, QRgb ground, QWidget* parent = nullptr,
             const TextLook& look = {11, QFont::Bold}, int radius = 8, QSize padding = {8, 2}, QRgb border = 0);
// Gives a pill new colours (a status that changes); the room of a border is
// given when the pill is made, so a pill keeps having a border or none.
void setPillTone(QLabel* pill, QRgb ink, QRgb ground, QRgb border = 0);

// A rounded panel: a ground, a 1 px border (0: none) and a radius, in a
// style sheet keyed by the widget's object name so that it reaches none of
// the widgets inside. setPanelLook gives a widget that has its name the look.
void setPanelLook(QWidget* w, QRgb ground, QRgb border, int radius);
// A new panel named name, inside parent when one is given.
QWidget* panel(const QString& name, QRgb ground, QRgb border, int radius, QWidget* parent = nullptr);

// A one-pixel rule in a colour.
QWidget* divider(QRgb colour = colors::kSlate100, QWidget* parent = nullptr);
// A bar of height h whose filled part covers share (0..1) of its width on
// the track.
QWidget* progressBar(double share, QRgb fill, QRgb track, double height, QWidget* parent = nullptr);
// A bar of parts in proportion to their weights.
QWidget* splitBar(const QList<std::pair<int, QRgb>>& parts, double height, QWidget* parent = nullptr);
// A frame that runs onTap on a left click released inside it (a card, a
// row or a link that opens more), under the pointing hand unless told
// otherwise (a card that looks like the ones beside it that take no tap).
// The tap runs from a copy of onTap, so it may rebuild the screen and delete
// the frame.
class TapFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TapFrame(std::function<void()> onTap = {}, QWidget* parent = nullptr, bool pointingHand = true);
  std::function<void()> onTap;
  // A style sheet's border insets a frame's contents by its width; false
  // keeps them where a plain widget's are, the border drawn over their edge
  // (a card drawn that way as a plain widget keeps its look).
  void setInsetByBorder(bool inset);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void placeContents();
  bool insetByBorder_ = true;
};
// A flat tap frame around content.
QWidget* tappable(QWidget* content, std::function<void()> onTap, QWidget* parent = nullptr);

// ---------------------------------------------------------------- buttons

// How a push button looks. A colour of 0 is "none": no border, or no change
// when disabled. font unset leaves the button's own font.
struct ButtonLook {
  QRgb ground = colors::kSlate900;
  QRgb ink = ui::scale::kWhite;
  QRgb border = 0;
  int height = 44;  // the least height; 0 leaves it
  int radius = 12;
  QString padding = QStringLiteral("0 14px");               // as a style sheet writes it; empty: none
  std::optional<TextLook> font = TextLook{0, QFont::Bold};  // its colour is ink's
  QRgb disabledGround = 0;
  QRgb disabledInk = 0;
  QRgb disabledBorder = 0;
  QRgb hoverGround = 0;       // under the pointer; 0: unchanged
  std::optional<Glyph> icon;  // drawn in ink before the text
};

// The two kinds: filled in an accent with white text (slate when disabled),
// and outlined (white ground, ink text, a border in border or else in ink;
// greyed when disabled).
ButtonLook filled(QRgb accent);
ButtonLook outlined(QRgb ink, QRgb border = 0);

// A button in the look; "&" in text is shown as written.
QPushButton* button(const QString& text, const ButtonLook& look, QWidget* parent = nullptr);
// A square outlined button of one glyph (a header's refresh or calendar).
QPushButton* iconButton(Glyph glyph, const QString& name, const QString& tip, QWidget* parent = nullptr, int size = 38);
// The look of such a button; restyle with it keeps a glyph set since.
ButtonLook iconButtonLook(int size = 38);
// Gives an existing button the look (a look that follows a state).
void restyle(QAbstractButton* button, const ButtonLook& look);

// ------------------------------------------------------------------- mark

// The pictograph a header, card or row starts with: a glyph, or an emoji
// text, in ink on a rounded ground of size (size 0: the bare pictograph at
// iconPx). radius below 0 is a circle. A ready widget (a SymbolTile, an
// emoji tile; best made inside the header's parent) stands in for the
// pictograph when given.
struct Mark {
  std::optional<Glyph> glyph;
  QString emoji;
  QRgb ink = ui::scale::kWhite;
  QRgb ground = colors::kSlate900;
  int size = 40;
  double radius = 11;
  int iconPx = 18;
  QWidget* widget = nullptr;
};
inline Mark widgetMark(QWidget* w) {
  Mark m;
  m.widget = w;
  return m;
}
inline Mark glyphMark(Glyph g, QRgb ink, QRgb ground, int size, double radius, int iconPx) {
  return {g, {}, ink, ground, size, radius, iconPx};
}
inline Mark emojiMark(const QString& emoji, QRgb ground, int size = 40, double radius = 11, int iconPx = 18) {
  return {std::nullopt, emoji, ui::scale::kWhite, ground, size, radius, iconPx};
}
// The mark as a widget: a painted tile for a glyph on a ground, a label for
// a bare glyph or an emoji.
QWidget* mark(const Mark& m, QWidget* parent = nullptr);
// A symbol (an emoji or a glyph) in the program's font at px pixels, drawn
// once and kept (ui::emojiPixmap). A colour emoji is a PNG inside its font,
// decoded again each time a label holding it is measured or painted; a list
// that shows one on every row paints this picture instead.
QPixmap symbolPixmap(const QString& symbol, int px, QRgb ink, qreal dpr);

// A fixed square with a symbol centred on a rounded tint (none when tile is
// 0): an EmojiLabel drawing the symbol in the program's font at px
// (symbolPixmap's picture) over the tint. Its font and ink are kept by the
// tile, not set on the widget: a list makes one a row.
class SymbolTile : public EmojiLabel {
 public:
  SymbolTile(const QString& symbol, int px, QRgb ink, int size, QRgb tile = 0, int radius = 0,
             QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QFont font_;
  QRgb ink_, tile_;
  int radius_;
};

// An emoji on a pale tint of its accent (12 %), drawn at half the tile.
QWidget* emojiTile(const QString& emoji, QRgb accent, int size, QWidget* parent = nullptr, double radius = 8);

// ----------------------------------------------------------------- header

// How a dialog's head looks. closeSize 0: a plain "✕" text button; below 0:
// the style's own push button holding the glyph (at the style's size and
// icon size); closeGround 0: a flat one.
struct HeaderLook {
  TextLook title{16, 800, colors::kSlate900};
  TextLook subtitle{12, QFont::Normal, colors::kSlate500};
  Fit titleFit = Fit::OneLine;
  Fit subtitleFit = Fit::OneLine;
  int spacing = -1;     // between mark, texts and close; -1: the style's
  int textSpacing = 1;  // between title and subtitle; -1: the style's
  bool alignMarkTop = true;
  bool alignEndTop = true;  // the trailing widget and close button; else centred
  // The trailing widget takes the row's height (its contents centred) while
  // the close button keeps to alignEndTop.
  bool fillTrailing = false;
  // The title in a row of its own (Header::titleRow) ended by a stretch:
  // tags that follow the title go before the stretch.
  bool titleRow = false;
  int titleRowSpacing = 6;
  // A subtitle line also when the subtitle is empty (a caption set later).
  bool keepSubtitle = false;
  // A glyph mark on a ground drawn by a style sheet (a label holding the
  // glyph), as the heads drawn that way had it, rather than painted.
  bool sheetMark = false;
  int closeSize = 36;
  double closeRadius = 18;
  QRgb closeGround = colors::kSlate100;
  QRgb closeInk = colors::kSlate500;
  int closeIconPx = 0;  // 0: the style's icon size
  // An auto-raised tool button (Header::toolClose) in place of the push
  // button: the glyph, or with closeSize 0 a "✕" text.
  bool toolClose = false;
};

// A dialog's head: the mark (none with neither glyph nor emoji), the title (objectName "dialog_title") over the
// subtitle ("dialog_subtitle"; none when empty) and, when closeName is given,
// a close button of that name (the caller connects it). A trailing widget
// sits at the end instead of or before the close button.
struct Header {
  QHBoxLayout* layout;
  QLabel* title;
  QLabel* subtitle;                  // null without a subtitle
  QPushButton* close;                // null without closeName, or with a tool close
  QToolButton* toolClose = nullptr;  // the close of a look with toolClose
  QWidget* mark = nullptr;           // null without a mark
  QHBoxLayout* titleRow = nullptr;   // a look with titleRow only
};
Header header(QWidget* parent, const Mark& mark, const QString& title, const QString& subtitle,
              const HeaderLook& look = {}, const QString& closeName = {}, QWidget* trailing = nullptr);

// ----------------------------------------------------------------- fields

// How a text field looks.
struct FieldLook {
  int height = 42;           // the least height; 0 leaves it
  int contentMinHeight = 0;  // the style sheet's min-height of the text box (inside padding and border)
  QRgb ground = ui::scale::kSlate50;
  QRgb border = ui::scale::kSlate200;
  QRgb focusBorder = colors::kSlate900;  // 0: as unfocused
  double focusWidth = 1.5;               // 0: only the border's colour changes
  int radius = 10;
  QString padding = QStringLiteral("0 10px");
  std::optional<TextLook> font = TextLook{14, QFont::Normal, 0};  // colour 0: the default ink
  QRgb iconInk = colors::kSlate500;
  QRgb suffixInk = ui::scale::kSlate700;
};

// A line edit with the hint; a leading icon (an emoji or symbol text) inside
// at its left, and a suffix text (objectName "field_suffix", e.g. a unit)
// kept at its right edge.
QLineEdit* lineField(const QString& hint, const FieldLook& look = {}, const QString& icon = {},
                     const QString& suffix = {}, QWidget* parent = nullptr);
// Keeps child at the field's right edge (width wide, gap from the edge,
// inset from top and bottom) as the field is resized: a suffix, a
// show/hide toggle.
void keepAtRightEdge(QWidget* field, QWidget* child, int width, int gap, int inset);
// The style sheet of the look for other inputs (combo boxes, text areas):
// selectors is e.g. "QLineEdit,QComboBox".
QString fieldSheet(const FieldLook& look, const QString& selectors);

// How a field box looks: its border, radius and ground (greyer when the
// input is read-only), and the glyph's size and ink.
struct FrameLook {
  QRgb border = ui::scale::kSlate300;
  int radius = 12;
  QRgb ground = ui::scale::kWhite;
  QRgb lockedGround = colors::kSlate100;
  QRgb ink = colors::kSlate900;
  QRgb lockedInk = colors::kSlate500;
  int glyphTile = 20;
  int glyphPx = 18;
  QRgb glyphInk = colors::kSlate500;
};

// An input held in a bordered box (objectName id + "_box") with its glyph at
// the left (at the top when alignTop, for a text area); the input is named
// id. Starts locked (read-only look) until setFieldEnabled.
QFrame* fieldFrame(const QString& id, Glyph glyph, QWidget* input, const FrameLook& look = {}, bool alignTop = false);
// Editable or locked (read-only, on the greyer ground) for an input made by
// fieldFrame.
void setFieldEnabled(QWidget* input, bool enabled, const FrameLook& look = {});

// A caption over a field (the caption in captionLook, wrapped).
QWidget* formRow(const QString& caption, QWidget* field, const TextLook& captionLook, int spacing = 6,
                 QWidget* parent = nullptr);

// ------------------------------------------------------------------- card

// How a card looks: a rounded panel with its padding, and the head's texts.
// With shadow set the panel is inset in the widget over a soft shadow.
struct CardLook {
  QRgb ground = ui::scale::kWhite;
  QRgb border = ui::scale::kSlate200;
  double radius = 18;
  bool shadow = false;
  QMargins padding{20, 18, 20, 20};  // inside the border
  int spacing = 14;                  // between the head and the content
  int contentSpacing = 14;           // between the content's items
  int headSpacing = 10;              // between mark, texts and the trailing widget
  int textSpacing = 2;
  TextLook title{16, QFont::Bold, colors::kSlate900};
  TextLook subtitle{12.5, QFont::Normal, colors::kSlate500};
  int subtitleLines = 0;  // the most lines of the subtitle; 0: any
  bool alignMarkTop = false;
};

// A rounded panel with a head (its glyph mark, title, subtitle, an optional
// trailing widget) and a content column the caller fills. The title label is
// named objectName + "_title".
class Card : public QFrame {
  Q_OBJECT
 public:
  Card(const QString& objectName, const Mark& mark, const QString& title, const QString& subtitle = {},
       const CardLook& look = {}, QWidget* trailing = nullptr, QWidget* parent = nullptr);

  QVBoxLayout* content() const { return content_; }
  QLabel* titleLabel() const { return title_; }
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  // A new glyph and colours for the mark (a glyph mark only).
  void setMark(Glyph glyph, QRgb ground, QRgb ink);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  CardLook look_;
  QWidget* mark_;
  QLabel* title_;
  QLabel* subtitle_ = nullptr;
  QVBoxLayout* content_;
};

// ------------------------------------------------------------------- tabs

// How a segmented switch looks: a tinted track inset around its options;
// the chosen option on its own rounded ground, the others bare.
struct TabsLook {
  QRgb track = colors::kSlate100;
  int trackRadius = 10;
  int inset = 3;
  int spacing = -1;   // between the options; -1: the style's
  int height = 0;     // the track's fixed height; 0: as the options need
  bool fill = false;  // the options share the track's width
  double px = 12;
  QString padding;  // an option's, as a style sheet writes it; empty: none
  int radius = 8;
  QRgb chosenGround = ui::scale::kWhite;
  QRgb chosenInk = colors::kSlate900;
  QRgb ink = colors::kSlate500;
};
struct Tab {
  QString key;
  QString text;
};
// The switch, named name; each option a button named namePrefix + its key,
// its "chosen" property true for the chosen key. A tap on an option hands
// its key to onPick (the chosen one's too).
QWidget* tabs(const QString& name, const QList<Tab>& options, const QString& chosen, const TabsLook& look,
              const QString& namePrefix, std::function<void(const QString&)> onPick, QWidget* parent = nullptr);

// ------------------------------------------------------------------ chips

// How a chip (a rounded push button a tap chooses: a filter, a sort order)
// looks, and how the chosen one does; a border of 0 is none. The chosen
// chip's text is bold.
struct ChipLook {
  QRgb ground = ui::scale::kWhite;
  QRgb ink = colors::kSlate500;
  QRgb border = ui::scale::kSlate200;
  QRgb chosenGround = colors::kSlate900;
  QRgb chosenInk = ui::scale::kWhite;
  QRgb chosenBorder = 0;
  int radius = 14;
  QString padding = QStringLiteral("5px 12px");
};
// The chip's style sheet, chosen or not.
QString chipSheet(const ChipLook& look, bool chosen);

// ----------------------------------------------------------------- switch

// An on/off switch: a rounded track (on colour when checked) with a white
// knob.
struct SwitchLook {
  QRgb on = colors::kBrandGreen;
  QRgb off = ui::scale::kSlate300;
  QSize size{52, 30};
  int knobInset = 3;
};
class Switch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Switch(const SwitchLook& look = {}, QWidget* parent = nullptr);
  QSize sizeHint() const override { return look_.size; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  SwitchLook look_;
};

// How a switch row looks: its texts, and a framed box around it (when
// framed) with an icon at its left.
struct SwitchRowLook {
  TextLook title{14, QFont::DemiBold, colors::kSlate900};
  TextLook hint{12, QFont::Normal, colors::kSlate500};
  int spacing = 12;
  int textSpacing = 4;
  bool framed = false;
  QRgb frameGround = ui::scale::kSlate50;
  QRgb frameBorder = ui::scale::kSlate200;
  int frameRadius = 14;
  QMargins framePadding{12, 10, 12, 10};
  int iconPx = 22;
  Qt::Alignment alignToggle = Qt::AlignVCenter;
};

// A title over a hint beside the switch (at the end); with an icon, a glyph
// in iconInk before the texts. Returns the row: a QFrame named "switch_box"
// when framed, else a plain widget.
QWidget* switchRow(const QString& title, const QString& hint, QAbstractButton* toggle, const SwitchRowLook& look = {},
                   std::optional<Glyph> icon = std::nullopt, QRgb iconInk = 0, QWidget* parent = nullptr);

}  // namespace qv::ui::form
