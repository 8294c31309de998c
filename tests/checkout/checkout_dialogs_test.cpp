// The checkout's dialogs as real widgets under the offscreen platform: the
// cash keypad pressed key by key, the PromptPay QR read back from the
// screen, the completed receipt's preview read back as PNG, its print and
// font-scale controls, and the pull-to-print gesture driven on the fake
// clock.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <qrcodegen.hpp>

#include "checkout/completed_receipt_dialog_state.h"
#include "account/profile_cache_service.h"
#include "printing/promptpay_payload.h"
#include "checkout/receipt_font_scale.h"
#include "checkout/widgets/cash_modal.h"
#include "checkout/widgets/completed_receipt_modal.h"
#include "checkout/widgets/prompt_pay_modal.h"
#include "checkout/widgets/receipt_paper.h"
#include "core/start_detached.h"
#include "data/database_helper.h"
#include "session/preference_store.h"
#include "support/clock_pump.h"
#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "ui/overlay_host.h"

namespace {

using qv::CompletedReceiptDialogState;
using Haptic = qv::CompletedReceiptDialogState::Haptic;

// Gives each test a shown window with an overlay host, and finds widgets in it by object name. The
// tests use this to press buttons and read labels as a user would.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::PreferenceStore::instance().close();
    window.resize(1280, 800);
    window.show();
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(&window));
  }
  // The host was installed on the window, which is a member and is destroyed after this. Clearing
  // the global keeps it from pointing at a host that is gone.
  void TearDown() override { qv::ui::OverlayHost::setGlobal(nullptr); }

  // Pending events run first, so that widgets just created or hidden by the last step are seen in
  // their new state. A hidden widget counts as missing, so nullptr also means "not shown", and
  // several tests rely on that.
  template <typename T>
  T* find(const QString& name) {
    qvtest::processEvents();
    for (QWidget* w : window.findChildren<QWidget*>())
      if (w->objectName() == name && w->isVisibleTo(&window))
        if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
  }
  void click(const QString& name) {
    auto* b = find<QPushButton>(name);
    // A failed ASSERT here returns from this helper only. The test is marked as failed, but its
    // body carries on with the next step.
    ASSERT_NE(b, nullptr) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    qvtest::processEvents();
  }
  QString labelText(const QString& name) {
    auto* l = find<QLabel>(name);
    // The placeholder text makes a comparison with a missing label fail readably instead of
    // crashing on a null pointer.
    return l ? l->text() : QString("<none>");
  }

  QWidget window;
};

// ------------------------------------------------------------------ cash

TEST_F(DialogTest, CashKeypadPressesGiveTheAmountAndTheChange) {
  // The result is awaited only at the end, since it arrives when the dialog is confirmed or
  // closed. Until then the test presses the keys: 2, 0, 0 makes 200, and 200 - 107.25 leaves 92.75
  // in change.
  auto shown = qv::CashModal::show(&window, 1, 107.25);
  for (const char* k : {"2", "0", "0"}) click(QStringLiteral("cash-key-") + k);
  EXPECT_EQ(labelText("cash-received"), "200");
  EXPECT_EQ(labelText("cash-change"), "฿92.75");
  EXPECT_EQ(find<QLabel>("cash-warning"), nullptr);
  EXPECT_TRUE(find<QPushButton>("cash-confirm")->isEnabled());
  qvtest::grab(find<QWidget>("CashModal"), "cash_modal_200.png");
  click("cash-confirm");
  EXPECT_EQ(qvtest::await(std::move(shown)), std::optional<double>(200));
}

TEST_F(DialogTest, CashChangeAboveTheLimitCannotBeConfirmed) {
  auto shown = qv::CashModal::show(&window, 3, 100);
  EXPECT_EQ(labelText("cash-title"), "รับเงินสด · หาร 3 คน");
  EXPECT_NE(find<QLabel>("cash-per-person"), nullptr);
  // Typing 1100 against 100 would mean 1000 in change. That brings up the warning and disables the
  // confirm button.
  for (const char* k : {"1", "1", "0", "0"}) click(QStringLiteral("cash-key-") + k);
  EXPECT_NE(find<QLabel>("cash-warning"), nullptr);
  EXPECT_FALSE(find<QPushButton>("cash-confirm")->isEnabled());
  click("cash-key-C");
  // The quick buttons add to the amount instead of replacing it: after C clears the 1100, 1000 +
  // 50 + 20 + 20 gives 1090. Removing the last digit leaves 109, whose change of 9 is allowed
  // again.
  click("cash-quick-1000");
  click("cash-quick-50");
  click("cash-quick-20");
  click("cash-quick-20");
  click("cash-key-DEL");  // 1090 -> 109
  EXPECT_EQ(labelText("cash-received"), "109");
  EXPECT_TRUE(find<QPushButton>("cash-confirm")->isEnabled());
  click("cash-exact");
  // The exact button gives the full 100 although three people are set, so the number of people
  // does not divide the amount passed in.
  EXPECT_EQ(qvtest::await(std::move(shown)), std::optional<double>(100));
}

TEST_F(DialogTest, CashDialogClosedGivesNothing) {
  auto shown = qv::CashModal::show(&window, 1, 55);
  click("cash-key-5");
  click("cash-close");
  // The typed 5 is dropped. Closing gives no value at all, which a caller can tell apart from an
  // amount of zero.
  EXPECT_EQ(qvtest::await(std::move(shown)), std::nullopt);
}

// ------------------------------------------------------------------ PromptPay

QString decodeWithZbar(const QImage& image, const QString& name) {
  // An empty result means that the code could not be read: the tool is not installed, the image
  // could not be saved, or it took over 20 seconds. Callers must not take that for a wrong code.
  const QString zbar = QStandardPaths::findExecutable("zbarimg");
  if (zbar.isEmpty()) return {};
  const QString path = QDir(qvtest::artifactDir()).filePath(name);
  if (!image.save(path, "PNG")) return {};
  QProcess p;
  // With --raw the tool prints the bare content without the kind of code in front, so that after
  // trimming the newline the text compares directly with the payload.
  p.start(zbar, {"--raw", "-q", path});
  if (!p.waitForFinished(20000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST_F(DialogTest, PromptPayShowsTheQrOfTheNumbersDigitsAndConfirmsAfterClosing) {
  int confirmed = 0;
  bool dialogOpenAtConfirm = true;
  qv::PromptPayRequest r;
  r.formatter = [](double a) { return QStringLiteral("฿%1").arg(a, 0, 'f', 2); };
  r.promptPayNumber = "081-234-5678";
  r.amount = 33.33;
  r.people = 3;
  r.confirm = [&] {
    ++confirmed;
    // Looks for the dialog at the moment the callback runs. Closing must come first, so find has
    // to return nullptr here.
    dialogOpenAtConfirm = find<QWidget>("PromptPayModal") != nullptr;
  };
  auto shown = qv::PromptPayModal::show(&window, r);
  EXPECT_EQ(labelText("promptpay-number"), "พร้อมเพย์: 081-234-5678");
  EXPECT_EQ(labelText("promptpay-per-person"), "ยอดต่อคน · หาร 3 คน");
  // No print path: no print buttons.
  EXPECT_EQ(find<QPushButton>("promptpay-print-qr"), nullptr);
  auto* card = find<qv::PromptPayQrCard>("promptpay-qr-card");
  ASSERT_NE(card, nullptr);
  // The expected payload is built from the bare digits, while the request holds the number with
  // dashes. They match only if the dialog strips the dashes before encoding, even though its label
  // shows them.
  const QString expected = qv::PromptPayPayload::generatePromptPayQrData("0812345678", 33.33);
  EXPECT_EQ(card->payload(), expected);
  // What is on the screen reads back as that payload.
  const QImage shot = card->grab().toImage();
  // The code is cut out of the card and enlarged to 513 by 513 pixels. The frame then adds 40
  // white pixels on each side, as a reader needs a quiet margin around a QR code to find it.
  const QImage code = shot.copy(card->qrRect()).scaled(171 * 3, 171 * 3);
  QImage framed(code.width() + 80, code.height() + 80, QImage::Format_RGB32);
  framed.fill(Qt::white);
  {
    // The painter has its own block so that it finishes before the image is saved; an image should
    // not be used while a painter is still active on it.
    QPainter p(&framed);
    p.drawImage(40, 40, code);
  }
  const QString read = decodeWithZbar(framed, "promptpay_card_qr.png");
  if (!read.isEmpty()) {
    EXPECT_EQ(read, expected);
  } else {
    // Without zbar: every module of the encoder matches the drawn square.
    const auto qr = qrcodegen::QrCode::encodeText(expected.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int n = qr.getSize();
    const QImage img = shot.copy(card->qrRect());
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Samples the middle of each module, away from blurred edges. For example, with 29 modules
        // across 290 pixels, module 3 is read at 3.5 x 290 / 29 = 35.
        const QPoint c(int((x + 0.5) * img.width() / n), int((y + 0.5) * img.height() / n));
        ASSERT_EQ(qGray(img.pixel(c)) < 128, qr.getModule(x, y)) << x << "," << y;
      }
  }
  qvtest::grab(find<QWidget>("PromptPayModal"), "promptpay_modal.png");
  click("promptpay-confirm");
  qvtest::await(std::move(shown));
  // Confirming is expected only after the dialog has closed, so the remaining events are run
  // before the calls are counted.
  qvtest::processEvents();
  EXPECT_EQ(confirmed, 1);
  EXPECT_FALSE(dialogOpenAtConfirm);
}

TEST_F(DialogTest, PromptPayWithAnInvalidNumberShowsTheTextAndPrintsHoldTheButtons) {
  qv::PromptPayRequest r;
  r.promptPayNumber = "081234567";  // nine digits
  r.amount = 100;
  // The print coroutine polls this flag every 10 ms, so the test decides how long the print runs
  // and can look at the buttons while it is busy.
  auto release = std::make_shared<bool>(false);
  r.printQrOnly = [release]() -> QCoro::Task<> {
    while (!*release) co_await qv::sleepFor(10);
  };
  r.printWithItems = []() -> QCoro::Task<> { co_return; };
  auto shown = qv::PromptPayModal::show(&window, r);
  auto* card = find<qv::PromptPayQrCard>("promptpay-qr-card");
  ASSERT_NE(card, nullptr);
  // The dialog still opens with a number that cannot be encoded, but the card holds no payload.
  EXPECT_TRUE(card->payload().isEmpty());
  // The card's code area holds text, not a code: far fewer dark pixels.
  const QImage img = card->grab().toImage().copy(card->qrRect());
  int dark = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 100;
  // The limit is a twentieth of the area. In a square of 200 by 200 pixels, for instance, fewer
  // than 2000 may be dark.
  EXPECT_LT(dark, img.width() * img.height() / 20);
  click("promptpay-print-qr");
  // While one print runs, the other print button and the confirm button are both held, so that a
  // second print or a confirmation cannot overlap it.
  EXPECT_FALSE(find<QPushButton>("promptpay-print-items")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("promptpay-confirm")->isEnabled());
  *release = true;
  // The buttons come back only after the coroutine has noticed the flag and ended, hence the wait
  // instead of a direct check.
  ASSERT_TRUE(qvtest::waitUntil([&] { return find<QPushButton>("promptpay-confirm")->isEnabled(); }, 5000));
  click("promptpay-close");
  qvtest::await(std::move(shown));
}

// ------------------------------------------------------------------ completed receipt

QVariantMap sampleReceipt() {
  // The amounts agree with each other: 2 x 55 + 65 = 175, and 200 received leaves 25. The brand id
  // is the one whose saved settings ReceiptDialogTest clears.
  return {{"brand_id", "dlg-brand"},
          {"brand_name", "ร้านทดสอบ"},
          {"table_label", "Walk-in"},
          {"order_id", "11111111-1111-4111-8111-111111111111"},
          {"items", QVariantList{QVariantMap{{"product_name", "ลาเต้เย็น"}, {"quantity", 2}, {"price", 55}},
                                 QVariantMap{{"product_name", "ครัวซองต์"}, {"quantity", 1}, {"price", 65}}}},
          {"total_amount", 175.0},
          {"payment_method", "CASH"},
          {"received_amount", 200.0},
          {"change_amount", 25.0},
          {"cashier_name", "สมชาย"},
          {"paper_size", "80mm"},
          {"created_at", "2026-01-05T03:05:00.000Z"}};
}

class ReceiptDialogTest : public DialogTest {
 protected:
  // Clears the brand's saved font scale and printer settings after the base setup. Otherwise the
  // 130 percent saved by the print test would carry over into whichever test runs next.
  void SetUp() override {
    DialogTest::SetUp();
    auto& prefs = qv::PreferenceStore::instance();
    prefs.remove(qv::ReceiptFontScale::preferenceKey("dlg-brand"));
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    // The table must exist before the DELETE below, which would fail on a new database.
    qvtest::await(qv::DatabaseHelper::instance().ensurePrinterSettingsTable());
    qvtest::await(db->execute("DELETE FROM printer_settings WHERE brand_id = 'dlg-brand'"));
  }
  qv::CompletedReceiptDialog* open(qv::ReceiptRequest r) {
    auto* d = qv::CompletedReceiptModal::show(&window, std::move(r));
    // Waits for the preview, so tests start with the strips drawn. It is an EXPECT because a gtest
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(qvtest::waitUntil([d] { return !d->state()->previewLoading; }, 20000));
    qvtest::processEvents();
    return d;
  }
};

TEST_F(ReceiptDialogTest, PreviewIsTheSlipOnPaperAndReadsBackAsPng) {
  qv::ReceiptRequest r;
  r.slip = std::make_shared<QVariantMap>(sampleReceipt());
  int closed = 0;
  r.onClose = [&] { ++closed; };
  qv::CompletedReceiptDialog* d = open(r);
  CompletedReceiptDialogState* s = d->state();
  EXPECT_EQ(s->paperSize, "80mm");
  EXPECT_EQ(s->titleText(), qv::CompletedReceiptDialogState::kReceiptTitle);
  EXPECT_EQ(s->captionText(), "ตัวอย่างจริง (80mm)");
  ASSERT_FALSE(s->previewStrips.isEmpty());
  EXPECT_EQ(d->width(), 470);
  // No print path: neither the button nor the pull is offered.
  EXPECT_EQ(find<QPushButton>("receipt-print"), nullptr);
  // Calls the gesture directly. Without a print callback the pull must not start at all, or it
  // would end in a print that nobody handles.
  s->onDragStart(400);
  EXPECT_FALSE(s->pullActive);

  const QString path = qvtest::grab(d, "completed_receipt_80mm.png");
  QImage back(path);
  ASSERT_FALSE(back.isNull());
  // The paper in the middle is white with dark slip text on it.
  const QRectF paper = d->previewArea()->paperRect();
  // The saved image can have more pixels than the widget has units. An image 940 wide for the 470
  // wide dialog would give 2, and each sampled point is multiplied by this.
  const double scale = back.width() / double(d->width());
  int dark = 0, white = 0;
  // Samples every second point, inset from the paper's edges and ending at least 120 above the
  // dialog's bottom, so that the count covers the paper and not what surrounds it.
  for (int y = int(paper.top() + 20); y < int(std::min(paper.bottom(), double(d->height() - 120))); y += 2)
    for (int x = int(paper.left() + 10); x < int(paper.right() - 10); x += 2) {
      const int g = qGray(back.pixel(int(x * scale), int(y * scale)));
      dark += g < 90;
      white += g > 245;
    }
  EXPECT_GT(dark, 100);
  // Greys between 90 and 245 count as neither. Text on paper must have some dark points but more
  // white ones; a blank or a black preview fails one of the two checks.
  EXPECT_GT(white, dark);
  click("receipt-size-58mm");
  // A new paper size draws the preview again, so the width and the caption are read only after
  // loading has ended.
  ASSERT_TRUE(qvtest::waitUntil([s] { return !s->previewLoading; }, 20000));
  qvtest::processEvents();
  EXPECT_EQ(d->width(), 380);
  EXPECT_EQ(s->captionText(), "ตัวอย่างจริง (58mm)");
  qvtest::grab(d, "completed_receipt_58mm.png");
  click("receipt-done");
  EXPECT_EQ(closed, 1);
  // The done button must both call onClose once and take the dialog off the window.
  EXPECT_EQ(qv::CompletedReceiptModal::current(&window), nullptr);
}

// The long titles (the kitchen ticket's, PromptPay's) on the narrow paper's
// dialog take more lines: the head grows for them, and each shows whole
// above the caption, none cut at the head's edge.
TEST_F(ReceiptDialogTest, ALongTitleShowsWholeOnTheNarrowPaper) {
  for (const char* kind : {"KITCHEN", "payment_request"}) {
    // Adds the kind to the failure messages, since both rounds run the same checks.
    SCOPED_TRACE(kind);
    QVariantMap slip = sampleReceipt();
    slip.insert("receipt_type", kind);
    slip.insert("paper_size", "58mm");
    qv::ReceiptRequest r;
    r.slip = std::make_shared<QVariantMap>(slip);
    qv::CompletedReceiptDialog* d = open(r);
    ASSERT_EQ(d->width(), 380);
    auto* title = find<QLabel>("receipt-title");
    auto* caption = find<QLabel>("receipt-caption");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(caption, nullptr);
    // heightForWidth gives the height the wrapped text needs at the label's actual width. A
    // smaller label would cut off its last line.
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    const QWidget* head = d->findChild<QWidget*>("receipt-header");
    // Both labels are mapped into the header's coordinates, because positions relative to
    // different parents could not be compared.
    const QRect titleIn(title->mapTo(head, QPoint(0, 0)), title->size());
    const QRect captionIn(caption->mapTo(head, QPoint(0, 0)), caption->size());
    EXPECT_GE(titleIn.top(), 0);
    EXPECT_LE(titleIn.bottom(), captionIn.top());
    EXPECT_LE(captionIn.bottom(), head->height());
    click("receipt-close");
    // The old dialog must be gone before the next round. Otherwise find could return its title,
    // which has the same object name.
    ASSERT_TRUE(qvtest::waitUntil([&] { return qv::CompletedReceiptModal::current(&window) == nullptr; }));
  }
}

TEST_F(ReceiptDialogTest, TheDefaultCashierNameGivesWayToTheSignedInProfile) {
  // The profile is cached under the same brand id as the slip before the dialog opens, so that it
  // is there when the dialog looks for it.
  qvtest::await(qv::ProfileCacheService::save("dlg-brand", QVariantMap{{"full_name", "วิภา"}}));
  auto slip = std::make_shared<QVariantMap>(sampleReceipt());
  slip->insert("cashier_name", qv::CompletedReceiptDialogState::kDefaultCashierName);
  qv::ReceiptRequest r;
  r.slip = slip;
  CompletedReceiptDialogState* s = open(r)->state();
  // The name is waited for because the profile is loaded asynchronously and may arrive after the
  // preview is done.
  EXPECT_TRUE(qvtest::waitUntil([s] { return s->cashierName == "วิภา"; }));
  // The cached profile would outlive this test. It is removed because the print test expects the
  // default cashier name to stay.
  qvtest::await(qv::ProfileCacheService::clear());
  click("receipt-close");
}

TEST_F(ReceiptDialogTest, PrintWritesTheChoicesIntoTheRecordAndAFailingPrintIsCaught) {
  // The test and the dialog share this one record. What the dialog writes into it before printing
  // is therefore what the print callback sees.
  auto slip = std::make_shared<QVariantMap>(sampleReceipt());
  slip->remove("cashier_name");
  qv::ReceiptRequest r;
  r.slip = slip;
  QList<QVariantMap> printed;
  bool fail = false;
  r.onPrint = [&]() -> QCoro::Task<> {
    // Copies the record as it is when the print starts, so later changes cannot alter what the
    // checks read.
    printed << *slip;
    // Thrown after the record has been copied, so the second print is still counted although it
    // fails.
    if (fail) throw std::runtime_error("printer on fire");
    co_return;
  };
  QStringList reported;
  r.onHookFailed = [&](const QString& e) { reported << e; };
  qv::CompletedReceiptDialog* d = open(r);
  CompletedReceiptDialogState* s = d->state();
  EXPECT_EQ(s->cashierName, qv::CompletedReceiptDialogState::kDefaultCashierName);
  auto* print = find<QPushButton>("receipt-print");
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->text(), "พิมพ์ (80mm)");
  click("receipt-font-130");
  EXPECT_EQ(s->fontScalePercent, 130);
  EXPECT_EQ(slip->value("font_scale").toInt(), 130);
  // Choosing a size changes the state and the record at once, while the saved preference is waited
  // for. The load that follows shows that the choice can be read back for the next receipt.
  ASSERT_TRUE(qvtest::waitUntil([] {
    return qv::PreferenceStore::instance().value(qv::ReceiptFontScale::preferenceKey("dlg-brand")).toInt() == 130;
  }));
  EXPECT_EQ(qvtest::await(qv::ReceiptFontScale::loadSavedFontScale("dlg-brand")), 130);
  click("receipt-print");
  ASSERT_EQ(printed.size(), 1);
  EXPECT_EQ(printed[0].value("paper_size").toString(), "80mm");
  EXPECT_EQ(printed[0].value("cashier_name").toString(), qv::CompletedReceiptDialogState::kDefaultCashierName);
  EXPECT_EQ(printed[0].value("font_scale").toInt(), 130);
  fail = true;
  click("receipt-print");
  ASSERT_EQ(printed.size(), 2);
  EXPECT_EQ(reported, QStringList{"printer on fire"});
  // A failed print must release the busy flag and the button. Otherwise the receipt could not be
  // printed again without reopening it.
  EXPECT_FALSE(s->printBusy);
  EXPECT_TRUE(find<QPushButton>("receipt-print")->isEnabled());
  click("receipt-close");
}

TEST_F(ReceiptDialogTest, KindsAndTextsOfTheRecord) {
  struct Case {
    QVariantMap extra;
    const char* title;
    const char* print;
    QStringList badges;
  };
  // The cases cover how loosely the record is read. "Voided" counts despite its capital, and
  // split_people given as the text "3" counts as three. With "abc" the slip is treated as not
  // split, and is_cancelled as the text "true" does not make it a cancelled receipt.
  const Case cases[] = {
      {.extra = {{"receipt_type", "KITCHEN"}},
       .title = "ใบสั่งอาหารห้องครัว (ใบครัว)",
       .print = "พิมพ์ใบครัว (80mm)",
       .badges = {"ใบครัว"}},
      {.extra = {{"status", "Voided"}}, .title = "ใบเสร็จยกเลิก", .print = "พิมพ์ยกเลิก (80mm)", .badges = {"ยกเลิก"}},
      {.extra = {{"receipt_type", "payment_request"}, {"split_people", "3"}},
       .title = "ใบแจ้งยอดชำระ PromptPay",
       .print = "พิมพ์ใบพร้อมเพย์ (หาร 3 คน)",
       .badges = {"พร้อมเพย์", "หาร 3 คน"}},
      {.extra = {{"receipt_type", "payment_request"}, {"split_people", "abc"}},
       .title = "ใบแจ้งยอดชำระ PromptPay",
       .print = "พิมพ์ใบพร้อมเพย์ (80mm)",
       .badges = {"พร้อมเพย์"}},
      {.extra = {{"is_cancelled", "true"}}, .title = "ใบเสร็จรับเงิน", .print = "พิมพ์ (80mm)", .badges = {}},
  };
  for (const Case& c : cases) {
    QVariantMap slip = sampleReceipt();
    // The extra keys are laid over the sample, replacing any value of the same name.
    for (auto it = c.extra.begin(); it != c.extra.end(); ++it) slip.insert(it.key(), it.value());
    qv::ReceiptRequest r;
    r.slip = std::make_shared<QVariantMap>(slip);
    CompletedReceiptDialogState s(r);
    // No dialog exists here to start the state, so initState is called by hand before the texts
    // are read.
    s.initState();
    EXPECT_EQ(s.titleText(), QString::fromUtf8(c.title));
    EXPECT_EQ(s.printLabel(), QString::fromUtf8(c.print));
    EXPECT_EQ(s.badgeTexts(), c.badges);
  }
  struct Name {
    QVariantMap slip;
    const char* name;
  };
  // "System" gives way to the cashier's full name, but "system" in lower case is kept as a real
  // name. An empty name falls back to the default word, spaces around a name are trimmed, and the
  // nested cashier may hold "name" instead of "full_name".
  const Name names[] = {
      {.slip = {{"cashier_name", "System"}, {"cashier", QVariantMap{{"full_name", "วิภา"}}}}, .name = "วิภา"},
      {.slip = {{"cashier_name", "system"}}, .name = "system"},
      {.slip = {{"cashier_name", ""}}, .name = "พนักงาน"},
      {.slip = {{"cashierName", " นิด "}}, .name = "นิด"},
      {.slip = {{"cashier", QVariantMap{{"name", "ต้น"}}}}, .name = "ต้น"}};
  for (const Name& n : names)
    EXPECT_EQ(CompletedReceiptDialogState::resolveCashierName(n.slip), QString::fromUtf8(n.name));
}

// ------------------------------------------------------------------ gesture

class GestureTest : public ::testing::Test {
 protected:
  // Drives the dialog's state without any widget. The haptic hook records each vibration in order,
  // and the print callback only counts.
  void SetUp() override {
    CompletedReceiptDialogState::setHapticHook([this](Haptic h) { haptics << h; });
    qv::ReceiptRequest r;
    r.slip = std::make_shared<QVariantMap>(sampleReceipt());
    r.onPrint = [this]() -> QCoro::Task<> {
      ++prints;
      co_return;
    };
    state = std::make_unique<CompletedReceiptDialogState>(r);
    state->initState();
  }
  void TearDown() override {
    state.reset();
    // The hook is shared by the whole class and captures this fixture. It is cleared after the
    // state is destroyed, so that no later test can call into a fixture that is gone.
    CompletedReceiptDialogState::setHapticHook({});
  }
  int count(Haptic h) const { return int(std::count(haptics.begin(), haptics.end(), h)); }
  void advance(qint64 ms) { pump.advance(ms); }

  // The clock is declared before the scope, the pump and the state. Members are destroyed in
  // reverse order, so nothing that uses the clock outlives it.
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  qvtest::ClockPump pump{clock, {.stepMs = 16, .rounds = 1}};  // the gesture's frames
  QList<Haptic> haptics;
  int prints = 0;
  std::unique_ptr<CompletedReceiptDialogState> state;
};

TEST_F(GestureTest, PullDistanceResistsPastTheThreshold) {
  struct Case {
    double raw, distance;
  };
  // Up to 75 the paper follows the finger; beyond that only 0.35 of the movement counts, and the
  // result stops at 120. A raw 175 gives 75 + 100 x 0.35 = 110, and 204 would give 120.15, so it
  // is capped. Negative pulls give 0.
  for (const Case c : {Case{.raw = -20, .distance = 0}, Case{.raw = 0, .distance = 0}, Case{.raw = 50, .distance = 50},
                       Case{.raw = 75, .distance = 75}, Case{.raw = 175, .distance = 110},
                       Case{.raw = 204, .distance = 120}, Case{.raw = 1000, .distance = 120}})
    EXPECT_NEAR(CompletedReceiptDialogState::pullDistanceFor(c.raw), c.distance, 1e-9) << c.raw;
}

TEST_F(GestureTest, ClicksOnTheWayUpAndDownAndImpactsAtTheThreshold) {
  state->onDragStart(500);
  EXPECT_TRUE(state->pullActive);
  EXPECT_EQ(count(Haptic::selectionClick), 1);
  // Moves one unit at a time so that no step is jumped over. At a pull of 50 three steps have been
  // passed, which with the click at the start makes four.
  for (int y = 499; y >= 450; --y) state->onDragUpdate(y);
  EXPECT_EQ(state->hapticStep, 3);
  EXPECT_EQ(count(Haptic::selectionClick), 4);  // steps 1, 2, 3
  // Ends 20 below the starting point, where the raw pull is -20 and the distance stays at 0. Each
  // step is clicked again on the way back.
  for (int y = 451; y <= 520; ++y) state->onDragUpdate(y);
  EXPECT_EQ(state->pullDistance, 0);
  EXPECT_EQ(count(Haptic::selectionClick), 7);  // steps 2, 1, 0
  state->onDragUpdate(420);                     // 80
  EXPECT_EQ(count(Haptic::mediumImpact), 1);
  // Taken as a baseline after the jump to 80, so the checks below count only the light impacts
  // from dropping back under the threshold.
  const int light = count(Haptic::lightImpact);
  state->onDragUpdate(430);  // 70
  EXPECT_EQ(count(Haptic::lightImpact), light + 1);
  state->onDragUpdate(420);  // 80 again
  // Crossing the threshold again gives another medium impact: it marks each crossing, not just the
  // first one of a pull.
  EXPECT_EQ(count(Haptic::mediumImpact), 2);
  EXPECT_EQ(count(Haptic::lightImpact), light + 1);
  state->onDragCancel();
  EXPECT_FALSE(state->pullActive);
  EXPECT_EQ(state->pullDistance, 0);
}

TEST_F(GestureTest, ReleaseBelowTheThresholdSnapsBackAndAtItEjectsAndPrints) {
  state->onDragStart(500);
  // 74.9 lies just under the threshold of 75, while the 425 used further down gives exactly 75.
  // Together they show that the threshold itself already prints.
  state->onDragUpdate(500 - 74.9);
  qvtest::await(state->onDragEnd());
  EXPECT_FALSE(state->pullActive);
  EXPECT_EQ(state->pullDistance, 0);
  EXPECT_EQ(prints, 0);

  state->onDragStart(500);
  state->onDragUpdate(425);
  EXPECT_DOUBLE_EQ(state->pullDistance, 75);
  // Started detached so that the test can step the clock and look at the state while the ejection
  // is still running.
  qv::startDetached(state->onDragEnd());
  qvtest::processEvents();
  EXPECT_TRUE(state->ejecting);
  EXPECT_EQ(count(Haptic::heavyImpact), 1);
  // A second press during the ejection is ignored.
  state->onDragStart(300);
  EXPECT_FALSE(state->pullActive);
  // At 200 ms the paper is already fading, but the print has not started.
  advance(200);
  EXPECT_EQ(prints, 0);
  EXPECT_LT(state->paperOpacity(), 1.0);
  advance(200);  // 380 ms: the print starts
  EXPECT_EQ(prints, 1);
  EXPECT_TRUE(state->ejecting);
  // This makes 740 ms in all, past the 380 + 320 = 700 at which the paper is back. The rest leaves
  // room for the 16 ms frames.
  advance(340);  // 320 ms later the paper is back
  EXPECT_FALSE(state->ejecting);
  EXPECT_EQ(state->pullDistance, 0);
  EXPECT_DOUBLE_EQ(state->paperOpacity(), 1.0);
}

TEST_F(GestureTest, TheArrowCueShowsTwiceHidesAndComesBackWhileHeld) {
  state->onDragStart(500);
  EXPECT_TRUE(state->arrowCueVisible);
  // One cue cycle lasts about 600 ms, so at this point the second one is running and the arrow is
  // still shown.
  advance(600);
  EXPECT_TRUE(state->arrowCueVisible);  // second cycle
  advance(620);
  EXPECT_FALSE(state->arrowCueVisible);  // about 1.2 s
  // The clock now stands at 600 + 620 + 6800 = 8020 ms, just before the cue returns. The next 400
  // ms bring it to 8420.
  advance(6800);
  EXPECT_FALSE(state->arrowCueVisible);
  advance(400);  // about 8.2 s
  EXPECT_TRUE(state->arrowCueVisible);
  // A pull of 15 or more hides it for the rest of this pull.
  state->onDragUpdate(480);
  EXPECT_FALSE(state->arrowCueVisible);
  // Longer than the whole wait of about 8.2 s, so a cue still scheduled would have appeared by
  // now.
  advance(9000);
  EXPECT_FALSE(state->arrowCueVisible);
  state->onDragCancel();
}

TEST(ReceiptPaper, ZigZagTeethAndArrowShape) {
  struct Case {
    double width;
    int teeth;
  };
  // One tooth is drawn per 7 units of width, rounded down and kept between 1 and 1000. A width of
  // 5 still gets one tooth, 300 / 7 gives 42, and 9000 / 7 would give 1285 but stops at 1000.
  for (const Case c : {Case{.width = 5, .teeth = 1}, Case{.width = 7, .teeth = 1}, Case{.width = 300, .teeth = 42},
                       Case{.width = 7000, .teeth = 1000}, Case{.width = 9000, .teeth = 1000}}) {
    const QPainterPath p = qv::ZigZagClipper::createZigZagPath(QSizeF(c.width, 100));
    // Per edge two points per tooth, plus the start and the two side lines.
    EXPECT_EQ(p.elementCount(), 1 + 2 * c.teeth + 1 + 2 * c.teeth + 1) << c.width;
    // The teeth must stay inside the given size: the path spans the full width and runs from 0 to
    // 100 without sticking out.
    EXPECT_NEAR(p.boundingRect().width(), c.width, 1e-9);
    EXPECT_NEAR(p.boundingRect().top(), 0, 1e-9);
    EXPECT_NEAR(p.boundingRect().bottom(), 100, 1e-9);
  }
  EXPECT_NEAR(qv::LivingArrowPainter(0).maxWave(76), 3.5, 1e-6);  // straight: the half width only
  EXPECT_NEAR(qv::LivingArrowPainter(1).maxWave(76), 3.5, 1e-6);
  // The arrow is straight at both ends of its cycle and bends in between, so halfway it needs more
  // room than its half width of 3.5.
  EXPECT_GT(qv::LivingArrowPainter(0.5).maxWave(76), 4.5);
  // A repaint is asked for only when the value differs, which spares redrawing an unchanged
  // shadow.
  EXPECT_TRUE(qv::ZigZagReceiptShadowPainter(0.5).shouldRepaint(qv::ZigZagReceiptShadowPainter(0.4)));
  EXPECT_FALSE(qv::ZigZagReceiptShadowPainter(0.5).shouldRepaint(qv::ZigZagReceiptShadowPainter(0.5)));
  const QRectF clip = qv::ReceiptScrollClipper().getClip(QSizeF(300, 500));
  // The clip keeps the width and the bottom edge at 500 but reaches 1200 above the top, which
  // makes the height 1200 + 500 = 1700. Paper moving upwards out of its area therefore stays
  // visible.
  EXPECT_EQ(clip, QRectF(0, -1200, 300, 1700));
}

}  // namespace
