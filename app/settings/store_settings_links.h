// What the store settings screen reaches outside its own folder: the screens
// its quick actions open (they live in folders above this one), the printing
// logo cache to clear when the store logo changes, and the receipt-scan
// analytics switch. The shell fills them once at start-up; an action whose
// link is not set is not offered.
#pragma once

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace qv {

struct StoreSettingsLinks {
  // Each builds the screen for a store, or is empty when that screen is not
  // part of this program.
  std::function<QWidget*(const QString& brandId)> posOptions;
  std::function<QWidget*(const QString& brandId)> receiptSettings;
  std::function<QWidget*(const QString& brandId)> staffManagement;
  // Called after the local logo file was replaced, so the next receipt
  // decodes the new logo.
  std::function<void()> logoChanged;
  // The receipt-scan analytics opt-in (read, and change).
  std::function<QCoro::Task<bool>()> ocrAnalyticsEnabled;
  std::function<QCoro::Task<>(bool)> setOcrAnalyticsEnabled;
};

void setStoreSettingsLinks(StoreSettingsLinks links);
const StoreSettingsLinks& storeSettingsLinks();

}  // namespace qv
