// The retail goods screen against the local server over real HTTPS: a
// product made with a scanned barcode and then sold on the POS by scanning
// it, an edit without a twin, deletes the server refuses (one and in bulk),
// the central catalogue import with refusals, a drag under a filter, what
// the server's paths accept and refuse, and the screens grabbed with the
// demo store's data.
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "account/profile_cache_service.h"
#include "ui/widgets/barcode_scanner_modal.h"
#include "core/start_detached.h"
#include "data/database_helper.h"
#include "data/pos_store.h"
#include "retail/widgets/add_master_product_modal.h"
#include "pos/pos_image_path_resolver.h"
#include "pos/pos_screen.h"
#include "pos_fixture.h"
#include "retail/widgets/admin_import_dialog.h"
#include "retail/widgets/master_product_screen.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"
#include "support/local_server.h"
#include "ui/app_toast.h"
#include "ui/overlay_card.h"
#include "ui/reorder_ui_widgets.h"
#include "ui/widgets/image_cropper_helper.h"

using qvtest::LocalServer;
using namespace qv::retail;
using Screen = MasterProductScreenState;

namespace {

// Each case starts with the store as seeded and its retail goods.
class RetailOnServer : public qvtest::OwnerOnServerTest {
 protected:
  // Set in the constructor because the test framework calls SetUp after it, so the flag stands
  // when the base's SetUp runs.
  RetailOnServer() { resetServerData = true; }
  void SetUp() override {
    // The POS fixture empties the stores: the owner is signed in after it.
    f = std::make_unique<postest::PosFixture>();
    // A fatal failure in the base's SetUp returns only from that function. Without the check after
    // it, this one would go on to use a server or sign-in that may not be there.
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server->seedRetailDemo());
    // The owner's profile with every permission is put in this device's cache before a screen is
    // opened.
    qvtest::await(qv::ProfileCacheService::save(brand(), {{"role", "owner"}, {"permissions", QVariantList{"*"}}}));
  }
  // The order matters. The screen is a child of the fixture's window, so it is deleted first;
  // resetting the fixture first would delete it with the window and leave this pointer dangling.
  // The base goes last, as its server and sign-in were used by both.
  void TearDown() override {
    delete screen;
    screen = nullptr;
    f.reset();
    OwnerOnServerTest::TearDown();
  }
  // Moves the fixture's clock on until the condition holds, at most maxMs of that clock. The
  // result must be checked, since running out of time only returns false.
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 20'000) { return f->advanceUntil(done, maxMs); }
  void advance(qint64 ms) { f->advance(ms); }
  // Empty when no toast is up or when it is not the usual card, so a comparison with an expected
  // text then simply fails.
  QString toastText() const {
    auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
    return card ? card->text() : QString();
  }
  // Calls the server directly, past the screen. Without a token it acts as the signed-in owner,
  // and an empty body is sent as no bytes at all rather than as "{}".
  LocalServer::Reply api(const QByteArray& method, const QString& path, const QJsonObject& body = {}, QString as = {},
                         const QString& store = brand()) {
    return server->request(
        method, "/api" + path, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
        as.isEmpty() ? token : as, store, {qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))});
  }
  // Returns once the first load has finished and its changes have had 300 ms to settle. The wait
  // is an EXPECT because the fatal ASSERT cannot be used in a function that returns a value; a
  // failed load therefore does not stop the test here.
  MasterProductScreen* openScreen() {
    screen = new MasterProductScreen(&f->window);
    screen->resize(f->window.size());
    screen->show();
    const int before = 0;
    EXPECT_TRUE(advanceUntil([&] { return screen->state().loadsFinished() > before && !screen->state().isLoading; }));
    advance(300);
    return screen;
  }
  Screen& state() { return screen->state(); }
  // Waits for a load that finished after the count given, so take that count before the action
  // that causes the load. Looking at isLoading alone would not do: it is also false before the
  // reload has begun.
  bool reloaded(int after) {
    return advanceUntil([&] { return state().loadsFinished() > after && !state().isLoading; });
  }
  // The product as the server stores it, or an empty map if there is none. The condition is pasted
  // into the statement after the store's own placeholder, so its values follow the store's id in
  // the bind list. The left join keeps a product that has no details row.
  QVariantMap serverProduct(const QString& where, const QVariantList& binds) {
    return server
        ->rows(
            "SELECT p.*, d.stock, d.cost_price FROM products p LEFT JOIN retail_details d ON d.product_id = p.id "
            "WHERE p.brand_id = ? AND p.item_type = 'retail' AND " +
                where,
            QVariantList{brand()} + binds)
        .value(0);
  }
  qlonglong retailCount() {
    return server->scalar("SELECT COUNT(*) FROM products WHERE brand_id = ? AND item_type = 'retail'", {brand()})
        .toLongLong();
  }
  // The first visible widget of the type in the window, or null. Hidden ones are passed over, so
  // an editor that was closed but not yet deleted is not mistaken for the new one.
  template <typename T>
  T* shown() {
    for (T* w : f->window.findChildren<T*>())
      if (w->isVisible()) return w;
    return nullptr;
  }
  // The store's retail goods as this device's POS copy holds them.
  void mirrorRetailGoodsLocally() {
    // Replaces the store's whole local catalogue with just these products. Tests that look at the
    // local rows call this first, as the local database does not hold the goods otherwise.
    qv::db::Rows rows;
    for (const QVariantMap& r : server->rows(
             "SELECT id, name, barcode, price, sort_order FROM products WHERE brand_id = ? AND item_type = 'retail'",
             {brand()}))
      rows << QVariantMap{{"id", r.value("id")},       {"brand_id", brand()},
                          {"name", r.value("name")},   {"barcode", r.value("barcode")},
                          {"price", r.value("price")}, {"sort_order", r.value("sort_order")},
                          {"item_type", "retail"}};
    qv::PosStore::CatalogueRows c;
    c.products = rows;
    qvtest::await(qv::PosStore(qv::DatabaseHelper::instance()).replaceCatalogue(brand(), c));
  }
  static qv::db::Rows localRows(const QString& sql, const QVariantList& args = {}) {
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    return qvtest::await(db->query(sql, args));
  }

  // Owns the window that the screens are put in, as well as the clock and the POS.
  std::unique_ptr<postest::PosFixture> f;
  MasterProductScreen* screen = nullptr;
};

TEST_F(RetailOnServer, AProductMadeWithAScannedBarcodeIsSoldOnThePosByScanningIt) {
  openScreen();
  const qlonglong before = retailCount();
  screen->openMasterFormModal();
  ASSERT_TRUE(advanceUntil([&] { return shown<qv::retail::AddMasterProductModal>() != nullptr; }));
  auto* editor = shown<qv::retail::AddMasterProductModal>();
  EXPECT_EQ(editor->categoryField()->currentText(), QStringLiteral("เครื่องดื่ม"));  // the first category
  editor->nameField()->setText(QStringLiteral("น้ำแร่ภูเขา 330 มล."));
  editor->priceField()->setText(QStringLiteral("14"));
  // A code typed first, so the check after the scan shows that the scan replaces the field instead
  // of adding to it.
  editor->barcodeField()->setText(QStringLiteral("typed-first"));
  QTest::mouseClick(editor->scanButton(), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return shown<qv::ui::BarcodeScannerModal>() != nullptr; }));
  auto* sheet = shown<qv::ui::BarcodeScannerModal>();
  // The blanks around the code must be gone when it reaches the editor and the toast.
  sheet->field()->setText(QStringLiteral(" 8857777000012 "));
  sheet->submit();
  ASSERT_TRUE(advanceUntil([&] { return editor->barcodeField()->text() == QStringLiteral("8857777000012"); }));
  EXPECT_EQ(toastText(), qv::retail::AddMasterProductModal::kScanned + QStringLiteral("8857777000012"));
  advance(500);
  // Read before the click, as reloaded needs a load that finished later than this.
  const int loads = state().loadsFinished();
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(reloaded(loads));
  EXPECT_EQ(retailCount(), before + 1);
  const QVariantMap made = serverProduct("barcode = ?", {"8857777000012"});
  ASSERT_FALSE(made.isEmpty());
  EXPECT_EQ(made.value("name").toString(), QStringLiteral("น้ำแร่ภูเขา 330 มล."));
  EXPECT_TRUE(made.value("cost_price").isNull());  // a blank cost is none
  // The goods screen makes room for the POS in the same window. The pointer is cleared so that
  // TearDown does not delete it a second time.
  delete screen;
  screen = nullptr;

  // The counter sells it by its code.
  auto* pos = f->open(brand());
  // Scans are tried only after the POS reports its start as finished, which is given up to 30
  // seconds of the fixture's clock.
  bool started = false;
  QObject::connect(pos->state(), &qv::PosScreenState::startupFinished, [&] { started = true; });
  ASSERT_TRUE(advanceUntil([&] { return started; }, 30'000));
  f->state->handleBarcodeScan(QStringLiteral("8857777000012"));
  ASSERT_TRUE(advanceUntil([&] { return !f->state->bill.cartLines.isEmpty(); }));
  EXPECT_EQ(
      f->state->bill.cartLines.last().value("product_name", f->state->bill.cartLines.last().value("name")).toString(),
      QStringLiteral("น้ำแร่ภูเขา 330 มล."));
  // The price typed in the editor has gone through the server and the POS's own load into the
  // bill.
  EXPECT_DOUBLE_EQ(f->state->bill.cartLines.last().value("price").toDouble(), 14);
}

TEST_F(RetailOnServer, AnEditUpdatesTheProductWithoutATwinAndKeepsItsStock) {
  openScreen();
  const qlonglong before = retailCount();
  const QVariantMap stored = serverProduct("sku = ?", {"SNK-004"});
  // The editor is opened with the screen's own copy of the product, as a tap on its tile would do,
  // and not with the row read from the server.
  QVariantMap shownProduct;
  for (const QVariantMap& p : state().products)
    if (p.value("id") == stored.value("id")) shownProduct = p;
  ASSERT_FALSE(shownProduct.isEmpty());
  screen->openMasterFormModal(shownProduct);
  ASSERT_TRUE(advanceUntil([&] { return shown<qv::retail::AddMasterProductModal>() != nullptr; }));
  auto* editor = shown<qv::retail::AddMasterProductModal>();
  EXPECT_EQ(editor->priceField()->text(), "35");
  EXPECT_EQ(editor->stockField()->text(), "18");
  // While editing, the stock is shown but cannot be typed over, and its label says so. That is why
  // the 18 must still be there after the save.
  EXPECT_TRUE(editor->stockField()->isReadOnly());
  EXPECT_EQ(editor->stockLabel()->text(), qv::retail::AddMasterProductModal::kStockEdit);
  EXPECT_EQ(editor->saveButton()->text(), qv::retail::AddMasterProductModal::kEditSave);
  // Prefilling alone is no change, so closing now would ask nothing; after the two fields are
  // typed it is one.
  EXPECT_FALSE(editor->hasUnsavedChanges());
  advance(400);
  qvtest::grab(&f->window, "retail_master_editor");
  editor->priceField()->setText(QStringLiteral("39"));
  editor->descriptionField()->setText(QStringLiteral("ถุงใหญ่"));
  EXPECT_TRUE(editor->hasUnsavedChanges());
  const int loads = state().loadsFinished();
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(reloaded(loads));
  EXPECT_EQ(toastText(), Screen::kSaved);
  // An edit saved as a new product would raise this count by one.
  EXPECT_EQ(retailCount(), before);
  const QVariantMap after = serverProduct("id = ?", {stored.value("id")});
  EXPECT_DOUBLE_EQ(after.value("price").toDouble(), 39);
  EXPECT_EQ(after.value("stock").toInt(), 18);
  // Its place among the goods is the one it had.
  const auto rank = [&](const QVariant& id) {
    const QList<QVariantMap> rows = server->rows(
        "SELECT id FROM products WHERE brand_id = ? AND item_type = 'retail' ORDER BY sort_order, id", {brand()});
    for (int i = 0; i < rows.size(); ++i)
      if (rows[i].value("id") == id) return i;
    return -1;
  };
  // The rank is counted over the stored order, starting at 0, so this is the fourteenth product. A
  // save that lost or shifted its order would move it, even if the price came out right.
  EXPECT_EQ(rank(stored.value("id")), 13);
}

TEST_F(RetailOnServer, ARefusedDeleteKeepsTheProductAndItsPictureOnThisDevice) {
  // The local copy must hold the product beforehand, or the check that the refused delete left it
  // there would have nothing to find.
  mirrorRetailGoodsLocally();
  openScreen();
  const QString id = serverProduct("sku = ?", {"HOM-008"}).value("id").toString();
  const QString folder = qv::PosImagePathResolver::imageFolderFor(brand());
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString picture = folder + "/lighter.png";
  {
    // Only the file's being there is checked, so three bytes will do; they are no real picture.
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
  }
  // Ties the file to the product in the local database, which is how the delete finds the picture
  // to remove.
  qvtest::await(qv::PosStore(qv::DatabaseHelper::instance()).saveLocalImagePaths(brand(), {{id, picture}}));
  // The fault answers one delete of this product with 500 and is then used up, so the second try
  // gets through.
  ASSERT_TRUE(server->setFault("DELETE", "/api/master-products/" + id, 500, 1));
  EXPECT_FALSE(qvtest::await(state().deleteMasterProductData(id)));
  EXPECT_EQ(toastText(), Screen::kDeleteFailed);
  // After the refusal nothing may have gone ahead of the server's answer: the local row, the
  // picture and the server's row are all still there.
  EXPECT_EQ(localRows("SELECT id FROM products WHERE id = ?", {id}).size(), 1);
  EXPECT_TRUE(QFile::exists(picture));
  EXPECT_FALSE(serverProduct("id = ?", {id}).isEmpty());
  // Accepted the second time: gone here and there.
  EXPECT_TRUE(qvtest::await(state().deleteMasterProductData(id)));
  EXPECT_EQ(toastText(), Screen::kDeleted);
  EXPECT_TRUE(localRows("SELECT id FROM products WHERE id = ?", {id}).isEmpty());
  EXPECT_FALSE(QFile::exists(picture));
  EXPECT_TRUE(serverProduct("id = ?", {id}).isEmpty());
}

TEST_F(RetailOnServer, ABulkDeleteOfThreeWithOneRefusedCountsTwoOfThree) {
  openScreen();
  const qlonglong before = retailCount();
  QStringList ids;
  for (const char* sku : {"HOM-001", "HOM-002", "HOM-003"})
    ids << serverProduct("sku = ?", {sku}).value("id").toString();
  // The middle one of the three is refused, which shows that the deletes go on after a failure
  // instead of stopping at it.
  ASSERT_TRUE(server->setFault("DELETE", "/api/master-products/" + ids[1], 403, 1));
  state().startMultiSelectMode();
  for (const QString& id : ids) state().toggleSelectItem(id);
  advance(200);
  qvtest::grab(&f->window, "retail_master_selection");
  // Started without waiting for its end: it stops at the confirm question, which this test itself
  // has to answer below. Awaiting it here would never return.
  qv::startDetached(state().deleteSelectedProducts());
  QPushButton* yes = nullptr;
  ASSERT_TRUE(
      advanceUntil([&] { return (yes = f->window.findChild<QPushButton*>("master_delete_many_confirm")) != nullptr; }));
  EXPECT_EQ(yes->text(), QStringLiteral("ลบ 3 รายการ"));
  advance(300);
  QTest::mouseClick(yes, Qt::LeftButton);
  // Two of three went through, and the toast gives both numbers. The mode has ended although one
  // delete failed, and the refused product is still stored.
  ASSERT_TRUE(advanceUntil([&] { return toastText() == Screen::bulkDeleteText(2, 3); }));
  EXPECT_FALSE(state().isMultiSelectMode);
  EXPECT_EQ(retailCount(), before - 2);
  EXPECT_FALSE(serverProduct("id = ?", {ids[1]}).isEmpty());
}

TEST_F(RetailOnServer, AnImportOfFiveWithTwoRefusedMakesThreeAndCountsThemOnce) {
  openScreen();
  const qlonglong before = retailCount();
  // Five catalogue entries the store does not have.
  const QList<QVariantMap> entries = server->rows(
      "SELECT id, name, barcode, sku, description, image_url, price, cost_price, is_pack FROM admin_products "
      "WHERE barcode NOT IN (SELECT barcode FROM products WHERE barcode IS NOT NULL) ORDER BY position LIMIT 5");
  ASSERT_EQ(entries.size(), 5);
  // The entries go in by catalogue position, and the checks below count on the import sending them
  // in the same order.
  QVariantList picked;
  for (const QVariantMap& e : entries) picked << e;
  // The first two creates fail with 500 and the next three get through, so entries 0 and 1 are the
  // ones missing.
  ASSERT_TRUE(server->setFault("POST", "/api/master-products", 500, 2));
  qvtest::await(
      state().importProducts({{"products", picked}, {"local_category_id", "6a0b7c10-0000-4000-8000-00000000a002"}}));
  EXPECT_EQ(toastText(), Screen::importText(3));
  EXPECT_EQ(retailCount(), before + 3);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const QVariantMap made = serverProduct("barcode = ?", {entries[i].value("barcode")});
    EXPECT_EQ(made.isEmpty(), i < 2);
    if (!made.isEmpty()) {
      EXPECT_EQ(made.value("category_id").toString(), "6a0b7c10-0000-4000-8000-00000000a002");
      // An imported product starts with no stock; only its description and prices come from the
      // catalogue.
      EXPECT_EQ(made.value("stock").toInt(), 0);
    }
  }
  // One counter request named the three that came in.
  const QList<QVariantMap> counted =
      server->rows("SELECT product_id FROM admin_product_imports WHERE brand_id = ? ORDER BY product_id", {brand()});
  QStringList countedIds, expected;
  for (const QVariantMap& r : counted) countedIds << r.value("product_id").toString();
  for (int i = 2; i < 5; ++i) expected << entries[i].value("id").toString();
  // Sorted to match the ORDER BY of the query above; the entries themselves were read by position,
  // not by id.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(countedIds, expected);
  for (const QString& id : expected)
    EXPECT_EQ(server->scalar("SELECT import_count FROM admin_products WHERE id = ?", {id}).toInt(), 1);
  // All refused: an error toast, and no counter request.
  ASSERT_TRUE(server->setFault("POST", "/api/master-products", 500, 5));
  // All five faults are used up by this run, one for each entry, including the three that the
  // store already has by now.
  qvtest::await(state().importProducts({{"products", picked}}));
  EXPECT_EQ(toastText(), Screen::importText(0));
  // Still the three rows from the first import, counted over all stores.
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM admin_product_imports").toInt(), 3);
}

TEST_F(RetailOnServer, ADragUnderAFilterKeepsHiddenGoodsInPlaceHereAndOnTheServer) {
  mirrorRetailGoodsLocally();
  openScreen();
  const QList<QVariantMap> all = state().sortedAllMasterProducts();
  // The seeded goods are numbered 0 to 29 without gaps, so an index in this list is also the
  // stored sort_order. The checks below rest on that.
  ASSERT_EQ(all.size(), 30);
  state().chooseCategoryChip("6a0b7c10-0000-4000-8000-00000000a003");  // ของใช้ในบ้าน: places 20..29
  state().setSearchQuery(QStringLiteral("ถ"));  // ถุงขยะ, ถ่านไฟฉาย
  advance(200);
  const QList<QVariantMap> visible = state().visibleProducts();
  ASSERT_EQ(visible.size(), 2);
  const QString first = visible[0].value("id").toString(), second = visible[1].value("id").toString();
  // Moves the clock well past the 160 ms that must lie between two live moves.
  f->clock.advance(1000);
  state().beginDrag(second);
  // The two shown goods stand at 26 and 28 among all thirty. Dragging the second onto the first
  // swaps them within those two places, so the hidden product at 27 does not move.
  ASSERT_TRUE(state().liveReorderMasterProduct(second, first, visible));
  // The drop only starts the storing, so the server is polled until the new order has arrived.
  state().endDrag();
  ASSERT_TRUE(advanceUntil(
      [&] { return server->scalar("SELECT sort_order FROM products WHERE id = ?", {second}).toInt() == 26; }));
  EXPECT_EQ(server->scalar("SELECT sort_order FROM products WHERE id = ?", {first}).toInt(), 28);
  // Every other product keeps its place, on the server and in this device's copy.
  for (int i = 0; i < all.size(); ++i) {
    const QString id = all[i].value("id").toString();
    if (id == first || id == second) continue;
    SCOPED_TRACE(i);
    EXPECT_EQ(server->scalar("SELECT sort_order FROM products WHERE id = ?", {id}).toInt(), i);
  }
  ASSERT_TRUE(advanceUntil([&] {
    // The local copy is written on its own path, so it gets its own wait; its arrival does not
    // follow from the server's.
    return localRows("SELECT sort_order FROM products WHERE id = ?", {second}).value(0).value("sort_order").toInt() ==
           26;
  }));
  EXPECT_EQ(localRows("SELECT sort_order FROM products WHERE id = ?", {first}).value(0).value("sort_order").toInt(),
            28);
  EXPECT_EQ(localRows("SELECT sort_order FROM products WHERE id = ?", {all[0].value("id")})
                .value(0)
                .value("sort_order")
                .toInt(),
            0);
}

TEST_F(RetailOnServer, ThePathsCheckTheirFieldsTheirStoreAndTheirUser) {
  struct Case {
    const char* what;
    QJsonObject body;
    int status;
    const char* field;
  };
  // Each row breaks one rule and names the field the answer must mention. "1e400" is a text too
  // large for a double. The last row carries an id, which makes it an edit of a product this store
  // does not have, so it gets a 404 and names no field.
  const QList<Case> cases{
      {"no name", {{"price", 5}}, 400, "name"},
      {"name too long", {{"name", QString(201, u'ก')}}, 400, "name"},
      {"barcode too long", {{"name", "x"}, {"barcode", QString(65, u'1')}}, 400, "barcode"},
      {"barcode not printable", {{"name", "x"}, {"barcode", "88\t50"}}, 400, "barcode"},
      {"price not finite", {{"name", "x"}, {"price", "1e400"}}, 400, "price"},
      {"price too large", {{"name", "x"}, {"price", 10000001}}, 400, "price"},
      {"cost too small", {{"name", "x"}, {"cost_price", -10000001}}, 400, "cost_price"},
      {"stock not whole", {{"name", "x"}, {"stock", 2.5}}, 400, "stock"},
      {"unknown category", {{"name", "x"}, {"category_id", "m-404"}}, 400, "category_id"},
      {"a barcode the store has",
       {{"name", "x"}, {"barcode", serverProduct("sku = ?", {"BEV-001"}).value("barcode").toString()}},
       409,
       "barcode"},
      {"another store's product", {{"id", "not-here"}, {"name", "x"}}, 404, nullptr},
  };
  // Counted after the table is built and before anything is sent, so the check behind the loop
  // shows that no refused request left a product.
  const qlonglong before = retailCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = api("POST", "/master-products", c.body);
    EXPECT_EQ(r.status, c.status) << r.body.toStdString();
    // Only looks for the field's name somewhere in the answer; its exact shape is not fixed here.
    if (c.field) EXPECT_TRUE(QString::fromUtf8(r.body).contains(QString::fromLatin1(c.field))) << r.body.toStdString();
  }
  EXPECT_EQ(retailCount(), before);
  // One key, one product.
  const QList<QPair<QByteArray, QByteArray>> keyed{
      qMakePair(QByteArray("Content-Type"), QByteArray("application/json")),
      qMakePair(QByteArray("Idempotency-Key"), QByteArray("open-1"))};
  const QByteArray body = QJsonDocument(QJsonObject{{"name", "ซ้ำ"}, {"price", 5}}).toJson();
  // The same body under the same key, twice. The second answer is a 200 with the first one's
  // product id, and the count goes up by one, not two.
  const auto a = server->request("POST", "/api/master-products", body, token, brand(), keyed);
  const auto b = server->request("POST", "/api/master-products", body, token, brand(), keyed);
  ASSERT_EQ(a.status, 200);
  ASSERT_EQ(b.status, 200);
  EXPECT_EQ(a.json.value("data").toObject().value("id"), b.json.value("data").toObject().value("id"));
  EXPECT_EQ(retailCount(), before + 1);
  // Another store's owner, a cashier: refused; the catalogue is anyone's to read.
  const QString other = server->login(LocalServer::otherOwnerEmail(), server->passwords().other);
  const QString cashier = server->login(LocalServer::cashierEmail(), server->passwords().cashier);
  const QString id = serverProduct("sku = ?", {"BEV-002"}).value("id").toString();
  // Two different refusals. The other owner asks within their own store, where this product does
  // not exist: 404. The cashier asks in the right store but may not delete or list these goods:
  // 403.
  EXPECT_EQ(server->request("DELETE", "/api/master-products/" + id, {}, other, LocalServer::otherBrandId()).status,
            404);
  EXPECT_EQ(server->request("DELETE", "/api/master-products/" + id, {}, cashier, brand()).status, 403);
  EXPECT_EQ(api("GET", "/master-products", {}, cashier).status, 403);
  const auto catalogue = server->get("/api/admin/products", cashier);
  ASSERT_EQ(catalogue.status, 200);
  const QJsonArray entries = catalogue.json.value("products").toArray();
  EXPECT_EQ(entries.size(), 2000);
  int packs = 0, flagged = 0, shared = 0;
  // Built once by calling the lambda on the spot, so each of the 2,000 entries is looked up in a
  // set instead of costing a query.
  const QSet<QString> storeBarcodes = [&] {
    QSet<QString> s;
    for (const QVariantMap& r :
         server->rows("SELECT barcode FROM products WHERE brand_id = ? AND item_type = 'retail'", {brand()}))
      s.insert(r.value("barcode").toString());
    return s;
  }();
  for (const QJsonValue& v : entries) {
    const QVariantMap e = v.toObject().toVariantMap();
    // Counted with the import dialog's own rule, by flag or by name, and next to it the entries
    // with the flag alone. That flagged is the smaller number shows that some packs are known only
    // by their names.
    if (AdminImportDialogState::isPackProduct(e)) ++packs;
    if (e.value("is_pack").toBool()) ++flagged;
    if (storeBarcodes.contains(e.value("barcode").toString())) ++shared;
  }
  EXPECT_NEAR(packs, 667, 1);
  EXPECT_GT(flagged, 0);
  EXPECT_LT(flagged, packs);
  // These are the entries the import dialog leaves out for this store: 2,000 less 20 gives the
  // 1,980 expected of the dialog in the next test.
  EXPECT_EQ(shared, 20);
  // Counted once per store and entry.
  const QString entry = entries[100].toObject().value("id").toString();
  // The entry stands twice in one request, and the request is sent twice, yet its count ends at 1
  // and not at 4.
  const QJsonObject patch{{"action", "increment_import"}, {"product_ids", QJsonArray{entry, entry}}};
  EXPECT_EQ(api("PATCH", "/admin/products", patch).status, 200);
  EXPECT_EQ(api("PATCH", "/admin/products", patch).status, 200);
  EXPECT_EQ(server->scalar("SELECT import_count FROM admin_products WHERE id = ?", {entry}).toInt(), 1);
  // The list is measured as sent: 501 times the same id is still refused, although only one entry
  // is named.
  QJsonArray tooMany;
  for (int i = 0; i < 501; ++i) tooMany.append(entry);
  EXPECT_EQ(api("PATCH", "/admin/products", {{"action", "increment_import"}, {"product_ids", tooMany}}).status, 400);
}

TEST_F(RetailOnServer, TheScreenIsGrabbedInItsViewsAndTheImportDialogOnItsPackTab) {
  openScreen();
  EXPECT_EQ(state().products.size(), 30);
  qvtest::grab(&f->window, "retail_master_grid");
  QTest::mouseClick(screen->listButton(), Qt::LeftButton);
  advance(400);
  EXPECT_TRUE(state().isListView);
  qvtest::grab(&f->window, "retail_master_list");
  QTest::mouseClick(screen->gridButton(), Qt::LeftButton);
  state().chooseCategoryChip("6a0b7c10-0000-4000-8000-00000000a002");
  // Reorder mode takes the goods now shown, the ten of the chosen category, and not all thirty.
  state().startReorderMasterProducts(state().visibleProducts());
  advance(400);
  ASSERT_TRUE(state().isReorderMode);
  EXPECT_EQ(state().reorderItems.size(), 10);
  qvtest::grab(&f->window, "retail_master_reorder");
  // Left before the chip is changed, so the following steps start from the plain screen with
  // nothing rearranged.
  state().cancelReorderMasterProducts();
  state().chooseCategoryChip("ALL");
  advance(300);

  QTest::mouseClick(screen->importButton(), Qt::LeftButton);
  AdminImportDialog* dialog = nullptr;
  // The assignment inside the condition keeps the dialog for the lines below. The state is looked
  // at only once the dialog is there, and the wait goes on until its catalogue has loaded.
  ASSERT_TRUE(advanceUntil([&] { return (dialog = shown<AdminImportDialog>()) && !dialog->state().loading; }));
  // The store's 20 barcodes are left out of every tab.
  EXPECT_EQ(dialog->state().allCount, 1980);
  QTest::mouseClick(dialog->tab(AdminImportDialogState::kPack), Qt::LeftButton);
  advance(200);
  EXPECT_EQ(dialog->state().packFilter, AdminImportDialogState::kPack);
  // Three rows of the pack tab are ticked, and the button counts them in its label.
  dialog->tapRow(0);
  dialog->tapRow(1);
  dialog->tapRow(2);
  EXPECT_EQ(dialog->importButton()->text(), QStringLiteral("นำเข้า (3)"));
  advance(400);
  qvtest::grab(&f->window, "retail_import_pack_tab");
  const qlonglong before = retailCount();
  QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return toastText() == Screen::importText(3); }, 30'000));
  // The toast alone does not tell that the list was read again, so the test also waits until the
  // screen holds the 30 seeded goods and the 3 new ones.
  ASSERT_TRUE(advanceUntil([&] { return !state().isLoading && state().products.size() == 33; }));
  EXPECT_EQ(retailCount(), before + 3);
}

TEST_F(RetailOnServer, ASaveDuringAnUploadWaitsForThePictureAndANamelessAnswerFails) {
  openScreen();
  // A real picture encoded in memory, so the upload needs no file on disk.
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(QColor(30, 140, 90));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const qv::ui::ProcessedImage picture{png, QStringLiteral("bottle.png"), QStringLiteral("image/png")};

  // A 200 that names no file is a failed upload: the address stays empty.
  screen->openMasterFormModal();
  ASSERT_TRUE(advanceUntil([&] { return shown<qv::retail::AddMasterProductModal>() != nullptr; }));
  auto* editor = shown<qv::retail::AddMasterProductModal>();
  // The next upload is answered with 200 by the fault and not by the real handler. The status
  // alone must not be taken as success.
  ASSERT_TRUE(server->setFault("POST", "/api/upload", 200, 1));
  qvtest::await(editor->uploadProcessed(picture));
  EXPECT_EQ(toastText(), qv::retail::AddMasterProductModal::kUploadFailed);
  EXPECT_TRUE(editor->imageAddress().isEmpty());
  // The failed upload must clear this flag, or a later save would wait for a picture that never
  // comes.
  EXPECT_FALSE(editor->isUploading());

  // Saved while the next upload runs: the save follows it with its picture.
  editor->nameField()->setText(QStringLiteral("น้ำดื่มมีรูป"));
  editor->priceField()->setText(QStringLiteral("12"));
  // Runs up to its first wait and then returns here, so the upload is already marked as running in
  // the next line, before any answer can have been handled.
  qv::startDetached(editor->uploadProcessed(picture));
  ASSERT_TRUE(editor->isUploading());
  const int loads = state().loadsFinished();
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  // The click has sent nothing yet: the save is noted and waits for the upload. The button is
  // disabled meanwhile, so a second click cannot ask for another save.
  EXPECT_TRUE(editor->isSaveWaiting());
  EXPECT_FALSE(editor->saveButton()->isEnabled());
  // No further click is made. The load that follows can only come from the waiting save, which
  // went on by itself once the upload ended.
  ASSERT_TRUE(reloaded(loads));
  const QVariantMap made = serverProduct("name = ?", {QStringLiteral("น้ำดื่มมีรูป")});
  ASSERT_FALSE(made.isEmpty());
  const QString url = made.value("image_url").toString();
  // The stored address is the image base, one slash and then the path, which has the store's id in
  // it. The part after the base and its slash must not begin with another slash.
  EXPECT_TRUE(url.startsWith(server->imageBase() + "/")) << url.toStdString();
  EXPECT_FALSE(url.mid(server->imageBase().size() + 1).startsWith("/")) << url.toStdString();
  EXPECT_TRUE(url.contains(brand())) << url.toStdString();
}

}  // namespace

TEST_F(RetailOnServer, ASecureStoreThatFailsEndsTheStartAndTheImportsReloadInTheErrorState) {
  // Keeps the device's secure store failing for as long as it lives, here the whole test, so both
  // the first load and the reload after the import meet the failure.
  const qvtest::SecureStoreAway away;
  // Set up by hand instead of with openScreen, because this test waits for the load to end in an
  // error.
  screen = new MasterProductScreen(&f->window);
  screen->resize(f->window.size());
  screen->show();
  // Tells which of the two views is visible by its object name, or gives an empty text if neither
  // is. Within this test it hides the fixture's function of the same name.
  const auto shown = [&] {
    for (const char* name : {"master_error_view", "master_loading_view"})
      if (auto* v = screen->findChild<QWidget*>(QString::fromLatin1(name)); v && v->isVisible())
        return QString::fromLatin1(name);
    return QString();
  };
  ASSERT_TRUE(advanceUntil([&] { return state().hasLoadError && !state().isLoading; }));
  EXPECT_EQ(shown(), "master_error_view");
  // An import ends with a reload of the list, which must read the store.
  const QVariantMap picked{{"products", QVariantList{QVariantMap{{"id", "x"}, {"name", "น้ำดื่ม"}, {"price", 10}}}}};
  // Started detached and then waited for with a limit, so a reload that never leaves the loading
  // state fails with the message below instead of hanging the test.
  qv::startDetached(state().importProducts(picked));
  EXPECT_TRUE(advanceUntil([&] { return !state().isLoading; })) << "the reload stayed loading";
  EXPECT_EQ(state().body(0), Screen::Body::Error);
  advance(300);
  EXPECT_EQ(shown(), "master_error_view");
}

// A load the server answered slowly (read before the delete) lands after
// the delete's own reload: the newer list stands and the deleted product
// stays gone from the screen.
TEST_F(RetailOnServer, AnOlderLoadLandingAfterADeletesReloadDoesNotBringTheProductBack) {
  openScreen();
  ASSERT_GE(state().products.size(), 2);
  const QString gone = state().products.first().value("id").toString();
  const auto shown = [&] {
    for (const QVariantMap& p : state().products)
      if (p.value("id").toString() == gone) return true;
    return false;
  };
  // Holds back one answer to this GET for 2.5 seconds. The count of 1 matters: the reload after
  // the delete uses the same path and must come through at once, ahead of the held one.
  ASSERT_TRUE(server->setHold("GET", "/api/master-products", 2500, 1));
  bool olderDone = false;
  // The state and the flag are passed as parameters and not captured. A coroutine keeps copies of
  // its parameters, while captures live in the lambda object, which may be gone when it resumes.
  // The shared pointer also keeps the state alive until then.
  auto older = [](std::shared_ptr<Screen> s, bool* done) -> QCoro::Task<> {
    co_await s->fetchMasterData();
    *done = true;
  };
  qv::startDetached(older(state().shared_from_this(), &olderDone));
  // The server has read the list (the hold taken) before the delete.
  ASSERT_TRUE(advanceUntil(
      [&] { return server->scalar("SELECT value FROM settings WHERE key = 'faults'").toString() == "[]"; }));
  bool deleted = false;
  auto deleting = [](std::shared_ptr<Screen> s, QString id, bool* done) -> QCoro::Task<> {
    co_await s->deleteMasterProductData(id);
    *done = true;
  };
  qv::startDetached(deleting(state().shared_from_this(), gone, &deleted));
  // By now the delete and its own reload are done while the older load is still held, so the list
  // is checked once before that load lands and once after it.
  ASSERT_TRUE(advanceUntil([&] { return deleted; }));
  EXPECT_EQ(toastText(), Screen::kDeleted);
  EXPECT_EQ(serverProduct("p.id = ?", {gone}), QVariantMap());
  EXPECT_FALSE(shown());
  // Its answer comes in real time; the clock stands meanwhile.
  ASSERT_TRUE(qvtest::waitUntil([&] { return olderDone; }, 30000));
  advance(300);
  EXPECT_FALSE(shown()) << "the older list put the deleted product back";
  // The late load must also not leave the screen marked as loading, whether or not its list was
  // used.
  EXPECT_FALSE(state().isLoading);
}

// A reload that lands while a tile is held brings the order from before the
// drag; the drop stores the drag's order and the screen shows that one.
TEST_F(RetailOnServer, AReloadLandingDuringADragLeavesTheScreenInTheOrderTheDropStored) {
  openScreen();
  const QList<QVariantMap> before = state().sortedAllMasterProducts();
  // Three goods are needed to move the first onto the third, which puts it at index 2.
  ASSERT_GE(before.size(), 3);
  const QString first = before[0].value("id").toString(), third = before[2].value("id").toString();
  f->clock.advance(1000);
  state().beginDrag(first);
  // Moves the tile on the screen only; nothing is stored before the drop, so the reload below
  // still reads the old order.
  ASSERT_TRUE(state().liveReorderMasterProduct(first, third, state().visibleProducts()));
  bool loaded = false;
  auto reload = [](std::shared_ptr<Screen> s, bool* done) -> QCoro::Task<> {
    co_await s->fetchMasterData();
    *done = true;
  };
  qv::startDetached(reload(state().shared_from_this(), &loaded));
  // The reload has to finish while the tile is held. Dropping first would test another order of
  // events, in which the server already has the new order.
  ASSERT_TRUE(advanceUntil([&] { return loaded; }));
  state().endDrag();
  const auto serverOrder = [&] {
    QStringList ids;
    for (const QVariantMap& r : server->rows(
             "SELECT id FROM products WHERE brand_id = ? AND item_type = 'retail' ORDER BY sort_order, id", {brand()}))
      ids << r.value("id").toString();
    return ids;
  };
  // Waits until the server has stored the drop, with the first product now at index 2, before the
  // two orders are compared.
  ASSERT_TRUE(advanceUntil([&] { return serverOrder().indexOf(first) == 2; }));
  advance(300);
  QStringList shown;
  for (const QVariantMap& p : state().sortedAllMasterProducts()) shown << p.value("id").toString();
  // Comparing the whole lists also catches a product that was lost or doubled when the reload met
  // the drag. The id count and the shown goods below must agree with the stored order as well.
  EXPECT_EQ(shown, serverOrder());
  EXPECT_EQ(state().productIds().size(), serverOrder().size());
  QStringList visible;
  for (const QVariantMap& p : state().visibleProducts()) visible << p.value("id").toString();
  EXPECT_EQ(visible, serverOrder());
}

// After a delete the stored sort orders have a gap; the editor shows a
// product's place, and a save that leaves that field alone keeps the
// product where it stands. A place typed anew is still taken.
TEST_F(RetailOnServer, AnEditAfterADeleteThatLeavesThePlaceAloneKeepsTheProductsPlace) {
  openScreen();
  const auto order = [&] {
    QStringList ids;
    for (const QVariantMap& p : state().sortedAllMasterProducts()) ids << p.value("id").toString();
    return ids;
  };
  QStringList before = order();
  ASSERT_GE(before.size(), 6);
  // Copied before the first product is taken out of the list below. The product stands at index 4
  // now and at 3 afterwards.
  const QString id = before[4];
  bool deleted = false;
  auto deleting = [](std::shared_ptr<Screen> s, QString gone, bool* done) -> QCoro::Task<> {
    co_await s->deleteMasterProductData(gone);
    *done = true;
  };
  // takeFirst does two things at once: it gives the id to delete and leaves in before the order
  // expected afterwards.
  qv::startDetached(deleting(state().shared_from_this(), before.takeFirst(), &deleted));
  ASSERT_TRUE(advanceUntil([&] { return deleted; }));
  ASSERT_EQ(order(), before);
  // Opens the editor on the screen's current copy of the product, so the second call starts from
  // what the first one stored. An empty place means that the position field is not touched. The
  // ASSERTs in here leave only this lambda, not the test.
  const auto save = [&](const QString& price, const QString& place) {
    QVariantMap product;
    for (const QVariantMap& p : state().products)
      if (p.value("id").toString() == id) product = p;
    screen->openMasterFormModal(product);
    ASSERT_TRUE(advanceUntil([&] { return shown<qv::retail::AddMasterProductModal>() != nullptr; }));
    auto* editor = shown<qv::retail::AddMasterProductModal>();
    editor->priceField()->setText(price);
    if (!place.isEmpty()) editor->positionField()->setText(place);
    advance(300);
    const int loads = state().loadsFinished();
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(reloaded(loads));
    advance(500);
    EXPECT_EQ(toastText(), Screen::kSaved);
  };
  // With the first product gone, this one is fourth, at index 3, but still stored with sort_order
  // 4. Sending its place back as a number would give it 3, the same as the product before it, and
  // the two could change places. So an untouched field must keep the stored order.
  save("31", {});
  EXPECT_EQ(serverProduct("p.id = ?", {id}).value("price").toDouble(), 31);
  EXPECT_EQ(order().indexOf(id), 3);
  EXPECT_EQ(order().join(' ').toStdString(), before.join(' ').toStdString());
  save("32", "1");
  // Place 1 was typed this time, so it is taken and the product goes to the front.
  EXPECT_EQ(order().indexOf(id), 0);
}

// Reorder mode opened while a reload was on its way; the reload lands
// without a product deleted elsewhere. Saving the arrangement keeps every
// product still there, brings none back, and the screen shows what the
// server stores.
TEST_F(RetailOnServer, AReorderSavedAfterAReloadDroppedAnArrangedProductKeepsTheRest) {
  openScreen();
  state().startReorderMasterProducts(state().visibleProducts());
  ASSERT_TRUE(state().isReorderMode);
  QStringList arranged;
  for (const QVariantMap& p : state().reorderItems) arranged << p.value("id").toString();
  ASSERT_GE(arranged.size(), 4);
  const QString gone = arranged[1];
  // Deleted straight on the server, so the screen learns of it only through the reload below,
  // while its arrangement still names the product.
  ASSERT_EQ(api("DELETE", "/master-products/" + gone).status, 200);
  const int loads = state().loadsFinished();
  qv::startDetached(state().fetchMasterData());
  ASSERT_TRUE(reloaded(loads));
  // The reload must not end the mode, or the arrangement would be lost.
  ASSERT_TRUE(state().isReorderMode);
  // The first arranged product to the end.
  state().onReorderMasterProductItem(0, int(state().reorderItems.size()) - 1);
  // The save runs with the deleted product possibly still among the arranged ones, so it has to
  // cope with an id that the reloaded list no longer has.
  bool saved = false;
  auto saving = [](std::shared_ptr<Screen> s, bool* done) -> QCoro::Task<> {
    co_await s->saveReorderedMasterProducts();
    *done = true;
  };
  qv::startDetached(saving(state().shared_from_this(), &saved));
  ASSERT_TRUE(advanceUntil([&] { return saved; }));
  advance(300);
  EXPECT_EQ(toastText(), Screen::kReorderSaved);
  // The expected order is made from the first arrangement: with A, B, C, D it takes out B, then
  // puts A at the end, which gives C, D, A. The screen and the server are both compared with it.
  QStringList expected = arranged;
  expected.removeAll(gone);
  expected.append(expected.takeFirst());
  QStringList shown;
  for (const QVariantMap& p : state().sortedAllMasterProducts()) shown << p.value("id").toString();
  EXPECT_EQ(shown.join(' ').toStdString(), expected.join(' ').toStdString());
  QStringList stored;
  for (const QVariantMap& r : server->rows(
           "SELECT id FROM products WHERE brand_id = ? AND item_type = 'retail' ORDER BY sort_order, id", {brand()}))
    stored << r.value("id").toString();
  EXPECT_EQ(stored.join(' ').toStdString(), expected.join(' ').toStdString());
}

TEST_F(RetailOnServer, ANewProductWhoseAnswerWasLostIsShownAndTypedAgainIsMadeOnce) {
  openScreen();
  const qlonglong before = retailCount();
  // Types the same name each time and a price and barcode as given, in a newly opened editor. A
  // save that is expected to be refused brings no reload to wait for, so with reloads false it
  // waits for the failure toast instead.
  const auto typeAndSave = [&](const QString& price, bool reloads = true,
                               const QString& barcode = QStringLiteral("8857777000029")) {
    screen->openMasterFormModal();
    ASSERT_TRUE(advanceUntil([&] { return shown<qv::retail::AddMasterProductModal>() != nullptr; }));
    auto* editor = shown<qv::retail::AddMasterProductModal>();
    editor->nameField()->setText(QStringLiteral("น้ำมะพร้าวกล่อง 250 มล."));
    editor->priceField()->setText(price);
    editor->barcodeField()->setText(barcode);
    advance(300);
    const int loads = state().loadsFinished();
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    if (reloads)
      ASSERT_TRUE(reloaded(loads));
    else
      ASSERT_TRUE(advanceUntil([&] { return toastText() == Screen::kSaveFailed; }));
  };
  // Counts the rows with this barcode instead of just finding one, so a product shown twice is
  // noticed.
  const auto listed = [&] {
    int n = 0;
    for (const QVariantMap& p : state().products) n += p.value("barcode").toString() == "8857777000029";
    return n;
  };
  // Booked, then the connection cut before its answer: the screen says it
  // does not know and reads the list again, which shows it.
  // (The network layer sends a request cut on a kept connection once more;
  // that one is cut too.)
  ASSERT_TRUE(server->setFault("POST", "/api/master-products", 0, 8));
  typeAndSave(QStringLiteral("25"));
  // Sets the fault's count to 0, because not all eight cuts need have been used and the rest would
  // hit the next save.
  ASSERT_TRUE(server->setFault("POST", "/api/master-products", 0, 0));
  // The toast is neither the saved nor the failed one. The product was made once, although the
  // request may have been sent more than once, and the reload shows it.
  EXPECT_EQ(toastText(), Screen::kSaveUnanswered);
  EXPECT_EQ(retailCount(), before + 1);
  EXPECT_EQ(listed(), 1);
  // The same product typed again in a new opening is the one made.
  typeAndSave(QStringLiteral("25"));
  // This time the save is answered: it is taken as the lost one sent again, so it succeeds without
  // a second product and without a refusal for the taken barcode.
  EXPECT_EQ(toastText(), Screen::kSaved);
  EXPECT_EQ(retailCount(), before + 1);
  EXPECT_EQ(listed(), 1);
  // Answered now: a third save of the same text is a new create again,
  // which the server refuses for its taken barcode rather than passing off
  // the first as it.
  typeAndSave(QStringLiteral("25"), false);
  // The refused third save has made nothing.
  EXPECT_EQ(retailCount(), before + 1);

  // Lost again, and the product it made deleted by the owner: the same
  // product typed again is a new one asked for, not the lost save once more.
  const QString other = QStringLiteral("8857777000036");
  // A second round with another barcode, since the first one now belongs to a product that stays.
  ASSERT_TRUE(server->setFault("POST", "/api/master-products", 0, 8));
  typeAndSave(QStringLiteral("27.50"), true, other);
  ASSERT_TRUE(server->setFault("POST", "/api/master-products", 0, 0));
  // The create was booked although its answer was cut, so the product can be found on the server
  // and deleted there.
  const QString made = serverProduct("p.barcode = ?", {other}).value("id").toString();
  ASSERT_FALSE(made.isEmpty());
  // Deleted through the server and not through the screen, so this device is not told that the
  // product from its lost save is gone.
  ASSERT_EQ(api("DELETE", "/master-products/" + made).status, 200);
  typeAndSave(QStringLiteral("27.50"), true, other);
  // Success alone is not enough here: answering with the deleted product would also look saved. So
  // the server is asked whether a product with this barcode is really there again.
  EXPECT_EQ(toastText(), Screen::kSaved);
  EXPECT_FALSE(serverProduct("p.barcode = ?", {other}).isEmpty()) << "the product typed again was not made";
}
