/*
 * Orders names, table rows and zones for display. Names are cut into runs of digits and runs of
 * other characters, which compare works through pair by pair. For tables, each row is reduced to a
 * manual order, a label and its index; those keys are sorted, and sortTables copies the rows by
 * the resulting positions. Zones do not use the name comparison: their place in the saved order
 * decides, then their first appearance.
 */
#include "core/natural_sort_helper.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/value_reader.h"

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

// The first character is enough, because a run from chunkRegExp is either all ASCII digits or has
// none.
bool isAsciiDigitRun(QStringView run) { return !run.isEmpty() && run.front() >= u'0' && run.front() <= u'9'; }

// Compares two runs of ASCII digits by value, whatever their length.
int compareDigitRuns(QStringView a, QStringView b) {
  auto strip = [](QStringView s) {
    // Stops before the last digit, so "000" becomes "0" and not an empty run.
    qsizetype i = 0;
    while (i < s.size() - 1 && s[i] == u'0') ++i;
    return s.mid(i);
  };
  a = strip(a);
  b = strip(b);
  // Without leading zeros the longer run is the larger number, so nothing is converted and no
  // length can overflow: "010" against "9" becomes "10" against "9", and two digits beat one.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return sign(a.compare(b, Qt::CaseSensitive));
}

// The views point into the characters of text, so that string must outlive the list; compare keeps
// its trimmed copies for this.
QList<QStringView> runs(const QString& text) {
  QList<QStringView> out;
  auto it = NaturalSortHelper::chunkRegExp().globalMatch(text);
  while (it.hasNext()) out << it.next().capturedView(0);
  return out;
}

std::optional<qint64> tableOrder(const QVariantMap& row) {
  auto it = row.constFind(QStringLiteral("sort_order"));
  // Only a missing or null "sort_order" falls through to "table_sort_order"; one that is present
  // but unreadable leaves the row without an order.
  if (it != row.constEnd() && it->isValid() && !it->isNull()) return NaturalSortHelper::parseSortOrder(*it);
  return NaturalSortHelper::parseSortOrder(row.value(QStringLiteral("table_sort_order")));
}

QString tableLabel(const QVariantMap& row, const QString& labelKey) {
  for (const QString& key : {labelKey, QStringLiteral("table_label"), QStringLiteral("tableName")}) {
    auto it = row.constFind(key);
    if (it != row.constEnd() && it->isValid() && !it->isNull()) return qv::read::text(*it);
  }
  return {};
}

}  // namespace

const QRegularExpression& NaturalSortHelper::chunkRegExp() {
  static const QRegularExpression re(QStringLiteral("([0-9]+|[^0-9]+)"));
  return re;
}

int NaturalSortHelper::compare(const QString& first, const QString& second) {
  const QString a = first.trimmed();
  const QString b = second.trimmed();
  if (a == b) return 0;
  // Blank names go last, not first as plain text order would put them.
  if (a.isEmpty()) return 1;
  if (b.isEmpty()) return -1;
  const QList<QStringView> ra = runs(a);
  const QList<QStringView> rb = runs(b);
  const qsizetype n = std::min(ra.size(), rb.size());
  for (qsizetype i = 0; i < n; ++i) {
    int c = 0;
    // Digits count by value only when both runs are numbers; a number against text is compared as
    // lowercased text.
    if (isAsciiDigitRun(ra[i]) && isAsciiDigitRun(rb[i])) {
      c = compareDigitRuns(ra[i], rb[i]);
    } else {
      c = sign(QString::compare(ra[i].toString().toLower(), rb[i].toString().toLower(), Qt::CaseSensitive));
    }
    if (c != 0) return c;
  }
  // With all shared runs equal, the name with fewer runs comes first, "A" before "A2". Zero does
  // not mean identical texts: "A01" and "a1" also end here.
  if (ra.size() == rb.size()) return 0;
  return ra.size() < rb.size() ? -1 : 1;
}

std::optional<qint64> NaturalSortHelper::parseSortOrder(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong: return value.toLongLong();
    case QMetaType::ULongLong: {
      const quint64 u = value.toULongLong();
      // A larger value would turn negative in the signed result and jump to the front.
      if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
      return qint64(u);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      // The bound lies just under 2^63, beyond which the cast below is undefined.
      if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
      return static_cast<qint64>(std::trunc(d));
    }
    case QMetaType::QJsonValue: return parseSortOrder(qv::read::fromJson(value.toJsonValue()));
    default: break;
  }
  // Texts must be whole integers: " 12 " gives 12, while "2.5" gives nothing, although the double
  // 2.5 gives 2.
  bool ok = false;
  const qint64 v = value.toString().trimmed().toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

std::vector<int> NaturalSortHelper::sortedTablePositions(const QList<QVariantMap>& rows, const QString& labelKey) {
  struct Keyed {
    std::optional<qint64> order;
    QString label;
    int index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(size_t(rows.size()));
  for (int i = 0; i < rows.size(); ++i) keyed.push_back({tableOrder(rows[i]), tableLabel(rows[i], labelKey), i});
  // Stable, so rows that tie on order and label keep their incoming sequence. Rows with a manual
  // order precede those without: orders 2, none, 1 give the positions 2, 0, 1.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
    if (x.order && y.order && *x.order != *y.order) return *x.order < *y.order;
    if (x.order.has_value() != y.order.has_value()) return x.order.has_value();
    return compare(x.label, y.label) < 0;
  });
  std::vector<int> out;
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(k.index);
  return out;
}

QList<QVariantMap> NaturalSortHelper::sortTables(const QList<QVariantMap>& rows, const QString& labelKey) {
  QList<QVariantMap> out;
  out.reserve(rows.size());
  for (const int i : sortedTablePositions(rows, labelKey)) out << rows[i];
  return out;
}

QStringList NaturalSortHelper::sortZones(const QStringList& zoneNames, const QStringList& savedOrder,
                                         const QString& allLabel) {
  bool wantAll = false;
  QStringList names;
  for (const QString& raw : zoneNames) {
    const QString name = raw.trimmed();
    if (name.isEmpty()) continue;
    if (!allLabel.isEmpty() && name == allLabel) {
      wantAll = true;
      continue;
    }
    if (!names.contains(name)) names << name;
  }
  QHash<QString, int> position;
  for (int i = 0; i < savedOrder.size(); ++i) {
    const QString name = savedOrder[i].trimmed();
    if (name.isEmpty() || name == allLabel) continue;
    // When a name is saved twice, its first place counts.
    if (!position.contains(name)) position.insert(name, i);
  }
  QList<std::pair<int, QString>> indexed;  // first appearance, name
  for (int i = 0; i < names.size(); ++i) indexed.push_back({i, names[i]});
  // The first-appearance index is unique, so no two entries tie and an unstable sort is enough.
  // Names C, A, B with the saved order B, A come out as B, A, C.
  std::sort(indexed.begin(), indexed.end(), [&](const auto& x, const auto& y) {
    const bool hx = position.contains(x.second), hy = position.contains(y.second);
    if (hx && hy && position[x.second] != position[y.second]) return position[x.second] < position[y.second];
    if (hx != hy) return hx;
    return x.first < y.first;
  });
  QStringList out;
  if (wantAll) out << allLabel;
  for (const auto& p : indexed) out << p.second;
  return out;
}
