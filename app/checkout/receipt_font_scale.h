// A store's slip font scale (percent, 70 to 160): its printer settings row
// first, then the preference "printer_font_scale_<brand>", else 100. The
// completed receipt dialog reads and saves it.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

class ReceiptFontScale {
 public:
  ReceiptFontScale() = delete;
  static QString preferenceKey(const QString& brandId);
  static QCoro::Task<int> loadSavedFontScale(QString brandId);
  // Clamped; with an empty brand id nothing is stored. Returns the value.
  static QCoro::Task<int> saveSavedFontScale(QString brandId, int percent);
};

}  // namespace qv
