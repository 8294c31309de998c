// The receipt scan end to end: a Thai supplier receipt drawn in Sarabun is
// read by the recogniser plug-in (libtesseract) and parsed, matched against
// the demo store's ingredients; on the running goods-receipt screen the
// picture is chosen through the file dialog, reviewed, confirmed, a kilogram
// line added by hand for a gram base, and the receipt booked once even when
// its first answer is lost; with the server down the lines stay. Without
// language data the scan ends with the no-items toast.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QUuid>

#include "core/value_reader.h"
#include "file_selector/file_dialog_observer.h"
#include "file_selector/file_selector_plugin.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/ingredient_receipt_outbox.h"
#include "ingredients/ingredient_rules.h"
#include "ingredients/receipt_scan.h"
#include "ingredients/widgets/ingredient_receive_screen.h"
#include "ingredients/widgets/ingredient_receive_sheet.h"
#include "ingredients/widgets/receipt_scan_review.h"
#include "quorvane/engine.h"
#include "receipt_scanner/receipt_scanner_plugin.h"
#include "session/storage_service.h"
#include "support/owner_on_server.h"
#include "support/bundled_test_fonts.h"
#include "support/receipt_picture.h"
#include "ui/app_toast.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/overlay_card.h"
#include "ui/responsive_modal.h"
#include "ui/tween.h"
#include "core/start_detached.h"
#include "support/test_support.h"
#include "ui/widgets/choice_picker.h"

using namespace qv::ingredients;
using qvtest::LocalServer;

namespace {

QString sarabunFile() { return qvtest::sourceDir() + "/app/assets/fonts/Sarabun_400Regular.ttf"; }

// Fixture for the cases below. The server comes from the base class; this class adds a freshly
// drawn receipt picture per case and, for cases that call openWindow(), a window with a navigator
// and overlay host. Actions run as detached coroutines, so the cases wait on visible widgets,
// toasts or screen state rather than on return values.
class ReceiptScanOnServer : public qvtest::OwnerOnServerTest {
 protected:
  // Fonts and plug-ins are registered before the base class sets up its part. Both registrars are
  // static because the plug-ins are handed a bare pointer to them: a local one would be gone as
  // soon as this function returned.
  static void SetUpTestSuite() {
    for (const QString& f : qvtest::bundledFontFiles()) QFontDatabase::addApplicationFont(f);
    static quorvane::PluginRegistrar files(QStringLiteral("FileSelectorPlugin"));
    FileSelectorPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&files));
    static quorvane::PluginRegistrar scanner(QStringLiteral("ReceiptScannerPlugin"));
    ReceiptScannerPluginRegisterWithRegistrar(reinterpret_cast<QvPluginRegistrarRef>(&scanner));
    OwnerOnServerTest::SetUpTestSuite();
  }
  void SetUp() override {
    OwnerOnServerTest::SetUp();
    // An ASSERT that fails inside the base SetUp() returns from that function alone, so the
    // failure has to be asked for here before going on.
    if (HasFatalFailure()) return;
    picture = dir.filePath("receipt.png");
    // The picture is drawn anew for each case into the fixture's own temporary directory, which
    // removes it along with the fixture. save() returns false when the file can't be written, and
    // the case then stops before its body runs.
    ASSERT_TRUE(qvtest::drawReceipt(qvtest::demoSupplierReceipt(), 1280, sarabunFile()).save(picture));
  }
  // Undoes the process-wide settings first, then the window, then the server. The observer, the
  // environment variable and the global navigator would otherwise carry over into the next case.
  void TearDown() override {
    qvfileselector::setDialogObserverForTesting(nullptr);
    qunsetenv("QV_TESSDATA_DIR");
    // The navigator is a child of the window and dies with it, so the global pointer is cleared
    // before window.reset().
    qv::Navigator::setGlobal(nullptr);
    // The widgets go before the base TearDown(), so no screen is left when the base class does its
    // own cleaning up.
    window.reset();
    // The end of the server's log, its last 3000 characters, is printed just for a failed case,
    // and before the base class tears down.
    if (HasFailure()) std::fprintf(stderr, "%s\n", server->serverLog().right(3000).toUtf8().constData());
    OwnerOnServerTest::TearDown();
  }
  // Builds the top-level window that shown(), settled() and grab() search, so cases using those
  // helpers call this first. The navigator sits in no layout, hence the geometry set by hand, and
  // it is made global before a screen is pushed.
  void openWindow() {
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    nav = new qv::Navigator(window.get());
    nav->setGeometry(window->rect());
    qv::Navigator::setGlobal(nav);
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(window.get()));
    window->show();
  }
  // The next file dialog picks the picture.
  void pickPictureInDialog() {
    // A local copy lets the observer capture the path by value instead of reaching back into the
    // fixture when the dialog appears.
    const QString file = picture;
    qvfileselector::setDialogObserverForTesting([file](QFileDialog* fd) {
      // A zero timer puts the choice off until the event loop runs again, after the observer has
      // returned. Passing the dialog as context drops the call if the dialog is destroyed first.
      QTimer::singleShot(0, fd, [fd, file] {
        emit fd->filesSelected({file});
        // done() is protected in QFileDialog but public in QDialog, so the cast makes the call
        // possible. It is virtual, so QFileDialog's own version still runs.
        static_cast<QDialog*>(fd)->done(QDialog::Accepted);
      });
    });
  }
  // Finds a widget by object name and type, passing over hidden ones, because a closed sheet may
  // still exist as a child for a while. Gives nullptr when none is visible, which makes it usable
  // both for waiting until a sheet appears and for waiting until it has gone.
  template <typename W = QWidget>
  W* shown(const char* name) {
    for (W* w : window->findChildren<W*>(QString::fromLatin1(name)))
      if (w->isVisible()) return w;
    return nullptr;
  }
  // What a picture of the window should show: the page's transition over,
  // a toast fully in, each open modal's content laid out over its frame.
  bool settled() const {
    // The conditions are asked again on each poll until they all hold at once; the result is false
    // if that does not happen within waitUntil's default time.
    return qvtest::waitUntil([&] {
      if (nav && nav->transitionRunning()) return false;
      if (auto* toast = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
          toast && toast->entrance()->isRunning())
        return false;
      // A modal whose content does not yet fill its frame is still being laid out; hidden modals
      // and those without content are passed over.
      for (auto* m : window->findChildren<qv::ui::ResponsiveModal*>())
        if (m->isVisible() && m->content() && m->content()->geometry() != m->frame()->rect()) return false;
      return true;
    });
  }
  // Once the window has settled; with QV_SCREENSHOT_DIR set, what it shows
  // then, as a PNG.
  void grab(const QString& name) {
    // The settling check runs even when no screenshots are wanted, so each grab() is also a test
    // that the window comes to rest. EXPECT lets the case go on after a failure.
    EXPECT_TRUE(settled()) << name.toStdString();
    const QString dirName = qEnvironmentVariable("QV_SCREENSHOT_DIR");
    if (dirName.isEmpty()) return;
    QDir().mkpath(dirName);
    qvtest::processEvents();
    window->grab().save(QDir(dirName).filePath(name + ".png"));
  }
  // Text of the toast on show, or an empty string without one. Besides being compared, it is
  // printed with failed waits, since an error toast often tells why the expected widget never
  // came.
  QString toastText() const {
    auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
    return card ? card->text() : QString();
  }
  // Reads the balance from the server's database instead of the screen, so it shows what was
  // really booked, in the ingredient's base unit. The lookup is by name within the demo brand.
  double onHand(const QString& name) {
    return server
        ->scalar("SELECT quantity_on_hand FROM ingredients WHERE brand_id = ? AND name = ?",
                 {LocalServer::demoBrandId(), name})
        .toDouble();
  }
  QTemporaryDir dir;
  QString picture;
  // Owns the widgets: the navigator below is a plain pointer to a child of this window and must
  // not be deleted separately.
  std::unique_ptr<QWidget> window;
  qv::Navigator* nav = nullptr;
};

// Runs the recogniser, the parser and the matcher without a window. The raw recognised lines go
// into the failure messages, because a wrong total or merchant usually starts with a misread line.
TEST_F(ReceiptScanOnServer, RecogniserReadsTheRenderedReceipt) {
  const ReceiptParseResult r = qvtest::await(ReceiptScannerBridge::instance().scanReceipt(picture), 60000);
  EXPECT_EQ(r.merchant, "Makro สาขา บางนา") << r.rawLines.join("\n").toStdString();
  EXPECT_DOUBLE_EQ(r.total, 1102.50) << r.rawLines.join("\n").toStdString();
  EXPECT_EQ(r.date, QDate(2024, 1, 15));
  const QList<QVariantMap> ingredients = qvtest::await(IngredientApiService::list(), 30000);
  const QList<ScannedReceiptItem> rows = IngredientMatcher::matchReceiptItems(ingredients, r.items);
  const QStringList expected{"หมูสับ", "อกไก่", "กุ้งสด", "ไข่ไก่", "กระเทียม", "พริกขี้หนู", "นมสด", "น้ำตาลทราย"};
  // Two receipt rows can be matched to the same ingredient, so names are made unique before
  // counting; otherwise one ingredient could count twice towards the six.
  QStringList matched;
  for (const ScannedReceiptItem& row : rows)
    if (row.ingredient && expected.contains(qv::read::text(row.ingredient->value("name"))))
      matched << qv::read::text(row.ingredient->value("name"));
  matched.removeDuplicates();
  // Six of the eight names are enough. Recognition is not exact, so the case allows two to be
  // misread, while merchant, total and date above must be right.
  EXPECT_GE(matched.size(), 6) << r.rawLines.join("\n").toStdString();
}

TEST_F(ReceiptScanOnServer, WithoutLanguageDataTheScanFindsNoItems) {
  QTemporaryDir empty;
  // Points the recogniser at a directory with nothing in it. The directory must last until the
  // scan on the screen has ended, so it is a local of the whole case, and TearDown() unsets the
  // variable.
  qputenv("QV_TESSDATA_DIR", empty.path().toUtf8());
  // Asks the recogniser directly first: it answers with an empty list, and the screen below has to
  // turn that into its toast.
  EXPECT_TRUE(qvtest::await(ReceiptScannerBridge::recogniseLines(picture), 30000).isEmpty());
  openWindow();
  // With false the screen does not start a scan by itself, so the case can wait for loading to end
  // and then start one.
  auto* screen = new IngredientReceiveScreen(false);
  nav->push(screen);
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->isLoading; }, 30000));
  // The observer must be in place before the gallery button is clicked, as that click opens the
  // file dialog.
  pickPictureInDialog();
  // The scan waits for a choice of picture source, which this same thread makes below. It is
  // therefore started detached; awaiting it here would never reach the click.
  qv::startDetached(screen->startScanReceipt());
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown<QPushButton>("image_source_gallery") != nullptr; }, 10000));
  shown<QPushButton>("image_source_gallery")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return toastText() == IngredientReceiveScreenState::kNoItems; }, 30000))
      << toastText().toStdString();
  // No review is opened for an empty result, and the goods-receipt lines stay as they were.
  EXPECT_EQ(shown("receipt_scan_review"), nullptr);
  EXPECT_TRUE(screen->state()->lines.isEmpty());
}

TEST_F(ReceiptScanOnServer, ScanReviewManualLineAndBookedOnce) {
  openWindow();
  pickPictureInDialog();
  // Stock is compared as a difference from these values, so the case does not depend on what the
  // demo store starts with.
  const double porkBefore = onHand("หมูสับ"), garlicBefore = onHand("กระเทียม");
  auto* screen = new IngredientReceiveScreen(true);
  bool closedWithChanges = false;
  // Records the flag the screen sends when it closes; it is checked at the very end, after the
  // receipt has been booked.
  QObject::connect(screen, &IngredientReceiveScreen::finished, [&](bool c) { closedWithChanges = c; });
  nav->push(screen);
  // The scan starts by itself after the first load.
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown<QPushButton>("image_source_gallery") != nullptr; }, 30000));
  shown<QPushButton>("image_source_gallery")->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown<ReceiptScanReviewView>("receipt_scan_review") != nullptr; }, 60000))
      << toastText().toStdString();
  auto* review = shown<ReceiptScanReviewView>("receipt_scan_review");
  grab("receipt_review");
  EXPECT_EQ(review->supplierField()->text(), "Makro สาขา บางนา");
  // The same lower bound as in the recogniser case: the exact number of matched rows depends on
  // how well the picture was read.
  ASSERT_GE(review->matchedCount(), 6);
  // Rows the matcher could not place are left out.
  for (int i = 0; i < review->items.size(); ++i)
    if (!ReceiptScanReviewView::isMatched(review->items.at(i))) review->setSelected(i, false);
  // The milk's "2 ขวด" (as read) names none of its units: the review asks
  // first.
  if (const int units = review->unconfirmedUnitCount(); units > 0) {
    // Confirming with open units must do no more than show the toast with their number: the review
    // stays open and is used further below.
    review->confirmButton()->click();
    EXPECT_EQ(toastText(),
              QStringLiteral("มี %1 รายการที่หน่วยในใบเสร็จไม่ตรงกับหน่วยของวัตถุดิบ กรุณาเลือกหน่วยก่อนนำเข้า").arg(units));
  }
  // Settles each row that is still selected with the first unit offered for it. Rows dropped above
  // keep their open unit, as they are not imported.
  for (int i = 0; i < review->items.size(); ++i)
    if (review->items.at(i).isSelected && review->items.at(i).unitUnconfirmed)
      review->chooseUnit(i, review->unitOptions(i).first().value("id").toString());
  // Counted before confirming, because the review closes with the click; each selected row must
  // become one line of the goods receipt.
  const int confirmed = review->selectedCount();
  review->confirmButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->lines.isEmpty(); }, 30000));
  EXPECT_EQ(screen->state()->supplierName, "Makro สาขา บางนา");
  // The note carries merchant and date, the date without leading zeros: 15 January 2024 gives
  // 15/1/2024. Only the start is compared, so more text may follow.
  EXPECT_TRUE(screen->state()->note.startsWith("สแกนจากใบเสร็จ Makro สาขา บางนา (15/1/2024)"));
  EXPECT_EQ(screen->state()->lines.size(), confirmed);
  // Taken from the imported line rather than written as a number, since the quantity and unit come
  // from recognition and from the choice above.
  double porkBase = 0;
  for (const QVariantMap& l : screen->state()->lines)
    if (l.value("ingredient_name") == "หมูสับ") porkBase = qv::read::numberOr(l.value("quantity_base"));

  // A manual line: 2 kg of garlic, counted in grams.
  qv::startDetached(screen->showAddItemModal());
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return shown<IngredientReceiveSheet>("receive_entry_sheet") != nullptr; }, 10000));
  auto* sheet = shown<IngredientReceiveSheet>("receive_entry_sheet");
  // findText() gives -1 when the name is not in the box, so the check below stops the case before
  // an invalid index is used.
  const int garlic = sheet->ingredientBox()->findText("กระเทียม");
  ASSERT_GE(garlic, 0);
  // Chosen as a person does: a press on the field opens the kit's picker
  // over the sheet, and a tap on the entry chooses it.
  auto* ingredients = qobject_cast<qv::ui::ChoicePicker*>(sheet->ingredientBox());
  ASSERT_NE(ingredients, nullptr);
  // The press lands near the left edge at half height, on the field itself, as a real mouse event
  // rather than a call to open the picker.
  QTest::mouseClick(ingredients, Qt::LeftButton, {}, QPoint(30, ingredients->height() / 2));
  ASSERT_TRUE(qvtest::waitUntil([&] { return ingredients->pickerCard() && ingredients->pickerCard()->isVisible(); }));
  QPushButton* garlicRow = nullptr;
  // Rows are told apart by the index they carry as a property, which matches the index in the box,
  // not by their position among the card's children.
  for (QPushButton* row : ingredients->pickerCard()->findChildren<QPushButton*>("choice_row"))
    if (row->property("choiceIndex").toInt() == garlic) garlicRow = row;
  ASSERT_NE(garlicRow, nullptr);
  // The card's corner is mapped to window coordinates, so the test is that the whole picker lies
  // inside the 1280 by 800 window and no entry is cut off by its edge.
  EXPECT_TRUE(QRect(QPoint(0, 0), window->size())
                  .contains(QRect(ingredients->pickerCard()->mapTo(window.get(), QPoint(0, 0)),
                                  ingredients->pickerCard()->size())));
  garlicRow->click();
  // The picker card's pointer goes back to null once it has closed; the index is compared after
  // that.
  ASSERT_TRUE(qvtest::waitUntil([&] { return ingredients->pickerCard() == nullptr; }));
  EXPECT_EQ(ingredients->currentIndex(), garlic);
  sheet->chooseUnit("unit-kg");
  // Garlic is counted in grams, so one kilogram stands for 1000 base units.
  EXPECT_DOUBLE_EQ(sheet->conversion(), 1000);
  sheet->quantityField()->setFocus();
  QTest::keyClicks(sheet->quantityField(), "2");
  grab("receipt_entry_sheet");
  sheet->mainButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown("receive_entry_sheet") == nullptr; }, 10000));
  grab("receipt_screen_lines");
  // Summed over the lines because garlic may be there twice, once from the scan and once by hand.
  // The manual line alone gives 2 x 1000 = 2000, so that is the lower bound even when the scan
  // missed garlic.
  double garlicBase = 0;
  for (const QVariantMap& l : screen->state()->lines)
    if (l.value("ingredient_name") == "กระเทียม") garlicBase += qv::read::numberOr(l.value("quantity_base"));
  EXPECT_GE(garlicBase, 2000);

  // The server is down: an error toast, the lines stay.
  const qsizetype lineCount = screen->state()->lines.size();
  server->stop();
  // A submission that fails must leave the lines as they are, since they are what the next
  // confirmation sends.
  screen->confirmButton()->click();
  // Waits for both conditions: submitting has ended and a toast is there to tell the user. The
  // wait is longer than for a plain change on the screen, as it has to cover the failed request.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->isSubmitting && !toastText().isEmpty(); }, 70000));
  EXPECT_EQ(screen->state()->lines.size(), lineCount);
  ASSERT_TRUE(server->start());

  // The first answer is lost; confirming again books the receipt once.
  ASSERT_TRUE(server->setFault("POST", "/api/ingredients", 0, 1));
  screen->confirmButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->isSubmitting; }, 70000));
  // The first confirmation may end either way: with the lines cleared, or with them still there
  // because no answer came. Only in the second case is there something left to confirm again.
  if (!screen->state()->lines.isEmpty()) {
    screen->confirmButton()->click();
    ASSERT_TRUE(qvtest::waitUntil([&] { return screen->state()->lines.isEmpty(); }, 70000))
        << toastText().toStdString();
  }
  // The balance tells one booking from two: had the lost request and its repeat both counted, it
  // would be higher by another porkBase. The same holds for garlic below.
  EXPECT_NEAR(onHand("หมูสับ"), porkBefore + porkBase, 1e-9);
  EXPECT_NEAR(onHand("กระเทียม"), garlicBefore + garlicBase, 1e-9);
  // With the lines cleared the button shows zero items and is disabled, so the same receipt can't
  // be confirmed a third time.
  EXPECT_EQ(screen->confirmButton()->text(), "ยืนยันรับเข้า 0 รายการ");
  EXPECT_FALSE(screen->confirmButton()->isEnabled());
  // Closing reports true through finished, because stock was booked while the screen was open.
  screen->close();
  EXPECT_TRUE(closedWithChanges);
}

TEST_F(ReceiptScanOnServer, ReceiveAndWasteSheetBooksAWasteInBaseUnits) {
  openWindow();
  const QList<QVariantMap> ingredients = qvtest::await(IngredientApiService::list(), 30000);
  const QVariantMap meta = qvtest::await(IngredientApiService::metadata(), 30000);
  const double before = onHand("กระเทียม");
  // Two levels: the outer optional is filled once the modal has closed, the inner one is the
  // modal's own result. Waiting on the outer one thus works whatever the result is.
  std::optional<std::optional<bool>> closed;
  // A named lambda, because the coroutine goes on reading its captures after the first suspension;
  // the lambda and the locals it refers to live until the case ends.
  auto run = [&]() -> QCoro::Task<> {
    auto job = showIngredientReceiveModal(window.get(), ingredients, qv::read::maps(meta.value("units")));
    closed = co_await std::move(job);
  };
  qv::startDetached(run());
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return shown<IngredientReceiveSheet>("ingredient_receive_modal") != nullptr; }, 10000));
  auto* sheet = shown<IngredientReceiveSheet>("ingredient_receive_modal");
  // Nothing is chosen at first: the main button asks for an ingredient.
  sheet->mainButton()->click();
  // The sheet stays open after this toast, and the same sheet is filled in below.
  EXPECT_EQ(toastText(), IngredientReceiveSheet::kPickIngredient);
  sheet->chooseIngredient(sheet->ingredientBox()->findText("กระเทียม"));
  EXPECT_EQ(sheet->options().size(), 2);  // the gram base and the kilogram purchase unit
  sheet->chooseUnit("unit-kg");
  QTest::keyClicks(sheet->quantityField(), "2");
  QTest::keyClicks(sheet->totalField(), "90");
  // The unit cost is worked out from the other two fields: 90 baht for 2 kg gives 45.00 per
  // kilogram.
  EXPECT_EQ(sheet->unitCostField()->text(), "45.00");
  // Per gram that is 90 / 2000 = 0.045, shown with four decimals because it lies below 1.
  EXPECT_EQ(sheet->summaryLabel()->text(), "💡 สรุป: รับ 2 กก. ยอดรวม 90.00 บาท (= 45.00 ฿/กก. หรือ 0.0450 ฿/กรัม)");
  grab("receive_and_waste_sheet");
  // Switched after the amounts were typed; the quantity must survive the change, as the booking
  // below relies on it.
  sheet->setWasteMode(true);
  sheet->mainButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return closed.has_value(); }, 30000)) << toastText().toStdString();
  EXPECT_EQ(*closed, std::optional<bool>(true));
  // Waste is taken off in the base unit: 2 kg x 1000 = 2000 grams less than before.
  EXPECT_NEAR(onHand("กระเทียม"), before - 2000, 1e-9);
}

// The list's receive sheet after a lost answer: the receipt waits on this
// device, and a sheet opened again sends it first, booked once; a line the
// booked receipt did not hold is said not to be booked until saved.
TEST_F(ReceiptScanOnServer, AReceiveSheetOpenedAgainAfterALostAnswerBooksOnce) {
  openWindow();
  const QList<QVariantMap> ingredients = qvtest::await(IngredientApiService::list(), 30000);
  const QVariantMap meta = qvtest::await(IngredientApiService::metadata(), 30000);
  const QList<QVariantMap> units = qv::read::maps(meta.value("units"));
  const double before = onHand("กระเทียม");
  // The outer optional says that the sheet has closed, the inner one holds its result.
  std::optional<std::optional<bool>> closed;
  // Named: the coroutine reads its captures while the sheet is open.
  const auto run = [&]() -> QCoro::Task<> {
    auto job = showIngredientReceiveModal(window.get(), ingredients, units);
    closed = co_await std::move(job);
  };
  // Opens a new sheet and fills in garlic in kilograms, leaving the main button to the caller. It
  // gives nullptr if the sheet never appears, since an ASSERT can't be used in a function that
  // returns a value; callers assert on the pointer.
  const auto open = [&](const QString& kilograms) -> IngredientReceiveSheet* {
    // Cleared first, or the result of the previous sheet would make a later wait end at once.
    closed.reset();
    qv::startDetached(run());
    if (!qvtest::waitUntil([&] { return shown<IngredientReceiveSheet>("ingredient_receive_modal") != nullptr; }, 10000))
      return nullptr;
    auto* sheet = shown<IngredientReceiveSheet>("ingredient_receive_modal");
    sheet->chooseIngredient(sheet->ingredientBox()->findText("กระเทียม"));
    sheet->chooseUnit("unit-kg");
    QTest::keyClicks(sheet->quantityField(), kilograms);
    return sheet;
  };
  IngredientReceiveSheet* sheet = open("2");
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(server->setFault("POST", "/api/ingredients", 0, 10));
  // The server books this receipt, but the sheet gets no answer and has to treat the outcome as
  // unknown.
  sheet->mainButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return toastText() == IngredientReceiptOutbox::kNoAnswer; }, 60000))
      << toastText().toStdString();
  // The fault is lifted before the next sheet is used, so that the waiting receipt can get its
  // answer when it is sent again.
  ASSERT_TRUE(server->setFault("POST", "/api/ingredients", 0, 0));
  // Shows that the receipt did reach the database: 2 x 1000 grams are booked although the sheet
  // reported no answer.
  EXPECT_NEAR(onHand("กระเทียม"), before + 2000, 1e-9);
  // Closes the sheet without another press of the main button, as a user giving up would; the
  // receipt must outlive the sheet.
  qv::ui::ResponsiveModal::finish(sheet);
  ASSERT_TRUE(qvtest::waitUntil([&] { return closed.has_value(); }, 10000));

  // Another quantity in a new sheet: the waiting receipt goes first, this line waits.
  sheet = open("3");
  ASSERT_TRUE(sheet);
  sheet->mainButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return toastText().startsWith("บันทึกใบรับที่ค้างส่งเรียบร้อยแล้ว"); }, 60000))
      << toastText().toStdString();
  // The toast names the line that was waiting, 2 kg, not the 3 kg typed into this sheet, so the
  // user can tell which of them is booked.
  EXPECT_EQ(toastText(), IngredientReceiptOutbox::kEarlierBookedSheet.arg("กระเทียม 2 กก."));
  // Still 2000 above the start: sending the waiting receipt again did not book it twice, and the 3
  // kg are not booked yet.
  EXPECT_NEAR(onHand("กระเทียม"), before + 2000, 1e-9);
  EXPECT_FALSE(closed.has_value());
  // With nothing waiting any more, the second press books the sheet's own line: 2000 + 3 x 1000 =
  // 5000.
  sheet->mainButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return closed.has_value(); }, 60000)) << toastText().toStdString();
  EXPECT_NEAR(onHand("กระเทียม"), before + 5000, 1e-9);

  // Lost again, and the same line from a new sheet: booked once, the sheet done.
  sheet = open("1");
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(server->setFault("POST", "/api/ingredients", 0, 10));
  sheet->mainButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return toastText() == IngredientReceiptOutbox::kNoAnswer; }, 60000));
  ASSERT_TRUE(server->setFault("POST", "/api/ingredients", 0, 0));
  qv::ui::ResponsiveModal::finish(sheet);
  ASSERT_TRUE(qvtest::waitUntil([&] { return closed.has_value(); }, 10000));
  // The new sheet holds the same line as the waiting receipt, so one press settles both and the
  // sheet closes, unlike above where the quantities differed.
  sheet = open("1");
  ASSERT_TRUE(sheet);
  sheet->mainButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return closed.has_value(); }, 60000)) << toastText().toStdString();
  EXPECT_EQ(*closed, std::optional<bool>(true));
  // 5000 + 1 x 1000 = 6000; a second booking of the repeated line would show as 7000.
  EXPECT_NEAR(onHand("กระเทียม"), before + 6000, 1e-9);
}

TEST_F(ReceiptScanOnServer, TheEntrySheetShowsTheBalanceAfterAReceipt) {
  openWindow();
  auto* screen = new IngredientReceiveScreen(false);
  nav->push(screen);
  ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->isLoading; }, 30000));
  IngredientReceiveScreenState* state = screen->state();
  ASSERT_TRUE(state->selectedIngredient);
  // A copy, because the state's selected ingredient is renewed after the booking, while the name
  // and units used below should stay those of the line.
  const QVariantMap chosen = *state->selectedIngredient;
  const QString name = qv::read::text(chosen.value("name"));
  // Three of the preselected ingredient in its base unit, booked.
  ReceiveCostLink cost;
  // The quantity goes in as text through the same cost object that lineFrom() takes; no price is
  // given.
  cost.onQuantityChanged("3");
  const auto option =
      optionById(IngredientReceiveScreenState::receiveUnitOptions(chosen, state->units), defaultUnitId(chosen));
  const auto line = IngredientReceiveScreenState::lineFrom(chosen, option, cost);
  ASSERT_TRUE(line);
  state->addLine(*line);
  // The line was put straight into the state, so the change is announced by hand before the
  // confirm button is clicked.
  emit state->changed();
  const double booked = qv::read::numberOr(line->value("quantity_base"));
  const double before = onHand(name);
  screen->confirmButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return state->lines.isEmpty() && !state->isSubmitting; }, 30000))
      << toastText().toStdString();
  // The database is right as soon as the booking is done, but the screen's own copy of the
  // ingredient catches up later. The wait below covers that gap; a sheet opened too early would
  // show the old balance.
  EXPECT_NEAR(onHand(name), before + booked, 1e-9);
  // The sheet opened next shows the balance with the receipt in it.
  ASSERT_TRUE(qvtest::waitUntil([&] { return balanceQuantity(*state->selectedIngredient) == onHand(name); }, 30000));
  qv::startDetached(screen->showAddItemModal());
  ASSERT_TRUE(
      qvtest::waitUntil([&] { return shown<IngredientReceiveSheet>("receive_entry_sheet") != nullptr; }, 10000));
  auto* sheet = shown<IngredientReceiveSheet>("receive_entry_sheet");
  // The label is built from the database value, so it fails if the sheet still shows the balance
  // from before the receipt.
  EXPECT_EQ(sheet->balanceLabel()->text(),
            "คงเหลือปัจจุบัน: " + receiveAmount(onHand(name)) + " " + qv::read::text(chosen.value("base_unit")));
  qv::ui::ResponsiveModal::finish(sheet);
}

TEST_F(ReceiptScanOnServer, AReceiptUnitTheIngredientLacksIsAddedFromTheReview) {
  openWindow();
  // An ingredient of this case's own: milk counted in millilitres, bought
  // by the litre; the receipt says bottles.
  const QString name = "นมจืดทดสอบ " + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  // Created with millilitres as base and the litre, 1000 ml, as its purchase unit. No bottle is
  // among its units, which is what the case needs.
  const QString id = qvtest::await(IngredientApiService::create(
      {{"name", name},
       {"base_unit_id", "unit-ml"},
       {"minimum_stock", 0},
       {"allow_negative", true},
       {"units", QJsonArray{QJsonObject{
                     {"unit_id", "unit-l"}, {"conversion_to_base", 1000}, {"is_default_purchase_unit", true}}}}}));
  ASSERT_FALSE(id.isEmpty());
  // The random part of the name makes the search find exactly this ingredient, whatever else the
  // store holds.
  QList<QVariantMap> ingredients = qvtest::await(IngredientApiService::list(QString(name)), 30000);
  ASSERT_EQ(ingredients.size(), 1);
  const QVariantMap meta = qvtest::await(IngredientApiService::metadata(), 30000);
  // Built by hand instead of scanned, so the case does not depend on recognition: 2 bottles at 15
  // make 30.
  ReceiptParsedItem bottles;
  bottles.name = name;
  bottles.quantity = 2;
  bottles.unitPrice = 15;
  bottles.price = 30;
  bottles.unit = "ขวด";
  const QList<ScannedReceiptItem> rows = IngredientMatcher::matchReceiptItems(ingredients, {bottles});
  ASSERT_EQ(rows.size(), 1);
  // The name matches but the unit does not, so the row is placed and its unit left for the user to
  // confirm.
  ASSERT_TRUE(rows.first().unitUnconfirmed);
  std::optional<std::optional<ReceiptImportResult>> closed;
  qv::startDetached([&]() -> QCoro::Task<> {
    auto job = ReceiptScanReviewModal::show(window.get(), std::nullopt, ingredients, std::nullopt,
                                            qv::read::maps(meta.value("units")), QString("ตลาด"), rows);
    closed = co_await std::move(job);
  }());
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown<ReceiptScanReviewView>("receipt_scan_review") != nullptr; }, 10000));
  auto* review = shown<ReceiptScanReviewView>("receipt_scan_review");
  // The last entry of the row's unit list opens the add-unit dialog, which
  // offers bottles for a base in millilitres.
  ASSERT_TRUE(qvtest::waitUntil([&] { return !review->rowCards().isEmpty(); }));
  auto* unitBox = review->rowCards().first()->findChild<QComboBox*>("review_unit");
  ASSERT_TRUE(unitBox);
  // activated is sent by QComboBox for a user's choice and not for a change of index from code, so
  // the signal is emitted directly with the index of the last entry.
  emit unitBox->activated(unitBox->count() - 1);
  ASSERT_TRUE(qvtest::waitUntil([&] { return shown("add_unit_dialog") != nullptr; }, 10000));
  QWidget* dialog = shown("add_unit_dialog");
  // The receipt's bottles start chosen, their content typed.
  auto* pick = dialog->findChild<QComboBox*>("unit_candidates");
  EXPECT_EQ(pick->currentText(), "ขวด (ขวด)");
  // One bottle is set to hold 1000 base units, that is 1000 ml.
  dialog->findChild<QLineEdit*>("unit_conversion")->setText("1000");
  grab("review_add_unit");
  dialog->findChild<QPushButton*>("add_unit_ok")->click();
  // The wait covers the request that adds the unit; afterwards the row has switched to the new
  // unit by itself, with no further choice in its box.
  ASSERT_TRUE(qvtest::waitUntil([&] { return review->items.first().unitId == QString("unit-bottle"); }, 30000))
      << toastText().toStdString();
  EXPECT_FALSE(review->items.first().unitUnconfirmed);
  EXPECT_DOUBLE_EQ(review->items.first().conversionToBase, 1000);
  // The unit is stored with the ingredient on the server, not just in the open review, so later
  // receipts can use it.
  EXPECT_EQ(server
                ->scalar("SELECT conversion_to_base FROM ingredient_units WHERE ingredient_id = ? AND unit_id = ?",
                         {id, "unit-bottle"})
                .toDouble(),
            1000);
  grab("review_unit_chosen");
  review->confirmButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return closed.has_value(); }, 10000));
  // The inner optional must be filled too: the review was confirmed, not dismissed.
  ASSERT_TRUE(*closed);
  EXPECT_EQ((*closed)->items.first().value("unit_id").toString(), "unit-bottle");
  // 2 bottles x 1000 ml = 2000 in the base unit, worked out with the conversion typed a moment
  // ago.
  EXPECT_DOUBLE_EQ((*closed)->items.first().value("quantity_base").toDouble(), 2000);
  // Takes the case's own ingredient out of the store again, so that it does not turn up among the
  // candidates when other cases match receipt rows.
  qvtest::await(IngredientApiService::deleteIngredient(id), 30000);
}

}  // namespace
