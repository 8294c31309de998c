/*
 * Builds the QFont used for slip texts: both slipFont() forms end in the one that takes a
 * resolution, which registers the bundled fonts before it names the families, so that the first
 * family can be found when text is laid out.
 */
#include "printing/slip_font.h"

#include <QFontDatabase>
#include <QPaintDevice>

#include "ui/bundled_fonts.h"
#include "printing/printing_log.h"

namespace qv::printing {

const QStringList& slipFontFamilies() {
  static const QStringList families{"Sarabun", "TH Sarabun New", "TH SarabunPSK", "Noto Sans Thai", "Noto Sans",
                                    "Roboto",  "Arial",          "sans-serif",    "monospace"};
  return families;
}

// At 96 dpi, 20 pixels become 20 * 72 / 96 = 15 points; a resolution of zero or less counts as 96.
QFont slipFont(double pixelSize, bool bold, double logicalDpi) {
  ensureSlipFonts();
  QFont font;
  font.setFamilies(slipFontFamilies());
  // Point sizes keep fractional pixel sizes; unhinted glyphs keep widths in
  // proportion across scales, so a measured wrap matches the painted one.
  font.setPointSizeF(pixelSize * 72.0 / (logicalDpi > 0 ? logicalDpi : 96.0));
  font.setWeight(bold ? QFont::ExtraBold : QFont::Bold);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  return font;
}

QFont slipFont(double pixelSize, bool bold, const QPaintDevice* device) {
  return slipFont(pixelSize, bold, device ? double(device->logicalDpiY()) : 96.0);
}

bool ensureSlipFonts() {
  if (registerBundledFontsOnce() || QFontDatabase::families().contains(QStringLiteral("Sarabun"))) return true;
  qCWarning(lcPrinting).noquote() << "[Printer] the bundled Sarabun font was not found; slips use a fallback family";
  return false;
}

}  // namespace qv::printing
