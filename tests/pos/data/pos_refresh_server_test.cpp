// The POS screen's data against the local server over real HTTPS and a real
// SQLite file: the refresh and its reconciliation, new-order hand-on, the
// catalogue transaction, picture files, the store record, the table order
// restore and the paid check.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

#include "data/database_helper.h"
#include "pos/pos_image_path_resolver.h"
#include "pos/pos_screen.h"
#include "alerts/pos_realtime_service.h"
#include "session/preference_store.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "support/local_server.h"
#include "support/owner_on_server.h"
#include "support/test_support.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// QString, which these macros open when Qt was built with one. It makes a failed comparison show
// the string as readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace qv;
using qvtest::LocalServer;

namespace {

// Records the kitchen tickets that reach the print queue.
class RecordingQueue : public KitchenTicketQueue {
 public:
  QStringList queued;
  QCoro::Task<bool> isOrderHandled(QString, QString orderId) override { co_return queued.contains(orderId); }
  QCoro::Task<> enqueueReceipt(QString, QVariantMap ticket) override {
    // Repeats are appended, not merged, so an order handed on twice shows as two entries.
    queued << ticket.value("order_id").toString();
    co_return;
  }
};

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Holds one POS screen on the base fixture's server. A test prepares orders on the server, calls
// open(), changes something through staffOrder(), admin() or sql(), then calls refresh() and looks
// at the screen's state and the local database. server->rows() reads the server's data, sql() the
// device's own.
class PosDataOnServer : public qvtest::OwnerOnServerTest {
 protected:
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so its failure is looked up
    // here before going on without a server.
    if (HasFatalFailure()) return;
    // The hooks outlive the test and keep a bare pointer to a member of this fixture, so it is set
    // before a screen exists and cleared in TearDown.
    PosScreenState::hooks().kitchenTicketQueue = &queue;
    PreferenceStore& prefs = PreferenceStore::instance();
    prefs.setBool("auto_print_new_order_" + brand(), true);
    prefs.setBool("notification_sound_enabled_" + brand(), false);
    prefs.setBool("notification_voice_enabled_" + brand(), false);
  }
  void TearDown() override {
    // The screen goes first, while the queue and the server are still there, and the events it
    // leaves behind are run before the hook is cleared.
    screen.reset();
    qvtest::processEvents();
    PosScreenState::hooks().kitchenTicketQueue = nullptr;
    OwnerOnServerTest::TearDown();
  }

  static db::Rows sql(const QString& statement, const QVariantList& args = {}) {
    auto database = qvtest::await(DatabaseHelper::instance().database());
    qvtest::await(DatabaseHelper::instance().ensureTablesTable());
    return qvtest::await(database->query(statement, args));
  }
  // Runs the server program a second time on the same data folder, so the data changes behind the
  // screen's back and is seen at the next refresh. ASSERT needs a void function and leaves just
  // this one; the calling test goes on.
  static void admin(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(QV_SERVER_PROGRAM), QStringList{"--data-dir", server->dataDir(), "admin"} + args);
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  // A table order as another staff device saves it.
  QString staffOrder(const QString& status, const QString& channel, const QString& label = "A2", QString id = {}) {
    // Passing the id of an earlier order saves that order again, for example with the status
    // "paid"; without one a new order is made.
    if (id.isEmpty()) id = uuid();
    const QList<QVariantMap> table =
        server->rows("SELECT id FROM tables WHERE brand_id = ? AND label = ?", {brand(), label});
    const QString tableId = table.isEmpty() ? QString() : table.first().value("id").toString();
    const QVariantMap product =
        server->rows("SELECT id, name, price FROM products WHERE brand_id = ? LIMIT 1", {brand()}).first();
    const QJsonObject body{{"action", "save_table_order"},
                           {"brandId", brand()},
                           {"orderData", QJsonObject{{"id", id},
                                                     {"table_label", label},
                                                     {"table_id", tableId},
                                                     {"channel", channel},
                                                     {"status", status},
                                                     {"type", "table"}}},
                           {"itemsToSave", QJsonArray{QJsonObject{{"id", uuid()},
                                                                  {"order_id", id},
                                                                  {"product_id", product.value("id").toString()},
                                                                  {"product_name", product.value("name").toString()},
                                                                  {"quantity", 1},
                                                                  {"price", product.value("price").toDouble()}}}}};
    EXPECT_EQ(server->post("/api/pos/sync", body, token, brand()).status, 200);
    return id;
  }
  // Orders as a guest at table A3 through the table's access token, not as staff, which is what
  // makes it a QR order. The id comes from the server's answer.
  static QString customerOrder() {
    const QString tok = server->tableAccessToken(brand(), "A3");
    const QString product =
        server->rows("SELECT id FROM products WHERE brand_id = ? LIMIT 1", {brand()}).first().value("id").toString();
    const auto r = server->customerOrder(tok, QJsonArray{QJsonObject{{"product_id", product}, {"quantity", 1}}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json.value("order").toObject().value("id").toString();
  }

  // Builds the screen and waits until its startup is done. The returned state belongs to the
  // screen, so it must not be used after screen.reset() or the next open().
  PosScreenState* open() {
    screen = std::make_unique<PosScreen>(brand());
    QSignalSpy started(screen->state(), &PosScreenState::startupFinished);
    EXPECT_TRUE(qvtest::waitUntil([&] { return started.count() > 0; }, 30000));
    // The realtime roads are tested elsewhere; here only the refresh runs.
    PosRealtimeService::instance().stop();
    return screen->state();
  }
  void refresh(PosScreenState* s, bool force = false) { qvtest::await(s->fetchPosData(force)); }
  // The refresh's picture pass has run to its end.
  static void settlePictures(PosScreenState* s) {
    ASSERT_TRUE(qvtest::waitUntil([&] { return !s->catalogue.isCachingImages; }, 15000));
  }
  // Product pictures the server answered 404 in a part of its log (the
  // store logo, which the store record copies, left out).
  static int missingPictureAnswers(const QString& log) {
    // Pictures are served under two paths, and the pattern takes both. MultilineOption lets ^
    // match at the start of each log line.
    static const QRegularExpression line(
        QStringLiteral("^\\[server\\] GET (?:/images/|/storage/v1/object/public/images/)\\S* 404"),
        QRegularExpression::MultilineOption);
    int n = 0;
    for (auto it = line.globalMatch(log); it.hasNext();)
      if (!it.next().captured(0).contains(QLatin1String("logo"))) ++n;
    return n;
  }
  static QString storedName(const QString& id) {
    const db::Rows r = sql("SELECT name FROM products WHERE id = ?", {id});
    return r.isEmpty() ? QString() : r.first().value("name").toString();
  }
  QStringList unpaidIds(PosScreenState* s) {
    QStringList ids;
    for (const QVariantMap& o : s->tables.unpaidOrders) ids << o.value("id").toString();
    return ids;
  }

  // The order matters: scope uses clock, so clock is declared before it, and members are destroyed
  // in reverse, the screen before the queue and the clock.
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  RecordingQueue queue;
  std::unique_ptr<PosScreen> screen;
};

TEST_F(PosDataOnServer, FirstRefreshHandsNothingOnLaterQrOrderOnceStaffNever) {
  // Placed before the screen exists, so the first refresh takes it into the baseline: it is listed
  // as unpaid but gets no ticket.
  const QString early = customerOrder();
  PosScreenState* s = open();
  EXPECT_TRUE(s->tables.unpaidBaselineReady);
  EXPECT_TRUE(unpaidIds(s).contains(early));
  EXPECT_EQ(s->catalogue.categoryList.first().value("id").toString(), "ALL");
  EXPECT_EQ(s->catalogue.productList.size(), 40);
  EXPECT_EQ(sql("SELECT COUNT(*) AS n FROM products WHERE brand_id = ?", {brand()}).first().value("n").toInt(), 40);
  const QString qr = customerOrder();
  const QString staff = staffOrder("pending", "staff_pos");
  // The second refresh gets the same orders again and must not hand on the QR order a second time.
  refresh(s);
  refresh(s);
  // The order alert's own pauses run on the clock.
  qvtest::ClockPump(clock, {.stepMs = 100, .rounds = 0, .ioSliceMs = 20})
      .advanceUntil([&] { return queue.queued.contains(qr); }, 3'000);
  // Equality says three things at once: no ticket for the early order, none for the staff order,
  // and a single one for the QR order.
  EXPECT_EQ(queue.queued, QStringList{qr});
  EXPECT_TRUE(unpaidIds(s).contains(staff));
}

TEST_F(PosDataOnServer, OnlyPendingPreparingAndDoneOrdersAreListed) {
  // Maps each order id to whether it should be listed. "Pending" with a capital is expected to be
  // missing, so the status is compared by exact case.
  QMap<QString, bool> expected;
  for (const char* st : {"pending", "preparing", "done", "served", "Pending", "paid"})
    expected.insert(staffOrder(QString::fromLatin1(st), "pos"),
                    QByteArray(st) == "pending" || QByteArray(st) == "preparing" || QByteArray(st) == "done");
  PosScreenState* s = open();
  for (auto it = expected.cbegin(); it != expected.cend(); ++it)
    EXPECT_EQ(unpaidIds(s).contains(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(PosDataOnServer, StaleLocalTableOrdersGoWaitingOnesStayAndBuiltHereOneStaysSelected) {
  // Four local orders the server does not know, differing in what protects them: stale has
  // nothing, waiting and waitingCancelled have a save in the sync queue, and building has not been
  // sent and is open on the bill.
  const QString stale = uuid(), waiting = uuid(), waitingCancelled = uuid(), building = uuid();
  PosScreenState* s = open();
  for (const QString& id : {stale, waiting, waitingCancelled, building}) {
    sql("INSERT INTO orders (id, brand_id, table_label, status, type) VALUES (?, ?, 'A5', 'pending', 'table')",
        {id, brand()});
    sql("INSERT INTO order_items (id, order_id, product_id, quantity, price, status) VALUES (?, ?, 'p', 1, 10, ?)",
        {uuid(), id, id == waitingCancelled ? "cancelled" : "pending"});
  }
  // The payload carries the order id as JSON. A pending entry means the save has yet to reach the
  // server, so deleting the local order would lose it.
  for (const QString& id : {waiting, waitingCancelled})
    sql("INSERT INTO sync_queue (type, payload, status) VALUES ('SAVE_TABLE_ORDER', ?, 'pending')",
        {QStringLiteral("{\"orderId\":\"%1\"}").arg(id)});
  // The stale one reached the backend once (and was paid or cancelled there
  // since); a bill never sent would stay.
  sql("UPDATE orders SET sent_at = '2026-01-01T00:00:00Z' WHERE id = ?", {stale});
  // The cashier opens a table order on this device and adds a line.
  s->bill.selectedTableOrder =
      QVariantMap{{"id", building},
                  {"table_label", "A6"},
                  {"order_items", QVariantList{QVariantMap{{"id", uuid()}, {"is_local", true}, {"price", 10}}}}};
  refresh(s);
  const auto exists = [](const QString& id) { return !sql("SELECT id FROM orders WHERE id = ?", {id}).isEmpty(); };
  EXPECT_FALSE(exists(stale));
  EXPECT_TRUE(sql("SELECT id FROM order_items WHERE order_id = ?", {stale}).isEmpty());
  EXPECT_TRUE(exists(waiting));
  EXPECT_TRUE(exists(waitingCancelled));
  EXPECT_TRUE(exists(building));
  EXPECT_TRUE(unpaidIds(s).contains(waiting));
  // Kept and shown are two questions: the row stays for its queued save, but an order whose one
  // line is cancelled is not listed.
  EXPECT_FALSE(unpaidIds(s).contains(waitingCancelled));
  ASSERT_TRUE(s->bill.selectedTableOrder.has_value());
}

TEST_F(PosDataOnServer, SelectedOrderPaidElsewhereIsClearedWithItsPreference) {
  const QString id = staffOrder("pending", "pos", "G1");
  PosScreenState* s = open();
  // The screen lists table orders as groups, so the one holding the saved order is found through
  // its source ids.
  std::optional<QVariantMap> group;
  for (const QVariantMap& g : s->tables.unpaidTableOrders())
    if (PosTablesState::sourceOrderIdsFor(g).contains(id)) group = g;
  ASSERT_TRUE(group);
  s->bill.selectedTableOrder = group;
  PreferenceStore::instance().setString("active_table_order_id_" + brand(), id);
  // Paid on another device.
  staffOrder("paid", "pos", "G1", id);
  refresh(s);
  EXPECT_FALSE(unpaidIds(s).contains(id));
  EXPECT_FALSE(s->bill.selectedTableOrder.has_value());
  // The entry is removed, not emptied, so a later restore has no paid order to look for.
  EXPECT_FALSE(PreferenceStore::instance().getString("active_table_order_id_" + brand()).has_value());
}

TEST_F(PosDataOnServer, OneForcedFollowUpForCallsDuringARefresh) {
  PosScreenState* s = open();
  QSignalSpy finished(s, &PosScreenState::fetchFinished);
  // A QCoro task runs as soon as it is called, so the first refresh is under way when the other
  // two calls arrive. Both of those ask with force and share one follow-up: 1 running plus 1
  // follow-up makes the 2 finishes expected below, not 3.
  auto first = s->fetchPosData();
  auto joinForced = s->fetchPosData(true);
  auto joinPlain = s->fetchPosData(true);
  qvtest::await(std::move(first));
  qvtest::await(std::move(joinForced));
  qvtest::await(std::move(joinPlain));
  EXPECT_TRUE(qvtest::waitUntil([&] { return finished.count() >= 2 && !s->isFetchingPosData; }));
  // The condition is never true, so this waits out the 300 ms and gives a third refresh the chance
  // to show.
  qvtest::waitUntil([] { return false; }, 300);
  EXPECT_EQ(finished.count(), 2);
  EXPECT_FALSE(s->refetchPending);
}

TEST_F(PosDataOnServer, FailedCatalogueTransactionKeepsThePreviousCatalogue) {
  PosScreenState* s = open();
  const QVariantMap product =
      server->rows("SELECT id, price FROM products WHERE brand_id = ? LIMIT 1", {brand()}).first();
  const QString id = product.value("id").toString();
  // The server now holds a text where the local catalogue takes a number, which makes the local
  // write fail; the 40 rows stored before have to survive it.
  admin({"product-field", id, "price", "not-a-number"});
  refresh(s);
  // Put back before the first ASSERT that could end the test here.
  admin({"product-field", id, "price", product.value("price").toString()});
  const db::Rows rows = sql("SELECT price FROM products WHERE id = ?", {id});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_DOUBLE_EQ(rows.first().value("price").toDouble(), product.value("price").toDouble());
  EXPECT_EQ(sql("SELECT COUNT(*) AS n FROM products WHERE brand_id = ?", {brand()}).first().value("n").toInt(), 40);
  // The screen shows the cached catalogue again (numbers, not the bad text).
  bool shown = false;
  for (const QVariantMap& p : s->catalogue.productList) {
    if (p.value("id").toString() != id) continue;
    shown = true;
    EXPECT_EQ(p.value("price").typeId(), QMetaType::Double);
  }
  // Without this the loop would pass as well if the product were missing from the list.
  EXPECT_TRUE(shown);
}

TEST_F(PosDataOnServer, AnUnchangedCatalogueIsNotWrittenAgainUntilItOrAnotherWriteChangesIt) {
  PosScreenState* s = open();
  // The picture pass goes on after startup and can store a file path in the products table, so it
  // is waited out before a row is stamped.
  settlePictures(s);
  const QList<QVariantMap> two =
      server->rows("SELECT id, name FROM products WHERE brand_id = ? ORDER BY id LIMIT 2", {brand()});
  const QString stamped = two[0].value("id").toString(), renamed = two[1].value("id").toString();
  // A stamp on one stored row: a rewrite of the catalogue puts the server's
  // name back.
  sql("UPDATE products SET name = 'stamp' WHERE id = ?", {stamped});
  // The copy shares its data with the screen's list. isSharedWith below holds just as long as the
  // screen neither replaces nor changes that list; comparing with == would miss a new list of
  // equal content.
  const QList<QVariantMap> shown = s->catalogue.productList;
  refresh(s);
  refresh(s);
  EXPECT_EQ(storedName(stamped), "stamp");
  // The screen keeps the lists it has, so its grid is not built again.
  EXPECT_TRUE(s->catalogue.productList.isSharedWith(shown));
  // Once another write reached the catalogue (a cashier's order here), the
  // next refresh writes the answer again.
  qvtest::await(PosStore(DatabaseHelper::instance()).saveProductSortOrders(brand(), {{stamped, 999}}));
  refresh(s);
  EXPECT_EQ(storedName(stamped), two[0].value("name").toString());
  // Stamped again for the second way: this time the server renames another product, and the stamp
  // must go because the whole catalogue is written, not just the changed row.
  sql("UPDATE products SET name = 'stamp' WHERE id = ?", {stamped});

  admin({"product-field", renamed, "name", QStringLiteral("ชื่อใหม่")});
  refresh(s);
  admin({"product-field", renamed, "name", two[1].value("name").toString()});
  EXPECT_EQ(storedName(renamed), QStringLiteral("ชื่อใหม่"));
  EXPECT_EQ(storedName(stamped), two[0].value("name").toString());
  bool shownRenamed = false;
  for (const QVariantMap& p : s->catalogue.productList)
    if (p.value("id").toString() == renamed) shownRenamed = p.value("name").toString() == QStringLiteral("ชื่อใหม่");
  EXPECT_TRUE(shownRenamed);
}

TEST_F(PosDataOnServer, APictureAnswered404IsAskedAgainOnlyAfterACatalogueChangeOrANewScreen) {
  // The test server draws no pictures, so every product picture is missing.
  qsizetype mark = server->serverLog().size();
  PosScreenState* s = open();
  settlePictures(s);
  const int missing = missingPictureAnswers(server->serverLog().mid(mark));
  // With no missing picture the later checks would compare 0 with 0 and prove nothing.
  ASSERT_GT(missing, 0);

  mark = server->serverLog().size();
  for (int i = 0; i < 2; ++i) {
    refresh(s);
    settlePictures(s);
  }
  EXPECT_EQ(missingPictureAnswers(server->serverLog().mid(mark)), 0);

  const QVariantMap product =
      server->rows("SELECT id, name FROM products WHERE brand_id = ? LIMIT 1", {brand()}).first();
  admin({"product-field", product.value("id").toString(), "name", QStringLiteral("ชื่อใหม่")});
  mark = server->serverLog().size();
  refresh(s);
  settlePictures(s);
  admin({"product-field", product.value("id").toString(), "name", product.value("name").toString()});
  // One renamed product is enough for the missing pictures of the whole catalogue to be asked for
  // again, hence the same count as at the start.
  EXPECT_EQ(missingPictureAnswers(server->serverLog().mid(mark)), missing);

  // The old screen goes before the mark is taken, so the requests counted below are the new
  // screen's.
  screen.reset();
  mark = server->serverLog().size();
  s = open();
  settlePictures(s);
  EXPECT_EQ(missingPictureAnswers(server->serverLog().mid(mark)), missing);
}

TEST_F(PosDataOnServer, ChangedPictureReferenceReplacesTheOldFile) {
  QDir(server->dataDir()).mkpath("images/pos");
  // Each file holds its own name, so the content shows which picture was fetched.
  for (const char* name : {"a.png", "b.png"}) {
    QFile f(server->dataDir() + "/images/pos/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("picture ") + name);
  }
  const QList<QVariantMap> two =
      server->rows("SELECT id FROM products WHERE brand_id = ? ORDER BY id LIMIT 2", {brand()});
  const QString id = two[0].value("id").toString();
  admin({"product-field", id, "image_url", "pos/a.png"});
  PosScreenState* s = open();
  const QString folder = PosImagePathResolver::imageFolderFor(brand());
  // A neighbour whose id merely starts like this one keeps its file.
  QDir().mkpath(folder);
  QFile other(folder + "/" + id + "0_deadbeef.png");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("x");
  other.close();
  const auto localPath = [&] {
    const db::Rows r = sql("SELECT local_image_path FROM products WHERE id = ?", {id});
    return r.isEmpty() ? QString() : r.first().value("local_image_path").toString();
  };
  ASSERT_TRUE(qvtest::waitUntil([&] { return !localPath().isEmpty() && !s->catalogue.isCachingImages; }, 15000));
  const QString oldFile = localPath();
  QFile f(oldFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "picture a.png");
  admin({"product-field", id, "image_url", "pos/b.png"});
  refresh(s);
  // The old path may still be stored while the new picture is on its way, so a path that is merely
  // filled is not enough to wait for.
  ASSERT_TRUE(qvtest::waitUntil(
      [&] { return !localPath().isEmpty() && localPath() != oldFile && !s->catalogue.isCachingImages; }, 15000));
  EXPECT_FALSE(QFile::exists(oldFile));
  EXPECT_TRUE(QFile::exists(localPath()));
  EXPECT_TRUE(QFile::exists(other.fileName()));
  // The file name carries a hash of the full picture address, so a new reference leads to a new
  // file and the old one is not reused.
  EXPECT_TRUE(localPath().contains(PosCatalogueState::deterministicUrlHash(server->imageBase() + "/pos/b.png")));
  admin({"product-field", id, "image_url", "null"});
}

TEST_F(PosDataOnServer, StoreRecordIsCachedAndDisplayFlagsFollowOnlyTheBooleanTrue) {
  // A text "true" as older stores may hold it (the settings endpoint now
  // takes only a boolean there), written into the store's record directly.
  ASSERT_TRUE(server->setBrandConfig(
      {"pos_show_product_images=\"true\"", "pos_show_barcode_products=true", "pos_product_size=\"large\""}));
  PreferenceStore::instance().setBool("pos_show_product_names_" + brand(), false);
  PosScreenState* s = open();
  PreferenceStore& prefs = PreferenceStore::instance();
  // The text "true" turns the flag off, both in the stored preference and on the screen, while the
  // boolean true of the barcode flag turns that one on.
  EXPECT_EQ(prefs.getBool("pos_show_product_images_" + brand()), false);
  EXPECT_FALSE(s->display.showProductImages);
  EXPECT_TRUE(s->display.showBarcodeProducts);
  EXPECT_EQ(prefs.getBool("pos_show_product_names_" + brand()), false);  // absent in the config: unchanged
  EXPECT_EQ(s->display.productTileSize, "large");
  EXPECT_EQ(prefs.getString("brand_tax_id_" + brand()), "0105500000000");
  EXPECT_EQ(s->brandRecord.value("name").toString(), QStringLiteral("ร้านกาแฟซาร์โว (สาธิต)"));
  EXPECT_TRUE(prefs.getString("cached_brand_settings_" + brand())->contains("pos_product_size"));
  const QJsonObject back{{"pos_show_product_images", QJsonValue()},
                         {"pos_show_barcode_products", QJsonValue()},
                         {"pos_product_size", QJsonValue()}};
  server->post("/api/settings", back, token, brand());
}

TEST_F(PosDataOnServer, RestoreMatchesASourceOrderIdUnlessTheWalkInBillHasLines) {
  const QString id = staffOrder("pending", "pos", "A4");
  // The stored id is that of the plain server order, while the selected entry is a group with an
  // id of its own, so the match has to go through the group's source ids.
  PreferenceStore::instance().setString("active_table_order_id_" + brand(), id);
  PosScreenState* s = open();
  ASSERT_TRUE(s->bill.selectedTableOrder.has_value());
  EXPECT_TRUE(s->bill.selectedTableOrder->value("id").toString().startsWith("table-group-"));
  EXPECT_TRUE(PosTablesState::sourceOrderIdsFor(*s->bill.selectedTableOrder).contains(id));
  s->bill.selectedTableOrder.reset();
  // One line on the walk-in bill is enough to stop the restore, though the order is still pending
  // and was restored at startup.
  s->bill.cartLines = {QVariantMap{{"id", "p"}, {"qty", 1}, {"price", 10}}};
  qvtest::await(s->restoreActiveTableOrderIfAny());
  EXPECT_FALSE(s->bill.selectedTableOrder.has_value());
}

TEST_F(PosDataOnServer, PaidCheckAsksOnlyWithSomethingToAskAndReadsOnlyBooleanTrue) {
  PosScreenState* s = open();
  // G3 is pending and G3x paid. The labels differ by one character at the end, so a lookup by the
  // start of the label would report G3 as paid.
  const QString open = staffOrder("pending", "pos", "G3");
  const QString paid = staffOrder("paid", "pos", "G3x");
  EXPECT_FALSE(qvtest::await(s->checkIfOrderAlreadyPaid({{"id", "walk"}, {"table_label", "Walk-in"}})));
  EXPECT_FALSE(qvtest::await(s->checkIfOrderAlreadyPaid({{"id", open}})));
  EXPECT_TRUE(qvtest::await(s->checkIfOrderAlreadyPaid({{"_source_order_ids", QVariantList{paid}}})));
  // Neither "x" nor "not-a-uuid" is a UUID, so the label is what is left to find the paid order
  // by.
  EXPECT_TRUE(
      qvtest::await(s->checkIfOrderAlreadyPaid({{"id", "x"}, {"table_id", "not-a-uuid"}, {"table_label", "G3x"}})));
  EXPECT_FALSE(qvtest::await(s->checkIfOrderAlreadyPaid({{"id", "x"}, {"table_label", "G3"}})));
}

TEST_F(PosDataOnServer, PaidCheckWithoutAnswerInThreeSecondsIsFalse) {
  PosScreenState* s = open();
  // Takes the connection but sends nothing, so the request neither fails nor succeeds and the time
  // limit is what has to end it.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QList<QTcpSocket*> held;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
  qputenv("QV_API_BASE", QStringLiteral("https://127.0.0.1:%1/api").arg(silent.serverPort()).toUtf8());
  auto check = s->checkIfOrderAlreadyPaid({{"_source_order_ids", QVariantList{uuid()}}});
  // The clock is moved after the request has had time to reach the silent server, so the limit is
  // already running.
  qvtest::waitUntil([&] { return !held.isEmpty(); }, 3000);
  // 2900 ms stays below the limit of three seconds; 200 more makes 3100 and passes it.
  clock.advance(2900);
  qvtest::processEvents();
  clock.advance(200);
  const bool answer = qvtest::await(std::move(check), 5000);
  // Restored before the answer is checked, so that TearDown and later tests reach the local server
  // again.
  qputenv("QV_API_BASE", server->apiBase().toUtf8());
  EXPECT_FALSE(answer);
}

}  // namespace
