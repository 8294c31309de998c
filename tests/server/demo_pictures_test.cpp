// The demo pictures as quorvane_demo_pictures draws them: an emoji of the
// colour emoji font on its tile at the picture's full size, as sharp as the
// font draws it (not a small picture enlarged), saved in the format its
// file name asks for, for every file the server lists.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "demo_catalogue.h"
#include "demo_picture_painter.h"

namespace pictures = qvs::pictures;
namespace demo = qvs::demo;

namespace {

const QString& family() {
  static const QString f = pictures::loadEmojiFont();
  return f;
}

bool isTile(QRgb c, const QColor& tile, int slack = 24) {
  return qAbs(qRed(c) - tile.red()) + qAbs(qGreen(c) - tile.green()) + qAbs(qBlue(c) - tile.blue()) <= slack;
}

// What of the picture is not its tile.
QRect drawnBox(const QImage& img, const QColor& tile) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (!isTile(img.pixel(x, y), tile)) box |= QRect(x, y, 1, 1);
  return box;
}

// The mean square of the steps in brightness between neighbouring pixels
// inside box: the energy of a picture's fine detail and crisp edges. An edge
// spread over k pixels, as enlarging a small picture spreads it, keeps its
// height but has about 1/k of this energy.
double edgeEnergy(const QImage& img, const QRect& box) {
  double sum = 0;
  int n = 0;
  for (int y = box.top(); y < box.bottom(); ++y)
    for (int x = box.left(); x < box.right(); ++x) {
      const int c = qGray(img.pixel(x, y));
      const int dx = qGray(img.pixel(x + 1, y)) - c, dy = qGray(img.pixel(x, y + 1)) - c;
      sum += dx * dx + dy * dy;
      ++n;
    }
  return n ? sum / n : 0;
}

QByteArray formatOf(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&f);
  return reader.format();
}

QString toolProgram() { return QStringLiteral(QV_DEMO_PICTURES_PROGRAM); }

struct ToolRun {
  int exitCode = -1;
  QString out, err;
};
ToolRun runTool(const QStringList& args, const QByteArray& input) {
  QProcess p;
  p.start(toolProgram(), args);
  if (!p.waitForStarted(30000)) return {};
  p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

TEST(DemoPictureEmoji, CodePointsBecomeTheirText) {
  struct Case {
    const char* name;
    std::u32string text;  // empty: refused
  };
  const Case cases[] = {
      {"2615", U"\u2615"},
      {"1f9d1-200d-1f4bc", U"\U0001F9D1\u200D\U0001F4BC"},
      {"1F370", U"\U0001F370"},
      {"", U""},
      {"zz", U""},
      {"2615-", U""},
      {"d800", U""},
      {"110000", U""},
  };
  for (const Case& c : cases) {
    const QString want = QString::fromUcs4(c.text.data(), qsizetype(c.text.size()));
    EXPECT_EQ(pictures::emojiText(QString::fromLatin1(c.name)), want) << c.name;
  }
}

// Each picture at its size: the tile colour at the edges, the emoji in the
// middle at its share of the shorter side (up to the largest height the
// font's bitmaps stay crisp at), and its edges as crisp as the
// font draws them: well above the same emoji drawn 64 pixels high and
// enlarged, as pictures enlarged from a small emoji image look.
TEST(DemoPictureDrawing, TheEmojiIsDrawnSharpAtThePicturesSize) {
  ASSERT_FALSE(family().isEmpty()) << "no colour emoji font at " << pictures::kEmojiFontFile;
  struct Case {
    const char* emoji;
    const char* tile;
    QSize size;
  };
  const Case cases[] = {
      {"2615", "#F3E3D3", {256, 256}},
      {"1f35c", "#FDE7C8", {256, 256}},
      {"1f9d1-200d-1f373", "#E0F2FE", {256, 256}},
      {"1f370", "#FBDDE6", {840, 420}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emoji);
    const QColor tile(c.tile);
    const QString emoji = pictures::emojiText(QString::fromLatin1(c.emoji));
    const QImage picture = pictures::drawPicture(emoji, tile, c.size, family());
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), c.size);
    for (const QPoint corner : {QPoint(2, 2), QPoint(c.size.width() - 3, c.size.height() - 3)})
      EXPECT_TRUE(isTile(picture.pixel(corner), tile, 0)) << corner.x() << "," << corner.y();
    const QRect box = drawnBox(picture, tile);
    const int want = pictures::emojiHeight(c.size);
    EXPECT_EQ(want, std::min(pictures::kMaxEmojiHeight, int(std::lround(c.size.height() * pictures::kEmojiShare))));
    EXPECT_NEAR(box.height(), want, want * 0.04);
    EXPECT_NEAR(box.center().x(), picture.rect().center().x(), 3);
    EXPECT_NEAR(box.center().y(), picture.rect().center().y(), 3);

    // The same emoji 64 pixels high, enlarged to the same size.
    const int small = int(std::ceil(64 / pictures::kEmojiShare));
    const QSize smallSize = c.size * (double(small) / std::min(c.size.width(), c.size.height()));
    const QImage enlarged = pictures::drawPicture(emoji, tile, smallSize, family())
                                .scaled(c.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double sharp = edgeEnergy(picture, box), soft = edgeEnergy(enlarged, box);
    EXPECT_GT(sharp, soft * 1.5) << "sharp " << sharp << ", enlarged " << soft;
  }
}

TEST(DemoPictureDrawing, AnEmojiTheFontLacksDrawsNothing) {
  ASSERT_FALSE(family().isEmpty());
  // A letter of a script the emoji font does not carry.
  EXPECT_TRUE(pictures::drawPicture(QStringLiteral("ก"), Qt::white, {64, 64}, family()).isNull());
  EXPECT_TRUE(pictures::drawPicture(QStringLiteral("☕"), Qt::white, {64, 64}, QString()).isNull());
  EXPECT_TRUE(pictures::loadEmojiFont(QStringLiteral("/no/such/font.ttf")).isEmpty());
}

TEST(DemoPictureSaving, TheFileNameGivesTheFormat) {
  QTemporaryDir dir;
  QImage img(32, 16, QImage::Format_RGB32);
  img.fill(QColor("#DCEFD8"));
  struct Case {
    const char* name;
    QByteArray format;  // empty: refused
  };
  const Case cases[] = {{"a.webp", "webp"}, {"b.png", "png"},  {"c.jpg", "jpeg"}, {"d.JPG", "jpeg"},
                        {"e.jpeg", "jpeg"}, {"mocha", "jpeg"}, {"f.gif", ""},     {"g.WebP", "webp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    QString error;
    EXPECT_EQ(pictures::savePicture(img, path, &error), !c.format.isEmpty()) << error.toStdString();
    EXPECT_EQ(formatOf(path), c.format);
    if (!c.format.isEmpty()) EXPECT_EQ(QImage(path).size(), img.size());
  }
}

// The tool on the server's whole list: every file drawn in its format and
// size, and the font's licence beside them; a list line it cannot draw
// fails the run.
TEST(DemoPictureTool, DrawsEveryFileTheServerLists) {
  QProcess server;
  server.start(QStringLiteral(QV_SERVER_PROGRAM), {QStringLiteral("demo-pictures")});
  ASSERT_TRUE(server.waitForFinished(60000));
  ASSERT_EQ(server.exitCode(), 0);
  const QByteArray list = server.readAllStandardOutput();
  QTemporaryDir dir;
  const ToolRun run = runTool({dir.path()}, list);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  const QList<demo::PictureFile> files = demo::pictureFiles();
  EXPECT_TRUE(run.out.contains(QStringLiteral("drew %1 demo pictures").arg(files.size()))) << run.out.toStdString();
  for (const demo::PictureFile& f : files) {
    SCOPED_TRACE(f.path.toStdString());
    const QString path = QDir(dir.path()).filePath(f.path);
    const QString ext = f.path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 1).toLower();
    const QByteArray want = ext == "webp" ? "webp" : ext == "png" ? "png" : "jpeg";
    EXPECT_EQ(formatOf(path), want);
    const QImage img(path);
    EXPECT_EQ(img.size(), QSize(f.width, f.height));
    EXPECT_TRUE(isTile(img.pixel(3, 3), QColor(f.tile), 12));
    // The emoji in the middle (faint parts, as a pie's steam, blend into the tile).
    const QRect box = drawnBox(img, QColor(f.tile));
    EXPECT_GT(box.height(), pictures::emojiHeight(img.size()) * 0.6);
    EXPECT_TRUE(box.contains(img.rect().center()));
  }
  QFile lic(QDir(dir.path()).filePath(QString::fromLatin1(demo::kLicenceFile)));
  ASSERT_TRUE(lic.open(QIODevice::ReadOnly));
  EXPECT_TRUE(lic.readAll().contains("SIL Open Font License"));

  const struct {
    const char* line;
    const char* why;
  } bad[] = {{"x.png\t0\t#FFFFFF\t64x64\n", "not a code point"},
             {"x.png\t0e01\t#FFFFFF\t64x64\n", "a letter the emoji font lacks"},
             {"../x.png\t2615\t#FFFFFF\t64x64\n", "a path out of the folder"},
             {"x.gif\t2615\t#FFFFFF\t64x64\n", "no such format"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.why);
    QTemporaryDir other;
    const ToolRun r = runTool({other.path()}, b.line);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_FALSE(QFile::exists(QDir(other.path()).filePath("x.png")));
  }
}
