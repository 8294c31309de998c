// The ingredient client and recipes against the local server: the reads and
// their refusals, an ingredient made with a kilogram purchase unit over a
// gram base, edited and deleted, a category and a unit made twice, a recipe
// for two sizes saved and read back, the item paid at the POS giving one
// bill of consumption in the history, and the payment sent again giving none.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>
#include <QUuid>

#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_history_state.h"
#include "ingredients/ingredient_receive_data.h"
#include "ingredients/ingredient_rules.h"
#include "ingredients/product_recipe_state.h"
#include "ingredients/receipt_matcher.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"

using namespace qv::ingredients;
using qvtest::LocalServer;

namespace {

// Bare ids without the braces toString() adds by default. The test picks order and payment ids
// itself, so it can send the same ones twice and query the tables by them afterwards.
QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The task's failure text ("" when it succeeded): a task that raises never
// finishes under qvtest::await.
template <typename T>
QCoro::Task<QString> failureTextOf(QCoro::Task<T> task) {
  try {
    // The result is dropped, since only the failure matters here. The task is a by-value
    // parameter, so it lives in this coroutine's frame until the await ends.
    co_await std::move(task);
  } catch (const std::exception& e) {
    co_return failureText(e);
  }
  co_return QString();
}
// Runs the task, failing the test with its failure text.
template <typename T>
T run(QCoro::Task<T> task) {
  // An optional, so that T is built by the task's result alone and stays empty when the task
  // throws.
  std::optional<T> out;
  QString failure;
  // Catches inside the coroutine, so the awaited task finishes with true either way and the
  // exception comes out as text. It captures locals by reference and must therefore finish before
  // run returns.
  auto wrap = [&]() -> QCoro::Task<bool> {
    try {
      out.emplace(co_await std::move(task));
    } catch (const std::exception& e) {
      failure = failureText(e);
    }
    co_return true;
  };
  qvtest::await(wrap(), 30000);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
  // function has to return a T.
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  // After a failure the caller gets a default-built T and carries on, so T must be
  // default-constructible. A test that goes on to use the value guards it with an ASSERT of its
  // own.
  return out.value_or(T{});
}
// Turns a task without a result into one that yields true, because run holds its result in
// std::optional<T>, which cannot hold void. Exceptions pass through to run.
QCoro::Task<bool> done(QCoro::Task<> task) {
  co_await std::move(task);
  co_return true;
}

// Adds to the server fixture a lookup of shared units and failureOf, the counterpart of run: run
// fails the test when a task throws, failureOf hands the text back for calls that are expected to
// be refused.
class IngredientsOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void TearDown() override {
    // Prints the last 3000 characters of the server's log for a failed test. It comes before the
    // base TearDown because it still needs the server.
    if (HasFailure()) std::fprintf(stderr, "%s\n", server->serverLog().right(3000).toUtf8().constData());
    OwnerOnServerTest::TearDown();
  }
  QString unitId(const QString& code) {
    // Rows with a null brand_id are the units shared by all stores, so a store's own unit with the
    // same code is not picked up.
    return server->scalar("SELECT id FROM measurement_units WHERE code = ? AND brand_id IS NULL", {code}).toString();
  }
  template <typename T>
  QString failureOf(QCoro::Task<T> task) {
    return qvtest::await(failureTextOf(std::move(task)), 30000);
  }
};

// The stored brand id decides what these calls see, and the test changes it as it goes: first the
// starting store, then another store, then none, then the demo store again. A step moved to
// another place would run against the wrong store.
TEST_F(IngredientsOnServer, ReadsAndTheirRefusals) {
  const QList<QVariantMap> all = run(IngredientApiService::list());
  EXPECT_GE(all.size(), 25);
  // The spaces around the word must be trimmed before the search, or the name would not match.
  const QList<QVariantMap> found = run(IngredientApiService::list(QStringLiteral("  หมูสับ  ")));
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found.first().value("name").toString(), "หมูสับ");
  // A wildcard is a plain character.
  EXPECT_TRUE(run(IngredientApiService::list(QStringLiteral("%"))).isEmpty());
  const QVariantMap meta = run(IngredientApiService::metadata());
  EXPECT_FALSE(meta.value("units").toList().isEmpty());
  EXPECT_FALSE(meta.value("categories").toList().isEmpty());
  EXPECT_EQ(run(IngredientApiService::history(1)).size(), 20);

  // Pages count from 1 with 20 rows on a page, so page 3 skips (3 - 1) * 20 = 40 rows.
  EXPECT_EQ(IngredientApiService::historyQuery("b", 3).toString(), "view=history&limit=20&offset=40&brand_id=b");
  // The outer spaces go, the inner one is sent as "+", and the Thai letters are percent-encoded as
  // UTF-8. An empty brand id leaves out brand_id altogether.
  EXPECT_EQ(IngredientApiService::listQuery("", "  ไข่ ไก่ ").toString(QUrl::FullyEncoded),
            "limit=100&search=%E0%B9%84%E0%B8%82%E0%B9%88+%E0%B9%84%E0%B8%81%E0%B9%88");
  // A search of nothing but spaces trims to empty, and the parameter is left out instead of being
  // sent empty.
  EXPECT_EQ(IngredientApiService::listQuery("", "   ").toString(), "limit=100");
  EXPECT_EQ(IngredientApiService::metadataQuery("").toString(), "view=metadata");

  // Another store's id is refused; with no store the server has none to read.
  qvtest::await(qv::StorageService::saveBrandId(LocalServer::otherBrandId()));
  EXPECT_FALSE(failureOf(IngredientApiService::list()).isEmpty());
  // The same store is asked for without the client, to show that the server itself answers 403.
  const auto r = server->get("/api/ingredients?limit=100&brand_id=" + LocalServer::otherBrandId(), token);
  EXPECT_EQ(r.status, 403);
  const auto h = run(IngredientApiService::headers(true));
  bool bearer = false;
  for (const auto& [k, v] : h) bearer = bearer || k == "Authorization";
  // While the other store's id is saved, the headers carry no Authorization even though they were
  // asked for with true.
  EXPECT_FALSE(bearer);
  qvtest::await(qv::StorageService::saveBrandId(QString()));
  const auto noStore = run(IngredientApiService::headers(true));
  // With an empty id saved, the header is absent, not present with an empty value.
  for (const auto& [k, v] : noStore) EXPECT_NE(k, "x-brand-id");
  // "Exception: " is 11 characters long. Only the prefix is compared, not the rest of the message.
  EXPECT_EQ(failureOf(IngredientApiService::list()).left(11), "Exception: ");
  // "success" false and a 201 are failures.
  EXPECT_EQ(server->get("/api/ingredients?limit=101", token, LocalServer::demoBrandId()).status, 400);
  // The fault covers one request, so it is spent on the list call below.
  ASSERT_TRUE(server->setFault("GET", "/api/ingredients", 201, 1));
  qvtest::await(qv::StorageService::saveBrandId(LocalServer::demoBrandId()));
  // A 201 is no success: its error text is the failure's.
  EXPECT_TRUE(failureOf(IngredientApiService::list()).startsWith("Exception: Fault set on this server"));
}

TEST_F(IngredientsOnServer, IngredientWritesCategoryAndUnit) {
  const QVariantMap cat = run(IngredientApiService::createCategory("ทดสอบหมวด"));
  // Creating a name that exists gives back the existing category, so the ids must be equal and no
  // second row is expected.
  EXPECT_EQ(run(IngredientApiService::createCategory("ทดสอบหมวด")).value("id"), cat.value("id"));
  const QVariantMap unit = run(IngredientApiService::createUnit("กำ", "กำ"));
  EXPECT_EQ(unit.value("dimension"), "custom");
  EXPECT_EQ(run(IngredientApiService::createUnit("กำ", "กำ")).value("id"), unit.value("id"));
  // One kilogram is 1000 of the gram base unit, which is what conversion_to_base states for the
  // purchase unit.
  const IngredientBody body{
      {"name", "แป้งทดสอบ"},
      {"sku", "T-1"},
      {"category_id", cat.value("id").toString()},
      {"base_unit_id", unitId("g")},
      {"minimum_stock", 1500},
      {"allow_negative", true},
      {"image_url", QJsonValue()},
      {"units", QJsonArray{QJsonObject{
                    {"unit_id", unitId("kg")}, {"conversion_to_base", 1000}, {"is_default_purchase_unit", true}}}}};
  const QString id = run(IngredientApiService::create(body));
  // ASSERT, because the rest of the test edits, queries and deletes by this id.
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(server->scalar("SELECT conversion_to_base FROM ingredient_units WHERE ingredient_id = ?", {id}).toDouble(),
            1000);
  // The update returns nothing, so its effect is read back from the table below.
  run(done(IngredientApiService::update({{"id", id},
                                         {"name", "แป้งทดสอบ 2"},
                                         {"sku", ""},
                                         {"category_id", QJsonValue()},
                                         {"category", QJsonValue()},
                                         {"base_unit_id", unitId("g")},
                                         {"base_unit", "กรัม"},
                                         {"minimum_stock", 1500},
                                         {"image_url", QJsonValue()}})));
  EXPECT_EQ(server->scalar("SELECT name FROM ingredients WHERE id = ?", {id}).toString(), "แป้งทดสอบ 2");
  EXPECT_EQ(server->scalar("SELECT minimum_stock FROM ingredients WHERE id = ?", {id}).toDouble(), 1500);
  // A bad field is named; an id of another store is not found.
  const auto bad = server->post("/api/ingredients",
                                QJsonObject{{"name", "x"}, {"base_unit_id", unitId("g")}, {"minimum_stock", "inf"}},
                                token, LocalServer::demoBrandId());
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(bad.body.contains("minimum_stock"));
  run(done(IngredientApiService::deleteIngredient(id)));
  // Deleting keeps the row and sets deleted_at, so the record can still be read by its id.
  EXPECT_FALSE(server->scalar("SELECT deleted_at FROM ingredients WHERE id = ?", {id}).isNull());
  // Deleting a second time is refused, because the ingredient already counts as gone.
  EXPECT_FALSE(failureOf(IngredientApiService::deleteIngredient(id)).isEmpty());
}

// Saves a recipe through the screen state, reads it back with a second state, then sells the
// product and follows the sale to the stock movements and the history. The numbers typed into the
// recipe here are the ones the movement check relies on.
TEST_F(IngredientsOnServer, RecipeConsumedOncePerPayment) {
  const QString brand = LocalServer::demoBrandId();
  const QString product =
      server->scalar("SELECT id FROM products WHERE brand_id = ? AND name = ?", {brand, "มอคค่า"}).toString();
  ASSERT_FALSE(product.isEmpty());
  ProductRecipeScreenState recipe(product, {"special"});
  qvtest::await(recipe.load(), 30000);
  ASSERT_FALSE(recipe.loadError) << recipe.loadError->toStdString();
  // "normal" comes from the state itself, ahead of the sizes handed to the constructor.
  EXPECT_EQ(recipe.currentVariants(), (QStringList{"normal", "special"}));
  ASSERT_GE(recipe.ingredients.size(), 2);
  const auto unitOf = [&](const QVariantMap& ing) { return recipe.unitOptions(ing).first(); };
  // Copies, so the lines below do not depend on the state's own list staying as it is.
  const QVariantMap a = recipe.ingredients.at(0), b = recipe.ingredients.at(1);
  // With nullopt no existing line is replaced and the line is added. The texts are the amount, 2,
  // and the waste in percent, 10. lineFrom's result is dereferenced unchecked, so the texts must
  // be ones it accepts.
  recipe.applyLine(std::nullopt, *ProductRecipeScreenState::lineFrom(a, unitOf(a), "2", "10"));
  recipe.applyLine(std::nullopt, *ProductRecipeScreenState::lineFrom(b, unitOf(b), "3", ""));
  EXPECT_EQ(run(recipe.save()).result, ProductRecipeScreenState::SaveResult::Saved);
  // save writes the selected size, so the size is switched before its line is added and saved.
  recipe.selectedVariant = "special";
  recipe.applyLine(std::nullopt, *ProductRecipeScreenState::lineFrom(a, unitOf(a), "4", ""));
  EXPECT_EQ(run(recipe.save()).result, ProductRecipeScreenState::SaveResult::Saved);
  // Built without any sizes, so the two saved variants it reports must have come from the server.
  ProductRecipeScreenState again(product, {});
  qvtest::await(again.load(), 30000);
  EXPECT_EQ(again.savedVariants.size(), 2);
  // Still two lines, so saving "special" did not overwrite the recipe of "normal".
  EXPECT_EQ(again.recipeLines.value("normal").size(), 2);

  // Sold and paid at the POS.
  const QString orderId = uuid(), payId = uuid();
  const QJsonObject item{{"id", uuid()},  {"order_id", orderId}, {"product_id", product}, {"product_name", "มอคค่า"},
                         {"quantity", 2}, {"price", 60},         {"variant", "normal"}};
  const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
  // Order and payment point at each other through payment_id and order_id, and the total of 120 is
  // two cups at 60.
  const QJsonObject sale{{"newOrderData", QJsonObject{{"id", orderId},
                                                      {"brand_id", brand},
                                                      {"payment_id", payId},
                                                      {"status", "paid"},
                                                      {"total_price", 120},
                                                      {"type", "walk_in"},
                                                      {"channel", "pos"},
                                                      {"created_at", now},
                                                      {"updated_at", now}}},
                         {"itemsToSave", QJsonArray{item}},
                         {"paiOrderData", QJsonObject{{"id", payId},
                                                      {"order_id", orderId},
                                                      {"brand_id", brand},
                                                      {"total_amount", 120},
                                                      {"payment_method", "CASH"},
                                                      {"created_at", now}}}};
  ASSERT_EQ(server->post("/api/pos/sync", sale, token, brand).status, 200);
  // The same ids again: the server must accept the repeat with 200, yet add no stock movements.
  ASSERT_EQ(server->post("/api/pos/sync", sale, token, brand).status, 200);
  // One movement for each of the two "normal" lines. A repeat that was counted again would give
  // four.
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM ingredient_movements WHERE order_id = ?", {orderId}).toInt(), 2);
  // Two cups times 2 of the first ingredient times 1.1 for the 10 percent waste is 4.4, negative
  // because stock goes out. The 4 of the "special" recipe must not enter, and the unit chosen has
  // to equal the base unit one for one.
  EXPECT_DOUBLE_EQ(
      server
          ->scalar("SELECT SUM(quantity_delta) FROM ingredient_movements WHERE order_id = ? AND ingredient_id = ?",
                   {orderId, a.value("id")})
          .toDouble(),
      -2 * 2 * 1.1);
  // The history's first page: one bill card of two lines.
  IngredientHistoryScreenState history;
  qvtest::await(history.load(), 30000);
  ASSERT_FALSE(history.errorMessage);
  int bills = 0;
  for (const HistoryDayGroup& g : history.dayGroups(QDateTime::currentDateTime()))
    for (const HistoryRowItem& i : IngredientHistoryScreenState::groupDayMovements(g.movements))
      if (i.isBill && i.orderId == orderId) {
        ++bills;
        EXPECT_EQ(i.movements.size(), 2);
      }
  EXPECT_EQ(bills, 1);
}

TEST_F(IngredientsOnServer, ReceiveSheetData) {
  // Given the list's rows: no request, nothing chosen.
  IngredientReceiveModalState given({{{"id", "x"}, {"name", "X"}}}, {}, nullptr);
  given.start();
  // Lets anything start() may have queued run first, so that a load count of 0 means something.
  qvtest::processEvents();
  EXPECT_EQ(given.loads(), 0);
  EXPECT_FALSE(given.selectedIngredient);
  // Given nothing: it loads and takes the first with its default unit.
  IngredientReceiveModalState empty({}, {}, nullptr);
  run(done(empty.loadData()));
  ASSERT_TRUE(empty.selectedIngredient);
  EXPECT_EQ(empty.selectedIngredient->value("id"), empty.ingredients.first().value("id"));
  // The preselected unit follows the same rule as defaultUnitId, applied to the first ingredient.
  EXPECT_EQ(empty.selectedUnitId, defaultUnitId(empty.ingredients.first()));
  EXPECT_FALSE(empty.units.isEmpty());
  EXPECT_FALSE(empty.isLoading);
}

// Paging is driven by a replaced fetch that counts its calls and makes up rows. Both lambdas
// capture by reference, so changing sizes, asked or fail between steps changes the next answers
// without setting the fetch again.
TEST_F(IngredientsOnServer, HistoryPaging) {
  int asked = 0;
  QList<int> sizes{20, 0};
  IngredientHistoryScreenState s;
  s.setFetch([&](int page) -> QCoro::Task<QList<QVariantMap>> {
    ++asked;
    // Pages count from 1 and the list from 0. A page beyond the list gives 0 rows, since value()
    // returns a default there.
    const int n = sizes.value(page - 1);
    QList<QVariantMap> rows;
    for (int i = 0; i < n; ++i) rows.append({{"movement_type", "RECEIVE"}});
    co_return rows;
  });
  qvtest::await(s.load());
  // A full page of 20 may have more behind it, so only the empty second page settles that the end
  // is reached.
  EXPECT_TRUE(s.hasMore);
  EXPECT_FALSE(s.showsEndLine());
  qvtest::await(s.loadMore());
  EXPECT_FALSE(s.hasMore);
  EXPECT_TRUE(s.showsEndLine());
  qvtest::await(s.loadMore());
  // The third call asked nothing, as hasMore was already false: two requests, pages 1 and 2.
  EXPECT_EQ(asked, 2);
  // Under 20: no page 2 and no end line.
  sizes = {5};
  asked = 0;
  // load() starts over from page 1, although the previous run had reached its end.
  qvtest::await(s.load());
  qvtest::await(s.loadMore());
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(s.showsEndLine());
  // A failed page 2 is silent and asked again.
  bool fail = true;
  sizes = {20, 3};
  asked = 0;
  s.setFetch([&](int page) -> QCoro::Task<QList<QVariantMap>> {
    ++asked;
    // Thrown inside the coroutine, so it reaches the state when it awaits the fetch, as a real
    // failed request would.
    if (page == 2 && fail) throw IngredientApiError(IngredientApiService::kHistoryFailed);
    QList<QVariantMap> rows;
    for (int i = 0; i < sizes.value(page - 1); ++i) rows.append({{"movement_type", "RECEIVE"}});
    co_return rows;
  });
  qvtest::await(s.load());
  qvtest::await(s.loadMore());
  EXPECT_FALSE(s.errorMessage);
  // The page number moves on only after success. Had it advanced here, the retry would ask for
  // page 3 and lose three rows.
  EXPECT_EQ(s.page, 1);
  EXPECT_FALSE(s.isLoadingMore);
  fail = false;
  qvtest::await(s.loadMore());
  EXPECT_EQ(s.page, 2);
  // 20 rows from page 1 and 3 from the repeated page 2, with nothing added by the failed attempt.
  EXPECT_EQ(s.movements.size(), 23);
}

}  // namespace

// A kitchen of more ingredients than one page of the list: the list and
// the receipt matcher see every one of them.
class LargeKitchenOnServer : public qvtest::OwnerOnServerTest {
 protected:
  // Set in the constructor, because gtest builds the fixture before it calls SetUp.
  LargeKitchenOnServer() { resetServerData = true; }
};

TEST_F(LargeKitchenOnServer, TheListAndTheMatcherSeeEveryIngredient) {
  const QString gram =
      server->scalar("SELECT id FROM measurement_units WHERE code = 'g' AND brand_id IS NULL").toString();
  // Fifteen more than one page holds, so a client that stops after its first page comes up short.
  for (int i = 0; i < IngredientApiService::kListPageSize + 15; ++i) {
    const auto r =
        server->post("/api/ingredients",
                     QJsonObject{{"name", QStringLiteral("เครื่องปรุงทดสอบ %1").arg(i, 3, 10, QLatin1Char('0'))},
                                 {"base_unit_id", gram}},
                     token, LocalServer::demoBrandId());
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
  }
  const qlonglong stored = server
                               ->scalar("SELECT COUNT(*) FROM ingredients WHERE brand_id = ? AND deleted_at IS NULL",
                                        {LocalServer::demoBrandId()})
                               .toLongLong();
  // Strictly more than were added here, because the store had ingredients of its own already. The
  // table's count, not the loop's, is therefore what the list is compared with.
  ASSERT_GT(stored, IngredientApiService::kListPageSize + 15);
  const QList<QVariantMap> all = run(IngredientApiService::list());
  EXPECT_EQ(all.size(), stored);
  // The size alone would not notice one row given on two pages while another was skipped. Distinct
  // ids do.
  QSet<QString> ids;
  for (const QVariantMap& i : all) ids.insert(i.value("id").toString());
  EXPECT_EQ(ids.size(), stored);
  // The name the list gives last is matched from a receipt line.
  const QString last = server
                           ->scalar(
                               "SELECT name FROM ingredients WHERE brand_id = ? AND deleted_at IS NULL "
                               "ORDER BY name DESC, id DESC LIMIT 1",
                               {LocalServer::demoBrandId()})
                           .toString();
  ReceiptParsedItem line;
  line.name = last;
  line.price = 40;
  line.unitPrice = 40;
  // Matches against the list as the client fetched it, so a last name missing from the later page
  // would leave the line without an ingredient.
  const QList<ScannedReceiptItem> matched = IngredientMatcher::matchReceiptItems(all, {line});
  ASSERT_EQ(matched.size(), 1);
  // ASSERT, since the ingredient is dereferenced next.
  ASSERT_TRUE(matched.first().ingredient);
  EXPECT_EQ(matched.first().ingredient->value("name").toString(), last);
}
