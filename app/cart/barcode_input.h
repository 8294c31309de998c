// Barcode input: the keyboard-wedge collector (a scanner that types like a
// keyboard and ends with Enter), the repeat guard of handled codes, and the
// product lookup by barcode or SKU.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace qv::cart {

class KeyboardWedge {
 public:
  static constexpr qint64 kGapMs = 500;
  static constexpr int kMinCode = 2;

  // A key-down: Enter hands a collected code of at least two characters to
  // onCode and reports the key consumed; any other key is never consumed.
  bool keyDown(bool isEnter, const QString& text, bool otherFieldFocused, qint64 nowMs,
               const std::function<void(const QString&)>& onCode);
  const QString& buffer() const { return buffer_; }

 private:
  QString buffer_;
  qint64 lastKeyAt_ = 0;
};

class ScanRepeatGuard {
 public:
  static constexpr qint64 kRepeatMs = 400;
  // False for the same code again within less than 400 ms of the last one.
  bool accept(const QString& code, qint64 nowMs);

 private:
  QString lastCode_;
  qint64 lastAt_ = 0;
};

std::optional<QVariantMap> findProductByCode(const QList<QVariantMap>& products, const QString& code);
QString productAddedText(const QVariantMap& product);
QString productNotFoundText(const QString& code);

// What a handled code does: beep, add the product or say that none has the
// code, clear the search field. A repeated code within 400 ms is dropped.
class BarcodeScanHandler {
 public:
  struct Hooks {
    std::function<QList<QVariantMap>()> products;
    std::function<void()> beep;
    std::function<void(const QVariantMap&)> addProduct;  // started, not waited for
    std::function<void(const QString& message, bool success)> toast;
    std::function<void()> clearSearch;
  };
  explicit BarcodeScanHandler(Hooks hooks) : hooks_(std::move(hooks)) {}
  void handleBarcodeScan(const QString& code);

 private:
  Hooks hooks_;
  ScanRepeatGuard guard_;
};

// The application-wide key filter of the keyboard-wedge mode. It collects
// only while active() holds (the POS page is current and the scanner mode is
// the keyboard one) and consumes the Enter that ends a code.
class BarcodeKeyFilter : public QObject {
 public:
  struct Hooks {
    std::function<bool()> active;
    std::function<bool()> otherFieldFocused;
    std::function<void(const QString&)> onCode;
  };
  explicit BarcodeKeyFilter(Hooks hooks, QObject* parent = nullptr);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Hooks hooks_;
  KeyboardWedge wedge_;
};

}  // namespace qv::cart
