// Printer settings, the receipt-scan analytics queue and sample products.
#include <gtest/gtest.h>

#include "data/database_helper.h"
#include "db_test_util.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"

using namespace dbtest;
using qv::DatabaseHelper;
using Values = qv::DatabaseHelper::PrinterSettingsValues;

namespace {

// The helper is one instance shared by the whole process, so the database is removed both before
// and after each test. Without that, rows from one test would be seen by the next.
class HelperOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { resetDatabase(); }
  void TearDown() override { resetDatabase(); }
  QString path() const { return DatabaseHelper::databasePath(); }
  DatabaseHelper& h() { return DatabaseHelper::instance(); }
  // A missing row becomes an empty map, so a later value() gives an invalid QVariant and the
  // expectation fails instead of dereferencing nothing.
  QVariantMap stored(const QString& brand) {
    auto row = qvtest::await(h().getPrinterSettings(brand));
    return row ? *row : QVariantMap{};
  }
};

TEST_F(HelperOpsTest, MissingPrinterRowIsNullAndTableHasAllColumns) {
  // Opening first makes the helper create its file and tables, so the raw DROP has a table to
  // remove.
  openHelperDb();
  rawExec(path(), "DROP TABLE printer_settings");
  EXPECT_FALSE(qvtest::await(h().getPrinterSettings("brand-1")).has_value());
  QStringList names;
  // tableInfo gives "name|type|notnull|default|pk"; section 0 keeps the name only. The list is in
  // table order, so the comparison checks column order too.
  for (const QString& c : tableInfo(path(), "printer_settings")) names << c.section('|', 0, 0);
  EXPECT_EQ(names,
            (QStringList{"brand_id", "ip", "mac", "kitchen_ip", "kitchen_mac", "kitchen_paper_size", "bar_ip",
                         "bar_paper_size", "bluetooth_paper_size", "cashier_print_channel", "copies", "order_copies",
                         "paper_size", "feed_lines", "font_scale", "updated_at", "windows_printer_name"}));
}

TEST_F(HelperOpsTest, FirstSaveFillsDefaults) {
  // Fixes the time that ends up in updated_at. Both the clock and its scope must outlive the save,
  // or the exact timestamp below could not be expected.
  qvtest::FakeTimeSource clock(1'750'000'000'000);
  qvtest::FakeTimeScope scope(clock);
  Values v;
  // The one field that is set lies below the lower limit, so 50 is stored as 70 while the other
  // columns get their defaults.
  v.fontScale = 50;
  qvtest::await(h().savePrinterSettings("brand-1", v));
  const QVariantMap r = stored("brand-1");
  const QVariantMap want{
      {"brand_id", "brand-1"},
      {"ip", ""},
      {"mac", ""},
      {"kitchen_ip", ""},
      {"kitchen_mac", ""},
      {"kitchen_paper_size", "58mm"},
      {"bar_ip", ""},
      {"bar_paper_size", "58mm"},
      {"bluetooth_paper_size", ""},
      {"cashier_print_channel", "auto"},
      {"copies", qint64(1)},
      {"order_copies", qint64(1)},
      {"paper_size", "58mm"},
      {"feed_lines", qint64(2)},
      {"font_scale", qint64(70)},
      {"updated_at", QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC).toString(Qt::ISODateWithMs)},
      {"windows_printer_name", ""}};
  // Compares the whole map, so an extra or missing column fails as well as a wrong value.
  EXPECT_EQ(r, want);
}

// Checks how a save merges with the stored row. Numbers are limited: copies 3 becomes 2 and 0
// becomes 1, font scale 50 becomes 70 and 200 becomes 160, feed lines -1 becomes 0. Text is
// trimmed. A blank ip clears the stored one, but a blank paper size, channel or bluetooth size
// keeps what is there.
TEST_F(HelperOpsTest, MergeRules) {
  openHelperDb();
  struct Step {
    const char* what;
    // Sets only the fields under test. A field left alone means "keep the stored value", which the
    // empty lambdas of the "kept" steps rely on.
    std::function<void(Values&)> set;
    const char* column;
    QVariant expected;
  };
  // Each step is a save on top of everything saved before it.
  const std::vector<Step> steps{
      {.what = "copies 3", .set = [](Values& v) { v.copies = 3; }, .column = "copies", .expected = qint64(2)},
      {.what = "copies kept", .set = [](Values&) {}, .column = "copies", .expected = qint64(2)},
      {.what = "copies 0", .set = [](Values& v) { v.copies = 0; }, .column = "copies", .expected = qint64(1)},
      {.what = "order copies -4",
       .set = [](Values& v) { v.orderCopies = -4; },
       .column = "order_copies",
       .expected = qint64(1)},
      {.what = "order copies 9",
       .set = [](Values& v) { v.orderCopies = 9; },
       .column = "order_copies",
       .expected = qint64(2)},
      {.what = "feed -1", .set = [](Values& v) { v.feedLines = -1; }, .column = "feed_lines", .expected = qint64(0)},
      {.what = "feed 5", .set = [](Values& v) { v.feedLines = 5; }, .column = "feed_lines", .expected = qint64(5)},
      {.what = "feed kept", .set = [](Values&) {}, .column = "feed_lines", .expected = qint64(5)},
      {.what = "font 50", .set = [](Values& v) { v.fontScale = 50; }, .column = "font_scale", .expected = qint64(70)},
      {.what = "font 200",
       .set = [](Values& v) { v.fontScale = 200; },
       .column = "font_scale",
       .expected = qint64(160)},
      {.what = "font 120",
       .set = [](Values& v) { v.fontScale = 120; },
       .column = "font_scale",
       .expected = qint64(120)},
      {.what = "ip trimmed", .set = [](Values& v) { v.ip = "  127.0.0.1  "; }, .column = "ip", .expected = "127.0.0.1"},
      {.what = "ip kept", .set = [](Values& v) { v.mac = "11:22"; }, .column = "ip", .expected = "127.0.0.1"},
      {.what = "ip cleared", .set = [](Values& v) { v.ip = ""; }, .column = "ip", .expected = ""},
      {.what = "bar ip trimmed",
       .set = [](Values& v) { v.barIp = " 127.0.0.2"; },
       .column = "bar_ip",
       .expected = "127.0.0.2"},
      {.what = "printer name",
       .set = [](Values& v) { v.windowsPrinter = " XP-80 "; },
       .column = "windows_printer_name",
       .expected = "XP-80"},
      {.what = "paper 80",
       .set = [](Values& v) { v.paperSize = " 80mm "; },
       .column = "paper_size",
       .expected = "80mm"},
      {.what = "paper blank keeps",
       .set = [](Values& v) { v.paperSize = "   "; },
       .column = "paper_size",
       .expected = "80mm"},
      {.what = "kitchen paper blank",
       .set = [](Values& v) { v.kitchenPaperSize = ""; },
       .column = "kitchen_paper_size",
       .expected = "58mm"},
      {.what = "channel",
       .set = [](Values& v) { v.cashierPrintChannel = "lan"; },
       .column = "cashier_print_channel",
       .expected = "lan"},
      {.what = "channel blank keeps",
       .set = [](Values& v) { v.cashierPrintChannel = " "; },
       .column = "cashier_print_channel",
       .expected = "lan"},
      {.what = "bluetooth",
       .set = [](Values& v) { v.bluetoothPaperSize = " 58mm "; },
       .column = "bluetooth_paper_size",
       .expected = "58mm"},
      {.what = "bluetooth blank keeps",
       .set = [](Values& v) { v.bluetoothPaperSize = ""; },
       .column = "bluetooth_paper_size",
       .expected = "58mm"},
  };
  // A kitchen MAC written by someone else survives every save.
  rawExec(path(), "INSERT INTO printer_settings (brand_id, kitchen_mac) VALUES ('brand-1', 'AA:BB:CC')");
  // The order of the steps matters: "copies kept" expects the 2 left by "copies 3", and "paper
  // blank keeps" expects the 80mm saved just before it.
  for (const Step& s : steps) {
    // A fresh object for each step. Reusing one would send earlier fields again and hide a save
    // that drops what it was not given.
    Values v;
    s.set(v);
    qvtest::await(h().savePrinterSettings("brand-1", v));
    const QVariantMap r = stored("brand-1");
    EXPECT_EQ(r.value(s.column), s.expected) << s.what;
    // No step sets the kitchen MAC, so a save that rebuilt the row from the given values alone
    // would lose it and fail here.
    EXPECT_EQ(r.value("kitchen_mac"), "AA:BB:CC") << s.what;
  }
  // Another shop's row is its own.
  qvtest::await(h().savePrinterSettings("brand-2", Values{}));
  // brand-2 gets the default 58mm although brand-1 already holds 80mm, so neither defaults nor
  // saved values cross between shops.
  EXPECT_EQ(stored("brand-2").value("paper_size"), "58mm");
  EXPECT_EQ(stored("brand-1").value("paper_size"), "80mm");
}

TEST_F(HelperOpsTest, BlankPaperSizeWithoutStoredValueGives58mm) {
  openHelperDb();
  // SQLite's loose column typing lets the text 'x' sit in a numeric column, which gives the save a
  // stored value it cannot read as a number.
  rawExec(path(), "INSERT INTO printer_settings (brand_id, paper_size, copies) VALUES ('b', '   ', 'x')");
  Values v;
  v.paperSize = "";
  qvtest::await(h().savePrinterSettings("b", v));
  EXPECT_EQ(stored("b").value("paper_size"), "58mm");
  EXPECT_EQ(stored("b").value("copies"), qint64(1));  // unreadable stored number gives the default
}

// Both saves are started before either is awaited. If each merged into the row as it stood before
// the other, the later write would undo the earlier one and either ip or copies would be lost.
TEST_F(HelperOpsTest, OverlappingSavesKeepBothChanges) {
  openHelperDb();
  Values a, b;
  a.ip = "127.0.0.1";
  b.copies = 2;
  auto both = [&]() -> QCoro::Task<> {
    auto ta = h().savePrinterSettings("brand-1", a);
    auto tb = h().savePrinterSettings("brand-1", b);
    co_await std::move(ta);
    co_await std::move(tb);
  };
  qvtest::await(both());
  EXPECT_EQ(stored("brand-1").value("ip"), "127.0.0.1");
  EXPECT_EQ(stored("brand-1").value("copies"), qint64(2));
}

TEST_F(HelperOpsTest, AnalyticsQueueKeepsNewest30AndResetsRetry) {
  openHelperDb();
  rawExec(path(), "DROP TABLE ocr_analytics_queue");  // made again on demand
  // Pads the minute to two digits, at(5) giving 10:05, so that the strings also sort in time
  // order.
  const auto at = [](int i) { return QStringLiteral("2025-01-01T10:%1:00.000Z").arg(i, 2, 10, QLatin1Char('0')); };
  // Inserted out of time order: the oldest is "e05", not the first inserted.
  for (int i = 0; i < 30; ++i) {
    // Gives each minute from 5 to 34 once, rotated: i = 0 gives 15, i = 19 gives 34, i = 20 wraps
    // to 5 and i = 29 gives 14.
    const int minute = (i + 10) % 30 + 5;
    qvtest::await(h().insertOcrAnalyticsQueue(QStringLiteral("e%1").arg(minute, 2, 10, QLatin1Char('0')), "{}",
                                              std::nullopt, at(minute)));
  }
  // The limit of 100 is well above 30, so the size shows how many rows the queue kept, not where
  // the query stopped.
  auto pending = qvtest::await(h().getPendingOcrAnalyticsQueue(100));
  ASSERT_EQ(pending.size(), 30);
  EXPECT_EQ(pending.first().value("id"), "e05");
  EXPECT_EQ(pending.first().value("retry_count"), qint64(0));
  EXPECT_EQ(pending.first().value("status"), "pending");
  // The 31st row pushes out the oldest, e05, so e06 becomes first. At 10:40 the new row is the
  // latest and comes last.
  qvtest::await(h().insertOcrAnalyticsQueue("e40", "{\"a\":1}", QString("/tmp/x.jpg"), at(40)));
  pending = qvtest::await(h().getPendingOcrAnalyticsQueue(100));
  ASSERT_EQ(pending.size(), 30);
  EXPECT_EQ(pending.first().value("id"), "e06");
  EXPECT_EQ(pending.last().value("id"), "e40");
  EXPECT_EQ(pending.last().value("image_path"), "/tmp/x.jpg");
  EXPECT_EQ(qvtest::await(h().getPendingOcrAnalyticsQueue(10)).size(), 10);

  qvtest::await(h().incrementOcrAnalyticsRetry("e20"));
  qvtest::await(h().incrementOcrAnalyticsRetry("e20"));
  // Reads the stored column over a raw connection, so the count is checked independently of the
  // helper's own queries.
  auto retries = [&](const QString& id) {
    return rawQuery(path(), "SELECT retry_count FROM ocr_analytics_queue WHERE id = '" + id + "'")
        .value(0)
        .value("retry_count");
  };
  EXPECT_EQ(retries("e20"), qint64(2));
  // Inserting an id that is already queued replaces its row: the retry count falls from 2 to 0 and
  // the queue stays at 30, with nothing else pushed out.
  qvtest::await(h().insertOcrAnalyticsQueue("e20", "{\"again\":true}", std::nullopt, at(20)));
  EXPECT_EQ(retries("e20"), qint64(0));
  EXPECT_EQ(qvtest::await(h().getPendingOcrAnalyticsQueue(100)).size(), 30);

  qvtest::await(h().deleteOcrAnalyticsQueueItem("e40"));
  EXPECT_EQ(qvtest::await(h().getPendingOcrAnalyticsQueue(100)).size(), 29);
  qvtest::await(h().clearOcrAnalyticsQueue());
  EXPECT_TRUE(qvtest::await(h().getPendingOcrAnalyticsQueue(100)).isEmpty());
}

// shop-a has five available products and one unavailable, so a result of 4 shows both the cap and
// the filter. The padded " shop-a " must be trimmed to match, and a blank or unknown shop gives an
// empty list.
TEST_F(HelperOpsTest, SampleProductsForReceipt) {
  openHelperDb();
  rawExec(path(),
          "INSERT INTO products (id, brand_id, name, is_available) VALUES "
          "('a1', 'shop-a', 'A1', 1), ('a2', 'shop-a', 'A2', 0), ('a3', 'shop-a', 'A3', 1), "
          "('a4', 'shop-a', 'A4', 1), ('a5', 'shop-a', 'A5', 1), ('a6', 'shop-a', 'A6', 1), "
          "('u1', 'shop-u', 'U1', 0), ('u2', 'shop-u', 'U2', 0), ('x1', 'shop-x', 'X1', 1)");
  EXPECT_TRUE(qvtest::await(h().getSampleProductsForReceipt("   ")).isEmpty());
  EXPECT_TRUE(qvtest::await(h().getSampleProductsForReceipt("nobody")).isEmpty());
  const auto a = qvtest::await(h().getSampleProductsForReceipt(" shop-a "));
  EXPECT_EQ(a.size(), 4);
  for (const auto& r : a) {
    EXPECT_EQ(r.value("brand_id"), "shop-a");
    EXPECT_EQ(r.value("is_available"), qint64(1));
  }
  // With no available product in the shop, the filter is dropped instead of returning nothing.
  const auto u = qvtest::await(h().getSampleProductsForReceipt("shop-u"));
  EXPECT_EQ(u.size(), 2);  // all unavailable: shown anyway
}

}  // namespace
