/*
 * Walks through a print job byte by byte, collecting 24-dot bands and stacking them into a picture
 * when the line spacing returns to its default. The first command it cannot read stops the walk
 * with an error that names the byte position; pictures finished before it are kept.
 */
#include "esc_pos_decoder.h"

#include <QPainter>

namespace fakeprinter {

namespace {

QImage stack(const QList<QImage>& bands) {
  if (bands.isEmpty()) return {};
  // The first band sets the width of the whole picture; each band adds 24 rows.
  QImage out(bands.first().width(), 24 * int(bands.size()), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  for (int i = 0; i < bands.size(); ++i) p.drawImage(0, 24 * i, bands[i]);
  return out;
}

}  // namespace

DecodedJob decode(const QByteArray& job) {
  DecodedJob out;
  const auto* b = reinterpret_cast<const unsigned char*>(job.constData());
  const qsizetype n = job.size();
  QList<QImage> bands;
  bool inImage = false;
  qsizetype i = 0;
  // Captures i by reference, so the message gives the position at the time of failure, the start
  // of the command.
  auto fail = [&](const QString& why) { out.error = QStringLiteral("%1 at byte %2").arg(why).arg(i); };
  while (i < n && out.error.isEmpty()) {
    const unsigned char c = b[i];
    if (c == 0x1B && i + 1 < n) {
      const unsigned char k = b[i + 1];
      if (k == 0x40) {
        out.initialised = true;
        i += 2;
      } else if (k == 0x61 && i + 2 < n) {
        i += 3;
      } else if (k == 0x33 && i + 2 < n) {
        inImage = true;
        bands.clear();
        i += 3;
      } else if (k == 0x32) {
        if (inImage) out.images << stack(bands);
        inImage = false;
        i += 2;
      } else if (k == 0x2A && i + 4 < n && b[i + 2] == 33) {
        // Width comes low byte first: 64 and 2 make 64 + 256 * 2 = 576 columns, or 1728 data bytes
        // after the five of the command.
        const int w = b[i + 3] + 256 * b[i + 4];
        if (i + 5 + 3 * qsizetype(w) > n) {
          fail(QStringLiteral("truncated image band"));
          break;
        }
        QImage band(w, 24, QImage::Format_RGB32);
        band.fill(Qt::white);
        const unsigned char* data = b + i + 5;
        // Each column is three bytes, top dot in the highest bit: row 10 is byte 1, mask 0x20.
        for (int x = 0; x < w; ++x)
          for (int r = 0; r < 24; ++r)
            if (data[3 * x + r / 8] & (0x80 >> (r % 8))) band.setPixel(x, r, qRgb(0, 0, 0));
        bands << band;
        ++out.bands;
        i += 5 + 3 * qsizetype(w);
      } else {
        fail(QStringLiteral("unknown ESC command"));
      }
    } else if (c == 0x1C && i + 1 < n && b[i + 1] == 0x2E) {
      i += 2;
    } else if (c == 0x1D && i + 2 < n && b[i + 1] == 0x56) {
      out.cut = true;
      i += 3;
    } else if (c == 0x0A) {
      // Inside an image a line feed only moves on to the next band, so it is not counted.
      if (!inImage) ++out.lineFeeds;
      ++i;
    } else {
      fail(QStringLiteral("unexpected byte 0x%1").arg(c, 2, 16, QLatin1Char('0')));
    }
  }
  // A job that ends before the default spacing returns leaves its last bands out of images.
  if (out.error.isEmpty() && inImage) out.error = QStringLiteral("image not closed");
  return out;
}

}  // namespace fakeprinter
