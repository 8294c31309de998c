/*
 * Filters one edit of an address field: the new text, its commas turned into dots, is kept if it
 * matches the pattern, else the old value stands.
 */
#include "printing/ip_address_input_formatter.h"

#include <QRegularExpression>
#include <algorithm>

namespace qv {

IpAddressInputFormatter::EditValue IpAddressInputFormatter::formatEditUpdate(const EditValue& oldValue,
                                                                             const EditValue& newValue) {
  QString converted = newValue.text;
  converted.replace(QLatin1Char(','), QLatin1Char('.'));
  static const QRegularExpression allowed(QStringLiteral("^[0-9\\.]*$"));
  if (!allowed.match(converted).hasMatch()) return oldValue;
  // Replacing a comma keeps the length, so the caret stays at the selection's end, clamped to the
  // text.
  const int caret =
      std::clamp(newValue.selectionEnd + int(converted.size() - newValue.text.size()), 0, int(converted.size()));
  return {converted, caret, caret};
}

}  // namespace qv
