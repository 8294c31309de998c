// What the POS collects of barcode input: the search field's text, the
// keyboard-wedge characters being gathered, and the last code handled.
#pragma once

#include <QDateTime>
#include <QString>

namespace qv {

struct PosScannerState {
  // The text of the search and barcode field (cleared after each scan).
  QString searchText;
  QString wedgeBuffer;
  QDateTime lastWedgeKeyAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  QString lastScannedCode;
  QDateTime lastScannedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
};

}  // namespace qv
