// Version rule, version keys, the status service and the status gate.
#include <QPushButton>
#include <QSignalSpy>

#include "shell/app_status_gate.h"
#include "shell/main.h"
#include "ui/app_toast.h"
#include "shell/widgets/maintenance_screen.h"
#include "shell/widgets/update_screen.h"
#include "shell_fixture.h"

using namespace qv;
using shelltest::ShellTest;

// Each row is compared with the running build, and the first and fifth rows place that build at
// 2.2.25: 2.2.26 asks for an update, 2.2.25 does not. The build number after "+" does not count,
// so 2.2.25+99 is no newer, while a "-beta" ending does not stop 2.2.26 from being newer. A
// lower-case "v" is accepted, but "V9.0.0" and "abc" never force an update.
TEST(VersionRule, AgainstOwnVersion) {
  struct Case {
    const char* target;
    bool update;
  };
  const Case cases[] = {{.target = "2.2.26", .update = true},  {.target = "2.3", .update = true},
                        {.target = "v3", .update = true},      {.target = "2.2.26-beta", .update = true},
                        {.target = "2.2.25", .update = false}, {.target = "2.2.25+99", .update = false},
                        {.target = "2.2.24", .update = false}, {.target = "1.9.9", .update = false},
                        {.target = "V9.0.0", .update = false}, {.target = "abc", .update = false}};
  for (const Case& c : cases)
    EXPECT_EQ(SystemStatusService::requiresUpdate(QString::fromUtf8(c.target)), c.update) << c.target;
}

TEST(VersionRule, PartsAndFormatError) {
  // Three numeric parts come back whatever the input held: "+15" is dropped, surrounding blanks
  // and a lower-case "v" are stripped, and a missing third part becomes 0.
  EXPECT_EQ(SystemStatusService::versionParts("2.3.0+15"), (std::array<qint64, 3>{2, 3, 0}));
  EXPECT_EQ(SystemStatusService::versionParts(" v2.3 "), (std::array<qint64, 3>{2, 3, 0}));
  // Twenty digits do not fit in a qint64, so that part falls to 0 while the part after it is still
  // read: {0, 1, 0}.
  EXPECT_EQ(SystemStatusService::versionParts("99999999999999999999.1"), (std::array<qint64, 3>{0, 1, 0}));
  // A capital "V" is not stripped, so parsing throws. The table above shows requiresUpdate
  // answering false for such a target instead of passing the exception on.
  EXPECT_THROW(SystemStatusService::versionParts("V1"), std::invalid_argument);
}

TEST(VersionKeys, TargetAndUrl) {
  // A windows_min_version that is present but empty still wins over latest_version and yields
  // 2.2.25, which does not ask this build to update. Only a missing or null key, as in the next
  // two checks, falls through to latest_version, and the value is trimmed.
  EXPECT_EQ(SystemStatusService::resolveTargetMinVersion({{"windows_min_version", ""}, {"latest_version", "9.0.0"}}),
            "2.2.25");
  EXPECT_EQ(SystemStatusService::resolveTargetMinVersion({{"latest_version", "9.0.0"}}), "9.0.0");
  EXPECT_EQ(SystemStatusService::resolveTargetMinVersion(
                {{"windows_min_version", QVariant::fromValue(nullptr)}, {"latest_version", " 9.1 "}}),
            "9.1");
  // The link follows another rule than the version: a blank windows_update_url does fall through
  // to update_url. Whichever is taken is trimmed.
  EXPECT_EQ(SystemStatusService::resolveUpdateUrl({{"windows_update_url", "   "}, {"update_url", "  https://u/x  "}}),
            "https://u/x");
  EXPECT_EQ(
      SystemStatusService::resolveUpdateUrl({{"windows_update_url", " https://w/ "}, {"update_url", "https://u"}}),
      "https://w/");

  // The service is one shared instance, so the case resets it before and after. Otherwise the
  // 9.0.0 target would still be set for whichever test runs next.
  SystemStatusService& s = SystemStatusService::instance();
  s.resetForTests();
  s.applySettings({{"windows_min_version", ""}, {"latest_version", "9.0.0"}});
  EXPECT_FALSE(s.status().requiresUpdate);
  s.applySettings({{"latest_version", "9.0.0"}});
  EXPECT_TRUE(s.status().requiresUpdate);
  s.resetForTests();
}

TEST(VersionKeys, MaintenanceMessages) {
  SystemStatusService& s = SystemStatusService::instance();
  s.resetForTests();
  // The mode may come as a bool or as the exact text "true"; "TRUE" further down does not switch
  // it on. With no maintenance_message key the status carries the default text.
  s.applySettings({{"maintenance_mode", "true"}});
  EXPECT_TRUE(s.status().maintenance);
  EXPECT_EQ(s.status().maintenanceMessage, defaultMaintenanceMessage());
  // An empty message is kept as empty in the status, unlike a missing one. The screen is what
  // replaces it with the default when it shows the text, so both layers are checked.
  s.applySettings({{"maintenance_mode", true}, {"maintenance_message", ""}});
  EXPECT_TRUE(s.status().maintenance);
  EXPECT_EQ(s.status().maintenanceMessage, "");
  MaintenanceScreen screen(s.status().maintenanceMessage);
  EXPECT_EQ(screen.shownMessage(), defaultMaintenanceMessage());
  s.applySettings({{"maintenance_mode", "TRUE"}});
  EXPECT_FALSE(s.status().maintenance);
  s.resetForTests();
}

TEST(UpdateUrl, OnlyAbsoluteHttpLinks) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {{.url = "https://127.0.0.1/dl", .ok = true},
                        {.url = "http://127.0.0.1/dl", .ok = true},
                        {.url = "file:///etc/passwd", .ok = false},
                        {.url = "javascript:alert(1)", .ok = false},
                        {.url = "/relative/path", .ok = false},
                        {.url = "", .ok = false},
                        {.url = "https://", .ok = false},
                        {.url = "ftp://127.0.0.1/x", .ok = false}};
  for (const Case& c : cases) EXPECT_EQ(SystemStatusService::isOpenableUpdateUrl(c.url), c.ok) << c.url;
}

TEST_F(ShellTest, SameSettingsNotifyOnce) {
  SystemStatusService& s = SystemStatusService::instance();
  // The signal is counted, not the calls: the second identical map changes nothing and must stay
  // silent, so the count is 1 after two calls and 2 once latest_version differs.
  QSignalSpy spy(&s, &SystemStatusService::changed);
  const QVariantMap settings{{"latest_version", "3.0.0"}, {"update_url", "https://127.0.0.1/x"}};
  s.applySettings(settings);
  s.applySettings(settings);
  EXPECT_EQ(spy.count(), 1);
  s.applySettings({{"latest_version", "3.0.1"}});
  EXPECT_EQ(spy.count(), 2);
}

TEST_F(ShellTest, PostponedVersionShowsAgainForNewTargetAndForcedCannotBePostponed) {
  SystemStatusService& s = SystemStatusService::instance();
  // The gate follows the service without being told: each applySettings below is checked at once
  // through currentKey, with no waiting in between.
  AppStatusGate gate;
  EXPECT_EQ(gate.currentKey(), "startup_gate");
  s.applySettings({{"latest_version", "3.0.0"}});
  ASSERT_EQ(gate.currentKey(), "update_screen");
  auto* update = dynamic_cast<UpdateScreen*>(gate.currentView());
  ASSERT_NE(update, nullptr);
  ASSERT_NE(update->laterButton(), nullptr);
  // Postponing remembers the version, not just the click. The gate then holds 3.0.0 as dismissed,
  // so a changed link for 3.0.0 stays hidden while 3.1.0 brings the screen back.
  update->laterButton()->click();
  EXPECT_EQ(gate.currentKey(), "startup_gate");
  EXPECT_EQ(gate.dismissedVersion().value_or(""), "3.0.0");
  // The same target again stays postponed; a new target shows the notice.
  s.applySettings({{"latest_version", "3.0.0"}, {"update_url", "https://127.0.0.1/n"}});
  EXPECT_EQ(gate.currentKey(), "startup_gate");
  s.applySettings({{"latest_version", "3.1.0"}});
  EXPECT_EQ(gate.currentKey(), "update_screen");
  // Forced: the postponed target shows again and has no "later".
  s.applySettings({{"latest_version", "3.0.0"}, {"force_update", true}});
  ASSERT_EQ(gate.currentKey(), "update_screen");
  // A forced update has no "later" button at all, so the accessor returns null instead of a
  // disabled button.
  EXPECT_EQ(dynamic_cast<UpdateScreen*>(gate.currentView())->laterButton(), nullptr);
  qvtest::grab(&gate, "shell_update_screen_forced");
}

TEST_F(ShellTest, MaintenanceScreenAndRecheck) {
  server.setJson("/api/app-version",
                 shelltest::versionAnswer({{"maintenance_mode", true}, {"maintenance_message", "ปิดปรับปรุงถึง 18:00"}}));
  AppStatusGate gate;
  gate.resize(900, 640);
  // Waiting for the refresh makes the answer arrive before the key is read. The hit count of 1
  // below also shows that building and showing the gate sends no request of its own.
  qvtest::await(SystemStatusService::instance().refresh());
  ASSERT_EQ(gate.currentKey(), "maintenance_screen");
  auto* screen = dynamic_cast<MaintenanceScreen*>(gate.currentView());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->shownMessage(), "ปิดปรับปรุงถึง 18:00");
  gate.show();
  qvtest::processEvents();
  qvtest::grab(&gate, "shell_maintenance_screen");
  EXPECT_EQ(server.hits("/api/app-version"), 1);

  // The server opens again; "ตรวจสอบอีกครั้ง" asks once more and the gate leaves.
  server.setJson("/api/app-version", shelltest::versionAnswer({{"maintenance_mode", false}}));
  EXPECT_EQ(screen->retryButton()->text().contains("ตรวจสอบอีกครั้ง"), true);
  // The click starts a request whose answer comes later, so the key is polled. Two hits in total
  // mean that one click asked the server exactly once.
  screen->retryButton()->click();
  ASSERT_TRUE(qvtest::waitUntil([&] { return gate.currentKey() == "startup_gate"; }));
  EXPECT_EQ(server.hits("/api/app-version"), 2);
}

TEST_F(ShellTest, FailedRefreshKeepsStatus) {
  SystemStatusService& s = SystemStatusService::instance();
  // Maintenance is switched on first so that a lost status would be visible. Then come two bad
  // answers: a 200 whose body is not JSON, and valid JSON whose settings is a text instead of an
  // object. Neither may clear the status.
  s.applySettings({{"maintenance_mode", true}});
  server.set("/api/app-version", {200, "not json", false});
  qvtest::await(s.refresh());
  EXPECT_TRUE(s.status().maintenance);
  server.setJson("/api/app-version", {{"success", true}, {"settings", "text"}});
  qvtest::await(s.refresh());
  EXPECT_TRUE(s.status().maintenance);
}

// Once the entry's error hooks are in, the debug line of a toast that no
// window can show goes through the error logger's redaction.
TEST_F(ShellTest, ErrorHooksKeepTokensOutOfTheToastsDebugLine) {
  qv::installErrorHooks();
  // The token must vanish while the words before it stay, so the line still tells which request
  // failed.
  const QString line = AppToast::logText(QStringLiteral("401 for Authorization: Bearer abc.def-123"));
  EXPECT_FALSE(line.contains(QStringLiteral("abc.def-123"))) << line.toStdString();
  EXPECT_TRUE(line.startsWith(QStringLiteral("401 for Authorization: Bearer "))) << line.toStdString();
}
