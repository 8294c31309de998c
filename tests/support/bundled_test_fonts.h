// The font files scripts/fetch_fonts.sh puts in app/assets/fonts. Screens,
// slips and PDFs draw their Thai text with them; without them every Thai
// letter is drawn as a box and a test that paints text would still pass, so
// the test main runs no case of a program when one of them is missing.
#pragma once

#include <QStringList>

namespace qvtest {

QStringList bundledFontFiles();

}  // namespace qvtest
