/*
 * Draws one emoji centred on a plain coloured tile and saves it in the format the file name asks
 * for. The font must be registered first, because drawPicture needs the family name that
 * loadEmojiFont returns, along with the text from emojiText. The resulting image then goes to
 * savePicture. Failure shows as an empty string, a null image or, when saving, false with an
 * optional message, so a caller can stop at the step that failed.
 */
#include "demo_picture_painter.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <cmath>

namespace qvs::pictures {

namespace {

// The emoji drawn at pixelSize on a transparent ground, cut to what it
// covers; null when nothing is drawn.
QImage drawnGlyph(const QString& emoji, const QString& family, double pixelSize) {
  QFont font(family);
  font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  // Only the emoji font: no other font stands in for what it lacks.
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
  // Three times the pixel size leaves room round the glyph, whose drawn height is not known yet:
  // 177 gives a square of 531.
  const int side = int(std::ceil(pixelSize * 3));
  QImage scratch(side, side, QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  {
    QPainter p(&scratch);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setFont(font);
    p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, emoji);
  }
  // The edges start inverted, so the first covered pixel sets all four; right still at -1 after
  // the scan means nothing was drawn.
  int left = side, top = side, right = -1, bottom = -1;
  for (int y = 0; y < side; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
    for (int x = 0; x < side; ++x) {
      if (qAlpha(row[x]) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return scratch.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

}  // namespace

QString emojiText(const QString& codePoints) {
  QString out;
  for (const QString& part : codePoints.split(QLatin1Char('-'))) {
    bool ok = false;
    const uint cp = part.toUInt(&ok, 16);
    // One bad part empties the whole result. Surrogate halves are refused because they are not
    // characters by themselves.
    if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    const char32_t c = char32_t(cp);
    out += QString::fromUcs4(&c, 1);
  }
  return out;
}

QString loadEmojiFont(const QString& fontFile) {
  if (!QFileInfo(fontFile).isFile()) return {};
  const int id = QFontDatabase::addApplicationFont(fontFile);
  if (id < 0) return {};
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  return families.value(0);
}

int emojiHeight(QSize size) {
  // A 512x256 banner gives 256 * 0.69 = 176.64, so 177; a 400x400 tile gives 276, which is held to
  // 180.
  return std::min(kMaxEmojiHeight, int(std::lround(std::min(size.width(), size.height()) * kEmojiShare)));
}

QImage drawPicture(const QString& emoji, const QColor& tile, QSize size, const QString& family) {
  if (emoji.isEmpty() || family.isEmpty() || size.isEmpty()) return {};
  QFont only(family);
  only.setStyleStrategy(QFont::NoFontMerging);
  const QFontMetrics fm(only);
  // The zero-width joiner and the emoji variation selector only shape a sequence, so they are not
  // required to have a glyph in the font.
  for (const char32_t cp : emoji.toUcs4())
    if (cp != 0x200D && cp != 0xFE0F && !fm.inFontUcs4(uint(cp))) return {};
  const double target = emojiHeight(size);
  // The font's glyph box is not its drawn height: draw once, then once more
  // at the pixel size that gives the wanted height.
  QImage glyph = drawnGlyph(emoji, family, target);
  if (glyph.isNull()) return {};
  // Height grows in step with the pixel size: if 177 drew 208 pixels high, 177 * 177 / 208 = 150.6
  // brings the second drawing close to 177.
  glyph = drawnGlyph(emoji, family, target * target / glyph.height());
  if (glyph.isNull()) return {};
  QImage out(size, QImage::Format_RGB32);
  out.fill(tile.rgb());
  QPainter p(&out);
  p.drawImage(QPoint((size.width() - glyph.width()) / 2, (size.height() - glyph.height()) / 2), glyph);
  return out;
}

bool savePicture(const QImage& picture, const QString& path, QString* error) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  QByteArray format;
  int quality = -1;
  if (suffix == QLatin1String("webp")) {
    format = "webp";
    quality = 85;
  } else if (suffix == QLatin1String("png")) {
    format = "png";
  } else if (suffix.isEmpty() || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
    format = "jpeg";
    quality = 90;
  } else {
    if (error) *error = QStringLiteral("no picture format for %1").arg(path);
    return false;
  }
  // QSaveFile replaces path only at commit, so a failed encoding leaves an earlier picture as it
  // was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  QImageWriter writer(&file, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(picture)) {
    if (error) *error = writer.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace qvs::pictures
