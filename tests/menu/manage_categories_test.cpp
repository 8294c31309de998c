// The category manager: its rules (real brands, when an answer counts as
// accepted, the working list and its order) and, against the local server, a
// category added, renamed, ordered and deleted with this device's tables
// following.
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "core/start_detached.h"

#include "data/database_helper.h"
#include "data/pos_store.h"
#include "menu/manage_categories_state.h"
#include "menu/widgets/manage_categories_modal.h"
#include "data/pos_data_notifier.h"
#include "pos_fixture.h"
#include "session/storage_service.h"
#include "support/local_server.h"
#include "support/owner_on_server.h"
#include "ui/responsive_modal.h"

using qv::menu::ManageCategoriesModalState;
using qvtest::LocalServer;
using State = ManageCategoriesModalState;

namespace {

// Both forms of the body come from the same bytes, so a rule sees one answer whichever form it
// reads.
qv::ApiResponse answer(int status, const QByteArray& body) {
  qv::ApiResponse r;
  r.statusCode = status;
  r.rawBody = body;
  r.body = QString::fromUtf8(body);
  return r;
}

QStringList names(const QList<QVariantMap>& list) {
  QStringList out;
  for (const QVariantMap& c : list) out << c.value("name").toString();
  return out;
}

TEST(ManageCategoriesRules, RealBrands) {
  const struct {
    const char* brand;
    bool real;
  } cases[] = {
      {"7d3e1c52-5a8b-4f1e-9c11-000000000001", true},
      {"  7D3E1C52-5A8B-4F1E-9C11-00000000000A  ", true},
      {"", false},
      {"new_brand_setup", false},
      {"test_7d3e1c52-5a8b-4f1e-9c11-000000000001", false},
      {"7d3e1c52-5a8b-4f1e-9c11-00000000001", false},
      {"brand-1", false},
  };
  // Spaces around the id and capital letters are accepted, but the whole text must be an id: a
  // prefix spoils it, and so does a last group of 11 digits instead of 12.
  for (const auto& c : cases) EXPECT_EQ(State::isRealBrand(c.brand), c.real) << c.brand;
}

TEST(ManageCategoriesRules, WhenAnAnswerCountsAsAccepted) {
  const struct {
    const char* what;
    int status;
    QByteArray body;
    // The three rules differ. Status 201 passes for adding and renaming only; a JSON object
    // without "success" passes for those and for deleting, but not for an order; at status 200 a
    // body that is not JSON passes for all three.
    bool addOrRename, remove, reorder;
  } cases[] = {
      {"200 success true", 200, R"({"success":true})", true, true, true},
      {"201 success true", 201, R"({"success":true})", true, false, false},
      {"200 without success", 200, R"({"data":{}})", true, true, false},
      {"200 success false", 200, R"({"success":false,"error":"no"})", false, false, false},
      {"200 not JSON", 200, "OK", true, true, true},
      {"500", 500, R"({"success":true})", false, false, false},
  };
  for (const auto& c : cases) {
    const qv::ApiResponse r = answer(c.status, c.body);
    EXPECT_EQ(State::addOrRenameAccepted(r), c.addOrRename) << c.what;
    EXPECT_EQ(State::deleteAccepted(r), c.remove) << c.what;
    EXPECT_EQ(State::reorderAccepted(r), c.reorder) << c.what;
  }
  // The error may be a plain string or an object with a message; when the body gives neither, as
  // with "oops", the second argument is returned.
  EXPECT_EQ(State::errorText(answer(400, R"({"error":"ชื่อซ้ำ"})"), "x"), "ชื่อซ้ำ");
  EXPECT_EQ(State::errorText(answer(400, R"({"error":{"message":"bad"}})"), "x"), "bad");
  EXPECT_EQ(State::errorText(answer(500, "oops"), "HTTP 500"), "HTTP 500");
}

TEST(ManageCategoriesRules, TheWorkingListSearchAndOrder) {
  postest::PosFixture f;  // this device's database
  State::Params p;
  p.brandId = QStringLiteral("test_store");
  // Five entries go in and three stay: the second "a" is dropped in favour of the first, and the
  // entry without an id is left out.
  p.categories = {{{"id", "a"}, {"name", "ข้าว"}},
                  {{"id", "a"}, {"name", "ซ้ำ"}},
                  {{"name", "ไม่มีรหัส"}},
                  {{"id", "b"}, {"name", "Drinks"}},
                  {{"id", "c"}, {"name", "ของหวาน"}}};
  auto state = State::create(p);
  EXPECT_EQ(names(state->categoriesList()), (QStringList{"ข้าว", "Drinks", "ของหวาน"}));
  EXPECT_TRUE(state->showsReorderSwitch());
  EXPECT_FALSE(state->showsSearch());  // three categories
  // A query of spaces alone filters nothing, and the next one is trimmed and matched without
  // regard to case, so " dRI " finds "Drinks".
  state->setSearchQuery("   ");
  EXPECT_EQ(state->filteredCategories().size(), 3);
  state->setSearchQuery(" dRI ");
  EXPECT_EQ(names(state->filteredCategories()), QStringList{"Drinks"});
  // This is the start of the name whose entry had no id, so finding nothing also shows that the
  // entry was dropped.
  state->setSearchQuery("ไม่มี");
  EXPECT_TRUE(state->filteredCategories().isEmpty());
  EXPECT_EQ(state->emptyText(), State::kSearchEmpty);
  // The query from the step above is still set here, so the check shows that entering reorder mode
  // clears it.
  state->setReorderMode(true);
  EXPECT_TRUE(state->searchQuery().isEmpty());

  QList<QVariantMap> reported;
  int notices = 0;
  auto listener = qv::PosDataNotifier::versionNotifier().addListener(state.get(), [&](int) { ++notices; });
  // A second state built from the same list, this time with a callback, so the drag starts from
  // the original order.
  State::Params q = p;
  q.onCategoriesChanged = [&](QList<QVariantMap> l) { reported = l; };
  auto ordered = State::create(q);
  // The first of three dragged below the last.
  ordered->moveRow(0, 3);
  // The target is a gap counted before the row is lifted out: with three rows, 3 means after the
  // last. The list changes at once, while the report is waited for.
  EXPECT_EQ(names(ordered->categoriesList()), (QStringList{"Drinks", "ของหวาน", "ข้าว"}));
  ASSERT_TRUE(f.advanceUntil([&] { return !reported.isEmpty(); }));
  ASSERT_EQ(reported.size(), 3);
  // The entries came in without a sort_order; the drag numbers them from 0 by their new places.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reported[i].value("sort_order").toInt(), i);
  EXPECT_GE(notices, 1);
  // The notifier is shared beyond this test and the listener writes to a local counter, so it is
  // removed before that counter goes.
  qv::PosDataNotifier::versionNotifier().removeListener(listener);
}

// The name prompt takes the keyboard as it opens: a name typed at once, and
// Return, add it.
TEST(ManageCategoriesPrompt, ANameTypedAtOnceLandsInItsField) {
  QWidget window;
  window.resize(900, 700);
  window.show();
  // The outer optional says whether the prompt has ended, the inner one whether it gave a name.
  std::optional<std::optional<QString>> answer;
  const auto ask = [&]() -> QCoro::Task<> {
    auto job = qv::menu::askCategoryName(&window, QStringLiteral("เพิ่มหมวดหมู่ใหม่"), QStringLiteral("ชื่อหมวดหมู่"), {});
    answer = co_await std::move(job);
  };
  qv::startDetached(ask());
  QLineEdit* field = nullptr;
  ASSERT_TRUE(qvtest::waitUntil([&] {
    field = window.findChild<QLineEdit*>("category_name_field");
    // Waits for focus on any widget, not on the field itself, so that focus in the wrong place
    // fails the clear comparison below instead of running out the wait.
    return field && field->isVisible() && QApplication::focusWidget();
  }));
  EXPECT_EQ(QApplication::focusWidget(), field);
  // The keys go to whatever holds the focus, as a real keyboard's would, and not straight to the
  // field.
  QTest::keyClicks(QApplication::focusWidget(), "Snacks");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  qvtest::waitUntil([&] { return answer.has_value(); }, 2000);
  // If Return did not end the prompt, closing the modals by hand lets the coroutine finish while
  // the window and the answer it refers to still exist; the final comparison then judges the
  // result.
  for (auto* m : window.findChildren<qv::ui::ResponsiveModal*>()) m->done({});
  ASSERT_TRUE(qvtest::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("Snacks")));
}

// Each case starts with the store's categories as seeded.
class ManageCategoriesOnServer : public qvtest::OwnerOnServerTest {
 protected:
  // Set in the constructor because GoogleTest runs it before SetUp.
  ManageCategoriesOnServer() { resetServerData = true; }
  void SetUp() override {
    // The POS fixture empties the stores: the owner is signed in after it.
    f = std::make_unique<postest::PosFixture>();
    OwnerOnServerTest::SetUp();
  }
  // The reverse of SetUp: the POS fixture goes before the owner's session is taken down.
  void TearDown() override {
    f.reset();
    OwnerOnServerTest::TearDown();
  }
  std::unique_ptr<postest::PosFixture> f;
};

// Blocks until the rows are there. It reads this device's own database, while server->rows and
// server->scalar read the server's, so the tests can compare the two sides.
qv::db::Rows query(const QString& sql, const QVariantList& binds = {}) {
  auto database = qvtest::await(qv::DatabaseHelper::instance().database());
  return qvtest::await(database->query(sql, binds));
}

TEST_F(ManageCategoriesOnServer, AddedRenamedOrderedAndDeletedWithTheLocalTableFollowing) {
  // This device's mirror: the store's categories and one product in the first.
  qv::db::Rows cats;
  for (const QVariantMap& c : server->rows("SELECT id, name, sort_order FROM categories WHERE brand_id = ? "
                                           "ORDER BY sort_order",
                                           {brand()}))
    cats << QVariantMap{
        {"id", c.value("id")}, {"brand_id", brand()}, {"name", c.value("name")}, {"sort_order", c.value("sort_order")}};
  // The rows are sorted by sort_order, so this is the category shown at the top; the product is
  // attached to it, and it is the one deleted at the end.
  const QString firstCat = cats.first().value("id").toString();
  // The product is put in the local tables only, so what happens to it later shows the local side
  // of the delete.
  qvtest::await(qv::PosStore(qv::DatabaseHelper::instance())
                    .replaceMenu(brand(), cats,
                                 {{{"id", "p-1"}, {"brand_id", brand()}, {"name", "x"}, {"category_id", firstCat}}}));

  QList<QVariantMap> reported;
  QStringList deleted;
  QList<std::optional<QString>> selections;
  State::Params p;
  p.brandId = brand();
  for (const auto& c : cats) p.categories << c;
  p.onCategoriesChanged = [&](QList<QVariantMap> l) { reported = l; };
  p.onCategoryDeleted = [&](QString id) { deleted << id; };
  p.onSelectedCategoryChanged = [&](std::optional<QString> id) { selections << id; };
  auto state = State::create(p);
  // Taken in turn: the first name answers the add prompt, the second the rename. Once both are
  // used, a further prompt would get no name.
  QStringList answers{QStringLiteral("ของว่างยามบ่าย"), QStringLiteral("ของว่างยามเย็น")};
  QStringList toasts;
  State::Ui ui;
  ui.askName = [&](QString, QString, QString) -> QCoro::Task<std::optional<QString>> {
    co_return answers.isEmpty() ? std::nullopt : std::optional<QString>(answers.takeFirst());
  };
  ui.confirmDelete = [](QString) -> QCoro::Task<bool> { co_return true; };
  ui.toast = [&](State::Toast, QString m) { toasts << m; };
  state->setUi(ui);

  qvtest::await(state->promptAddCategory());
  ASSERT_FALSE(selections.isEmpty());
  // The new category's id is not known beforehand; it is learned from the selection callback,
  // which adding triggers.
  const QString id = selections.last().value_or(QString());
  EXPECT_EQ(server->scalar("SELECT name FROM categories WHERE id = ? AND brand_id = ?", {id, brand()}).toString(),
            "ของว่างยามบ่าย");
  EXPECT_EQ(query("SELECT name FROM categories WHERE id = ?", {id}).value(0).value("name").toString(), "ของว่างยามบ่าย");
  EXPECT_EQ(reported.size(), cats.size() + 1);
  EXPECT_EQ(toasts.last(), QStringLiteral("เพิ่มหมวดหมู่ \"ของว่างยามบ่าย\" เรียบร้อยแล้ว"));

  // A new category is appended, so the last entry is the one just added; the checks by id confirm
  // it.
  qvtest::await(state->promptEditCategory(state->categoriesList().last()));
  EXPECT_EQ(server->scalar("SELECT name FROM categories WHERE id = ?", {id}).toString(), "ของว่างยามเย็น");
  EXPECT_EQ(query("SELECT name FROM categories WHERE id = ?", {id}).value(0).value("name").toString(), "ของว่างยามเย็น");

  // The new one dragged to the top.
  state->moveRow(int(state->categoriesList().size()) - 1, 0);
  ASSERT_TRUE(f->advanceUntil([&] {
    return server->scalar("SELECT sort_order FROM categories WHERE id = ?", {id}).toInt() == 0;
  })) << toasts.join(" | ").toStdString();
  // The former top category now has 1, in the local table as well; the delete below relies on it
  // standing at index 1.
  EXPECT_EQ(query("SELECT sort_order FROM categories WHERE id = ?", {firstCat}).value(0).value("sort_order").toInt(),
            1);

  qvtest::await(state->confirmDeleteCategory(state->categoriesList()[1]));
  EXPECT_EQ(deleted, QStringList{firstCat});
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM categories WHERE id = ?", {firstCat}).toInt(), 0);
  EXPECT_TRUE(query("SELECT * FROM categories WHERE id = ?", {firstCat}).isEmpty());
  EXPECT_TRUE(query("SELECT category_id FROM products WHERE id = 'p-1'").value(0).value("category_id").isNull());
  // A null category alone would not prove that the product survived; the count shows that its row
  // is still there, merely without a category.
  EXPECT_EQ(query("SELECT COUNT(*) AS n FROM products WHERE id = 'p-1'").value(0).value("n").toInt(), 1);
}

// Drops made quickly go to the server one at a time, the last order last,
// also when the first one's answer is lost and the transport sends it again;
// "เสร็จสิ้นการจัดเรียง" says the order was saved only once the server took it.
TEST_F(ManageCategoriesOnServer, OrdersGoOneAtATimeAndFinishingSaysSavedOnlyWhenTaken) {
  State::Params p;
  p.brandId = brand();
  for (const QVariantMap& c :
       server->rows("SELECT id, name, sort_order FROM categories WHERE brand_id = ? ORDER BY sort_order", {brand()}))
    p.categories << c;
  // The second drop below goes to gap 3, which needs at least three rows.
  ASSERT_GE(p.categories.size(), 3);
  auto state = State::create(p);
  QStringList toasts;
  State::Ui ui;
  ui.toast = [&](State::Toast, QString m) { toasts << m; };
  state->setUi(ui);
  const auto shownOrder = [&] {
    QStringList ids;
    for (const QVariantMap& c : state->categoriesList()) ids << c.value("id").toString();
    return ids;
  };
  const auto serverOrder = [&] {
    QStringList ids;
    for (const QVariantMap& c :
         server->rows("SELECT id FROM categories WHERE brand_id = ? ORDER BY sort_order", {brand()}))
      ids << c.value("id").toString();
    return ids;
  };
  const QString refused = State::kReorderRefused;
  struct Case {
    const char* what;
    QString fault;  // "drop" or a status for the first order sent
    int drops;      // drops made in a row
    bool finishWhileSending;
    QStringList toasts;  // what the owner sees, the refusal's by its start
  };
  // One state serves all the cases in turn, so the last starts from whatever the refusal left
  // behind, and its accepted order must bring server and list together again.
  for (const Case& c : {Case{"two drops, the first answer lost", "drop", 2, true, {State::kReorderDone}},
                        Case{"refused, then finished", "500", 1, false, {refused}},
                        Case{"taken, then finished", {}, 1, false, {State::kReorderDone}}}) {
    SCOPED_TRACE(c.what);
    toasts.clear();
    // The fault applies to one request: "drop" is passed as status 0, which loses the answer, and
    // anything else as the status to reply with.
    if (!c.fault.isEmpty())
      ASSERT_TRUE(server->setFault("POST", "/api/categories", c.fault == "drop" ? 0 : c.fault.toInt(), 1));
    state->setReorderMode(true);
    state->moveRow(0, 2);
    // No event turn separates the drops, so the second comes before the first is answered. With
    // rows A, B, C the first drop gives B, A, C and the second A, C, B, which is what the server
    // must end on.
    if (c.drops > 1) state->moveRow(0, 3);
    if (c.finishWhileSending) {
      state->finishReorder();
      EXPECT_TRUE(toasts.isEmpty()) << "saved before the server took it";
    }
    // The server ends on the order shown, unless it refused it.
    const bool taken = c.fault != "500";
    // Being idle is not enough when the order was taken: the server must also hold the order
    // shown. After a refusal the two may differ, so only the end of sending is awaited.
    EXPECT_TRUE(f->advanceUntil([&] { return !state->reorderSaveBusy() && (!taken || serverOrder() == shownOrder()); }))
        << "server " << serverOrder().join(",").toStdString() << " shown " << shownOrder().join(",").toStdString();
    // Finishing after a refusal must add no "saved" message, so that case ends with the refusal as
    // its only toast.
    if (!c.finishWhileSending) state->finishReorder();
    ASSERT_EQ(toasts.size(), c.toasts.size()) << toasts.join(" | ").toStdString();
    for (qsizetype i = 0; i < toasts.size(); ++i)
      EXPECT_TRUE(toasts[i].startsWith(c.toasts[i])) << toasts[i].toStdString();
    // A count of 0 clears the fault, so that nothing left of it reaches the next case.
    ASSERT_TRUE(server->setFault("POST", "/api/categories", 0, 0));
  }
}

TEST_F(ManageCategoriesOnServer, ARefusedDeleteKeepsTheCategory) {
  State::Params p;
  p.brandId = brand();
  // A real id from the server, so the row counted at the end exists before the delete is tried.
  const QString cat = server->scalar("SELECT id FROM categories WHERE brand_id = ? LIMIT 1", {brand()}).toString();
  p.categories = {{{"id", cat}, {"name", "x"}}};
  bool deleted = false;
  p.onCategoryDeleted = [&](QString) { deleted = true; };
  auto state = State::create(p);
  QStringList toasts;
  State::Ui ui;
  ui.confirmDelete = [](QString) -> QCoro::Task<bool> { co_return true; };
  ui.toast = [&](State::Toast, QString m) { toasts << m; };
  state->setUi(ui);
  // 201 looks like a success, but the delete rule does not accept it, so the category must stay in
  // the list, the deletion callback must stay silent and the failure toast must appear.
  ASSERT_TRUE(server->setFault("DELETE", "/api/categories", 201, 1));
  qvtest::await(state->confirmDeleteCategory(state->categoriesList().first()));
  EXPECT_FALSE(deleted);
  EXPECT_EQ(state->categoriesList().size(), 1);
  EXPECT_EQ(toasts, QStringList{State::kDeleteFailed});
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM categories WHERE id = ?", {cat}).toInt(), 1);
}

}  // namespace
