// The POS options: loading from this device (preferences and the printer
// settings row in a real SQLite file), adopting the backend's copy from a
// scripted "/settings", the push and its merge, what each setter writes, a
// change made before the store's copy answers, the copies beside the other
// printer settings, and the alert sound's upload bound and preview.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "alerts/app_notification_service.h"
#include "alerts/windows_alert_sound_player.h"
#include "data/database_helper.h"
#include "printing/printer_settings.h"
#include "settings/pos_options_settings_screen_state.h"
#include "settings_fixture.h"

using namespace qvtest;
using qv::BleBarcodeService;
using qv::DatabaseHelper;
using qv::PosOptionsSettingsScreenState;

namespace {

// Most preference keys in these tests end in "_" plus this id, so the loops that reset a table
// case can find them by that suffix.
const QString kBrand = QStringLiteral("b1");

// Starts from default-constructed values and lets the caller set the few that matter. That way a
// table entry can build its row inside its own initializer, and the rest of the row keeps its
// defaults.
DatabaseHelper::PrinterSettingsValues printerValues(
    const std::function<void(DatabaseHelper::PrinterSettingsValues&)>& set) {
  DatabaseHelper::PrinterSettingsValues v;
  set(v);
  return v;
}

class PosOptionsTest : public settingstest::SettingsTest {
 protected:
  // The base fixture is set up first. The database sits behind a singleton, so a printer row saved
  // by an earlier test would otherwise still be there and change the defaults checked here.
  void SetUp() override {
    SettingsTest::SetUp();
    qvtest::await(DatabaseHelper::instance().deleteLocalDatabase());
    signIn(tokenExpiringIn(3600), kBrand);
  }
  // "/settings" answers GET with this record and POST with 200.
  void answer(const QJsonObject& brand, int postStatus = 200) {
    // The record and status are captured by value, because the handler runs for requests that
    // arrive after this method has returned. A status other than 200 also turns "success" to false
    // in the body.
    server.on("/api/settings", [brand, postStatus](const SeenRequest& r) {
      if (r.method == "GET") return ScriptedReply::json(200, {{"success", true}, {"brand", brand}});
      return ScriptedReply::json(postStatus, {{"success", postStatus == 200}});
    });
  }
  // Reads the row back from the database rather than from the screen's state, so it shows what was
  // really stored. The result is empty when the store has no row.
  static std::optional<QVariantMap> printerRow() {
    return qvtest::await(DatabaseHelper::instance().getPrinterSettings(kBrand));
  }
  // The id can be overridden so that a test can answer with another store's record.
  static QJsonObject withConfig(const QJsonObject& config, const QString& id = kBrand) {
    return {{"id", id}, {"config", config}};
  }
};

// The request is kept unanswered while the values are checked, so what is seen then can come from
// nothing but the device's own data.
TEST_F(PosOptionsTest, ATaxIdForcesVatSevenBeforeAnyRequest) {
  // The spaces are deliberate: the screen is expected to show the id trimmed.
  prefs().setString("brand_tax_id_" + kBrand, " 0105551234567 ");
  prefs().setValue("pos_vat_rate_" + kBrand, 0.0);
  server.reply("/api/settings", ScriptedReply::noAnswer());
  PosOptionsSettingsScreenState s(kBrand);
  auto load = s.loadSettings();
  // Waiting for the held request proves that the load has reached the network, so the forced 7
  // must already have been stored by that time.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  EXPECT_EQ(prefs().value("pos_vat_rate_" + kBrand).toDouble(), 7.0);
  EXPECT_DOUBLE_EQ(s.vatRate, 7.0);
  EXPECT_TRUE(s.hasTaxId);
  EXPECT_EQ(s.taxId, "0105551234567");
  // The load cannot finish while its request is held. A 500 without a record ends it, and awaiting
  // it keeps the state alive until the coroutine is done.
  server.releaseHeld(ScriptedReply::json(500, {}));
  qvtest::await(std::move(load));
}

// Each case gives a printer row, a Bluetooth address and a receipt count, in different
// combinations, and expects the auto-print switches and copies that follow. A printer turns both
// auto-print switches on; the copies come from the row if there is one, otherwise from the
// preference.
TEST_F(PosOptionsTest, LocalDefaultsFollowThePrinterAndTheCopies) {
  const struct {
    const char* name;
    std::optional<DatabaseHelper::PrinterSettingsValues> row;
    QString printerMacPref;
    QVariant receiptPref;
    bool autoPrint;
    int receipts, tickets;
  } cases[] = {
      {.name = "no printer",
       .row = std::nullopt,
       .printerMacPref = "",
       .receiptPref = QVariant(),
       .autoPrint = false,
       .receipts = 1,
       .tickets = 1},
      {.name = "only a Windows printer",
       .row = printerValues([](auto& v) {
         // No receipt count is in the preferences here, so the expected 2 comes from the row. The
         // kitchen count is left at its default and gives 1.
         v.windowsPrinter = "POS-80";
         v.copies = 2;
       }),
       .printerMacPref = "",
       .receiptPref = QVariant(),
       .autoPrint = true,
       .receipts = 2,
       .tickets = 1},
      {.name = "a Bluetooth address in the preferences",
       .row = std::nullopt,
       .printerMacPref = " AA:BB ",
       .receiptPref = 2,
       .autoPrint = true,
       .receipts = 2,
       .tickets = 1},
      {.name = "blank addresses only",
       .row = printerValues([](auto& v) {
         // An address of spaces counts as no printer, so auto-print stays off. The row still
         // decides the copies: the preference says 2 receipts, but the row's untouched count gives
         // 1, while its orderCopies of 2 is used for the tickets.
         v.ip = "  ";
         v.orderCopies = 2;
       }),
       .printerMacPref = "  ",
       .receiptPref = 2,
       .autoPrint = false,
       .receipts = 1,
       .tickets = 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole table, so each case has to drop the row and the store's keys
    // that the previous one left.
    qvtest::await(DatabaseHelper::instance().deleteLocalDatabase());
    for (const QString& k : prefs().keys())
      if (k.endsWith("_" + kBrand)) prefs().remove(k);
    if (c.row) qvtest::await(DatabaseHelper::instance().savePrinterSettings(kBrand, *c.row));
    // Only a truly empty text is skipped. The two spaces of the last case are stored, since that
    // case is about a blank address.
    if (!c.printerMacPref.isEmpty()) prefs().setString("printer_mac_" + kBrand, c.printerMacPref);
    prefs().setValue("receipt_copies_" + kBrand, c.receiptPref);
    // The refusal carries no record, so the load has nothing to adopt and the local defaults
    // remain to be checked.
    server.reply("/api/settings", ScriptedReply::json(401, {}));
    PosOptionsSettingsScreenState s(kBrand);
    qvtest::await(s.loadSettings());
    EXPECT_EQ(s.autoPrintNewOrder, c.autoPrint);
    EXPECT_EQ(s.autoPrintOnCheckout, c.autoPrint);
    EXPECT_EQ(s.receiptCopies, c.receipts);
    EXPECT_EQ(s.orderCopies, c.tickets);
    EXPECT_TRUE(s.showReceiptLogo);
    EXPECT_EQ(s.productSize, "normal");
  }
  // A stored choice wins over the printer rule.
  prefs().setBool("auto_print_new_order_" + kBrand, false);
  PosOptionsSettingsScreenState s(kBrand);
  qvtest::await(s.loadSettings());
  EXPECT_FALSE(s.autoPrintNewOrder);
}

// The local values are chosen to differ from the defaults, so that keeping them can be told apart
// from falling back. The answer then mixes valid members, one of the wrong type and gaps.
TEST_F(PosOptionsTest, FetchSendsTheStoreAndAdoptsWhatTheAnswerCarries) {
  prefs().setValue("pos_vat_rate_" + kBrand, 7.5);
  prefs().setString("pos_vat_mode_" + kBrand, "excluded");
  prefs().setBool("pos_show_product_names_" + kBrand, false);
  answer(QJsonObject{{"id", kBrand},
                     {"table_qr_mode", "rotating"},
                     {"config", QJsonObject{{"pos_show_product_images", "true"},
                                            {"notification_voice_enabled", false},
                                            {"pos_product_size", "huge"},
                                            {"scanner_input_mode", "hid_keyboard"}}}});
  PosOptionsSettingsScreenState s(kBrand);
  // The spy is attached before the load, because redraws sent during the load would otherwise be
  // missed.
  QSignalSpy redraws(&s, &PosOptionsSettingsScreenState::changed);
  qvtest::await(s.loadSettings());

  const auto gets = server.requests("/api/settings");
  ASSERT_EQ(gets.size(), 1);
  EXPECT_EQ(gets[0].headers.value("x-brand-id"), kBrand.toUtf8());
  EXPECT_TRUE(gets[0].headers.value("authorization").startsWith("Bearer "));
  // Text "true" is off; a switch the answer lacks keeps its local value.
  EXPECT_FALSE(s.showProductImages);
  // The rejected text is also settled in the preferences as false, so the next start shows the
  // same as this one.
  EXPECT_EQ(prefs().getBool("pos_show_product_images_" + kBrand), false);
  EXPECT_FALSE(s.showProductNames);
  EXPECT_FALSE(s.notificationVoiceEnabled);
  EXPECT_TRUE(s.notificationSoundEnabled);
  // The sound switch is on by default, and the answer does not mention it. The missing key shows
  // that the load does not write such a default down as if it had been chosen.
  EXPECT_FALSE(prefs().contains("notification_sound_enabled_" + kBrand));
  // An answer without VAT leaves this device's VAT alone.
  EXPECT_DOUBLE_EQ(s.vatRate, 7.5);
  EXPECT_EQ(s.vatMode, "excluded");
  EXPECT_EQ(prefs().value("pos_vat_rate_" + kBrand).toDouble(), 7.5);
  EXPECT_EQ(prefs().getString("pos_vat_mode_" + kBrand), "excluded");
  EXPECT_EQ(s.tableQrMode, "rotating");
  EXPECT_EQ(prefs().getString("table_qr_mode_" + kBrand), "rotating");
  EXPECT_EQ(s.productSize, "huge");
  EXPECT_EQ(prefs().getString("pos_product_size_" + kBrand), "huge");
  // Adopting the store's size writes the store's key alone. The key without a store is written
  // when the size is chosen on this device, as the setter test checks.
  EXPECT_FALSE(prefs().contains("pos_product_size"));
  // The scanner mode is kept by the barcode service and not by the screen's state, so the load has
  // to hand it on.
  EXPECT_EQ(BleBarcodeService::instance().state().mode, qv::ScannerInputMode::hidKeyboard);
  // A lower bound, so that an additional redraw does not fail the test.
  EXPECT_GE(redraws.count(), 3);
}

// Covers how a rate is read, bounded and forced. A rate of 150 ends as 100, and the text "8.5" is
// read as a number. 0 is kept without a tax id, but becomes 7 when the record has one, whether
// beside the config or inside it.
TEST_F(PosOptionsTest, VatFromTheAnswer) {
  const struct {
    const char* name;
    QJsonObject brand;
    // The rate on the device before the load. With 7 here and 0 in the answer, the result 0 shows
    // that the store's zero is a real value and not taken for a missing one.
    double localRate;
    double rate;
    // The mode is matched exactly: "Excluded" with a capital letter is not accepted and gives
    // "included", as does an answer without a mode.
    const char* mode;
  } cases[] = {
      {.name = "a text rate",
       .brand = withConfig({{"vat", "8.5"}, {"vat_mode", "excluded"}}),
       .localRate = 7,
       .rate = 8.5,
       .mode = "excluded"},
      {.name = "0 with the answer's tax id",
       .brand = QJsonObject{{"tax_id", "0105551234567"}, {"config", QJsonObject{{"vat", 0}}}},
       .localRate = 0,
       .rate = 7,
       .mode = "included"},
      {.name = "150",
       .brand = withConfig({{"vat", 150}, {"vat_mode", "Excluded"}}),
       .localRate = 7,
       .rate = 100,
       .mode = "included"},
      {.name = "0 without tax id", .brand = withConfig({{"vat", 0}}), .localRate = 7, .rate = 0, .mode = "included"},
      {.name = "none, a tax id and no local rate",
       .brand = withConfig({{"tax_id", "1"}}),
       .localRate = 0,
       .rate = 7,
       .mode = "included"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Anything stored for the previous case, such as the mode "excluded", could otherwise decide
    // this one.
    for (const QString& k : prefs().keys())
      if (k.endsWith("_" + kBrand)) prefs().remove(k);
    prefs().setValue("pos_vat_rate_" + kBrand, c.localRate);
    answer(c.brand);
    PosOptionsSettingsScreenState s(kBrand);
    qvtest::await(s.loadSettings());
    EXPECT_DOUBLE_EQ(s.vatRate, c.rate);
    EXPECT_EQ(s.vatMode, c.mode);
    // The corrected rate must reach the preferences as well. If it stayed in the state alone, the
    // device would keep a rate that differs from the one on screen.
    EXPECT_DOUBLE_EQ(prefs().value("pos_vat_rate_" + kBrand).toDouble(), c.rate);
  }
}

TEST_F(PosOptionsTest, AnAnswerForAnotherStoreIsNotApplied) {
  // Each of these values differs from what the screen holds without an answer, so applying even
  // one of them would fail a check below.
  answer(withConfig({{"vat", 9}, {"pos_show_product_images", false}, {"scanner_input_mode", "hid_keyboard"}}, "b2"));
  PosOptionsSettingsScreenState s(kBrand);
  qvtest::await(s.loadSettings());
  EXPECT_TRUE(s.showProductImages);
  EXPECT_DOUBLE_EQ(s.vatRate, 0);
  // Besides the state, the preferences must stay untouched; otherwise the other store's values
  // would come back at the next load under this store's keys.
  EXPECT_FALSE(prefs().contains("pos_show_product_images_" + kBrand));
  EXPECT_FALSE(prefs().contains("pos_vat_rate_" + kBrand));
  EXPECT_EQ(BleBarcodeService::instance().state().mode, qv::ScannerInputMode::bleDirect);
}

// The push is called without a load before it, so the values set by hand on the state are the ones
// that are sent.
TEST_F(PosOptionsTest, PushSendsTheSetInOrderAndMergesItIntoTheRecord) {
  // The cached record has one member outside the pushed set, font_scale, and one inside it, vat.
  // After the merge the first must still be 110 and the second must have gone from 5 to 7.
  cache(kBrand, QJsonObject{{"name", "ร้าน"}, {"config", QJsonObject{{"font_scale", 110}, {"vat", 5}}}});
  answer(withConfig({}));
  PosOptionsSettingsScreenState s(kBrand);
  // An uploaded file exists on this device alone, so its path is not sent. The push names the
  // default cloud sound instead, checked below as "level_up.caf".
  s.notificationSoundPath = "/home/u/Documents/notification_sounds/my.mp3";
  s.vatRate = 7;
  s.receiptCopies = 2;
  // The device name is set on the barcode service, because the push takes it from there and not
  // from the screen's state.
  qvtest::await(BleBarcodeService::instance().applyRemoteConfig({{"scanner_device_name", "Gun"}}, kBrand));
  QSignalSpy shown(&s, &PosOptionsSettingsScreenState::progressShown);
  QSignalSpy closed(&s, &PosOptionsSettingsScreenState::progressClosed);
  QSignalSpy errors(&s, &PosOptionsSettingsScreenState::errorToast);
  qvtest::await(s.syncAllSettingsToCloud());

  const auto posts = server.requests("/api/settings");
  // Requests of both kinds are counted here, so a size of 1 also shows that the push did not fetch
  // the record first.
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].headers.value("x-brand-id"), kBrand.toUtf8());
  const QByteArray body = posts[0].body;
  const char* order[] = {"pos_show_product_images",
                         "pos_show_product_names",
                         "pos_show_barcode_products",
                         "auto_print_new_order",
                         "auto_print_on_checkout",
                         "receipt_copies",
                         "order_copies",
                         "show_receipt_logo",
                         "notification_voice_enabled",
                         "notification_sound_enabled",
                         "notification_sound",
                         "pos_product_size",
                         "table_qr_mode",
                         "vat",
                         "vat_mode",
                         "scanner_input_mode",
                         "scanner_device_name"};
  // Starting at -1 lets a member at any position pass the first comparison, while a missing one,
  // for which indexOf gives -1, fails it.
  qsizetype at = -1;
  for (const char* member : order) {
    // The order is checked on the raw bytes because QJsonObject sorts its keys and would hide it.
    // The closing quote and colon are part of the search, so "vat" does not match "vat_mode", nor
    // "notification_sound" the longer "notification_sound_enabled".
    const qsizetype next = body.indexOf(QByteArray("\"") + member + "\":");
    EXPECT_GT(next, at) << member;
    at = next;
  }
  const QJsonObject sent = posts[0].json();
  // One for each name in the list above, so a member added to the push without being added to that
  // list fails here.
  EXPECT_EQ(sent.size(), 17);
  EXPECT_EQ(sent.value("notification_sound").toString(), "level_up.caf");
  EXPECT_EQ(sent.value("receipt_copies").toInt(), 2);
  EXPECT_EQ(sent.value("scanner_device_name").toString(), "Gun");
  EXPECT_EQ(shown.count(), 1);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(errors.count(), 0);

  // The record keeps its other members and takes all 17.
  QJsonObject expected = sent;
  // Comparing with what was sent plus font_scale checks both directions at once: nothing lost from
  // the record and nothing missing from the push.
  expected.insert("font_scale", 110);
  EXPECT_EQ(cachedConfig(kBrand), expected);
  EXPECT_EQ(cached(kBrand).value("name").toString(), "ร้าน");
}

// Goes through the ways a push can end without touching the cached record, and checks for each the
// number of requests, the toast and the cache.
TEST_F(PosOptionsTest, PushOutcomes) {
  const struct {
    const char* name;
    bool signedIn;
    int status;
    bool cached;
    int requests, errors;
    bool merged;
  } cases[] = {
      {.name = "signed out: nothing sent, nothing shown",
       .signedIn = false,
       .status = 200,
       .cached = true,
       .requests = 0,
       .errors = 0,
       .merged = false},
      {.name = "refused: the error toast, the record kept",
       .signedIn = true,
       .status = 403,
       .cached = true,
       .requests = 1,
       .errors = 1,
       .merged = false},
      {.name = "no record: nothing cached",
       .signedIn = true,
       .status = 200,
       .cached = false,
       .requests = 1,
       .errors = 0,
       .merged = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counts below are per case, so the requests of the previous case must be forgotten.
    server.clearRequests();
    // Emptying the secure storage removes the sign-in made by SetUp or by the previous case; the
    // cases that need one sign in again on the next line.
    secure.values.clear();
    if (c.signedIn) signIn(tokenExpiringIn(3600), kBrand);
    prefs().remove(qv::BrandSettingsStore::cacheKey(kBrand));
    // The record holds just a member that the push does not send, so any merge would add members
    // and be seen in the comparison below.
    if (c.cached) cache(kBrand, QJsonObject{{"config", QJsonObject{{"font_scale", 90}}}});
    answer(withConfig({}), c.status);
    PosOptionsSettingsScreenState s(kBrand);
    QSignalSpy closed(&s, &PosOptionsSettingsScreenState::progressClosed);
    QSignalSpy errors(&s, &PosOptionsSettingsScreenState::errorToast);
    qvtest::await(s.syncAllSettingsToCloud());
    EXPECT_EQ(server.count("/api/settings"), c.requests);
    EXPECT_EQ(errors.count(), c.errors);
    if (c.errors) {
      EXPECT_EQ(errors[0][0].toString(), PosOptionsSettingsScreenState::kSaveFailedMessage);
    }
    // The end of progress is signalled in every case, also when signed out and nothing was sent,
    // so a progress display cannot be left open.
    EXPECT_EQ(closed.count(), 1);
    if (c.cached) {
      EXPECT_EQ(cachedConfig(kBrand), QJsonObject({{"font_scale", 90}}));
    } else {
      EXPECT_FALSE(prefs().contains(qv::BrandSettingsStore::cacheKey(kBrand)));
    }
  }
  // A closed screen shows nothing at the end of its push.
  signIn(tokenExpiringIn(3600), kBrand);
  answer(withConfig({}), 500);
  PosOptionsSettingsScreenState s(kBrand);
  QSignalSpy errors(&s, &PosOptionsSettingsScreenState::errorToast);
  auto push = s.syncAllSettingsToCloud();
  // Closing comes between the start of the push and its end. The 500 would otherwise raise the
  // error toast, as the refused case above shows. The state itself must still outlive the push,
  // which is why it is awaited.
  s.close();
  qvtest::await(std::move(push));
  EXPECT_EQ(errors.count(), 0);
}

// The steps build on each other: the copies, the names switch and the VAT mode left by one call
// are the starting point of the next, so their order matters.
TEST_F(PosOptionsTest, SettersStoreFirstThenPush) {
  answer(withConfig({}));
  PosOptionsSettingsScreenState s(kBrand);
  // Set on the state and stored nowhere, so the kitchen count of 2 found in the new row can have
  // come from the working copy alone.
  s.orderCopies = 2;

  // Copies: the key, and the row with the kitchen count of the working copy;
  // a store without a row gets one with empty addresses.
  qvtest::await(s.setReceiptCopies(5));
  EXPECT_EQ(s.receiptCopies, 2);
  EXPECT_EQ(prefs().value("receipt_copies_" + kBrand).toInt(), 2);
  auto row = printerRow();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->value("copies").toInt(), 2);
  EXPECT_EQ(row->value("order_copies").toInt(), 2);
  EXPECT_EQ(row->value("ip").toString(), "");
  EXPECT_EQ(row->value("mac").toString(), "");
  // Replaces the row with one where just the address is set. The receipt count of 2 checked
  // afterwards therefore comes from the screen's state, while the address shows that the setter
  // kept the rest of the row.
  qvtest::await(
      DatabaseHelper::instance().savePrinterSettings(kBrand, printerValues([](auto& v) { v.ip = "127.0.0.1"; })));
  qvtest::await(s.setOrderCopies(0));
  row = printerRow();
  EXPECT_EQ(row->value("order_copies").toInt(), 1);
  EXPECT_EQ(row->value("copies").toInt(), 2);
  EXPECT_EQ(row->value("ip").toString(), "127.0.0.1");

  // Pictures off forces the names on; names cannot go off while pictures are off.
  qvtest::await(s.setShowProductNames(false));
  EXPECT_FALSE(s.showProductNames);
  qvtest::await(s.setShowProductImages(false));
  EXPECT_TRUE(s.showProductNames);
  EXPECT_EQ(prefs().getBool("pos_show_product_names_" + kBrand), true);
  // The count is taken after the accepted changes, so an equal count afterwards means that the
  // refused change sent nothing.
  const int before = server.count("/api/settings");
  qvtest::await(s.setShowProductNames(false));
  EXPECT_TRUE(s.showProductNames);
  EXPECT_EQ(server.count("/api/settings"), before);

  // VAT with a tax id cannot go to 0; a call without a mode stores "included".
  s.hasTaxId = true;
  QSignalSpy warnings(&s, &PosOptionsSettingsScreenState::warningToast);
  // Stores "excluded" first, so that the following call without a mode visibly replaces it. 3 is
  // accepted with a tax id, as just 0 is forced to 7.
  qvtest::await(s.saveVatSettings(QString("excluded"), 3.0));
  EXPECT_EQ(prefs().getString("pos_vat_mode_" + kBrand), "excluded");
  qvtest::await(s.saveVatSettings(std::nullopt, 0.0));
  ASSERT_EQ(warnings.count(), 1);
  EXPECT_EQ(warnings[0][0].toString(), PosOptionsSettingsScreenState::kVatForcedMessage);
  EXPECT_DOUBLE_EQ(s.vatRate, 7);
  EXPECT_EQ(prefs().getString("pos_vat_mode_" + kBrand), "included");

  // Only the two QR modes are accepted; the size goes to both keys.
  const int pushes = server.count("/api/settings");
  qvtest::await(s.setTableQrMode("dynamic"));
  EXPECT_EQ(s.tableQrMode, "static");
  EXPECT_EQ(server.count("/api/settings"), pushes);
  qvtest::await(s.setTableQrMode("rotating"));
  EXPECT_EQ(prefs().getString("table_qr_mode_" + kBrand), "rotating");
  qvtest::await(s.setProductSize("large"));
  EXPECT_EQ(prefs().getString("pos_product_size_" + kBrand), "large");
  EXPECT_EQ(prefs().getString("pos_product_size"), "large");
  qvtest::await(s.setAutoPrintOnCheckout(true));
  EXPECT_EQ(prefs().getBool("auto_print_on_checkout_" + kBrand), true);
  EXPECT_EQ(server.requests("/api/settings").last().json().value("auto_print_on_checkout"), QJsonValue(true));
  EXPECT_EQ(server.count("/api/settings"), pushes + 3);
}

// A change made before the store's copy answers: its push waits for the copy,
// so it carries what another device stored, and the change itself stays.
TEST_F(PosOptionsTest, AChangeBeforeTheStoresCopyAnswersIsSentAfterIt) {
  // This device's older values.
  prefs().setBool("auto_print_new_order_" + kBrand, false);
  prefs().setString("pos_product_size_" + kBrand, "small");
  // The fetch is held until the test releases it, while a push is answered at once. A push sent
  // too early would thus succeed and show up in the posts.
  server.on("/api/settings", [](const SeenRequest& r) {
    if (r.method == "GET") return ScriptedReply::noAnswer();
    return ScriptedReply::json(200, {{"success", true}});
  });
  PosOptionsSettingsScreenState s(kBrand);
  auto opening = s.loadSettings();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
  // Not awaited here: the push inside waits for the held fetch, so awaiting it before the release
  // would not finish. The state has already changed when the call returns, as the next line
  // checks.
  auto change = s.setShowBarcodeProducts(false);
  EXPECT_FALSE(s.showBarcodeProducts);
  // What another device stored.
  server.releaseHeld(ScriptedReply::json(200, {{"success", true},
                                               {"brand", withConfig({{"auto_print_new_order", true},
                                                                     {"pos_product_size", "large"},
                                                                     {"pos_show_barcode_products", true}})}}));
  // The load is awaited first, then the change that depends on it. Both must be finished before
  // the requests are counted.
  qvtest::await(std::move(opening));
  qvtest::await(std::move(change));
  QList<SeenRequest> posts;
  // The held fetch is in the same list, so the pushes are picked out by method.
  for (const SeenRequest& r : server.requests("/api/settings"))
    if (r.method == "POST") posts << r;
  ASSERT_EQ(posts.size(), 1);
  const QJsonObject sent = posts[0].json();
  EXPECT_EQ(sent.value("auto_print_new_order"), QJsonValue(true)) << "the store's value, not this device's older one";
  EXPECT_EQ(sent.value("pos_product_size").toString(), "large");
  EXPECT_EQ(sent.value("pos_show_barcode_products"), QJsonValue(false)) << "the change itself";
  EXPECT_FALSE(s.showBarcodeProducts);
  EXPECT_EQ(prefs().getBool("pos_show_barcode_products_" + kBrand), false);
  EXPECT_TRUE(s.autoPrintNewOrder);
}

// The copies are all a copies change writes: a device without a printer
// settings row, whose paper and the rest are in its preferences, prints on
// the same paper afterwards, also back at one copy.
TEST_F(PosOptionsTest, ACopiesChangeLeavesThePaperAndTheRestAsTheyWere) {
  answer(withConfig({}));
  prefs().setString("printer_paper_size_" + kBrand, "80mm");
  prefs().setString("printer_kitchen_paper_size_" + kBrand, "80mm");
  prefs().setString("printer_cashier_channel_" + kBrand, "wifi");
  prefs().setValue("printer_feed_lines_" + kBrand, 4);
  prefs().setValue("printer_font_scale_" + kBrand, 120);
  // The test depends on this: with a row already there, the first setter would not have to create
  // one, and the loss of the paper size could not appear.
  ASSERT_FALSE(printerRow().has_value());
  // Passing no row makes this the reading from the preferences alone, the reference for both
  // rounds.
  const qv::PrinterSettings before = qv::PrinterSettings::fromStored(std::nullopt, kBrand);
  // Makes sure that the preference was really read, since comparing two default values later would
  // prove little.
  ASSERT_EQ(before.paperSize, "80mm");
  PosOptionsSettingsScreenState s(kBrand);
  // 2 creates the row and 1 changes the row that now exists, so both ways of saving are covered.
  for (int copies : {2, 1}) {
    SCOPED_TRACE(copies);
    qvtest::await(s.setReceiptCopies(copies));
    const auto row = printerRow();
    ASSERT_TRUE(row.has_value());
    // Read back through the same function as before, now with the row, so a value that the new row
    // brings along in place of a preference would show as a difference.
    const qv::PrinterSettings after = qv::PrinterSettings::fromStored(row, kBrand);
    EXPECT_EQ(after.receiptCopies, copies);
    EXPECT_EQ(after.paperSize, before.paperSize);
    EXPECT_EQ(after.kitchenPaperSize, before.kitchenPaperSize);
    EXPECT_EQ(after.barPaperSize, before.barPaperSize);
    EXPECT_EQ(after.bluetoothPaperSize, before.bluetoothPaperSize);
    EXPECT_EQ(after.cashierPrintChannel, before.cashierPrintChannel);
    EXPECT_EQ(after.feedLines, before.feedLines);
    EXPECT_EQ(after.fontScale, before.fontScale);
  }
}

// An uploaded alert sound: one past the bound is refused before it is read,
// with a message; one within it is copied.
TEST_F(PosOptionsTest, AnAlertSoundPastTheBoundIsRefused) {
  // This folder lies outside the temporary directory, so a file copied by an earlier run could
  // still be there and make the existence check pass wrongly.
  QDir(PosOptionsSettingsScreenState::soundsFolder()).removeRecursively();
  QTemporaryDir dir;
  // Makes a file of an exact size with a few real bytes at its start. The checks inside are EXPECT
  // and not ASSERT, because ASSERT returns without a value and this lambda returns the path.
  const auto file = [&](const QString& name, qint64 size) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    EXPECT_TRUE(f.resize(size));  // sparse: no time spent writing it
    return f.fileName();
  };
  // The two sizes lie one byte apart, on both sides of the bound, so the bound itself is shown to
  // be allowed.
  const struct {
    const char* what;
    QString path;
    bool stored;
  } cases[] = {
      {"past the bound", file("Long.wav", PosOptionsSettingsScreenState::kMaxSoundBytes + 1), false},
      {"at the bound", file("Bell.wav", PosOptionsSettingsScreenState::kMaxSoundBytes), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    prefs().remove("notification_sound_path_" + kBrand);
    PosOptionsSettingsScreenState s(kBrand);
    const QString picked = c.path;
    // Stands in for the file dialog. A coroutine lambda reads its captures through the closure,
    // which is held by the state here and so lives until the pick below has been awaited.
    s.soundFilePicker = [picked]() -> QCoro::Task<std::optional<QString>> { co_return picked; };
    QSignalSpy errors(&s, &PosOptionsSettingsScreenState::errorToast);
    QSignalSpy stored(&s, &PosOptionsSettingsScreenState::successToast);
    qvtest::await(s.pickNotificationSound());
    // The copy is named after the store and not after the picked file: "Bell.wav" becomes
    // "order_b1.wav". The extension is kept.
    const QString target = QDir(PosOptionsSettingsScreenState::soundsFolder()).filePath("order_" + kBrand + ".wav");
    EXPECT_EQ(QFile::exists(target), c.stored);
    EXPECT_EQ(prefs().getString("notification_sound_path_" + kBrand).has_value(), c.stored);
    EXPECT_EQ(stored.count(), c.stored ? 1 : 0);
    ASSERT_EQ(errors.count(), c.stored ? 0 : 1);
    if (!c.stored) EXPECT_EQ(errors[0][0].toString(), PosOptionsSettingsScreenState::kSoundTooLargeMessage);
    // Equal sizes show that the whole file was copied and not just its beginning.
    if (c.stored) EXPECT_EQ(QFileInfo(target).size(), QFileInfo(c.path).size());
  }
}

// A sound device that opens only files that exist.
class FileCheckingDevice final : public qv::AlertSoundDevice {
 public:
  // The outcome of a preview thus depends on the path alone, and no real audio output is needed.
  bool open(const QString& path) override { return QFileInfo(path).isFile(); }
  void playFrom(qint64) override {}
  void stop() override {}
};

// A preview that could not be played is not shown as playing.
TEST_F(PosOptionsTest, APreviewThatCannotPlayIsNotShownPlaying) {
  // The factory belongs to a singleton, so it is put back at the end of the test for those that
  // follow.
  qv::MultimediaCommands::instance().setDeviceFactory([] { return std::make_unique<FileCheckingDevice>(); });
  QTemporaryDir dir;
  const QString there = dir.filePath("order_b1.wav");
  {
    // The inner block closes the file, so its bytes are written out before a preview looks at it.
    QFile f(there);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
  }
  // A choice may be a path or the name of a built-in sound. The default sound must lead to a file
  // that exists, while an unknown name must end like a missing file.
  const struct {
    const char* what;
    QString choice;
    bool playing;
  } cases[] = {{"a file that is there", there, true},
               {"a file that went", dir.filePath("gone.wav"), false},
               {"a built-in sound", PosOptionsSettingsScreenState::kDefaultSound, true},
               {"a name that is no sound", "no-such-sound.mp3", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PosOptionsSettingsScreenState s(kBrand);
    qvtest::await(s.togglePreviewSound(c.choice));
    EXPECT_EQ(s.previewingSound.has_value(), c.playing);
    // Playback is stopped through the service and not through the state, so that a sound begun in
    // one case does not run on into the next.
    qv::AppNotificationService::stopNotificationSound();
  }
  qv::MultimediaCommands::instance().setDeviceFactory(nullptr);
}

// Names are looked up by the last part of the path, with either kind of slash:
// "C:\\sounds\\notification-alt.mp3" is found as "notification-alt.mp3". No path, an empty one, an
// upload and an unknown name all give "level_up.caf".
TEST_F(PosOptionsTest, CloudSoundNames) {
  const struct {
    std::optional<QString> path;
    const char* name;
  } cases[] = {{.path = std::nullopt, .name = "level_up.caf"},
               {.path = QString(""), .name = "level_up.caf"},
               {.path = QString("notify-6.mp3"), .name = "notify_message.caf"},
               {.path = QString("C:\\sounds\\notification-alt.mp3"), .name = "velmora.caf"},
               {.path = QString("lib/assets/new-notification-022.mp3"), .name = "tonevale_022.caf"},
               {.path = QString("notification.mp3"), .name = "notification.caf"},
               {.path = QString("web_loaded"), .name = "level_up.caf"},
               {.path = QString("/docs/notification_sounds/upload.wav"), .name = "level_up.caf"}};
  for (const auto& c : cases)
    EXPECT_EQ(PosOptionsSettingsScreenState::getIosSoundName(c.path), c.name) << c.path.value_or("none").toStdString();
}

}  // namespace
