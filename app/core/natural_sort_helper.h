// Digit-aware ordering of names ("โต๊ะ 2" before "โต๊ะ 10"), of table rows by
// their manual order, and of zone names; also the one reader of "sort_order".
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <vector>

class QRegularExpression;

class NaturalSortHelper {
 public:
  NaturalSortHelper() = delete;

  // Negative when a sorts first, zero when equal, positive when b sorts first.
  static int compare(const QString& a, const QString& b);

  // A new list ordered by manual order, then by label.
  static QList<QVariantMap> sortTables(const QList<QVariantMap>& rows,
                                       const QString& labelKey = QStringLiteral("label"));
  // The same order as positions into rows: a list kept in place can be
  // walked in display order.
  static std::vector<int> sortedTablePositions(const QList<QVariantMap>& rows,
                                               const QString& labelKey = QStringLiteral("label"));

  // Zone names in saved order, then in first appearance; allLabel first when
  // it was among the names (an empty allLabel gives no all entry).
  static QStringList sortZones(const QStringList& zoneNames, const QStringList& savedOrder,
                               const QString& allLabel = QStringLiteral("ทั้งหมด"));

  // Whole numbers as they are, other numbers cut towards zero, texts that
  // hold an integer; anything else gives nothing.
  static std::optional<qint64> parseSortOrder(const QVariant& value);

  // A digit run or a run of anything else; built once and shared.
  static const QRegularExpression& chunkRegExp();
};
