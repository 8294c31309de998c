// The POS screen's pure rules: bill totals, table grouping and ids, product
// order, picture URLs and file names, and the stored-path repair.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "pos/pos_image_path_resolver.h"
#include "pos/pos_screen.h"
#include "core/app_config.h"

using qv::PosImagePathResolver;
using qv::PosScreenState;

namespace {

QVariantMap line(double price, QVariant qty, QVariant status = {}, QVariant toppings = {}) {
  QVariantMap m{{"price", price}, {"qty", qty}};
  if (status.isValid()) m.insert("status", status);
  if (toppings.isValid()) m.insert("toppings_snapshot", toppings);
  return m;
}

TEST(PosBillRules, OrderTotalReadsLinesToppingsAndFallsBackToStoredTotal) {
  const QVariantList topping{QVariantMap{{"price", 10}, {"qty", 2}}};
  struct Case {
    const char* name;
    QVariantMap order;
    double total;
  };
  const Case cases[] = {
      {"topping x2, line x2", {{"order_items", QVariantList{line(45, 2, {}, topping)}}}, 130},
      {"toppings as JSON text",
       {{"order_items", QVariantList{line(45, 1, {}, "[{\"price\":5,\"qty\":\"2.0\"}]")}}},
       50},
      {"cancelled lines only", {{"order_items", QVariantList{line(45, 1, "Cancelled")}}, {"total_price", 99}}, 0},
      {"no items", {{"total_price", "120.5"}}, 120.5},
      {"quantity when qty missing", {{"order_items", QVariantList{QVariantMap{{"price", 20}, {"quantity", 3}}}}}, 60},
      {"not a map skipped", {{"order_items", QVariantList{QVariant(5), line(10, "2.0")}}}, 20},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(PosScreenState::orderTotal(c.order), c.total) << c.name;
}

TEST(PosBillRules, PayableRoundsCashUpToTheQuarterAndAddsExcludedVat) {
  PosScreenState s(QStringLiteral("b1"));
  s.cartLines = {line(35, 1)};
  s.brandRecord = {{"config", QVariantMap{{"vat", 7}, {"vat_mode", "excluded"}}}};
  EXPECT_DOUBLE_EQ(s.rawTotal(), 35);
  EXPECT_DOUBLE_EQ(s.payableAmount(), 37.5);
  s.selectedPaymentMethod = QStringLiteral("promptpay");
  EXPECT_NEAR(s.payableAmount(), 37.45, 1e-9);
  s.brandRecord = {{"config", QVariantMap{{"vat_mode", "Excluded"}, {"tax_id", "123"}}}};
  EXPECT_DOUBLE_EQ(s.payableAmount(), 35);  // included: the price holds the VAT
  s.cartLines = {line(37.5, 1)};
  s.selectedPaymentMethod = QStringLiteral("cash");
  EXPECT_DOUBLE_EQ(s.payableAmount(), 37.5);
  EXPECT_EQ(s.totalItems(), 1);
  s.posMode = QStringLiteral("tables");
  EXPECT_EQ(s.totalItems(), 0);
  EXPECT_DOUBLE_EQ(s.rawTotal(), 0);
  s.selectedTableOrder =
      QVariantMap{{"order_items",
                   QVariantList{QVariantMap{{"price", 10}, {"quantity", "2.9"}, {"qty", 1}}, line(5, 4, "cancelled")}}};
  EXPECT_EQ(s.totalItems(), 2);
  EXPECT_DOUBLE_EQ(s.rawTotal(), 10);  // the total prefers qty
}

TEST(PosTableRules, GroupsByTableIdThenTokenAndKeepsStaffLinesApart) {
  PosScreenState s(QStringLiteral("b1"));
  const QString t1 = QStringLiteral("11111111-2222-3333-4444-555555555555");
  s.tableList = {QVariantMap{{"id", t1}, {"label", "A1"}, {"sort_order", "3"}}};
  QVariantMap customer{{"product_id", "p1"}, {"quantity", 1}, {"price", 50}};
  QVariantMap staff = customer;
  staff.insert("is_local", true);
  s.unpaidOrders = {
      QVariantMap{{"id", "o3"}, {"table_id", t1}, {"order_items", QVariantList{customer, staff, staff}}},
      QVariantMap{{"id", "o2"}, {"table_access_token", "TOK"}, {"order_items", QVariantList{customer}}},
      QVariantMap{{"id", " o1 "}, {"table_id", "NULL"}, {"tableId", t1}, {"order_items", QVariantList{customer}}},
      QVariantMap{{"id", "o4"}, {"total_price", 12}},
  };
  const QList<QVariantMap> groups = s.unpaidTableOrders();
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].value("id").toString(), "table-group-table:" + t1);
  EXPECT_EQ(groups[0].value("_order_count").toInt(), 2);
  EXPECT_EQ(PosScreenState::sourceOrderIdsFor(groups[0]), (QStringList{"o3", "o1"}));
  const QVariantList items = groups[0].value("order_items").toList();
  ASSERT_EQ(items.size(), 2);  // customer lines merged, the two staff lines merged apart
  EXPECT_EQ(items[0].toMap().value("qty").toInt(), 2);
  EXPECT_EQ(items[1].toMap().value("qty").toInt(), 2);
  EXPECT_TRUE(items[1].toMap().value("has_staff_addition").toBool());
  EXPECT_DOUBLE_EQ(groups[0].value("total_price").toDouble(), 200);
  EXPECT_EQ(groups[0].value("table_sort_order").toLongLong(), 3);
  EXPECT_EQ(groups[1].value("id").toString(), "table-group-token:TOK");
  EXPECT_EQ(groups[2].value("id").toString(), "o4");
  EXPECT_DOUBLE_EQ(groups[2].value("total_price").toDouble(), 12);

  EXPECT_EQ(PosScreenState::sourceOrderIdsFor({{"_source_order_ids", QVariantList{"", "null", " x1 "}}}),
            QStringList{"x1"});
  EXPECT_TRUE(PosScreenState::sourceOrderIdsFor({{"id", "Null"}}).isEmpty());
  for (const auto& [text, uuid] :
       std::initializer_list<std::pair<const char*, bool>>{{"11111111-2222-3333-4444-55555555555A", true},
                                                           {" 11111111-2222-3333-4444-555555555555 ", true},
                                                           {"table-group-table:x", false},
                                                           {"", false},
                                                           {"11111111-2222-3333-4444-5555555555", false}})
    EXPECT_EQ(PosScreenState::isUuid(QString::fromLatin1(text)), uuid) << text;
}

TEST(PosProductOrder, CashierOrderThenRetailLastThenSortOrderCreatedAtAndId) {
  PosScreenState s(QStringLiteral("b1"));
  s.productOrder = {"p3", "p1"};
  QList<QVariantMap> products{
      {{"id", "r1"}, {"item_type", "retail"}, {"sort_order", 0}},
      {{"id", "f2"}, {"sort_order", 5}},
      {{"id", "p1"}, {"item_type", "retail"}},
      {{"id", "f9"}, {"created_at", "2024-01-01"}},
      {{"id", "f8"}, {"created_at", "2024-01-01"}},
      {{"id", "f7"}, {"sort_order", " 2 "}},
      {{"id", "p3"}},
  };
  std::stable_sort(products.begin(), products.end(),
                   [&](const QVariantMap& a, const QVariantMap& b) { return s.comparePosProducts(a, b) < 0; });
  QStringList ids;
  for (const QVariantMap& p : products) ids << p.value("id").toString();
  EXPECT_EQ(ids, (QStringList{"p3", "p1", "f7", "f2", "f8", "f9", "r1"}));
}

TEST(PosPictures, UrlsHashesAndFileNames) {
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images");
  qputenv("QV_BACKEND_BASE", "https://127.0.0.1:9");
  PosScreenState s(QStringLiteral("b1"));
  struct Case {
    QVariantMap product;
    QString url;
  };
  const Case cases[] = {
      {{{"image_url", "folder/name.png"}}, "https://127.0.0.1:9/images/folder/name.png"},
      {{{"image_url", QVariant()}, {"image_name", "name.png"}},
       "https://127.0.0.1:9/storage/v1/object/public/images/name.png"},
      {{{"image_url", "https://127.0.0.1:9/x.jpg"}}, "https://127.0.0.1:9/x.jpg"},
      {{{"image_url", " NULL "}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(s.productImageUrl(c.product), c.url);
  EXPECT_EQ(PosScreenState::deterministicUrlHash("abc"), "1a47e90b");
  EXPECT_EQ(PosScreenState::deterministicUrlHash(""), "811c9dc5");
  EXPECT_EQ(PosImagePathResolver::safeNamePart("../p/1"), "___p_1");
  qunsetenv("QV_IMAGE_HOST_BASE");
  qunsetenv("QV_BACKEND_BASE");
}

TEST(PosPictures, ResolverFindsMovedFilesInTheCurrentFolder) {
  QTemporaryDir dir;
  const QString file = dir.filePath("p1_abcd1234.png");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  PosImagePathResolver::setImageDirectory(dir.path());
  EXPECT_EQ(PosImagePathResolver::resolve(file), file);
  EXPECT_EQ(PosImagePathResolver::resolve("/old/support/pos_images/b1/p1_abcd1234.png"), file);
  EXPECT_EQ(PosImagePathResolver::resolve("C:\\old\\pos_images\\b1\\p1_abcd1234.png"), file);
  EXPECT_FALSE(PosImagePathResolver::resolve("/old/gone.png"));
  EXPECT_FALSE(PosImagePathResolver::resolve("null"));
  EXPECT_FALSE(PosImagePathResolver::resolve(QVariant()));
  PosImagePathResolver::setImageDirectory({});
}

}  // namespace
