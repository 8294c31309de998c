/*
 * Keeps a store's font scale in two places, the printer settings row and a preference. Loading
 * takes the first one that holds a usable number, and values read or saved pass through
 * normalizeFontScale.
 */
#include "checkout/receipt_font_scale.h"

#include "core/value_reader.h"
#include "data/database_helper.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"

namespace qv {

QString ReceiptFontScale::preferenceKey(const QString& brandId) {
  return QStringLiteral("printer_font_scale_") + brandId;
}

QCoro::Task<int> ReceiptFontScale::loadSavedFontScale(QString brandId) {
  if (!brandId.isEmpty()) {
    auto reading = DatabaseHelper::instance().getPrinterSettings(brandId);
    const std::optional<QVariantMap> row = co_await std::move(reading);
    if (row) {
      bool ok = false;
      const int v = read::trimmed(row->value(QStringLiteral("font_scale"))).toInt(&ok);
      // A font_scale that is not a whole number, such as "abc" or an empty text, leaves ok false
      // and falls through to the preference.
      if (ok) co_return PrinterService::normalizeFontScale(v);
    }
  }
  const QVariant pref = PreferenceStore::instance().value(preferenceKey(brandId));
  if (const auto v = read::integer(pref)) co_return PrinterService::normalizeFontScale(int(*v));
  co_return 100;
}

QCoro::Task<int> ReceiptFontScale::saveSavedFontScale(QString brandId, int percent) {
  const int value = PrinterService::normalizeFontScale(percent);
  if (brandId.isEmpty()) co_return value;
  // Set before the co_await below, so the preference already holds the new value while the row is
  // being saved.
  PreferenceStore::instance().setValue(preferenceKey(brandId), value);
  DatabaseHelper::PrinterSettingsValues values;
  values.fontScale = value;
  auto saving = DatabaseHelper::instance().savePrinterSettings(brandId, values);
  co_await std::move(saving);
  co_return value;
}

}  // namespace qv
