// The onboarding wizard: its template sources and their shaping, the link
// rule, the selection rules of its pages, the fallback to the hosted tables
// and a new store set up through the route by its name.
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "onboarding/onboarding_templates.h"
#include "onboarding/onboarding_wizard_state.h"
#include "onboarding/widgets/onboarding_wizard_screen.h"
#include "pos/pos_screen.h"
#include "session/storage_service.h"
#include "shell/quorvane_app.h"
#include "support/app_against_server.h"
#include "support/test_support.h"
#include "ui/app_toast.h"
#include "ui/cors_safe_network_image.h"
#include "ui/cross_fade.h"
#include "ui/navigator.h"

using namespace qvtest;
using namespace qv::onboarding;

namespace {

// Tests the wizard in three layers. Hand-made TemplateAnswer values, built by this helper from a
// status and a body, go through the shaping functions for the primary and the hosted sources; a
// fixed set of types, products and banners exercises the selection rules on the state object; and
// the last two tests run the wizard in the app against the local server. In those, the wizard is
// opened by its route name and its loading awaited before a control is touched. Two environment
// variables, the image host and the anonymous key, are shared by the whole process, so they are
// put back after use.
TemplateAnswer answer(int status, const QByteArray& body) { return {status, body, {}}; }

TEST(TemplateSources, ThePrimaryAnswerIsUsedOnlyWhenItHoldsStoreTypes) {
  const QByteArray good = R"({"success":true,"store_types":[{"id":1,"name":"คาเฟ่"}],"products":[],"banners":null})";
  EXPECT_TRUE(shapePrimaryTemplates(answer(200, good)).has_value());
  // Each row breaks one condition of a usable answer: at least one store type, success as a JSON
  // true and not the text "true", status 200, a body that parses, and store types that are
  // objects. The good answer above shows that empty products and null banners do not matter.
  const struct {
    const char* what;
    TemplateAnswer a;
  } unusable[] = {
      {"empty store types", answer(200, R"({"success":true,"store_types":[],"products":[{"id":1}]})")},
      {"success false", answer(200, R"({"success":false,"store_types":[{"id":1}]})")},
      {"success as text", answer(200, R"({"success":"true","store_types":[{"id":1}]})")},
      {"status 500", answer(500, good)},
      {"no answer", answer(0, {})},
      {"not JSON", answer(200, "<html>")},
      {"rows not objects", answer(200, R"({"success":true,"store_types":[1,2]})")},
  };
  for (const auto& u : unusable) EXPECT_FALSE(shapePrimaryTemplates(u.a).has_value()) << u.what;
}

TEST(TemplateSources, HostedRowsAreShapedAndThePhotoLibraryBecomesAStoreType) {
  const TemplateAnswer types = answer(200, R"([{"id":1,"name":"คาเฟ่"}])");
  const TemplateAnswer products = answer(200, R"([{"id":5,"store_type_id":1,"name":"ลาเต้"}])");
  const TemplateAnswer categories = answer(200, R"([{"id":3,"name":"ข้าว"},{"id":4}])");
  const TemplateAnswer photos = answer(200, R"([
      {"name":"ไม่มีรหัส","price":80,"categoriesphotoadmin":{"name":"ฝัง"}},
      {"name":"ไม่มีรหัสอีก","category_id":3,"categoriesphotoadmin":null},
      {"id":7,"category_id":9},
      {"id":8},
      {"id":"x","name":"หยุดที่นี่"},
      {"id":9,"name":"ไม่ถึง"}])");
  const TemplateLists l = shapeHostedTemplates(types, products, answer(200, "null"), categories, photos);
  ASSERT_EQ(l.storeTypes.size(), 2);
  EXPECT_EQ(l.storeTypes[1].value("id").toLongLong(), kPhotoStoreTypeId);
  EXPECT_EQ(l.storeTypes[1].value("name").toString(), kOtherStoreTypeName);
  ASSERT_EQ(l.products.size(), 5);  // the row with a text id ends the photo rows
  const QVariantMap first = l.products[1], second = l.products[2], third = l.products[3], fourth = l.products[4];
  // A photo product's id is 90000 plus the row's own id, with 0 for a missing one. The first two
  // rows therefore share 90000, and the row with id 8 gets 90008.
  EXPECT_EQ(first.value("id").toLongLong(), 90000);
  EXPECT_EQ(second.value("id").toLongLong(), 90000);
  EXPECT_EQ(first.value("price").toDouble(), 80.0);
  // The cost is half the price: 80 gives 40, and a row without a price is taken as 50 and gives
  // 25.
  EXPECT_EQ(first.value("cost_price").toDouble(), 40.0);
  EXPECT_EQ(second.value("price").toDouble(), 50.0);
  EXPECT_EQ(second.value("cost_price").toDouble(), 25.0);
  EXPECT_EQ(first.value("category_name").toString(), "ฝัง");
  // This row's embedded category is null, so its category_id 3 is looked up in the categories,
  // where it is ข้าว.
  EXPECT_EQ(second.value("category_name").toString(), "ข้าว");
  EXPECT_EQ(third.value("category_name").toString(), kGeneralCategory);   // unknown category id
  EXPECT_EQ(fourth.value("category_name").toString(), kGeneralCategory);  // none at all
  EXPECT_EQ(third.value("name").toString(), kPhotoProductName);
  EXPECT_EQ(fourth.value("id").toLongLong(), 90008);
  // The banners' null is no banner of its own, then the photo library's.
  ASSERT_EQ(l.banners.size(), 1);
  EXPECT_EQ(l.banners[0].value("image_url").toString(), kPhotoBannerPath);

  // No photo pictures: nothing of the photo library.
  const TemplateLists none = shapeHostedTemplates(types, products, answer(200, "[]"), categories, answer(404, "[]"));
  EXPECT_EQ(none.storeTypes.size(), 1);
  EXPECT_EQ(none.products.size(), 1);
  EXPECT_TRUE(none.banners.isEmpty());
}

TEST(TemplateSources, FailedHostedReadsFailTheLoad) {
  const TemplateAnswer ok = answer(200, "[]");
  const QByteArray errorObject = R"({"code":"401","message":"Invalid API key"})";
  EXPECT_THROW(shapeHostedTemplates(ok, answer(401, errorObject), ok, ok, ok), std::runtime_error);
  // Status 200 is not enough: an object where a list is expected fails as well. The bare null
  // given for the banners in the test above was accepted.
  EXPECT_THROW(shapeHostedTemplates(ok, ok, answer(200, "{}"), ok, ok), std::runtime_error);
  try {
    shapeHostedTemplates(answer(401, errorObject), ok, ok, ok, ok);
    // Reached only when nothing was thrown; without it a missing exception would pass unnoticed.
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Exception: ") + kHostedUnreachable);
  }
}

TEST(TemplateLinks, PathsGoOnTheImageHostWithOneSlash) {
  // This base has no slash at its end, so the one before menu/a.jpg has to be added, while the two
  // of "//menu/a.jpg" shrink to one.
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/host");
  EXPECT_EQ(formatOnboardingImageUrl("   "), "");
  EXPECT_EQ(formatOnboardingImageUrl("//menu/a.jpg"), "https://127.0.0.1:9/host/menu/a.jpg");
  EXPECT_EQ(formatOnboardingImageUrl("menu/a.jpg"), "https://127.0.0.1:9/host/menu/a.jpg");
  EXPECT_EQ(formatOnboardingImageUrl(" https://127.0.0.1:9/x.jpg "), "https://127.0.0.1:9/x.jpg");
  EXPECT_EQ(formatOnboardingImageUrl("http://127.0.0.1:9/x.jpg"), "http://127.0.0.1:9/x.jpg");
  qunsetenv("QV_IMAGE_HOST_BASE");
  QImage icon;
  EXPECT_TRUE(icon.loadFromData(kOtherStoreTypeIconBytes(), "JPEG"));
  EXPECT_EQ(icon.size(), QSize(160, 160));
  // The name ร้านอื่นๆ is enough for the built-in icon, although the row brings an icon_url of its
  // own.
  EXPECT_TRUE(usesOtherIcon({{"id", 3}, {"name", "ร้านอื่นๆ"}, {"icon_url", "x.png"}}));
}

// A wizard state with two store types and their products.
struct WizardFixture {
  OnboardingWizardScreenState s;
  WizardFixture() {
    // The rows carry the edge cases of the tests below: prices as a number, null and text, a null
    // category (12) and a blank one (14), and a product without a store type (13), which no choice
    // of types selects. The banners belong to types 1 and 3, so type 2 has none.
    s.applyFetchedData(
        {{{"id", 1}, {"name", "คาเฟ่"}}, {{"id", 2}, {"name", "ก๋วยเตี๋ยว"}}},
        {{{"id", 10}, {"store_type_id", 1}, {"name", "ชาเขียว"}, {"category_name", "ชา"}, {"price", 45.5}},
         {{"id", 11}, {"store_type_id", 1}, {"name", "Latte"}, {"category_name", "กาแฟ"}, {"price", QVariant()}},
         {{"id", 12}, {"store_type_id", 2}, {"name", "เส้นเล็ก"}, {"category_name", QVariant()}, {"price", 50.0}},
         {{"id", 13}, {"store_type_id", QVariant()}, {"name", "ไร้ประเภท"}},
         {{"id", 14}, {"store_type_id", 2}, {"name", "เกาเหลา"}, {"category_name", " "}, {"price", "45.5"}}},
        {{{"store_type_id", 1}, {"image_url", "templates/b.jpg"}, {"title", "B"}},
         {{"store_type_id", 3}, {"image_url", "templates/a.jpg"}}});
  }
};

TEST(WizardSelection, TypesSelectTheirProductsAndResetTheLaterChoices) {
  WizardFixture f;
  auto& s = f.s;
  s.toggleStoreType(1);
  s.toggleStoreType(2);
  EXPECT_EQ(s.selectedProducts, (QSet<qint64>{10, 11, 12, 14}));
  // Product 10 is deselected, and a banner and a chip are chosen, so that dropping type 2 has
  // something to reset.
  s.toggleProduct(10);
  s.toggleBanner(s.banners[0]);
  s.setCategoryFilter("ชา");
  s.toggleStoreType(2);
  // A deselection among the kept ones is undone; the banners and the chip reset.
  EXPECT_EQ(s.selectedProducts, (QSet<qint64>{10, 11}));
  EXPECT_TRUE(s.selectedBanners.isEmpty());
  EXPECT_EQ(s.categoryFilter, kAllCategories);
  EXPECT_EQ(s.totalAvailableProductsCount(), 2);
}

TEST(WizardSelection, VisibleProductsCategoriesAndPrices) {
  WizardFixture f;
  auto& s = f.s;
  s.toggleStoreType(1);
  s.toggleStoreType(2);
  const QList<CategoryFilterEntry> chips = s.availableCategories();
  // The counts differ on purpose: the first chip covers four products, the others only three. The
  // null category of 12 becomes ทั่วไป, while the blank one of 14 gets no chip, so 14 is reachable
  // only through "all".
  EXPECT_EQ(chips, (QList<CategoryFilterEntry>{
                       {"all", "ทั้งหมด", 4}, {"ชา", "ชา", 1}, {"กาแฟ", "กาแฟ", 1}, {"ทั่วไป", "ทั่วไป", 1}}));
  // A name for some, a category for another.
  s.setSearch("  เส้น ");
  EXPECT_EQ(s.searchText, "เส้น");
  QStringList names;
  for (const QVariantMap& p : s.availableProducts()) names << p.value("name").toString();
  EXPECT_EQ(names, QStringList{"เส้นเล็ก"});
  // Latte is found by LAT, so the search ignores case.
  s.setSearch("LAT");
  ASSERT_EQ(s.availableProducts().size(), 1);
  s.setSearch("กาแฟ");
  ASSERT_EQ(s.availableProducts().size(), 1);
  // Only product 11 is visible and it is already selected, so the toggle clears it; products
  // hidden by the search keep their state.
  s.toggleAllVisible();
  EXPECT_FALSE(s.selectedProducts.contains(11));
  s.setSearch("ไม่มีเมนูนี้");
  EXPECT_TRUE(s.availableProducts().isEmpty());
  // With nothing visible the answer is false, so an empty list does not count as fully selected.
  EXPECT_FALSE(s.allVisibleSelected());
  s.setSearch("");
  s.setCategoryFilter("ทั่วไป");
  ASSERT_EQ(s.availableProducts().size(), 1);
  EXPECT_EQ(s.availableProducts()[0].value("id").toLongLong(), 12);

  // Text that reads as a number is formatted like one. Whole prices lose their decimals, others
  // get two, null shows as 0, and text that is no number is shown unchanged.
  EXPECT_EQ(templatePriceLabel(QString("45.5")), "฿45.50");
  EXPECT_EQ(templatePriceLabel(45.5), "฿45.50");
  EXPECT_EQ(templatePriceLabel(QVariant()), "฿0");
  EXPECT_EQ(templatePriceLabel(50.0), "฿50");
  EXPECT_EQ(templatePriceLabel(QString("ฟรี")), "฿ฟรี");
}

TEST(WizardSelection, BannersByEitherLinkAndTheTableCount) {
  qputenv("QV_IMAGE_HOST_BASE", "https://127.0.0.1:9/images");
  WizardFixture f;
  auto& s = f.s;
  s.toggleStoreType(2);
  // No banner of the selected type: all are offered.
  EXPECT_EQ(s.availableBanners().size(), 2);
  s.toggleStoreType(2);
  s.toggleStoreType(1);
  EXPECT_EQ(s.availableBanners().size(), 1);
  // The selection holds the full link while the banner row holds only its path. Both forms must
  // count as the same banner, so the toggle removes the entry instead of adding a second.
  s.selectedBanners = {formatOnboardingImageUrl("templates/b.jpg")};
  EXPECT_TRUE(s.bannerSelected(s.banners[0]));
  s.toggleBanner(s.banners[0]);
  EXPECT_TRUE(s.selectedBanners.isEmpty());
  s.toggleBanner(s.banners[1]);
  s.toggleBanner(s.banners[0]);
  EXPECT_EQ(s.selectedBanners, (QStringList{"templates/a.jpg", "templates/b.jpg"}));
  // The order of the taps is kept, and the first one picked is the single banner link.
  EXPECT_EQ(s.selectedBannerUrl(), "templates/a.jpg");
  qunsetenv("QV_IMAGE_HOST_BASE");

  s.setTableCount(1);
  s.stepTables(-1);
  EXPECT_EQ(s.tableCount, 1);
  s.typeTableCount("0");
  EXPECT_EQ(s.tableCount, 1);
  // The field keeps the typed 0 while the count in use is 1, so the text is not changed under the
  // user's hands at the low end.
  EXPECT_EQ(s.tableCountText, "0");
  s.typeTableCount("abc");
  EXPECT_EQ(s.tableCount, 1);
  s.typeTableCount("25");
  EXPECT_EQ(s.tableCount, 25);
  EXPECT_EQ(s.tableCountText, "25") << "as typed";
  // Past the most tables the field shows the count that is used.
  s.typeTableCount("900");
  EXPECT_EQ(s.tableCount, kWizardMaxTables);
  EXPECT_EQ(s.tableCountText, QString::number(kWizardMaxTables));
  // The completion request carries the banners in the order they were picked and the limited
  // count, not the 900 that was typed.
  const QVariantMap body = s.completionBody("b1");
  EXPECT_EQ(body.value("selectedBannerUrls").toStringList(), s.selectedBanners);
  EXPECT_EQ(body.value("tableCount").toInt(), kWizardMaxTables);
}

class WizardOnServer : public AppAgainstServerTest {
 protected:
  void SetUp() override {
    AppAgainstServerTest::SetUp();
    if (HasFatalFailure()) return;
    app = std::make_unique<qv::QuorvaneApp>();
    app->resize(1000, 760);
    app->show();
    qvtest::processEvents();
  }
  void TearDown() override {
    app.reset();
    qvtest::processEvents();
    // An ASSERT can leave the hosted-tables test while the wrong key is still set, so the right
    // one is put back here for the tests that follow.
    qputenv("QV_BACKEND_ANON_KEY", server->anonKey().toUtf8());
  }
  bool admin(const QStringList& args) const {
    QProcess p;
    // The server program is started a second time as a command on the running server's data
    // directory. It counts as done only if it ends within 30 seconds with exit code 0.
    p.start(QStringLiteral(QV_SERVER_PROGRAM), QStringList{"--data-dir", server->dataDir(), "admin"} + args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
  }
  OnboardingWizardScreen* openWizard() {
    app->navigator()->replaceAllNamed("/onboarding");
    OnboardingWizardScreen* w = nullptr;
    // The lambda assigns w while it polls, so w stays null if the wizard does not come up; callers
    // assert it before use.
    qvtest::waitUntil([&] { return (w = qobject_cast<OnboardingWizardScreen*>(app->navigator()->currentScreen())); });
    if (w) qvtest::waitUntil([&] { return !w->state().loading; }, 20000);
    qvtest::processEvents();
    return w;
  }
  void press(QWidget* root, const QString& name) {
    auto* b = root->findChild<QPushButton*>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    qvtest::processEvents();
  }
  void tap(QWidget* w) {
    // Cards are plain widgets and not buttons, so they are clicked at their centre instead of
    // being looked up as a QPushButton.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    qvtest::processEvents();
  }
  // The step as a picture should show it: its fade in over, the pictures it
  // shows loaded (or their fallbacks in place).
  static bool settled(OnboardingWizardScreen* w) {
    return qvtest::waitUntil(
        [w] {
          for (auto* fade : w->findChildren<qv::ui::CrossFade*>())
            if (fade->isRunning()) return false;
          for (auto* picture : w->findChildren<qv::ui::CorsSafeNetworkImage*>())
            if (picture->isVisible() && picture->state() == qv::ui::CorsSafeNetworkImage::State::Loading) return false;
          return true;
        },
        20000);
  }
  std::unique_ptr<qv::QuorvaneApp> app;
};

TEST_F(WizardOnServer, TheHostedTablesStandInWhenTheTemplatesAreDownAndAFailedLoadShowsItsBanner) {
  ASSERT_TRUE(admin({"templates-down", "on"}));
  OnboardingWizardScreen* w = openWizard();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->state().error.isEmpty()) << w->state().error.toStdString();
  // Six here against five after the reload at the end: the hosted way adds the photo library as
  // the last store type, which the primary answer does not have.
  ASSERT_EQ(w->state().storeTypes.size(), 6);
  EXPECT_EQ(w->state().storeTypes.last().value("id").toLongLong(), kPhotoStoreTypeId);
  EXPECT_NE(w->findChild<QLabel*>("wizard_other_icon"), nullptr);

  // A wrong anonymous key: the hosted reads are refused too.
  qputenv("QV_BACKEND_ANON_KEY", "not-the-key");
  w = openWizard();
  ASSERT_NE(w, nullptr);
  // The text is built in layers: the load's prefix, then the exception's own text, and the whole
  // passed through sanitizeMessage as the wizard shows it.
  EXPECT_EQ(w->state().error, AppToast::sanitizeMessage(kLoadFailedPrefix + "Exception: " + kHostedUnreachable));
  EXPECT_NE(w->findChild<QWidget*>("wizard_error_banner"), nullptr);
  EXPECT_NE(w->findChild<QWidget*>("wizard_empty_card"), nullptr);
  qvtest::grab(app.get(), "onboarding_wizard_failed_load");
  qputenv("QV_BACKEND_ANON_KEY", server->anonKey().toUtf8());
  // Both causes, the key and the templates, are lifted before the reload is pressed, so the same
  // screen has to recover and drop its error.
  ASSERT_TRUE(admin({"templates-down", "off"}));
  press(w, "wizard_reload");
  ASSERT_TRUE(qvtest::waitUntil([&] { return !w->state().loading; }, 20000));
  EXPECT_TRUE(w->state().error.isEmpty());
  EXPECT_EQ(w->state().storeTypes.size(), 5);
}

// A second new owner whose store exists opens the wizard by its route name,
// picks the café with eight of its products, banners B then A and 12 tables;
// the first completion's answer is lost, the second is the one that counts.
TEST_F(WizardOnServer, ANewStoreFromTemplatesSellsWhatItPicked) {
  ASSERT_TRUE(server->setSignupAutoConfirm(true));
  const auto reg = server->post("/api/register", {{"email", "wizard.road@zarvo.local"}, {"password", "secret-123"}});
  ASSERT_TRUE(server->setSignupAutoConfirm(false));
  const QVariantMap session = reg.json.value("session").toObject().toVariantMap();
  const QString token = session.value("access_token").toString();
  const auto made = server->post("/api/setup/brand", {{"shopName", "คาเฟ่ใหม่"}, {"tableCount", 1}}, token);
  const QString brand = made.json.value("brandId").toString();
  ASSERT_FALSE(brand.isEmpty()) << made.body.toStdString();
  qvtest::await(qv::StorageService::saveSession(session));
  qvtest::await(qv::StorageService::saveBrandId(brand));

  OnboardingWizardScreen* w = openWizard();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->state().storeTypes.size(), 5) << w->state().error.toStdString();
  // Alone on the stack: the store badge, not a back button.
  EXPECT_TRUE(qvtest::waitUntil([&] { return w->findChild<QWidget*>("wizard_store_badge") != nullptr; }))
      << app->navigator()->depth() << " back:" << (w->findChild<QPushButton*>("wizard_back") != nullptr)
      << " step:" << w->state().step << " top:" << w->findChildren<QWidget*>().size();
  qvtest::grab(app.get(), "onboarding_wizard_store_types");
  // With no type chosen the button only shows a message, and the wizard stays on its first step.
  press(w, "wizard_primary");
  EXPECT_EQ(w->state().step, 0);
  EXPECT_EQ(w->snackText(), kPickStoreType);
  QWidget* cafe = nullptr;
  for (auto* t : w->findChildren<QWidget*>("wizard_store_type"))
    if (t->property("typeId").toLongLong() == 1) cafe = t;
  ASSERT_NE(cafe, nullptr);
  tap(cafe);
  EXPECT_EQ(w->primaryText(), QStringLiteral("ดำเนินการต่อ (1 ประเภท)"));
  // The card is read through the pointer found before the tap, so a tap has to update the card in
  // place; rebuilding it would leave this pointer dangling.
  EXPECT_TRUE(cafe->property("selected").toBool());
  qvtest::grab(app.get(), "onboarding_wizard_store_type_chosen");
  press(w, "wizard_primary");
  ASSERT_EQ(w->state().step, 1);
  ASSERT_TRUE(settled(w));
  qvtest::grab(app.get(), "onboarding_wizard_products");
  // Keep the first eight of the café's sixteen.
  const QList<QVariantMap> visible = w->state().availableProducts();
  // Choosing the café selected its products, so tapping cards 8 to 15 takes those eight out and
  // leaves the first eight.
  ASSERT_EQ(visible.size(), 16);
  for (int i = 8; i < 16; ++i) {
    const qint64 id = visible[i].value("id").toLongLong();
    for (auto* card : w->findChildren<OnboardingProductCard*>())
      if (card->productId() == id && card->isVisible()) {
        tap(card);
        // One tap per product: a second tap on a matching card would select it again.
        break;
      }
  }
  ASSERT_EQ(w->state().selectedProducts.size(), 8);
  press(w, "wizard_primary");
  ASSERT_EQ(w->state().step, 2);
  QString a, b;
  QList<QWidget*> cards = w->findChildren<QWidget*>("wizard_banner_card");
  ASSERT_GE(cards.size(), 2);
  a = cards[0]->property("link").toString();
  b = cards[1]->property("link").toString();
  // The second banner is tapped first, so the expected order b, a differs from the order on the
  // page and shows that the picking order counts.
  tap(cards[1]);
  cards = w->findChildren<QWidget*>("wizard_banner_card");
  for (auto* c : cards)
    if (c->isVisible() && c->property("link").toString() == a) tap(c);
  ASSERT_EQ(w->state().selectedBanners, (QStringList{b, a}));
  ASSERT_TRUE(settled(w));
  qvtest::grab(app.get(), "onboarding_wizard_banners");
  press(w, "wizard_primary");
  ASSERT_EQ(w->state().step, 3);
  auto* field = w->findChild<QLineEdit*>("wizard_table_field");
  ASSERT_NE(field, nullptr);
  // The old number is selected so that the keys replace it instead of being added to it.
  field->selectAll();
  QTest::keyClicks(field, "12");
  EXPECT_EQ(w->state().tableCount, 12);
  ASSERT_TRUE(settled(w));
  qvtest::grab(app.get(), "onboarding_wizard_tables");

  // While the fault is set the completion fails: the wizard ends its submitting state, shows an
  // error and stays on step 3, so the same button can send the choices again once the fault is
  // lifted.
  ASSERT_TRUE(server->setFault("POST", "/api/onboarding/complete", 0, 8));
  press(w, "wizard_primary");
  ASSERT_TRUE(qvtest::waitUntil([&] { return !w->state().submitting; }, 30000));
  EXPECT_FALSE(w->state().error.isEmpty());
  EXPECT_EQ(w->state().step, 3);
  ASSERT_TRUE(server->setFault("POST", "/api/onboarding/complete", 0, 0));
  press(w, "wizard_primary");
  ASSERT_TRUE(qvtest::waitUntil([&] { return app->navigator()->currentName() == "PosScreen"; }, 30000));
  auto* pos = qobject_cast<qv::PosScreen*>(app->navigator()->currentScreen());
  ASSERT_NE(pos, nullptr);
  ASSERT_TRUE(qvtest::waitUntil(
      [&] { return pos->state()->catalogue.productList.size() == 8 && pos->state()->tables.tableList.size() == 12; },
      20000));
  // Exactly eight rows after two attempts: the retry must not store the products twice.
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM products WHERE brand_id = ?", {brand}).toInt(), 8);
  QStringList links;
  for (const QVariantMap& r :
       server->rows("SELECT image_name FROM banners WHERE brand_id = ? ORDER BY sort_order", {brand}))
    links << r.value("image_name").toString();
  EXPECT_EQ(links, (QStringList{b, a}));
  EXPECT_TRUE(qvtest::await(qv::StorageService::getStartupSessionState()).initialSetupCompleted);
}

}  // namespace
