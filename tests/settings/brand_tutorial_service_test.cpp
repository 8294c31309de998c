// The per-store tutorial flags: which configuration value counts, and that a
// flag once true never goes back.
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "settings/brand_tutorial_service.h"
#include "settings_fixture.h"

using qv::BrandTutorialService;

namespace {

// These tests follow a flag from the server's configuration into a preference, one per module and
// store. syncFromServerConfig writes it, isCompleted answers from it or from the cached record,
// and flag() looks at the raw preference between the two.
class TutorialTest : public settingstest::SettingsTest {
 protected:
  static QVariantMap config(const char* json) { return QJsonDocument::fromJson(json).object().toVariantMap(); }
  // nullopt means no flag was written, which the tests keep apart from a stored false.
  static std::optional<bool> flag(const char* module, const QString& brand = "t1") {
    return prefs().getBool(BrandTutorialService::preferenceKey(module, brand));
  }
  // Removes the cached records as well, because isCompleted falls back on them when a flag is
  // missing.
  void clearFlags() {
    for (const QString& k : prefs().keys())
      if (k.startsWith("brand_tutorial_") || k.startsWith("cached_brand_settings_")) prefs().remove(k);
  }
};

// A boolean under the direct key decides, even when it is false and the progress map says true. A
// direct value of another type is passed over and progress is read instead.
TEST_F(TutorialTest, WhichConfigurationValueCounts) {
  const struct {
    const char* name;
    const char* config;
    // The sync writes only a true. A false in the configuration therefore leaves nullopt here, not
    // a stored false.
    std::optional<bool> pos, menu, theme;  // flags written
  } cases[] = {
      {.name = "direct key and progress",
       .config = R"({"tutorial_pos":true,"tutorial_progress":{"menu":true,"theme":false}})",
       .pos = true,
       .menu = true,
       .theme = std::nullopt},
      {.name = "the direct key beats progress",
       .config = R"({"tutorial_theme":false,"tutorial_progress":{"theme":true}})",
       .pos = std::nullopt,
       .menu = std::nullopt,
       .theme = std::nullopt},
      {.name = "text true is ignored",
       .config = R"({"tutorial_menu":"true"})",
       .pos = std::nullopt,
       .menu = std::nullopt,
       .theme = std::nullopt},
      {.name = "the number 1 is ignored",
       .config = R"({"tutorial_menu":1})",
       .pos = std::nullopt,
       .menu = std::nullopt,
       .theme = std::nullopt},
      {.name = "text beside progress: progress decides",
       .config = R"({"tutorial_menu":"true","tutorial_progress":{"menu":true}})",
       .pos = std::nullopt,
       .menu = true,
       .theme = std::nullopt},
      {.name = "progress not a map",
       .config = R"({"tutorial_progress":"pos"})",
       .pos = std::nullopt,
       .menu = std::nullopt,
       .theme = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed before every row: a true stays once set, so the menu flag of the first row would
    // spoil the later ones.
    clearFlags();
    qvtest::await(BrandTutorialService::syncFromServerConfig(config(c.config), "t1"));
    EXPECT_EQ(flag("pos"), c.pos);
    EXPECT_EQ(flag("menu"), c.menu);
    EXPECT_EQ(flag("theme"), c.theme);
  }
  // The extraction itself does tell false from absent. It is the sync that writes nothing for
  // either.
  EXPECT_EQ(BrandTutorialService::extractModuleStatus(config(R"({"tutorial_theme":false})"), "theme"), false);
  EXPECT_EQ(BrandTutorialService::extractModuleStatus(config("{}"), "theme"), std::nullopt);
}

TEST_F(TutorialTest, AnExistingTrueNeverGoesBackToFalse) {
  clearFlags();
  qvtest::await(BrandTutorialService::syncFromServerConfig(config(R"({"tutorial_theme":true})"), "t1"));
  qvtest::await(BrandTutorialService::syncFromServerConfig(config(R"({"tutorial_theme":false})"), "t1"));
  EXPECT_EQ(flag("theme"), true);
  // Now the cached record says false as well. The stored true is read first, so the record must
  // not win.
  cache("t1", QByteArray(R"({"config":{"tutorial_theme":false}})"));
  EXPECT_TRUE(qvtest::await(BrandTutorialService::isCompleted("t1")));
  EXPECT_EQ(flag("theme"), true);
}

// The steps build on each other: nothing known, then a false from the record, then a true from a
// sync.
TEST_F(TutorialTest, ThemeDoneComesFromTheFlagThenTheCachedRecord) {
  clearFlags();
  // No flag, no record: false, nothing written.
  EXPECT_FALSE(qvtest::await(BrandTutorialService::isCompleted("t1")));
  EXPECT_EQ(flag("theme"), std::nullopt);
  // The record says false: written and answered; a later true sets it.
  cache("t1", QByteArray(R"({"config":{"tutorial_progress":{"theme":false}}})"));
  EXPECT_FALSE(qvtest::await(BrandTutorialService::isCompleted("t1")));
  // Unlike the sync, isCompleted stores the false it finds in the record. That false is not final:
  // the sync below replaces it with true.
  EXPECT_EQ(flag("theme"), false);
  qvtest::await(BrandTutorialService::syncFromServerConfig(config(R"({"tutorial_theme":true})"), "t1"));
  EXPECT_TRUE(qvtest::await(BrandTutorialService::isCompleted("t1")));
  // An unreadable record or a flag of another type answers false.
  clearFlags();
  cache("t1", QByteArray("{oops"));
  EXPECT_FALSE(qvtest::await(BrandTutorialService::isCompleted("t1")));
  // The flag now exists, but as text. It must not be read as a boolean true.
  prefs().setString(BrandTutorialService::preferenceKey("theme", "t1"), "true");
  EXPECT_FALSE(qvtest::await(BrandTutorialService::isCompleted("t1")));
}

TEST_F(TutorialTest, ABlankStoreIdMeansTheSignedInStore) {
  clearFlags();
  // None stored: nothing happens.
  qvtest::await(BrandTutorialService::syncFromServerConfig(config(R"({"tutorial_pos":true})"), "  "));
  // Looks at the flags of any store, since a blank id could also have been written under an empty
  // suffix.
  for (const QString& k : prefs().keys()) EXPECT_FALSE(k.startsWith("brand_tutorial_")) << k.toStdString();
  EXPECT_FALSE(qvtest::await(BrandTutorialService::isCompleted(" ")));
  // With a session for t2, the same blank id now resolves to that store.
  signIn(tokenExpiringIn(3600), "t2");
  qvtest::await(BrandTutorialService::syncFromServerConfig(config(R"({"tutorial_pos":true})"), "  "));
  EXPECT_EQ(flag("pos", "t2"), true);
  // An absent map does nothing.
  qvtest::await(BrandTutorialService::syncFromServerConfig(std::nullopt, "t2"));
  EXPECT_EQ(flag("menu", "t2"), std::nullopt);
}

}  // namespace
