/*
 * Raises order alerts on a fake clock and checks what each one leaves behind: the banner on an
 * overlay, the commands to the sound player and the calls on the speech channel. The fixture
 * empties the stores, installs the overlay host on a widget of known size and records sound and
 * speech. An alert shows its banner at once but speaks only after a pause, so a test has to move
 * the clock before it awaits the task. The last tests cover device registration, a cloud platform
 * that fails to start, and background messages filtered by shop.
 */
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include "alert_fakes.h"
#include "alerts/app_notification_service.h"
#include "alerts/order_alert_banner.h"
#include "support/fake_time_source.h"
#include "ui/overlay_host.h"
#include "support/test_support.h"

using qv::AppNotificationService;
using qv::OrderAlertBanner;
using qv::OrderAlertSnackBar;
using qv::PreferenceStore;
using qv::ui::Glyph;
using qv::ui::OverlayHost;

namespace {

// Runs the deletions that hiding schedules.
void flush() {
  // processEvents() leaves deferred deletions pending, so they are sent explicitly afterwards.
  // Without that, a QPointer to a hidden banner would still be set when a test checks it.
  qvtest::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each test gets new recorders and a new clock, since gtest builds the fixture anew. Preferences
// and the secure store outlive it, so SetUp empties them.
class OrderAlerts : public ::testing::Test {
 protected:
  void SetUp() override {
    OrderAlertBanner::subscribe();
    // Must come before freshStores(), which sends deleteAll to the channel this plug-in serves.
    alerts::useSecureStoragePlugin();
    alerts::freshStores();
    AppNotificationService::resetForTest();
    // The banner test works out its horizontal position from this width of 900.
    layer.resize(900, 640);
    layer.show();
    OverlayHost::setGlobal(OverlayHost::install(&layer));
  }
  // Runs before the members are destroyed, so the global host is cleared while the widget it was
  // installed on still exists.
  void TearDown() override {
    AppNotificationService::resetForTest();
    OverlayHost::setGlobal(nullptr);
  }
  static void pref(const QString& key, const QVariant& value) {
    // A failed ASSERT only leaves this helper; the test is marked as failed but goes on.
    ASSERT_TRUE(PreferenceStore::instance().setValue(key, value));
  }

  // Raises one alert and lets its 700 ms pause pass on the fake clock.
  void alert(const QString& title, const QString& type, std::optional<QString> orderId = std::nullopt,
             std::optional<QString> brand = std::nullopt) {
    // Title and body are passed in that order; the banner shows them the other way round, with the
    // body as its title.
    auto task = AppNotificationService::showLocalOrderAlert(title, "🔔 ออเดอร์ใหม่เข้ามาแล้ว!", type, brand, orderId);
    // Gives the task its turn to reach the pause before the clock moves. The clock stands still on
    // its own, so awaiting the task without the advance would not end.
    qvtest::processEvents();
    clock.advance(700);
    qvtest::await(std::move(task));
    qvtest::processEvents();
  }
  // Counts opens since the start of the test; clearing player.commands does not reset it, because
  // it reads the device log.
  int soundsOpened() const { return player.log->of("open").size(); }
  // Clearing tts.calls starts this list afresh, which the tests use between steps.
  QStringList spoken() const {
    QStringList out;
    for (const auto& c : tts.named("speak")) out << c.args.value("text").toString();
    return out;
  }

  // Declared before the scope that refers to it, and so destroyed after it. The widget, declared
  // last, goes first, while the clock and the recorders are still in place.
  qvtest::FakeTimeSource clock;
  qvtest::FakeTimeScope scope{clock};
  alerts::PlayerScope player;
  alerts::ChannelRecorder tts{"quorvane/tts"};
  QWidget layer;
};

TEST_F(OrderAlerts, SameOrderIdWithin30SecondsAlertsOnce) {
  alert("โต๊ะ 1", "NEW_ORDER", " id ");
  clock.advance(10'000);
  // The id was " id " the first time, so a repeat is recognised without regard to surrounding
  // spaces.
  alert("โต๊ะ 1", "NEW_ORDER", "id");
  EXPECT_EQ(soundsOpened(), 1);
  EXPECT_EQ(spoken().size(), 1);
  clock.advance(20'300);  // 31 s after the first
  // alert() itself moves the clock by 700 ms, so the three are raised at 0, 10.7 and 31.7 s. The
  // last comes only 21 s after the suppressed one and still sounds: a suppressed repeat does not
  // extend the 30 seconds.
  alert("โต๊ะ 1", "NEW_ORDER", "id");
  EXPECT_EQ(soundsOpened(), 2);
  EXPECT_EQ(spoken().size(), 2);
  // Without an order id every alert is raised.
  for (int i = 0; i < 3; ++i) alert("โต๊ะ 2", "NEW_ORDER");
  // Same title each time and no id: 2 so far plus 3 more.
  EXPECT_EQ(soundsOpened(), 5);
  EXPECT_EQ(spoken().size(), 5);
}

TEST_F(OrderAlerts, SilentTypesShowNothingOtherTypesTheBannerOnly) {
  for (const char* type : {"ORDER_PAID", "SILENT_UPDATE", "ORDER_CANCELLED", "TABLE_UPDATE"}) {
    alert("โต๊ะ 3", type, "o1");
    EXPECT_EQ(AppNotificationService::currentBanner(), nullptr) << type;
    EXPECT_EQ(OrderAlertBanner::current(), nullptr) << type;
  }
  // Checked after all the silent types, so a sound from any one of them would show.
  EXPECT_TRUE(player.commands.isEmpty());
  EXPECT_TRUE(tts.calls.empty());

  // Neither silent nor a new order: the banner appears, but the player and the speech channel are
  // left alone.
  alert("โต๊ะ 3", "STAFF_CALL");
  auto* banner = OrderAlertBanner::current();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->accent(), QColor::fromRgba(0xFF6366F1));
  EXPECT_EQ(banner->icon(), Glyph::ActiveBell);
  EXPECT_EQ(banner->title(), "🔔 ออเดอร์ใหม่เข้ามาแล้ว!");  // the body
  // The alert's title, here the table, ends up in the second line.
  EXPECT_EQ(banner->subtitle(), "โต๊ะ 3");
  EXPECT_TRUE(player.commands.isEmpty());
  EXPECT_TRUE(tts.calls.empty());
}

TEST_F(OrderAlerts, SwitchesTurnSoundAndVoiceOffPerShop) {
  // The shop's id is the suffix of the key, so this turns sound off for b1 alone.
  pref("notification_sound_enabled_b1", false);
  // Raised without the alert() helper, which would move the clock past the pause; here the banner
  // is checked before it and the speech on both sides of its end.
  auto task = AppNotificationService::showLocalOrderAlert("โต๊ะ 5", "x", "NEW_ORDER", QString("b1"));
  qvtest::processEvents();
  ASSERT_NE(AppNotificationService::currentBanner(), nullptr);
  EXPECT_EQ(AppNotificationService::currentBanner()->accent(), QColor::fromRgba(0xFF10B981));
  clock.advance(699);
  EXPECT_TRUE(spoken().isEmpty());
  clock.advance(1);
  qvtest::await(std::move(task));
  qvtest::processEvents();
  EXPECT_EQ(spoken(), QStringList{"มีออเดอร์ใหม่ โต๊ะ 5"});
  // The recorder stamps calls with the fake clock, so a difference of 0 means the sentence went
  // out exactly when the 700 ms were over.
  EXPECT_EQ(tts.named("speak")[0].atMs - clock.nowMs(), 0);
  EXPECT_EQ(tts.named("speak")[0].args.value("language"), "th-TH");
  EXPECT_DOUBLE_EQ(tts.named("speak")[0].args.value("rate").toDouble(), 0.45);
  EXPECT_TRUE(player.commands.isEmpty());

  pref("notification_voice_enabled_b1", false);
  // Removes the first banner, so the check below can only find one raised by the next alert.
  AppNotificationService::hideTopNotification();
  tts.calls.clear();
  alert("โต๊ะ 6", "NEW_ORDER", std::nullopt, QString("b1"));
  EXPECT_NE(AppNotificationService::currentBanner(), nullptr);
  // With the voice off not even a "stop" is sent to the speech channel.
  EXPECT_TRUE(tts.calls.empty());
  EXPECT_TRUE(player.commands.isEmpty());

  // The current shop, when none is given: the session's store id from the
  // secure store, and before it the start-up preference.
  qvtest::await(qv::StorageService::saveBrandId("b1"));
  alert("โต๊ะ 7", "NEW_ORDER");
  EXPECT_TRUE(tts.calls.empty());
  EXPECT_TRUE(player.commands.isEmpty());
  // The session still says b1, but the preference wins. Nothing is stored for b2, and sound and
  // voice are on by default.
  pref("startup_brand_id", "b2");
  alert("โต๊ะ 8", "NEW_ORDER");
  EXPECT_EQ(spoken(), QStringList{"มีออเดอร์ใหม่ โต๊ะ 8"});
  // The first sound opened in this whole test; everything before it was for b1.
  EXPECT_EQ(soundsOpened(), 1);
  pref("startup_brand_id", "b1");
  tts.calls.clear();
  alert("โต๊ะ 9", "NEW_ORDER");
  EXPECT_TRUE(tts.calls.empty());
}

TEST_F(OrderAlerts, TitlesAreCleanedBeforeTheyAreSpoken) {
  struct Spoken {
    const char* title;
    const char* said;
  };
  // Parts in brackets and # tags are dropped and runs of spaces become one. "#A1" has nothing left
  // after that and gets the same fallback wording as an empty title.
  const Spoken cases[] = {
      {.title = "โต๊ะ 5 (VIP) #A12", .said = "มีออเดอร์ใหม่ โต๊ะ 5"},
      {.title = "#A1", .said = "มีออเดอร์ใหม่ หน้าร้าน"},
      {.title = "  โต๊ะ   (a) 9  (b)  ", .said = "มีออเดอร์ใหม่ โต๊ะ 9"},
      {.title = "Walk-in", .said = "มีออเดอร์ใหม่ Walk-in"},
      {.title = "", .said = "มีออเดอร์ใหม่ หน้าร้าน"},
  };
  for (const auto& [title, said] : cases) EXPECT_EQ(AppNotificationService::spokenText(title), said) << title;
  alert("โต๊ะ 5 (VIP) #A12", "NEW_ORDER");
  alert("#A1", "NEW_ORDER");
  EXPECT_EQ(spoken(), (QStringList{"มีออเดอร์ใหม่ โต๊ะ 5", "มีออเดอร์ใหม่ หน้าร้าน"}));
  // Each sentence stops the one before.
  ASSERT_GE(tts.calls.size(), 4u);
  // A sentence is sent as a stop followed by a speak, so the last call but one is the stop that
  // belongs to the second sentence.
  EXPECT_EQ(tts.calls[tts.calls.size() - 2].method, "stop");
}

// Each step adds a preference without removing the earlier ones, so the test also fixes the
// precedence: the shop's own sound over the global path, that over the last selected sound, and
// that over the default.
TEST_F(OrderAlerts, SoundChoiceChainAssetsFilesAndUploads) {
  // Nothing chosen: the default sound from the application's own sounds.
  alert("โต๊ะ 1", "NEW_ORDER");
  ASSERT_EQ(soundsOpened(), 1);
  EXPECT_TRUE(player.log->of("open").last().endsWith("/quorvane_level-up-07.mp3"));

  pref("last_selected_notification_sound", "ringtone.mp3");
  alert("โต๊ะ 1", "NEW_ORDER");
  EXPECT_TRUE(player.log->of("open").last().endsWith("/quorvane_ringtone.mp3"));

  // A path with forward slashes is played as a file, written with backslashes.
  pref("global_notification_sound_path", "/srv/sounds/shop.mp3");
  alert("โต๊ะ 1", "NEW_ORDER");
  // Only the command text has backslashes; the device is still asked for the path with forward
  // slashes, as the next check shows.
  EXPECT_TRUE(player.commands.contains("open \"\\srv\\sounds\\shop.mp3\" type mpegvideo alias pos_alert"));
  // Entries start with the device's number, and the count of devices created is the number of the
  // newest one.
  EXPECT_EQ(player.log->of("open").last(), QString::number(player.log->created) + ":open /srv/sounds/shop.mp3");

  // The shop's upload, written to the cache folder.
  pref("notification_sound_path_b9", "web_loaded");
  pref("notification_sound_base64_b9", QByteArray("ID3-fake-bytes").toBase64());
  alert("โต๊ะ 1", "NEW_ORDER", std::nullopt, QString("b9"));
  // Each play decodes into a file of its own in the cache folder.
  const auto playedFile = [&] {
    const QString opened = player.log->of("open").last();
    // Turns an entry such as "3:open /a/b.mp3" into "/a/b.mp3" by skipping the 5 characters of
    // "open ".
    return opened.mid(opened.indexOf("open ") + 5);
  };
  const QString custom = playedFile();
  EXPECT_TRUE(custom.startsWith(qv::WindowsAudioPlayer::cacheFolder() + "/quorvane_custom_")) << custom.toStdString();
  EXPECT_TRUE(custom.endsWith(".mp3"));
  {
    QFile f(custom);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "ID3-fake-bytes");
  }
  alert("โต๊ะ 1", "NEW_ORDER", std::nullopt, QString("b9"));
  // Same shop and same bytes, yet a new file name, and the previous file is removed.
  EXPECT_NE(playedFile(), custom);
  EXPECT_FALSE(QFile::exists(custom)) << "the one before goes";

  // "web_loaded" without an upload plays nothing.
  const int before = soundsOpened();
  // The global path and the last selected sound are still stored, so this also shows that a marker
  // without its bytes does not fall back to them.
  pref("notification_sound_path_b8", "web_loaded");
  alert("โต๊ะ 1", "NEW_ORDER", std::nullopt, QString("b8"));
  EXPECT_EQ(soundsOpened(), before);
}

TEST_F(OrderAlerts, BannerSlidesInAndANewOneReplacesItAndRestartsItsLife) {
  AppNotificationService::showTopNotification(QColor::fromRgba(0xFF10B981), Glyph::Restaurant, "โต๊ะ 12",
                                              "🔔 ออเดอร์ใหม่เข้ามาแล้ว!");
  QPointer<OrderAlertBanner> first = OrderAlertBanner::current();
  ASSERT_TRUE(first);
  // The place the banner comes to rest, available before it has moved.
  const QRect rest = first->restingGeometry();
  EXPECT_EQ(rest.top(), 64);
  EXPECT_EQ(rest.width(), 560);
  // (900 - 560) / 2 = 170, which centres it in the layer.
  EXPECT_EQ(rest.left(), (900 - 560) / 2);
  EXPECT_DOUBLE_EQ(first->entrance(), 0.0);
  // Half of the 260 ms entrance.
  clock.advance(130);
  EXPECT_GT(first->entrance(), 0.5);  // ease-out: more than half way at half time
  EXPECT_LT(first->entrance(), 1.0);
  clock.advance(130);
  EXPECT_DOUBLE_EQ(first->entrance(), 1.0);
  qvtest::processEvents();
  const QImage shot = layer.grab().toImage();
  qvtest::grab(&layer, "order_alert_banner");
  // 20 pixels in from the right edge, on the banner's plain background.
  EXPECT_EQ(shot.pixelColor(rest.right() - 20, rest.center().y()), QColor(Qt::white));
  const QColor tile = shot.pixelColor(rest.left() + 16, rest.center().y());
  EXPECT_GT(tile.green(), tile.red());  // green tint of the icon tile

  // The first banner is now 3260 ms old and would have 740 ms left of a 4000 ms life.
  clock.advance(3000);
  AppNotificationService::showTopNotification(QColor::fromRgba(0xFF10B981), Glyph::Restaurant, "โต๊ะ 13",
                                              "🔔 ออเดอร์ใหม่เข้ามาแล้ว!");
  // The replaced banner is deleted later, not on the spot, so the QPointer clears only after this.
  flush();
  EXPECT_FALSE(first);
  QPointer<OrderAlertBanner> second = OrderAlertBanner::current();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->subtitle(), "โต๊ะ 13");
  // Well beyond the 740 ms the first one had left, so the second has its full 4000 ms, ending with
  // the single millisecond added below.
  clock.advance(3999);
  EXPECT_TRUE(second);
  EXPECT_EQ(OrderAlertBanner::current(), second.data());
  clock.advance(1);
  flush();
  EXPECT_FALSE(second);
  EXPECT_EQ(OrderAlertBanner::current(), nullptr);
  EXPECT_EQ(AppNotificationService::currentBanner(), nullptr);
}

TEST_F(OrderAlerts, TapHidesTheBannerAndNoOverlayStillPlaysSoundAndVoice) {
  AppNotificationService::showTopNotification(Qt::green, Glyph::ActiveBell, "s", "t");
  QPointer<OrderAlertBanner> b = OrderAlertBanner::current();
  ASSERT_TRUE(b);
  // Emits the signal directly, so the test covers what follows a tap, not the hit area.
  emit b->tapped();
  flush();
  EXPECT_FALSE(b);
  EXPECT_EQ(AppNotificationService::currentBanner(), nullptr);

  OverlayHost::setGlobal(nullptr);  // and no root keys: nowhere to show a banner
  alert("โต๊ะ 4", "NEW_ORDER");
  EXPECT_EQ(OrderAlertBanner::current(), nullptr);
  EXPECT_EQ(soundsOpened(), 1);
  EXPECT_EQ(spoken().size(), 1);
}

TEST_F(OrderAlerts, FullTestShowsSnackBarBannerSoundAndSpeaksAfter800Ms) {
  // Switched off for the very shop made current on the next line, so the sound below can only come
  // from ignoring the switch.
  pref("notification_sound_enabled_b1", false);  // previews ignore the switches
  pref("startup_brand_id", "b1");
  auto task = AppNotificationService::previewNotification();
  qvtest::processEvents();
  ASSERT_NE(OrderAlertSnackBar::current(), nullptr);
  ASSERT_NE(OrderAlertBanner::current(), nullptr);
  EXPECT_EQ(OrderAlertBanner::current()->title(), "ทดสอบการแจ้งเตือน");
  // The sound starts before the clock has moved; only the speech waits.
  EXPECT_EQ(soundsOpened(), 1);
  // A preview pauses for 800 ms, not the 700 ms of an order alert, so the alert() helper would not
  // fit here.
  clock.advance(799);
  EXPECT_TRUE(spoken().isEmpty());
  clock.advance(1);
  qvtest::await(std::move(task));
  qvtest::processEvents();
  EXPECT_EQ(spoken(), QStringList{"ทดสอบการแจ้งเตือน ระบบ Zarvo POS พร้อมใช้งาน มีออเดอร์ใหม่เข้ามา"});
  qvtest::grab(&layer, "order_alert_full_test");
  clock.advance(7000);
  flush();
  EXPECT_EQ(OrderAlertSnackBar::current(), nullptr);
  EXPECT_EQ(AppNotificationService::currentSnackBar(), nullptr);

  AppNotificationService::stopNotificationSound();
  // An empty alias means that no sound is left open in the command interpreter.
  EXPECT_TRUE(qv::MultimediaCommands::instance().openAlias().isEmpty());
}

// Stop ends the alert sound and then stops the service's platform audio
// player, which is created at its first use.
TEST_F(OrderAlerts, StopEndsTheAlertSoundAndStopsThePlatformPlayer) {
  // Put in place before the first stop, since that is when the service creates its player; the
  // recorder answers the create with "p1".
  alerts::ChannelRecorder audio{"quorvane/audio"};
  alert("โต๊ะ 1", "NEW_ORDER");
  // Makes sure something is open, or the empty alias after the stop would prove nothing.
  ASSERT_FALSE(qv::MultimediaCommands::instance().openAlias().isEmpty());
  // Drops the commands that started the sound, leaving just the two sent by the stop.
  player.commands.clear();
  AppNotificationService::stopNotificationSound();
  // The calls for the platform player are asynchronous and need the event loop to go out.
  qvtest::processEvents();
  EXPECT_EQ(player.commands, (QStringList{"stop pos_alert", "close pos_alert"}));
  EXPECT_TRUE(qv::MultimediaCommands::instance().openAlias().isEmpty());
  ASSERT_EQ(audio.named("create").size(), 1u);
  ASSERT_EQ(audio.named("stop").size(), 1u);
  EXPECT_EQ(audio.named("stop")[0].args.value("player_id").toString(), "p1");
  EXPECT_EQ(AppNotificationService::audioPlayerId(), "p1");
  // Later stops stop the same player.
  AppNotificationService::stopNotificationSound();
  qvtest::processEvents();
  EXPECT_EQ(audio.named("create").size(), 1u);
  ASSERT_EQ(audio.named("stop").size(), 2u);
  EXPECT_EQ(audio.named("stop")[1].args.value("player_id").toString(), "p1");
}

TEST_F(OrderAlerts, DeviceRegistrationFailsWithoutATokenAndUploadsOneWhenGiven) {
  alerts::ChannelRecorder core{"quorvane/cloud_core"};
  auto task = AppNotificationService::enableForCurrentDevice();
  // Several short steps instead of one long advance: a wait that begins only after the previous
  // one has ended still gets its time.
  for (int i = 0; i < 5; ++i) {
    qvtest::processEvents();
    clock.advance(1000);
  }
  // Having no token is an ordinary false for the caller, unlike the cloud errors in the next test.
  EXPECT_FALSE(qvtest::await(std::move(task)));
  EXPECT_FALSE(core.named("initializeCore").empty());

  // A token without a signed-in session is not uploaded (no access token).
  AppNotificationService::hooks().pushToken = []() -> QCoro::Task<std::pair<QString, QString>> {
    co_return std::pair<QString, QString>{QString("push-token-1"), QString()};
  };
  // True although nothing is uploaded: with a token at hand, the missing session does not make the
  // call fail.
  EXPECT_TRUE(qvtest::await(AppNotificationService::enableForCurrentDevice()));
}

// A cloud platform whose core or default app cannot be started is an error
// the caller sees (it once was a plain false, like a missing token), and the
// registration stops there.
TEST_F(OrderAlerts, ACloudPlatformThatCannotStartReachesTheCallerAsAnError) {
  // The outcome is compared as a prefix, so an error may carry further detail after the common
  // text.
  struct Case {
    const char* what;
    bool coreFails, appFails;
    QString outcome;
  };
  const Case cases[] = {
      {"the core", true, false, "error: Cloud platform initialisation failed"},
      {"the default app", false, true, "error: Cloud platform initialisation failed"},
      {"neither", false, false, "registered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int tokensAsked = 0;
    AppNotificationService::hooks().pushToken = [&tokensAsked]() -> QCoro::Task<std::pair<QString, QString>> {
      ++tokensAsked;
      co_return std::pair<QString, QString>{QString("push-token-1"), QString()};
    };
    quorvane::Messenger::instance().setMethodHandler(
        "quorvane/cloud_core", [&c](const QString& m, const QVariant&, std::shared_ptr<quorvane::MethodResult> r) {
          // The first call must be able to fail on its own. With the core up it answers with an
          // empty list of apps, and any other method is taken as the start of the default app.
          if (m == "initializeCore" && c.coreFails) return r->error("unavailable", "no core here");
          if (m == "initializeCore") return r->success(QVariantList{});
          if (c.appFails) return r->error("unavailable", "no app here");
          r->success(QVariantMap{{"name", "[DEFAULT]"}});
        });
    // Turns the exception that comes out of the awaited task into text, so all three cases can be
    // compared in the same way.
    auto attempt = []() -> QCoro::Task<QString> {
      try {
        auto enabling = AppNotificationService::enableForCurrentDevice();
        co_return (co_await std::move(enabling)) ? QString("registered") : QString("not registered");
      } catch (const qv::CloudPlatformError& e) {
        co_return "error: " + QString::fromUtf8(e.what());
      }
    };
    const QString outcome = qvtest::await(attempt());
    EXPECT_TRUE(outcome.startsWith(c.outcome)) << outcome.toStdString();
    // Zero in both failing cases shows that registration ends before it asks for a token, not
    // merely that it reports an error in the end.
    EXPECT_EQ(tokensAsked, c.outcome == "registered" ? 1 : 0);
  }
  quorvane::Messenger::instance().setMethodHandler("quorvane/cloud_core", nullptr);
}

TEST_F(OrderAlerts, BackgroundMessagesOfAnotherShopAreIgnored) {
  QList<QVariantMap> inbox;
  auto& h = AppNotificationService::hooks();
  h.backgroundInbox = [&](const QVariantMap& m) { inbox << m; };
  // The stored shop that the messages below are measured against.
  qvtest::await(qv::StorageService::saveBrandId("b1"));
  // Names another shop under "brandId", so it must not reach the inbox.
  qvtest::await(qv::backgroundMessageHandler({{"data", QVariantMap{{"brandId", " b2 "}}}}));
  EXPECT_TRUE(inbox.isEmpty());
  qvtest::await(qv::backgroundMessageHandler({{"data", QVariantMap{{"brand_id", "b1"}}}}));
  // A message that names no shop is let through, so the inbox ends up with two.
  qvtest::await(qv::backgroundMessageHandler({{"data", QVariantMap{}}}));
  EXPECT_EQ(inbox.size(), 2);
}

}  // namespace
