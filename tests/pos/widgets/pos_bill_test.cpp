// The bill on the real sales screen: product taps and scanned codes landing
// on the bill and its draft, the draft back after the screen went, cancelling
// lines through the panel, the customise write-back and the pay button.
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "cart/widgets/cart_confirm_dialog.h"
#include "cart/widgets/product_customisation_dialog.h"
#include "core/start_detached.h"
#include "data/database_helper.h"
#include "pos/widgets/cart_panel.h"
#include "pos/widgets/pos_top_bar.h"
#include "pos/widgets/pos_top_notification.h"
#include "pos/widgets/product_grid.h"
#include "pos_ui_fixture.h"
#include "settings/ble_barcode_service.h"

namespace {

// Taps tiles, types codes and answers questions on the open sales screen, then checks the result
// in three places: the bill in the state, the cart panel, and the rows of the local database with
// its sync queue. A test calls open() first and menu() after it, because menu() writes its three
// products into the open screen's state. A tap changes the bill at once while its draft is written
// later, so settleWrites() or a polling wait comes before a query. Removals that ask a question
// run beside the test, which answers the card and then waits for a done flag.
QVariantMap product(const QString& id, const QString& name, double price, const QString& extraJson = {}) {
  QVariantMap m{{"id", id}, {"name", name}, {"price", price}, {"category_id", "c1"}};
  if (!extraJson.isEmpty()) m.insert(QJsonDocument::fromJson(extraJson.toUtf8()).toVariant().toMap());
  return m;
}

class PosBill : public posui::PosScreenFixture {
 protected:
  // With nothing stored this machine starts in keyboard mode; the cases that
  // want the scanner service's mode store it first, whichever case ran before.
  void SetUp() override {
    posui::PosScreenFixture::SetUp();
    qvtest::await(qv::BleBarcodeService::instance().setInputMode(qv::ScannerInputMode::bleDirect, QString("brand-1")));
    qv::BleBarcodeService::instance().resetForTest();
  }
  void TearDown() override {
    // The hook is reached without a screen, and a test's lambda in it refers to that test's
    // locals, so it is cleared before the screen is torn down.
    qv::PosScreenState::hooks().paymentRequested = nullptr;
    posui::PosScreenFixture::TearDown();
    // The mode is kept per store: back to the default for the next test.
    qvtest::await(qv::BleBarcodeService::instance().setInputMode(qv::ScannerInputMode::bleDirect, QString("brand-1")));
    qv::BleBarcodeService::instance().resetForTest();
  }
  // Each product serves a purpose: p1 has the barcode 8850 and nothing to customise, p2 has a
  // special price of 65 over 55 and a required option, and p3 is found only by its SKU 12345.
  // Changing these fields, or the order of the list, changes what the tests below prove.
  void menu() {
    fill([&] {
      state()->catalogue.categoryList = {QVariantMap{{"id", "ALL"}, {"name", "ทั้งหมด"}},
                                         QVariantMap{{"id", "c1"}, {"name", "เครื่องดื่ม"}}};
      state()->catalogue.productList = {
          product("p1", "ชาไทยเย็น", 45, R"({"barcode":"8850","sort_order":1})"),
          product("p2", "กาแฟเย็น", 55, R"({"sort_order":2,"price_special":65,
             "options":[{"name":"ความหวาน","type":"single","required":true,"choices":[{"name":"ปกติ"},{"name":"น้อย"}]}]})"),
          product("p3", "โกโก้", 50, R"({"sku":"12345","sort_order":3})"),
      };
    });
  }
  qv::ui::CartPanel* panel() { return view()->cartPanel(); }
  qv::ui::ProductCard* tile(const QString& id) {
    for (qv::ui::ProductCard* c : view()->productGrid()->builtCards())
      if (c->product().value("id") == id) return c;
    return nullptr;
  }
  void tap(const QString& id) {
    click(tile(id));
    // Lets the tile's pressed state run out, so that the next tap meets a tile at rest.
    clock.advance(qv::ui::ProductCard::kPressResetMs);
  }
  // Polls until no draft write is pending. The clock is stepped by 0 ms, so the wait itself uses
  // up no fake time and cannot end a highlight or a scan gap.
  void settleWrites() {
    ASSERT_TRUE(qvtest::waitUntil([&] {
      clock.advance(0);
      return state()->pendingDraftWrites() == 0;
    }));
  }
  // Reads the stored rows, not the screen's state; right after a tap it may still see the rows
  // from before.
  qv::db::Rows query(const QString& sql, QVariantList args = {}) {
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    return qvtest::await(db->query(sql, args));
  }
  // Cards and dialogs turn up only after an asynchronous step, so the window is polled for the
  // first child of type T. When the wait runs out the result is null, which callers must check
  // before they click.
  template <typename T>
  T* waitFor() {
    T* found = nullptr;
    qvtest::waitUntil([&] {
      clock.advance(0);
      found = screen->window()->findChild<T*>();
      return found != nullptr;
    });
    return found;
  }
  // Empty when no notification is up or the entry is of another type.
  QString toastText() {
    auto* n = qobject_cast<qv::ui::PosTopNotification*>(state()->topNotificationEntry.data());
    return n ? n->text() : QString();
  }
};

TEST_F(PosBill, ThreeTapsGiveOneLineOfThreeOnThePanelAndInTheDraft) {
  open(1280, 720);
  menu();
  // The same untouched product raises its line instead of adding one, so three taps at 45 give one
  // line of 135.
  for (int i = 0; i < 3; ++i) tap("p1");
  ASSERT_EQ(state()->bill.cartLines.size(), 1);
  EXPECT_EQ(state()->bill.cartLines[0]["qty"].toLongLong(), 3);
  ASSERT_EQ(panel()->cardCount(), 1);
  EXPECT_EQ(panel()->card(0)->nameText(), "ชาไทยเย็น");
  EXPECT_EQ(panel()->card(0)->amountText(), "฿135");
  EXPECT_EQ(panel()->card(0)->view().qtyPill, "x3");
  EXPECT_EQ(panel()->payableText(), "฿135");
  EXPECT_EQ(panel()->chipText(), qv::ui::CartPanel::kWalkInChip);
  // The line just raised is highlighted, for 380 ms.
  EXPECT_EQ(panel()->highlightedIndex(), std::optional<int>(0));
  EXPECT_TRUE(panel()->card(0)->highlighted());
  // The last tap has already moved the clock by the press reset time, so another 380 ms is sure to
  // reach the highlight's end.
  clock.advance(380);
  EXPECT_FALSE(panel()->card(0)->highlighted());
  settleWrites();
  const auto items = query("SELECT quantity FROM order_items WHERE product_id = ?", {"p1"});
  // One row with quantity 3: the later taps must update the first row, not insert their own.
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]["quantity"].toLongLong(), 3);
  // A customised line is not raised: the next tap makes a line of its own.
  fill([&] { state()->bill.cartLines[0].insert("note", "หวานน้อย"); });
  tap("p1");
  EXPECT_EQ(state()->bill.cartLines.size(), 2);
  EXPECT_EQ(panel()->cardCount(), 2);
}

TEST_F(PosBill, TheDraftComesBackOnTheNextScreenAfterTheLastOneWentMidWrite) {
  open(1280, 720);
  menu();
  for (int i = 0; i < 3; ++i) tap("p1");
  // The draft has its id as soon as the taps are done, even while its rows are still being
  // written.
  const QString draftId = state()->bill.walkInDraftOrderId.value_or(QString());
  ASSERT_FALSE(draftId.isEmpty());
  // The screen goes at once, its writes still on their way.
  screen.reset();
  clock.advance(0);
  open(1280, 720);
  // menu() is not called on this second screen, so the line can come only from the stored draft.
  ASSERT_TRUE(qvtest::waitUntil([&] {
    clock.advance(0);
    return !state()->bill.cartLines.isEmpty();
  }));
  ASSERT_EQ(state()->bill.cartLines.size(), 1);
  EXPECT_EQ(state()->bill.cartLines[0]["qty"].toLongLong(), 3);
  // The same id shows that the draft was taken up again and not copied into a new one.
  EXPECT_EQ(state()->bill.walkInDraftOrderId, std::optional<QString>(draftId));
  pump();
  EXPECT_EQ(panel()->cardCount(), 1);
}

TEST_F(PosBill, HeldBillsAreCountedAtStart) {
  auto db = qvtest::await(qv::DatabaseHelper::instance().database());
  // The held bill has to be stored before the screen opens, since it is the start that looks for
  // it.
  qvtest::await(
      db->execute("INSERT INTO orders (id, brand_id, table_label, status, total_price, type) "
                  "VALUES ('h1', 'brand-1', 'พักบิล 1', 'paused', 10, 'pos')"));
  open(1280, 720);
  ASSERT_TRUE(qvtest::waitUntil([&] {
    clock.advance(0);
    return state()->bill.hasPausedBills;
  }));
}

TEST_F(PosBill, CancellingChosenLinesThenTheLastOneQueuesOneCancelOrder) {
  open(1280, 720);
  menu();
  tap("p1");
  tap("p2");
  tap("p3");
  settleWrites();
  const QString draftId = *state()->bill.walkInDraftOrderId;
  // The indexes 2, 0, 2 and 9: one question for two lines.
  bool done = false;
  auto task = [&]() -> QCoro::Task<> {
    auto removal = state()->handleMultipleCartItemsRemove({2, 0, 2, 9});
    co_await std::move(removal);
    done = true;
  }();
  // The removal changes nothing until its question is answered, so the card is waited for here and
  // the end of the removal only after the click.
  auto* card = waitFor<qv::cart::CartConfirmCard>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->titleText(), qv::PosScreenState::kCancelLinesTitle);
  // The second 2 is a duplicate and 9 lies past the last of three lines, which leaves indexes 2
  // and 0.
  EXPECT_EQ(card->messageText(), "ต้องการลบทั้ง 2 รายการที่เลือกออกจากรายการใช่ไหม?");
  EXPECT_LE(card->shownMessage().count('\n'), 1);
  click(card->yesButton());
  ASSERT_TRUE(qvtest::waitUntil([&] {
    clock.advance(0);
    return done;
  }));
  ASSERT_EQ(state()->bill.cartLines.size(), 1);
  EXPECT_EQ(state()->bill.cartLines[0]["id"], "p2");
  ASSERT_EQ(state()->bill.cancelledCartLines.size(), 2);
  // The cancelled lines leave the bill but are remembered, index 2 ahead of index 0; the cancel of
  // the whole bill needs them later.
  EXPECT_EQ(state()->bill.cancelledCartLines[0]["id"], "p3");
  EXPECT_EQ(state()->bill.cancelledCartLines[1]["id"], "p1");
  // Cancelled rows stay in the table with a new status; they are not deleted.
  EXPECT_EQ(query("SELECT id FROM order_items WHERE order_id = ? AND status = 'cancelled'", {draftId}).size(), 2);

  // The last line through the panel: choose it, confirm, answer yes.
  pump();
  ASSERT_NE(panel()->headerButton(qv::cart::CartHeaderAction::deleteMenu), nullptr);
  panel()->chooseMenuItem("select_remove");
  EXPECT_TRUE(panel()->selectionMode());
  EXPECT_EQ(panel()->titleText(), qv::ui::CartPanel::kSelectToDeleteTitle);
  // Nothing is chosen yet, so there is nothing to confirm. In this mode a click on a card chooses
  // its line, and the button counts the choice.
  EXPECT_FALSE(panel()->confirmDeleteButton()->isEnabled());
  click(panel()->card(0));
  EXPECT_EQ(panel()->confirmDeleteButton()->text(), "ยืนยันลบ (1)");
  click(panel()->confirmDeleteButton());
  card = waitFor<qv::cart::CartConfirmCard>();
  ASSERT_NE(card, nullptr);
  // With a single line the question names the product; with several it gives their number.
  EXPECT_EQ(card->messageText(), "ต้องการลบ กาแฟเย็น ออกจากรายการใช่ไหม?");
  click(card->yesButton());
  // The bill is blank at once; its draft's cancel is written after.
  ASSERT_TRUE(qvtest::waitUntil([&] {
    clock.advance(0);
    return !state()->bill.walkInDraftOrderId && !panel()->selectionMode() &&
           query("SELECT status FROM orders WHERE id = ?", {draftId}).value(0).value("status") == "cancelled";
  }));
  EXPECT_TRUE(state()->bill.cartLines.isEmpty());
  EXPECT_TRUE(state()->bill.cancelledCartLines.isEmpty());
  EXPECT_TRUE(panel()->showsEmpty());
  // Cancels share the PAYMENT type with payments, so the row is found by the draft's id inside the
  // payload and told apart by its action.
  const auto queued =
      query("SELECT payload FROM sync_queue WHERE type = ? AND instr(payload, ?) > 0", {"PAYMENT", draftId});
  ASSERT_EQ(queued.size(), 1);
  const QVariantMap payload = QJsonDocument::fromJson(queued[0]["payload"].toString().toUtf8()).toVariant().toMap();
  EXPECT_EQ(payload["action"], "cancel_order");
  // All three lines go out: the two cancelled earlier and the last one, so the cancel carries the
  // whole bill.
  EXPECT_EQ(payload["itemsToSave"].toList().size(), 3);
  EXPECT_EQ(query("SELECT status FROM orders WHERE id = ?", {draftId}).value(0).value("status"), "cancelled");
}

TEST_F(PosBill, ATapWhileTheLastLineIsCancelledStartsTheNextBill) {
  // The tap lands while the cancelled line's row is marked (the first open of
  // the draft's database), or while the emptied draft is cancelled (the second).
  for (const int tapAtOpen : {1, 2}) {
    SCOPED_TRACE(tapAtOpen);
    open(1280, 720);
    menu();
    tap("p1");
    settleWrites();
    const QString first = state()->bill.walkInDraftOrderId.value_or(QString());
    ASSERT_FALSE(first.isEmpty());
    // Copied before the removal starts; index 2 of the menu is p3.
    const QVariantMap cocoa = state()->catalogue.productList.at(2);
    int opens = 0;
    state()->draftStore().setOpener([&]() -> QCoro::Task<std::shared_ptr<qv::db::Database>> {
      // The tap is made from inside the chosen opening, before the database is handed over, so it
      // lands at that exact step on every run. The test is for equality because the tap's own
      // writes may open the database too and must not cause another tap. It is started detached,
      // so the opening does not wait for it.
      if (++opens == tapAtOpen) qv::startDetached(state()->addToCart(cocoa));
      auto opening = qv::DatabaseHelper::instance().database();
      co_return co_await std::move(opening);
    });
    bool done = false;
    auto task = [&]() -> QCoro::Task<> {
      auto removal = state()->handleMultipleCartItemsRemove({0});
      co_await std::move(removal);
      done = true;
    }();
    auto* card = waitFor<qv::cart::CartConfirmCard>();
    ASSERT_NE(card, nullptr);
    click(card->yesButton());
    ASSERT_TRUE(qvtest::waitUntil([&] {
      clock.advance(0);
      return done;
    }));
    settleWrites();
    // The opener refers to locals of this pass, so it is taken out before they go.
    state()->draftStore().setOpener({});
    // Without this check the pass could succeed although the tap never happened.
    ASSERT_GE(opens, tapAtOpen);

    // The tapped line is the next bill, with a draft of its own.
    ASSERT_EQ(state()->bill.cartLines.size(), 1);
    EXPECT_EQ(state()->bill.cartLines[0]["id"], "p3");
    EXPECT_TRUE(state()->bill.cancelledCartLines.isEmpty());
    const QString next = state()->bill.walkInDraftOrderId.value_or(QString());
    ASSERT_FALSE(next.isEmpty());
    // Had the tap joined the first draft, its line would have been cancelled along with that bill.
    EXPECT_NE(next, first);
    const auto nextRows = query("SELECT product_id, status FROM order_items WHERE order_id = ?", {next});
    ASSERT_EQ(nextRows.size(), 1);
    EXPECT_EQ(nextRows[0]["product_id"], "p3");
    EXPECT_EQ(nextRows[0]["status"], "active");
    // The first draft is cancelled with its own line only, and queued.
    EXPECT_EQ(query("SELECT status FROM orders WHERE id = ?", {first}).value(0).value("status"), "cancelled");
    const auto queued =
        query("SELECT payload FROM sync_queue WHERE type = ? AND instr(payload, ?) > 0", {"PAYMENT", first});
    ASSERT_EQ(queued.size(), 1);
    const QVariantList sent =
        QJsonDocument::fromJson(queued[0]["payload"].toString().toUtf8()).toVariant().toMap()["itemsToSave"].toList();
    // Exactly one line: p3 was tapped during the cancel and must not travel with the first bill.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toMap()["product_id"], "p1");
    EXPECT_EQ(sent[0].toMap()["status"], "cancelled");

    // After a restart the next bill is back.
    screen.reset();
    pump();
    open(1280, 720);
    ASSERT_TRUE(qvtest::waitUntil([&] {
      clock.advance(0);
      return !state()->bill.cartLines.isEmpty();
    }));
    EXPECT_EQ(state()->bill.walkInDraftOrderId, std::optional<QString>(next));
    ASSERT_EQ(state()->bill.cartLines.size(), 1);
    EXPECT_EQ(state()->bill.cartLines[0]["id"], "p3");
    ASSERT_TRUE(closeScreen());
    // The second pass needs empty tables, otherwise its screen would bring back the draft left by
    // this one. The screen is closed first, so nothing of it still uses the database.
    qvtest::await(qv::DatabaseHelper::instance().deleteLocalDatabase());
  }
}

TEST_F(PosBill, DismissingTheQuestionChangesNothing) {
  open(1280, 720);
  menu();
  tap("p1");
  bool done = false;
  auto task = [&]() -> QCoro::Task<> {
    auto removal = state()->handleMultipleCartItemsRemove({0});
    co_await std::move(removal);
    done = true;
  }();
  auto* card = waitFor<qv::cart::CartConfirmCard>();
  ASSERT_NE(card, nullptr);
  click(card->noButton());
  // A refusal has to end the removal as well, not leave it waiting.
  ASSERT_TRUE(qvtest::waitUntil([&] {
    clock.advance(0);
    return done;
  }));
  EXPECT_EQ(state()->bill.cartLines.size(), 1);
  EXPECT_TRUE(state()->bill.cancelledCartLines.isEmpty());
}

TEST_F(PosBill, KeyboardWedgeCodesOnTheScreen) {
  // The mode is stored before the screen opens, so that the screen starts with it.
  qvtest::await(qv::BleBarcodeService::instance().setInputMode(qv::ScannerInputMode::hidKeyboard, QString("brand-1")));
  open(1280, 720);
  menu();
  QWindow* window = screen->windowHandle();
  ASSERT_NE(window, nullptr);
  QLineEdit* field = view()->productGrid()->searchField();
  ASSERT_TRUE(field->isEnabled());
  field->setFocus();
  EXPECT_EQ(view()->productGrid()->scannerChip()->text(), "HID");
  // Whether an Enter got through to the focused field.
  int entersThrough = 0;
  struct Spy : QObject {
    int* n;
    explicit Spy(int* n) : n(n) {}
    // Only watches: returning false lets every event go on to the field, and the count rises when
    // an Enter reaches it.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return) ++*n;
      return false;
    }
  } spy(&entersThrough);
  field->installEventFilter(&spy);
  // Sends the keys to the window, as a scanner that acts as a keyboard does, and lets gapMs of
  // fake time pass after each one. The gaps decide which keys belong to one code.
  auto type = [&](const QString& keys, qint64 gapMs) {
    for (QChar ch : keys) {
      QTest::keyClick(window, ch.toLatin1());
      clock.advance(gapMs);
    }
  };
  auto lines = [&] { return state()->bill.cartLines.size(); };

  type("8850", 100);
  QTest::keyClick(window, Qt::Key_Return);
  pump();
  ASSERT_EQ(lines(), 1);
  EXPECT_EQ(state()->bill.cartLines[0]["id"], "p1");
  EXPECT_EQ(entersThrough, 0);  // consumed
  EXPECT_EQ(toastText(), "เพิ่ม ชาไทยเย็น ลงตะกร้าแล้ว");
  EXPECT_EQ(field->text(), "");  // the field had the characters and is cleared

  // The same code again within 400 ms is ignored; after 400 ms it counts.
  type("8850", 50);
  QTest::keyClick(window, Qt::Key_Return);
  pump();
  EXPECT_EQ(state()->bill.cartLines[0]["qty"].toLongLong(), 1);
  clock.advance(400);
  // The 400 ms just passed and the 200 ms of typing put this scan beyond the limit, so the
  // quantity goes from 1 to 2.
  type("8850", 50);
  QTest::keyClick(window, Qt::Key_Return);
  pump();
  EXPECT_EQ(state()->bill.cartLines[0]["qty"].toLongLong(), 2);

  // One character and Enter: nothing handled, the Enter goes through.
  clock.advance(1000);
  field->clear();
  type("7", 10);
  // Compared with a count taken just before, so Enters from the earlier steps do not matter.
  const int before = entersThrough;
  QTest::keyClick(window, Qt::Key_Return);
  pump();
  EXPECT_EQ(entersThrough, before + 1);

  // A gap of more than 500 ms empties what was collected.
  clock.advance(1000);
  field->clear();
  type("1234", 10);
  // With the 10 ms after the last key, 511 ms lie between the 4 and the 5.
  clock.advance(501);
  type("5", 10);
  // The keys also landed in the search field; clearing it leaves only the collected ones for the
  // Enter.
  field->clear();
  QTest::keyClick(window, Qt::Key_Return);
  pump();
  EXPECT_NE(toastText(), "ไม่พบสินค้ารหัส: 12345");

  // An unknown code says so.
  clock.advance(1000);
  type("9999", 20);
  QTest::keyClick(window, Qt::Key_Return);
  pump();
  EXPECT_EQ(toastText(), "ไม่พบสินค้ารหัส: 9999");
  // Still the one line of p1: the unknown code added nothing, and neither did the split 12345,
  // which would have found p3 by its SKU.
  EXPECT_EQ(lines(), 1);
  field->removeEventFilter(&spy);
}

TEST_F(PosBill, OutsideKeyboardModeTheSearchFieldSubmitsCodes) {
  open(1280, 720);
  menu();
  QLineEdit* field = view()->productGrid()->searchField();
  EXPECT_EQ(view()->productGrid()->scannerChip()->text(), "BLE");
  field->setFocus();
  // The spaces around the code must not keep it from matching the SKU.
  QTest::keyClicks(field, " 12345 ");
  QTest::keyClick(field, Qt::Key_Return);
  pump();
  ASSERT_EQ(state()->bill.cartLines.size(), 1);
  EXPECT_EQ(state()->bill.cartLines[0]["id"], "p3");  // by its SKU
  EXPECT_EQ(field->text(), "");
  // The scanner service's codes reach the same handling.
  clock.advance(1000);
  // The signal is emitted by hand, so no scanner is needed. 8850 is p1, a different product from
  // the line already there, hence a second line.
  emit qv::BleBarcodeService::instance().onBarcodeScanned("8850");
  pump();
  EXPECT_EQ(state()->bill.cartLines.size(), 2);
}

TEST_F(PosBill, CustomisingALineWritesTheLineAndItsRow) {
  open(1280, 720);
  menu();
  tap("p2");
  tap("p1");
  settleWrites();
  pump();
  ASSERT_NE(panel()->card(0)->editChip(), nullptr);
  EXPECT_TRUE(panel()->card(0)->editChip()->isVisibleTo(panel()));
  EXPECT_FALSE(panel()->card(1)->editChip()->isVisibleTo(panel()));  // nothing to customise
  click(panel()->card(0)->editChip());
  auto* dialog = waitFor<qv::cart::ProductCustomisationDialog>();
  ASSERT_NE(dialog, nullptr);
  click(dialog->sizeChip("special"));
  click(dialog->optionChip("ความหวาน", "น้อย"));
  // The special price replaces the normal 55 and the chosen option has no price of its own, so the
  // total is 65.
  EXPECT_EQ(dialog->confirmText(), "ยืนยัน ฿65");
  click(dialog->confirmButton());
  ASSERT_TRUE(qvtest::waitUntil([&] {
    clock.advance(0);
    return state()->bill.cartLines[0].value("variant") == "special";
  }));
  const QVariantMap line = state()->bill.cartLines[0];
  EXPECT_EQ(line.value("note"), "ความหวาน: น้อย");
  EXPECT_DOUBLE_EQ(line.value("price").toDouble(), 65);
  // The row is written after the line has changed, so it needs a wait of its own. The line's
  // order_item_id is the key of its row.
  ASSERT_TRUE(qvtest::waitUntil([&] {
    const auto rows = query("SELECT variant, note, price FROM order_items WHERE id = ?", {line.value("order_item_id")});
    return !rows.isEmpty() && rows[0]["variant"] == "special";
  }));
  const auto row = query("SELECT note, price FROM order_items WHERE id = ?", {line.value("order_item_id")});
  EXPECT_EQ(row[0]["note"], "ความหวาน: น้อย");
  EXPECT_DOUBLE_EQ(row[0]["price"].toDouble(), 65);
  pump();
  // The panel shows the new size and price.
  EXPECT_EQ(panel()->card(0)->view().variantChip, qv::cart::kSpecialSizeChip);
  EXPECT_EQ(panel()->card(0)->amountText(), "฿65");
}

TEST_F(PosBill, PayButtonOnlyWithThePayFlowAndItCallsIt) {
  open(1280, 720);
  menu();
  tap("p1");
  // No hook is set yet, so there is no pay flow to start and the button stays hidden.
  EXPECT_FALSE(panel()->payButton()->isVisibleTo(panel()));
  int asked = 0;
  qv::PosScreenState::hooks().paymentRequested = [&](qv::PosScreenState& s) {
    EXPECT_EQ(&s, state());
    ++asked;
  };
  // Setting the hook tells no widget about it. This empty change makes the panel update and find
  // the hook.
  fill([] {});
  ASSERT_TRUE(panel()->payButton()->isVisibleTo(panel()));
  EXPECT_EQ(panel()->payButton()->text(), qv::cart::kPayText);
  click(panel()->payButton());
  EXPECT_EQ(asked, 1);
  // The method segments switch the bill's method and the button's text.
  click(panel()->paymentSegment("promptpay"));
  // The choice is held by the bill, and the button's text follows it.
  EXPECT_EQ(state()->bill.selectedPaymentMethod, "promptpay");
  EXPECT_EQ(panel()->payButton()->text(), qv::cart::kShowQrText);
}

// The bill's header menus open inside the window, by their button, even
// where the button sits at the window's right edge and the screen beyond
// it has room.
TEST_F(PosBill, TheBillMenusOpenInsideTheWindow) {
  open(1280, 720);
  screen->move(0, 0);
  menu();
  tap("p1");
  fill([] {});
  // A menu's geometry is in global coordinates, so the window's area is converted to them before
  // the two are compared.
  const QRect window(screen->mapToGlobal(QPoint(0, 0)), screen->size());
  int opened = 0;
  for (QToolButton* b : panel()->findChildren<QToolButton*>()) {
    QMenu* m = b->findChild<QMenu*>();
    // Tool buttons without a menu, and hidden ones, have nothing to open.
    if (!m || !b->isVisible()) continue;
    SCOPED_TRACE(b->toolTip().toStdString());
    QRect shown;
    // Read and closed from the event loop: a menu run as the button's own
    // would hold the click in a loop of its own.
    QMetaObject::invokeMethod(
        m,
        [m, &shown] {
          // The geometry has to be read before the menu is hidden again.
          shown = m->geometry();
          m->hide();
        },
        Qt::QueuedConnection);
    click(b);
    // Runs the queued call when the click returned without a loop of its own.
    qvtest::processEvents();
    // The rectangle starts out empty, so this fails when the queued call did not run.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(window.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                        << shown.height();
    ++opened;
  }
  // Guards against a pass in which every button was skipped and nothing was checked.
  EXPECT_GT(opened, 0);
}

TEST_F(PosBill, ModeSegmentsSwitchAndAskBeforeLeavingATableBill) {
  open(1280, 720);
  menu();
  // No table bill is chosen yet, so this switch takes effect without a question.
  click(view()->topBar()->segment("tables"));
  EXPECT_EQ(state()->bill.posMode, "tables");
  // A chosen table order is what makes the next switch ask first.
  fill([&] { state()->bill.selectedTableOrder = QVariantMap{{"id", "o1"}, {"table_label", "5"}}; });
  click(view()->topBar()->segment("pos"));
  auto* card = waitFor<qv::cart::CartConfirmCard>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->titleText(), qv::PosScreenState::kKeepTableOrderTitle);
  EXPECT_EQ(card->messageText(), "โต๊ะ 5\nต้องการสั่งอาหารเข้าโต๊ะนี้ต่อหรือไม่?");
  click(card->noButton());  // "หน้าร้าน": back to the walk-in bill
  ASSERT_TRUE(qvtest::waitUntil([&] {
    clock.advance(0);
    return state()->bill.posMode == "pos";
  }));
  // Going back to the walk-in bill must also let go of the table's order, or later taps could
  // still belong to table 5.
  EXPECT_FALSE(state()->bill.selectedTableOrder.has_value());
}

}  // namespace
