// The goods-in and adjustment screens on the local server's demo store:
// codes typed into the focused search field with Enter, the drafts kept
// through a killed program, one booking per batch when the answer is lost
// or the server is down, and the screens grabbed as PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include "core/clock.h"
#include "core/start_detached.h"
#include "data/database_helper.h"
#include "session/product_sync_service.h"
#include "session/storage_service.h"
#include "stock/inventory_screen.h"
#include "stock/stock_api.h"
#include "stock/stock_draft_store.h"
#include "stock/widgets/stock_draft_card.h"
#include "stock/widgets/stock_draft_screen.h"
#include "stock/widgets/stock_page_frame.h"
#include "stock/widgets/stock_report_screens.h"
#include "ui/responsive_modal.h"
#include "stock_test_seed.h"
#include "support/owner_on_server.h"
#include "ui/app_toast.h"
#include "ui/overlay_card.h"
#include "ui/overlay_host.h"

using namespace qv::stock;
using qvtest::LocalServer;

namespace {

// Looks at visibility as well as the name, because a closed overview can still be among the
// window's children. The null result lets callers wait for the sheet to go as well as to come.
QWidget* shownOverview(QWidget* window) {
  for (QWidget* w : window->findChildren<QWidget*>("stock_overview"))
    if (w->isVisible()) return w;
  return nullptr;
}

// The modal's content laid out over its whole frame, as a picture of it
// should show it.
bool laidOut(QWidget* content) {
  // Layouts settle over several rounds of events, so this polls until the content fills its frame
  // exactly. The modal is looked up again on each poll, since there may be none yet at the first.
  return qvtest::waitUntil([content] {
    const auto* modal = qv::ui::ResponsiveModal::of(content);
    return modal && modal->frame()->isVisible() && !modal->frame()->size().isEmpty() &&
           content->geometry() == modal->frame()->rect();
  });
}

// Gives an empty text when no toast is up or the current one is no OverlayCard, so callers can
// compare it without a null check.
QString toastNow() {
  auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
  return card ? card->text() : QString();
}

// Types a code into the focused widget, as a scanner that types does, then
// answers the quantity dialog with qty.
bool scanInto(QWidget* window, const QString& code, const QString& qty) {
  // Keys go to whatever has the focus, so typing before the search field has it would lose the
  // code or put it elsewhere.
  if (!qvtest::waitUntil([] {
        return QApplication::focusWidget() &&
               QApplication::focusWidget()->objectName() == QLatin1String("stock_search");
      }))
    return false;
  QWidget* focused = QApplication::focusWidget();
  QTest::keyClicks(focused, code);
  QTest::keyClick(focused, Qt::Key_Return);
  StockEntryDialog entry;
  // The lambda refreshes entry on each poll; once the wait succeeds, its pointers belong to the
  // dialog that is open now.
  if (!qvtest::waitUntil([&] { return (entry = openStockEntry(window)).ok != nullptr; }, 20000)) {
    // A code that was not found ends in a toast instead of a dialog, so the toast's text usually
    // tells why the wait ran out.
    std::fprintf(stderr, "no quantity dialog for %s; toast: %s\n", qPrintable(code), qPrintable(toastNow()));
    return false;
  }
  // setText replaces the proposed quantity, where typed digits could land beside it.
  entry.quantity->setText(qty);
  QTest::mouseClick(entry.ok, Qt::LeftButton);
  // True means that the dialog has closed, not that the draft is stored. Callers wait for the
  // drafts on their own.
  return qvtest::waitUntil([&] { return !openStockEntry(window).content; }, 20000);
}

// The child of the restart case: three codes scanned into the goods-in
// screen, then it waits to be killed.
TEST(StockRestartChild, DISABLED_ScansThreeCodesAndWaits) {
  // The parent process hands over its data folder here. Without it, as when someone runs the
  // disabled tests by hand, there is nothing to share and the case skips.
  const QByteArray data = qgetenv("QV_STOCK_CHILD_DATA");
  if (data.isEmpty()) GTEST_SKIP();
  // Set before the screen is made, so that this process uses the same stored data as its parent.
  qputenv("XDG_DATA_HOME", data);
  qvtest::registerSecureStorageFileBackend();
  QWidget window;
  window.resize(1200, 800);
  window.show();
  qvtest::processEvents();
  qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  auto* screen = new ReceiveStockScreen(&window);
  screen->setGeometry(window.rect());
  screen->show();
  window.activateWindow();
  ASSERT_TRUE(qvtest::waitUntil([&] { return QApplication::focusWidget() == screen->searchField(); }, 10000));
  const QStringList codes = QString::fromLocal8Bit(qgetenv("QV_STOCK_CHILD_CODES")).split(',');
  for (const QString& c : codes) ASSERT_TRUE(scanInto(&window, c, "2"));
  // The codes belong to different products, so nothing merges and there is one draft per code.
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->drafts.size() == codes.size(); }, 20000));
  // The parent waits for this text. The flush is needed because output to a pipe is buffered, and
  // the loop below would keep it back for good.
  std::printf("drafts written\n");
  std::fflush(stdout);
  // No return and no shutdown: what the parent finds later had been written while the program was
  // still running.
  for (;;) QThread::msleep(100);
}

// Shares one seeded server among its cases and gives each case a fresh window, which carries the
// overlay host and holds the screen under test. The helpers ask the server itself for barcodes and
// stock, so a case compares what the screen says with what was really booked.
class StockScreens : public qvtest::OwnerOnServerTest {
 protected:
  static void SetUpTestSuite() {
    OwnerOnServerTest::SetUpTestSuite();
    // A failed ASSERT only leaves the function it is in, so the inherited set-up returns here even
    // after failing. Going on would use a server that may not be running.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server->seedRetailDemo());
    ASSERT_TRUE(stocktest::seedStockDemo(*server));
  }
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    // The cases scan barcodes read from the server's table, so the store's products have to be
    // synced to this device before a screen opens.
    ASSERT_TRUE(qvtest::await(qv::ProductSyncService::syncProductsFromCloud(LocalServer::demoBrandId())));
    window.resize(1280, 860);
    window.show();
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  }
  void TearDown() override {
    // The window is a member and is destroyed after this, so the global host must be let go first;
    // events still pending then run without it.
    qv::ui::OverlayHost::setGlobal(nullptr);
    qvtest::processEvents();
    OwnerOnServerTest::TearDown();
  }
  // The window becomes the screen's parent, and the caller gets its own type back to reach the
  // screen's state. Most cases delete the screen themselves at the end.
  template <typename W>
  W* open(W* screen) {
    screen->setParent(&window);
    screen->setGeometry(window.rect());
    screen->show();
    // Qt gives keyboard focus only within the active window, and the scan cases wait for the
    // search field to have it.
    window.activateWindow();
    return screen;
  }
  QString barcodeOf(const QString& sku) const {
    return server
        ->scalar("SELECT barcode FROM products WHERE sku = ? AND brand_id = ?", {sku, LocalServer::demoBrandId()})
        .toString();
  }
  // Reads the stock over the API with the owner's token, so it sees what a client would and not
  // the app's local data.
  qint64 stockOf(const QString& sku) const {
    const auto r = server->request("GET", "/api/stock/list?brand_id=" + LocalServer::demoBrandId(), {}, {},
                                   LocalServer::demoBrandId(), {{"x-pos-token", token.toUtf8()}});
    for (const QJsonValue& v : r.json.value("data").toArray())
      if (v.toObject().value("sku").toString() == sku) return v.toObject().value("quantity").toInteger();
    // An SKU that is not in the list gives -1000 and not 0, so it cannot pass for a product that
    // is out of stock.
    return -1000;
  }
  // Take before from submitsFinished() ahead of the click. Checking isSubmitting alone could
  // succeed before the submit had begun. This tells that the submit ended, not that it worked; the
  // toast tells that.
  bool submitted(StockDraftScreen* s, int before) {
    return qvtest::waitUntil([&] { return s->state()->submitsFinished() > before && !s->state()->isSubmitting; },
                             30000);
  }
  QWidget window;
};

// The stock reads and submits go for the stored store, spaces around it
// dropped, with the stored token.
TEST_F(StockScreens, TheirSignInIsTheStoredStoreTrimmedWithItsToken) {
  for (const QString& stored : {brand(), QStringLiteral("  ") + brand() + QStringLiteral(" \n")}) {
    SCOPED_TRACE(stored.toStdString());
    // Saved with blanks and a line break around it in the second round; signIn must give the same
    // store in both.
    qvtest::await(qv::StorageService::saveBrandId(stored));
    const StockApi::SignIn in = qvtest::await(StockApi::signIn());
    EXPECT_EQ(in.brand, brand());
    EXPECT_EQ(in.token, token);
  }
}

TEST_F(StockScreens, DraftsSurviveAKilledProgramAndABatchIsBookedOnce) {
  const QStringList skus{"BEV-002", "SNK-003", "HOM-004"};
  QStringList codes;
  QList<qint64> before;
  for (const QString& s : skus) {
    codes << barcodeOf(s);
    before << stockOf(s);
  }
  // Counts the bookings on the server. Stock figures alone would not show a second, empty booking.
  const auto receipts = [&] {
    return server
        ->scalar("SELECT COUNT(*) FROM stock_transactions WHERE brand_id = ? AND kind = 'receive'",
                 {LocalServer::demoBrandId()})
        .toLongLong();
  };
  const qint64 receiptsBefore = receipts();
  // Another process of this program scans the three, and is killed.
  QProcess child;
  // The child gets this process's environment as well as the two values, since it runs the same
  // program and needs the same set-up.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QV_STOCK_CHILD_DATA", qEnvironmentVariable("XDG_DATA_HOME"));
  env.insert("QV_STOCK_CHILD_CODES", codes.join(','));
  child.setProcessEnvironment(env);
  // Starts this very test program again. The child's case is disabled so that a normal run passes
  // it by, which is why both arguments are needed.
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=StockRestartChild.*", "--gtest_also_run_disabled_tests"});
  ASSERT_TRUE(child.waitForStarted());
  QByteArray out;
  ASSERT_TRUE(qvtest::waitUntil(
      [&] {
        // Output can arrive in pieces, so it is collected before the search. The wait also ends
        // when the child stops early, so the failure below appears with its error output at once
        // and not after a minute.
        out += child.readAllStandardOutput();
        return out.contains("drafts written") || child.state() == QProcess::NotRunning;
      },
      60000));
  ASSERT_TRUE(out.contains("drafts written")) << out.toStdString() << "\n"
                                              << child.readAllStandardError().toStdString();
  // On Unix this is SIGKILL: the child runs no destructors and gets no chance to save. Waiting for
  // its end keeps it from using the data while the screen below reads it.
  child.kill();
  child.waitForFinished();

  auto* screen = open(new ReceiveStockScreen);
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->loadsFinished() > 0; }, 20000));
  ASSERT_EQ(screen->state()->drafts.size(), 3);
  for (const QVariantMap& d : screen->state()->drafts) EXPECT_EQ(d.value("qty").toLongLong(), 2);
  EXPECT_EQ(screen->draftCards().size(), 3);
  EXPECT_EQ(screen->reviewButton()->badgeText(), "3");
  qvtest::grab(&window, "stock_receive_scan");
  screen->reviewButton()->click();
  qvtest::processEvents();
  EXPECT_EQ(screen->draftCards().size(), 3);
  // Three drafts of 2 pieces make the 6.
  EXPECT_EQ(screen->confirmButton()->text(), QStringLiteral("ยืนยันรับเข้าสต็อก (6 ชิ้น)"));
  qvtest::grab(&window, "stock_receive_review");

  // The answer is lost (and so are the resends the network layer makes of a
  // request whose connection closed): the stock moved once, the drafts stay,
  // frozen.
  ASSERT_TRUE(server->setFault("POST", "/api/stock/receive", 0, 10));
  int submits = screen->state()->submitsFinished();
  QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(submitted(screen, submits));
  EXPECT_EQ(toastNow(), StockDraftState::kNoAnswer);
  ASSERT_TRUE(server->setFault("POST", "/api/stock/receive", 0, 0));
  EXPECT_EQ(screen->state()->drafts.size(), 3);
  // The stock has gone up by 2 although the screen reports no answer: the server booked the
  // request, and the app cannot know it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stockOf(skus[i]), before[i] + 2);

  // A draft added while the batch waits for its answer.
  screen->scanButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return QApplication::focusWidget() == screen->searchField(); }));
  const qint64 beforeFourth = stockOf("SNK-007");
  ASSERT_TRUE(scanInto(&window, barcodeOf("SNK-007"), "4"));
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->drafts.size() == 4; }, 20000));
  // The focus is back in the field after the dialog, so the next scan needs no click.
  EXPECT_EQ(QApplication::focusWidget(), screen->searchField());

  // The repeat sends the frozen batch with its key: booked once; the draft
  // added meanwhile is said to wait, on the review.
  screen->reviewButton()->click();
  // Still 6 pieces and not 10: the button speaks of the frozen batch, and the 4 added since are
  // not in it.
  EXPECT_EQ(screen->confirmButton()->text(), StockDraftState::kSendAgain + QStringLiteral(" (6 ชิ้น)"));
  submits = screen->state()->submitsFinished();
  QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(submitted(screen, submits));
  EXPECT_EQ(toastNow(), StockDraftState::kBookedOthersWait.arg(1));
  // Still + 2 and not + 4: the server knows the key from the first sending and does not book it
  // again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(stockOf(skus[i]), before[i] + 2);
  EXPECT_EQ(stockOf("SNK-007"), beforeFourth);
  ASSERT_EQ(screen->state()->drafts.size(), 1);
  EXPECT_EQ(screen->state()->drafts.first().value("qty").toLongLong(), 4);
  // With a draft left over the screen stays on its review, where that draft can be confirmed next.
  EXPECT_EQ(screen->state()->viewMode, "review");
  EXPECT_EQ(screen->confirmButton()->text(), QStringLiteral("ยืนยันรับเข้าสต็อก (4 ชิ้น)"));

  // The server down: the error toast, the draft kept; booked once when it returns.
  server->stop();
  screen->reviewButton()->click();
  submits = screen->state()->submitsFinished();
  QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(submitted(screen, submits));
  // This time the request did not reach the server, yet the message is the same as for a lost
  // answer: the app cannot tell the two apart, and repeating with the same key is right for both.
  EXPECT_EQ(toastNow(), StockDraftState::kNoAnswer);
  EXPECT_EQ(screen->state()->drafts.size(), 1);
  ASSERT_TRUE(server->start());
  submits = screen->state()->submitsFinished();
  QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(submitted(screen, submits));
  // Nothing is left waiting, so the plain success text appears instead of the one that names the
  // remaining drafts.
  EXPECT_EQ(toastNow(), StockDraftState::kReceiveDone);
  EXPECT_EQ(stockOf("SNK-007"), beforeFourth + 4);
  EXPECT_TRUE(screen->state()->drafts.isEmpty());
  EXPECT_EQ(screen->reviewButton()->badgeText(), "");
  // Four confirms made two bookings: one for the three scanned products, one for SNK-007.
  EXPECT_EQ(receipts(), receiptsBefore + 2);
  delete screen;
}

TEST_F(StockScreens, AdjustmentsWasteAndCorrectOnTheServer) {
  auto* screen = open(new StockAdjustmentScreen);
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->loadsFinished() > 0; }, 20000));
  ASSERT_TRUE(screen->state()->drafts.isEmpty());
  ASSERT_TRUE(qvtest::waitUntil([&] { return QApplication::focusWidget() == screen->searchField(); }));
  qvtest::grab(&window, "stock_adjust_scan");
  const qint64 before = stockOf("HOM-006");
  // Waste 2, then 3 more of the same, and a correction of 1.
  const struct {
    // The type is the position of its button in the dialog: 0 is waste and 2 is correction.
    int type;
    const char* qty;
  } steps[] = {{0, "2"}, {0, "3"}, {2, "1"}};
  for (const auto& s : steps) {
    // An entry leaves the screen on its review, so each round has to return to scanning before the
    // field can take a code.
    screen->scanButton()->click();
    ASSERT_TRUE(qvtest::waitUntil([&] { return QApplication::focusWidget() == screen->searchField(); }));
    QTest::keyClicks(screen->searchField(), barcodeOf("HOM-006"));
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    StockEntryDialog entry;
    ASSERT_TRUE(qvtest::waitUntil([&] { return (entry = openStockEntry(&window)).ok != nullptr; }, 20000));
    ASSERT_EQ(entry.types.size(), 3);
    entry.types[s.type]->click();
    // A quantity of zero is refused: the toast says so and the dialog stays open with the chosen
    // type, so the real quantity can follow in the same dialog.
    entry.quantity->setText("0");
    QTest::mouseClick(entry.ok, Qt::LeftButton);
    EXPECT_EQ(toastNow(), StockDraftState::kQtyAboveZero);
    EXPECT_TRUE(openStockEntry(&window).content);
    entry.quantity->setText(s.qty);
    if (s.type == 2) qvtest::grab(&window, "stock_adjust_sheet");
    QTest::mouseClick(entry.ok, Qt::LeftButton);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !openStockEntry(&window).content; }, 20000));
  }
  // The two waste entries merge into one draft of -5; the correction is the second.
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->drafts.size() == 2; }, 20000));
  EXPECT_EQ(screen->state()->viewMode, "review");
  qvtest::processEvents();
  // -2 - 3 + 1 = -4, the same change that the server's stock shows after the confirm.
  EXPECT_EQ(screen->confirmButton()->text(), QStringLiteral("ยืนยันการปรับปรุง (-4 ชิ้น)"));
  qvtest::grab(&window, "stock_adjust_review");
  const int submits = screen->state()->submitsFinished();
  QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(submitted(screen, submits));
  EXPECT_EQ(toastNow(), StockDraftState::kAdjustDone);
  EXPECT_EQ(stockOf("HOM-006"), before - 4);
  EXPECT_TRUE(screen->state()->drafts.isEmpty());
  // A code nobody has: the warning, the field cleared and focused.
  QTest::keyClicks(screen->searchField(), "0000000000000");
  QTest::keyClick(screen->searchField(), Qt::Key_Return);
  // The warning ends with the code itself, so the user can see what was read.
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return toastNow() == StockDraftState::kAdjustNotFound + "0000000000000"; }, 20000));
  // A code left in the field would run together with the next one scanned.
  EXPECT_TRUE(screen->searchField()->text().isEmpty());
  delete screen;
}

TEST_F(StockScreens, TheHubShowsTheShopFloorTiles) {
  auto* hub = open(new InventoryScreen);
  qvtest::processEvents();
  EXPECT_TRUE(hub->findChild<QWidget*>("tile_ingredients"));
  EXPECT_TRUE(hub->findChild<QWidget*>("tile_receive_stock"));
  qvtest::grab(&window, "stock_hub");
  delete hub;
}

TEST_F(StockScreens, HeaderBadgeAndTabs) {
  HeaderIconButton zero("▦", true, {}, 0, "t");
  EXPECT_TRUE(zero.badgeText().isEmpty());
  // The button itself has not been shown, so isVisible() would be false in any case. isVisibleTo
  // asks whether the label would appear along with its button.
  EXPECT_FALSE(zero.badgeLabel()->isVisibleTo(&zero));
  HeaderIconButton one("▦", true, {}, 1, "t");
  EXPECT_EQ(one.badgeText(), "1");
  HeaderIconButton many("▦", true, {}, 120, "t");
  EXPECT_EQ(many.badgeText(), "120");
  // The count is written out in full, 120 and not a cut-off form, so the label has to grow with
  // its digits.
  EXPECT_GT(many.badgeLabel()->width(), one.badgeLabel()->width());
  StockOperationTabBar bar(0);
  // The selected tab is told apart by its object name.
  EXPECT_EQ(bar.tab(0)->objectName(), "stock_tab_selected");
  EXPECT_EQ(bar.tab(1)->objectName(), "stock_tab");
}

}  // namespace

namespace {
TEST_F(StockScreens, GoodsInQuantityDialog) {
  auto* screen = open(new ReceiveStockScreen);
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->loadsFinished() > 0; }, 20000));
  ASSERT_TRUE(qvtest::waitUntil([&] { return QApplication::focusWidget() == screen->searchField(); }));
  ASSERT_TRUE(scanInto(&window, barcodeOf("BEV-009"), "5"));
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->drafts.size() == 1; }, 20000));
  // The dialog is made once and shown again: for another code it names that
  // code's product with a quantity of 1 (not the 5 typed before), and a
  // cancel writes nothing.
  {
    // The expected title comes from the app's own lookup of the code, not from a name written into
    // the test.
    const auto other = qvtest::await(StockDraftStore::findProduct(LocalServer::demoBrandId(), barcodeOf("SNK-003")));
    ASSERT_TRUE(other);
    ASSERT_TRUE(qvtest::waitUntil([&] { return QApplication::focusWidget() == screen->searchField(); }));
    QTest::keyClicks(screen->searchField(), barcodeOf("SNK-003"));
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    StockEntryDialog entry;
    ASSERT_TRUE(qvtest::waitUntil([&] { return (entry = openStockEntry(&window)).cancel != nullptr; }, 20000));
    EXPECT_EQ(entry.content->findChild<QLabel*>("stock_entry_title")->text(), other->value("name").toString());
    EXPECT_EQ(entry.quantity->text(), QStringLiteral("1"));
    QTest::mouseClick(entry.cancel, Qt::LeftButton);
    ASSERT_TRUE(qvtest::waitUntil([&] { return !openStockEntry(&window).content; }, 20000));
    // Lets pending events run first, so that a write set off by the cancel would show in the count
    // below.
    qvtest::processEvents();
    EXPECT_EQ(screen->state()->drafts.size(), 1);
  }
  // The cards follow the drafts: a merge, a new draft on top of the recent
  // ones, and the numbers after a removal.
  const auto cardText = [](QWidget* card, const char* part) {
    const auto* c = qobject_cast<DraftCardView*>(card);
    if (!c) return QStringLiteral("(not a draft card)");
    return qstrcmp(part, "draft_qty") == 0 ? c->quantityText() : c->positionText();
  };
  ASSERT_TRUE(scanInto(&window, barcodeOf("BEV-009"), "2"));
  // 5 + 2 = 7 in the same draft. value(0) gives an empty map when the list is empty, so polling is
  // harmless while the drafts reload.
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return screen->state()->drafts.value(0).value("qty").toLongLong() == 7; }, 20000));
  qvtest::processEvents();
  ASSERT_EQ(screen->draftCards().size(), 1);
  EXPECT_EQ(cardText(screen->draftCards()[0], "draft_qty"), QStringLiteral("+7 ชิ้น"));
  // Drawn, the card still reads out as its texts.
  EXPECT_TRUE(screen->draftCards()[0]->accessibleName().endsWith(QStringLiteral("+7 ชิ้น")))
      << qPrintable(screen->draftCards()[0]->accessibleName());
  ASSERT_TRUE(scanInto(&window, barcodeOf("SNK-003"), "1"));
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->drafts.size() == 2; }, 20000));
  qvtest::processEvents();
  ASSERT_EQ(screen->draftCards().size(), 2);
  // While scanning, the newest draft is on top but keeps its number in the order of adding, so the
  // first card reads 2.
  EXPECT_EQ(cardText(screen->draftCards()[0], "draft_position"), "2");
  EXPECT_EQ(cardText(screen->draftCards()[0], "draft_qty"), QStringLiteral("+1 ชิ้น"));
  screen->reviewButton()->click();
  qvtest::processEvents();
  ASSERT_EQ(screen->draftCards().size(), 2);
  // The review lists them the other way round, oldest first, so the +7 card now leads and is the
  // one deleted below.
  EXPECT_EQ(cardText(screen->draftCards()[0], "draft_qty"), QStringLiteral("+7 ชิ้น"));
  screen->draftCards()[0]->findChild<QPushButton*>("draft_delete")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->drafts.size() == 1; }, 20000));
  qvtest::processEvents();
  ASSERT_EQ(screen->draftCards().size(), 1);
  // The remaining draft moves up from position 2 to 1: the numbers follow the list and are not
  // stored with the draft.
  EXPECT_EQ(cardText(screen->draftCards()[0], "draft_position"), "1");
  EXPECT_EQ(cardText(screen->draftCards()[0], "draft_qty"), QStringLiteral("+1 ชิ้น"));
  EXPECT_EQ(screen->confirmButton()->text(), QStringLiteral("ยืนยันรับเข้าสต็อก (1 ชิ้น)"));
  delete screen;
}
// A scanner gun types a code a key every 5 ms and ends it with Return; the
// keys carry the keyboard's time stamps, so a busy machine that handles them
// late does not make them a person's.
void scanFast(const QString& code) {
  QWidget* focused = QApplication::focusWidget();
  ASSERT_TRUE(focused);
  // Kept between calls so that the stamps run forward across codes. A new code starts at least 100
  // ms after the stamp the last one ended on, or at the present time if that is later. A code of
  // 13 digits and its Return then span 65 ms, well under that gap.
  static qint64 stamp = 0;
  stamp = std::max(stamp + 100, qv::monotonicMs());
  const auto press = [&](int key, const QString& text) {
    // Press and release share one stamp; the 5 ms pass between keys.
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent e(type, key, Qt::NoModifier, text);
      e.setTimestamp(ulong(stamp));
      // sendEvent returns once the event is handled, so the keys arrive in order. They go to the
      // widget that had the focus at the start, even if one of them moves it.
      QApplication::sendEvent(focused, &e);
    }
    stamp += 5;
  };
  // The text carries the character. The key code matters for digits; other characters go as an
  // unknown key.
  for (const QChar c : code) press(c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, QString(c));
  press(Qt::Key_Return, QStringLiteral("\r"));
}

// Codes scanned while the quantity dialog is open are codes, not a
// quantity: ten of one carton make one line of ten, another product's code
// is asked next; the field takes only a quantity, and a person's Return
// confirms it.
TEST_F(StockScreens, FastScansWhileTheQuantityIsAsked) {
  auto* screen = open(new ReceiveStockScreen);
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->loadsFinished() > 0; }, 20000));
  ASSERT_TRUE(qvtest::waitUntil([&] { return QApplication::focusWidget() == screen->searchField(); }));
  const QString carton = barcodeOf("HOM-002"), other = barcodeOf("SNK-004");
  // Waits for the focus too and not just the dialog, because scanFast sends its keys to the
  // focused widget.
  const auto asked = [&](StockEntryDialog& entry) {
    return qvtest::waitUntil(
        [&] { return (entry = openStockEntry(&window)).quantity && QApplication::focusWidget() == entry.quantity; },
        20000);
  };
  scanFast(carton);
  StockEntryDialog entry;
  ASSERT_TRUE(asked(entry));
  // The first scan opened the dialog with 1, and nine more of the same code raise it to 10.
  for (int i = 1; i < 10; ++i) scanFast(carton);
  // A code of no product, then another product's.
  scanFast("9990000000017");
  scanFast(other);
  EXPECT_EQ(entry.quantity->text(), "10");
  // The unknown code is counted as well: it is looked up only when its turn comes, after the
  // present quantity is confirmed.
  EXPECT_EQ(screen->queuedCodes(), 2);
  EXPECT_TRUE(entry.content->findChild<QLabel*>("stock_entry_queued")->isVisible());
  // Typed by hand: letters are no quantity; Return confirms.
  QTest::keyClicks(entry.quantity, "x");
  EXPECT_EQ(entry.quantity->text(), "10");
  QTest::keyClick(entry.quantity, Qt::Key_Return);
  // The unknown code is said so, and the next one is asked.
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return toastNow() == StockDraftState::kReceiveNotFound + "9990000000017"; }, 20000));
  ASSERT_TRUE(qvtest::waitUntil(
      [&] {
        // The same dialog is shown again for the next product, so being open proves little. The
        // wait looks for the new code in its label.
        entry = openStockEntry(&window);
        return entry.content && entry.content->findChild<QLabel*>("stock_entry_code")->text().endsWith(other);
      },
      20000));
  ASSERT_TRUE(asked(entry));
  EXPECT_EQ(entry.quantity->text(), "1");
  // With the 1 selected, the typed 3 replaces it; otherwise the field could end up with both
  // digits.
  entry.quantity->selectAll();
  QTest::keyClick(entry.quantity, Qt::Key_3);
  QTest::keyClick(entry.quantity, Qt::Key_Return);
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->drafts.size() == 2; }, 20000));
  QHash<QString, qint64> qty;
  // Collected by barcode, so the check does not depend on the order of the drafts.
  for (const QVariantMap& d : screen->state()->drafts)
    qty.insert(d.value("barcode").toString(), d.value("qty").toLongLong());
  EXPECT_EQ(qty.value(carton), 10);
  EXPECT_EQ(qty.value(other), 3);
  EXPECT_EQ(screen->queuedCodes(), 0);
  delete screen;
}
}  // namespace

namespace {

TEST_F(StockScreens, BalanceChipsSearchAndOverviewSheet) {
  auto* screen = open(new StockBalanceScreen(QStringLiteral("all")));
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->loadsFinished() > 0; }, 20000));
  qvtest::processEvents();
  // Taken once from the unfiltered rows and used for the chips, the filtered list and the overview
  // further down.
  const BalanceFigures f = screen->state()->figures();
  ASSERT_EQ(f.rows, 30);
  EXPECT_GT(f.low, 0);
  EXPECT_GT(f.out, 0);
  EXPECT_EQ(screen->chip("low")->text(), QStringLiteral("● ใกล้หมด (%1)").arg(f.low));
  EXPECT_EQ(screen->rowList()->rowCount(), 30);
  EXPECT_TRUE(screen->rowList()->isVisible());
  // The pill's dot is red while anything is out of stock.
  EXPECT_EQ(screen->summaryPill()->property("dot").toString(), "#ef4444");
  qvtest::grab(&window, "stock_balance");

  // A search in any case, blanks around it; the chips keep their counts.
  screen->searchField()->setText(QStringLiteral("  bev-00 "));
  qvtest::processEvents();
  // The blanks are dropped and the case is ignored. BEV-010 does not contain "bev-00", so nine
  // rows stay.
  EXPECT_EQ(screen->rowList()->rowCount(), 9);
  EXPECT_EQ(screen->chip("all")->text(), QStringLiteral("ทั้งหมด (30)"));
  // Nothing found, then found again: the empty scene and back to the rows.
  screen->searchField()->setText(QStringLiteral("no such goods"));
  qvtest::processEvents();
  // An ASSERT, because the next line uses the pointer.
  ASSERT_TRUE(screen->emptyText());
  EXPECT_EQ(screen->emptyText()->text(), StockBalanceScreen::kEmptySearch);
  EXPECT_FALSE(screen->rowList()->isVisible());
  screen->searchField()->clear();
  qvtest::processEvents();
  EXPECT_EQ(screen->rowList()->rowCount(), 30);
  EXPECT_TRUE(screen->rowList()->isVisible());
  screen->chip("low")->click();
  qvtest::processEvents();
  EXPECT_EQ(screen->rowList()->rowCount(), f.low);
  for (int i = 0; i < screen->rowList()->rowCount(); ++i)
    EXPECT_EQ(StockRowList::statusText(screen->rowList()->row(i)), kStatusLow);

  // Two loads at once: the one overtaken is dropped.
  const int loads = screen->state()->loadsFinished();
  // Both are started without waiting, so the second overtakes the first while it is still loading.
  qv::startDetached(screen->state()->fetchData());
  qv::startDetached(screen->state()->fetchData());
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->isLoading; }, 20000));
  qvtest::processEvents(10);
  // One more and not two: the overtaken load neither counts as finished nor puts its rows in
  // place.
  EXPECT_EQ(screen->state()->loadsFinished(), loads + 1);

  screen->chip("all")->click();
  // Started without waiting for its end, because the test has to work with the sheet while it is
  // open.
  qv::startDetached(screen->showOverviewAnalyticsSheet());
  QWidget* sheet = nullptr;
  ASSERT_TRUE(qvtest::waitUntil([&] { return (sheet = shownOverview(&window)) != nullptr; }));
  EXPECT_TRUE(qv::ui::ResponsiveModal::of(sheet)->isDialog());
  // The tiles show the figures of the whole stock, the same ones the chips were checked against.
  EXPECT_EQ(sheet->findChild<QLabel*>("tile_ready_value")->text(), formatCurrency(f.value));
  EXPECT_EQ(sheet->findChild<QLabel*>("tile_out_value")->text(), QStringLiteral("%1 รายการ").arg(f.out));
  EXPECT_EQ(sheet->findChildren<QWidget*>("stock_recent").size(), 3);
  const RatioWeights w = ratioWeights(f);
  EXPECT_EQ(sheet->findChild<QWidget*>("ratio_out")->property("weight").toInt(), w.out);
  // Without this the picture could catch the sheet before it has its final size.
  ASSERT_TRUE(laidOut(sheet));
  qvtest::grab(&window, "stock_balance_overview");
  // The out tile closes the sheet and picks the out chip.
  QTest::mouseClick(sheet->findChild<QPushButton*>("tile_out"), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return !shownOverview(&window); }));
  EXPECT_EQ(screen->state()->selectedFilter, "out");
  EXPECT_TRUE(screen->chip("out")->isChecked());
  delete screen;

  // 699 wide: a bottom sheet; 700: a dialog.
  for (const int width : {699, 700}) {
    // One pixel on either side of the limit, with the screen opened anew at that width.
    window.resize(width, 860);
    qvtest::processEvents();
    auto* narrow = open(new StockBalanceScreen(QStringLiteral("low")));
    ASSERT_TRUE(qvtest::waitUntil([&] { return narrow->state()->loadsFinished() > 0; }, 20000));
    qv::startDetached(narrow->showOverviewAnalyticsSheet());
    QWidget* s = nullptr;
    ASSERT_TRUE(qvtest::waitUntil([&] { return (s = shownOverview(&window)) != nullptr; }));
    EXPECT_EQ(qv::ui::ResponsiveModal::of(s)->isDialog(), width >= 700) << width;
    // Closed before its screen is deleted, so the next round does not find this sheet in place of
    // its own.
    qv::ui::ResponsiveModal::finish(s);
    qvtest::processEvents();
    delete narrow;
  }
}

TEST_F(StockScreens, HistoryShowsTwentyMoreAtATime) {
  const auto count = [&] {
    return server->scalar("SELECT COUNT(*) FROM stock_transactions WHERE brand_id = ?", {LocalServer::demoBrandId()})
        .toInt();
  };
  const QString id =
      server->scalar("SELECT id FROM products WHERE sku = 'BEV-010' AND brand_id = ?", {LocalServer::demoBrandId()})
          .toString();
  // With more than 45 already there the loop below would add none and the counts would not fit, so
  // the case stops here with a clear reason.
  ASSERT_LE(count(), 45);
  // Fills up to 45 and not by a fixed number, since other cases on this server may have booked
  // some already. 45 makes two full steps of twenty and a rest of five.
  while (count() < 45) {
    const QJsonObject body{{"brand_id", LocalServer::demoBrandId()},
                           {"items", QJsonArray{QJsonObject{{"product_id", id}, {"qty", 1}}}}};
    ASSERT_EQ(server->post("/api/stock/receive", body, token).status, 200);
  }
  auto* screen = open(new StockImportHistoryScreen);
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->loadsFinished() > 0; }, 20000));
  qvtest::processEvents();
  ASSERT_EQ(screen->state()->transactions.size(), 45);
  EXPECT_EQ(screen->cards().size(), 20);
  EXPECT_TRUE(screen->showsLoadingMoreRow());
  // 20 + 20 = 40, then the last 5.
  for (const int expected : {40, 45}) {
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(qvtest::waitUntil([&] { return screen->cards().size() == expected; }, 5000)) << expected;
    // Lets the new cards be laid out, so that the bar's maximum has grown before the next round
    // scrolls to it.
    qvtest::processEvents();
  }
  EXPECT_FALSE(screen->showsLoadingMoreRow());
  EXPECT_EQ(screen->onlyNewestNote(), nullptr);  // every transaction came
  TransactionCard* first = screen->cards().first();
  // The click lands near the card's top left corner, in its head.
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(first->isExpanded());
  EXPECT_FALSE(first->lineRows().isEmpty());
  // The opened card is the first one, and the list is still scrolled to its end.
  screen->scrollArea()->verticalScrollBar()->setValue(0);
  qvtest::processEvents();
  qvtest::grab(&window, "stock_history_open");
  delete screen;

  // Cards of their own: +3 and -3 is STOCK IN +0; a line whose product is gone.
  const QVariantMap even{
      {"note", ""},
      {"created_at", "2026-12-01T03:04:00Z"},
      {"stock_logs", QVariantList{QVariantMap{{"change_amount", 3}, {"product_master", QVariantMap{{"name", "ก"}}}},
                                  QVariantMap{{"change_amount", -3}}}}};
  // A card needs only its data, so it is built here without a screen or a server.
  TransactionCard card(even, {});
  EXPECT_EQ(card.directionText(), "STOCK IN");
  EXPECT_EQ(card.netText(), QStringLiteral("+0 ชิ้น"));
  EXPECT_EQ(card.findChild<QLabel*>("stock_transaction_title")->text(), QStringLiteral("ทำรายการสต็อก"));
  EXPECT_EQ(card.findChild<QLabel*>("stock_transaction_ref")->text(), "Ref: -");
  card.toggle();
  // An ASSERT, because the second line is read by its index below.
  ASSERT_EQ(card.lineRows().size(), 2);
  // The second log has no product_master, so the line says that the product was deleted and puts
  // "-" for its barcode.
  EXPECT_EQ(card.lineRows()[1]->property("line_name").toString(), QStringLiteral("สินค้าถูกลบ"));
  EXPECT_EQ(card.lineRows()[1]->property("line_barcode").toString(), "-");
  // -2.7 is cut towards zero and shows as -2, by the same rule as in wholeCount.
  const TransactionCard out({{"stock_logs", QVariantList{QVariantMap{{"change_amount", -2.7}}}}}, {});
  EXPECT_EQ(out.directionText(), "STOCK OUT");
  EXPECT_EQ(out.netText(), QStringLiteral("-2 ชิ้น"));
}

// More transactions than the server gives at once: the history says that
// only the newest are shown, under the last of them.
class StockHistoryLimit : public qvtest::OwnerOnServerTest {
 protected:
  // Set in the constructor so that it is already in place when the inherited SetUp runs.
  StockHistoryLimit() { resetServerData = true; }
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(server->seedRetailDemo());
  }
};

TEST_F(StockHistoryLimit, TheNewestThousandAreSaidToBeAll) {
  const QString id =
      server->scalar("SELECT id FROM products WHERE sku = 'BEV-010' AND brand_id = ?", {LocalServer::demoBrandId()})
          .toString();
  const QJsonObject body{{"brand_id", LocalServer::demoBrandId()},
                         {"items", QJsonArray{QJsonObject{{"product_id", id}, {"qty", 1}}}}};
  // The loop includes its upper bound and so books one more than the server gives at once; at
  // least one transaction has to be left out.
  for (int i = 0; i <= StockImportHistoryScreenState::kServerMax; ++i)
    ASSERT_EQ(server->post("/api/stock/receive", body, token).status, 200);
  QWidget window;
  window.resize(1280, 860);
  auto* screen = new StockImportHistoryScreen;
  screen->setParent(&window);
  screen->setGeometry(window.rect());
  window.show();
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->loadsFinished() > 0; }, 30000));
  ASSERT_EQ(screen->state()->transactions.size(), StockImportHistoryScreenState::kServerMax);
  EXPECT_EQ(screen->onlyNewestNote(), nullptr);  // not before the last card shows
  // Shows the whole list in one go. Scrolling there at twenty cards a time would take 49 rounds.
  screen->state()->visibleCount = StockImportHistoryScreenState::kServerMax;
  // Writing to the field does not tell the screen, so the signal is sent by hand to make it
  // rebuild its cards.
  Q_EMIT screen->state()->changed();
  qvtest::processEvents();
  // With the last card visible and the list as long as the server's limit, older transactions may
  // exist, and the note appears.
  ASSERT_NE(screen->onlyNewestNote(), nullptr);
  EXPECT_EQ(screen->onlyNewestNote()->text(), StockImportHistoryScreen::kOnlyNewest.arg("1,000"));
  delete screen;
}

TEST_F(StockScreens, HistoryFailureScene) {
  // Stopped before the screen opens, so its very first load fails.
  server->stop();
  auto* screen = open(new StockImportHistoryScreen);
  // A failed load counts as finished too; otherwise this wait would run out.
  ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->loadsFinished() > 0; }, 30000));
  EXPECT_EQ(screen->sceneText(), StockImportHistoryScreen::kOffline);
  EXPECT_TRUE(screen->cards().isEmpty());
  delete screen;
  // The server is shared by the suite, so it has to run again for the cases after this one.
  ASSERT_TRUE(server->start());
}

}  // namespace
