/*
 * Finds the shipped fonts, adds them to Qt's font database and puts them at the head of the
 * application's font list. Candidate folders are tried in order until one yields a font. The
 * outcome is kept for the whole process, so later calls repeat the answer without a new search.
 */
#include "ui/bundled_fonts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>

#include "quorvane/engine.h"
#include "ui/ui_log.h"

namespace qv {

int registerBundledFonts(const QString& folder) {
  int added = 0;
  const QDir dir(folder);
  for (const QString& f : dir.entryList({"*.ttf", "*.otf"}, QDir::Files))
    if (QFontDatabase::addApplicationFont(dir.filePath(f)) >= 0) ++added;
  return added;
}

QStringList bundledFontFolders() {
  QStringList folders;
  // Without a running engine only the program's own folders are left to try.
  if (quorvane::Engine* engine = quorvane::Engine::current()) {
    const QDir assets(engine->assetsPath());
    folders << assets.filePath("app/assets/fonts") << assets.filePath("assets/fonts") << assets.filePath("fonts");
  }
  const QDir program(QCoreApplication::applicationDirPath());
  folders << program.filePath("data/assets/fonts") << program.filePath("assets/fonts");
  return folders;
}

bool registerBundledFontsOnce() {
  static bool done = false;
  static bool present = false;
  if (done) return present;
  // Set before the search, so a failed one is not repeated, nor its warning.
  done = true;
  const QStringList known = QFontDatabase::families();
  if (known.contains("Kanit") && known.contains("Sarabun")) return present = true;
  for (const QString& f : bundledFontFolders())
    if (registerBundledFonts(f) > 0) return present = true;
  qCWarning(qv::lcUi).noquote() << "[fonts] the bundled fonts were not found among the assets";
  return present = false;
}

bool useProgramFonts() {
  const bool present = registerBundledFontsOnce();
  QFont font = QApplication::font();
  // Later families supply the characters the earlier ones lack.
  font.setFamilies({"Kanit", "Sarabun", "Apple Color Emoji", "Noto Color Emoji", "Segoe UI Emoji", "sans-serif"});
  QApplication::setFont(font);
  return present;
}

}  // namespace qv
