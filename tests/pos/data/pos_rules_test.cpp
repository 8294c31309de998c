// The POS parts' pure rules, each part on its own: bill totals, table
// grouping and ids, the refresh's new-order detection and selection
// re-match, product order, picture URLs and file names, and the stored-path
// repair.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/app_config.h"
#include "pos/pos_bill_state.h"
#include "pos/pos_catalogue_state.h"
#include "pos/pos_image_path_resolver.h"
#include "pos/pos_tables_state.h"

using qv::PosBillState;
using qv::PosCatalogueState;
using qv::PosImagePathResolver;
using qv::PosTablesState;

namespace {

// Status and toppings are inserted only when a valid value is passed, so a line built without them
// lacks the keys altogether. That keeps the missing-key path under test, rather than a key holding
// an empty value.
QVariantMap line(double price, QVariant qty, QVariant status = {}, QVariant toppings = {}) {
  QVariantMap m{{"price", price}, {"qty", qty}};
  if (status.isValid()) m.insert("status", status);
  if (toppings.isValid()) m.insert("toppings_snapshot", toppings);
  return m;
}

TEST(PosBillRules, OrderTotalReadsLinesToppingsAndFallsBackToStoredTotal) {
  // The topping total belongs to one unit of the line, so it is multiplied by the line's quantity:
  // (45 + 10 x 2) x 2 = 130 in the first case.
  const QVariantList topping{QVariantMap{{"price", 10}, {"qty", 2}}};
  struct Case {
    const char* name;
    QVariantMap order;
    double total;
  };
  // The stored total_price counts only when the order has no lines. An order whose lines are all
  // cancelled does have lines, so it gives 0 and not its stored 99, and the capital in "Cancelled"
  // makes no difference. Numbers may arrive as text: "120.5" is read as a total, and a line
  // quantity of "2.0" counts as 2.
  const Case cases[] = {
      {.name = "topping x2, line x2", .order = {{"order_items", QVariantList{line(45, 2, {}, topping)}}}, .total = 130},
      {.name = "toppings as JSON text",
       .order = {{"order_items", QVariantList{line(45, 1, {}, "[{\"price\":5,\"qty\":\"2.0\"}]")}}},
       .total = 50},
      {.name = "cancelled lines only",
       .order = {{"order_items", QVariantList{line(45, 1, "Cancelled")}}, {"total_price", 99}},
       .total = 0},
      {.name = "no items", .order = {{"total_price", "120.5"}}, .total = 120.5},
      {.name = "quantity when qty missing",
       .order = {{"order_items", QVariantList{QVariantMap{{"price", 20}, {"quantity", 3}}}}},
       .total = 60},
      {.name = "not a map skipped",
       .order = {{"order_items", QVariantList{QVariant(5), line(10, "2.0")}}},
       .total = 20},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(PosBillState::orderTotal(c.order), c.total) << c.name;
}

// The steps share one state and build on each other, so their order matters: the payment method,
// record and cart set in one step still hold in the next. The bill starts at 35, and 7 percent VAT
// on top makes 37.45. A state with no method chosen yet is rounded like cash, up to 37.5.
TEST(PosBillRules, PayableRoundsCashUpToTheQuarterAndAddsExcludedVat) {
  PosBillState s;
  s.cartLines = {line(35, 1)};
  QVariantMap record{{"config", QVariantMap{{"vat", 7}, {"vat_mode", "excluded"}}}};
  EXPECT_DOUBLE_EQ(s.rawTotal(), 35);
  EXPECT_DOUBLE_EQ(s.payableAmount(record, {}), 37.5);
  // Any method but cash would show this if it skips rounding; here promptpay leaves 37.45 as it
  // is. The comparison allows a tiny difference because the VAT product is not exact in binary
  // floating point.
  s.selectedPaymentMethod = QStringLiteral("promptpay");
  EXPECT_NEAR(s.payableAmount(record, {}), 37.45, 1e-9);
  // The whole record is replaced, so the earlier rate of 7 goes with it. The method is still
  // promptpay, so cash rounding plays no part in this 35.
  record = {{"config", QVariantMap{{"vat_mode", "Excluded"}, {"tax_id", "123"}}}};
  EXPECT_DOUBLE_EQ(s.payableAmount(record, {}), 35);  // included: the price holds the VAT
  // An amount already on a quarter must stay put: 37.5 does not move up to 37.75.
  s.cartLines = {line(37.5, 1)};
  s.selectedPaymentMethod = QStringLiteral("cash");
  EXPECT_DOUBLE_EQ(s.payableAmount(record, {}), 37.5);
  EXPECT_EQ(s.totalItems(), 1);
  // The mode decides which lines are counted. The cart still holds its line, but in tables mode
  // the figures come from selectedTableOrder, which is not set yet, so both are 0.
  s.posMode = QStringLiteral("tables");
  EXPECT_EQ(s.totalItems(), 0);
  EXPECT_DOUBLE_EQ(s.rawTotal(), 0);
  // The two keys disagree on purpose, to show which one each method reads. The item count takes
  // quantity first and cuts "2.9" down to 2, while the total takes qty, giving 10 x 1. The
  // cancelled line of 4 adds nothing to either.
  s.selectedTableOrder =
      QVariantMap{{"order_items",
                   QVariantList{QVariantMap{{"price", 10}, {"quantity", "2.9"}, {"qty", 1}}, line(5, 4, "cancelled")}}};
  EXPECT_EQ(s.totalItems(), 2);
  EXPECT_DOUBLE_EQ(s.rawTotal(), 10);  // the total prefers qty
}

// Orders o3 and o1 must land in one group although they name the table differently: o1 has the
// text "NULL" in table_id, which counts as no value, so its tableId is used instead. o2 has just a
// token and gets a group of its own, and o4 has neither, so it keeps its own id and stored total.
TEST(PosTableRules, GroupsByTableIdThenTokenAndKeepsStaffLinesApart) {
  PosTablesState s;
  const QString t1 = QStringLiteral("11111111-2222-3333-4444-555555555555");
  s.tableList = {QVariantMap{{"id", t1}, {"label", "A1"}, {"sort_order", "3"}}};
  QVariantMap customer{{"product_id", "p1"}, {"quantity", 1}, {"price", 50}};
  // The staff line is a copy that differs in is_local alone, so that flag must be what keeps the
  // two kinds of line from merging.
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
  // The group remembers the orders it was made from, in list order and with the spaces around " o1
  // " trimmed.
  EXPECT_EQ(PosTablesState::sourceOrderIdsFor(groups[0]), (QStringList{"o3", "o1"}));
  const QVariantList items = groups[0].value("order_items").toList();
  ASSERT_EQ(items.size(), 2);  // customer lines merged, the two staff lines merged apart
  EXPECT_EQ(items[0].toMap().value("qty").toInt(), 2);
  EXPECT_EQ(items[1].toMap().value("qty").toInt(), 2);
  EXPECT_TRUE(items[1].toMap().value("has_staff_addition").toBool());
  // Merging must not lose money: two customer units and two staff units at 50 each make 200.
  EXPECT_DOUBLE_EQ(groups[0].value("total_price").toDouble(), 200);
  EXPECT_EQ(groups[0].value("table_sort_order").toLongLong(), 3);
  EXPECT_EQ(groups[1].value("id").toString(), "table-group-token:TOK");
  EXPECT_EQ(groups[2].value("id").toString(), "o4");
  EXPECT_DOUBLE_EQ(groups[2].value("total_price").toDouble(), 12);

  // Empty and "null" entries are dropped from the source list and the rest are trimmed. Without a
  // list the order's own id is used, unless that is itself a null text in any letter case, as the
  // next check shows.
  EXPECT_EQ(PosTablesState::sourceOrderIdsFor({{"_source_order_ids", QVariantList{"", "null", " x1 "}}}),
            QStringList{"x1"});
  EXPECT_TRUE(PosTablesState::sourceOrderIdsFor({{"id", "Null"}}).isEmpty());
  // Upper-case hex digits and surrounding spaces are accepted. The last entry fails because its
  // final group has 10 digits where 12 are needed.
  for (const auto& [text, uuid] :
       std::initializer_list<std::pair<const char*, bool>>{{"11111111-2222-3333-4444-55555555555A", true},
                                                           {" 11111111-2222-3333-4444-555555555555 ", true},
                                                           {"table-group-table:x", false},
                                                           {"", false},
                                                           {"11111111-2222-3333-4444-5555555555", false}})
    EXPECT_EQ(PosTablesState::isUuid(QString::fromLatin1(text)), uuid) << text;
}

QVariantMap order(const QString& id, const QString& status, const QString& channel = "qr",
                  const QVariantList& items = {}) {
  return {{"id", id}, {"status", status}, {"channel", channel}, {"order_items", items}};
}

// The order of the list is kept, so comparing the result checks the sequence as well as which
// orders are present.
QStringList idsOf(const QList<QVariantMap>& orders) {
  QStringList ids;
  for (const QVariantMap& o : orders) ids << o.value("id").toString();
  return ids;
}

TEST(PosTableRules, NewOrdersAreCustomerOrdersSeenAfterTheFirstRefreshOnce) {
  PosTablesState s;
  const QList<QVariantMap> products{{{"id", "p1"}, {"image_url", "p1.png"}, {"local_image_path", "/pics/p1.png"}}};
  // The first refresh records what is there and reports nothing.
  const QList<QVariantMap> first{order("early", "pending")};
  // The arguments are the full list to show, the backend's own part of it, and the products used
  // to fill in pictures. This call sets the baseline; without it, orders already open at start-up
  // would all be reported as new.
  EXPECT_TRUE(s.replaceUnpaidOrders(first, first, products).isEmpty());
  EXPECT_TRUE(s.unpaidBaselineReady);

  // The lines cover three picture cases: none of its own, so the product's is filled in; one of
  // its own, which must win; and a product not in the list, which must leave the key absent.
  const QVariantList lines{QVariantMap{{"product_id", "p1"}}, QVariantMap{{"product_id", "p1"}, {"image_url", "own"}},
                           QVariantMap{{"product_id", "gone"}}};
  // Each order but qr-1 fails one condition for being reported: early was seen before, staff came
  // through a staff channel, and done is past the reported statuses. served and capital are not
  // even kept as unpaid, since the status is matched with its exact letter case. The channel is
  // not, so "Table_QR" still counts as a customer's.
  const QList<QVariantMap> backend{order("early", "pending"),
                                   order("qr-1", "preparing", "Table_QR", lines),
                                   order("staff", "pending", "staff_pos"),
                                   order("served", "served"),
                                   order("capital", "Pending"),
                                   order("done", "done", "customer_qr")};
  const QList<QVariantMap> local{order("mine", "pending", "pos")};
  const QList<QVariantMap> newOrders = s.replaceUnpaidOrders(backend + local, backend, products);
  EXPECT_EQ(idsOf(newOrders), QStringList{"qr-1"});
  EXPECT_EQ(idsOf(s.unpaidOrders), (QStringList{"early", "qr-1", "staff", "done", "mine"}));
  const QVariantList shown = s.unpaidOrders[1].value("order_items").toList();
  EXPECT_EQ(shown[0].toMap().value("image_url").toString(), "p1.png");
  EXPECT_EQ(shown[0].toMap().value("local_image_path").toString(), "/pics/p1.png");
  EXPECT_EQ(shown[1].toMap().value("image_url").toString(), "own");
  EXPECT_FALSE(shown[2].toMap().contains("image_url"));
  // Only the backend's own list counts as listed by the backend.
  EXPECT_TRUE(s.backendListedOrderIds.contains("qr-1"));
  EXPECT_FALSE(s.backendListedOrderIds.contains("mine"));
  // Seen once: the next refresh reports it no more.
  EXPECT_TRUE(s.replaceUnpaidOrders(backend, backend, products).isEmpty());
}

// Each case gives keepInStep the fresh unpaid orders, the old selection and the ids built here,
// then checks which lines survive. A cleared selection and goneElsewhere are separate results: the
// last case clears the selection without reporting it gone, because it had no id to look for.
TEST(PosTableRules, TheSelectedTableOrderFollowsTheFreshOrders) {
  const QString uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
  const QVariantMap localLine{{"id", "l1"}, {"is_local", true}, {"price", 10}};
  const QVariantMap backendLine{{"id", "b1"}, {"price", 20}};
  struct Case {
    const char* name;
    QList<QVariantMap> unpaid;
    QVariantMap selected;
    // Ids in this set protect a selection that is missing from the fresh orders, even one with no
    // lines yet. In the running order of things such a set is what ordersBuiltHere returns.
    QSet<QString> builtHere;
    std::optional<QStringList> lineIds;  // none: the selection is cleared
    // This stays false when the only difference is a line still added here, as in the first case,
    // and turns true when a backend line is cancelled, even though that line remains in the order.
    bool changed;
    bool goneElsewhere;
  };
  const std::vector<Case> cases{
      {.name = "same table: fresh lines plus the ones still added here",
       .unpaid = {QVariantMap{{"id", uuid}, {"table_id", "t1"}, {"order_items", QVariantList{backendLine}}}},
       .selected = {{"id", "table-group-table:t1"},
                    {"table_id", "t1"},
                    {"order_items", QVariantList{backendLine, localLine}}},
       .builtHere = {},
       .lineIds = QStringList{"b1", "l1"},
       .changed = false,
       .goneElsewhere = false},
      {.name = "a line cancelled elsewhere changes the bill",
       .unpaid = {QVariantMap{{"id", uuid},
                              {"table_label", "A1"},
                              {"order_items", QVariantList{QVariantMap{{"id", "b1"}, {"status", "cancelled"}}}}}},
       .selected = {{"id", uuid}, {"table_label", "A1"}, {"order_items", QVariantList{backendLine}}},
       .builtHere = {},
       .lineIds = QStringList{"b1"},
       .changed = true,
       .goneElsewhere = false},
      {.name = "paid elsewhere",
       .unpaid = {},
       .selected = {{"id", uuid}, {"order_items", QVariantList{backendLine}}},
       .builtHere = {},
       .lineIds = std::nullopt,
       .changed = false,
       .goneElsewhere = true},
      {.name = "gone, also without a UUID",
       .unpaid = {},
       .selected = {{"id", "o7"}, {"order_items", QVariantList{backendLine}}},
       .builtHere = {},
       .lineIds = std::nullopt,
       .changed = false,
       .goneElsewhere = true},
      {.name = "opened here and still being built",
       .unpaid = {},
       .selected = {{"id", uuid}, {"order_items", QVariantList{localLine}}},
       .builtHere = {uuid},
       .lineIds = QStringList{"l1"},
       .changed = false,
       .goneElsewhere = false},
      {.name = "opened here, before its first line",
       .unpaid = {},
       .selected = {{"id", uuid}, {"table_label", "C9"}, {"order_items", QVariantList{}}},
       .builtHere = {uuid},
       .lineIds = QStringList{},
       .changed = false,
       .goneElsewhere = false},
      {.name = "without an id, live lines stay",
       .unpaid = {},
       .selected = {{"table_label", "Z9"}, {"order_items", QVariantList{localLine}}},
       .builtHere = {},
       .lineIds = QStringList{"l1"},
       .changed = false,
       .goneElsewhere = false},
      {.name = "without an id and live lines, it goes",
       .unpaid = {},
       .selected = {{"table_label", "Z9"},
                    {"order_items", QVariantList{QVariantMap{{"id", "x"}, {"status", "Cancelled"}}}}},
       .builtHere = {},
       .lineIds = std::nullopt,
       .changed = false,
       .goneElsewhere = false},
  };
  for (const Case& c : cases) {
    PosTablesState s;
    s.unpaidOrders = c.unpaid;
    const PosTablesState::SelectionInStep step = s.keepInStep(c.selected, c.builtHere);
    // This must be an ASSERT: it ends the test on a mismatch, so the dereference of step.order
    // below is reached only when it holds a value.
    ASSERT_EQ(step.order.has_value(), c.lineIds.has_value()) << c.name;
    if (c.lineIds) {
      QStringList ids;
      for (const QVariant& v : step.order->value("order_items").toList()) ids << v.toMap().value("id").toString();
      EXPECT_EQ(ids, *c.lineIds) << c.name;
    }
    EXPECT_EQ(step.changed, c.changed) << c.name;
    EXPECT_EQ(step.goneElsewhere, c.goneElsewhere) << c.name;
  }
}

// The candidates are the selection's own id plus its source order ids, trimmed, and those the
// backend has listed are taken away. Here table-group-x, o1 and o2 lose o1. The group's own id
// stays in the set, and no selection gives an empty set.
TEST(PosTableRules, OrdersBuiltHereAreTheSelectedIdsTheBackendNeverListed) {
  PosTablesState s;
  s.backendListedOrderIds = {"o1"};
  EXPECT_TRUE(s.ordersBuiltHere(std::nullopt).isEmpty());
  EXPECT_EQ(s.ordersBuiltHere(QVariantMap{{"id", "table-group-x"}, {"_source_order_ids", QVariantList{"o1", "o2"}}}),
            (QSet<QString>{"table-group-x", "o2"}));
  EXPECT_EQ(s.ordersBuiltHere(QVariantMap{{"id", " o3 "}}), QSet<QString>{"o3"});
}

// The cashier's order beats every other rule, so p1 comes second although it is retail. Then f7
// (2, read from " 2 ") precedes f2 (5), and products without a sort_order follow. f8 and f9 share
// a creation date, so the id decides, against their input order. r1 goes last in spite of its
// sort_order of 0.
TEST(PosProductOrder, CashierOrderThenRetailLastThenSortOrderCreatedAtAndId) {
  PosCatalogueState s;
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
  s.sortProducts(products);
  QStringList ids;
  for (const QVariantMap& p : products) ids << p.value("id").toString();
  EXPECT_EQ(ids, (QStringList{"p3", "p1", "f7", "f2", "f8", "f9", "r1"}));
}

TEST(PosPictures, ARefreshKeepsTheFileOfAnUnchangedPictureOnly) {
  PosCatalogueState s;
  // The old list is what the refresh compares against: a local path is carried over when the same
  // product id still names the same picture, under image_url or image_name.
  s.productList = {{{"id", "a"}, {"image_url", "a.png"}, {"local_image_path", "/pics/a.png"}},
                   {{"id", "b"}, {"image_url", "b.png"}, {"local_image_path", "/pics/b.png"}},
                   {{"id", "c"}, {"image_name", "c.webp"}, {"local_image_path", "/pics/c.webp"}}};
  // a unchanged, b's picture changed, c unchanged under its other key, d new.
  s.replaceFromBackend({}, {},
                       {{{"id", "a"}, {"image_url", "a.png"}},
                        {{"id", "b"}, {"image_url", "b2.png"}},
                        {{"id", "c"}, {"image_name", "c.webp"}},
                        {{"id", "d"}, {"image_url", "d.png"}}},
                       {}, {});
  // A lookup that finds nothing gives an empty string, so the checks for b and d hold whether the
  // path is absent or empty.
  QHash<QString, QString> paths;
  for (const QVariantMap& p : s.productList)
    paths.insert(p.value("id").toString(), p.value("local_image_path").toString());
  EXPECT_EQ(paths.value("a"), "/pics/a.png");
  EXPECT_EQ(paths.value("b"), "");
  EXPECT_EQ(paths.value("c"), "/pics/c.webp");
  EXPECT_EQ(paths.value("d"), "");
}

TEST(PosPictures, UrlsHashesAndFileNames) {
  // Both bases must be set before any URL is built. They belong to the whole process, so they are
  // removed at the end to keep them from reaching other tests.
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images");
  qputenv("QV_BACKEND_BASE", "https://127.0.0.1:9");
  struct Case {
    QVariantMap product;
    QString url;
  };
  // The key decides the base: a relative image_url goes under the image host, while image_name
  // goes under the backend's public storage path. A full URL passes through unchanged, and " NULL
  // " counts as no picture.
  const Case cases[] = {
      {.product = {{"image_url", "folder/name.png"}}, .url = "https://127.0.0.1:9/images/folder/name.png"},
      {.product = {{"image_url", QVariant()}, {"image_name", "name.png"}},
       .url = "https://127.0.0.1:9/storage/v1/object/public/images/name.png"},
      {.product = {{"image_url", "https://127.0.0.1:9/x.jpg"}}, .url = "https://127.0.0.1:9/x.jpg"},
      {.product = {{"image_url", " NULL "}}, .url = ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PosCatalogueState::productImageUrl(c.product), c.url);
  // Exact values are pinned so that a change to the hashing shows up here; empty text has a hash
  // too.
  EXPECT_EQ(PosCatalogueState::deterministicUrlHash("abc"), "1a47e90b");
  EXPECT_EQ(PosCatalogueState::deterministicUrlHash(""), "811c9dc5");
  // Each dot and slash becomes an underscore, so the result holds no path separator and can stand
  // as one part of a file name.
  EXPECT_EQ(PosImagePathResolver::safeNamePart("../p/1"), "___p_1");
  qunsetenv("QV_IMAGE_HOST_BASE");
  qunsetenv("QV_BACKEND_BASE");
}

TEST(PosPictures, ResolverFindsMovedFilesInTheCurrentFolder) {
  QTemporaryDir dir;
  const QString file = dir.filePath("p1_abcd1234.png");
  QFile f(file);
  // The resolver looks for a real file, so the checks below mean nothing unless this one is
  // created.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  PosImagePathResolver::setImageDirectory(dir.path());
  EXPECT_EQ(PosImagePathResolver::resolve(file), file);
  // The old path does not exist, so its file name alone is looked up in the current folder; the b1
  // subfolder is dropped. The next check does the same with backslashes, which must be split as
  // separators on every platform.
  EXPECT_EQ(PosImagePathResolver::resolve("/old/support/pos_images/b1/p1_abcd1234.png"), file);
  EXPECT_EQ(PosImagePathResolver::resolve("C:\\old\\pos_images\\b1\\p1_abcd1234.png"), file);
  // A name that is not in the current folder either gives no result, as do a null text and an
  // empty variant.
  EXPECT_FALSE(PosImagePathResolver::resolve("/old/gone.png"));
  EXPECT_FALSE(PosImagePathResolver::resolve("null"));
  EXPECT_FALSE(PosImagePathResolver::resolve(QVariant()));
  // The image directory is static and outlives this test, while the temporary folder is deleted
  // with dir, so it is reset here.
  PosImagePathResolver::setImageDirectory({});
}

}  // namespace
