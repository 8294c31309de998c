/*
 * Turns the report's loosely typed rows into what the stock lists show: page slices, numbers,
 * labels, bar lengths and search hits. The functions keep no state; the caller holds the stored
 * page and the search keys. Page numbers count from zero throughout, and only the pager texts add
 * one.
 */
#include "dashboard/inventory_figures.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "core/picture_link.h"
#include "core/value_reader.h"
#include "dashboard/dashboard_report.h"
#include "net/cors_helper.h"

namespace qv::dashboard::inventory {

// Rounds up, so 11 rows give (11 + 4) / 5 = 3 pages.
int pageCount(int count) { return count <= 0 ? 0 : (count + kPageSize - 1) / kPageSize; }

int shownPage(int stored, int count) {
  if (count <= 0) return 0;
  // A stored page 4 with 7 rows left becomes page 1, the last of two.
  return std::clamp(stored, 0, std::max(pageCount(count) - 1, 0));
}

QList<QVariantMap> pageRows(const QList<QVariantMap>& rows, int stored) {
  const int page = shownPage(stored, int(rows.size()));
  // mid() cuts the last page short: page 2 of 12 rows starts at row 10 and yields two.
  return rows.mid(page * kPageSize, kPageSize);
}

QString pagerPageText(int page, int count) { return QStringLiteral("หน้า %1 / %2").arg(page + 1).arg(pageCount(count)); }

// The page is not clamped here, so pass the result of shownPage.
QString pagerRangeText(int page, int count) {
  return QStringLiteral("(%1-%2 จาก %3)")
      .arg(page * kPageSize + 1)
      .arg(std::min(page * kPageSize + kPageSize, count))
      .arg(count);
}

double numberOf(const QVariant& v) { return amountOf(v); }

qint64 wholeOf(const QVariant& v) {
  const double d = amountOf(v);
  // NaN and infinity have no integer form, so they become 0 before the cast.
  return std::isfinite(d) ? qint64(std::trunc(d)) : 0;
}

QString textOr(const QVariantMap& m, const char* key, const QString& fallback) {
  const QVariant v = m.value(QLatin1String(key));
  if (read::absent(v)) return fallback;
  const QString t = read::text(v);
  return t.isEmpty() ? fallback : t;
}

QString formatQuantity(double v) {
  if (!std::isfinite(v)) return QStringLiteral("0");
  if (v == std::floor(v) && std::abs(v) < 9e15) return QString::number(qint64(v));
  // The two fixed decimals guarantee a point, which stops the zero stripping: 9.999 becomes
  // "10.00", then "10.", then "10".
  QString t = QString::number(v, 'f', 2);
  while (t.endsWith(QLatin1Char('0'))) t.chop(1);
  if (t.endsWith(QLatin1Char('.'))) t.chop(1);
  // A tiny negative such as -0.001 rounds to "-0.00" and would keep its sign.
  if (t == QLatin1String("-0")) t = QStringLiteral("0");
  return t;
}

double scaleMax(const QList<QVariantMap>& rows, const char* key) {
  // Starting at 1 keeps the scale positive as a divisor even without rows.
  double m = 1;
  for (const QVariantMap& r : rows) {
    const QVariant v = r.value(QLatin1String(key));
    m = std::max(m, read::absent(v) ? 1.0 : amountOf(v));
  }
  return m;
}

double barShare(double value, double scale, double lo) {
  if (scale <= 0) return lo;
  return std::clamp(value / scale, lo, 1.0);
}

QString searchKey(const QString& text) { return text.toLower(); }

QList<int> matchingIndexes(const QStringList& keys, const QString& query, const QList<int>* among) {
  const QString q = searchKey(query.trimmed());
  QList<int> out;
  // The results are indexes into keys, not positions in among, so they can be passed back in for
  // the next, longer query.
  if (among) {
    out.reserve(among->size());
    for (int i : *among)
      if (q.isEmpty() || keys.at(i).contains(q)) out.append(i);
    return out;
  }
  out.reserve(keys.size());
  for (int i = 0; i < keys.size(); ++i)
    if (q.isEmpty() || keys.at(i).contains(q)) out.append(i);
  return out;
}

QString listCountLine(const QString& subtitle, int shown, int matches) {
  if (shown < matches) return subtitle + QStringLiteral(" (แสดง %1 จาก %2 รายการ)").arg(shown).arg(matches);
  return subtitle + QStringLiteral(" (%1 รายการ)").arg(matches);
}

QString dayLabel(const QString& date) {
  // The first ten characters give the day as written, with no time zone conversion.
  QDate d = QDate::fromString(date.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) d = QDateTime::fromString(date, Qt::ISODate).date();
  if (!d.isValid()) return date;
  return QStringLiteral("%1 %2").arg(d.day()).arg(monthAbbreviation(d.month()));
}

QString pictureAddress(const QVariant& value) {
  const QString link = pictureLink(value);
  return link.isEmpty() ? QString() : wrapWebCorsProxy(link);
}

}  // namespace qv::dashboard::inventory
