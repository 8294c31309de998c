// The first-store set-up's rules: the menu items as they are sent, the
// category names, the picture links and which path a screen takes.
#include <QJsonArray>
#include <gtest/gtest.h>

#include "onboarding/initial_store_setup_state.h"

using namespace qv::onboarding;

namespace {

// Calls the set-up's rule functions directly, with no window and no server, and compares what they
// return with written cases. Items go through setup::menuItem together with a category list,
// pictures through setup::imageLink, and newOwnerPath is asked again after each change to one
// SetupInputs. The tests share no objects; the one thing outside them is the environment variable
// that holds the image host, which the link test sets and removes.
TEST(SetupMenuItem, ItemsAreShapedAsSent) {
  // One id is text and the other a number, so the row with category_id "7" proves that ids are
  // compared as text. The spaces around ข้าว must be gone from the names that are sent.
  const QList<QVariantMap> categories{{{"id", "c1"}, {"name", " ข้าว "}}, {{"id", 7}, {"name", "เส้น"}}};
  const QVariantList options{QVariantMap{{"name", "ความเผ็ด"}}};
  struct Row {
    const char* what;
    QVariantMap item;
    QVariantMap expected;  // only the keys compared
  } rows[] = {
      {"no name", {{"price", 50}}, {{"name", "เมนูอาหาร"}, {"price", 50.0}, {"cost_price", 0.0}}},
      {"empty name stays empty", {{"name", ""}}, {{"name", ""}}},
      {"trimmed name, prices as reals",
       {{"name", " ข้าวผัด "}, {"price", "45.5"}, {"price_special", 55}},
       {{"name", "ข้าวผัด"}, {"price", 45.5}, {"price_special", 55.0}, {"price_jumbo", QVariant()}}},
      {"typed category wins over the id",
       {{"category_id", "c1"}, {"category_name", "ของหวาน"}},
       {{"category_name", "ของหวาน"}, {"category", "ของหวาน"}, {"category_id", QVariant()}}},
      {"category from the list", {{"category_id", "c1"}}, {{"category_name", "ข้าว"}, {"category", "ข้าว"}}},
      {"numeric id matches as text", {{"category_id", "7"}}, {{"category_name", "เส้น"}}},
      {"unknown id gives no name", {{"category_id", "zz"}}, {{"category_name", ""}, {"category", ""}}},
      {"category text when no category_name", {{"category", "ชา"}}, {{"category_name", "ชา"}}},
      {"picture name in both keys",
       {{"image_name", "uploads/a.jpg"}},
       {{"image_url", "uploads/a.jpg"}, {"image_name", "uploads/a.jpg"}}},
      {"no picture", {{"image_name", QVariant()}}, {{"image_url", ""}, {"image_name", ""}}},
      {"options kept", {{"options", options}}, {{"options", options}}},
      {"no options is null", {}, {{"options", QVariant()}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const QVariantMap sent = setup::menuItem(r.item, categories);
    // An empty item must also give eleven keys. QVariantMap::value() returns an invalid QVariant
    // for a missing key too, so a row that expects null could not notice a lost key without this
    // count.
    EXPECT_EQ(sent.keys().size(), 11);
    for (auto it = r.expected.begin(); it != r.expected.end(); ++it)
      EXPECT_EQ(sent.value(it.key()), it.value()) << it.key().toStdString();
  }
}

TEST(SetupImageLink, PathsGoOnTheImageHostAndLinksStay) {
  // The base ends in a slash and one path starts with two, yet the expected link has a single
  // slash where they meet.
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images/");
  const struct {
    QVariant given;
    const char* link;
  } rows[] = {
      {QVariant(), ""},
      {QString(), ""},
      {QStringLiteral("  "), ""},
      {QStringLiteral("null"), ""},
      {QStringLiteral("menu/a.jpg"), "https://127.0.0.1:9/images/menu/a.jpg"},
      {QStringLiteral("//menu/a.jpg"), "https://127.0.0.1:9/images/menu/a.jpg"},
      {QStringLiteral(" https://127.0.0.1:9/x.png "), "https://127.0.0.1:9/x.png"},
      {QStringLiteral("http://127.0.0.1:9/x.png"), "http://127.0.0.1:9/x.png"},
  };
  for (const auto& r : rows) EXPECT_EQ(setup::imageLink(r.given), QString::fromUtf8(r.link)) << r.link;
  qunsetenv("QV_IMAGE_HOST_BASE");
}

TEST(SetupPath, ANewOwnerNeedsAUserAndAShopName) {
  SetupInputs in;
  EXPECT_FALSE(setup::newOwnerPath(in));
  in.userId = "u1";
  EXPECT_FALSE(setup::newOwnerPath(in));
  // A name of spaces counts as no name, just as the empty user id does further down.
  in.shopName = "  ";
  EXPECT_FALSE(setup::newOwnerPath(in));
  in.shopName = "ร้าน";
  EXPECT_TRUE(setup::newOwnerPath(in));
  in.userId = "";
  EXPECT_FALSE(setup::newOwnerPath(in));
  // Counts are brought into range, not refused: 0 becomes 1 and 501 becomes kMaxSetupTables.
  EXPECT_EQ(setup::boundedTables(0), 1);
  EXPECT_EQ(setup::boundedTables(501), kMaxSetupTables);
  EXPECT_EQ(setupDoneText(6, 2), QStringLiteral("🎉 ตั้งค่าร้านค้าสำเร็จ! สร้าง 6 โต๊ะ และ 2 เมนูเรียบร้อย"));
}

}  // namespace
