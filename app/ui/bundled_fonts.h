// The Kanit and Sarabun files the program ships: screens, slips and PDFs use
// them, never a system font a machine may lack.
#pragma once

#include <QString>
#include <QStringList>

namespace qv {

// Registers the font files of a folder; returns how many were added.
int registerBundledFonts(const QString& folder);
// Where the bundled fonts may lie: the engine's assets, then the program's
// own folder (the host beside data/assets).
QStringList bundledFontFolders();
// Registers the bundled fonts once per process (nothing when both families
// are known already); true when they are there.
bool registerBundledFontsOnce();
// The bundled fonts registered and the program's font list (Kanit, Sarabun,
// then the colour emoji) made the application's font, as at start; true
// when the fonts are there.
bool useProgramFonts();

}  // namespace qv
