/*
 * Reorders lists of row maps and renumbers them. The position and subset helpers rearrange a copy
 * and finish in reindexAll, which writes the new "sort_order" values and builds the list of
 * positions; the drag helper returns the moved copy without that step. Rows are matched by the
 * text of their "id".
 */
#include "core/reorder_helper.h"

#include <QSet>
#include <algorithm>

#include "core/natural_sort_helper.h"
#include "core/value_reader.h"

namespace {

qsizetype indexOfId(const QList<QVariantMap>& rows, const QString& id) {
  for (qsizetype i = 0; i < rows.size(); ++i)
    if (ReorderListHelper::idOf(rows[i]) == id) return i;
  return -1;
}

// Anything that is not a map is compared as an empty one: no order, no date, an empty id.
QVariantMap asMap(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap{}; }

}  // namespace

QString ReorderListHelper::idOf(const QVariantMap& row) { return qv::read::text(row.value(QStringLiteral("id"))); }

ReorderResult ReorderListHelper::reindexAll(const QList<QVariantMap>& rows) {
  ReorderResult r;
  r.rows.reserve(rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i) {
    QVariantMap copy = rows[i];
    copy.insert(QStringLiteral("sort_order"), int(i));
    r.rows << copy;
    const QString id = idOf(copy);
    // A row without an id still takes up a number, so positions can have gaps: with ids a, none, c
    // it lists 0 and 2.
    if (!id.isEmpty()) r.positions << QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("sort_order"), int(i)}};
  }
  return r;
}

ReorderResult ReorderListHelper::applyExplicitDisplayPosition(const QList<QVariantMap>& rows, const QString& id,
                                                              qint64 position) {
  QList<QVariantMap> copy = rows;
  const qsizetype from = indexOfId(copy, id);
  if (from >= 0) {
    // A found row means the list is not empty, so the upper bound is at least 0. In a list of
    // three, position 5 becomes index 2.
    const qsizetype to = qsizetype(std::clamp<qint64>(position - 1, 0, copy.size() - 1));
    if (to != from) copy.move(from, to);
  }
  return reindexAll(copy);
}

QList<QVariantMap> ReorderListHelper::moveItemByDrag(const QList<QVariantMap>& rows, const QString& draggedId,
                                                     const QString& targetId) {
  QList<QVariantMap> copy = rows;
  const qsizetype from = indexOfId(copy, draggedId);
  if (from < 0 || targetId.isEmpty() || targetId == draggedId) return copy;
  const qsizetype to = indexOfId(copy, targetId);
  // QList::move puts the row at the target's old index, which is the
  // after-the-target place going down and before-the-target going up.
  if (to >= 0 && to != from) copy.move(from, to);
  return copy;
}

ReorderResult ReorderListHelper::mergeSubsetAndReindex(const QList<QVariantMap>& allRows,
                                                       const QList<QVariantMap>& reorderedSubset, Merge merge) {
  QList<QVariantMap> copy = allRows;
  QSet<QString> ids;
  for (const QVariantMap& r : reorderedSubset) {
    const QString id = idOf(r);
    if (!id.isEmpty()) ids.insert(id);
  }
  const auto held = [&ids](const QVariantMap& row) { return ids.contains(idOf(row)); };
  // Emptying the ids skips the fill below, so the rows are only renumbered.
  if (merge == Merge::OnlyWhenAllFound && std::count_if(copy.cbegin(), copy.cend(), held) != reorderedSubset.size())
    ids.clear();
  if (!ids.isEmpty()) {
    qsizetype counter = 0;
    for (QVariantMap& row : copy) {
      // Repeated ids in the full list can match more rows than the subset has; this keeps the
      // counter inside it.
      if (counter >= reorderedSubset.size()) break;
      // The subset's whole map replaces the row, so its field values win too. Rows A, B, C, D with
      // the subset D, B become A, D, C, B.
      if (held(row)) row = reorderedSubset[counter++];
    }
  }
  return reindexAll(copy);
}

int ReorderListHelper::compareMasterProducts(const QVariant& a, const QVariant& b) {
  const QVariantMap ma = asMap(a), mb = asMap(b);
  // Rows without a readable order rank as 2^30, after all smaller orders.
  constexpr qint64 kNoOrder = qint64(1) << 30;
  const qint64 oa = NaturalSortHelper::parseSortOrder(ma.value(QStringLiteral("sort_order"))).value_or(kNoOrder);
  const qint64 ob = NaturalSortHelper::parseSortOrder(mb.value(QStringLiteral("sort_order"))).value_or(kNoOrder);
  if (oa != ob) return oa < ob ? -1 : 1;
  const QString ca = qv::read::text(ma.value(QStringLiteral("created_at")));
  const QString cb = qv::read::text(mb.value(QStringLiteral("created_at")));
  // Dates are compared as plain text, newest first, which relies on both being written in the same
  // sortable format. If either is missing, the id decides.
  if (!ca.isEmpty() && !cb.isEmpty() && ca != cb) return ca > cb ? -1 : 1;
  const int c = QString::compare(idOf(ma), idOf(mb));
  return (c > 0) - (c < 0);
}
