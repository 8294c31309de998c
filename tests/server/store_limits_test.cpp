// What one store may make every device of it load: each list stops at its
// limit and the refusal names the limit, through every path that adds to
// it; the retail categories stay within the configuration's bound; and a
// store at every bound answers its "/pos/init" off the event thread, so
// another store's requests are answered while it is built.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "largest_store.h"
#include "raw_client.h"
#include "server_fixture.h"

using qvtest::LocalServer;
using qvtest::RawClient;

namespace {

// The helpers here read the demo store's lists straight from the server's database and send
// changes as its owner, so a test can compare what was stored with what the answer said.
class StoreLimitsTest : public ServerTest {
 protected:
  QString brand() const { return LocalServer::demoBrandId(); }
  // Binds the demo store's id to the query's one placeholder, so a query passed here must contain
  // exactly one "?".
  qint64 held(const char* sql) const { return count(QString::fromLatin1(sql), {LocalServer::demoBrandId()}); }
  // Retail categories are not rows of a table: they sit in the "master_categories" array of the
  // store's JSON configuration. A configuration without that key counts as 0.
  qint64 retailCategories() const {
    const QJsonObject config =
        QJsonDocument::fromJson(server.scalar("SELECT config FROM brands WHERE id = ?", {brand()}).toString().toUtf8())
            .object();
    return config.value("master_categories").toArray().size();
  }
  // Parsed and written out again as compact JSON, so size() measures UTF-8 bytes without being
  // swayed by the spacing of the stored text. A Thai letter counts as three bytes here.
  QByteArray config() const {
    return QJsonDocument(QJsonDocument::fromJson(
                             server.scalar("SELECT config FROM brands WHERE id = ?", {brand()}).toString().toUtf8())
                             .object())
        .toJson(QJsonDocument::Compact);
  }
  LocalServer::Reply post(const QString& path, const QJsonObject& body) {
    return server.post(path, body, ownerToken(), brand());
  }
  // A reply without an error object gives an empty string, so a wrong answer shows up as a failed
  // comparison.
  static QString code(const LocalServer::Reply& r) { return r.json.value("error").toObject().value("code").toString(); }
  static QString message(const LocalServer::Reply& r) {
    return r.json.value("error").toObject().value("message").toString();
  }
};

const char* const kDiscountsSql = "SELECT COUNT(*) FROM discounts WHERE brand_id = ?";
// Counts links, not discounts: one discount naming two products adds 2. The join is there because
// the store is matched through the discount's brand_id.
const char* const kDiscountLinksSql =
    "SELECT COUNT(*) FROM discount_products l JOIN discounts d ON d.id = l.discount_id WHERE d.brand_id = ?";
// A product without an item_type belongs to the menu. The NULL test is needed because in SQL NULL
// <> 'retail' is not true, which would drop those rows from both this count and the retail one.
const char* const kMenuSql =
    "SELECT COUNT(*) FROM products WHERE brand_id = ? AND (item_type IS NULL OR item_type <> 'retail')";
const char* const kRetailSql = "SELECT COUNT(*) FROM products WHERE brand_id = ? AND item_type = 'retail'";
const char* const kToppingGroupsSql = "SELECT COUNT(*) FROM topping_groups WHERE brand_id = ?";
const char* const kCategoriesSql = "SELECT COUNT(*) FROM categories WHERE brand_id = ?";
const char* const kBannersSql = "SELECT COUNT(*) FROM banners WHERE brand_id = ?";
const char* const kTablesSql = "SELECT COUNT(*) FROM tables WHERE brand_id = ?";

}  // namespace

// Runs in two passes under one set of limits: first the sizes of single entries, then the length
// of each list. The size cases come first because they need room in the lists, which the second
// pass fills to the brim.
TEST_F(StoreLimitsTest, EachListADeviceLoadsStopsAtItsLimitThroughEveryPathAndTheRefusalNamesIt) {
  // The server makes these tables at their first use.
  ASSERT_EQ(server.get("/api/pos/init", ownerToken(), brand()).status, 200);
  ASSERT_EQ(server.get("/api/master-products", ownerToken(), brand()).status, 200);
  const QString p0 = productId(0), p1 = productId(1);
  // The set-up cases name a category that already exists, so their products do not call for a new
  // one and the category limit stays out of the way.
  const QString demoCategory =
      server.scalar("SELECT name FROM categories WHERE brand_id = ? ORDER BY sort_order LIMIT 1", {brand()}).toString();
  const QString demoGroup =
      server.scalar("SELECT id FROM topping_groups WHERE brand_id = ? ORDER BY sort_order LIMIT 1", {brand()})
          .toString();
  ASSERT_FALSE(p0.isEmpty() || p1.isEmpty() || demoCategory.isEmpty() || demoGroup.isEmpty());

  // Room for one or two more of each list, and small entries.
  const qint64 categoriesLimit = qMax(held(kCategoriesSql), retailCategories()) + 1;
  // Discounts get room for two because the discount-products case uses one up: its first request
  // adds one discount with two links. Its second must then be refused for the links, which needs a
  // discount place still free.
  const QHash<QString, qint64> limits{{"discounts", held(kDiscountsSql) + 2},
                                      {"discount-products", held(kDiscountLinksSql) + 2},
                                      {"menu-products", held(kMenuSql) + 1},
                                      {"retail-products", held(kRetailSql) + 1},
                                      {"topping-groups", held(kToppingGroupsSql) + 1},
                                      {"categories", categoriesLimit},
                                      {"banners", held(kBannersSql) + 1},
                                      {"tables", held(kTablesSql) + 1},
                                      {"product-bytes", 600},
                                      {"product-option-groups", 2},
                                      {"product-options-bytes", 400},
                                      {"topping-group-bytes", 300}};
  QStringList pairs;
  // QHash has no fixed order, which does no harm here because each pair carries its own limit's
  // name.
  for (auto it = limits.begin(); it != limits.end(); ++it)
    pairs << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
  ASSERT_TRUE(setLimits(pairs));

  const auto choices = [](int n, int nameLetters) {
    QJsonArray out;
    for (int i = 0; i < n; ++i) out.append(QJsonObject{{"name", qvtest::largest::thai(nameLetters, i)}, {"price", 5}});
    return out;
  };
  // The number of choices and the length of their names set a group's size, so a case can break
  // the group count or the byte limit separately. A group with one choice of four Thai letters
  // takes about 97 bytes as compact JSON, one with six choices of ten letters about 375.
  const auto group = [&](int n, int nameLetters) {
    return QJsonObject{{"name", "ความหวาน"}, {"type", "single"}, {"choices", choices(n, nameLetters)}};
  };
  // Joins both columns, so a refused change that slipped into either the product's own options or
  // its shared topping groups shows up as a difference.
  const auto options = [&](const QString& product) {
    return server.scalar("SELECT options || topping_group_ids FROM products WHERE id = ?", {product}).toString();
  };
  const auto name = [&](const QString& product) {
    return server.scalar("SELECT name FROM products WHERE id = ?", {product}).toString();
  };
  const auto choicesOf = [&](const QString& id) {
    return server.scalar("SELECT choices FROM topping_groups WHERE id = ?", {id}).toString();
  };

  // Sizes first (nothing refused is kept, and an entry within them is).
  struct StoreSizeCase {
    const char* what;
    std::function<LocalServer::Reply()> send;
    int status;
    const char* code;
    const char* limit;
    std::function<QString()> stored;  // what a refusal must leave as it was
  } sizes[] = {
      {"a menu product's texts past their bytes",
       [&] {
         // Sending an existing id changes that product, so the check afterwards compares its name.
         // Cases without an id would add a row and compare the count instead.
         return post("/api/products", {{"id", p0}, {"name", qvtest::largest::thai(200)}});
       },
       400, "product_too_large", "product-bytes", [&] { return name(p0); }},
      {"a new retail product's description past them",
       [&] {
         // At three bytes a letter, 250 Thai letters make 750 bytes, past the limit of 600 before
         // the name is added.
         return post("/api/master-products",
                     {{"name", "น้ำดื่ม"}, {"price", 10}, {"description", qvtest::largest::thai(250)}});
       },
       400, "product_too_large", "product-bytes", [&] { return QString::number(held(kRetailSql)); }},
      {"three option groups",
       [&] {
         // Three small groups come to roughly 295 bytes, under the 400 allowed, so the group count
         // of 2 is the limit they break.
         return post("/api/products", {{"id", p0}, {"options", QJsonArray{group(1, 4), group(1, 4), group(1, 4)}}});
       },
       400, "too_many_option_groups", "product-option-groups", [&] { return options(p0); }},
      {"two option groups past their bytes",
       [&] {
         // Two groups are within the count, but at six choices of ten letters each they take about
         // 750 bytes against 400.
         return post("/api/products", {{"id", p0}, {"options", QJsonArray{group(6, 10), group(6, 10)}}});
       },
       400, "options_too_large", "product-options-bytes", [&] { return options(p0); }},
      {"three shared topping groups named",
       [&] {
         // Shared topping groups fall under the same limit as a product's own option groups: three
         // ids are refused where two are allowed.
         return post("/api/products", {{"id", p0}, {"topping_group_ids", QJsonArray{demoGroup, uuid(), uuid()}}});
       },
       400, "too_many_option_groups", "product-option-groups", [&] { return options(p0); }},
      {"two small option groups and two topping groups",
       [&] {
         // Own option groups and shared topping groups are counted apart: two of each pass a limit
         // of 2, though they make four together. The options take about 265 of their 400 bytes.
         return post("/api/products", {{"id", p1},
                                       {"options", QJsonArray{group(2, 4), group(2, 4)}},
                                       {"topping_group_ids", QJsonArray{demoGroup, uuid()}}});
       },
       200, "", "", nullptr},
      {"a topping group's choices past their bytes",
       [&] {
         // Eight choices of ten Thai letters hold about 240 bytes of names, and their JSON keys
         // and prices bring them to over 400, past the 300 allowed.
         return post("/api/toppings",
                     {{"action", "upsert_group"},
                      {"group", QJsonObject{{"id", demoGroup}, {"name", "ไข่"}, {"choices", choices(8, 10)}}}});
       },
       400, "topping_group_too_large", "topping-group-bytes", [&] { return choicesOf(demoGroup); }},
      {"a set-up product with three option groups",
       [&] {
         // The set-up path must apply the same product limits as the product page. The refusal is
         // checked by the menu's row count, as the product would have been a new one.
         return post(
             "/api/setup/initial",
             {{"brandId", brand()},
              {"tableCount", 1},
              {"products", QJsonArray{QJsonObject{{"name", "เมนูใหม่"},
                                                  {"category_name", demoCategory},
                                                  {"options", QJsonArray{group(1, 4), group(1, 4), group(1, 4)}}}}}});
       },
       400, "too_many_option_groups", "product-option-groups", [&] { return QString::number(held(kMenuSql)); }},
  };
  for (const StoreSizeCase& c : sizes) {
    // Read just before the request, so changes accepted in earlier cases are part of the starting
    // point.
    const QString before = c.stored ? c.stored() : QString();
    const auto r = c.send();
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.left(300).toStdString();
    // An accepted case stops here: it has no error to compare, and calling its null stored
    // function would throw.
    if (c.status == 200) continue;
    // Turned into a std::string so that the comparison with the const char* is by content, not by
    // pointer.
    EXPECT_EQ(code(r).toStdString(), c.code) << c.what;
    // The limit's name is looked for with its quotation marks, so an ordinary word such as
    // "tables" elsewhere in the message does not pass for it.
    EXPECT_TRUE(message(r).contains(QStringLiteral("\"%1\"").arg(c.limit)))
        << c.what << ": " << message(r).toStdString();
    EXPECT_EQ(c.stored(), before) << c.what;
  }

  // Then the counts: what is left of each list is made, the next one is
  // refused, through each path that adds to the list.
  struct StoreListCase {
    const char* what;
    const char* limit;
    const char* code;
    std::function<qint64()> held;
    // The number passed in goes into the names, so entries made by one case differ and a refusal
    // cannot come from a repeated name.
    std::function<LocalServer::Reply(int)> make;
    qint64 perMake;  // entries one request adds
  } lists[] = {
      {"products named by discounts", "discount-products", "too_many_discount_products",
       [&] { return held(kDiscountLinksSql); },
       [&](int i) {
         // Two product ids in one discount make two links, hence the 2 entries per request below.
         return post("/api/discounts", {{"name", QStringLiteral("ลด %1").arg(i)},
                                        {"type", "percentage"},
                                        {"value", 5},
                                        {"apply_to", "specific"},
                                        {"product_ids", QJsonArray{p0, p1}}});
       },
       2},
      {"discounts", "discounts", "too_many_discounts", [&] { return held(kDiscountsSql); },
       [&](int i) {
         // A discount on the whole store names no products, so the list of links, already full by
         // now, does not stand in its way.
         return post(
             "/api/discounts",
             {{"name", QStringLiteral("ลดทั้งร้าน %1").arg(i)}, {"type", "fixed"}, {"value", 5}, {"apply_to", "all"}});
       },
       1},
      {"menu products", "menu-products", "too_many_menu_products", [&] { return held(kMenuSql); },
       [&](int i) {
         return post("/api/products", {{"name", QStringLiteral("เมนู %1").arg(i)}});
       },
       1},
      {"menu products of the first-store set-up", "menu-products", "too_many_menu_products",
       [&] { return held(kMenuSql); },
       [&](int i) {
         return post("/api/setup/initial",
                     {{"brandId", brand()},
                      {"tableCount", 1},
                      {"products", QJsonArray{QJsonObject{{"name", QStringLiteral("เมนูตั้งร้าน %1").arg(i)},
                                                          {"category_name", demoCategory}}}}});
       },
       1},
      {"retail goods", "retail-products", "too_many_retail_products", [&] { return held(kRetailSql); },
       [&](int i) {
         return post("/api/master-products", {{"name", QStringLiteral("สินค้า %1").arg(i)}, {"price", 10}});
       },
       1},
      {"topping groups", "topping-groups", "too_many_topping_groups", [&] { return held(kToppingGroupsSql); },
       [&](int i) {
         return post("/api/toppings",
                     {{"action", "upsert_group"}, {"group", QJsonObject{{"name", QStringLiteral("ท็อปปิ้ง %1").arg(i)}}}});
       },
       1},
      {"food categories", "categories", "too_many_categories", [&] { return held(kCategoriesSql); },
       [&](int i) {
         return post("/api/categories", {{"name", QStringLiteral("หมวด %1").arg(i)}});
       },
       1},
      {"food categories a product names", "categories", "too_many_categories", [&] { return held(kCategoriesSql); },
       [&](int i) {
         // This path adds a category indirectly: an existing product is given a category name the
         // store does not have yet.
         return post("/api/products", {{"id", p0}, {"category_name", QStringLiteral("หมวดจากเมนู %1").arg(i)}});
       },
       1},
      {"retail categories", "categories", "too_many_categories", [&] { return retailCategories(); },
       [&](int i) {
         // The food categories have reached the shared limit by now. That these can still be added
         // shows the two lists are counted separately.
         return post("/api/master-categories", {{"name", QStringLiteral("หมวดสินค้า %1").arg(i)}});
       },
       1},
      {"banners", "banners", "too_many_banners", [&] { return held(kBannersSql); },
       [&](int i) {
         return post("/api/banners", {{"title", QStringLiteral("แบนเนอร์ %1").arg(i)}});
       },
       1},
      {"banners of the onboarding", "banners", "too_many_banners", [&] { return held(kBannersSql); },
       [&](int i) {
         // Onboarding adds banners through the picture paths it is sent, one per request here.
         return post("/api/onboarding/complete",
                     {{"brandId", brand()},
                      {"tableCount", 1},
                      {"selectedBannerUrls", QJsonArray{QStringLiteral("onboarding/banner-%1.jpg").arg(i)}}});
       },
       1},
      {"tables", "tables", "too_many_tables", [&] { return held(kTablesSql); },
       [&](int i) {
         return post("/api/tables", {{"label", QStringLiteral("โต๊ะ %1").arg(i)}, {"zone", "ในร้าน"}});
       },
       1},
      {"tables of the first-store set-up", "tables", "too_many_tables", [&] { return held(kTablesSql); },
       [&](int) {
         // The number is not used: the case before has filled the tables, so this runs once, for
         // the refusal.
         return post("/api/setup/initial", {{"brandId", brand()}, {"tableCount", 3}});
       },
       1},
  };
  for (const StoreListCase& c : lists) {
    const qint64 before = c.held();
    // How many requests still fit. For the links, 2 free places at 2 per request give one request;
    // for a list already full this is 0 and the loop below is skipped.
    const qint64 within = (limits.value(c.limit) - before) / c.perMake;
    for (int i = 0; i < within; ++i) {
      const auto r = c.make(i);
      // The paths differ in what they answer on success, some 200 and some 201, so both are
      // accepted.
      EXPECT_TRUE(r.status == 200 || r.status == 201) << c.what << " #" << i << ": " << r.body.left(300).toStdString();
    }
    EXPECT_EQ(c.held(), before + within * c.perMake) << c.what;
    // Carries on the numbering after the accepted requests, so this entry too has a new name and
    // differs from them just in being one too many.
    const auto past = c.make(int(within));
    EXPECT_EQ(past.status, 400) << c.what << ": " << past.body.left(300).toStdString();
    EXPECT_EQ(code(past).toStdString(), c.code) << c.what;
    EXPECT_TRUE(message(past).contains(QStringLiteral("\"%1\"").arg(c.limit))) << c.what;
    // Counted again after the refusal, since a request may answer 400 and still have stored its
    // entry.
    EXPECT_EQ(c.held(), before + within * c.perMake) << c.what << ": the refused one was kept";
  }
}

TEST_F(StoreLimitsTest, RetailCategoriesStayWithinTheConfigurationBoundOfTheSettings) {
  // The bound is set from the present size, leaving 3000 bytes. A name of 150 Thai letters takes
  // about 450, so a handful fit and the twenty tries below are more than enough to reach it.
  const qint64 bound = config().size() + 3000;
  // The category count is raised far out of reach, so that the configuration's bytes are what
  // stops the loop.
  ASSERT_TRUE(setLimits({QStringLiteral("settings-config-bytes=%1").arg(bound), "categories=1000"}));
  int made = 0;
  LocalServer::Reply last;
  for (int i = 0; i < 20; ++i) {
    last = post("/api/master-categories", {{"name", qvtest::largest::thai(150, i)}});
    // Leaves the refused reply in last for the checks below. Should all twenty be accepted, last
    // holds a 201 and the first check fails.
    if (last.status != 201) break;
    ++made;
  }
  EXPECT_EQ(last.status, 400) << last.body.left(300).toStdString();
  EXPECT_EQ(code(last).toStdString(), "config_too_large");
  // The message names the part of the configuration that grew too large, not the name of the
  // limit.
  EXPECT_TRUE(message(last).contains("\"master_categories\""));
  EXPECT_GE(made, 3);
  EXPECT_LE(config().size(), bound);
  // Compared with the number made here alone, which holds because the store begins without retail
  // categories. It also shows that the refused one was not kept.
  EXPECT_EQ(retailCategories(), made);
  // The store's settings are not locked by them: a change within the bound
  // still goes through.
  EXPECT_EQ(server.post("/api/settings", {{"vat", 7}}, ownerToken(), brand()).status, 200);
}

// Compares the order in which answers arrive instead of timing them, so the outcome does not hang
// on a fixed number of milliseconds.
TEST_F(StoreLimitsTest, TheLargestStoresPosInitHoldsNoRequestOfAnotherStore) {
  // Its tables first, then the store filled to every bound.
  ASSERT_EQ(server.get("/api/pos/init", ownerToken(), brand()).status, 200);
  ASSERT_EQ(server.get("/api/master-products", ownerToken(), brand()).status, 200);
  // The store is filled by writing to the database file directly, so the server is stopped for it
  // and started again afterwards.
  server.stop();
  qvtest::LargestStore made;
  QString error;
  // A default-constructed Limits is passed, so the store is filled to the default bounds. The
  // counts written to made are what the answer is checked against at the end.
  ASSERT_TRUE(qvtest::fillLargestStore(server.dataDir() + "/server.db", brand(), qvs::Limits(), &made, &error))
      << error.toStdString();
  ASSERT_TRUE(server.start());
  owner.clear();
  // Signed in before the measured requests, so this password check is not among the things they
  // compete with.
  const QString other = server.login(server.otherOwnerEmail(), server.passwords().other);
  const auto get = [](const QByteArray& path, const QString& token, const QString& store) {
    return RawClient::request("GET", path, {},
                              {{"Authorization", "Bearer " + token.toLatin1()}, {"x-brand-id", store.toLatin1()}});
  };

  RawClient large, small;
  ASSERT_TRUE(large.connectTo(server.port(), server.sslConfiguration()));
  ASSERT_TRUE(small.connectTo(server.port(), server.sslConfiguration(), QHostAddress("127.0.0.2")));
  // Each connection answered once, so nothing but the answers below is left to come.
  large.send(RawClient::request("GET", "/api/app-version"));
  small.send(RawClient::request("GET", "/api/app-version"));
  ASSERT_TRUE(large.waitForAnswers(1));
  ASSERT_TRUE(small.waitForAnswers(1));
  // Emptied so that the sizes and indexes below count the measured answers from 0.
  large.answers.clear();
  small.answers.clear();
  // How many of the small answers had come when the first byte of the large
  // one arrived.
  int smallAtLargeStart = -1;
  // Connected after the first exchange, whose bytes would otherwise set the number. The test for a
  // negative value keeps the first reading, as readyRead fires many times for a large answer.
  QObject::connect(&large.socket(), &QSslSocket::readyRead, &large, [&] {
    if (smallAtLargeStart < 0) smallAtLargeStart = int(small.answers.size());
  });

  // Sent ahead of the other store's requests, so the large load is already asked for when they
  // arrive.
  large.send(get("/api/pos/init", ownerToken(), brand()));
  // Another store's profile (answered on the event thread) and its own POS
  // load (on the load workers), one after the other.
  small.send(RawClient::request("GET", "/api/profile", {}, {{"Authorization", "Bearer " + other.toLatin1()}}));
  ASSERT_TRUE(small.waitForAnswers(1, 120000));
  // Sent once the profile has been answered, so the two small requests probe the event thread and
  // the load workers in turn.
  small.send(get("/api/pos/init", other, LocalServer::otherBrandId()));
  ASSERT_TRUE(small.waitForAnswers(2, 120000));
  ASSERT_TRUE(large.waitForAnswers(1, 120000));
  EXPECT_EQ(small.answers[0].status, 200);
  EXPECT_EQ(small.answers[1].status, 200);
  // 2 means both small answers were in before the large one began. 0 or 1 would mean the large
  // load held one back, and -1 that no byte of it was seen.
  EXPECT_EQ(smallAtLargeStart, 2) << "the other store's answers came after the large load had begun to arrive";

  ASSERT_EQ(large.answers[0].status, 200);
  const QJsonObject init = QJsonDocument::fromJson(large.answers[0].body).object();
  // The answer carries menu and retail products in one list, so its length is the sum of both.
  EXPECT_EQ(init.value("products").toArray().size(), made.menuProducts + made.retailProducts);
  EXPECT_EQ(init.value("discounts").toArray().size(), made.discounts);
  EXPECT_EQ(init.value("tables").toArray().size(), made.tables);
  // The largest store still loads well within the program's 32 MiB answer cap.
  EXPECT_LT(large.answers[0].body.size(), 16 << 20);
}

TEST_F(StoreLimitsTest, DevicesOfOneStoreStartingTogetherPastItsWorkersAllLoadInTurn) {
  // One worker per store and a short queue: the devices within the queue
  // wait their turn and load; only those past it are told to come back.
  ASSERT_TRUE(setLimits({"loads-per-store=1", "loads-queued-per-store=4"}));
  // Fetched once before the devices connect, so no sign-in falls between their requests.
  const QString token = ownerToken();
  std::vector<std::unique_ptr<RawClient>> devices;
  for (int i = 0; i < 8; ++i) {
    auto c = std::make_unique<RawClient>();
    ASSERT_TRUE(
        c->connectTo(server.port(), server.sslConfiguration(), QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1))));
    devices.push_back(std::move(c));
  }
  // All eight requests go out before any answer is awaited; waiting in this loop would load the
  // devices one at a time and never fill the queue.
  for (auto& c : devices)
    c->send(RawClient::request("GET", "/api/pos/init", {},
                               {{"Authorization", "Bearer " + token.toLatin1()}, {"x-brand-id", brand().toLatin1()}}));
  int loaded = 0, busy = 0;
  for (auto& c : devices) {
    ASSERT_TRUE(c->waitForAnswers(1, 60000));
    const auto& a = c->answers[0];
    if (a.status == 200) {
      ++loaded;
      EXPECT_FALSE(QJsonDocument::fromJson(a.body).object().value("products").toArray().isEmpty());
    } else {
      ++busy;
      EXPECT_EQ(a.status, 503);
    }
  }
  // The first runs at once and four wait; what came while those five were
  // under way may be told to retry, never more.
  EXPECT_GE(loaded, 5);
  EXPECT_EQ(loaded + busy, 8);
  // With the queue drained, the next device loads.
  ASSERT_EQ(server.get("/api/pos/init", token, brand()).status, 200);
}

TEST_F(StoreLimitsTest, AReportsFullListsStopAtTheirBoundWhileItsCountsCoverEveryItem) {
  // Set below the twelve products sold, so the list must be cut while the totals must not.
  ASSERT_TRUE(setLimits({"report-list-rows=10"}));
  QStringList products;
  for (const QVariantMap& r :
       server.rows("SELECT id FROM products WHERE brand_id = ? ORDER BY name LIMIT 12", {brand()}))
    products << r.value("id").toString();
  // With fewer than twelve products the expected counts below would not hold, so the test ends
  // here.
  ASSERT_EQ(products.size(), 12);
  // Twelve bills of one dish each, two of it, with one topping a line.
  qint64 dishes = 0;
  for (int i = 0; i < products.size(); ++i) {
    const QString orderId = uuid();
    const auto r =
        sync(forms::payment(brand(), orderId, uuid(), {forms::item(uuid(), orderId, products[i], 2, 50 + i)}));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    dishes += 2;
  }
  // The bills were paid on 5 January 2026 (UTC), in the store's calendar
  // whatever zone this machine keeps.
  const auto r = server.get("/api/dashboard?start_date=2026-01-04&end_date=2026-01-06", ownerToken(), brand());
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const QJsonObject data = r.json.value("data").toObject();
  const QJsonObject summary = data.value("summary").toObject();
  // The list stops at 10 rows while the summary still counts 12 products and 24 dishes. A total
  // added up from the rows kept would come to 20.
  EXPECT_EQ(data.value("allProducts").toArray().size(), 10);
  EXPECT_EQ(summary.value("productCount").toInt(), 12);
  EXPECT_EQ(summary.value("totalItemsSold").toInt(), dishes);
  // The summary gives this total under two spellings, and both must carry the same value.
  EXPECT_EQ(summary.value("total_items_sold"), summary.value("totalItemsSold"));
  // Toppings are counted by kind, not by line: twelve lines with the same topping give 1.
  EXPECT_EQ(summary.value("toppingCount").toInt(), 1);
  // The rows kept are the best sellers.
  EXPECT_EQ(data.value("allProducts").toArray().first(), data.value("topProducts").toArray().first());
}
