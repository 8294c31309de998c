// The reading and paging rules of the dashboard's two stock sections and
// their full lists: five rows a page with the stored page clamped for
// display, the whole and decimal readings of the report's figures, the
// ingredient quantities' text, the bar scales, the list dialog's matches and
// count line, the day labels and the thumbnails' addresses. No widgets.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace qv::dashboard::inventory {

inline constexpr int kPageSize = 5;
// Rows the list dialog shows at first and adds each step.
inline constexpr int kListStep = 20;

int pageCount(int count);
// The page shown for a stored page: within 0..pages-1, 0 without rows. The
// stored page itself is never rewritten.
int shownPage(int stored, int count);
// The rows of the shown page.
QList<QVariantMap> pageRows(const QList<QVariantMap>& rows, int stored);
// "หน้า 2 / 3" and "(6-10 จาก 12)".
QString pagerPageText(int page, int count);
QString pagerRangeText(int page, int count);

// A figure as a whole number, its fraction dropped ("2.9" is 2), else 0.
qint64 wholeOf(const QVariant& v);
// A figure as a decimal (number or numeric text), else 0.
double numberOf(const QVariant& v);
// A text field, or the fallback when it is missing or empty.
QString textOr(const QVariantMap& m, const char* key, const QString& fallback);

// Ingredient quantities: whole values as digits (1500), others to two
// decimals without trailing zeros (2.5, 0.13); no grouping.
QString formatQuantity(double v);

// The largest of 1 and every row's key (a row without the key counts 1).
double scaleMax(const QList<QVariantMap>& rows, const char* key);
// value / scale kept within lo..1.
double barShare(double value, double scale, double lo);

// An item's search key, made once when the dialog opens: its text lower-cased.
QString searchKey(const QString& text);
// The dialog's matches: every item for a blank query, else the items whose
// key holds the query trimmed and lower-cased. Given `among` (the matches of
// a query this one contains), only those are looked at: a key holding the
// longer query holds the shorter one too.
QList<int> matchingIndexes(const QStringList& keys, const QString& query, const QList<int>* among = nullptr);
// "ชื่อ (แสดง 20 จาก 45 รายการ)" while more are pending, else "ชื่อ (45 รายการ)".
QString listCountLine(const QString& subtitle, int shown, int matches);

// A report date as "5 ม.ค."; a text that is no date unchanged.
QString dayLabel(const QString& date);

// A picture of the report by the one picture rule (core/picture_link.h).
QString pictureAddress(const QVariant& value);

}  // namespace qv::dashboard::inventory
