// Reads an ESC/POS job of column bit images back into pictures: the commands
// the program sends (initialise, alignment, double-byte mode off, line
// spacing, 24-dot double-density images, line feeds, cut), one picture per
// run of bands between a line-spacing command and the default spacing.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace fakeprinter {

struct DecodedJob {
  QList<QImage> images;  // black on white, one per copy
  int bands = 0;
  int lineFeeds = 0;  // line feeds outside images
  bool initialised = false;
  bool cut = false;
  QString error;  // empty when every byte was understood
};

DecodedJob decode(const QByteArray& job);

}  // namespace fakeprinter
