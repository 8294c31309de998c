// The POS options page against the local server: every control writes its
// preference, the push lands in the server's config and is merged into the
// cached record; a push that finds no server keeps the local value and says
// so; the VAT card's rules; the names switch; the alert sounds (an upload
// through the real file dialog, clearing it, a built-in choice); pictures
// of the page and the selector.
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "data/database_helper.h"
#include "settings/pos_options_settings_screen_state.h"
#include "settings/widgets/alert_sound_card.h"
#include "settings/widgets/pos_options_parts.h"
#include "settings/widgets/pos_options_settings_screen.h"
#include "settings_screens_fixture.h"

using namespace qvtest;
using qv::PosOptionCard;
using qv::PosOptionsSettingsScreen;
using qv::PosOptionsSettingsScreenState;

namespace {

// Each test opens the real page on the local server with open(), taps controls found by their
// object names, and then compares the places a value can end up in: the page's state, the
// preferences, the server's config and the cached record. The server outlives a single test, so
// open() first resets the options the tests change and rely on.
class PosOptionsOnServer : public settingstest::SettingsScreensOnServer {
 protected:
  // The order matters. The server's options are reset and the local VAT mode is removed before the
  // page exists, because the page starts loading once opened and waitForTheLoad() takes the return
  // of that preference as its sign.
  PosOptionsSettingsScreen* open() {
    // A plain page goes underneath, so the options page is pushed on top of something and earlier
    // pages are gone.
    auto* below = new QWidget;
    nav->replaceAll(below, "/settings");
    // The server's options as a store starts with them (the suite shares one server).
    const QString token = server->login(qvtest::LocalServer::ownerEmail(), server->passwords().owner);
    server->post("/api/settings",
                 QJsonObject{{"pos_show_product_images", true},
                             {"pos_show_product_names", true},
                             {"pos_show_barcode_products", true},
                             {"vat_mode", "included"}},
                 token, demo);
    // The store's copy adopted: its VAT mode is written on every opening.
    prefs().remove("pos_vat_mode_" + demo);
    auto* screen = new PosOptionsSettingsScreen(demo);
    nav->push(screen);
    settle();
    waitForTheLoad();
    settle();
    return screen;
  }
  // The opening's load has ended: the store's copy adopted (its VAT mode
  // written, the switches with it) and, last, its scanner mode.
  void waitForTheLoad() {
    // Callers remove this key before opening the page; a value left from before would end the wait
    // at once.
    EXPECT_TRUE(waitUntil([&] { return prefs().value("pos_vat_mode_" + demo).isValid(); }));
    const QString scanner = serverConfig().value("scanner_input_mode").toString();
    // A text that does not survive the round trip through the mode type is not a known mode. The
    // page will not take it on, so waiting for it would only run into the timeout.
    const bool applies = qv::ScannerInputMode::fromStorage(scanner).storageText() == scanner;
    EXPECT_TRUE(
        waitUntil([&] { return !applies || qv::BleBarcodeService::instance().state().mode.storageText() == scanner; }));
  }
  // Taps a control and waits for the push behind it to end.
  void tapAndPush(PosOptionsSettingsScreen* screen, QWidget* control) {
    // The spy is set up before the tap, so a push that ends quickly is still counted.
    QSignalSpy closed(screen->state(), &PosOptionsSettingsScreenState::progressClosed);
    tap(control);
    EXPECT_TRUE(waitUntil([&] { return closed.size() > 0; }, 15000)) << "a push ran";
    // The signal alone is not enough: the progress display may still be there and would get in the
    // way of the next tap.
    EXPECT_TRUE(waitUntil([&] { return screen->progress() == nullptr; })) << "its progress went";
    processEvents();
  }

 public:
  // Public because the guard in the VAT test calls it through a PosOptionsOnServer pointer, which
  // protected access from the derived test class would not allow.
  void restoreTaxId() {
    const QString token = server->login(qvtest::LocalServer::ownerEmail(), server->passwords().owner);
    server->post("/api/settings", QJsonObject{{"tax_id", "0105500000000"}}, token, demo);
  }
};

}  // namespace

TEST_F(PosOptionsOnServer, EachControlStoresItsValuePushesTheSetAndMergesItIntoTheCache) {
  // The name and receipt_footer are not options of this page. They are checked at the end to show
  // that the pushes merged into the record and did not replace it.
  cache({{"id", demo}, {"name", "ร้านจากแคช"}, {"config", QJsonObject{{"receipt_footer", "คงไว้"}}}});
  PosOptionsSettingsScreen* screen = open();
  struct Case {
    // The object name by which the control is found on the page.
    QString control;
    QString pref;  // per-store key, without the store suffix
    // Kept apart from the preference because the names can differ: pos_vat_mode is stored locally
    // and vat_mode is sent.
    QString configKey;
    QJsonValue expected;  // undefined: the switch's value flipped
  };
  const Case cases[] = {
      {"card_images_switch", "pos_show_product_images", "pos_show_product_images", {}},
      {"card_barcodes_switch", "pos_show_barcode_products", "pos_show_barcode_products", {}},
      {"card_print_orders_switch", "auto_print_new_order", "auto_print_new_order", {}},
      {"card_print_checkout_switch", "auto_print_on_checkout", "auto_print_on_checkout", {}},
      {"card_logo_switch", "show_receipt_logo", "show_receipt_logo", {}},
      {"alerts_voice_switch", "notification_voice_enabled", "notification_voice_enabled", {}},
      {"alerts_sound_switch", "notification_sound_enabled", "notification_sound_enabled", {}},
      {"card_qr_rotating", "table_qr_mode", "table_qr_mode", "rotating"},
      {"card_size_large", "pos_product_size", "pos_product_size", "large"},
      {"card_receipt_copies_2", "receipt_copies", "receipt_copies", 2},
      {"card_order_copies_2", "order_copies", "order_copies", 2},
      {"vat_mode_excluded", "pos_vat_mode", "vat_mode", "excluded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control.toStdString());
    QWidget* control = child<QWidget>(screen, c.control);
    // Fatal, because the control is used without a further check below.
    ASSERT_NE(control, nullptr);
    QJsonValue want = c.expected;
    // An entry written as {} holds a JSON null and marks a switch. Its target is the opposite of
    // its present state, so this must be read before the tap.
    if (want.isNull()) want = !static_cast<QAbstractButton*>(control)->isChecked();
    tapAndPush(screen, control);
    // Values are compared as text, so one check serves switches, numbers and choices: a copy count
    // of 2 matches as "2" whether it comes back as a number or as text.
    EXPECT_EQ(QJsonValue::fromVariant(prefs().value(c.pref + "_" + demo)).toVariant().toString(),
              want.toVariant().toString());
    EXPECT_EQ(serverConfig().value(c.configKey).toVariant().toString(), want.toVariant().toString());
    EXPECT_EQ(cached().value("config").toObject().value(c.configKey).toVariant().toString(),
              want.toVariant().toString());
  }
  // The copies also in the printer settings row that printing reads.
  const auto row = await(qv::DatabaseHelper::instance().getPrinterSettings(demo));
  ASSERT_TRUE(row.has_value());
  // The receipt's copies sit in the column called copies, while the order's keep their own name.
  EXPECT_EQ(row->value("copies").toInt(), 2);
  EXPECT_EQ(row->value("order_copies").toInt(), 2);
  EXPECT_EQ(prefs().getString("pos_product_size"), "large") << "the global size key too";

  const QJsonObject config = cached().value("config").toObject();
  // A push sends the whole set, not just the changed option. The table taps twelve controls, yet
  // all seventeen members must be in the cached config.
  const QStringList members{"pos_show_product_images",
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
  for (const QString& m : members) EXPECT_TRUE(config.contains(m)) << m.toStdString();
  EXPECT_EQ(config.value("receipt_footer").toString(), "คงไว้") << "other members stay";
  EXPECT_EQ(cached().value("name").toString(), "ร้านจากแคช");
  // No control above touches the rate, so this value came along with the set.
  EXPECT_EQ(config.value("vat").toDouble(), 7.0);
  // The mode a device without a choice has here, which has no Bluetooth LE.
  EXPECT_EQ(config.value("scanner_input_mode").toString(), "hid_keyboard");
}

// The local value is written before the push and is not rolled back when the push fails. The user
// sees the new setting and a message that it was not saved to the server.
TEST_F(PosOptionsOnServer, APushThatFindsNoServerSaysSoAndKeepsTheLocalValue) {
  PosOptionsSettingsScreen* screen = open();
  // Read after the page has loaded, so it is also the value the page adopted. A missing key counts
  // as on.
  const bool before = serverConfig().value("pos_show_barcode_products").toBool(true);
  // The maker API is gone.
  qputenv("QV_API_BASE", "https://127.0.0.1:1/api");
  tap(child<QWidget>(screen, "card_barcodes_switch"));
  // The failure arrives some time after the tap, hence the wait of up to 15 seconds.
  EXPECT_TRUE(waitUntil([&] { return toastText() == PosOptionsSettingsScreenState::kSaveFailedMessage; }, 15000));
  EXPECT_TRUE(waitUntil([&] { return screen->progress() == nullptr; }));
  EXPECT_EQ(prefs().getBool("pos_show_barcode_products_" + demo), std::optional<bool>(!before));
  EXPECT_EQ(screen->state()->showBarcodeProducts, !before);
  // Read from the local server directly, which still runs; only the address the app uses was
  // changed.
  EXPECT_EQ(serverConfig().value("pos_show_barcode_products").toBool(true), before) << "the server kept its value";
}

// A tax id locks VAT on: the switch refuses and only the mode can change. Without one the switch
// moves the rate between 0 and 7, and the mode choice is shown only while it is on.
TEST_F(PosOptionsOnServer, VatCardWithAndWithoutATaxId) {
  {
    SCOPED_TRACE("with a tax id");
    PosOptionsSettingsScreen* screen = open();
    auto* card = child<PosOptionCard>(screen, "card_vat");
    EXPECT_TRUE(card->badge()->isVisible());
    EXPECT_EQ(card->badge()->text(), PosOptionsSettingsScreen::kTaxBadge);
    EXPECT_TRUE(card->subtitle().contains("0105500000000"));
    auto* sw = child<QAbstractButton>(screen, "card_vat_switch");
    ASSERT_TRUE(sw->isChecked());
    // A plain tap, because the refusal starts no push to wait for.
    tap(sw);
    EXPECT_EQ(toastText(), PosOptionsSettingsScreenState::kVatLockedMessage);
    EXPECT_TRUE(sw->isChecked()) << "VAT stays on";
    EXPECT_EQ(screen->state()->vatRate, 7.0);
    // The mode still changes, the rate stays.
    tapAndPush(screen, child<QWidget>(screen, "vat_mode_excluded"));
    EXPECT_EQ(screen->state()->vatMode, "excluded");
    EXPECT_EQ(screen->state()->vatRate, 7.0);
  }
  {
    SCOPED_TRACE("without a tax id");
    // The destructor runs at the end of the block, also when a failed ASSERT leaves the test
    // early. The shared server's store therefore gets its tax id back before another test needs
    // it.
    struct Restore {
      PosOptionsOnServer* t;
      ~Restore() { t->restoreTaxId(); }
    } restore{this};
    const QString token = server->login(qvtest::LocalServer::ownerEmail(), server->passwords().owner);
    // Fatal on refusal: with the tax id still on the server, the rest of the block would meet a
    // locked card.
    ASSERT_EQ(server->post("/api/settings", QJsonObject{{"tax_id", ""}, {"vat", 0}}, token, demo).status, 200);
    // The local copies have to go as well. The stored tax id alone would be enough to bring the
    // rate back to 7.
    prefs().remove("brand_tax_id_" + demo);
    prefs().setValue("pos_vat_rate_" + demo, 0);
    prefs().remove("pos_vat_mode_" + demo);
    auto* screen = new PosOptionsSettingsScreen(demo);
    // Replaces the first block's page, which was loaded while the store still had its tax id.
    nav->replaceAll(screen);
    settle();
    waitForTheLoad();
    auto* card = child<PosOptionCard>(screen, "card_vat");
    EXPECT_FALSE(card->badge()->isVisible());
    EXPECT_EQ(card->subtitle(), "เปิดเมื่อร้านค้าจดทะเบียนภาษีมูลค่าเพิ่มในไทย");
    auto* sw = child<QAbstractButton>(screen, "card_vat_switch");
    EXPECT_FALSE(sw->isChecked());
    // With the rate at 0 there is no mode to choose, so the buttons are hidden.
    EXPECT_FALSE(child<QWidget>(screen, "vat_mode_included")->isVisible());
    tapAndPush(screen, sw);
    EXPECT_EQ(screen->state()->vatRate, 7.0);
    EXPECT_EQ(screen->state()->vatMode, "included");
    tapAndPush(screen, child<QWidget>(screen, "vat_mode_excluded"));
    // Off and on again with the mode left at excluded. The rate goes 7, 0, 7, and the mode must
    // not be remembered across the gap.
    tapAndPush(screen, sw);
    EXPECT_EQ(screen->state()->vatRate, 0.0);
    tapAndPush(screen, sw);
    EXPECT_EQ(screen->state()->vatMode, "included") << "switched on again: the mode starts included";
    EXPECT_EQ(serverConfig().value("vat").toDouble(), 7.0);
    EXPECT_EQ(serverConfig().value("vat_mode").toString(), "included");
  }
}

// A product tile must show a picture or a name. Names may go off while pictures are on, but
// turning pictures off brings them back and locks them.
TEST_F(PosOptionsOnServer, NamesStayOnWhilePicturesAreOff) {
  PosOptionsSettingsScreen* screen = open();
  auto* images = child<QAbstractButton>(screen, "card_images_switch");
  auto* names = child<QAbstractButton>(screen, "card_names_switch");
  // The sequence depends on this start, which open() sets on the server.
  ASSERT_TRUE(images->isChecked());
  tapAndPush(screen, names);  // names off while pictures are on: allowed
  EXPECT_FALSE(names->isChecked());
  tapAndPush(screen, images);  // pictures off: names come back on
  EXPECT_FALSE(images->isChecked());
  EXPECT_TRUE(names->isChecked());
  EXPECT_EQ(prefs().getBool("pos_show_product_names_" + demo), std::optional<bool>(true));
  tap(names);  // refused: nothing stored, nothing pushed
  processEvents();
  // No progress display means that no push was begun.
  EXPECT_EQ(screen->progress(), nullptr);
  EXPECT_TRUE(names->isChecked());
  EXPECT_EQ(prefs().getBool("pos_show_product_names_" + demo), std::optional<bool>(true));
  EXPECT_EQ(serverConfig().value("pos_show_product_names").toBool(), true);
}

// Goes through the three kinds of choice in turn: the default sound, an uploaded file, and a
// built-in one. After each step the card's name, the stored keys and the selector's rows must
// agree.
TEST_F(PosOptionsOnServer, AlertSoundsUploadClearAndChoose) {
  // Files and global keys left by earlier runs would change the sound the page starts with, so
  // they go before open().
  QDir(PosOptionsSettingsScreenState::soundsFolder()).removeRecursively();
  prefs().removeMany({"global_notification_sound_path", "last_selected_notification_sound"});
  PosOptionsSettingsScreen* screen = open();
  PosOptionsSettingsScreenState* s = screen->state();
  auto* name = child<QLabel>(screen, "alerts_current_name");
  EXPECT_EQ(name->text(), "Level Up");
  EXPECT_EQ(child<qv::ClampedText>(screen, "alerts_sound_subtitle")->text(), "เปิดเสียงและเลือกเสียงด้านล่าง");
  EXPECT_EQ(child<qv::SoundButton>(screen, "alerts_current_play")->symbol(), qv::SoundButton::Symbol::Play);

  tap(child<QWidget>(screen, "alerts_change_sound"));
  // The selector is looked up among the visible widgets by its name, not as a child of the page.
  auto* selector = static_cast<qv::SoundSelector*>(visible("sound_selector"));
  ASSERT_NE(selector, nullptr);
  waitUntilShown(selector);
  EXPECT_EQ(selector->rowOf("level-up-07.mp3")->property("selected").toBool(), true) << "the default row";
  grab(window.get(), "pos_options_sound_selector");

  // Alarm.WAV through the real file dialog.
  QTemporaryDir dir;
  // The extension is in capitals on purpose: the stored copy below must end in .wav.
  const QString picked = dir.filePath("Alarm.WAV");
  {
    QFile f(picked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 404 bytes, of which only the first four look like a WAV file. The test follows the copying
    // and does not need playable sound.
    f.write(QByteArray("RIFF") + QByteArray(400, 'x'));
  }
  qvfileselector::setDialogObserverForTesting([picked](QFileDialog* fd) {
    // The zero timer puts the choice off until the dialog's event loop runs, so the dialog is not
    // closed before it has opened.
    QTimer::singleShot(0, fd, [fd, picked] {
      // done() closes the dialog but reports no file, so the selection is announced by hand first.
      emit fd->filesSelected({picked});
      // QFileDialog declares done() protected; through QDialog it is public, and the virtual call
      // still reaches the dialog's own version.
      static_cast<QDialog*>(fd)->done(QDialog::Accepted);
    });
  });
  tap(child<QWidget>(selector, "sound_selector_upload"));
  // The copy is named after the store, not after the picked file, so Alarm.WAV becomes order_ with
  // the store id and .wav.
  const QString stored = QDir(PosOptionsSettingsScreenState::soundsFolder()).filePath("order_" + demo + ".wav");
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(stored); })) << stored.toStdString();
  EXPECT_TRUE(waitUntil([&] { return toastText() == PosOptionsSettingsScreenState::kSoundStoredMessage; }));
  // An upload is written to three keys: the store's own, the global one and the last choice. They
  // must hold the same path, or the alert could fall back to a different sound than the card
  // shows.
  for (const QString& key : {"notification_sound_path_" + demo, QString("global_notification_sound_path"),
                             QString("last_selected_notification_sound")})
    EXPECT_EQ(prefs().getString(key), stored) << key.toStdString();
  EXPECT_EQ(name->text(), PosOptionsSettingsScreenState::kUploadedSoundName);
  processEvents();
  // The upload row is looked up only after the events have run, so the selector has had its chance
  // to add it.
  QWidget* uploadRow = child<QWidget>(selector, "sound_row_upload");
  ASSERT_NE(uploadRow, nullptr);
  QStringList texts;
  for (QLabel* l : uploadRow->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(qv::SoundSelector::kUploadPrefix + PosOptionsSettingsScreenState::kUploadedSoundName));
  EXPECT_EQ(s->payload().notificationSound, "level_up.caf") << "an upload is pushed as the default cloud name";

  // Clearing it: the card and the alert's fallbacks agree again.
  tap(child<QWidget>(uploadRow, "sound_row_clear"));
  processEvents();
  EXPECT_EQ(name->text(), "Level Up");
  // The three keys are removed, not set to an empty text, so the default applies again.
  EXPECT_FALSE(prefs().value("notification_sound_path_" + demo).isValid());
  EXPECT_FALSE(prefs().value("global_notification_sound_path").isValid());
  EXPECT_FALSE(prefs().value("last_selected_notification_sound").isValid());
  EXPECT_TRUE(QFile::exists(stored)) << "the file stays";

  // A built-in row: chosen, stored, pushed under its cloud name.
  tapAndPush(screen, selector->rowOf("notification-piano.mp3"));
  // A built-in sound is stored by its asset name, without a folder. The server gets a different
  // name for the same sound, piano.caf.
  EXPECT_EQ(prefs().getString("notification_sound_path_" + demo), "notification-piano.mp3");
  EXPECT_EQ(prefs().getString("global_notification_sound_path"), "notification-piano.mp3");
  EXPECT_EQ(serverConfig().value("notification_sound").toString(), "piano.caf");
  EXPECT_EQ(name->text(), "Piano");
  EXPECT_TRUE(selector->rowOf("notification-piano.mp3")->property("selected").toBool());
  // The selector names each sound as the card does (the main one marked).
  for (const auto& sound : PosOptionsSettingsScreenState::builtinSounds()) {
    QStringList rowTexts;
    for (QLabel* l : selector->rowOf(sound.asset)->findChildren<QLabel*>()) rowTexts << l->text();
    const QString shown = PosOptionsSettingsScreenState::readableSoundName(sound.asset, std::nullopt);
    // Only the default sound carries the extra mark; the other rows must show exactly the card's
    // name.
    const QString expected =
        sound.asset == PosOptionsSettingsScreenState::kDefaultSound ? shown + QStringLiteral(" (เสียงหลัก)") : shown;
    EXPECT_TRUE(rowTexts.contains(expected)) << sound.asset.toStdString() << ": " << rowTexts.join("|").toStdString();
  }
  // The readable name drops the prefix, the word sound, the number and the extension.
  EXPECT_EQ(PosOptionsSettingsScreenState::readableSoundName(QString("notification-bell-sound-1.mp3"), std::nullopt),
            "Bell");
}

// On the platform this test runs on, the request cannot succeed, so the message that device
// notifications are not enabled is the expected end.
TEST_F(PosOptionsOnServer, DeviceNotificationsEndWithTheWarningHere) {
  PosOptionsSettingsScreen* screen = open();
  tap(child<QWidget>(screen, "alerts_enable_device"));
  EXPECT_TRUE(waitUntil([&] { return toastText() == PosOptionsSettingsScreenState::kDeviceNotEnabledMessage; }, 15000));
}

TEST_F(PosOptionsOnServer, PicturesOfThePage) {
  PosOptionsSettingsScreen* screen = open();
  grab(window.get(), "pos_options_wide");
  // Takes the content widget itself, so the picture also holds the parts of the page that are
  // scrolled out of the window.
  grab(child<QWidget>(screen, "pos_options_content"), "pos_options_whole_page_wide");
  window->resize(420, 860);
  // The navigator is resized by hand along with the window, so the page is really laid out at a
  // width of 420 before the picture is taken.
  nav->setGeometry(window->rect());
  settle();
  grab(child<QWidget>(screen, "pos_options_content"), "pos_options_whole_page_narrow");
}
