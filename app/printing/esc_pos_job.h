// The bytes of one print job: ESC @, then per copy the slip as 24-dot
// double-density column images (the centre alignment sent once, before the
// first image), three line feeds between copies, and a full cut. No text is
// sent as characters and no code page or printer font is chosen.
#pragma once

#include <QByteArray>
#include <QImage>

namespace qv {

class EscPosJob {
 public:
  EscPosJob();

  // The slip image command of one copy. A pixel prints where it is dark
  // (inverted luminance above 127).
  void image(const QImage& bitmap);
  void feedBetweenCopies();
  void cut();

  const QByteArray& bytes() const { return bytes_; }

  // Bands of 24 rows for a bitmap of that height: a height that is a whole
  // multiple of 24 gets one blank band more.
  static int bandCount(int height) { return height / 24 + 1; }

 private:
  QByteArray bytes_;
  bool centred_ = false;
};

}  // namespace qv
