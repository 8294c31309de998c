// The recogniser's readings of a page as the receipt scanner merges them:
// its lines and words placed on the prepared page, the merge that keeps
// each printed line's most trusted reading, and the decimal point found in
// a number's picture (public for their tests).
#pragma once

#include <QList>
#include <QString>
#include <vector>

namespace qvreceiptscanner {

// One recognised word, placed on the evened page.
struct ReadWord {
  QString text;
  double confidence = 0;
  double left = 0, top = 0, right = 0, bottom = 0;
};

// One recognised line, placed on the evened page, with its words from left
// to right.
struct ReadLine {
  QString text;
  double confidence = 0;
  double top = 0, bottom = 0;
  QList<ReadWord> words;
  // Read on its own in its box: its confidence is not comparable with a
  // block reading's (a line alone reads surer whatever it says).
  bool alone = false;
};

// The lines of several readings of one page merged, each printed line's
// most trusted reading kept: the first reading gives the lines and their
// order; a line only another reading found joins at its place. The lines
// point into `readings`.
__attribute__((visibility("default"))) QList<const ReadLine*> mergedReadings(const QList<QList<ReadLine>>& readings);

// The digits of a number that its readings gave without a decimal point,
// written with the point a grey picture (paper white, one byte a pixel)
// shows at the digits' foot in the word's box; empty where it shows none
// that leaves two digits after it (a comma, its tail below the foot, is no
// point).
__attribute__((visibility("default"))) QString pointShownInWord(const std::vector<unsigned char>& grey, int width,
                                                                int height, const ReadWord& word,
                                                                const QString& digits);

// Whether a read line still holds a number of three digits or more without
// its decimal point, beside which a point the picture showed in another
// number is handed on as read (the parser puts the points of a weight and
// its line total back together). A line total split before its last two
// digits ("444 00") has its point, read as a space.
__attribute__((visibility("default"))) bool holdsNumberWithoutPoint(const QString& line);

}  // namespace qvreceiptscanner
