// Discounts and banners against the local server over real HTTPS: each
// discount case made in the editor and then priced by the open POS after its
// refresh (and offline from its local copy); what the server refuses; the
// banner upload, edit and delete roads, a new banner whose answer was lost
// made once; and the screens grabbed with the demo store's data.
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "account/profile_cache_service.h"
#include "core/start_detached.h"
#include "pos/pos_screen.h"
#include "pos_fixture.h"
#include "retail/widgets/add_banner_modal.h"
#include "retail/widgets/add_discount_modal.h"
#include "retail/widgets/banner_management_screen.h"
#include "retail/widgets/discount_screen.h"
#include "session/storage_service.h"
#include "support/drawn_picture.h"
#include "support/owner_on_server.h"
#include "support/local_server.h"
#include "ui/overlay_card.h"
#include "ui/responsive_modal.h"
#include "ui/app_toast.h"
#include "ui/widgets/image_cropper_helper.h"
#include "ui/zarvopos_loading.h"

using qvtest::LocalServer;
using namespace qv::retail;

namespace {

// A banner's picture as the editor uploads it: a JPEG of one colour.
QByteArray bannerJpeg(Qt::GlobalColor colour) { return qvtest::drawnPicture(colour, QSize(1400, 700), "JPEG"); }

class PromotionsOnServer : public qvtest::OwnerOnServerTest {
 protected:
  static void SetUpTestSuite() {
    // The demo pictures, when set-up drew them: the screenshots show them.
    useDrawnPictures(true);
    OwnerOnServerTest::SetUpTestSuite();
    useDrawnPictures(false);
  }
  void SetUp() override {
    // The POS fixture empties the stores: the owner is signed in after it.
    f = std::make_unique<postest::PosFixture>();
    OwnerOnServerTest::SetUp();
    if (HasFatalFailure()) return;
    cacheOwnerProfile();
  }
  // The owner signed in anew (after a reset of the server's data).
  void signIn() {
    signInAs(LocalServer::ownerEmail(), server->passwords().owner);
    cacheOwnerProfile();
  }
  static void cacheOwnerProfile() {
    qvtest::await(qv::ProfileCacheService::save(brand(), {{"role", "owner"}, {"permissions", QVariantList{"*"}}}));
  }
  void TearDown() override {
    f.reset();
    OwnerOnServerTest::TearDown();
  }
  static void useDrawnPictures(bool on) {
    const QString drawn = qvtest::sourceDir() + "/build/demo-pictures";
    if (on && QFile::exists(drawn + "/.complete"))
      qputenv("QV_DEMO_PICTURES_DIR", drawn.toUtf8());
    else
      qunsetenv("QV_DEMO_PICTURES_DIR");
  }
  void advance(qint64 ms) { f->advance(ms); }
  bool advanceUntil(const std::function<bool()>& done, qint64 maxMs = 20'000) { return f->advanceUntil(done, maxMs); }

  LocalServer::Reply api(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                         const QString& as = {}, QList<QPair<QByteArray, QByteArray>> headers = {}) {
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return server->request(method, "/api" + path,
                           body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
                           as.isEmpty() ? token : as, brand(), headers);
  }
  void deleteAllDiscounts() {
    for (const QVariantMap& r : server->rows("SELECT id FROM discounts WHERE brand_id = ?", {brand()}))
      ASSERT_EQ(api("DELETE", "/discounts?id=" + r.value("id").toString()).status, 200);
  }
  QVariantMap product(const QString& name) {
    return server
        ->rows(
            "SELECT id, price, price_special, price_jumbo, barcode FROM products WHERE brand_id = ? AND "
            "name = ?",
            {brand(), name})
        .value(0);
  }
  QString retailProduct() {
    const QVariantMap known = product(QStringLiteral("น้ำดื่มโปรโมชัน"));
    if (!known.isEmpty()) return known.value("id").toString();
    const auto r = api("POST", "/master-products",
                       {{"name", QStringLiteral("น้ำดื่มโปรโมชัน")}, {"barcode", "8850000000017"}, {"price", 20}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json.value("product").toObject().value("id").toString();
  }

  void openPos() {
    pos = f->open(brand());
    bool started = false;
    QObject::connect(pos->state(), &qv::PosScreenState::startupFinished, [&] { started = true; });
    ASSERT_TRUE(advanceUntil([&] { return started; }));
  }
  // Waits for the POS to hold the store's discounts as the server lists them.
  bool posHasDiscounts(int count) {
    return advanceUntil([&] { return f->state->catalogue.discountList.size() == count; }, 30'000);
  }
  QVariantMap posProduct(const QString& id) {
    for (const QVariantMap& p : f->state->catalogue.productList)
      if (p.value("id").toString() == id) return p;
    return {};
  }
  double priced(const QString& id, const QString& variant = "normal") {
    return f->state->calculatePrice(posProduct(id), variant).value("final").toDouble();
  }

  // A discount typed into the editor and saved through the discount screen's
  // state (a real POST).
  struct Typed {
    Typed(QString name, QString type, QString value, QString scope, QStringList products = {}, bool normal = true,
          bool special = true, bool jumbo = true, std::optional<QDateTime> start = {},
          std::optional<QDateTime> end = {})
        : name(std::move(name)),
          type(std::move(type)),
          value(std::move(value)),
          scope(std::move(scope)),
          products(std::move(products)),
          normal(normal),
          special(special),
          jumbo(jumbo),
          start(std::move(start)),
          end(std::move(end)) {}
    QString name, type, value, scope;
    QStringList products;
    bool normal = true, special = true, jumbo = true;
    std::optional<QDateTime> start, end;
  };
  void createInEditor(DiscountScreenState& screen, const Typed& t) {
    bool sent = false;
    AddDiscountModal editor(
        [&](QVariantMap discount) {
          auto job = screen.createNewDiscount(discount);
          qvtest::await(std::move(job));
          sent = true;
        },
        screen.products(), screen.retailProducts());
    AddDiscountModalState& s = editor.state();
    s.name = t.name;
    s.type = t.type;
    s.valueText = t.value;
    s.scope = t.scope;
    for (const QString& id : t.products) s.toggleProduct(id);
    s.applyNormal = t.normal;
    s.applySpecial = t.special;
    s.applyJumbo = t.jumbo;
    s.start = t.start;
    s.end = t.end;
    editor.refresh();
    auto* save = editor.findChild<QPushButton*>("discount_save");
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(sent);
  }
  std::unique_ptr<DiscountScreenState> discountScreen() {
    auto s = std::make_unique<DiscountScreenState>();
    qvtest::await(s->loadSessionAndFetch());
    EXPECT_TRUE(s->hasSession());
    EXPECT_FALSE(s->failed());
    return s;
  }
  QString toastText() const {
    auto* card = qobject_cast<qv::ui::OverlayCard*>(::AppToast::current());
    return card ? card->text() : QString();
  }

  std::unique_ptr<postest::PosFixture> f;
  qv::PosScreen* pos = nullptr;
};

TEST_F(PromotionsOnServer, EachDiscountMadeInTheEditorPricesThePosAfterItsRefresh) {
  const QString tea = product(QStringLiteral("ชาไทย")).value("id").toString();
  const QString espresso = product(QStringLiteral("เอสเพรสโซ่")).value("id").toString();
  const QString water = retailProduct();
  ASSERT_FALSE(tea.isEmpty());
  ASSERT_FALSE(espresso.isEmpty());
  ASSERT_FALSE(water.isEmpty());
  deleteAllDiscounts();
  openPos();
  auto screen = discountScreen();
  // The POS's own clock (the fake one) decides what is in force.
  const QDateTime now = qv::localNow();
  struct Priced {
    QString product, variant;
    double price;
  };
  struct Case {
    const char* what;
    QList<Typed> discounts;
    QList<Priced> prices;
  };
  const QList<Case> cases{
      {"10 % on all",
       {{"ทั้งร้าน 10%", "percentage", "10", "all"}},
       {{espresso, "normal", 40.5}, {espresso, "jumbo", 58.5}, {tea, "special", 49.5}}},
      {"5 baht on a normal line",
       {{"ชาลด 5", "fixed", "5", "specific", {tea}}},
       {{tea, "normal", 40}, {espresso, "normal", 45}}},
      {"5 baht with jumbo off",
       {{"ชาลด 5 ไม่รวมจัมโบ้", "fixed", "5", "specific", {tea}, true, true, false}},
       {{tea, "jumbo", 65}, {tea, "normal", 40}}},
      {"a window that ended a minute ago",
       {{"หมดแล้ว", "percentage", "10", "all", {}, true, true, true, now.addDays(-1), now.addSecs(-60)}},
       {{espresso, "normal", 45}}},
      {"an end before the start",
       {{"วันกลับหัว", "percentage", "10", "all", {}, true, true, true, now.addSecs(-3600), now.addSecs(-7200)}},
       {{espresso, "normal", 45}}},
      {"a negative value", {{"ติดลบ", "percentage", "-10", "all"}}, {{espresso, "normal", 45}}},
      {"two discounts: the larger wins",
       {{"ทั้งร้าน 10%", "percentage", "10", "all"}, {"ชาลด 5", "fixed", "5", "specific", {tea}}},
       {{tea, "normal", 40}, {espresso, "normal", 40.5}, {tea, "jumbo", 58.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    deleteAllDiscounts();
    ASSERT_TRUE(posHasDiscounts(0));
    for (const Typed& t : c.discounts) createInEditor(*screen, t);
    ASSERT_EQ(screen->discounts().size(), c.discounts.size()) << "the screen reloaded after each save";
    ASSERT_TRUE(posHasDiscounts(int(c.discounts.size())));
    for (const Priced& p : c.prices) EXPECT_DOUBLE_EQ(priced(p.product, p.variant), p.price) << p.variant.toStdString();
  }

  // A retail product among the chosen ids, scanned at the counter: the new
  // line carries the lower price.
  deleteAllDiscounts();
  ASSERT_TRUE(posHasDiscounts(0));
  createInEditor(*screen, {"น้ำลด 3", "fixed", "3", "specific", {water}});
  ASSERT_TRUE(posHasDiscounts(1));
  const int before = int(f->state->bill.cartLines.size());
  f->state->handleBarcodeScan("8850000000017");
  ASSERT_TRUE(advanceUntil([&] { return f->state->bill.cartLines.size() == before + 1; }));
  EXPECT_DOUBLE_EQ(f->state->bill.cartLines.last().value("price").toDouble(), 17);

  // Deleted from the screen: the next refresh prices without it.
  ASSERT_TRUE(qvtest::await(screen->deleteDiscount(screen->discounts().value(0).toMap().value("id").toString())));
  ASSERT_TRUE(posHasDiscounts(0));
  EXPECT_DOUBLE_EQ(f->state->calculatePrice(posProduct(water), "normal").value("final").toDouble(), 20);
}

TEST_F(PromotionsOnServer, AfterARefreshThePosKeepsPricingOfflineFromItsLocalCopy) {
  deleteAllDiscounts();
  const QString espresso = product(QStringLiteral("เอสเพรสโซ่")).value("id").toString();
  openPos();
  auto screen = discountScreen();
  createInEditor(*screen, {"ทั้งร้าน 10%", "percentage", "10", "all"});
  ASSERT_TRUE(posHasDiscounts(1));
  EXPECT_DOUBLE_EQ(priced(espresso), 40.5);
  // The network goes; the POS opens again from this device alone.
  f->closeScreen();
  postest::pointAwayFromAnyServer();
  openPos();
  qvtest::pointAppAt(*server);
  ASSERT_EQ(f->state->catalogue.discountList.size(), 1);
  EXPECT_DOUBLE_EQ(priced(espresso), 40.5);
  qvtest::await(f->state->addToCart(posProduct(espresso)));
  ASSERT_FALSE(f->state->bill.cartLines.isEmpty());
  EXPECT_DOUBLE_EQ(f->state->bill.cartLines.last().value("price").toDouble(), 40.5);
}

TEST_F(PromotionsOnServer, TheServerChecksEachFieldTheKeyAndTheStore) {
  const QString tea = product(QStringLiteral("ชาไทย")).value("id").toString();
  const QJsonObject good{{"name", "ok"},
                         {"type", "percentage"},
                         {"value", 10.0},
                         {"apply_to", "specific"},
                         {"apply_normal", true},
                         {"apply_special", true},
                         {"apply_jumbo", true},
                         {"start_date", QJsonValue()},
                         {"end_date", QJsonValue()},
                         {"product_ids", QJsonArray{tea}}};
  struct Bad {
    const char* field;
    QJsonValue value;
    int status;
  };
  const Bad cases[] = {
      {"name", "", 400},
      {"name", QString(201, 'x'), 400},
      {"type", "bogo", 400},
      {"value", "10", 400},
      {"apply_to", "some", 400},
      {"apply_jumbo", 1, 400},
      {"start_date", "2026-01-01T10:00:30.000", 400},
      {"end_date", "2026-01-01", 400},
      {"product_ids", "abc", 400},
      {"product_ids", QJsonArray{"no-such-product"}, 404},
  };
  for (const Bad& b : cases) {
    QJsonObject body = good;
    body.insert(QLatin1String(b.field), b.value);
    const auto r = api("POST", "/discounts", body);
    EXPECT_EQ(r.status, b.status) << b.field;
    if (b.status == 400)
      EXPECT_EQ(r.json.value("error").toObject().value("code").toString(), QStringLiteral("invalid_") + b.field);
  }
  // One key per editor opening: sent twice, one discount.
  const qlonglong count = server->scalar("SELECT COUNT(*) FROM discounts").toLongLong();
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(api("POST", "/discounts", good, {}, {{"Idempotency-Key", "open-1"}}).status, 200);
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM discounts").toLongLong(), count + 1);
  // The cashier holds neither key; the other store's owner reaches nothing here.
  const QString cashier = server->login(LocalServer::cashierEmail(), server->passwords().cashier);
  EXPECT_EQ(api("GET", "/discounts", {}, cashier).status, 403);
  EXPECT_EQ(api("GET", "/banners", {}, cashier).status, 403);
  const QString other = server->login(LocalServer::otherOwnerEmail(), server->passwords().other);
  EXPECT_EQ(api("GET", "/discounts", {}, other).status, 403);
  EXPECT_EQ(server->request("DELETE", "/api/discounts?id=x", {}, other, LocalServer::otherBrandId()).status, 404);
  // Banners: a picture the image host does not serve, a link that is no
  // web address, a position with a fraction.
  for (const auto& [field, value] : QList<QPair<QString, QJsonValue>>{{"image_name", "../../server.db"},
                                                                      {"image_name", "https://example.com/a.jpg"},
                                                                      {"link_url", "javascript:alert(1)"},
                                                                      {"sort_order", 1.5},
                                                                      {"is_active", "yes"}}) {
    QJsonObject banner{
        {"image_name", QJsonValue()}, {"title", "t"}, {"link_url", ""}, {"sort_order", 0}, {"is_active", true}};
    banner.insert(field, value);
    const auto r = api("POST", "/banners", banner);
    EXPECT_EQ(r.status, 400) << field.toStdString();
    EXPECT_EQ(r.json.value("error").toObject().value("code").toString(), "invalid_" + field);
  }
}

TEST_F(PromotionsOnServer, AnUploadedBannerIsAJpegOfAtMost1400PxAndAnEditSendsItsId) {
  BannerManagementScreen screen;
  screen.resize(1280, 720);
  ASSERT_TRUE(advanceUntil([&] { return !screen.state()->loading(); }));
  ASSERT_TRUE(screen.state()->hasSession());
  const int before = int(screen.state()->banners().size());
  // A large 2:1 picture as the crop gives it, compressed as the crop helper
  // does, then uploaded by the editor.
  QImage big(3000, 1500, QImage::Format_RGB32);
  big.fill(QColor("#F97316"));
  QByteArray png;
  QBuffer buf(&png);
  buf.open(QIODevice::WriteOnly);
  big.save(&buf, "PNG");
  const auto jpeg = qv::ui::ImageCropperHelper::compressInIsolate({png, 2.0});
  ASSERT_TRUE(jpeg);
  std::optional<QVariantMap> saved;
  AddBannerModal editor(
      screen.state()->session(), std::nullopt, [&](QVariantMap b) { saved = b; },
      [](QString) -> QCoro::Task<bool> { co_return false; });
  qvtest::await(editor.uploadProcessed({*jpeg, "big.jpg", "image/jpeg"}));
  ASSERT_TRUE(editor.state().pictureName);
  // The upload answers the picture's name relative to the image host.
  const QString name = *editor.state().pictureName;
  const QString url = name.startsWith("http") ? name : server->imageBase() + "/" + name;
  const auto file = server->get(QUrl(url).path());
  ASSERT_EQ(file.status, 200);
  QBuffer in;
  in.setData(file.body);
  in.open(QIODevice::ReadOnly);
  EXPECT_EQ(QImageReader::imageFormat(&in), "jpeg");
  QImageReader reader(&in);
  const QImage stored = reader.read();
  EXPECT_FALSE(stored.isNull());
  EXPECT_LE(std::max(stored.width(), stored.height()), 1400);
  EXPECT_EQ(stored.width(), 2 * stored.height());
  editor.save();
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->contains("id"));
  ASSERT_TRUE(qvtest::await(screen.state()->saveBannerToDatabase(*saved)));
  ASSERT_EQ(screen.state()->banners().size(), before + 1);

  // The new banner edited from its card: switched off, sent with its id.
  QVariantMap created;
  for (const QVariantMap& b : screen.state()->banners())
    if (b.value("image_name").toString() == name) created = b;
  ASSERT_FALSE(created.isEmpty());
  qv::startDetached(screen.openAddBannerModal(created));
  ASSERT_TRUE(advanceUntil([&] { return screen.editor() != nullptr; }));
  screen.editor()->state().active = false;
  screen.editor()->save();
  ASSERT_TRUE(advanceUntil([&] {
    return server->scalar("SELECT is_active FROM banners WHERE id = ?", {created.value("id")}).toInt() == 0;
  }));
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM banners WHERE brand_id = ?", {brand()}).toInt(), before + 1);
  ASSERT_TRUE(advanceUntil([&] { return !screen.state()->loading(); }));
}

TEST_F(PromotionsOnServer, AFailedDeleteKeepsTheBannerEditorOpen) {
  f->window.resize(1280, 720);
  auto* screen = new BannerManagementScreen(&f->window);
  screen->resize(f->window.size());
  screen->show();
  ASSERT_TRUE(advanceUntil([&] { return !screen->state()->loading(); }));
  qv::startDetached(screen->openAddBannerModal(QVariantMap{{"id", "no-such-banner"}, {"image_name", "x.jpg"}}));
  ASSERT_TRUE(advanceUntil([&] { return screen->editor() != nullptr; }));
  QPointer<AddBannerModal> editor = screen->editor();
  qv::startDetached(editor->confirmDelete());
  QPushButton* yes = nullptr;
  ASSERT_TRUE(advanceUntil([&] { return (yes = f->window.findChild<QPushButton*>("question_yes")) != nullptr; }));
  QTest::mouseClick(yes, Qt::LeftButton);
  ASSERT_TRUE(advanceUntil([&] { return toastText() == BannerManagementScreenState::kDeleteFailed; }));
  advance(500);
  EXPECT_TRUE(editor);
  EXPECT_TRUE(editor && editor->isVisible());
  delete screen;
}

// A list load the server failed: F5 loads the banners again, while the
// discount screen stays on its failure scene; with the load that went
// through, F5 reloads the discounts too.
TEST_F(PromotionsOnServer, F5AfterAFailedLoadReloadsTheBannersButNotTheDiscounts) {
  struct Case {
    const char* what;
    std::function<PromotionListState*(QWidget*)> open;
    const char* path;
    bool reloadsAfterFailure;
  } cases[] = {
      {"banners", [&](QWidget* parent) -> PromotionListState* { return (new BannerManagementScreen(parent))->state(); },
       "/api/banners", true},
      {"discounts", [&](QWidget* parent) -> PromotionListState* { return (new DiscountScreen(parent))->state(); },
       "/api/discounts", false},
  };
  const auto f5 = [](QWidget* screen) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(screen, &press);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(server->setFault("GET", c.path, 500, 1));
    PromotionListState* state = c.open(&f->window);
    auto* screen = static_cast<QWidget*>(state->parent());
    screen->resize(f->window.size());
    screen->show();
    ASSERT_TRUE(advanceUntil([&] { return !state->loading(); }));
    ASSERT_TRUE(state->failed());
    f5(screen);
    EXPECT_EQ(state->loading(), c.reloadsAfterFailure) << "F5 after the failed load";
    ASSERT_TRUE(advanceUntil([&] { return !state->loading(); }));
    EXPECT_EQ(state->failed(), !c.reloadsAfterFailure);
    if (!c.reloadsAfterFailure) {
      // A load that goes through, then F5 reloads.
      qv::startDetached(state->loadSessionAndFetch());
      ASSERT_TRUE(advanceUntil([&] { return !state->loading() && !state->failed(); }));
      f5(screen);
      EXPECT_TRUE(state->loading()) << "F5 after a load that went through";
      ASSERT_TRUE(advanceUntil([&] { return !state->loading(); }));
    }
    delete screen;
    ASSERT_TRUE(server->setFault("GET", c.path, 0, 0));
  }
}

TEST_F(PromotionsOnServer, ASecureStoreThatFailsEndsEachScreenAndItsReloadOnTheFailureScene) {
  const qvtest::SecureStoreAway away;
  struct Case {
    const char* what;
    std::function<QWidget*()> open;
    std::function<void(QWidget*)> reload;  // as after a start that found no store
    std::function<bool(QWidget*)> loading;
    const char* scene;
    QString failedText;
  } cases[] = {
      {"discounts", [&]() -> QWidget* { return new DiscountScreen(&f->window); },
       [](QWidget* w) { qv::startDetached(static_cast<DiscountScreen*>(w)->state()->fetchDiscounts()); },
       [](QWidget* w) { return static_cast<DiscountScreen*>(w)->state()->loading(); }, "discount_loading",
       DiscountScreenState::kFailedText},
      {"banners", [&]() -> QWidget* { return new BannerManagementScreen(&f->window); },
       [](QWidget* w) { qv::startDetached(static_cast<BannerManagementScreen*>(w)->state()->fetchBannerData()); },
       [](QWidget* w) { return static_cast<BannerManagementScreen*>(w)->state()->loading(); }, "banner_loading",
       BannerManagementScreenState::kFailedText},
  };
  for (const Case& c : cases) {
    QWidget* screen = c.open();
    screen->resize(f->window.size());
    screen->show();
    const auto shown = [&] {
      auto* scene = screen->findChild<qv::ui::ZarvoPosLoading*>(QString::fromLatin1(c.scene));
      return scene && scene->isVisible() ? scene->message() : QString();
    };
    EXPECT_TRUE(advanceUntil([&] { return !c.loading(screen); })) << c.what << ": the start";
    EXPECT_EQ(shown(), c.failedText) << c.what;
    c.reload(screen);
    EXPECT_TRUE(advanceUntil([&] { return !c.loading(screen); })) << c.what << ": the reload stayed loading";
    EXPECT_EQ(shown(), c.failedText) << c.what;
    delete screen;
  }
}

TEST_F(PromotionsOnServer, TheScreensAsTheOwnerSeesThemWithTheDemoData) {
  useDrawnPictures(true);
  const bool reset = server->resetData();
  useDrawnPictures(false);
  ASSERT_TRUE(reset);
  signIn();
  // The demo discounts as the POS reads them: flags as numbers (only 0
  // switches a size off) and product ids as text.
  const auto init = server->get("/api/pos/init", token, brand());
  ASSERT_EQ(init.status, 200);
  const QJsonArray served = init.json.value("discounts").toArray();
  ASSERT_EQ(served.size(), 3);
  int drinks = 0;
  for (const QJsonValue& v : served) {
    const QJsonObject d = v.toObject();
    EXPECT_TRUE(d.value("apply_special").isDouble());
    if (d.value("apply_to").toString() != "specific") continue;
    ++drinks;
    EXPECT_EQ(d.value("apply_special").toDouble(), 0);
    EXPECT_EQ(d.value("apply_jumbo").toDouble(), 0);
    const QJsonArray links = d.value("discount_products").toArray();
    ASSERT_EQ(links.size(), 2);
    EXPECT_TRUE(links[0].toObject().value("product_id").isString());
  }
  EXPECT_EQ(drinks, 1);
  f->window.resize(1280, 720);
  auto* discounts = new DiscountScreen(&f->window);
  discounts->resize(f->window.size());
  discounts->show();
  ASSERT_TRUE(advanceUntil([&] { return discounts->state()->body() == DiscountScreenState::Body::Grid; }));
  advance(400);
  qvtest::grab(&f->window, "retail_discount_grid");
  qv::startDetached(discounts->openAddDiscountModal());
  ASSERT_TRUE(advanceUntil([&] { return discounts->editor() != nullptr; }));
  AddDiscountModal* editor = discounts->editor();
  editor->state().name = QStringLiteral("ลดเครื่องดื่มช่วงบ่าย");
  editor->state().valueText = "15";
  editor->state().scope = "specific";
  const QList<QVariantMap> menu = discounts->state()->products();
  for (int i = 0; i < 3 && i < menu.size(); ++i) editor->state().toggleProduct(menu[i].value("id").toString());
  editor->refresh();
  advance(400);
  if (auto* form = editor->findChild<QScrollArea*>("discount_form"))
    form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
  advance(200);
  qvtest::grab(&f->window, "retail_discount_editor_specific");
  qv::ui::ResponsiveModal::finish(editor);
  advance(400);
  delete discounts;
  advance(300);

  auto* banners = new BannerManagementScreen(&f->window);
  banners->resize(f->window.size());
  banners->show();
  ASSERT_TRUE(advanceUntil([&] { return !banners->state()->loading() && !banners->state()->banners().isEmpty(); }));
  advance(1500);
  qvtest::grab(&f->window, "retail_banner_grid");
  qv::startDetached(banners->openAddBannerModal(banners->state()->banners().value(0)));
  ASSERT_TRUE(advanceUntil([&] { return banners->editor() != nullptr; }));
  advance(1500);
  qvtest::grab(&f->window, "retail_banner_editor");
  qv::ui::ResponsiveModal::finish(banners->editor());
  advance(400);
  delete banners;
}

}  // namespace

TEST_F(PromotionsOnServer, ADiscountWhoseAnswerWasLostIsShownAndSavedAgainIsMadeOnce) {
  deleteAllDiscounts();
  auto screen = discountScreen();
  const Typed t{"ลดต้อนรับ 7%", "percentage", "7", "all"};
  const auto made = [&] {
    return server->scalar("SELECT COUNT(*) FROM discounts WHERE brand_id = ? AND name = ?", {brand(), t.name})
        .toLongLong();
  };
  // Booked, then cut before its answer: the screen says it does not know
  // and reads the list again, which shows it.
  // (The network layer sends a request cut on a kept connection once more;
  // that one is cut too.)
  ASSERT_TRUE(server->setFault("POST", "/api/discounts", 0, 8));
  createInEditor(*screen, t);
  ASSERT_TRUE(server->setFault("POST", "/api/discounts", 0, 0));
  EXPECT_EQ(toastText(), DiscountScreenState::kSaveUnanswered);
  EXPECT_EQ(made(), 1);
  EXPECT_EQ(screen->discounts().size(), 1);
  // Saved again unchanged from a new opening: the one made, not a twin.
  createInEditor(*screen, t);
  EXPECT_EQ(toastText(), DiscountScreenState::kSaved);
  EXPECT_EQ(made(), 1);
  EXPECT_EQ(screen->discounts().size(), 1);
  // A server error (which may come after the write) is no answer either;
  // a changed discount is a new one.
  ASSERT_TRUE(server->setFault("POST", "/api/discounts", 503, 1));
  const Typed other{"ลดต้อนรับ 8%", "percentage", "8", "all"};
  createInEditor(*screen, other);
  EXPECT_EQ(toastText(), DiscountScreenState::kSaveUnanswered);
  createInEditor(*screen, other);
  EXPECT_EQ(toastText(), DiscountScreenState::kSaved);
  EXPECT_EQ(screen->discounts().size(), 2);
}

// A refresh the server read before a create, answered slowly, lands after
// the create's own reload: the list the user sees must still hold the
// discount the screen just said it saved (else the owner makes it again).
TEST_F(PromotionsOnServer, AnOlderRefreshLandingAfterACreatesReloadKeepsTheNewDiscountShown) {
  deleteAllDiscounts();
  auto screen = discountScreen();
  ASSERT_TRUE(screen->discounts().isEmpty());
  const Typed t{"ลดสายฝน 5%", "percentage", "5", "all"};
  const auto shown = [&] {
    for (const QVariantMap& d : DiscountScreenState::discountMaps(screen->discounts()))
      if (d.value("name").toString() == t.name) return true;
    return false;
  };
  ASSERT_TRUE(server->setHold("GET", "/api/discounts", 2500, 1));
  bool olderDone = false;
  auto older = [](DiscountScreenState* s, bool* done) -> QCoro::Task<> {
    co_await s->handleRefresh();
    *done = true;
  };
  qv::startDetached(older(screen.get(), &olderDone));
  // The server has read the list (the hold taken) before the create.
  ASSERT_TRUE(advanceUntil(
      [&] { return server->scalar("SELECT value FROM settings WHERE key = 'faults'").toString() == "[]"; }));
  createInEditor(*screen, t);
  EXPECT_EQ(toastText(), DiscountScreenState::kSaved);
  EXPECT_EQ(server->scalar("SELECT COUNT(*) FROM discounts WHERE brand_id = ?", {brand()}).toLongLong(), 1);
  EXPECT_TRUE(shown());
  ASSERT_TRUE(qvtest::waitUntil([&] { return olderDone; }, 30000));
  advance(300);
  EXPECT_TRUE(shown()) << "the older list hid the discount the screen said it saved";
  EXPECT_EQ(screen->body(), DiscountScreenState::Body::Grid);
}

// A delete the server carried out whose answer was lost: the transport's own
// second send finds the row gone. The screen must not call the delete failed
// and keep showing a promotion the store no longer has. With every answer
// lost the screen cannot know, but the list it shows is read again.
TEST_F(PromotionsOnServer, ADeleteWhoseAnswerWasLostIsNotToldAsFailed) {
  deleteAllDiscounts();
  auto discounts = discountScreen();
  BannerManagementScreenState banners;
  qvtest::await(banners.loadSessionAndFetch());
  ASSERT_FALSE(banners.failed());
  const auto holds = [](const QList<QVariantMap>& rows, const QString& id) {
    for (const QVariantMap& r : rows)
      if (r.value("id").toString() == id) return true;
    return false;
  };
  struct Case {
    const char* what;
    QString path, table, failedText;
    std::function<QString(int lost)> make;  // made on the server, the screen's list read again
    std::function<QCoro::Task<bool>(QString id)> remove;
    std::function<bool(QString id)> shown;
  };
  const Case cases[] = {
      {"discount", "/api/discounts", "discounts", DiscountScreenState::kDeleteFailed,
       [&](int lost) {
         const auto made = api("POST", "/discounts",
                               {{"name", QStringLiteral("ลดวันพ่อ 12% ") + QString::number(lost)},
                                {"type", "percentage"},
                                {"value", 12},
                                {"apply_to", "all"}},
                               {}, {{"Idempotency-Key", qvtest::newId().toUtf8()}});
         EXPECT_EQ(made.status, 200) << made.body.toStdString();
         qvtest::await(discounts->handleRefresh());
         return made.json.value("discount").toObject().value("id").toString();
       },
       [&](QString id) { return discounts->deleteDiscount(id); },
       [&](QString id) { return holds(DiscountScreenState::discountMaps(discounts->discounts()), id); }},
      {"banner", "/api/banners", "banners", BannerManagementScreenState::kDeleteFailed,
       [&](int lost) {
         const auto made = api("POST", "/banners",
                               {{"title", QStringLiteral("ป้ายวันพ่อ ") + QString::number(lost)}, {"is_active", true}});
         EXPECT_EQ(made.status, 200) << made.body.toStdString();
         qvtest::await(banners.fetchBannerData());
         return made.json.value("banner").toObject().value("id").toString();
       },
       [&](QString id) { return banners.deleteBanner(id); }, [&](QString id) { return holds(banners.banners(), id); }},
  };
  // Answers cut in a row: one (the transport's second send meets 404) or
  // every one (no answer at all).
  for (const int lost : {1, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " with answers lost: " + std::to_string(lost));
      const QString id = c.make(lost);
      ASSERT_FALSE(id.isEmpty());
      ASSERT_TRUE(c.shown(id));
      ::AppToast::hide();
      ASSERT_TRUE(server->setFault("DELETE", c.path, 0, lost));
      const bool deleted = qvtest::await(c.remove(id));
      ASSERT_TRUE(server->setFault("DELETE", c.path, 0, 0));
      EXPECT_EQ(server->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = ?").arg(c.table), {id}).toInt(), 0)
          << "the server deleted it";
      EXPECT_FALSE(c.shown(id)) << "the deleted promotion is still on the screen";
      if (lost > 1) continue;
      EXPECT_TRUE(deleted) << "the editor stays open on a delete the server made";
      EXPECT_NE(toastText(), c.failedText) << "a delete the server made was told as failed";
    }
  }
}

// A new banner the server made whose answer was lost. The transport sends
// a request cut on a kept connection once more by itself, so one lost answer
// is a second send of the same POST: one tap must still make one banner. With
// every answer lost the screen must not call the banner failed and hide it,
// and the owner adding it again (the editor closed on save) must not put a
// second copy on the customers' slideshow.
TEST_F(PromotionsOnServer, ABannerWhoseAnswerWasLostIsMadeOnceAndShown) {
  BannerManagementScreenState screen;
  qvtest::await(screen.loadSessionAndFetch());
  ASSERT_TRUE(screen.hasSession());
  ASSERT_FALSE(screen.failed());
  // The picture uploaded first, as the editor does.
  const QByteArray jpeg = bannerJpeg(Qt::darkYellow);
  ASSERT_FALSE(jpeg.isEmpty());
  const PromotionReply uploaded =
      qvtest::await(uploadPromotionPicture(screen.session(), jpeg, "mango.jpg", "image/jpeg"), 30000);
  const std::optional<QString> picture = AddBannerModalState::uploadedName(uploaded.status, uploaded.body);
  ASSERT_TRUE(picture.has_value()) << uploaded.status;
  struct Case {
    const char* what;
    int lost;  // answers cut in a row
    bool addAgain;
  };
  const Case cases[] = {{"one answer lost", 1, false}, {"every answer lost, then added again", 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString title = QStringLiteral("ข้าวเหนียวมะม่วงอกร่องทองหวานฉ่ำต้นฤดู ") + QString::number(c.lost);
    const QVariantMap banner{
        {"image_name", *picture}, {"title", title}, {"link_url", ""}, {"sort_order", 9}, {"is_active", true}};
    const auto made = [&] {
      return server->scalar("SELECT COUNT(*) FROM banners WHERE brand_id = ? AND title = ?", {brand(), title})
          .toLongLong();
    };
    const auto shown = [&] {
      for (const QVariantMap& b : screen.banners())
        if (b.value("title").toString() == title) return true;
      return false;
    };
    ASSERT_EQ(made(), 0);
    ::AppToast::hide();
    ASSERT_TRUE(server->setFault("POST", "/api/banners", 0, c.lost));
    qvtest::await(screen.saveBannerToDatabase(banner));
    ASSERT_TRUE(server->setFault("POST", "/api/banners", 0, 0));
    EXPECT_EQ(made(), 1) << "one tap on save";
    if (made() > 0) {
      EXPECT_NE(toastText(), BannerManagementScreenState::kSaveFailed) << "a banner the server made was told as failed";
      EXPECT_TRUE(shown()) << "the banner the server made is not on the screen";
    }
    if (!c.addAgain) continue;
    qvtest::await(screen.saveBannerToDatabase(banner));
    EXPECT_EQ(made(), 1) << "the banner added again is a second copy";
  }
}

namespace {

// One opening of "add banner": its picture uploaded, the banner built by
// the editor's state.
QVariantMap bannerOfAnOpening(const PromotionSession& session, const QByteArray& jpeg, const QString& title,
                              const QString& position) {
  AddBannerModalState form;
  const PromotionReply up = qvtest::await(uploadPromotionPicture(session, jpeg, "banner.jpg", "image/jpeg"), 30000);
  form.pictureName = AddBannerModalState::uploadedName(up.status, up.body);
  form.pickedPicture = jpeg;
  form.titleText = title;
  form.positionText = position;
  return form.buildBanner();
}

// The road of the editor itself after a lost answer: it closed on save, and
// a new opening of "add banner" holds no picture, so the owner picks and
// uploads the same picture again before saving the same banner once more.
TEST_F(PromotionsOnServer, ABannerAddedAgainFromANewOpeningIsNotASecondCopy) {
  BannerManagementScreenState screen;
  qvtest::await(screen.loadSessionAndFetch());
  ASSERT_TRUE(screen.hasSession());
  const QByteArray jpeg = bannerJpeg(Qt::darkCyan);
  ASSERT_FALSE(jpeg.isEmpty());
  const QString title = QStringLiteral("ชาไทยเย็นหวานน้อยแก้วใหญ่ ") + qvtest::newId().left(6);
  const auto made = [&] {
    return server->scalar("SELECT COUNT(*) FROM banners WHERE brand_id = ? AND title = ?", {brand(), title})
        .toLongLong();
  };
  const QVariantMap first = bannerOfAnOpening(screen.session(), jpeg, title, QStringLiteral("4"));
  ASSERT_FALSE(first.value("image_name").toString().isEmpty());
  ASSERT_TRUE(server->setFault("POST", "/api/banners", 0, 8));
  qvtest::await(screen.saveBannerToDatabase(first));
  ASSERT_TRUE(server->setFault("POST", "/api/banners", 0, 0));
  ASSERT_EQ(made(), 1) << "the first save reached the server";
  const QVariantMap again = bannerOfAnOpening(screen.session(), jpeg, title, QStringLiteral("4"));
  qvtest::await(screen.saveBannerToDatabase(again));
  EXPECT_EQ(made(), 1) << "the same banner added again from a new opening is a second copy (picture "
                       << first.value("image_name").toString().toStdString() << " then "
                       << again.value("image_name").toString().toStdString() << ")";
}

// The owner deletes the banner the lost save made (the list showed it after
// the reload), then adds it again from a new opening with the same picture:
// that is a new banner the owner asked for, not the lost save once more.
TEST_F(PromotionsOnServer, ABannerDeletedAfterALostSaveCanBeAddedAgain) {
  BannerManagementScreenState screen;
  qvtest::await(screen.loadSessionAndFetch());
  ASSERT_TRUE(screen.hasSession());
  const QByteArray jpeg = bannerJpeg(Qt::darkMagenta);
  const QString title = QStringLiteral("บัวลอยไข่หวานน้ำกะทิสดร้อนๆ ") + qvtest::newId().left(6);
  const auto made = [&] {
    return server->scalar("SELECT COUNT(*) FROM banners WHERE brand_id = ? AND title = ?", {brand(), title})
        .toLongLong();
  };
  ASSERT_TRUE(server->setFault("POST", "/api/banners", 0, 8));
  qvtest::await(screen.saveBannerToDatabase(bannerOfAnOpening(screen.session(), jpeg, title, QStringLiteral("3"))));
  ASSERT_TRUE(server->setFault("POST", "/api/banners", 0, 0));
  ASSERT_EQ(made(), 1) << "the lost save reached the server";
  const QString id =
      server->scalar("SELECT id FROM banners WHERE brand_id = ? AND title = ?", {brand(), title}).toString();
  ASSERT_TRUE(qvtest::await(screen.deleteBanner(id)));
  ASSERT_EQ(made(), 0);
  ::AppToast::hide();
  const bool saved =
      qvtest::await(screen.saveBannerToDatabase(bannerOfAnOpening(screen.session(), jpeg, title, QStringLiteral("3"))));
  EXPECT_TRUE(saved) << "the screen said: " << toastText().toStdString();
  EXPECT_EQ(made(), 1) << "the banner added again after its delete was not made; the screen said: "
                       << toastText().toStdString();
}

}  // namespace
