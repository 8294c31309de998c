// The product picture element against real files and a picture server on
// loopback; retry delays run on the fake clock.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "support/fake_time_source.h"
#include "support/test_support.h"
#include "pos/widgets/pos_product_image.h"
#include "pos/pos_image_path_resolver.h"
#include "ui/image_cache.h"

using qv::ui::PosProductImage;
using Shown = PosProductImage::Shown;

namespace {

// Answers every GET on 127.0.0.1 with 404, or with a PNG when told to, or
// keeps the answer back.
class PictureServer : public QObject {
 public:
  // Port 0 lets the system pick a free port, which url() reads back, so test runs side by side do
  // not collide.
  PictureServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // A request may arrive in pieces, so bytes are gathered per socket until the blank line
          // that ends the headers.
          buffer[s] += s->readAll();
          if (!buffer[s].contains("\r\n\r\n")) return;
          const QByteArray line = buffer[s].left(buffer[s].indexOf("\r\n"));
          // The middle word of "GET /ok.png HTTP/1.1" is "/ok.png". It is noted before the hold
          // check, so a request that is kept waiting still counts.
          paths << QString::fromLatin1(line.split(' ').value(1));
          buffer.remove(s);
          if (holdAnswers) return;
          QByteArray body;
          QByteArray status = "404 Not Found";
          if (servePng) {
            QImage img(40, 30, QImage::Format_RGB32);
            img.fill(Qt::red);
            QBuffer b(&body);
            b.open(QIODevice::WriteOnly);
            img.save(&b, "PNG");
            status = "200 OK";
          }
          // A 404 goes out with an empty body and length 0. The PNG is encoded into body first
          // because its size has to precede it.
          s->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          // Closes only after the written bytes have gone out, so the answer is not cut short.
          s->disconnectFromHost();
        });
        // The socket is still emitting its own signal here, so its deletion has to wait for the
        // event loop.
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& name) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(name);
  }
  QTcpServer server;
  QHash<QTcpSocket*, QByteArray> buffer;
  // One entry per complete request, in order of arrival and with the leading slash.
  QStringList paths;
  bool servePng = false;
  bool holdAnswers = false;
};

PosProductImage::Options cardOptions() { return {}; }

class PosProductImageTest : public ::testing::Test {
 protected:
  // The cache is shared by the whole process. A picture left by an earlier test could otherwise
  // satisfy a load that this test expects to see.
  void SetUp() override { qv::ui::ImageCache::instance().clear(); }
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    // The file is flushed and closed when f goes out of scope, so the returned path can be read at
    // once.
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }
  QString writePng(const QString& name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    const QString path = dir.filePath(name);
    img.save(path, "PNG");
    return path;
  }
  QTemporaryDir dir;
  qvtest::FakeTimeSource clock;
  // Declared after clock, so it is set up once the clock exists and is gone before the clock is
  // destroyed.
  qvtest::FakeTimeScope scope{clock};
};

TEST_F(PosProductImageTest, LocalFileAndFallbacks) {
  PictureServer server;
  const QString good = writePng("p1.png", 900, 600);
  const QString bad = writeFile("p2.png", "not a picture");
  struct Case {
    const char* what;
    QString local;
    QString url;
    // What shows straight after construction; settled is read after the work due at the current
    // fake time has run.
    Shown first;
    Shown settled;
    int loads;
  };
  const Case cases[] = {
      {.what = "nothing at all",
       .local = "",
       .url = "",
       .first = Shown::Placeholder,
       .settled = Shown::Placeholder,
       .loads = 0},
      {.what = "missing file, no URL",
       .local = dir.filePath("gone.png"),
       .url = "",
       .first = Shown::Placeholder,
       .settled = Shown::Placeholder,
       .loads = 0},
      {.what = "good file",
       .local = good,
       .url = server.url("x.png"),
       .first = Shown::LocalFile,
       .settled = Shown::LocalFile,
       .loads = 0},
      {.what = "bad file without URL ends on the placeholder",
       .local = bad,
       .url = "",
       .first = Shown::ErrorIcon,
       .settled = Shown::Placeholder,
       .loads = 0},
      {.what = "bad file with URL goes to the network",
       .local = bad,
       .url = server.url("y.png"),
       .first = Shown::Placeholder,
       .settled = Shown::Placeholder,
       .loads = 1},
  };
  // The network case is read while its load is on its way: an answer in
  // the middle of the checks would start the retry.
  server.holdAnswers = true;
  for (const Case& c : cases) {
    PosProductImage image(c.local, c.url, cardOptions());
    image.resize(120, 120);
    EXPECT_EQ(image.shown(), c.first) << c.what;
    // Moves no time but runs what is already due. The unreadable file without a URL changes here
    // from the error icon to the placeholder.
    clock.advance(0);
    EXPECT_EQ(image.shown(), c.settled) << c.what;
    EXPECT_EQ(image.networkLoads(), c.loads) << c.what;
    EXPECT_FALSE(image.retryPending()) << c.what;
  }
}

TEST_F(PosProductImageTest, LocalPictureDecodedAtItsWidth) {
  const QString good = writePng("wide.png", 1400, 700);
  PosProductImage image(good, {}, cardOptions());
  // A 2:1 picture in an upright box. Cover scales 1400x700 to 360x180 and crops the sides; fitting
  // it whole would give 140x70 and leave 55 empty rows above and below, which the corner pixels
  // would reveal.
  image.resize(140, 180);
  ASSERT_EQ(image.shown(), Shown::LocalFile);
  const QImage shot = image.grab().toImage();
  // Drawn with cover: the picture fills the whole box.
  EXPECT_EQ(QColor(shot.pixel(2, 2)), QColor(Qt::darkGreen));
  // Measured from the grabbed image, whose size in pixels can differ from 140x180 on a scaled
  // display.
  EXPECT_EQ(QColor(shot.pixel(shot.width() - 3, shot.height() - 3)), QColor(Qt::darkGreen));
}

TEST_F(PosProductImageTest, FailingUrlRetriesThenGivesUp) {
  PictureServer server;
  const QString url = server.url("fail.png");
  PosProductImage image({}, url, cardOptions());
  image.resize(100, 100);
  auto failedLoads = [&](int n) {
    // Seeing the request is not enough: the failure must also have reached the element and set its
    // retry timer, or advancing the clock would have nothing to fire.
    return qvtest::waitUntil([&] { return server.paths.size() >= n && image.retryPending(); }, 5000);
  };
  // First load, then retries 2 s, 5 s and 12 s after each failure.
  const qint64 delays[] = {2000, 5000, 12000};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(failedLoads(i + 1)) << i;
    // A retry that is only waiting is not counted yet, so after the first failure this is 0 while
    // networkLoads() is 1.
    EXPECT_EQ(image.retryCount(), i);
    // For the first delay the clock stops at 1999 ms with one load, and the next millisecond
    // starts the second.
    clock.advance(delays[i] - 1);
    EXPECT_EQ(image.networkLoads(), i + 1) << "not before its delay";
    clock.advance(1);
    EXPECT_EQ(image.networkLoads(), i + 2);
    EXPECT_EQ(image.shown(), Shown::Placeholder);
  }
  ASSERT_TRUE(qvtest::waitUntil([&] {
    clock.advance(0);
    return image.networkFailed();
  }));
  EXPECT_EQ(image.shown(), Shown::ErrorIcon);
  // The first load plus three retries.
  EXPECT_EQ(server.paths.size(), 4);
  // The same source again changes nothing; a new URL starts afresh.
  image.setSource({}, url);
  EXPECT_TRUE(image.networkFailed());
  // Set before the new source, since the server picks its answer when the request arrives.
  server.servePng = true;
  image.setSource({}, server.url("ok.png"));
  EXPECT_EQ(image.retryCount(), 0);
  EXPECT_FALSE(image.networkFailed());
  ASSERT_TRUE(qvtest::waitUntil([&] { return image.shown() == Shown::NetworkPicture; }));
  EXPECT_EQ(server.paths.last(), "/ok.png");
}

TEST_F(PosProductImageTest, RemovedWhileRetryPending) {
  PictureServer server;
  auto* image = new PosProductImage({}, server.url("gone.png"), cardOptions());
  QPointer<PosProductImage> guard(image);
  ASSERT_TRUE(qvtest::waitUntil([&] { return image->retryPending(); }));
  const int pending = clock.pendingCount();
  delete image;
  // Deleting the element must take its retry timer off the clock. The count is compared, not
  // expected to be zero, so other timers do not matter.
  EXPECT_LT(clock.pendingCount(), pending);
  // Longer than the three retry delays together (2 + 5 + 12 = 19 s), so a surviving timer would
  // come due.
  clock.advance(20000);
  EXPECT_EQ(server.paths.size(), 1);
}

TEST_F(PosProductImageTest, PathResolverIsUsed) {
  const QString real = writePng("moved.png", 50, 50);
  // The resolver is shared by all elements and this one refers to the local variable real, so it
  // must be cleared before the test ends.
  PosProductImage::setPathResolver(
      [&](const QString& stored) { return stored.endsWith("old/moved.png") ? real : QString(); });
  PosProductImage image("/somewhere/old/moved.png", {}, cardOptions());
  EXPECT_EQ(image.shown(), Shown::LocalFile);
  PosProductImage::setPathResolver({});
  PosProductImage missing("/somewhere/old/moved.png", {}, cardOptions());
  EXPECT_EQ(missing.shown(), Shown::Placeholder);
}

// Product pictures live in the one shared cache: the POS's eviction of a
// replaced picture file really forgets it, so the next element reads the new
// file; a network picture shown once comes from the cache the next time.
TEST_F(PosProductImageTest, TheSharedCacheHoldsPicturesAndEvictionClearsThem) {
  const QString path = dir.filePath("same.png");
  // ASSERT_TRUE needs a function returning void, and a failure leaves only this lambda, not the
  // test.
  const auto writeColour = [&](QColor c) {
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(path, "PNG"));
  };
  writeColour(Qt::red);
  // Cache entries are looked up by source and decode width together, so the lookups below must use
  // the width the elements decode at.
  const int width = cardOptions().decodeWidth;
  const auto pictureColour = [](PosProductImage& image) {
    image.resize(60, 40);
    return image.grab().toImage().pixelColor(30, 20);
  };
  {
    PosProductImage first(path, {}, cardOptions());
    ASSERT_EQ(first.shown(), Shown::LocalFile);
    EXPECT_EQ(pictureColour(first), QColor(Qt::red));
  }
  // The element is already destroyed here, so the cache keeps the picture on its own.
  EXPECT_TRUE(qv::ui::ImageCache::instance().find(qv::ui::ImageCache::fileSource(path), width));
  // A new picture in the same file: until the POS evicts it the cache shows the old one.
  writeColour(Qt::blue);
  {
    PosProductImage stale(path, {}, cardOptions());
    EXPECT_EQ(pictureColour(stale), QColor(Qt::red));
  }
  qv::PosImagePathResolver::evictDecoded(path);
  EXPECT_FALSE(qv::ui::ImageCache::instance().find(qv::ui::ImageCache::fileSource(path), width));
  PosProductImage fresh(path, {}, cardOptions());
  EXPECT_EQ(pictureColour(fresh), QColor(Qt::blue));

  PictureServer server;
  server.servePng = true;
  PosProductImage net({}, server.url("n.png"), cardOptions());
  ASSERT_TRUE(qvtest::waitUntil([&] { return net.shown() == Shown::NetworkPicture; }));
  PosProductImage again({}, server.url("n.png"), cardOptions());
  // Checked without waiting: the cached picture is there as soon as the element is built.
  EXPECT_EQ(again.shown(), Shown::NetworkPicture);
  EXPECT_EQ(again.networkLoads(), 0);
  EXPECT_EQ(server.paths.size(), 1);
}

}  // namespace
