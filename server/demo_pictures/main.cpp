// quorvane_demo_pictures OUT [--font FILE] < LIST
//
// Draws the demo pictures that `quorvane_server demo-pictures` lists
// ("PATH<TAB>EMOJI<TAB>TILE COLOUR<TAB>WxH" a line; a line whose emoji is
// LICENSE names the file for the emoji font's licence) into OUT. Exits
// non-zero when a picture cannot be drawn or saved.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

#include "demo_picture_painter.h"

using namespace qvs::pictures;

namespace {

int fail(const QString& msg) {
  std::fprintf(stderr, "[pictures] %s\n", qPrintable(msg));
  return 1;
}

QByteArray licenceText() {
  QByteArray text =
      "The demo pictures are drawn from the Noto Color Emoji font (Debian package\n"
      "fonts-noto-color-emoji), published under the SIL Open Font License 1.1.\n\n";
  QFile copyright(QString::fromLatin1(kEmojiFontCopyright));
  if (copyright.open(QIODevice::ReadOnly)) text += copyright.readAll();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts need a GUI application; no window is ever shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString fontFile = QString::fromLatin1(kEmojiFontFile);
  // Both words are removed so that OUT is the one argument left, on whichever side of it the
  // option stood. With no value after it, --font stays in the list and, beside OUT, leads to the
  // usage message.
  if (const qsizetype at = args.indexOf(QStringLiteral("--font")); at >= 0 && at + 1 < args.size()) {
    fontFile = args.at(at + 1);
    args.remove(at, 2);
  }
  if (args.size() != 1) return fail(QStringLiteral("usage: quorvane_demo_pictures OUT [--font FILE] < LIST"));
  const QDir out(args.first());
  const QString family = loadEmojiFont(fontFile);
  if (family.isEmpty())
    return fail(QStringLiteral("no emoji font in %1 (Debian: fonts-noto-color-emoji)").arg(fontFile));

  QTextStream in(stdin);
  int count = 0;
  QString line;
  // The first line that fails ends the run with exit code 1; pictures saved before it stay in OUT.
  while (in.readLineInto(&line)) {
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.value(0).isEmpty()) continue;
    const QString path = f.value(0);
    // QDir::filePath returns an absolute path unchanged, which would lead out of OUT, as a parent
    // step would. The test looks at the text alone, so a name such as a..b.png is refused too.
    if (path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("..")))
      return fail(QStringLiteral("refusing path %1").arg(path));
    const QString target = out.filePath(path);
    // QSaveFile does not create folders, so the target's folder has to exist before either kind of
    // file is written.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Handled before the emoji is parsed, since LICENSE is not a code point and the line needs no
    // colour or size. It does not add to the count.
    if (f.value(1) == QLatin1String("LICENSE")) {
      QSaveFile lic(target);
      if (!lic.open(QIODevice::WriteOnly) || lic.write(licenceText()) < 0 || !lic.commit())
        return fail(QStringLiteral("cannot write %1").arg(target));
      continue;
    }
    const QString emoji = emojiText(f.value(1));
    const QColor tile(f.value(2));
    // Stays in force when the fourth field is missing or does not split in two. 512x256 replaces
    // it; a part that is not a number becomes 0, which makes the size empty and the line a bad
    // one.
    QSize size(256, 256);
    if (const QStringList wh = f.value(3).split(QLatin1Char('x')); wh.size() == 2)
      size = QSize(wh.at(0).toInt(), wh.at(1).toInt());
    if (emoji.isEmpty() || !tile.isValid() || size.isEmpty()) return fail(QStringLiteral("bad line: %1").arg(line));
    const QImage picture = drawPicture(emoji, tile, size, family);
    if (picture.isNull()) return fail(QStringLiteral("the emoji font has no %1 (for %2)").arg(f.value(1), path));
    QString error;
    if (!savePicture(picture, target, &error)) return fail(QStringLiteral("%1: %2").arg(path, error));
    ++count;
  }
  std::printf("[pictures] drew %d demo pictures in %s\n", count, qPrintable(out.path()));
  return 0;
}
