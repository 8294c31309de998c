// What the POS collects of barcode input: the search field's text, the
// keyboard-wedge key filter while the screen lives, and the handling of a
// code (its repeat guard keeps the last code handled and when).
#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "cart/barcode_input.h"

namespace qv {

struct PosScannerState {
  // The text of the search and barcode field (cleared after each scan).
  QString searchText;
  // Installed on the application while the screen lives.
  QPointer<cart::BarcodeKeyFilter> keyFilter;
  std::unique_ptr<cart::BarcodeScanHandler> scanHandler;
  QMetaObject::Connection barcodeSubscription;
  QMetaObject::Connection scannerStateSubscription;
};

}  // namespace qv
