/*
 * Appends printer commands to one buffer, so the order of the calls is the order on paper: the
 * constructor's reset, then images and feeds, then the cut.
 */
#include "printing/esc_pos_job.h"

namespace qv {

namespace {

// Inverted luminance above 127, in thousandths: 299 R + 587 G + 114 B below 128,000.
bool darkPixel(QRgb p) { return 299 * qRed(p) + 587 * qGreen(p) + 114 * qBlue(p) < 128000; }

}  // namespace

EscPosJob::EscPosJob() { bytes_.append("\x1B\x40", 2); }

void EscPosJob::image(const QImage& source) {
  const QImage bitmap = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
                            ? source
                            : source.convertToFormat(QImage::Format_ARGB32);
  const int n = bitmap.width();
  const int h = bitmap.height();
  const int bands = bandCount(h);

  if (!centred_) {
    bytes_.append("\x1B\x61\x31", 3);
    centred_ = true;
  }
  bytes_.append("\x1C\x2E", 2);
  // This line spacing holds for the bands only; ESC 2 after the last one restores the default.
  bytes_.append("\x1B\x33\x10", 3);
  bytes_.reserve(bytes_.size() + bands * (6 + 3 * n) + 16);

  QByteArray band(3 * n, '\0');
  for (int k = 0; k < bands; ++k) {
    // Cleared for each band, so rows below the bitmap stay blank: a height of 50 gives 3 bands,
    // the last with 2 rows of picture.
    band.fill('\0');
    char* out = band.data();
    for (int r = 0; r < 24; ++r) {
      const int y = 24 * k + r;
      if (y >= h) break;
      const auto* row = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
      const int byteIndex = r / 8;
      // A column is three bytes with the top row in the highest bit: row 10 is bit 0x20 of byte 1.
      const auto bit = char(0x80 >> (r % 8));
      for (int x = 0; x < n; ++x)
        if (darkPixel(row[x])) out[3 * x + byteIndex] = char(out[3 * x + byteIndex] | bit);
    }
    // The width goes low byte first: 558 dots are sent as 46, 2.
    const char head[5] = {0x1B, 0x2A, 0x21, char(n % 256), char(n / 256)};
    bytes_.append(head, 5);
    bytes_.append(band);
    bytes_.append('\x0A');
  }
  bytes_.append("\x1B\x32", 2);
}

void EscPosJob::feedBetweenCopies() { bytes_.append("\x0A\x0A\x0A", 3); }

void EscPosJob::cut() { bytes_.append("\x1D\x56\x00", 3); }

}  // namespace qv
