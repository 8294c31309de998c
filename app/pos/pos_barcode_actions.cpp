// Barcode input on the screen state: the keyboard-wedge key filter on the
// application and the scanner service's codes while the screen lives, and
// the handling of a code from any of them.
#include <QApplication>
#include <QWindow>

#include "alerts/pos_sound_service.h"
#include "core/start_detached.h"
#include "pos/pos_log.h"
#include "pos/pos_screen.h"
#include "settings/ble_barcode_service.h"

namespace qv {

// Expects a matching detachBarcodeInput before it runs again, since a second call would overwrite
// keyFilter and both connections while the earlier ones stayed active. The hooks hold a QPointer
// rather than a bare this, so one that is called after the state is gone does nothing or returns
// an empty result.
void PosScreenState::attachBarcodeInput() {
  QPointer<PosScreenState> guard(this);
  cart::BarcodeScanHandler::Hooks h;
  h.products = [guard] { return guard ? guard->catalogue.productList : QList<QVariantMap>(); };
  h.beep = [] { PosSoundService::playScanBeep(); };
  h.addProduct = [guard](const QVariantMap& product) {
    if (guard) startDetached(guard->handleProductClick(product));
  };
  h.toast = [guard](const QString& message, bool success) {
    if (guard) guard->showPosToast(message, success);
  };
  h.clearSearch = [guard] {
    if (guard) guard->setState([&] { guard->scanner.searchText.clear(); });
  };
  scanner.scanHandler = std::make_unique<cart::BarcodeScanHandler>(std::move(h));

  cart::BarcodeKeyFilter::Hooks k;
  // Mode, mounting and current page are read at the time of the call, so a change in any of them
  // counts without attaching again.
  k.active = [guard] {
    return guard && guard->mounted() && BleBarcodeService::instance().state().mode == ScannerInputMode::hidKeyboard &&
           guard->isPosPageCurrent();
  };
  // Focus in the search field does not count as another field. Any other widget counts only if it
  // both answers ImEnabled with true and has the input method attribute set.
  k.otherFieldFocused = [guard] {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->objectName() == QLatin1String("pos_search_field")) return false;
    const QVariant editable = focus->inputMethodQuery(Qt::ImEnabled);
    return editable.toBool() && focus->testAttribute(Qt::WA_InputMethodEnabled);
  };
  k.onCode = [guard](const QString& code) {
    if (guard) guard->handleBarcodeScan(code);
  };
  auto* filter = new cart::BarcodeKeyFilter(std::move(k), this);
  if (qApp) qApp->installEventFilter(filter);
  scanner.keyFilter = filter;

  BleBarcodeService& service = BleBarcodeService::instance();
  scanner.barcodeSubscription = connect(&service, &BleBarcodeService::onBarcodeScanned, this,
                                        [this](const QString& code) { handleBleBarcodeScan(code); });
  // The scanner chip follows the service's state.
  scanner.scannerStateSubscription = connect(&service, &BleBarcodeService::stateChanged, this, [this] { setState(); });
}

// The filter comes off the application before its deletion is scheduled, and deleteLater lets a
// key event it may still be handling finish first. Clearing the pointer makes a repeated call
// harmless. scanHandler stays, so handleBarcodeScan still works afterwards while the state is
// mounted.
void PosScreenState::detachBarcodeInput() {
  if (scanner.keyFilter) {
    if (qApp) qApp->removeEventFilter(scanner.keyFilter);
    scanner.keyFilter->deleteLater();
    scanner.keyFilter = nullptr;
  }
  disconnect(scanner.barcodeSubscription);
  disconnect(scanner.scannerStateSubscription);
}

bool PosScreenState::handleGlobalHardwareKey(QKeyEvent* event) {
  if (!scanner.keyFilter || !event) return false;
  // The filter sees events as the application hands them to a window.
  QWidget* target = screen() ? screen()->window() : nullptr;
  // windowHandle() is null until the native window has been created, and the key then counts as
  // not handled.
  if (!target || !target->windowHandle()) return false;
  return scanner.keyFilter->eventFilter(target->windowHandle(), event);
}

// Service codes must pass the page check here because handleBarcodeScan itself tests only mounting
// and the handler; keyboard codes have theirs in the active hook.
void PosScreenState::handleBleBarcodeScan(const QString& code) {
  if (!mounted() || !isPosPageCurrent()) return;
  if (QWidget* focus = QApplication::focusWidget(); focus && focus->objectName() == QLatin1String("pos_search_field"))
    focus->clearFocus();
  handleBarcodeScan(code);
}

// Both input paths end here. scanHandler is null until attachBarcodeInput has run, and a code
// arriving before that is dropped.
void PosScreenState::handleBarcodeScan(const QString& code) {
  if (!mounted() || !scanner.scanHandler) return;
  scanner.scanHandler->handleBarcodeScan(code);
}

}  // namespace qv
