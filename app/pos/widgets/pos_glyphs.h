// The line icons of the sales screen that the shared icon set lacks, drawn
// with the painter so that they take any colour and size.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace qv::ui {

enum class PosGlyph {
  Receipt,
  Grid,
  Table,
  Qr,
  Barcode,
  Camera,
  ImageOutline,
  BrokenImage,
  Keyboard,
  Bluetooth,
  Restaurant,
  Cart,
  Swap,
  Plus,
  Menu,
  CheckCircle,
  ErrorOutline,
  Info,
  Refresh,
};

void paintPosGlyph(QPainter& p, const QRectF& box, PosGlyph glyph, const QColor& color);

// The glyph a notification names ("check_circle", "error_outline", "info",
// "restaurant", "table", "receipt", ...); unknown names give the info glyph.
PosGlyph posGlyphNamed(const QString& name);

}  // namespace qv::ui
