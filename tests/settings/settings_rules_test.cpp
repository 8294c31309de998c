// The rules of the POS options, alert sounds and theme pages that take no
// screen: readable sound names, the theme picture link rule, the grid's
// columns, the scanner toast wording; and the two answers a scripted server
// gives that the local one never does (an apply answered 500 with success
// true, an upload answered 200 without a picture name).
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "settings/pos_options_settings_screen_state.h"
#include "settings/scanner_settings_screen_state.h"
#include "settings/store_settings_screen_state.h"
#include "settings/theme_selection_screen_state.h"
#include "settings_fixture.h"

using namespace qvtest;
using qv::PosOptionsSettingsScreenState;
using qv::ScannerInputMode;
using qv::ScannerSettingsScreenState;
using qv::ShopTheme;
using qv::StoreSettingsScreenState;
using qv::ThemeSelectionScreenState;

// The stored name matters in the "web_loaded" cases, the ones that pass it. Names over 15
// characters keep their first 12 and gain three dots: "An Extremely Long Sound Name" becomes "An
// Extremely...", while "Fifteen Chars!!", at exactly 15, stays whole.
TEST(SoundNames, ReadableNameOfEachKindOfChoice) {
  struct Case {
    std::optional<QString> choice;
    std::optional<QString> stored;
    QString shown;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Level Up"},
      {"level-up-07.mp3", std::nullopt, "Level Up"},
      {"notification-piano.mp3", std::nullopt, "Piano"},
      {"notify-6.mp3", std::nullopt, "Notify"},
      {"ringtone.mp3", std::nullopt, "Ringtone"},
      {"notification-bell-sound-1.mp3", std::nullopt, "Bell"},
      {"notification-alt.mp3", std::nullopt, "Velmora"},
      {"new-notification-066.mp3", std::nullopt, "Tonevale 066"},
      {"new-notification-062.mp3", std::nullopt, "Tonevale 062"},
      // An uploaded file of this program, whatever the case of its extension.
      {"/home/u/Documents/notification_sounds/order_S.WAV", std::nullopt,
       PosOptionsSettingsScreenState::kUploadedSoundName},
      {"C:\\sounds\\order_S.mp3", std::nullopt, PosOptionsSettingsScreenState::kUploadedSoundName},
      {"/x/My Own Sound.mp3", std::nullopt, "My Own Sound"},
      {"/x/An Extremely Long Sound Name.ogg", std::nullopt, "An Extremely..."},
      // "web_loaded": the stored name without its extension, shortened past 15.
      {"web_loaded", "Twenty-Five Characters!!!.mp3", "Twenty-Five ..."},
      {"web_loaded", "Fifteen Chars!!.m4a", "Fifteen Chars!!"},
      {"web_loaded", std::nullopt, PosOptionsSettingsScreenState::kUploadedSoundName},
      // A stored name that is not one of the ten is shown as a file name.
      {"notification.mp3", std::nullopt, "notification"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PosOptionsSettingsScreenState::readableSoundName(c.choice, c.stored), c.shown)
        << c.choice.value_or("(none)").toStdString();
  EXPECT_EQ(PosOptionsSettingsScreenState::builtinSounds().size(), 10);
  EXPECT_EQ(PosOptionsSettingsScreenState::builtinSounds().first().asset, PosOptionsSettingsScreenState::kDefaultSound);
}

// The host decides the link: one equal to the domain is replaced by the image base, another host
// is left untouched, and a bare name gets the themes/ folder unless it already has it. Only
// strings are compared, so nothing needs to answer at the base.
TEST(ThemeRules, PictureLinkRule) {
  const QString base = "https://127.0.0.1:9/images";
  const QString domain = "backend.example.test";
  struct Case {
    QString imageUrl;
    QString link;
  };
  const Case cases[] = {
      // On the hosted backend, with http and a folder: the last segment under themes/.
      {"http://backend.example.test/storage/v1/object/public/images/themes/a.png", base + "/themes/a.png"},
      {"https://cdn.other.test/pics/b.png", "https://cdn.other.test/pics/b.png"},
      {"themes/c.png", base + "/themes/c.png"},
      {"c.png", base + "/themes/c.png"},
      // The placeholder lies on the image host, not an outside service.
      {"", base + "/300x600?text=No+Image"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ThemeSelectionScreenState::pictureLink(c.imageUrl, base, domain), c.link) << c.imageUrl.toStdString();
}

TEST(ThemeRules, GridColumnsByWidth) {
  struct Case {
    double width;
    int columns, hSpacing, vSpacing;
  };
  // The widths sit in pairs on both sides of each step (429 and 430, 679 and 680, 979 and 980), so
  // a bound that moves by one, or a "<" turned into "<=", fails here.
  const Case cases[] = {{429, 3, 10, 10}, {430, 4, 16, 12}, {679, 4, 16, 12},
                        {680, 5, 16, 12}, {979, 5, 16, 12}, {980, 6, 16, 12}};
  for (const Case& c : cases) {
    const qv::ThemeGrid g = ThemeSelectionScreenState::gridFor(c.width);
    EXPECT_EQ(g.columns, c.columns) << c.width;
    EXPECT_EQ(g.horizontalSpacing, c.hSpacing) << c.width;
    EXPECT_EQ(g.verticalSpacing, c.vSpacing) << c.width;
  }
  const qv::ThemeGrid g = ThemeSelectionScreenState::gridFor(980);
  // Six columns have five gaps of 16: 980 - 40 - 80 leaves 860, about 143.33 for each card. The
  // height is that width divided by 0.48, about 298.61, plus a fixed 46, so about 344.61.
  EXPECT_DOUBLE_EQ(g.cardWidth(980), (980 - 40 - 5 * 16) / 6.0);
  EXPECT_DOUBLE_EQ(g.cardHeight(980), (980 - 40 - 5 * 16) / 6.0 / 0.48 + 46);
}

// A choice needs an id, a slug and a mode; each of the last three refusals empties one of them.
// The state is given only its current mode, so the theme in use is recognised from its record and
// not from its id.
TEST(ThemeRules, WhichThemesCanBeChosen) {
  ThemeSelectionScreenState s;
  s.close();
  s.currentMode = "standard";
  const auto theme = [](QString id, QString slug, QString mode) {
    ShopTheme t;
    t.id = id;
    t.hasRecord = true;
    t.record = {{"slug", slug}, {"theme_mode", mode}};
    return t;
  };
  EXPECT_TRUE(s.canChoose(theme("t2", "latte", "latte")));
  EXPECT_FALSE(s.canChoose(theme("t1", "standard", "standard"))) << "the one in use";
  EXPECT_FALSE(s.canChoose(theme("", "latte", "latte")));
  EXPECT_FALSE(s.canChoose(theme("t2", "", "latte")));
  EXPECT_FALSE(s.canChoose(theme("t2", "latte", "")));
  // Without a record there is no name to show, so the fallback text appears.
  ShopTheme bare;
  bare.id = "t9";
  EXPECT_EQ(bare.displayName(), "UNKNOWN THEME");
}

// The flag selects between "synced across devices" and "saved on this device". The literal text is
// pinned here, since a test that compares a toast with modeSavedMessage() itself would not notice
// a change of wording.
TEST(ScannerRules, ModeToastWording) {
  EXPECT_EQ(ScannerSettingsScreenState::modeSavedMessage(ScannerInputMode::hidKeyboard, true),
            "บันทึก Keyboard HID Mode และซิงค์ข้ามเครื่องแล้ว");
  EXPECT_EQ(ScannerSettingsScreenState::modeSavedMessage(ScannerInputMode::bleDirect, false),
            "บันทึก BLE Direct Mode ลงเครื่องแล้ว (ใช้งานแบบออฟไลน์ได้)");
}

// Signs in for "b1", the store that the apply request must name in its header.
class ScriptedAnswers : public settingstest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    signIn(tokenExpiringIn(3600), "b1");
  }
};

// An apply answered with an error status is a failure even when its body
// says success; the theme in use stays.
TEST_F(ScriptedAnswers, ThemeApplyNeedsASuccessStatusAndSuccessTrue) {
  struct Case {
    int status;
    QJsonObject body;
    bool applied;
    QString toast;
  };
  // The last two cases also tell the toasts apart: an "error" text in the body is shown as it is,
  // and without one the general "Apply theme failed" stands in.
  const Case cases[] = {
      {200, {{"success", true}}, true, ThemeSelectionScreenState::kAppliedMessage},
      {500, {{"success", true}}, false, ThemeSelectionScreenState::kErrorPrefix + "Exception: Apply theme failed"},
      {200,
       {{"success", false}, {"error", "busy"}},
       false,
       ThemeSelectionScreenState::kErrorPrefix + "Exception: busy"},
  };
  for (const Case& c : cases) {
    // The case is captured by value because the fixture's server keeps the handler and outlives
    // this test's local array.
    server.on("/api/themes/apply", [c](const SeenRequest&) { return ScriptedReply::json(c.status, c.body); });
    // A new state for each case starts again in "standard"; reusing one would leave "latte" from
    // the first case and hide a wrong change in the failing ones.
    ThemeSelectionScreenState s;
    // Set by hand, as no themes are loaded here that could grant it.
    s.canApply = true;
    QSignalSpy toasts(&s, &ThemeSelectionScreenState::toastRequested);
    ShopTheme t;
    t.id = "t2";
    t.hasRecord = true;
    t.record = {{"slug", "latte"}, {"theme_mode", "latte"}};
    await(s.applyTheme(t));
    EXPECT_EQ(s.currentMode, c.applied ? "latte" : "standard") << c.status;
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.at(0).at(0).toString(), c.toast);
    // Requests pile up over the cases, so the last one belongs to this case.
    const SeenRequest sent = server.requests("/api/themes/apply").last();
    EXPECT_EQ(sent.headers.value("x-brand-id"), "b1") << "the apply names the current store";
    EXPECT_EQ(sent.json().value("themeMode").toString(), "latte");
  }
}

TEST_F(ScriptedAnswers, AnUploadAnsweredWithoutAPictureNameFailsTheSaveAndKeepsTheLogo) {
  // Both addresses answer 200 with success true, so the missing picture name is the one thing left
  // that can make the save fail.
  server.on("/api/upload", [](const SeenRequest&) { return ScriptedReply::json(200, {{"success", true}}); });
  server.on("/api/settings", [](const SeenRequest&) { return ScriptedReply::json(200, {{"success", true}}); });
  StoreSettingsScreenState s("b1");
  s.isOwner = true;
  s.name = "ร้าน";
  // A real picture is encoded in memory, so the picked logo is valid PNG data and the failure
  // cannot be blamed on the file.
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  s.setPickedLogo(png);
  QSignalSpy toasts(&s, &StoreSettingsScreenState::toastRequested);
  const bool saved = await(s.saveSettings());
  EXPECT_FALSE(saved);
  ASSERT_EQ(toasts.size(), 1);
  EXPECT_EQ(toasts.at(0).at(0).toString(), StoreSettingsScreenState::kSaveFailedMessage);
  EXPECT_TRUE(s.pickedLogo.has_value()) << "the picked logo stays for the next try";
  // The upload goes first and its failure ends the save, so no settings request may have been
  // made.
  EXPECT_TRUE(server.requests("/api/settings").isEmpty()) << "the details are not sent under the old link";
  // The state must still count as changed, or the user could leave the page and lose the picked
  // logo unasked.
  EXPECT_TRUE(s.hasUnsavedChanges());
}
