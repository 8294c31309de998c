// The pieces the POS options page and its alert-sound card are built from:
// a card with an icon tile, a title (with an optional badge), a subtitle of
// at most two lines and a control at its end; the equally wide choice
// buttons whose current one is filled dark.
#pragma once

#include <QFrame>
#include <QPushButton>

#include "ui/app_icons.h"
#include "ui/widgets/form_kit.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qv {

namespace ui {
class GlyphTile;
}

// Plain text on at most maxLines lines, the last cut with an ellipsis.
class ClampedText : public QWidget {
 public:
  ClampedText(const QString& text, int px, QRgb colour, int maxLines = 2, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {40, lineHeight()}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int lineHeight() const;
  QStringList lines(int width) const;
  QString text_;
  QRgb colour_;
  int maxLines_;
};

class PosOptionCard : public ui::form::TapFrame {
  Q_OBJECT
 public:
  PosOptionCard(const QString& id, ui::Glyph glyph, const QString& title, const QString& subtitle,
                QWidget* trailing = nullptr, QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);
  QString subtitle() const;
  void setIcon(ui::Glyph glyph, QRgb ink, QRgb ground);
  // A small badge after the title (hidden while empty).
  void setBadge(const QString& text);
  QLabel* badge() const { return badge_; }
  // Where a choice card puts its row of buttons.
  QVBoxLayout* below() const { return below_; }
  bool tappable = false;

 signals:
  void tapped();

 private:
  ui::GlyphTile* icon_;
  QLabel* badge_;
  ClampedText* subtitle_;
  QVBoxLayout* below_;
};

namespace pos_options_ui {
// A choice button: filled dark when current, else outlined.
QPushButton* choiceButton(const QString& id, const QString& text, int height = 40);
void setChosen(QPushButton* button, bool chosen);
}  // namespace pos_options_ui

}  // namespace qv
