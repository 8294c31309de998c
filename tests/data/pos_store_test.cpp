// The POS's catalogue copy: positions written row by row, within the store
// where the table is kept per store, each change counted once.
#include <gtest/gtest.h>
#include <functional>

#include "data/database_helper.h"
#include "data/pos_store.h"
#include "db_test_util.h"
#include "support/test_support.h"

using namespace dbtest;
using qv::DatabaseHelper;
using qv::PosStore;

namespace {

// Each case names rows of both stores in one call and then compares the whole table, so a row that
// moved without permission shows as clearly as one that did not move.
class PosStoreTest : public ::testing::Test {
 protected:
  // Also called by the test itself before each change, so it has to start from a reset and not add
  // to what is there.
  void SetUp() override {
    resetDatabase();
    // Two stores with rows of each kind; every position starts at 1.
    for (const auto& [brand, ids] : {std::pair{"b1", QStringList{"p1", "p2"}}, std::pair{"b2", QStringList{"q1"}}}) {
      qv::db::Rows categories, products, tables;
      for (const QString& id : ids) {
        // Ids are the product id with a prefix, so p1 has category cp1 and table tp1. The expected
        // lists below use these names.
        categories << qv::db::Row{{"id", "c" + id}, {"brand_id", brand}, {"name", id}, {"sort_order", 1}};
        products << qv::db::Row{{"id", id}, {"brand_id", brand}, {"name", id}, {"sort_order", 1}};
        tables << qv::db::Row{{"id", "t" + id}, {"brand_id", brand}, {"label", id}, {"sort_order", 1}};
      }
      qvtest::await(store.replaceMenu(brand, categories, products));
      qvtest::await(store.replaceTables(brand, tables));
    }
  }
  void TearDown() override { resetDatabase(); }
  // "id=position" of a table's rows, by id.
  QStringList positions(const QString& table) const {
    QStringList out;
    for (const QVariantMap& r :
         rawQuery(DatabaseHelper::databasePath(), "SELECT id, sort_order FROM " + table + " ORDER BY id"))
      out << r.value("id").toString() + "=" + r.value("sort_order").toString();
    return out;
  }
  PosStore store{DatabaseHelper::instance()};
};

TEST_F(PosStoreTest, PositionsMoveOnlyTheNamedRowsOfTheStoreAndEachChangeCountsOnce) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<>(PosStore&)> change;
    QString table;
    QStringList expected;
  };
  const Case cases[] = {
      {"products of one store (another store's id is left)",
       [](PosStore& s) {
         return s.saveProductSortOrders("b1", {{"p2", 5}, {"q1", 7}});
       },
       "products",
       {"p1=1", "p2=5", "q1=1"}},
      {"categories by id alone",
       [](PosStore& s) {
         // cq1 belongs to the other store and still moves, because this call takes no store.
         return s.saveCategorySortOrders({{"cp1", 3}, {"cq1", 4}});
       },
       "categories",
       {"cp1=3", "cp2=1", "cq1=4"}},
      {"tables of one store",
       [](PosStore& s) {
         return s.saveTableSortOrders("b2", {{"tq1", 9}, {"tp1", 2}});
       },
       "tables",
       {"tp1=1", "tp2=1", "tq1=9"}},
      {"the goods' order beside the master categories",
       [](PosStore& s) {
         return s.replaceMasterMirror("b1", {}, {{"p1", 8}, {"q1", 6}});
       },
       "products",
       {"p1=8", "p2=1", "q1=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts every position back to 1. Without it the p2=5 of the first change would still be there
    // in the last one, which expects p2=1.
    SetUp();
    // Read after SetUp(), so the writes that fill the tables cannot enter the difference.
    const quint64 before = PosStore::catalogueWrites();
    qvtest::await(c.change(store));
    // Each change names two rows, yet the counter may rise by one only: it counts calls, not rows.
    EXPECT_EQ(PosStore::catalogueWrites(), before + 1);
    EXPECT_EQ(positions(c.table), c.expected);
  }
}

}  // namespace
