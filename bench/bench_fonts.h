// The bundled fonts registered and the program's font list set, as the
// program does at start, so a bench paints Thai with the program's fonts and
// not with whatever fallback the machine has. Without them its figures would be of another text, so it
// stops.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <QString>

#include "ui/bundled_fonts.h"

namespace qvbench {

inline void useBundledFonts() {
  // The source folder's copy first (a bench runs from the build tree); the
  // program's own look-up then finds them registered.
  qv::registerBundledFonts(QStringLiteral(QV_BENCH_SOURCE_DIR "/app/assets/fonts"));
  if (qv::useProgramFonts()) return;
  std::fprintf(stderr, "the bundled fonts were not found (run scripts/setup.sh)\n");
  std::exit(1);
}

}  // namespace qvbench
