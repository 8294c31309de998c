// The live slip preview card: the slip kind tabs, the font scale and feed
// chips (stored at once), and the slip itself on its paper.
#pragma once

#include <QMap>
#include <QPointer>

#include "printing/widgets/receipt_settings_card.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace qv {

class ReceiptPreviewCard : public ui::form::Card {
  Q_OBJECT
 public:
  explicit ReceiptPreviewCard(ReceiptSettingsScreenState* state, QWidget* parent = nullptr);
  void refresh();

  struct SlipPreviewMeta {
    QString title, subtitle, loadingText, badgeText;
    ui::Glyph icon;
    QRgb tint, accent;
  };
  static SlipPreviewMeta slipPreviewMeta(const QString& kind, const QString& paperSize);
  // The custom feed entry's length for a count no preset has.
  static QString feedCm(int lines);

  QPushButton* slipTab(const QString& kind) const { return tabs_.value(kind); }
  QPushButton* fontChip(int percent) const { return fontChips_.value(percent); }
  QPushButton* feedChip(int lines) const { return feedChips_.value(lines); }
  QToolButton* reshuffleButton() const { return reshuffle_; }
  QLabel* fontBadge() const { return fontBadge_; }
  QLabel* feedBadge() const { return feedBadge_; }
  QWidget* paper() const;
  // The width of the paper drawn (340 for 80 mm, 255 otherwise).
  int paperWidth() const;

 private:
  class Paper;
  QPointer<ReceiptSettingsScreenState> state_;
  QMap<QString, QPushButton*> tabs_;
  QMap<int, QPushButton*> fontChips_;
  QMap<int, QPushButton*> feedChips_;
  QToolButton* reshuffle_;
  QLabel* fontBadge_;
  QLabel* feedBadge_;
  QLabel* paperBadge_;
  Paper* paper_;
};

}  // namespace qv
