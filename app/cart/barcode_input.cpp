/*
 * Turns key presses into codes and codes into cart actions. The event filter passes key presses to
 * its wedge, which gathers characters and hands a finished code to the onCode hook. The scan
 * handler takes a raw code through the repeat guard, the product lookup and its hooks. Wedge and
 * guard keep state between calls, timed by the monotonic clock.
 */
#include "cart/barcode_input.h"

#include <QKeyEvent>

#include "core/clock.h"
#include "core/value_reader.h"

namespace qv::cart {

bool KeyboardWedge::keyDown(bool isEnter, const QString& text, bool otherFieldFocused, qint64 nowMs,
                            const std::function<void(const QString&)>& onCode) {
  // The gap counts from the last collected character: an Enter 501 ms after it finds an empty
  // buffer and is not consumed, while one at 500 ms still ends the code.
  if (nowMs - lastKeyAt_ > kGapMs) buffer_.clear();
  if (isEnter) {
    if (buffer_.isEmpty()) return false;
    const QString code = buffer_.trimmed();
    // Emptied before the length check and the callback, so a code that is too short is not joined
    // to the next one.
    buffer_.clear();
    if (code.size() < kMinCode) return false;
    if (onCode) onCode(code);
    return true;
  }
  if (!text.isEmpty() && text.at(0).unicode() >= 32 && !otherFieldFocused) {
    buffer_ += text;
    lastKeyAt_ = nowMs;
  }
  return false;
}

// A rejected repeat leaves the stored time alone: after a code accepted at 1000 ms, repeats at
// 1200 and 1399 are dropped and one at 1400 passes.
bool ScanRepeatGuard::accept(const QString& code, qint64 nowMs) {
  if (code == lastCode_ && nowMs - lastAt_ < kRepeatMs) return false;
  lastCode_ = code;
  lastAt_ = nowMs;
  return true;
}

// The first match in list order wins. The code is compared as given, so the caller trims it.
std::optional<QVariantMap> findProductByCode(const QList<QVariantMap>& products, const QString& code) {
  for (const QVariantMap& p : products)
    if (read::text(p.value("barcode")).trimmed() == code || read::text(p.value("sku")).trimmed() == code) return p;
  return std::nullopt;
}

QString productAddedText(const QVariantMap& product) {
  return QStringLiteral("เพิ่ม ") + read::text(product.value("name")) + QStringLiteral(" ลงตะกร้าแล้ว");
}

QString productNotFoundText(const QString& code) { return QStringLiteral("ไม่พบสินค้ารหัส: ") + code; }

void BarcodeScanHandler::handleBarcodeScan(const QString& raw) {
  const QString code = raw.trimmed();
  // The guard runs before the lookup, so a quick repeat of an unknown code is dropped too, without
  // a second beep or message.
  if (code.isEmpty() || !guard_.accept(code, monotonicMs())) return;
  if (hooks_.beep) hooks_.beep();
  const auto product = findProductByCode(hooks_.products ? hooks_.products() : QList<QVariantMap>(), code);
  if (product) {
    if (hooks_.addProduct) hooks_.addProduct(*product);
    if (hooks_.toast) hooks_.toast(productAddedText(*product), true);
  } else if (hooks_.toast) {
    hooks_.toast(productNotFoundText(code), false);
  }
  if (hooks_.clearSearch) hooks_.clearSearch();
}

BarcodeKeyFilter::BarcodeKeyFilter(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}

bool BarcodeKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // A key reaches the window first and is then handed to the focused widget
  // and up its parents; taking it at the window sees each key once.
  if (!watched->isWindowType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->isAutoRepeat() || !hooks_.active || !hooks_.active()) return false;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  const bool other = hooks_.otherFieldFocused && hooks_.otherFieldFocused();
  return wedge_.keyDown(enter, key->text(), other, monotonicMs(), hooks_.onCode);
}

}  // namespace qv::cart
