#include "printing/slip_font.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPaintDevice>

#include <quorvane/engine.h>

#include "printing/printing_log.h"

namespace qv::printing {

const QStringList& slipFontFamilies() {
  static const QStringList families{"Sarabun", "TH Sarabun New", "TH SarabunPSK", "Noto Sans Thai", "Noto Sans",
                                    "Roboto",  "Arial",          "sans-serif",    "monospace"};
  return families;
}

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

int registerSlipFonts(const QString& folder) {
  int added = 0;
  const QDir dir(folder);
  for (const QString& f : dir.entryList({"Sarabun*.ttf", "Sarabun*.otf"}, QDir::Files))
    if (QFontDatabase::addApplicationFont(dir.filePath(f)) >= 0) ++added;
  return added;
}

bool ensureSlipFonts() {
  static bool done = false;
  static bool present = false;
  if (done) return present;
  done = true;
  if (QFontDatabase::families().contains(QStringLiteral("Sarabun"))) return present = true;
  QStringList folders;
  if (quorvane::Engine* engine = quorvane::Engine::current()) {
    const QDir assets(engine->assetsPath());
    folders << assets.filePath("app/assets/fonts") << assets.filePath("assets/fonts") << assets.filePath("fonts");
  }
  // The program's own layout: the host beside data/assets.
  const QDir program(QCoreApplication::applicationDirPath());
  folders << program.filePath("data/assets/fonts") << program.filePath("assets/fonts");
  for (const QString& f : folders)
    if (registerSlipFonts(f) > 0) return present = true;
  qCDebug(lcPrinting).noquote() << "[Printer] the bundled Sarabun font was not found; slips use a fallback family";
  return present = false;
}

}  // namespace qv::printing
