#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "quorvane/channel.h"
#include "support/drawn_picture.h"
#include "support/test_support.h"
#include "net/cors_helper.h"
#include "net/file_download_helper.h"
#include "ui/avatar_tile.h"
#include "ui/cors_safe_network_image.h"
#include "ui/image_cache.h"
#include "ui/image_loader.h"

using qv::ui::AvatarTile;
using qv::ui::CorsSafeNetworkImage;
using qv::ui::ImageCache;
using qv::ui::ImageLoader;

namespace {

QImage pngImage(QSize size, QColor color) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(color);
  return img;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True when the task ends with SaveOrShareError.
QCoro::Task<bool> failsWithShareError(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (const qv::SaveOrShareError&) {
    co_return true;
  }
  co_return false;
}

class SaveOrShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.downloadsDir = [this] { return downloads.path(); };
    env.tempDir = [this] { return temp.path(); };
    env.run = [this](QString program, QStringList args) -> QCoro::Task<bool> {
      calls << (QStringList{program} + args);
      co_return revealWorks;
    };
    qv::setSaveOrShareEnvironment(&env);
    quorvane::Messenger::instance().setMethodHandler(
        "quorvane/share",
        [this](const QString& method, const QVariant& args, std::shared_ptr<quorvane::MethodResult> r) {
          shared << method + ":" + args.toMap().value("paths").toStringList().join(",") + "|" +
                        args.toMap().value("text").toString();
          for (const QString& p : args.toMap().value("paths").toStringList()) sharedBytes << readAll(p);
          r->success(QVariantMap{{"status", shareStatus}, {"saved_paths", QStringList{}}});
        });
  }
  void TearDown() override {
    qv::setSaveOrShareEnvironment(nullptr);
    quorvane::Messenger::instance().reset();
  }
  QTemporaryDir downloads, temp;
  qv::SaveOrShareEnvironment env;
  bool revealWorks = true;
  QString shareStatus = "success";
  QList<QStringList> calls;
  QStringList shared;
  QList<QByteArray> sharedBytes;
};

TEST_F(SaveOrShareTest, OverwritesAndRevealsWithArgumentList) {
  const QString target = QDir(downloads.path()).filePath("invoice.pdf");
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old contents that are longer");
  old.close();
  qvtest::await(qv::saveOrShareFile("%PDF-new", "invoice.pdf", "application/pdf", "ใบกำกับภาษี"));
  EXPECT_EQ(readAll(target), QByteArray("%PDF-new"));
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].first(), "dbus-send");
  EXPECT_TRUE(calls[0].contains("array:string:" + QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded)));
  EXPECT_TRUE(shared.isEmpty());
}

// Without a file manager to show it, the file is saved once, where the user
// chooses through the share facility: the Downloads copy nobody was shown
// is taken back (it once stayed there unannounced beside the user's copy),
// and the temporary copy goes once the share has answered.
TEST_F(SaveOrShareTest, FailedRevealSharesTheFileAndLeavesNoOtherCopy) {
  revealWorks = false;
  qvtest::await(qv::saveOrShareFile("PNGDATA", "slip.png", "image/png", "ใบเสร็จ 2 หน้า"));
  // Both the file manager call and the folder fallback were tried.
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[1].first(), "xdg-open");
  const QString tempCopy = QDir(temp.path()).filePath("slip.png");
  EXPECT_EQ(shared, QStringList{"shareFiles:" + tempCopy + "|ใบเสร็จ 2 หน้า"});
  EXPECT_EQ(sharedBytes, QList<QByteArray>{QByteArray("PNGDATA")});
  EXPECT_FALSE(QFile::exists(QDir(downloads.path()).filePath("slip.png")));
  EXPECT_FALSE(QFile::exists(tempCopy));
}

TEST_F(SaveOrShareTest, ShareFailureReachesCaller) {
  revealWorks = false;
  shareStatus = "unavailable";
  EXPECT_TRUE(qvtest::await(failsWithShareError(qv::saveOrShareFile("x", "a.pdf", "application/pdf", ""))));
  quorvane::Messenger::instance().reset();  // no handler at all
  EXPECT_TRUE(qvtest::await(failsWithShareError(qv::saveOrShareFile("x", "a.pdf", "application/pdf", ""))));
  shareStatus = "dismissed";
  SetUp();
  EXPECT_FALSE(qvtest::await(failsWithShareError(qv::saveOrShareFile("x", "a.pdf", "application/pdf", ""))));
}

TEST_F(SaveOrShareTest, RevealThroughRealProcessesThatFinishLater) {
  // Real processes end on a later turn of the event loop, so every await on
  // the way resumes a suspended frame (a stand-in that answers at once never
  // does). The file manager call fails here and the folder opener works.
  const auto real = qv::defaultSaveOrShareEnvironment().run;
  env.run = [this, real](QString program, QStringList args) -> QCoro::Task<bool> {
    calls << (QStringList{program} + args);
    return real(program == QLatin1String("dbus-send") ? QStringLiteral("false") : QStringLiteral("true"), {});
  };
  qv::setSaveOrShareEnvironment(&env);
  for (int i = 0; i < 3; ++i) qvtest::await(qv::saveOrShareFile("%PDF-1", "later.pdf", "application/pdf", ""));
  ASSERT_EQ(calls.size(), 6);
  EXPECT_EQ(calls[1].first(), "xdg-open");
  EXPECT_EQ(readAll(QDir(downloads.path()).filePath("later.pdf")), QByteArray("%PDF-1"));
  EXPECT_TRUE(shared.isEmpty());
}

TEST_F(SaveOrShareTest, NamesStayInsideTheFolder) {
  struct Case {
    QString in, out;
  };
  for (const Case& c :
       {Case{.in = "../../evil.pdf", .out = "evil.pdf"}, Case{.in = "..\\..\\win.png", .out = "win.png"},
        Case{.in = "/etc/passwd", .out = "passwd"}, Case{.in = "a\nb\u0007.pdf", .out = "ab.pdf"},
        Case{.in = "..", .out = "file"}, Case{.in = "ใบเสร็จ..pdf", .out = "ใบเสร็จpdf"}, Case{.in = "", .out = "file"}})
    EXPECT_EQ(qv::safeFileName(c.in), c.out) << c.in.toStdString();
  qvtest::await(qv::saveOrShareFile("data", "../outside.pdf", "application/pdf", ""));
  EXPECT_TRUE(QFile::exists(QDir(downloads.path()).filePath("outside.pdf")));
  EXPECT_FALSE(QFile::exists(QDir(downloads.path()).filePath("../outside.pdf")));
}

// A program that is not installed fails at once: its start is not waited
// for until the start's time-out (the export's save dialog once came 10 s
// late on a machine without xdg-open). A program that runs still ends later.
TEST(SaveOrShareProcesses, AMissingProgramFailsWithoutWaiting) {
  const auto run = qv::defaultSaveOrShareEnvironment().run;
  auto missing = run(QStringLiteral("qv-no-such-program-here"), {});
  EXPECT_TRUE(missing.isReady());
  EXPECT_FALSE(qvtest::await(std::move(missing)));
  auto present = run(QStringLiteral("true"), {});
  EXPECT_FALSE(present.isReady());
  EXPECT_TRUE(qvtest::await(std::move(present)));
}

TEST(CorsHelper, Trims) {
  EXPECT_EQ(qv::wrapWebCorsProxy("https://img.local/a.png\n"), "https://img.local/a.png");
  EXPECT_EQ(qv::wrapWebCorsProxy(""), "");
}

// A loopback HTTP server answering each path with a fixed status and body.
class TinyHttp : public QTcpServer {
 public:
  QMap<QString, std::pair<int, QByteArray>> routes;
  QStringList hits;
  TinyHttp() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          const QByteArray head = s->readAll();
          const QString path = QString::fromLatin1(head.split(' ').value(1));
          hits << path;
          const auto [status, body] = routes.value(path, {404, "missing"});
          s->write("HTTP/1.1 " + QByteArray::number(status) +
                   " X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
    listen(QHostAddress::LocalHost, 0);
  }
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }
};

QByteArray pngOf(QSize size, QColor color) { return qvtest::drawnPicture(color, size, "PNG", QImage::Format_ARGB32); }

quint32 crc32(const QByteArray& data) {
  quint32 c = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// A real PNG whose header claims a picture of side × side.
QByteArray hugePng(quint32 side) {
  QByteArray png = pngOf({4, 4}, Qt::red);
  auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
  };
  put32(16, side);
  put32(20, side);
  put32(29, crc32(png.mid(12, 17)));
  return png;
}

TEST(CorsSafeNetworkImage, FallbackOnErrorsAndNonPictures) {
  TinyHttp http;
  http.routes["/ok.png"] = {200, pngOf({40, 30}, QColor(0x16, 0xA3, 0x4A))};
  http.routes["/gone.png"] = {500, pngOf({4, 4}, Qt::blue)};
  http.routes["/text.png"] = {200, "<html>not a picture</html>"};
  http.routes["/huge.png"] = {200, hugePng(40000)};
  struct Case {
    QString path;
    bool ok;
  };
  for (const Case& c : {Case{.path = "/ok.png", .ok = true}, Case{.path = "/gone.png", .ok = false},
                        Case{.path = "/missing.png", .ok = false}, Case{.path = "/text.png", .ok = false},
                        Case{.path = "/huge.png", .ok = false}}) {
    QWidget holder;
    holder.resize(120, 90);
    auto* fallback = new QLabel("ไม่มีรูป");
    auto* image = qv::ui::corsSafeNetworkImage(fallback, http.url(c.path) + "\n", &holder);
    image->resize(120, 90);
    holder.show();
    bool done = false, ok = false;
    QObject::connect(image, &qv::ui::CorsSafeNetworkImage::finished, image, [&](bool r) {
      done = true;
      ok = r;
    });
    ASSERT_TRUE(qvtest::waitUntil([&] { return done; })) << c.path.toStdString();
    EXPECT_EQ(ok, c.ok) << c.path.toStdString();
    EXPECT_EQ(fallback->isVisible(), !c.ok) << c.path.toStdString();
    if (c.ok) {
      EXPECT_EQ(image->image().size(), QSize(40, 30));
      EXPECT_EQ(image->grab().toImage().pixelColor(60, 45), QColor(0x16, 0xA3, 0x4A));
    }
  }
  // The huge one is refused before decoding.
  EXPECT_TRUE(ImageLoader::decode(hugePng(40000)).isNull());
  EXPECT_FALSE(ImageLoader::decode(hugePng(4)).isNull());
}

// One loader and one cache under every network picture: a second element
// for the same URL draws the cached picture without a second request, and
// a failure is not cached.
TEST(ImageLoader, NetworkPicturesComeOnceThroughTheSharedCache) {
  ImageCache::instance().clear();
  TinyHttp http;
  http.routes["/a.png"] = {200, pngOf({400, 200}, QColor(0xEA, 0x58, 0x0C))};
  const auto fetch = [&](const QString& path, int width) {
    std::optional<QImage> got;
    QObject context;
    ImageLoader::fetch(http.url(path), width, 5000, &context, [&](const QImage& img) { got = img; });
    EXPECT_TRUE(qvtest::waitUntil([&] { return got.has_value(); })) << path.toStdString();
    return got.value_or(QImage());
  };
  // Decoded no wider than asked, and kept at that width.
  const QImage small = fetch("/a.png", 100);
  EXPECT_EQ(small.size(), QSize(100, 50));
  EXPECT_EQ(ImageLoader::cached(http.url("/a.png"), 100).size(), QSize(100, 50));
  EXPECT_TRUE(ImageLoader::cached(http.url("/a.png"), 0).isNull());
  EXPECT_TRUE(fetch("/missing.png", 0).isNull());
  EXPECT_TRUE(ImageLoader::cached(http.url("/missing.png"), 0).isNull());
  // Not http(s): no request at all, and still one answer, later.
  EXPECT_TRUE(fetch("", 0).isNull());
  std::optional<QImage> local;
  QObject context;
  ImageLoader::fetch("file:///etc/passwd", 0, 5000, &context, [&](const QImage& img) { local = img; });
  EXPECT_FALSE(local.has_value());
  qvtest::processEvents();
  ASSERT_TRUE(local.has_value());
  EXPECT_TRUE(local->isNull());

  http.hits.clear();
  QWidget holder;
  auto* first = qv::ui::corsSafeNetworkImage(new QLabel("x"), http.url("/a.png"), &holder);
  ASSERT_TRUE(qvtest::waitUntil([&] { return first->state() == CorsSafeNetworkImage::State::Loaded; }));
  auto* second = qv::ui::corsSafeNetworkImage(new QLabel("x"), http.url("/a.png"), &holder);
  qvtest::processEvents();
  EXPECT_EQ(second->state(), CorsSafeNetworkImage::State::Loaded);
  EXPECT_EQ(http.hits, QStringList{"/a.png"});
  // A context that goes first cancels its load: its answer never runs.
  bool ran = false;
  {
    QObject gone;
    ImageLoader::fetch(http.url("/a.png"), 7, 5000, &gone, [&](const QImage&) { ran = true; });
  }
  qvtest::waitUntil([] { return false; }, 300);
  EXPECT_FALSE(ran);
}

// The avatar tile: a picture in memory, a picture at a URL (cropped to fill),
// the person glyph when the URL fails, an initial, else the person glyph.
TEST(AvatarTile, ShowsPictureUrlInitialOrPerson) {
  ImageCache::instance().clear();
  TinyHttp http;
  http.routes["/me.png"] = {200, pngOf({80, 40}, QColor(0x25, 0x63, 0xEB))};
  const QColor ground = QColor::fromRgba(0xFFDCFCE7), ink = QColor::fromRgba(0xFF15803D);
  QWidget holder;
  holder.resize(100, 100);
  auto* tile = new AvatarTile(42, 10, ground, ink, &holder);
  holder.show();
  const auto centre = [&] { return tile->grab().toImage().pixelColor(21, 21); };
  const auto inkPixels = [&] {
    const QImage img = tile->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        if (c.green() < 170 && c.green() > c.red() + 40) ++n;
      }
    return n;
  };

  tile->showAvatar(pngImage({10, 10}, Qt::red));
  EXPECT_EQ(tile->shown(), AvatarTile::Shown::Picture);
  EXPECT_EQ(centre(), QColor(Qt::red));

  tile->showAvatar({}, http.url("/me.png"));
  EXPECT_EQ(tile->shown(), AvatarTile::Shown::Network);
  ASSERT_NE(tile->networkImage(), nullptr);
  ASSERT_TRUE(qvtest::waitUntil([&] { return tile->networkImage()->state() == CorsSafeNetworkImage::State::Loaded; }));
  // Cropped to fill: the wide picture covers the whole square, corners rounded.
  EXPECT_EQ(centre(), QColor(0x25, 0x63, 0xEB));
  EXPECT_EQ(tile->grab().toImage().pixelColor(3, 21), QColor(0x25, 0x63, 0xEB));
  EXPECT_NE(tile->grab().toImage().pixelColor(0, 0), QColor(0x25, 0x63, 0xEB));

  tile->showAvatar({}, http.url("/gone.png"));
  ASSERT_TRUE(qvtest::waitUntil([&] { return tile->networkImage()->state() == CorsSafeNetworkImage::State::Failed; }));
  qvtest::grab(tile, "avatar_tile_failed_url");
  EXPECT_GT(inkPixels(), 20);  // the person glyph

  tile->showAvatar({}, {}, QStringLiteral("คุ"));
  EXPECT_EQ(tile->shown(), AvatarTile::Shown::Initial);
  EXPECT_EQ(tile->networkImage(), nullptr);
  EXPECT_EQ(tile->initial(), QStringLiteral("คุ"));
  EXPECT_GT(inkPixels(), 20);

  tile->showAvatar({});
  EXPECT_EQ(tile->shown(), AvatarTile::Shown::Person);
  EXPECT_GT(inkPixels(), 20);
  EXPECT_EQ(tile->grab().toImage().pixelColor(6, 36), ground);  // the ground around the glyph
}

}  // namespace
