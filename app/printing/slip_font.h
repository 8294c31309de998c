// The one font of every slip text: the bundled Sarabun first, then the
// families a Windows or Linux machine may offer. Slip texts are set heavy
// (700, and 800 for bold lines) so that they print dark on thermal paper.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QPaintDevice;

namespace qv::printing {

const QStringList& slipFontFamilies();

// The slip font at a size in pixels of a device with the given vertical
// resolution (sizes may be fractional, as the print renderer supersamples).
QFont slipFont(double pixelSize, bool bold, double logicalDpi);
QFont slipFont(double pixelSize, bool bold, const QPaintDevice* device);

// Registers the bundled fonts once per process unless they are known
// already. True when Sarabun is there.
bool ensureSlipFonts();

}  // namespace qv::printing
