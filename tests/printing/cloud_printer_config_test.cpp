// The copy of a store's printer set-up kept on the backend: what this device
// sends, and how a received copy lands in the preferences and the printer
// settings row (a real SQLite file).
#include <gtest/gtest.h>

#include <QUuid>

#include "data/database_helper.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"
#include "support/test_support.h"

using qv::PreferenceStore;
using qv::PrinterService;

namespace {

// Each test applies or builds a configuration for a random brand and then looks in two places: the
// preferences, through pref(), and the printer settings row in the database, through row(). Both
// helpers can tell "not written" from "written as empty", and many checks rest on that difference.
class CloudPrinterConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("CUPS_SERVER", "/nonexistent/qv-cups.sock");
    brand = "c-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
  }
  // Also called directly by the table test after each case, so it has to work several times in one
  // test. It clears the preferences of the current brand and leaves the database row in place; a
  // new brand is what gives the next case a clean start.
  void TearDown() override {
    QStringList keys;
    for (const QString& k : PreferenceStore::instance().keys())
      if (k.endsWith(brand)) keys << k;
    PreferenceStore::instance().removeMany(keys);
  }
  // Empty when no row was saved for the brand, which is different from a row whose columns are
  // blank.
  std::optional<QVariantMap> row() { return qvtest::await(qv::DatabaseHelper::instance().getPrinterSettings(brand)); }
  // Takes the key's prefix and adds the brand. A key that was not stored gives an invalid
  // QVariant, so isValid() shows whether anything was written.
  QVariant pref(const QString& prefix) { return PreferenceStore::instance().value(prefix + brand); }
  // With skipIps the printer addresses in the configuration are passed over, and with skipScale
  // the font scale; by default everything is applied.
  void apply(const QVariantMap& config, bool skipIps = false, bool skipScale = false) {
    qvtest::await(PrinterService::applyRemotePrinterConfig(brand, config, skipIps, skipScale));
  }
  QString brand;
};

TEST_F(CloudPrinterConfig, AReceivedCopyLandsInPreferencesAndOneRowSave) {
  // An invalid QVariant in stored or columnValue is itself an expectation: the preference must be
  // absent, or the brand must have no row at all.
  struct Case {
    const char* name;
    QVariantMap config;
    const char* prefKey;   // preference prefix, "" for none
    QVariant stored;       // expected preference value; invalid: not written
    const char* column;    // row column, "" for none
    QVariant columnValue;  // expected column value; invalid: no row at all
  };
  // Three outcomes are covered. Usable values are tidied and written to both places: " 80MM "
  // becomes "80mm", copies "3" come down to 2, copies 0 go up to 1 and feed lines -4 become 0.
  // Unusable ones, such as paper A4, channel usb or copies "two", write nothing. Switches go to
  // the preferences alone, and anything but a real boolean true is stored as false: the text
  // "true" and the number 1 both switch off.
  const std::vector<Case> cases{
      {.name = "paper upper case with blanks",
       .config = {{"printer_paper_size", " 80MM "}},
       .prefKey = "printer_paper_size_",
       .stored = "80mm",
       .column = "paper_size",
       .columnValue = "80mm"},
      {.name = "paper A4 ignored",
       .config = {{"printer_paper_size", "A4"}},
       .prefKey = "printer_paper_size_",
       .stored = {},
       .column = "",
       .columnValue = {}},
      {.name = "channel mixed case",
       .config = {{"cashier_print_channel", "WiFi"}},
       .prefKey = "printer_cashier_channel_",
       .stored = "wifi",
       .column = "cashier_print_channel",
       .columnValue = "wifi"},
      {.name = "channel usb ignored",
       .config = {{"cashier_print_channel", "usb"}},
       .prefKey = "printer_cashier_channel_",
       .stored = {},
       .column = "",
       .columnValue = {}},
      {.name = "copies text 3",
       .config = {{"receipt_copies", "3"}},
       .prefKey = "receipt_copies_",
       .stored = 2,
       .column = "copies",
       .columnValue = 2},
      {.name = "copies 0",
       .config = {{"order_copies", 0}},
       .prefKey = "order_copies_",
       .stored = 1,
       .column = "order_copies",
       .columnValue = 1},
      {.name = "copies not a number",
       .config = {{"receipt_copies", "two"}},
       .prefKey = "receipt_copies_",
       .stored = {},
       .column = "",
       .columnValue = {}},
      {.name = "feed lines below 0",
       .config = {{"printer_feed_lines", -4}},
       .prefKey = "printer_feed_lines_",
       .stored = 0,
       .column = "feed_lines",
       .columnValue = 0},
      {.name = "switch text true is false",
       .config = {{"auto_print_new_order", "true"}},
       .prefKey = "auto_print_new_order_",
       .stored = false,
       .column = "",
       .columnValue = {}},
      {.name = "switch number is false",
       .config = {{"show_receipt_logo", 1}},
       .prefKey = "show_receipt_logo_",
       .stored = false,
       .column = "",
       .columnValue = {}},
      {.name = "switch boolean true",
       .config = {{"kitchen_print_confirm_slip", true}},
       .prefKey = "kitchen_print_confirm_slip_",
       .stored = true,
       .column = "",
       .columnValue = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for each case because the row check asks whether a row exists at all; one saved by an
    // earlier case would spoil it.
    brand = "c-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    apply(c.config);
    const QVariant stored = pref(QString::fromLatin1(c.prefKey));
    if (c.stored.isValid()) {
      // Compared as text, so the check does not depend on the type in which the store hands a
      // number or a boolean back.
      EXPECT_EQ(stored.toString(), c.stored.toString());
    } else {
      EXPECT_FALSE(stored.isValid());
    }
    const auto r = row();
    if (c.columnValue.isValid()) {
      // Guards the access to the optional below. A failure here ends the whole test, so the cases
      // after it do not run; the fixture's own TearDown still clears this brand.
      ASSERT_TRUE(r);
      EXPECT_EQ(r->value(QString::fromLatin1(c.column)).toString(), c.columnValue.toString());
    } else {
      EXPECT_FALSE(r) << "the row was touched";
    }
    TearDown();
  }
}

TEST_F(CloudPrinterConfig, AnEmptyIpClearsTheDevicesAndTheFontScaleIsClamped) {
  PreferenceStore::instance().setString("printer_ip_" + brand, "127.0.0.1");
  qv::DatabaseHelper::PrinterSettingsValues stored;
  stored.ip = QString("127.0.0.1");
  // The address is put in both the preferences and the row, so the two applies below can show that
  // each place is kept or cleared together with the other.
  qvtest::await(qv::DatabaseHelper::instance().savePrinterSettings(brand, stored));
  const QVariantMap config{{"printer_ip", ""}, {"font_scale", 200}};

  apply(config, true);  // the device's addresses kept: only the scale lands
  EXPECT_EQ(pref("printer_ip_").toString(), "127.0.0.1");
  EXPECT_EQ(row()->value("ip").toString(), "127.0.0.1");
  // 200 is above the upper limit and is stored as 160, in the preference and the row alike.
  EXPECT_EQ(pref("printer_font_scale_").toInt(), 160);
  EXPECT_EQ(row()->value("font_scale").toInt(), 160);

  // Without skipIps the empty text counts as a value: it replaces the stored address. A key that
  // is missing from a configuration is another matter and is not what this test sends.
  apply(config);
  EXPECT_EQ(pref("printer_ip_").toString(), "");
  EXPECT_EQ(row()->value("ip").toString(), "");
  EXPECT_EQ(row()->value("font_scale").toInt(), 160);
}

TEST_F(CloudPrinterConfig, NothingKeptLeavesTheRowAloneAndEmptyInputWritesNothing) {
  // The two flags cover both entries of this configuration, so nothing is left to save, and not
  // even an empty row may be created.
  apply({{"printer_ip", "127.0.0.1"}, {"font_scale", 120}}, true, true);
  EXPECT_FALSE(row());
  EXPECT_FALSE(pref("printer_ip_").isValid());
  EXPECT_FALSE(pref("printer_font_scale_").isValid());

  const QStringList before = PreferenceStore::instance().keys();
  apply({});
  // With no brand, the keys would be bare prefixes such as "printer_ip_". Comparing the complete
  // key list shows those as well, which a lookup under the test's brand would not.
  qvtest::await(PrinterService::applyRemotePrinterConfig("", {{"printer_ip", "127.0.0.1"}}));
  EXPECT_EQ(PreferenceStore::instance().keys(), before);
  EXPECT_FALSE(row());
}

TEST_F(CloudPrinterConfig, TheSentCopyHasItsSixteenKeysInOrder) {
  // The order can be checked only on the entry list. The payload below is a QVariantMap, which
  // sorts by key, so there the test counts the keys.
  const auto keysOf = [](const QList<QPair<QString, QVariant>>& entries) {
    QStringList keys;
    for (const auto& e : entries) keys << e.first;
    return keys;
  };
  const QStringList expected{"printer_ip",
                             "kitchen_printer_ip",
                             "bar_printer_ip",
                             "printer_paper_size",
                             "kitchen_paper_size",
                             "bar_paper_size",
                             "bluetooth_paper_size",
                             "cashier_print_channel",
                             "printer_feed_lines",
                             "font_scale",
                             "receipt_copies",
                             "order_copies",
                             "auto_print_new_order",
                             "auto_print_on_checkout",
                             "auto_print_kitchen_on_checkout",
                             "kitchen_print_confirm_slip"};

  // A device with only a Bluetooth printer: no addresses, nothing of the
  // Bluetooth printer itself, and automatic printing not assumed.
  PreferenceStore::instance().setString("printer_mac_" + brand, "AA:BB:CC:DD:EE:FF");
  auto entries = qvtest::await(PrinterService::buildCloudPrinterConfigEntries(brand));
  EXPECT_EQ(keysOf(entries), expected);
  QVariantMap payload = qvtest::await(PrinterService::buildCloudPrinterConfigPayload(brand));
  EXPECT_EQ(payload.size(), 16);
  for (const char* k : {"printer_ip", "kitchen_printer_ip", "bar_printer_ip"})
    EXPECT_EQ(payload.value(k).toString(), "") << k;
  // Searches every value and not just the address fields, so the Bluetooth address cannot slip out
  // under another key.
  for (auto it = payload.cbegin(); it != payload.cend(); ++it)
    EXPECT_FALSE(it.value().toString().contains("AA:BB")) << it.key().toStdString();
  // These are the values sent for settings this device has never stored. Note that the kitchen
  // ticket on checkout is on even without a printer address, while the other two automatic prints
  // wait for one.
  EXPECT_EQ(payload.value("printer_paper_size").toString(), "58mm");
  EXPECT_EQ(payload.value("bluetooth_paper_size").toString(), "58mm");
  EXPECT_EQ(payload.value("cashier_print_channel").toString(), "auto");
  EXPECT_EQ(payload.value("printer_feed_lines").toInt(), 2);
  EXPECT_EQ(payload.value("font_scale").toInt(), 100);
  EXPECT_FALSE(payload.value("auto_print_new_order").toBool());
  EXPECT_FALSE(payload.value("auto_print_on_checkout").toBool());
  EXPECT_TRUE(payload.value("auto_print_kitchen_on_checkout").toBool());
  EXPECT_FALSE(payload.value("kitchen_print_confirm_slip").toBool());

  // With a cashier address the switches that were never set say yes.
  PreferenceStore::instance().setString("printer_ip_" + brand, " 127.0.0.1 ");
  payload = qvtest::await(PrinterService::buildCloudPrinterConfigPayload(brand));
  EXPECT_EQ(payload.value("printer_ip").toString(), "127.0.0.1");
  EXPECT_TRUE(payload.value("auto_print_new_order").toBool());
  EXPECT_TRUE(payload.value("auto_print_on_checkout").toBool());
  // A stored false wins over the configured address, so the "yes" above is a default for an unset
  // switch and not a consequence of having a printer.
  PreferenceStore::instance().setBool("auto_print_new_order_" + brand, false);
  payload = qvtest::await(PrinterService::buildCloudPrinterConfigPayload(brand));
  EXPECT_FALSE(payload.value("auto_print_new_order").toBool());
}

}  // namespace
