/*
 * Works out what to suggest for a new table from the list passed in: a label prefix, the next
 * number and an unused passcode. Each function scans the list afresh and keeps nothing, so its
 * answer is as current as that list.
 */
#include "tables/table_form_rules.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>

#include "core/value_reader.h"
#include "tables/table_selector_grid_state.h"

namespace qv::tables {

QString TableFormRules::findDefaultPrefix(const QList<QVariantMap>& list) {
  // Longer prefixes stand before the shorter ones they begin with; with "T" first, a label "T-5"
  // would give "T". The first table with a known prefix decides.
  static const QString kPrefixes[] = {QStringLiteral("T-"), QStringLiteral("โต๊ะ "), QStringLiteral("โต๊ะ"),
                                      QStringLiteral("T")};
  for (const QVariantMap& t : list) {
    const QString label = labelOfTable(t);
    for (const QString& p : kPrefixes)
      if (label.startsWith(p)) return p;
  }
  return QStringLiteral("T-");
}

qint64 TableFormRules::findNextTableNumber(const QList<QVariantMap>& list) {
  static const QRegularExpression kDigits(QStringLiteral("[0-9]+"));
  qint64 largest = 0;
  for (const QVariantMap& t : list) {
    // Every run of digits in a label counts: "A2-15" offers 2 and 15, so the next number is 16.
    auto it = kDigits.globalMatch(labelOfTable(t));
    while (it.hasNext()) {
      bool ok = false;
      const qint64 n = it.next().captured(0).toLongLong(&ok);
      if (ok) largest = std::max(largest, n);
    }
  }
  if (largest < 1) return 1;
  // A run past 64 bits counts as 0 above; one at the very top has no next.
  return largest == std::numeric_limits<qint64>::max() ? largest : largest + 1;
}

QString TableFormRules::generatePasscode(const QList<QVariantMap>& list) {
  QSet<QString> taken;
  for (const QVariantMap& t : list) taken.insert(read::text(t.value("access_token")).trimmed());
  QString code;
  // Bounded, so the loop ends for any list. A clash with a table the list does not hold shows at
  // save time as token_taken.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    code.clear();
    for (int i = 0; i < kPasscodeLength; ++i)
      code += kPasscodeAlphabet.at(int(QRandomGenerator::system()->bounded(quint32(kPasscodeAlphabet.size()))));
    if (!taken.contains(code)) break;
  }
  return code;
}

}  // namespace qv::tables
