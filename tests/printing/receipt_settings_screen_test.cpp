// The receipt settings page as real widgets (offscreen): the cards follow
// the state as the user types and taps, the leave question guards unsaved
// addresses, the print-failed dialog links to the page for whoever may open
// it, and pictures of the page wide and narrow.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include "account/permission_route_helper.h"
#include "printing/receipt_settings_screen_state.h"
#include "printing/widgets/printer_failure_dialog.h"
#include "printing/widgets/receipt_behavior_card.h"
#include "printing/widgets/receipt_paper_size_card.h"
#include "printing/widgets/receipt_preview_card.h"
#include "printing/widgets/receipt_settings_screen.h"
#include "printing/widgets/receipt_status_overview.h"
#include "printing/widgets/receipt_wifi_card.h"
#include "printing/widgets/receipt_windows_usb_card.h"
#include "printing/zig_zag_clipper.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"
#include "support/test_support.h"
#include "ui/cross_fade.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"

using qv::ReceiptSettingsScreen;
using State = qv::ReceiptSettingsScreenState;
using Role = State::Role;

namespace {

// Fixture that opens the page in a window of its own under a brand of its own. Preferences, the
// leave answerer and the global overlay host are shared by the process and are put back after each
// case.
class ReceiptSettingsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    // No scheduler listens at this path, so the printers of the machine running the tests cannot
    // change what the cards show.
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    qputenv("QV_API_BASE", "https://127.0.0.1:9/api");
    // Preference keys end with the brand; the random part keeps cases apart and lets TearDown
    // remove exactly the keys of this one.
    brand = "sp-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    window->show();
    qv::ui::OverlayHost::setGlobal(qv::ui::OverlayHost::install(window.get()));
  }
  void TearDown() override {
    // The answerer is static and may hold references to a case's local variables, so it must not
    // outlast the case.
    ReceiptSettingsScreen::setLeaveAnswererForTests({});
    screen = nullptr;
    qv::ui::OverlayHost::setGlobal(nullptr);
    // Deletes the page as well, which open() made a child of the window. The global host was
    // cleared just before, so it does not outlive the window it was installed on.
    window.reset();
    QStringList keys;
    for (const QString& k : qv::PreferenceStore::instance().keys())
      if (k.endsWith(brand)) keys << k;
    qv::PreferenceStore::instance().removeMany(keys);
  }
  // Stores a preference for this brand. A value the page should start with has to be written
  // before open(), because the page reads it during its start-up.
  void pref(const QString& prefix, const QVariant& v) { qv::PreferenceStore::instance().setValue(prefix + brand, v); }
  // The page in the window, once its start-up has finished.
  ReceiptSettingsScreen* open(QSize size = {1280, 800}) {
    window->resize(size);
    screen = new ReceiptSettingsScreen(brand, window.get());
    screen->setGeometry(window->rect());
    screen->show();
    // Start-up ends in three parts: the stored settings, the list of Windows printers and the
    // first preview. A case that began earlier could have its changes mixed with results still
    // arriving.
    EXPECT_TRUE(qvtest::waitUntil([this] {
      return screen->state()->isInitialised && !screen->state()->isLoadingWindowsPrinters &&
             !screen->state()->isPreviewLoading;
    }));
    qvtest::processEvents(5);
    return screen;
  }
  // Replaces the field's text through key events, as a user would, so the input rule and the
  // page's reaction to typing both run. With an empty text the Backspace alone does the work and
  // the field ends up empty.
  static void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  std::unique_ptr<QWidget> window;
  QPointer<ReceiptSettingsScreen> screen;
  QString brand;
};

}  // namespace

TEST_F(ReceiptSettingsPage, TypingFollowsTheAddressRuleAndTheCardsFollowTheTyping) {
  auto* page = open();
  State* s = page->state();
  // The right metric card stands for the network printers: a click on it sets connection mode 1,
  // which swaps the USB card for the Wi-Fi card.
  page->overview()->right()->click();
  ASSERT_EQ(s->connectionMode, 1);
  EXPECT_TRUE(page->wifiCard()->isVisible());
  EXPECT_FALSE(page->windowsUsbCard()->isVisible());
  EXPECT_FALSE(page->banner()->isVisible());

  QLineEdit* cashier = page->wifiCard()->field(Role::cashier);
  type(cashier, "127,0,0,50");
  EXPECT_EQ(cashier->text(), "127.0.0.50");
  EXPECT_EQ(s->cashierIp, "127.0.0.50");
  QTest::keyClicks(cashier, "a");  // refused as a whole
  EXPECT_EQ(cashier->text(), "127.0.0.50");
  // Typing changes the state but stores nothing, and both save buttons show that through their
  // "unsaved" property.
  EXPECT_TRUE(page->headerSaveButton()->property("unsaved").toBool());
  EXPECT_TRUE(page->saveButton()->property("unsaved").toBool());

  // A second network address is what turns on the dual mode. From here the banner, both metric
  // cards, the dual box and the paper size subtitle must all follow, without any saving.
  type(page->wifiCard()->field(Role::kitchen), "127.0.0.60");
  EXPECT_TRUE(page->banner()->isVisible());
  EXPECT_EQ(page->banner()->title(), qv::ReceiptDualPrinterBanner::kDualWifiTitle);
  EXPECT_EQ(page->banner()->detail(), "หน้าร้าน: Wi-Fi 127.0.0.50 (ใบเสร็จ)  •  ครัว: Wi-Fi 127.0.0.60 (ใบออเดอร์)");
  // In dual mode both cards are marked, although the connection mode is still 1.
  EXPECT_TRUE(page->overview()->left()->isSelected());
  EXPECT_TRUE(page->overview()->right()->isSelected());
  EXPECT_TRUE(page->behaviorCard()->dualBox()->isVisible());
  EXPECT_TRUE(page->behaviorCard()->kitchenOnCheckout()->isChecked());
  EXPECT_EQ(page->paperSizeCard()->subtitle(Role::kitchen), "127.0.0.60");

  // Emptying the kitchen field ends the dual mode at once.
  type(page->wifiCard()->field(Role::kitchen), "");
  EXPECT_FALSE(page->banner()->isVisible());
  EXPECT_FALSE(page->behaviorCard()->dualBox()->isVisible());
  EXPECT_EQ(page->paperSizeCard()->subtitle(Role::kitchen), "ใบเข้าครัว");

  // The save button of one row clears the unsaved mark of the whole page. Saving finishes later
  // than the click, hence the wait before the stored address is read.
  page->wifiCard()->saveButton(Role::cashier)->click();
  EXPECT_TRUE(qvtest::waitUntil([page] { return !page->saveButton()->property("unsaved").toBool(); }));
  EXPECT_FALSE(s->hasUnsavedChanges());
  EXPECT_EQ(qv::PreferenceStore::instance().getString("printer_ip_" + brand), "127.0.0.50");
}

TEST_F(ReceiptSettingsPage, TheBannerAndTheMetricCardsFollowThePrinters) {
  struct Case {
    const char* name;
    QString cashier, kitchen, windows;
    QString banner;  // "" for none
    QString left, leftValue, right, rightValue;
  };
  // The cases run in this order on one page and build on each other. With the kitchen address
  // alone there is no banner and the Wi-Fi card still says nothing is set, since that card follows
  // the cashier address.
  const QList<Case> cases = {
      {.name = "nothing",
       .cashier = "",
       .kitchen = "",
       .windows = "",
       .banner = "",
       .left = "USB / Windows",
       .leftValue = "ไม่พบเครื่องพิมพ์",
       .right = "Wi-Fi / LAN",
       .rightValue = "ยังไม่ตั้งค่า"},
      {.name = "only the kitchen address",
       .cashier = "",
       .kitchen = "127.0.0.2",
       .windows = "",
       .banner = "",
       .left = "USB / Windows",
       .leftValue = "ไม่พบเครื่องพิมพ์",
       .right = "Wi-Fi / LAN",
       .rightValue = "ยังไม่ตั้งค่า"},
      {.name = "a Windows printer and the cashier address",
       .cashier = "127.0.0.1",
       .kitchen = "",
       .windows = "POS-58",
       .banner = "โหมดพิมพ์ 2 เครื่องพร้อมกัน (USB + Wi-Fi)",
       .left = "หน้าร้าน (USB)",
       .leftValue = "POS-58",
       .right = "ห้องครัว (Wi-Fi)",
       .rightValue = "127.0.0.1"},
      {.name = "two network printers",
       .cashier = "127.0.0.1",
       .kitchen = "127.0.0.2",
       .windows = "",
       .banner = "โหมดพิมพ์ Wi-Fi คู่ (Dual Wi-Fi Printers)",
       .left = "หน้าร้าน (Wi-Fi)",
       .leftValue = "127.0.0.1",
       .right = "ห้องครัว (Wi-Fi)",
       .rightValue = "127.0.0.2"},
  };
  auto* page = open();
  State* s = page->state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s->setIpText(Role::cashier, c.cashier);
    s->setIpText(Role::kitchen, c.kitchen);
    // An empty name skips the choice and does not clear it, so POS-58 from the third case is still
    // chosen in the fourth. There the two network addresses win over it: the banner and both cards
    // speak of Wi-Fi.
    if (!c.windows.isEmpty()) qvtest::await(s->chooseWindowsPrinter(c.windows));
    qvtest::processEvents(2);
    EXPECT_EQ(page->banner()->isVisible(), !c.banner.isEmpty());
    if (!c.banner.isEmpty()) {
      EXPECT_EQ(page->banner()->title(), c.banner);
    }
    EXPECT_EQ(page->overview()->left()->title(), c.left);
    EXPECT_EQ(page->overview()->left()->value(), c.leftValue);
    EXPECT_EQ(page->overview()->right()->title(), c.right);
    EXPECT_EQ(page->overview()->right()->value(), c.rightValue);
  }
  // The banner's kitchen side names the cashier printer when no kitchen one is set.
  s->setIpText(Role::kitchen, "");
  // With the kitchen address gone, the Windows printer left from the third case counts again: USB
  // at the front, and the cashier's address on the kitchen side.
  EXPECT_EQ(page->banner()->detail(), "หน้าร้าน: USB POS-58 (ใบเสร็จ)  •  ครัว: Wi-Fi 127.0.0.1 (ใบออเดอร์)");
}

TEST_F(ReceiptSettingsPage, TheBarRowShowsOnlyWhenAskedForAndClearingStoresIt) {
  auto* page = open();
  page->overview()->right()->click();
  EXPECT_FALSE(page->wifiCard()->row(Role::bar)->isVisible());
  EXPECT_FALSE(page->paperSizeCard()->row(Role::bar)->isVisible());
  // One click has to show the bar row on two cards, the address and the paper size, before any
  // address is typed.
  page->wifiCard()->addBarButton()->click();
  EXPECT_TRUE(page->wifiCard()->row(Role::bar)->isVisible());
  EXPECT_TRUE(page->paperSizeCard()->row(Role::bar)->isVisible());
  type(page->wifiCard()->field(Role::bar), "127.0.0.3");
  page->wifiCard()->clearBarButton()->click();
  EXPECT_FALSE(page->wifiCard()->row(Role::bar)->isVisible());
  // Clearing writes an empty text and does not remove the key: a missing key would give no value
  // at all, which does not equal an empty string.
  EXPECT_TRUE(qvtest::waitUntil(
      [this] { return qv::PreferenceStore::instance().getString("printer_bar_ip_" + brand) == QString(""); }));
}

TEST_F(ReceiptSettingsPage, ChipsAndSwitchesStoreAtOnce) {
  auto* page = open();
  State* s = page->state();
  // The chosen size again still stores.
  page->paperSizeCard()->chip(Role::kitchen, "80mm")->click();
  // The click returns before the store is written, so each of these checks waits for the value. No
  // save button is pressed anywhere in this case.
  EXPECT_TRUE(qvtest::waitUntil([this] {
    return qv::PreferenceStore::instance().getString("printer_kitchen_paper_size_" + brand) == QString("80mm");
  }));
  EXPECT_TRUE(page->paperSizeCard()->row(Role::kitchen)->property("highlighted").toBool());

  page->behaviorCard()->copyButton(2)->click();
  EXPECT_TRUE(
      qvtest::waitUntil([this] { return qv::PreferenceStore::instance().value("receipt_copies_" + brand) == 2; }));
  EXPECT_TRUE(page->behaviorCard()->copyButton(2)->property("selected").toBool());
  page->behaviorCard()->onCheckout()->click();
  EXPECT_TRUE(qvtest::waitUntil(
      [this] { return qv::PreferenceStore::instance().getBool("auto_print_on_checkout_" + brand) == true; }));

  ReceiptSettingsScreen* p = page;
  p->previewCard()->fontChip(130)->click();
  EXPECT_EQ(s->fontScale, 130);
  EXPECT_EQ(p->previewCard()->fontBadge()->text(), "130%");
  EXPECT_EQ(p->previewCard()->feedBadge()->text(), "0.7 ซม.");  // the initial 2 lines: a custom length
  p->previewCard()->feedChip(6)->click();
  EXPECT_EQ(p->previewCard()->feedBadge()->text(), "2 ซม.");
  EXPECT_TRUE(p->previewCard()->feedChip(6)->property("selected").toBool());
  // Lets the preview for the new font and feed finish first, so that the wait after the tab change
  // is about the kitchen slip.
  EXPECT_TRUE(qvtest::waitUntil([s] { return !s->isPreviewLoading; }));
  p->previewCard()->slipTab("kitchen")->click();
  EXPECT_EQ(s->previewSlipType, "kitchen");
  // Not loading is not enough by itself; the picture must be there too.
  EXPECT_TRUE(qvtest::waitUntil([s] { return !s->isPreviewLoading && s->previewImageBytes.has_value(); }));
  EXPECT_EQ(p->previewCard()->paperWidth(), 340);  // kitchen paper: 80 mm
}

// The preview's paper has the receipt paper's own edge: as many teeth along
// its top as the shared outline gives that width (one every 7 units, none cut
// short at the end), for the narrow and the wide paper.
TEST_F(ReceiptSettingsPage, ThePreviewPaperHasTheReceiptPapersEdge) {
  auto* page = open();
  State* s = page->state();
  // Teeth along the top edge of the paper drawn at three times its size: the
  // most separate runs of white in any row of the edge's band.
  const auto teethAlongTheTop = [](QWidget* paper) {
    // At three times the size a tooth of 7 units is 21 pixels wide, enough to keep neighbours
    // apart in spite of smoothed edges.
    QImage img(paper->size() * 3, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(3);
    img.fill(Qt::transparent);
    // Leaving out the window background keeps the gaps between the teeth transparent; a filled
    // background could join them into one run.
    paper->render(&img, {}, {}, QWidget::DrawChildren);
    int most = 0;
    // The band is the top 20 units, 60 rows of the enlarged picture, or the whole picture if that
    // is shorter.
    for (int y = 0; y < std::min(img.height(), 20 * 3); ++y) {
      int runs = 0;
      bool inWhite = false;
      for (int x = 0; x < img.width(); ++x) {
        const QRgb px = img.pixel(x, y);
        // Opaque and nearly white. The half-transparent pixels of a smoothed edge do not count, so
        // they end a run.
        const bool white = qAlpha(px) == 255 && qRed(px) >= 250 && qGreen(px) >= 250 && qBlue(px) >= 250;
        // A run is counted where it begins, so its width does not matter.
        if (white && !inWhite) ++runs;
        inWhite = white;
      }
      most = std::max(most, runs);
    }
    return most;
  };
  // The expected count from the shared outline: its tips are the points lying exactly at y = 0.
  // The height of 100 has no part in the count.
  const auto outlineTeeth = [](double width) {
    const QPainterPath outline = qv::ZigZagClipper::createZigZagPath(QSizeF(width, 100));
    int tips = 0;
    for (int i = 0; i < outline.elementCount(); ++i) tips += outline.elementAt(i).y == 0;
    return tips;
  };
  for (const char* kind : {"receipt", "kitchen"}) {
    SCOPED_TRACE(kind);
    page->previewCard()->slipTab(kind)->click();
    ASSERT_TRUE(qvtest::waitUntil([s] { return !s->isPreviewLoading && s->previewImageBytes.has_value(); }));
    qvtest::processEvents(5);
    const int width = page->previewCard()->paperWidth();
    EXPECT_EQ(width, std::string(kind) == "receipt" ? 255 : 340);
    // Whole teeth only: 255 / 7 gives 36 with 3 units left over, and 340 / 7 gives 48 with 4 left
    // over. The outline and the drawn paper are checked against the same number, so neither can
    // drift from the other.
    EXPECT_EQ(outlineTeeth(width), width / 7);
    EXPECT_EQ(teethAlongTheTop(page->previewCard()->paper()), width / 7);
  }
  qvtest::grab(page->previewCard(), "receipt_settings_preview_paper");
}

TEST_F(ReceiptSettingsPage, LeavingWithUnsavedAddressesAsksFirst) {
  qv::Navigator nav(window.get());
  qv::Navigator::setGlobal(&nav);
  nav.resize(window->size());
  nav.show();
  // A screen below the page, so that going back has somewhere to lead and the depth tells whether
  // the page was left.
  nav.push(new QWidget, "/pos");
  auto* page = new ReceiptSettingsScreen(brand);
  nav.push(page, "/receipt_settings");
  EXPECT_TRUE(qvtest::waitUntil([page] { return page->state()->isInitialised; }));
  // No value means the question was dismissed, false means discard. The answerer reads this
  // variable by reference, so changing it later changes the next answer without installing a new
  // one.
  std::optional<bool> answer;
  int asked = 0;
  ReceiptSettingsScreen::setLeaveAnswererForTests([&] {
    ++asked;
    return answer;
  });
  // An address set in the state counts as unsaved just as a typed one does, which is what makes
  // the page ask.
  page->state()->setIpText(Role::cashier, "127.0.0.1");
  qvtest::await(page->handleBackNavigation());  // dismissed: stays with the edit
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(nav.depth(), 2);
  EXPECT_EQ(page->state()->cashierIp, "127.0.0.1");
  answer = false;  // discard
  QPointer<ReceiptSettingsScreen> guard(page);
  // Escape must take the same guarded way out: the question is asked a second time, and this time
  // the page goes.
  QTest::keyClick(page, Qt::Key_Escape);
  EXPECT_TRUE(qvtest::waitUntil([&nav] { return nav.depth() == 1; }));
  EXPECT_EQ(asked, 2);
  // Discarding leaves no trace of the edit in the store.
  EXPECT_FALSE(qv::PreferenceStore::instance().contains("printer_ip_" + brand));
  // Gives the popped page up to two seconds to be deleted while the navigator still exists. The
  // outcome is not checked.
  qvtest::waitUntil([&guard] { return guard.isNull(); }, 2000);
  // The navigator is a local variable, so the global pointer must be cleared before it goes out of
  // scope.
  qv::Navigator::setGlobal(nullptr);
}

TEST_F(ReceiptSettingsPage, ThePrintFailedDialogLinksHereForWhoeverMayOpenSettings) {
  // Emptied first, so the check below proves that registering the screen is what filled both
  // hooks.
  qv::PrinterFailureDialog::hooks() = {};
  qv::registerReceiptSettingsScreen();
  const auto& h = qv::PrinterFailureDialog::hooks();
  ASSERT_TRUE(h.canOpenSettings && h.openSettings);
  // The hook looks at the current access on each call: the same hook refuses a staff member with
  // "pos" alone and accepts one who also has "settings", with no new registration between.
  qv::CurrentAccess::set(brand, qv::AccessRule{"cashier@staff.zarvopos.app", "staff", {"pos"}});
  EXPECT_FALSE(h.canOpenSettings());
  qv::CurrentAccess::set(brand, qv::AccessRule{"manager@staff.zarvopos.app", "staff", {"pos", "settings"}});
  EXPECT_TRUE(h.canOpenSettings());

  qv::Navigator nav(window.get());
  qv::Navigator::setGlobal(&nav);
  nav.push(new QWidget, "/pos");
  // Called as the dialog would call it, with a window and a brand. The page must arrive on the
  // global navigator and carry that brand.
  h.openSettings(window.get(), brand);
  ASSERT_EQ(nav.depth(), 2);
  auto* pushed = qobject_cast<ReceiptSettingsScreen*>(nav.currentScreen());
  ASSERT_NE(pushed, nullptr);
  EXPECT_EQ(pushed->brandId(), brand);
  // Lets the page finish its start-up before the navigator under it is taken away.
  EXPECT_TRUE(qvtest::waitUntil([pushed] { return pushed->state()->isInitialised; }));
  qv::Navigator::setGlobal(nullptr);
  // Access and hooks belong to the whole process; left in place, they would decide what later
  // cases may open.
  qv::CurrentAccess::clear();
  qv::PrinterFailureDialog::hooks() = {};
}

TEST_F(ReceiptSettingsPage, PicturesWideAndNarrow) {
  // Stored before the page opens, so the pictures show filled address fields for all three roles.
  pref("printer_ip_", "127.0.0.100");
  pref("printer_kitchen_ip_", "127.0.0.200");
  pref("printer_bar_ip_", "127.0.0.201");
  for (const QSize size : {QSize(1280, 800), QSize(400, 800)}) {
    SCOPED_TRACE(size.width());
    auto* page = open(size);
    const QString tag = size.width() >= 1000 ? "wide" : "narrow";
    // Taken before the click on the right card, so this one shows the USB side.
    EXPECT_FALSE(qvtest::grab(window.get(), "receipt-settings-" + tag + "-usb").isEmpty());
    page->overview()->right()->click();
    EXPECT_TRUE(qvtest::waitUntil([page] { return !page->state()->isPreviewLoading; }));
    // The connection cards' cross-fade has ended.
    EXPECT_TRUE(qvtest::waitUntil([page] {
      for (auto* fade : page->findChildren<qv::ui::CrossFade*>())
        if (fade->isRunning()) return false;
      return true;
    }));
    qvtest::processEvents(10);
    // The window as it opens, and the whole scrolling column.
    EXPECT_FALSE(qvtest::grab(window.get(), "receipt-settings-" + tag).isEmpty());
    QWidget* body = page->scrollArea()->widget();
    // Grabs the widget inside the scroll area, so the picture also holds what lies outside the
    // visible part.
    EXPECT_FALSE(qvtest::grab(body, "receipt-settings-" + tag + "-full").isEmpty());
    // Nothing of the column is cut at the right edge.
    EXPECT_LE(body->width(), page->scrollArea()->viewport()->width());
    // The wide window centres the column at 70 % of its width.
    if (tag == "wide") {
      // 70 % of 1280 is 896; the 20 units of tolerance leave room for margins and rounding.
      EXPECT_NEAR(page->scrollArea()->width(), 1280 * 0.7, 20);
    }
    // Both sizes use the same window, so the wide page has to go before the narrow one is opened
    // over it.
    delete page;
  }
}
