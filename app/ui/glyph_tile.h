// A glyph centred on a filled rounded square or circle: the icon tiles and
// badges of the lists, dialogs and notices.
#pragma once

#include <QColor>
#include <QWidget>

#include "ui/app_icons.h"

namespace qv::ui {

class GlyphTile : public QWidget {
 public:
  // radius below 0: a circle; glyphSize 0: half the tile. A transparent
  // ground leaves the glyph bare.
  GlyphTile(Glyph glyph, int size, const QColor& ink, const QColor& ground, double radius = -1, double glyphSize = 0,
            QWidget* parent = nullptr);

  void setColors(const QColor& ground, const QColor& ink);
  void setGlyph(Glyph glyph);
  Glyph glyph() const { return glyph_; }
  QColor ink() const { return ink_; }
  QColor ground() const { return ground_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Glyph glyph_;
  QColor ink_, ground_;
  double radius_, glyphSize_;
};

}  // namespace qv::ui
