// List arithmetic of manual ordering: rows are maps with "id" and
// "sort_order" (0-based position). Every helper works on copies and leaves
// the caller's rows alone.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

struct ReorderResult {
  // {"id", "sort_order"} for every row that has an id, in list order: what
  // the backend receives.
  QList<QVariantMap> positions;
  // The copied rows in their new order, "sort_order" set to the index.
  QList<QVariantMap> rows;
};

class ReorderListHelper {
 public:
  ReorderListHelper() = delete;

  static ReorderResult reindexAll(const QList<QVariantMap>& rows);
  // position is 1-based; 0 or less means first, past the end means last.
  static ReorderResult applyExplicitDisplayPosition(const QList<QVariantMap>& rows, const QString& id, qint64 position);
  // Not renumbered: a row dragged down lands after the target, up before it.
  static QList<QVariantMap> moveItemByDrag(const QList<QVariantMap>& rows, const QString& draggedId,
                                           const QString& targetId);
  // The reordered subset fills, in its order, the places its rows held.
  static ReorderResult mergeSubsetAndReindex(const QList<QVariantMap>& allRows,
                                             const QList<QVariantMap>& reorderedSubset);
  // Retail product order: manual order, then later "created_at", then id.
  static int compareMasterProducts(const QVariant& a, const QVariant& b);

  static QString idOf(const QVariantMap& row);
};
