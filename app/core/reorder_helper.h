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
  // Whether a subset merges when the whole list's rows with its ids are not
  // exactly as many as its own rows (one gone meanwhile, one without an id).
  enum class Merge { AsFound, OnlyWhenAllFound };
  // The reordered subset fills, in its order, the places its rows held; with
  // OnlyWhenAllFound and a count that differs, the order stays as it was
  // (still renumbered).
  static ReorderResult mergeSubsetAndReindex(const QList<QVariantMap>& allRows,
                                             const QList<QVariantMap>& reorderedSubset, Merge merge = Merge::AsFound);
  // Retail product order: manual order, then later "created_at", then id.
  static int compareMasterProducts(const QVariant& a, const QVariant& b);

  static QString idOf(const QVariantMap& row);
};
