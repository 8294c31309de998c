// The receipt settings page's state on a real local database and preference
// file: where each setting is read from (row, preference, default), what the
// immediate saves store, the unsaved-address rule, and the sample slip.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QUuid>

#include "data/database_helper.h"
#include "printing/printer_service.h"
#include "printing/receipt_settings_screen_state.h"
#include "system/app_presence_service.h"
#include "session/preference_store.h"
#include "support/test_support.h"

using qv::PreferenceStore;
using State = qv::ReceiptSettingsScreenState;
using Role = State::Role;
using Values = qv::DatabaseHelper::PrinterSettingsValues;

namespace {

// Gives each test a store id of its own. The preference store and the database are process-wide
// singletons and the settings are keyed by that id, so a fresh id is what keeps one test's values
// out of the next.
class ReceiptSettingsState : public ::testing::Test {
 protected:
  // Besides the call gtest makes, the table-driven tests call this themselves between cases, so it
  // must stay repeatable and must pick a new id each time.
  void SetUp() override {
    qv::AppLifecycle::instance().report(qv::AppLifecycleState::resumed);
    // CUPS clients read their server from this variable. A socket path that does not exist keeps
    // the printers of the machine running the tests out of the results.
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    brand = "rs-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  }
  // The keys are collected first and then removed in one call, so the store is not changed while
  // its key list is being walked. Matching on the suffix works because the preference keys used
  // here end in the store id. Database rows are left behind; the next id does not match them.
  void TearDown() override {
    QStringList keys;
    for (const QString& k : PreferenceStore::instance().keys())
      if (k.endsWith(brand)) keys << k;
    PreferenceStore::instance().removeMany(keys);
  }
  // The prefix must bring its own trailing underscore: "printer_ip_" becomes
  // "printer_ip_rs-1a2b3c4d" for the store rs-1a2b3c4d.
  void pref(const QString& prefix, const QVariant& v) { PreferenceStore::instance().setValue(prefix + brand, v); }
  void row(const Values& v) { qvtest::await(qv::DatabaseHelper::instance().savePrinterSettings(brand, v)); }
  std::optional<QVariantMap> storedRow() {
    return qvtest::await(qv::DatabaseHelper::instance().getPrinterSettings(brand));
  }
  // Raw SQL gets around the typed helper, for values that helper's fields would not express, such
  // as text in a number column, and for filling the products table.
  void exec(const QString& sql) {
    auto db = qvtest::await(qv::DatabaseHelper::instance().database());
    qvtest::await(db->execute(sql));
  }
  // A loaded state; there is no signed-in user, so the backend is not asked.
  std::unique_ptr<State> loaded() {
    auto s = std::make_unique<State>(brand);
    // Both waits are needed before a test reads a field: the load fills the state from local
    // storage, and the second wait lets the fetch end so that it cannot change fields under the
    // test.
    qvtest::await(s->loadSavedSettings());
    qvtest::await(s->waitForFetch());
    return s;
  }
  QString brand;
};

// What the load gives, by the names the page uses.
QVariantMap snapshot(const State& s) {
  return {{"cashierIp", s.cashierIp},
          {"kitchenIp", s.kitchenIp},
          {"barIp", s.barIp},
          {"savedCashierIp", s.savedCashierIp},
          {"receiptCopies", s.receiptCopies},
          {"orderCopies", s.orderCopies},
          {"paperSize", s.paperSize},
          {"kitchenPaperSize", s.kitchenPaperSize},
          {"bluetoothPaperSize", s.bluetoothPaperSize},
          {"barPaperSize", s.barPaperSize},
          {"channel", s.cashierPrintChannel},
          {"feedLines", s.feedLines},
          {"fontScale", s.fontScale},
          {"onCheckout", s.autoPrintOnCheckout},
          {"newOrder", s.autoPrintNewOrder},
          {"kitchenOnCheckout", s.autoPrintKitchenOnCheckout},
          {"confirm", s.kitchenPrintConfirmSlip},
          {"windows", s.selectedWindowsPrinter.value_or("<none>")},
          {"bluetooth", s.bluetoothAddress.value_or("<none>")},
          {"showBar", s.showBarPrinter}};
}

// One line of the load table. The row is saved only when hasRow is set, and expect may name just
// the fields a case is about; fields left out are not checked.
struct LoadCase {
  const char* name;
  Values row;
  bool hasRow;
  QVariantMap prefs;   // prefix -> value
  QString cachedJson;  // the cached store record, "" for none
  QVariantMap expect;  // names of snapshot -> value
};

}  // namespace

TEST_F(ReceiptSettingsState, LoadingTakesTheRowThenThePreferenceThenTheDefault) {
  // The blanks around the address and the MAC must be gone after the load. No Bluetooth paper is
  // stored in this case, so 80mm for the cashier paper is expected to carry over to Bluetooth as
  // well.
  Values rowIp;
  rowIp.ip = " 127.0.0.5 ";
  rowIp.paperSize = "80mm";
  rowIp.cashierPrintChannel = "bluetooth";
  rowIp.mac = " AA:BB:CC:DD:EE:FF ";
  rowIp.copies = 2;
  Values rowWindows;
  rowWindows.windowsPrinter = "POS-80";
  // An unknown channel falls back to auto, and the numbers are clamped: a feed of -3 becomes 0 and
  // a font scale of 200 becomes 160.
  Values rowUsb;
  rowUsb.cashierPrintChannel = "usb";
  rowUsb.feedLines = -3;
  rowUsb.fontScale = 200;
  // The other ends of the ranges: a feed of 30 is kept as it is, a font scale of 50 rises to 70,
  // and 3 order copies drop to 2.
  Values rowBig;
  rowBig.feedLines = 30;
  rowBig.fontScale = 50;
  rowBig.orderCopies = 3;
  // Copies end up as 1 or 2 from either source: a preference of 3 reads as 2, and 0 or -1 reads as
  // 1. Automatic printing defaults to on only if the row itself names a printer; an address found
  // only in the preferences leaves it off. A preference address is shown with its blanks, while
  // its saved counterpart is trimmed.
  const QList<LoadCase> cases = {
      {.name = "nothing stored",
       .row = {},
       .hasRow = false,
       .prefs = {},
       .cachedJson = "",
       .expect = {{"cashierIp", ""},
                  {"kitchenIp", ""},
                  {"barIp", ""},
                  {"receiptCopies", 1},
                  {"orderCopies", 1},
                  {"paperSize", "58mm"},
                  {"kitchenPaperSize", "80mm"},
                  {"bluetoothPaperSize", "58mm"},
                  {"barPaperSize", "58mm"},
                  {"channel", "auto"},
                  {"feedLines", 2},
                  {"fontScale", 100},
                  {"onCheckout", false},
                  {"newOrder", false},
                  {"kitchenOnCheckout", true},
                  {"confirm", false},
                  {"windows", "<none>"},
                  {"bluetooth", "<none>"},
                  {"showBar", false}}},
      {.name = "the row wins over the preference",
       .row = rowIp,
       .hasRow = true,
       .prefs = {{"printer_ip_", "127.0.0.9"},
                 {"printer_paper_size_", "58mm"},
                 {"printer_cashier_channel_", "wifi"},
                 {"printer_mac_", "11:22:33:44:55:66"},
                 {"receipt_copies_", 1}},
       .cachedJson = "",
       .expect = {{"cashierIp", "127.0.0.5"},
                  {"paperSize", "80mm"},
                  {"bluetoothPaperSize", "80mm"},
                  {"channel", "bluetooth"},
                  {"bluetooth", "AA:BB:CC:DD:EE:FF"},
                  {"receiptCopies", 2},
                  {"onCheckout", true},
                  {"newOrder", true}}},
      {.name = "a preference stands where the row is blank",
       .row = {},
       .hasRow = false,
       .prefs = {{"printer_ip_", " 127.0.0.7 "},
                 {"printer_bar_ip_", "127.0.0.8"},
                 {"printer_kitchen_paper_size_", "58mm"},
                 {"printer_bluetooth_paper_size_", " 80mm "},
                 {"receipt_copies_", 3},
                 {"order_copies_", 0},
                 {"printer_feed_lines_", 6},
                 {"printer_font_scale_", 120},
                 {"printer_windows_name_", "Receipt_Printer"}},
       .cachedJson = "",
       .expect = {{"cashierIp", " 127.0.0.7 "},
                  {"savedCashierIp", "127.0.0.7"},
                  {"barIp", "127.0.0.8"},
                  {"showBar", true},
                  {"kitchenPaperSize", "58mm"},
                  {"bluetoothPaperSize", "80mm"},
                  {"receiptCopies", 2},
                  {"orderCopies", 1},
                  {"feedLines", 6},
                  {"fontScale", 120},
                  {"windows", "Receipt_Printer"},
                  // A cashier address only in the preference is no printer yet.
                  {"onCheckout", false},
                  {"newOrder", false}}},
      {.name = "out-of-range values are brought into range",
       .row = rowUsb,
       .hasRow = true,
       .prefs = {{"order_copies_", -1}},
       .cachedJson = "",
       .expect = {{"channel", "auto"}, {"feedLines", 0}, {"fontScale", 160}, {"orderCopies", 1}}},
      {.name = "large values",
       .row = rowBig,
       .hasRow = true,
       .prefs = {},
       .cachedJson = "",
       .expect = {{"feedLines", 30}, {"fontScale", 70}, {"orderCopies", 2}}},
      {.name = "a blank channel preference is auto",
       .row = {},
       .hasRow = false,
       .prefs = {{"printer_cashier_channel_", "   "}},
       .cachedJson = "",
       .expect = {{"channel", "auto"}}},
      {.name = "a Windows printer in the row turns automatic printing on",
       .row = rowWindows,
       .hasRow = true,
       .prefs = {},
       .cachedJson = "",
       .expect = {{"onCheckout", true}, {"newOrder", true}, {"windows", "POS-80"}}},
      {.name = "stored switches win over the default",
       .row = rowWindows,
       .hasRow = true,
       .prefs = {{"auto_print_on_checkout_", false},
                 {"auto_print_kitchen_on_checkout_", false},
                 {"kitchen_print_confirm_slip_", true}},
       .cachedJson = "",
       .expect = {{"onCheckout", false}, {"newOrder", true}, {"kitchenOnCheckout", false}, {"confirm", true}}},
      {.name = "the cached store record's switches win over the preferences; only the boolean true is on",
       .row = {},
       .hasRow = false,
       .prefs = {{"auto_print_on_checkout_", false}, {"auto_print_new_order_", true}},
       .cachedJson =
           R"({"config":{"auto_print_on_checkout":true,"auto_print_new_order":"true","kitchen_print_confirm_slip":1}})",
       .expect = {{"onCheckout", true}, {"newOrder", false}, {"kitchenOnCheckout", true}, {"confirm", false}}},
      {.name = "a cached record whose config is no map is ignored",
       .row = {},
       .hasRow = false,
       .prefs = {{"auto_print_new_order_", true}},
       .cachedJson = R"({"config":"auto_print_new_order"})",
       .expect = {{"newOrder", true}}},
      {.name = "an unreadable cached record is ignored",
       .row = {},
       .hasRow = false,
       .prefs = {{"auto_print_new_order_", true}},
       .cachedJson = "{not json",
       .expect = {{"newOrder", true}}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest runs the fixture's set-up once per test, not per case, so the loop cleans up and takes
    // a new store id by hand. Without this, a case would inherit the preferences and the row of
    // the one before. The last case is cleaned by gtest's own call.
    TearDown();
    SetUp();
    // Row, preferences and cached record must all be in place before the state is loaded, because
    // the load is what is being tested.
    if (c.hasRow) row(c.row);
    for (auto it = c.prefs.cbegin(); it != c.prefs.cend(); ++it) pref(it.key(), it.value());
    if (!c.cachedJson.isEmpty()) pref("cached_brand_settings_", c.cachedJson);
    const auto s = loaded();
    const QVariantMap got = snapshot(*s);
    // Both sides are compared as text, so a number and its string form count as equal. The names
    // must be spelled as in snapshot: an unknown name reads as empty text.
    for (auto it = c.expect.cbegin(); it != c.expect.cend(); ++it)
      EXPECT_EQ(got.value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
    // A freshly loaded page is never dirty, even in the case where the shown address still has
    // blanks around it, since the comparison is made on trimmed text.
    EXPECT_FALSE(s->hasUnsavedChanges());
  }
}

TEST_F(ReceiptSettingsState, CopiesKeptAsTextInTheRowAreRead) {
  // An UPDATE changes only rows that exist, so an empty row is saved first.
  row({});
  exec(QStringLiteral("UPDATE printer_settings SET copies = '2', order_copies = 'x' WHERE brand_id = '%1'").arg(brand));
  // Set to 2 because the default is 1: reading 2 proves that the preference was used and not the
  // default.
  pref("order_copies_", 2);
  const auto s = loaded();
  EXPECT_EQ(s->receiptCopies, 2);
  EXPECT_EQ(s->orderCopies, 2);  // not a number in the row: the preference
}

TEST_F(ReceiptSettingsState, UnsavedChangesAreTheTrimmedAddressesOnly) {
  pref("printer_ip_", "127.0.0.50");
  const auto s = loaded();
  // Differs from the saved address only in its blanks, which does not count as an edit.
  s->setIpText(Role::cashier, " 127.0.0.50 ");
  EXPECT_FALSE(s->hasUnsavedChanges());
  s->setIpText(Role::kitchen, "127.0.0.60");
  EXPECT_TRUE(s->hasUnsavedChanges());
  // Puts back the last saved text of the addresses: the kitchen had none and becomes empty, and
  // the cashier loses the blanks typed around it.
  s->revertUnsavedControllers();
  EXPECT_EQ(s->kitchenIp, "");
  EXPECT_EQ(s->cashierIp, "127.0.0.50");
  EXPECT_FALSE(s->hasUnsavedChanges());
}

TEST_F(ReceiptSettingsState, AnImmediateSaveStoresEverythingButKeepsTheAddressesUnsaved) {
  const auto s = loaded();
  QStringList toasts;
  QObject::connect(s.get(), &State::toast, [&toasts](const QString& m, State::ToastKind) { toasts << m; });
  // An address typed but not confirmed, to see what happens to it when an unrelated setting is
  // saved at once.
  s->setIpText(Role::kitchen, "127.1.1.2");
  qvtest::await(s->chooseReceiptCopies(2));
  qvtest::await(s->chooseReceiptCopies(2));  // the current count: nothing
  EXPECT_EQ(toasts, QStringList{"บันทึกจำนวนพิมพ์ใบเสร็จ (2 ใบ) เรียบร้อย"});
  EXPECT_EQ(PreferenceStore::instance().value("receipt_copies_" + brand).toInt(), 2);
  // The save for the copy count stores the whole page, so the typed kitchen address reaches both
  // the preferences and the row. The page still reports it as unsaved, because only the explicit
  // save further down moves the saved address forward.
  EXPECT_EQ(PreferenceStore::instance().getString("printer_kitchen_ip_" + brand), "127.1.1.2");
  const auto r = storedRow();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->value("kitchen_ip").toString(), "127.1.1.2");
  EXPECT_EQ(r->value("copies").toInt(), 2);
  EXPECT_TRUE(s->hasUnsavedChanges());

  qvtest::await(s->setAutoPrintNewOrder(true));
  qvtest::await(s->choosePaperSize(Role::bar, "80mm"));
  qvtest::await(s->chooseFeedLines(6));
  qvtest::await(s->chooseFontScale(120));
  // The first toast, for the copy count, was checked above and is skipped. The remaining four must
  // come in the order of the calls, one for each choice.
  EXPECT_EQ(toasts.mid(1),
            (QStringList{qv::ReceiptSettingsScreenState::kAutoPrintOnToast, "บันทึกขนาดกระดาษบาร์น้ำ (80mm) เรียบร้อย",
                         "บันทึกตัวเว้นท้าย (6 บรรทัด) เรียบร้อย", "บันทึกขนาดตัวอักษร (120%) เรียบร้อย"}));
  // Choosing a paper size also points the preview at that role's printer.
  EXPECT_EQ(s->previewPrinterTarget, "bar");
  EXPECT_TRUE(s->fontScaleEdited);
  const auto r2 = storedRow();
  EXPECT_EQ(r2->value("bar_paper_size").toString(), "80mm");
  EXPECT_EQ(r2->value("feed_lines").toInt(), 6);
  EXPECT_EQ(r2->value("font_scale").toInt(), 120);
  EXPECT_EQ(PreferenceStore::instance().getBool("auto_print_new_order_" + brand), true);

  // The explicit save confirms the addresses, which is what finally clears the unsaved state.
  qvtest::await(s->saveSettings());
  EXPECT_FALSE(s->hasUnsavedChanges());
  EXPECT_EQ(toasts.last(), qv::ReceiptSettingsScreenState::kPrintersSavedToast);
}

// The page's preferences are stored in one synced write of the file; a file
// that refuses it fails the store before the row is written and leaves the
// preferences as they were.
TEST_F(ReceiptSettingsState, TheSettingsAreOneWriteOfThePreferenceFile) {
  auto& prefs = PreferenceStore::instance();
  const auto s = loaded();
  s->setIpText(Role::kitchen, "127.1.1.2");
  // Assigned directly because choosePaperSize would save by itself and add to the write count
  // taken next.
  s->paperSize = "80mm";
  const quint64 before = prefs.fileWrites();
  qvtest::await(s->persistPrinterSettings());
  // However many preferences the page holds, the counter may rise by one only. Storing key by key
  // would raise it once per key.
  EXPECT_EQ(prefs.fileWrites(), before + 1);
  prefs.close();  // read back from the file
  EXPECT_EQ(prefs.getString("printer_kitchen_ip_" + brand), "127.1.1.2");
  EXPECT_EQ(prefs.getString("printer_paper_size_" + brand), "80mm");
  EXPECT_EQ(prefs.value("printer_feed_lines_" + brand).toInt(), s->feedLines);

  const QString path = PreferenceStore::defaultFilePath();
  ASSERT_TRUE(QFile::remove(path));
  // A directory that is not empty now stands where the file was, so a file can neither be opened
  // for writing nor renamed into that place.
  ASSERT_TRUE(QDir().mkpath(path + "/blocked"));
  s->setIpText(Role::kitchen, "127.1.1.3");
  // Turns the exception into its message, with empty text meaning that the store succeeded. A
  // coroutine lambda reads its captures from the closure object, so the closure has to outlive the
  // await; keeping it in a named variable ensures that.
  const auto storing = [&]() -> QCoro::Task<QString> {
    try {
      co_await s->persistPrinterSettings();
    } catch (const std::exception& e) {
      co_return QString::fromUtf8(e.what());
    }
    co_return QString();
  };
  EXPECT_TRUE(qvtest::await(storing()).startsWith("cannot store the preference"));
  // Both places still hold the address ending in 2, not the 3 typed since: the failed write was
  // not kept in memory, and the row was never reached.
  EXPECT_EQ(prefs.getString("printer_kitchen_ip_" + brand), "127.1.1.2");
  EXPECT_EQ(storedRow()->value("kitchen_ip").toString(), "127.1.1.2");
  // The path has to be freed again, or later writes to the shared preference file, including the
  // clean-up after this test, would fail as well.
  ASSERT_TRUE(QDir(path).removeRecursively());
}

TEST_F(ReceiptSettingsState, SavingKeepsABluetoothAddressHeldOnlyInTheRow) {
  Values v;
  // The address is put in the row alone, with no preference beside it.
  v.mac = "AA:BB:CC:DD:EE:FF";
  row(v);
  const auto s = loaded();
  EXPECT_TRUE(s->hasBluetoothConfigured());
  // Any immediate save rewrites the whole row. If the load had missed the address, this unrelated
  // choice would wipe it; instead it is kept and copied into the preferences too.
  qvtest::await(s->chooseOrderCopies(2));
  EXPECT_EQ(storedRow()->value("mac").toString(), "AA:BB:CC:DD:EE:FF");
  EXPECT_EQ(PreferenceStore::instance().getString("printer_mac_" + brand), "AA:BB:CC:DD:EE:FF");
}

TEST_F(ReceiptSettingsState, TheCloudPayloadHasItsSixteenKeysInOrder) {
  const auto s = loaded();
  s->setIpText(Role::cashier, " 127.0.0.1 ");
  QStringList keys;
  for (const auto& [k, v] : s->cloudPayloadEntries()) keys << k;
  // The list comparison is sensitive to order, so a key that is added, dropped or moved in the
  // payload has to be changed here as well.
  EXPECT_EQ(keys,
            (QStringList{"printer_ip", "kitchen_printer_ip", "bar_printer_ip", "printer_paper_size",
                         "kitchen_paper_size", "bluetooth_paper_size", "bar_paper_size", "cashier_print_channel",
                         "printer_feed_lines", "font_scale", "receipt_copies", "order_copies", "auto_print_new_order",
                         "auto_print_on_checkout", "auto_print_kitchen_on_checkout", "kitchen_print_confirm_slip"}));
  // The payload takes the text now in the field, trimmed, although it has not been saved.
  EXPECT_EQ(s->cloudPayloadEntries().first().second.toString(), "127.0.0.1");
}

TEST_F(ReceiptSettingsState, DualModesAndThePreviewPaper) {
  const auto s = loaded();
  EXPECT_FALSE(s->isDualModeActive());
  s->setIpText(Role::kitchen, "127.0.0.2");
  EXPECT_FALSE(s->isDualModeActive());  // a kitchen printer alone
  s->setIpText(Role::cashier, "127.0.0.1");
  EXPECT_TRUE(s->isDualWifiActive());
  // The cashier address is cleared so that the next mode rests on the Windows printer and the
  // kitchen address alone.
  s->setIpText(Role::cashier, "");
  qvtest::await(s->chooseWindowsPrinter("POS-80"));
  EXPECT_TRUE(s->isDualWinUsbWifiActive());

  EXPECT_EQ(s->currentPreviewPaperSize(), "58mm");
  qvtest::await(s->selectPreviewSlipType("kitchen"));
  EXPECT_EQ(s->currentPreviewPaperSize(), "80mm");
  // The kitchen slip is still selected, yet the preview paper goes from 80mm to 58mm: a chosen
  // printer target takes precedence over the slip kind.
  qvtest::await(s->choosePaperSize(Role::cashier, "58mm"));
  EXPECT_EQ(s->previewPrinterTarget, "wifi_cashier");
  EXPECT_EQ(s->currentPreviewPaperSize(), "58mm");
  // Picking a slip kind sets the target back to auto, so the paper follows the slip again.
  qvtest::await(s->selectPreviewSlipType("receipt"));
  EXPECT_EQ(s->previewPrinterTarget, "auto");
}

TEST_F(ReceiptSettingsState, TheTestPrintButtonNamesItsSlipConnectionAndPaper) {
  const auto s = loaded();
  EXPECT_EQ(s->testPrintLabel(), "พิมพ์ทดสอบใบเสร็จ (USB • 58mm)");
  // With no kitchen address the kitchen slip is labelled with 58mm, although the kitchen paper
  // defaults to 80mm. The 80mm appears only once an address is typed, further down.
  qvtest::await(s->selectPreviewSlipType("kitchen"));
  EXPECT_EQ(s->testPrintLabel(), "พิมพ์ทดสอบใบครัว (USB • 58mm)");
  s->selectConnection(1);
  EXPECT_EQ(s->testPrintLabel(), "พิมพ์ทดสอบใบครัว (Wi-Fi • 58mm)");
  s->setIpText(Role::kitchen, "127.0.0.2");
  EXPECT_EQ(s->testPrintLabel(), "พิมพ์ทดสอบใบครัว (Wi-Fi • 80mm)");
  // The table QR slip goes back to 58mm even though a kitchen address is set.
  qvtest::await(s->selectPreviewSlipType("table_qr"));
  EXPECT_EQ(s->testPrintLabel(), "พิมพ์ทดสอบใบ QR โต๊ะ (Wi-Fi • 58mm)");
}

// ------------------------------------------------------------------ preview

TEST_F(ReceiptSettingsState, TheSampleTakesAtMostFourOfTheStoresProducts) {
  // Six available products for four places, among them a price of 0, a blank name with a negative
  // price, and a price stored as text. The ids start with the store id so that they cannot clash
  // with those of other tests in the shared table.
  exec(QStringLiteral("INSERT INTO products (id, brand_id, name, price, is_available) VALUES "
                      "('%1-1', '%1', 'ข้าวผัด', 60, 1), ('%1-2', '%1', 'ต้มยำ', 0, 1), ('%1-3', '%1', '  ', -5, 1), "
                      "('%1-4', '%1', 'ชาเย็น', 'สี่สิบห้า', 1), ('%1-5', '%1', 'กาแฟ', 55, 1), ('%1-6', '%1', 'น้ำ', 15, 1)")
           .arg(brand));
  const auto s = loaded();
  qvtest::await(s->loadSampleReceiptData());
  ASSERT_TRUE(s->samplePayload);
  const QVariantList items = s->samplePayload->value("items").toList();
  ASSERT_EQ(items.size(), 4);
  double sum = 0;
  for (const QVariant& v : items) {
    const QVariantMap item = v.toMap();
    const QString name = item.value("product_name").toString();
    const double price = item.value("price").toDouble();
    // Which four are taken is not fixed, so the checks go by name instead of position. A blank
    // name is replaced by the sample name.
    EXPECT_TRUE(QStringList({"ข้าวผัด", "ต้มยำ", "ทดสอบพิมพ์", "ชาเย็น", "กาแฟ", "น้ำ"}).contains(name)) << name.toStdString();
    // Only a number above 0 is a price (a text is not).
    if (name == "ต้มยำ" || name == "ทดสอบพิมพ์" || name == "ชาเย็น") {
      // These three have no usable price and get the placeholder price of 50.
      EXPECT_EQ(price, 50.0);
    }
    if (name == "ข้าวผัด") {
      EXPECT_EQ(price, 60.0);
    }
    EXPECT_EQ(item.value("total_price").toDouble(), price);
    sum += price;
  }
  // The total must be the sum of the prices after replacement, whichever products were picked.
  EXPECT_EQ(s->samplePayload->value("total_amount").toDouble(), sum);
}

TEST_F(ReceiptSettingsState, AStoreWithTwoProductsGetsTwoPlaceholders) {
  exec(QStringLiteral("INSERT INTO products (id, brand_id, name, price, is_available) VALUES "
                      "('%1-1', '%1', 'ข้าวผัด', 60, 1), ('%1-2', '%1', 'กาแฟ', 55, 1)")
           .arg(brand));
  const auto s = loaded();
  qvtest::await(s->loadSampleReceiptData());
  QStringList names;
  for (const QVariant& v : s->samplePayload->value("items").toList())
    names << v.toMap().value("product_name").toString();
  // Sorted because the order of the items is not part of what is expected.
  names.sort();
  EXPECT_EQ(names, (QStringList{"กาแฟ", "ข้าวผัด", qv::ReceiptSettingsScreenState::kSampleItemName,
                                qv::ReceiptSettingsScreenState::kSampleItemName}));
  // 60 + 55 for the store's own products plus 2 x 50 for the placeholders.
  EXPECT_EQ(s->samplePayload->value("total_amount").toDouble(), 215.0);
}

TEST_F(ReceiptSettingsState, TheSampleStoreDetailsAndTheirPlaceholders) {
  struct Case {
    const char* name;
    QString json;
    QVariantMap expect;
  };
  // A tax id without a company name makes the shop name stand in for the company, and a branch
  // without a number becomes 00001. Where the config and the record disagree, the config's tax id
  // wins but the record's address does. A "name" key that is present but blank still decides:
  // "brand_name" is not tried after it.
  const QList<Case> cases = {
      {.name = "no record",
       .json = "",
       .expect = {{"brand_name", "POS Quorvane"},
                  {"company_name", State::kPlaceholderCompany},
                  {"tax_id", State::kPlaceholderTaxId},
                  {"address", State::kPlaceholderAddress},
                  {"phone", State::kPlaceholderPhone},
                  {"branch_type", "head_office"},
                  {"branch_number", "00000"}}},
      {.name = "a tax id and no company",
       .json = R"({"name":" ร้านป้าแดง ","tax_id":"1234567890123"})",
       .expect = {{"brand_name", "ร้านป้าแดง"}, {"company_name", "ร้านป้าแดง"}, {"tax_id", "1234567890123"}}},
      {.name = "a branch without number",
       .json = R"({"name":"ร้าน","config":{"branch_type":"branch","phone":"02-000"}})",
       .expect = {{"branch_type", "branch"}, {"branch_number", "00001"}, {"phone", "02-000"}}},
      {.name = "the config's tax id wins, the record's address wins",
       .json =
           R"({"name":"ร้าน","tax_id":"1","address":"ถนน ก","config":{"tax_id":"2","address":"ถนน ข","company_name":"บจก. ค"}})",
       .expect = {{"tax_id", "2"}, {"address", "ถนน ก"}, {"company_name", "บจก. ค"}}},
      {.name = "a blank first name key gives the fallback shop name",
       .json = R"({"name":"  ","brand_name":"อื่น"})",
       .expect = {{"brand_name", "POS Quorvane"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The cached record has to be stored before the state is created and the sample is built from
    // it.
    if (!c.json.isEmpty()) pref("cached_brand_settings_", c.json);
    const auto s = loaded();
    qvtest::await(s->loadSampleReceiptData());
    ASSERT_TRUE(s->samplePayload);
    for (auto it = c.expect.cbegin(); it != c.expect.cend(); ++it)
      EXPECT_EQ(s->samplePayload->value(it.key()).toString(), it.value().toString()) << it.key().toStdString();
  }
}

TEST_F(ReceiptSettingsState, EverySlipKindRendersAndTheChipsChangeItsHeight) {
  const auto s = loaded();
  qvtest::await(s->loadSampleReceiptData());
  // Height in pixels of the current preview. It uses EXPECT because ASSERT returns without a value
  // and cannot be used in a lambda that returns a number; a missing preview gives 0 instead of
  // reading an empty optional.
  const auto height = [&s] {
    EXPECT_TRUE(s->previewImageBytes);
    return s->previewImageBytes ? QImage::fromData(*s->previewImageBytes, "PNG").height() : 0;
  };
  for (const char* kind : {"receipt", "kitchen", "payment_request", "table_qr", "kitchen_confirm"}) {
    SCOPED_TRACE(kind);
    qvtest::await(s->selectPreviewSlipType(kind));
    ASSERT_TRUE(s->previewImageBytes);
    const QImage png = QImage::fromData(*s->previewImageBytes, "PNG");
    EXPECT_FALSE(png.isNull());
    // A loose lower bound that catches a slip drawn nearly empty without fixing an exact layout.
    EXPECT_GT(png.height(), png.width() / 2);
  }
  qvtest::await(s->selectPreviewSlipType("receipt"));
  // Kept to show later that changing the font redraws the same sample instead of building a new
  // one with a new time.
  const QDateTime made = QDateTime::fromString(s->samplePayload->value("created_at").toString(), Qt::ISODate);
  const int at100 = height();
  qvtest::await(s->chooseFontScale(140));
  // Drawn explicitly, so the height measured next certainly belongs to the new scale.
  qvtest::await(s->renderPreviewOnly());
  const int at140 = height();
  EXPECT_GT(at140, at100);
  // The same sample is drawn again.
  EXPECT_EQ(QDateTime::fromString(s->samplePayload->value("created_at").toString(), Qt::ISODate), made);

  qvtest::await(s->chooseFeedLines(0));
  qvtest::await(s->renderPreviewOnly());
  const int feed0 = height();
  qvtest::await(s->chooseFeedLines(20));
  qvtest::await(s->renderPreviewOnly());
  EXPECT_GT(height(), feed0);

  // The table QR slip has no feed.
  qvtest::await(s->selectPreviewSlipType("table_qr"));
  // The feed is still 20 here from the step above; dropping it to 0 must leave this slip's height
  // unchanged.
  const int qr20 = height();
  qvtest::await(s->chooseFeedLines(0));
  qvtest::await(s->renderPreviewOnly());
  EXPECT_EQ(height(), qr20);
}

TEST_F(ReceiptSettingsState, TheSampleIsAdaptedToEachSlipKind) {
  const auto s = loaded();
  qvtest::await(s->loadSampleReceiptData());
  // A copy of the sample, passed to each build below, so every slip kind starts from the same
  // unadapted data.
  const QVariantMap sample = *s->samplePayload;
  qvtest::await(s->selectPreviewSlipType("kitchen"));
  // The slip kind is not an argument: it comes from the selection on the page, so selecting has to
  // come before building.
  QVariantMap k = s->buildSamplePayloadForSlipType(sample);
  EXPECT_EQ(k.value("is_kitchen_ticket"), true);
  EXPECT_EQ(k.value("receipt_type"), "kitchen");
  EXPECT_EQ(k.value("paper_size"), "80mm");
  const QVariantList items = k.value("items").toList();
  // The first item gets a note and one topping and the second a different note, so the kitchen
  // sample shows both kinds of extra line.
  EXPECT_EQ(items[0].toMap().value("note"), qv::ReceiptSettingsScreenState::kSampleFirstNote);
  EXPECT_EQ(items[0].toMap().value("toppings").toList().size(), 1);
  EXPECT_EQ(items[1].toMap().value("note"), qv::ReceiptSettingsScreenState::kSampleSecondNote);
  EXPECT_FALSE(sample.value("items").toList()[0].toMap().contains("note"));  // the sample itself stays

  qvtest::await(s->selectPreviewSlipType("payment_request"));
  const QVariantMap pay = s->buildSamplePayloadForSlipType(sample);
  EXPECT_EQ(pay.value("payment_method"), "PromptPay");
  // The expected code is built from the same mobile number and total as the sample, so a slip with
  // another amount would not match.
  const QString sampleQr = qv::PrinterService::generatePromptPayQrData(State::kSamplePromptPayMobile,
                                                                       sample.value("total_amount").toDouble());
  // Makes sure that there is a real payload to compare; two empty codes would otherwise say
  // nothing.
  EXPECT_TRUE(sampleQr.startsWith("000201"));
  // The slip the preview and the test print draw carries that code.
  const qv::ReceiptPreviewLinesResult laidOut =
      qvtest::await(qv::PrinterService::buildPreviewLines(pay, brand, 2, 100, "80mm"));
  QStringList codes;
  for (const qv::TicketLine& line : laidOut.lines)
    if (line.qrData) codes << *line.qrData;
  // Comparing with a list of one also proves that the slip carries the code once and no other QR
  // code.
  EXPECT_EQ(codes, QStringList{sampleQr});

  qvtest::await(s->selectPreviewSlipType("kitchen_confirm"));
  // No kitchen address yet: the slip shows its sample text (not a connection).
  EXPECT_EQ(s->buildSamplePayloadForSlipType(sample).value("kitchen_target_ip"), "192.168.1.200");
  // Once an address is typed it replaces the sample text, trimmed and without having been saved.
  s->setIpText(Role::kitchen, " 127.9.9.9 ");
  EXPECT_EQ(s->buildSamplePayloadForSlipType(sample).value("kitchen_target_ip"), "127.9.9.9");
}
