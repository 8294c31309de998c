#pragma once

// Picture bytes of one colour, as a file picker, an upload or an image host
// hands them over.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace qvtest {

inline QByteArray drawnPicture(QColor colour, QSize size, const char* format = "PNG",
                               QImage::Format pixels = QImage::Format_RGB32) {
  QImage img(size, pixels);
  img.fill(colour);
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  img.save(&b, format);
  return out;
}

}  // namespace qvtest
