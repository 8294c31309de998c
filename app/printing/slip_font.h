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

// Registers the bundled Sarabun files once per process, from the program's
// asset folder, unless the family is known already. True when it is there.
bool ensureSlipFonts();
// Registers the Sarabun files of one folder; returns how many were added.
int registerSlipFonts(const QString& folder);

}  // namespace qv::printing
