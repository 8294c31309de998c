// The demo store's pictures on the local server: every form of picture
// reference the seed writes answers with its picture by the app's own
// reading rules, the full links follow the port the server answers on, the
// POS keeps the files and a second start asks for none of them again, and a
// server without drawn pictures still starts and answers 404 for them.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

#include "alerts/pos_realtime_service.h"
#include "cart/cart_panel_rules.h"
#include "cart/line_pricing.h"
#include "cart/widgets/product_customisation_dialog.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "demo_catalogue.h"
#include "pos/pos_catalogue_state.h"
#include "pos/pos_image_path_resolver.h"
#include "pos/pos_screen.h"
#include "pos/widgets/product_grid.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "support/app_against_server.h"
#include "support/local_server.h"
#include "support/test_support.h"
#include "ui/cors_safe_network_image.h"
#include "ui/image_cache.h"

using namespace qv;
using qvtest::LocalServer;
namespace demo = qvs::demo;

namespace {

QByteArray formatOf(const QString& path) {
  const QString name = path.section(QLatin1Char('/'), -1);
  const QString ext = name.contains(QLatin1Char('.')) ? name.section(QLatin1Char('.'), -1).toLower() : QString();
  if (ext == QLatin1String("webp")) return "webp";
  if (ext == QLatin1String("png")) return "png";
  return "jpeg";  // .jpg, .jpeg, .JPG and the name without an extension
}

// A picture of its own per file, so an answer can be matched to its file:
// the tile colour with the file's position drawn as a band of grey.
QImage testPicture(const demo::PictureFile& f, int index) {
  QImage img(96, 64, QImage::Format_RGB32);
  img.fill(QColor(f.tile));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 96; ++x) img.setPixelColor(x, y, QColor(index * 4 % 256, index * 4 % 256, index * 4 % 256));
  return img;
}

// Reads image bytes; the format is found from the content.
QImage decode(const QByteArray& bytes, QByteArray* format = nullptr) {
  QBuffer buf;
  buf.setData(bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader r(&buf);
  if (format) *format = r.format();
  return r.read();
}

QStringList imagePaths(const QString& log) {
  static const QRegularExpression kLine(
      QStringLiteral("^\\[server\\] GET ((?:/images/|/storage/v1/object/public/images/)\\S*) (\\d+)"),
      QRegularExpression::MultilineOption);
  QStringList out;
  for (auto it = kLine.globalMatch(log); it.hasNext();) {
    const auto m = it.next();
    out << m.captured(1) + QLatin1Char(' ') + m.captured(2);
  }
  return out;
}

int imageRequests(const QString& log, const QString& status) {
  int n = 0;
  for (const QString& line : imagePaths(log))
    if (line.endsWith(QLatin1Char(' ') + status)) ++n;
  return n;
}

class DemoStorePictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qvtest::registerSecureStorageFileBackend();
    source = new QTemporaryDir();
    ASSERT_TRUE(source->isValid());
    int i = 0;
    for (const demo::PictureFile& f : demo::pictureFiles()) {
      const QString path = source->filePath(f.path);
      QDir().mkpath(QFileInfo(path).absolutePath());
      QImageWriter w(path, formatOf(f.path));
      ASSERT_TRUE(w.write(testPicture(f, i++))) << f.path.toStdString() << " " << w.errorString().toStdString();
    }
    QFile lic(source->filePath(QString::fromLatin1(demo::kLicenceFile)));
    ASSERT_TRUE(lic.open(QIODevice::WriteOnly));
    lic.write("SIL Open Font License of the emoji font\n");
    lic.close();
    qputenv("QV_DEMO_PICTURES_DIR", source->path().toUtf8());
    server = new LocalServer();
    const bool started = server->start();
    qunsetenv("QV_DEMO_PICTURES_DIR");
    ASSERT_TRUE(started) << server->serverLog().toStdString();
    qvtest::pointAppAt(*server);
    qputenv("QV_IMAGE_HOST_BASE", server->imageBase().toUtf8());
    token = server->login(LocalServer::ownerEmail(), server->passwords().owner);
    ASSERT_FALSE(token.isEmpty());
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
    delete source;
    source = nullptr;
  }

  static QJsonObject posInit() {
    const auto r = server->get("/api/pos/init", token, LocalServer::demoBrandId());
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json;
  }
  static QList<QVariantMap> products() {
    QList<QVariantMap> out;
    for (const QJsonValue& v : posInit().value("products").toArray()) out << v.toObject().toVariantMap();
    return out;
  }
  // GET of a full link of this server.
  static LocalServer::Reply fetch(const QString& url) {
    EXPECT_TRUE(url.startsWith(server->baseUrl() + "/")) << url.toStdString();
    return server->get(url.mid(server->baseUrl().size()));
  }
  static QImage sourcePicture(const QString& rel) {
    QImage img(source->filePath(rel));
    EXPECT_FALSE(img.isNull()) << rel.toStdString();
    return img;
  }

  static inline QTemporaryDir* source = nullptr;
  static inline LocalServer* server = nullptr;
  static inline QString token;
};

TEST_F(DemoStorePictures, PresetStaffAvatarsAreServedWithTheirVersionQuery) {
  for (int n = 1; n <= 6; ++n) {
    const QString rel = QStringLiteral("presets/staff-avatars/avatar-%1.webp").arg(n);
    const auto r = fetch(server->imageBase() + "/" + rel + "?v=3");
    ASSERT_EQ(r.status, 200) << rel.toStdString();
    EXPECT_EQ(QImage::fromData(r.body), sourcePicture(rel)) << rel.toStdString();
  }
}

TEST_F(DemoStorePictures, SeedWritesEveryFormOfPictureReference) {
  int bare = 0, bareName = 0, path = 0, pathName = 0, hostLink = 0, storeLink = 0, withQuery = 0, none = 0,
      emptyText = 0, nullText = 0;
  for (const QVariantMap& p : products()) {
    const QVariant url = p.value("image_url");
    const QVariant name = p.value("image_name");
    const QString u = url.toString();
    if (url.isNull() && name.isNull())
      ++none;
    else if (!url.isNull() && u.isEmpty())
      ++emptyText;
    else if (u == QLatin1String("null"))
      ++nullText;
    else if (url.isNull())
      (name.toString().contains('/') ? pathName : bareName)++;
    else if (u.startsWith(server->baseUrl() + "/images/"))
      ++hostLink;
    else if (u.startsWith(server->baseUrl() + "/storage/v1/object/public/images/"))
      ++storeLink;
    else if (u.startsWith("https://"))
      ADD_FAILURE() << "a full link to another origin: " << u.toStdString();
    else
      (u.contains('/') ? path : bare)++;
    if (u.contains('?')) ++withQuery;
  }
  EXPECT_GE(bare, 1);
  EXPECT_GE(bareName, 1);
  EXPECT_GE(path, 1);
  EXPECT_GE(pathName, 1);
  EXPECT_GE(hostLink, 1);
  EXPECT_GE(storeLink, 1);
  EXPECT_GE(withQuery, 1);
  EXPECT_GE(none, 1);
  EXPECT_GE(emptyText, 1);
  EXPECT_GE(nullText, 1);
  for (const QJsonValue& c : posInit().value("categories").toArray())
    EXPECT_TRUE(c.toObject().value("image_url").toString().startsWith("demo/categories/"));
}

// The full links were written at seed time for port 0 and now name the
// port the server answers on.
TEST_F(DemoStorePictures, FullLinksFollowThePortTheServerAnswersOn) {
  const auto r = server->get("/api/settings", token, LocalServer::demoBrandId());
  ASSERT_EQ(r.status, 200);
  const QString logo = r.json.value("settings").toObject().value("logo_url").toString();
  EXPECT_EQ(logo, server->imageBase() + "/" + demo::kLogoFile);
  const auto pic = fetch(logo);
  ASSERT_EQ(pic.status, 200);
  EXPECT_EQ(pic.headers.value("content-type"), "image/png");
  EXPECT_EQ(decode(pic.body), sourcePicture(demo::kLogoFile).convertToFormat(decode(pic.body).format()));
}

// Each product by the app's reading rule: the picture drawn for it, in its
// format; the broken link answers 404; the products without one have no URL.
TEST_F(DemoStorePictures, EveryReferenceAnswersWithItsOwnPicture) {
  QHash<QString, const demo::Product*> byName;
  for (const demo::Category& c : demo::catalogue())
    for (const demo::Product& p : c.products) byName.insert(QString::fromUtf8(p.name), &p);
  const QList<QVariantMap> list = products();
  ASSERT_EQ(list.size(), byName.size());
  QSet<QByteArray> formats;
  for (const QVariantMap& product : list) {
    const demo::Product* p = byName.value(product.value("name").toString());
    ASSERT_NE(p, nullptr);
    SCOPED_TRACE(p->file);
    const QString url = PosCatalogueState::productImageUrl(product);
    // The grid, the bill line and the customise dialog read it alike.
    EXPECT_EQ(ui::ProductCard::resolveProductImageUrl(product), url);
    EXPECT_EQ(cart::cartLineImageUrl(product), url);
    EXPECT_EQ(cart::resolveToppingImageUrl(read::first(product, {"image_url", "image_name"})).toString(), url);
    switch (p->ref) {
      case demo::Ref::None:
      case demo::Ref::EmptyText:
      case demo::Ref::NullText: EXPECT_TRUE(url.isEmpty()) << url.toStdString(); continue;
      case demo::Ref::Broken: EXPECT_EQ(fetch(url).status, 404); continue;
      default: break;
    }
    const auto r = fetch(url);
    ASSERT_EQ(r.status, 200) << url.toStdString();
    QByteArray format;
    const QImage got = decode(r.body, &format);
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(format, formatOf(p->file));
    EXPECT_EQ(r.headers.value("content-type"), "image/" + formatOf(p->file));
    formats.insert(format);
    const QImage want = sourcePicture(p->file);
    EXPECT_EQ(got.size(), want.size());
    // The grey band tells the files apart (JPEG and WebP are lossy).
    EXPECT_NEAR(qGray(got.pixel(10, 3)), qGray(want.pixel(10, 3)), 6);
    EXPECT_NEAR(QColor(got.pixel(50, 40)).hue(), QColor(want.pixel(50, 40)).hue(), 12);
  }
  EXPECT_EQ(formats, (QSet<QByteArray>{"jpeg", "webp", "png"}));
}

// The customise dialog of the cocoa, whose picture is a bare name (a file of
// the public image store), with one topping under a bare name and one under
// a path on the image host: all three pictures are drawn, none is an icon.
TEST_F(DemoStorePictures, TheCustomiseDialogDrawsTheProductAndToppingPictures) {
  QVariantMap cocoa;
  for (const QVariantMap& p : products())
    if (p.value("name").toString() == QString::fromUtf8("โกโก้")) cocoa = p;
  ASSERT_EQ(read::text(read::first(cocoa, {"image_url", "image_name"})), "demo-cocoa.webp");
  const QVariantMap toppings{{"id", "g1"},
                             {"name", QString::fromUtf8("ท็อปปิ้ง")},
                             {"choices", QVariantList{QVariantMap{{"id", "t1"},
                                                                  {"name", QString::fromUtf8("ไข่มุก")},
                                                                  {"price", 10},
                                                                  {"image_name", "demo-matcha.webp"}},
                                                      QVariantMap{{"id", "t2"},
                                                                  {"name", QString::fromUtf8("วุ้น")},
                                                                  {"price", 5},
                                                                  {"image_url", "/demo/food/kaprao.png"}}}}};
  QWidget window;
  window.resize(1000, 800);
  window.show();
  cart::ProductCustomisationDialog::Params params;
  params.product = cocoa;
  params.toppingGroups = {toppings};
  params.priceOf = [](const QVariantMap& p, const QString& v) {
    return cart::calculatePrice(p, v, {}, QDateTime::currentDateTime());
  };
  bool closed = false;
  startDetached([&]() -> QCoro::Task<> {
    co_await cart::showOneStopProductModal(&window, params);
    closed = true;
  }());
  ASSERT_TRUE(qvtest::waitUntil([&] { return window.findChild<cart::ProductCustomisationDialog*>() != nullptr; }));
  auto* dialog = window.findChild<cart::ProductCustomisationDialog*>();
  const QList<ui::CorsSafeNetworkImage*> pictures = dialog->findChildren<ui::CorsSafeNetworkImage*>();
  ASSERT_EQ(pictures.size(), 3);
  ASSERT_TRUE(qvtest::waitUntil([&] {
    return std::none_of(pictures.begin(), pictures.end(),
                        [](auto* p) { return p->state() == ui::CorsSafeNetworkImage::State::Loading; });
  }));
  QStringList links;
  for (ui::CorsSafeNetworkImage* p : pictures) {
    EXPECT_EQ(p->state(), ui::CorsSafeNetworkImage::State::Loaded) << p->url().toStdString();
    links << p->url();
  }
  links.sort();
  EXPECT_EQ(links, (QStringList{server->imageBase() + "/demo/food/kaprao.png",
                                server->baseUrl() + "/storage/v1/object/public/images/demo-cocoa.webp",
                                server->baseUrl() + "/storage/v1/object/public/images/demo-matcha.webp"}));
  qvtest::processEvents();
  qvtest::grab(dialog, "customise_dialog_pictures");
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(qvtest::waitUntil([&] { return closed; }));
}

// The POS keeps every picture as a file of its image folder; the next start
// finds them there and asks the server again only for the broken link.
TEST_F(DemoStorePictures, SecondStartAsksForNoPictureItAlreadyHas) {
  qvtest::await(StorageService::saveSession(server->loginReply(LocalServer::ownerEmail(), server->passwords().owner)
                                                .json.value("session")
                                                .toObject()
                                                .toVariantMap()));
  const QString brand = LocalServer::demoBrandId();
  qvtest::await(StorageService::saveBrandId(brand));
  const QString folder = PosImagePathResolver::imageFolderFor(brand);
  QDir(folder).removeRecursively();
  // The grid's own tiles off: the server log then shows the picture
  // cache's requests alone (a tile in view loads its picture over the
  // network while a refresh has not yet carried the files over).
  PreferenceStore::instance().setBool("pos_show_product_images_" + brand, false);
  int withPicture = 0;
  for (const demo::Category& c : demo::catalogue())
    for (const demo::Product& p : c.products)
      if (p.ref != demo::Ref::None && p.ref != demo::Ref::EmptyText && p.ref != demo::Ref::NullText &&
          p.ref != demo::Ref::Broken)
        ++withPicture;

  const auto startPos = [&] {
    auto screen = std::make_unique<PosScreen>(brand);
    QSignalSpy started(screen->state(), &PosScreenState::startupFinished);
    EXPECT_TRUE(qvtest::waitUntil([&] { return started.count() > 0; }, 30000));
    PosRealtimeService::instance().stop();
    return screen;
  };
  const auto filesOnDisk = [&] { return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size(); };
  const auto pathsKept = [&] {
    int n = 0;
    for (const QVariantMap& row : qvtest::await(
             qvtest::await(DatabaseHelper::instance().database())
                 ->query(QStringLiteral("SELECT local_image_path FROM products WHERE brand_id = ?"), {brand})))
      if (!row.value("local_image_path").toString().isEmpty()) ++n;
    return n;
  };

  const qsizetype before = server->serverLog().size();
  {
    auto screen = startPos();
    ASSERT_TRUE(qvtest::waitUntil(
        [&] { return pathsKept() == withPicture && !screen->state()->catalogue.isCachingImages; }, 30000))
        << pathsKept() << " of " << withPicture;
  }
  EXPECT_EQ(filesOnDisk(), withPicture);
  const QString first = server->serverLog().mid(before);
  // The products' pictures, and once the store logo that slips print (the
  // POS copies it with the store record).
  EXPECT_EQ(imageRequests(first, "200"), withPicture + 1);
  EXPECT_EQ(imagePaths(first).filter(QStringLiteral("/images/demo/logo.png 200")).size(), 1);
  // The kept file is the server's picture, byte for byte.
  const QVariantMap espresso = products().first();
  const QString kept =
      PosImagePathResolver::resolve(qvtest::await(qvtest::await(DatabaseHelper::instance().database())
                                                      ->query(QStringLiteral("SELECT local_image_path FROM "
                                                                             "products WHERE id = ?"),
                                                              {espresso.value("id")}))
                                        .first()
                                        .value("local_image_path"))
          .value_or(QString());
  ASSERT_FALSE(kept.isEmpty());
  QFile keptFile(kept);
  ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(keptFile.readAll(), fetch(PosCatalogueState::productImageUrl(espresso)).body);

  // The next start, with the decoded pictures gone and the server restarted.
  ui::ImageCache::instance().clear();
  server->stop();
  ASSERT_TRUE(server->start());
  const qsizetype restart = server->serverLog().size();
  {
    auto screen = startPos();
    qvtest::await(screen->state()->fetchPosData(true));
    ASSERT_TRUE(qvtest::waitUntil([&] { return !screen->state()->catalogue.isCachingImages; }, 30000));
    EXPECT_EQ(pathsKept(), withPicture);
  }
  const QString second = server->serverLog().mid(restart);
  EXPECT_TRUE(second.contains("GET /api/pos/init 200")) << second.toStdString();
  EXPECT_EQ(imageRequests(second, "200"), 0) << second.toStdString();
  for (const QString& line : imagePaths(second)) EXPECT_EQ(line, "/images/demo/snack/fried-wonton.png 404");
  EXPECT_EQ(filesOnDisk(), withPicture);
  PreferenceStore::instance().remove("pos_show_product_images_" + brand);
}

// Without drawn pictures (a run without npm) the server starts as ever and
// answers 404 for the pictures, so the app shows its fallbacks.
TEST(DemoStoreWithoutPictures, ServerStartsAndAnswersNotFound) {
  qunsetenv("QV_DEMO_PICTURES_DIR");
  LocalServer bare;
  ASSERT_TRUE(bare.start()) << bare.serverLog().toStdString();
  const QString token = bare.login(LocalServer::ownerEmail(), bare.passwords().owner);
  const auto init = bare.get("/api/pos/init", token, LocalServer::demoBrandId());
  ASSERT_EQ(init.status, 200);
  int withReference = 0;
  for (const QJsonValue& v : init.json.value("products").toArray()) {
    const QString ref = v.toObject().value("image_url").toString();
    if (ref.isEmpty() || ref == QLatin1String("null") || ref.startsWith("https://")) continue;
    ++withReference;
    const QString path = ref.contains('/') ? "/images/" + ref : "/storage/v1/object/public/images/" + ref;
    EXPECT_EQ(bare.get(path).status, 404) << path.toStdString();
  }
  EXPECT_GT(withReference, 0);
  EXPECT_TRUE(QDir(bare.dataDir() + "/images").entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// run.sh lists the seeded cashier and chef on the staff screen.
TEST(DemoStaff, SeededMembersBecomeStaffAccountsOnce) {
  qvtest::registerSecureStorageFileBackend();
  LocalServer server;
  ASSERT_TRUE(server.start()) << server.serverLog().toStdString();
  const auto run = [&] {
    QProcess p;
    p.start(QStringLiteral(QV_SERVER_PROGRAM), {"--data-dir", server.dataDir(), "admin", "demo-staff"});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  };
  EXPECT_EQ(run(), "2 demo staff accounts written");
  EXPECT_EQ(run(), "0 demo staff accounts written");
  const QString owner = server.login(LocalServer::ownerEmail(), server.passwords().owner);
  const auto r = server.get("/api/staff", owner, LocalServer::demoBrandId());
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  QMap<QString, QJsonObject> byEmail;
  for (const QJsonValue& v : r.json.value("data").toArray()) byEmail.insert(v["email"].toString(), v.toObject());
  ASSERT_EQ(byEmail.keys(), (QStringList{LocalServer::cashierEmail(), LocalServer::chefEmail()}));
  EXPECT_EQ(byEmail[LocalServer::chefEmail()]["role"].toString(), "chef");
  EXPECT_EQ(byEmail[LocalServer::chefEmail()]["permissions"].toArray(), QJsonArray{"kitchen"});
  EXPECT_TRUE(byEmail[LocalServer::cashierEmail()]["is_active"].toBool());
  // Still the same accounts: the cashier signs in as before.
  EXPECT_FALSE(server.login(LocalServer::cashierEmail(), server.passwords().cashier).isEmpty());
}

// The pictures scripts/make_demo_pictures.sh drew (run by run.sh and
// test.sh): each listed file is a picture in its format with the emoji on
// its tile, and the emoji font's licence lies beside them.
TEST(DemoPicturesDrawn, EveryListedFileIsAPictureOnItsTile) {
  const QString dir = qvtest::sourceDir() + "/build/demo-pictures";
  if (!QFile::exists(dir + "/.complete")) GTEST_SKIP() << "not drawn: run scripts/make_demo_pictures.sh";
  for (const demo::PictureFile& f : demo::pictureFiles()) {
    SCOPED_TRACE(f.path.toStdString());
    QFile file(dir + "/" + f.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray format;
    const QImage img = decode(file.readAll(), &format);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(format, formatOf(f.path));
    EXPECT_EQ(img.size(), QSize(f.width, f.height));
    const QColor tile(f.tile);
    const QColor corner = img.pixelColor(4, 4);
    EXPECT_NEAR(corner.red(), tile.red(), 8);
    EXPECT_NEAR(corner.green(), tile.green(), 8);
    EXPECT_NEAR(corner.blue(), tile.blue(), 8);
    // The emoji lies in the middle: a plain tile would give none of these.
    int drawn = 0;
    const QPoint mid = img.rect().center();
    for (int y = mid.y() - 64; y < mid.y() + 64; y += 4)
      for (int x = mid.x() - 64; x < mid.x() + 64; x += 4) {
        const QColor c = img.pixelColor(x, y);
        if (qAbs(c.red() - tile.red()) + qAbs(c.green() - tile.green()) + qAbs(c.blue() - tile.blue()) > 60) ++drawn;
      }
    EXPECT_GT(drawn, 40);
  }
  QFile lic(dir + "/" + demo::kLicenceFile);
  ASSERT_TRUE(lic.open(QIODevice::ReadOnly));
  EXPECT_TRUE(lic.readAll().contains("SIL Open Font License"));
}

}  // namespace
