/*
 * Checks the list functions behind reordering, using rows that are plain maps with an id and a
 * sort_order. Ids go in through rowsOf() and come out through idsOf(), so an expected order reads
 * as a list of letters. Moving a row leaves the numbers alone, while merging, reindexing and
 * placing at a position renumber the rows from 0. Those three also return the id and number pairs
 * to save. The last test covers the comparison used to sort rows.
 */
#include <gtest/gtest.h>

#include "core/reorder_helper.h"

namespace {

// The sort_order of 99 matches no index in these short lists, so a row that was not renumbered
// stands out.
QList<QVariantMap> rowsOf(const QStringList& ids) {
  QList<QVariantMap> rows;
  for (const QString& id : ids) rows << QVariantMap{{"id", id}, {"name", "n" + id}, {"sort_order", 99}};
  return rows;
}

// A row without an id yields an empty string, so the result has as many entries as there are rows.
QStringList idsOf(const QList<QVariantMap>& rows) {
  QStringList out;
  for (const auto& r : rows) out << r.value("id").toString();
  return out;
}

// The dragged row takes the index the target had. A onto C: without A the list is B, C, D, and
// index 2 gives B, C, A, D. D onto B goes to index 1, before B. An unknown, empty or identical id
// changes nothing.
TEST(ReorderListHelper, MoveItemByDrag) {
  struct Case {
    QString dragged, target;
    QStringList expected;
  };
  const Case cases[] = {
      {.dragged = "A", .target = "C", .expected = {"B", "C", "A", "D"}},
      {.dragged = "D", .target = "B", .expected = {"A", "D", "B", "C"}},
      {.dragged = "X", .target = "B", .expected = {"A", "B", "C", "D"}},
      {.dragged = "A", .target = "", .expected = {"A", "B", "C", "D"}},
      {.dragged = "B", .target = "B", .expected = {"A", "B", "C", "D"}},
      {.dragged = "B", .target = "X", .expected = {"A", "B", "C", "D"}},
  };
  const auto rows = rowsOf({"A", "B", "C", "D"});
  for (const Case& c : cases) {
    const auto moved = ReorderListHelper::moveItemByDrag(rows, c.dragged, c.target);
    EXPECT_EQ(idsOf(moved), c.expected) << c.dragged.toStdString() << "->" << c.target.toStdString();
    EXPECT_EQ(moved.first().value("sort_order").toInt(), 99);  // not renumbered
  }
  // The function works on a copy: after six calls the source list still has its order.
  EXPECT_EQ(idsOf(rows), (QStringList{"A", "B", "C", "D"}));
}

TEST(ReorderListHelper, MergeSubsetAndReindex) {
  const auto all = rowsOf({"A1", "B1", "A2", "B2", "A3"});
  const auto subset = rowsOf({"A3", "A1", "A2"});
  const ReorderResult r = ReorderListHelper::mergeSubsetAndReindex(all, subset);
  // The subset's rows stand at 0, 2 and 4 in the whole list. Those slots are refilled in the
  // subset's order, A3, A1, A2, and the B rows keep their places.
  EXPECT_EQ(idsOf(r.rows), (QStringList{"A3", "B1", "A1", "B2", "A2"}));
  for (int i = 0; i < r.rows.size(); ++i) EXPECT_EQ(r.rows[i].value("sort_order").toInt(), i);
  ASSERT_EQ(r.positions.size(), 5);
  EXPECT_EQ(r.positions[0], (QVariantMap{{"id", "A3"}, {"sort_order", 0}}));
  EXPECT_EQ(r.positions[4], (QVariantMap{{"id", "A2"}, {"sort_order", 4}}));

  // A subset without ids keeps the order but still renumbers it.
  const ReorderResult none = ReorderListHelper::mergeSubsetAndReindex(all, {QVariantMap{{"name", "x"}}});
  EXPECT_EQ(idsOf(none.rows), idsOf(all));
  EXPECT_EQ(none.rows[3].value("sort_order").toInt(), 3);
}

// The checked merge takes the arranged rows only when the whole list holds
// exactly as many rows with their ids; the plain one merges what it finds.
TEST(ReorderListHelper, MergeOnlyWhenAllFound) {
  using Merge = ReorderListHelper::Merge;
  struct Case {
    const char* what;
    QStringList all, subset;
    QStringList asFound, onlyWhenAllFound;
  };
  // With X in the subset, two slots are found for three rows, so the plain merge fills them with
  // A2 and X and A1 drops out. With A1 held twice there are three slots for two rows, and the last
  // keeps what it had. The checked merge refuses both, as the counts differ.
  const Case cases[] = {
      {"all found", {"A1", "B1", "A2", "B2"}, {"A2", "A1"}, {"A2", "B1", "A1", "B2"}, {"A2", "B1", "A1", "B2"}},
      {"one gone", {"A1", "B1", "A2", "B2"}, {"A2", "X", "A1"}, {"A2", "B1", "X", "B2"}, {"A1", "B1", "A2", "B2"}},
      {"one without an id", {"A1", "B1", "A2"}, {"A2", "", "A1"}, {"A2", "B1", ""}, {"A1", "B1", "A2"}},
      {"an id held twice", {"A1", "A2", "A1"}, {"A2", "A1"}, {"A2", "A1", "A1"}, {"A1", "A2", "A1"}},
  };
  for (const Case& c : cases) {
    const auto all = rowsOf(c.all), subset = rowsOf(c.subset);
    const ReorderResult plain = ReorderListHelper::mergeSubsetAndReindex(all, subset);
    const ReorderResult checked = ReorderListHelper::mergeSubsetAndReindex(all, subset, Merge::OnlyWhenAllFound);
    EXPECT_EQ(idsOf(plain.rows), c.asFound) << c.what;
    EXPECT_EQ(idsOf(checked.rows), c.onlyWhenAllFound) << c.what;
    // A refused merge keeps the order but still numbers the rows from 0.
    for (int i = 0; i < checked.rows.size(); ++i) EXPECT_EQ(checked.rows[i].value("sort_order").toInt(), i) << c.what;
  }
}

// Numbers follow the place in the list, not the count of ids: C is saved as 2 although it is the
// second entry in positions. Rows with an empty or absent id are numbered too but left out of what
// is saved.
TEST(ReorderListHelper, ReindexSkipsEmptyIdsInPositions) {
  QList<QVariantMap> rows = rowsOf({"A", "", "C"});
  rows << QVariantMap{{"name", "no id"}};
  const ReorderResult r = ReorderListHelper::reindexAll(rows);
  EXPECT_EQ(r.rows.size(), 4);
  EXPECT_EQ(r.rows[1].value("sort_order").toInt(), 1);
  EXPECT_EQ(r.rows[3].value("sort_order").toInt(), 3);
  ASSERT_EQ(r.positions.size(), 2);
  EXPECT_EQ(r.positions[0], (QVariantMap{{"id", "A"}, {"sort_order", 0}}));
  EXPECT_EQ(r.positions[1], (QVariantMap{{"id", "C"}, {"sort_order", 2}}));
  EXPECT_EQ(rows[0].value("sort_order").toInt(), 99);  // caller's rows untouched
  const ReorderResult empty = ReorderListHelper::reindexAll({});
  EXPECT_TRUE(empty.rows.isEmpty());
  EXPECT_TRUE(empty.positions.isEmpty());
}

// Positions count from 1, so position 3 means index 2 once the row has been taken out. Values
// below 1 go to the front and values past the end to the back. An unknown id leaves the order, but
// the rows are renumbered all the same.
TEST(ReorderListHelper, ApplyExplicitDisplayPosition) {
  struct Case {
    QString id;
    qint64 position;
    QStringList expected;
  };
  const Case cases[] = {
      {.id = "C", .position = 1, .expected = {"C", "A", "B", "D"}},
      {.id = "C", .position = 0, .expected = {"C", "A", "B", "D"}},
      {.id = "C", .position = -1, .expected = {"C", "A", "B", "D"}},
      {.id = "A", .position = 99, .expected = {"B", "C", "D", "A"}},
      {.id = "A", .position = 3, .expected = {"B", "C", "A", "D"}},
      {.id = "X", .position = 1, .expected = {"A", "B", "C", "D"}},
  };
  const auto rows = rowsOf({"A", "B", "C", "D"});
  for (const Case& c : cases) {
    const ReorderResult r = ReorderListHelper::applyExplicitDisplayPosition(rows, c.id, c.position);
    EXPECT_EQ(idsOf(r.rows), c.expected) << c.id.toStdString() << "@" << c.position;
    for (int i = 0; i < r.rows.size(); ++i) EXPECT_EQ(r.rows[i].value("sort_order").toInt(), i);
  }
}

// Shows the order of the rules: a row with a sort_order comes before one without, even with id z
// against a. With equal numbers the later created_at comes first, and when one date is absent the
// ids decide.
TEST(ReorderListHelper, CompareMasterProducts) {
  const QVariant withOrder = QVariantMap{{"id", "z"}, {"sort_order", 5}};
  const QVariant withoutOrder = QVariantMap{{"id", "a"}};
  const QVariant later = QVariantMap{{"id", "b"}, {"sort_order", 1}, {"created_at", "2024-05-02T10:00:00"}};
  const QVariant earlier = QVariantMap{{"id", "a"}, {"sort_order", 1}, {"created_at", "2024-05-01T10:00:00"}};
  const QVariant noDate = QVariantMap{{"id", "c"}, {"sort_order", 1}};
  EXPECT_LT(ReorderListHelper::compareMasterProducts(withOrder, withoutOrder), 0);
  EXPECT_GT(ReorderListHelper::compareMasterProducts(withoutOrder, withOrder), 0);
  EXPECT_LT(ReorderListHelper::compareMasterProducts(later, earlier), 0);
  EXPECT_GT(ReorderListHelper::compareMasterProducts(noDate, earlier), 0);  // by id: c after a
  // A value that is not a map is accepted and still gets a definite place.
  EXPECT_LT(ReorderListHelper::compareMasterProducts(QVariant(QStringLiteral("not a map")), withoutOrder), 0);
  // A row must equal itself, or a sort using this comparison would have no consistent order.
  EXPECT_EQ(ReorderListHelper::compareMasterProducts(later, later), 0);
}

}  // namespace
