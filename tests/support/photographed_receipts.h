// Supplier receipts as a phone photographs them: drawn in the bundled fonts
// at the size a till or an invoice prints, then put through what a camera
// does to them: the page slightly turned and seen at an angle, tinted paper,
// a light falling off across it, a soft focus, sensor noise and a JPEG
// file at 150 to 200 dpi of paper. Each comes with its true item lines.
// Deterministic: the same set, pixel for pixel, on every run. Used by the
// recogniser's tests and its accuracy benchmark.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace qvtest {

// One printed line: text at the left, up to two columns right-aligned at
// the given fractions of the paper's text width, the amount flush right.
struct PrintedLine {
  // The constructor is implicit and three of its arguments have defaults, so a braced list such as
  // {"Description", "Amount", "Qty", "Price"} becomes a line. Mind the order: the second argument
  // is the flush-right amount, and the two middle columns come after it. In that example "Qty"
  // ends at 0.55 and "Price" at 0.76, with "Amount" at the right edge.
  PrintedLine(QString l, QString r = {}, QString c1 = {}, QString c2 = {})
      : left(std::move(l)), right(std::move(r)), col1(std::move(c1)), col2(std::move(c2)) {}
  // printed() draws this even when it is empty, while the three texts after it are skipped when
  // they are.
  QString left;
  QString right;
  // On an 80 mm slip the text width is 70 mm, the paper less 5 mm at each side, so this edge lies
  // 38.5 mm from the left margin and that of col2 53.2 mm from it.
  QString col1;  // right edge at 0.55 of the text width
  QString col2;  // right edge at 0.76
};

// What the receipt says was bought: the shop's ingredient, the quantity and
// the line total.
struct TrueItem {
  // Copied from the Buy that is printed, so it is spelled exactly as the paper shows it.
  QString ingredient;
  // Kept as the bare number without its unit: "2 kg" and "2 x" both come out as 2.
  double quantity;
  // The total after rounding to two decimals, the same value that money() prints at the right of
  // the line.
  double lineTotal;
};

// photograph() applies these in a fixed order: size and font, ink and paper colours, table,
// perspective and turn, light, blur, noise, and last the scale stored in the image. The JPEG
// quality has its effect in savePhotograph(). With the defaults the picture is flat, evenly lit,
// sharp and without grain.
struct CameraLook {
  // Sets the picture's size in pixels as well as the resolution stored in it: at 160 dpi an 80 mm
  // slip is 504 pixels wide.
  double dpi = 160;          // of paper in the photograph
  // The margins stay 5 mm whatever the width, so a wider paper gives its whole gain to the text
  // and moves both columns outwards.
  double paperWidthMm = 80;  // 80: a till slip; 120 and more: an invoice
  // The line pitch follows from this at 1.45 times the em: 3.0 mm of text gives a line every 4.35
  // mm, and the paper's length grows with it.
  double textMm = 3.0;       // the font's em on paper
  // In degrees, clockwise when positive because y runs downwards in an image. At 1.2 degrees a
  // line across a 472 pixel page ends about 10 pixels lower than it starts.
  double rotationDeg = 0;    // the page turned in the frame
  // A share of the page's width, taken half from each side. At 0.04 a page 504 pixels wide loses
  // about 10 pixels at either end of its top edge, which leaves about 484.
  double perspective = 0;    // the top edge this much narrower than the bottom
  // Replaces the white that printed() draws; the light is multiplied in afterwards, so a dim
  // corner shows a darker shade of this tint.
  QColor paper = Qt::white;  // the paper's tint in the light
  // Replaces the black that printed() draws; the smoothed edges of the letters get the shades
  // between ink and paper.
  QColor ink = QColor(30, 30, 40);
  // Factors that multiply the colour channels. Both belong within 0 to 1: the product goes to qRgb
  // without a clamp, and qRgb keeps just the low eight bits of a channel.
  double lightFrom = 1, lightTo = 1;  // brightness at the top left and the bottom right
  // Worked in whole passes of the blur, so near values can give the same picture: 0.8 and 0.9 both
  // make one pass each way, and 1.0, 1.1 and 1.2 all make two. Below about 0.58 there is no pass
  // at all.
  double blurPx = 0;                  // soft focus: the Gaussian's sigma in pixels of the photograph
  // At 0 the grain step is skipped. Otherwise one random value is added to the three channels of a
  // pixel together, so the grain is grey and not coloured.
  double noise = 0;                   // sensor noise, standard deviation in grey levels
  // Used when savePhotograph() writes the file; the image that photograph() returns has no JPEG
  // loss in it.
  int jpegQuality = 80;
  // The code takes this share of the paper's longer side and adds it as a border on each of the
  // four sides. At 0 the frame is exactly the page's size, so corners that the turn moves outside
  // it are cut off.
  double table = 0;  // the table around the paper, as a share of the frame
  // The full path of the file, which face() loads anew for each picture.
  QString fontFile;  // a bundled TTF
};

// The lines hold everything that is printed, head and foot included, while the items hold the
// bought goods alone. The two are filled from the same purchases in ReceiptSet::add; whoever
// changes one by hand has to change the other, or the truth no longer matches the paper.
struct PhotographedReceipt {
  // Also the seed of the grain, so renaming a receipt changes its pixels. Names are unique within
  // a set but not between sets: "mini_mart" and "seafood_invoice" occur in both the held-out and
  // the check set, so files named after them need a folder per set.
  QString name;
  QList<PrintedLine> lines;
  QList<TrueItem> items;
  CameraLook look;
};

namespace photo_detail {

// The face of a bundled font file, in a font database that holds that file
// alone. A family's Regular and Bold files share its name, so by the name
// alone a Bold receipt came out in the Regular face once that file was
// loaded; and the glyphs a face draws at a size depended on what the
// faces loaded before had drawn (their outlines shifted by a fraction of
// a pixel). So each picture is drawn as in a program that loaded its own
// font file only.
inline QFont face(const QString& file) {
  // This clears the application fonts of the whole process, including any that the calling program
  // loaded for itself. It also means that a font returned by an earlier call no longer has its
  // file behind it, so each font has to be used before the next is asked for.
  QFontDatabase::removeAllApplicationFonts();
  // The id is -1 when the file can't be loaded, which the family lookup below checks before using
  // it.
  const int id = QFontDatabase::addApplicationFont(file);
  // Opened just to read the weight stored in the file; the size of 12 has no influence on the
  // picture, since printed() sets its own pixel size.
  const QRawFont raw(file, 12);
  // When the file did not load, the font is asked for by a fixed family name instead, so drawing
  // goes on with whatever the font system finds for that name rather than stopping.
  QFont f(id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QStringLiteral("Sarabun"));
  // A QFont made from a family name asks for the normal weight. Setting the file's own weight
  // makes the request fit the one face that is loaded, for example 700 for a Bold file. If the raw
  // font is not valid, the normal weight stays.
  f.setWeight(QFont::Weight(raw.isValid() ? raw.weight() : int(QFont::Normal)));
  return f;
}

// The paper as printed, at `scale` times the photograph's resolution.
inline QImage printed(const PhotographedReceipt& r, double scale) {
  const CameraLook& k = r.look;
  // Pixels per millimetre of paper, from 25.4 mm to the inch. At 160 dpi and a scale of 2 this is
  // about 12.6, and the sizes below follow from it.
  const double pxPerMm = k.dpi / 25.4 * scale;
  // Each measure is rounded to whole pixels on its own: 80 mm at 12.6 pixels per millimetre gives
  // 1008.
  const int width = int(std::lround(k.paperWidthMm * pxPerMm));
  const int margin = int(std::lround(5 * pxPerMm));
  // For 3 mm text at 160 dpi and scale 2 this is 55 pixels. It is rounded once and then added per
  // line, so the lines are evenly spaced and the image height below matches their sum.
  const int lineHeight = int(std::lround(k.textMm * 1.45 * pxPerMm));
  // The height is exactly what the lines need. Thirteen lines at 160 dpi and scale 2 take 2 x 63 +
  // 13 x 55 = 841 pixels, so adding a line to a receipt changes the shape of its photograph too.
  QImage img(width, margin * 2 + lineHeight * int(r.lines.size()), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it must be filled before anything is drawn. Plain
  // white and black are chosen because photograph() reads the grey level as the mix between paper
  // and ink.
  img.fill(Qt::white);
  QPainter p(&img);
  // The grey edges this gives the letters survive as shades between ink and paper when
  // photograph() maps the colours.
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont f = face(k.fontFile);
  // A size in pixels, not points, keeps the text independent of the resolution stored in the
  // image, which is set only at the end of photograph(). Here 3 mm at 160 dpi and scale 2 is 38
  // pixels.
  f.setPixelSize(int(std::lround(k.textMm * pxPerMm)));
  p.setFont(f);
  p.setPen(Qt::black);
  // The columns are placed by this width. With 882 pixels, col1 ends 485 and col2 670 pixels from
  // the left margin.
  const int textWidth = width - 2 * margin;
  int y = margin;
  // Nothing here measures the text: the left part, the columns and the amount are drawn into
  // overlapping boxes. A long name beside two columns therefore needs a paper wide enough to keep
  // them apart, which is why the column layouts in the sets use 110 mm and more.
  for (const PrintedLine& l : r.lines) {
    const QRect row(margin, y, textWidth, lineHeight);
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, l.left);
    // A column's box begins at the left margin and ends at the column's edge, so right alignment
    // puts the last character on that edge however long the text is.
    if (!l.col1.isEmpty())
      p.drawText(QRect(margin, y, int(textWidth * 0.55), lineHeight), Qt::AlignRight | Qt::AlignVCenter, l.col1);
    if (!l.col2.isEmpty())
      p.drawText(QRect(margin, y, int(textWidth * 0.76), lineHeight), Qt::AlignRight | Qt::AlignVCenter, l.col2);
    if (!l.right.isEmpty()) p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, l.right);
    y += lineHeight;
  }
  return img;
}

// A Gaussian soft focus of about `sigma` pixels: passes of a three-pixel box
// each way (each adds a variance of 2/3).
inline void blur(QImage& img, double sigma) {
  // Each pass adds 2/3 to the variance, so sigma squared divided by 2/3 is the number wanted. For
  // a sigma of 1.2 that is 1.5 x 1.44 = 2.16, rounded to 2, which gives a real sigma of about
  // 1.15.
  const int passes = int(std::lround(1.5 * sigma * sigma));
  const int w = img.width(), h = img.height();
  // One buffer as long as the longer side serves rows and columns alike.
  std::vector<QRgb> line(size_t(std::max(w, h)));
  // Even passes run along the rows and odd ones along the columns, so each direction gets the same
  // number and the blur is equal both ways.
  for (int pass = 0; pass < 2 * passes; ++pass) {
    const bool horizontal = pass % 2 == 0;
    const int n = horizontal ? w : h, count = horizontal ? h : w;
    for (int j = 0; j < count; ++j) {
      // Gives pixel i of line j by reference, where a line is a row in a horizontal pass and a
      // column in a vertical one, so the averaging below is written once for both.
      const auto at = [&](int i) -> QRgb& {
        return horizontal ? reinterpret_cast<QRgb*>(img.scanLine(j))[i] : reinterpret_cast<QRgb*>(img.scanLine(i))[j];
      };
      // The line is copied before it is overwritten, because each result needs the unchanged
      // neighbour on its left. For 0, 90, 0 the middle becomes 30; read from the image itself,
      // where the first pixel is 30 by then, it would become 40.
      for (int i = 0; i < n; ++i) line[size_t(i)] = at(i);
      for (int i = 0; i < n; ++i) {
        // Beyond either end the end pixel is counted again, so an even area stays even right up to
        // the border instead of darkening there.
        const QRgb a = line[size_t(std::max(i - 1, 0))], b = line[size_t(i)], c = line[size_t(std::min(i + 1, n - 1))];
        // The channels are averaged separately and the division cuts off the fraction: 0, 0 and
        // 100 give 33. Three equal values come back unchanged, so plain areas do not drift with
        // more passes.
        at(i) = qRgb((qRed(a) + qRed(b) + qRed(c)) / 3, (qGreen(a) + qGreen(b) + qGreen(c)) / 3,
                     (qBlue(a) + qBlue(b) + qBlue(c)) / 3);
      }
    }
  }
}

}  // namespace photo_detail

// The photograph of the receipt (write it with savePhotograph for its JPEG).
inline QImage photograph(const PhotographedReceipt& r) {
  const CameraLook& k = r.look;
  // Printed at twice the photograph's resolution, then brought down to it
  // with area averaging, as a lens and sensor would.
  QImage paper = photo_detail::printed(r, 2);
  // An odd size loses half a pixel: 945 becomes 472. The aspect ratio is ignored so that the
  // result has exactly the size asked for, with no second rounding.
  paper = paper.scaled(paper.width() / 2, paper.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Ink and paper colours: white is the tinted paper, black the ink.
  for (int y = 0; y < paper.height(); ++y) {
    // The cast needs pixels of four bytes, as in the RGB32 image that printed() makes.
    auto* row = reinterpret_cast<QRgb*>(paper.scanLine(y));
    for (int x = 0; x < paper.width(); ++x) {
      // 0 stands for full ink and 1 for bare paper. With the default ink and white paper, a grey
      // of 128 gives a red of 30 + 225 x 0.502, cut to 142.
      const double t = qGray(row[x]) / 255.0;
      row[x] = qRgb(int(k.ink.red() + (k.paper.red() - k.ink.red()) * t),
                    int(k.ink.green() + (k.paper.green() - k.ink.green()) * t),
                    int(k.ink.blue() + (k.paper.blue() - k.ink.blue()) * t));
    }
  }
  const int pw = paper.width(), ph = paper.height();
  // A page of 567 by 505 pixels with a table share of 0.04 gets 23 pixels on each side, so the
  // frame becomes 613 by 551.
  const int border = int(std::lround(std::max(pw, ph) * k.table));
  // The format matters: the light and grain loops and blur() all treat a row of this image as an
  // array of QRgb.
  QImage frame(pw + 2 * border, ph + 2 * border, QImage::Format_RGB32);
  // Needed even without a border, because a turned and narrowed page leaves parts of the frame
  // uncovered, and those would otherwise keep undefined pixels.
  frame.fill(QColor(92, 78, 66));  // the table
  {
    // The block around this painter ends it before the loops below reach into the pixels of the
    // same image directly.
    QPainter p(&frame);
    // Without interpolation the turned letters would get jagged steps; the hint after this one
    // smooths the page's edges against the table.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // The page seen at an angle: its top edge shorter, then turned about
    // the frame's centre.
    const double inset = pw * k.perspective / 2;
    // The corners go clockwise from the top left. The page polygon below must list them in the
    // same order, since quadToQuad pairs them by position; another order would mirror or twist the
    // print.
    QPolygonF quad;
    quad << QPointF(border + inset, border) << QPointF(border + pw - inset, border) << QPointF(border + pw, border + ph)
         << QPointF(border, border + ph);
    // For a point these steps apply from the last to the first: the frame's centre is moved to the
    // origin, the point is turned, and the centre is moved back. Without the two moves the page
    // would swing about the top left corner.
    QTransform turn;
    turn.translate(frame.width() / 2.0, frame.height() / 2.0);
    turn.rotate(k.rotationDeg);
    turn.translate(-frame.width() / 2.0, -frame.height() / 2.0);
    QPolygonF page;
    // The page in its own pixels, without the border, because drawImage below draws it at 0, 0 and
    // leaves the placing to the warp.
    page << QPointF(0, 0) << QPointF(pw, 0) << QPointF(pw, ph) << QPointF(0, ph);
    QTransform warp;
    // If no mapping exists between the two quads, the page is laid flat at the border offset, so
    // there is still a picture, but without the turn and the perspective.
    if (!QTransform::quadToQuad(page, turn.map(quad), warp)) warp = QTransform::fromTranslate(border, border);
    p.setTransform(warp);
    p.drawImage(0, 0, paper);
  }
  // The light across the frame, the focus, the sensor.
  const double diag = double(frame.width()) + double(frame.height());
  // The light runs over the whole frame, so a table border darkens along with the page lying on
  // it.
  for (int y = 0; y < frame.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
    for (int x = 0; x < frame.width(); ++x) {
      // The brightness changes evenly with x + y. From 1.0 to 0.62 on a frame of 504 by 420, the
      // top right corner gets about 0.79, as x + y is 503 of 924 there.
      const double light = k.lightFrom + (k.lightTo - k.lightFrom) * (x + y) / diag;
      // The fraction is cut off, so a channel can only stay or get darker for a light of at most
      // 1.
      row[x] = qRgb(int(qRed(row[x]) * light), int(qGreen(row[x]) * light), int(qBlue(row[x]) * light));
    }
  }
  // The blur has to come before the grain: done afterwards it would average the grain of
  // neighbouring pixels and leave far less of it than the noise value says.
  photo_detail::blur(frame, k.blurPx);
  // Seeding from the name gives each receipt its own grain and repeats it when the same receipt is
  // drawn again. The order in which receipts are photographed has no influence, as the generator
  // is made anew for each picture.
  std::mt19937 random(uint32_t(qHash(r.name)));
  // The distribution requires a deviation above zero, and it is constructed even when there is no
  // noise to add; the tiny floor covers that case.
  std::normal_distribution<double> grain(0, std::max(k.noise, 1e-9));
  if (k.noise > 0)
    for (int y = 0; y < frame.height(); ++y) {
      // One value is drawn per pixel, row by row. Changing the loop order or drawing more values
      // would give different pixels for the same name.
      auto* row = reinterpret_cast<QRgb*>(frame.scanLine(y));
      for (int x = 0; x < frame.width(); ++x) {
        // Adding the same value to the three channels changes the brightness of a pixel and leaves
        // its tint nearly as it was.
        const double g = grain(random);
        // Bright paper with positive grain passes the top of the range: 250 + 12 is held at 255,
        // where qRgb alone would keep the low eight bits and give 6, a dark speck.
        const auto ch = [g](int v) { return std::clamp(int(std::lround(v + g)), 0, 255); };
        row[x] = qRgb(ch(qRed(row[x])), ch(qGreen(row[x])), ch(qBlue(row[x])));
      }
    }
  // An inch is 0.0254 m, so 160 dpi is stored as 6299 dots per metre. It is the resolution on the
  // paper, and a table border enlarges the frame without changing it.
  const int dotsPerMeter = int(std::lround(k.dpi / 0.0254));
  frame.setDotsPerMeterX(dotsPerMeter);
  frame.setDotsPerMeterY(dotsPerMeter);
  return frame;
}

// The format is fixed, whatever the suffix of the path. The picture is rendered anew on each call,
// and the result is false when the file can't be written, so callers should check it. The folder
// has to exist, as saving an image does not create it.
inline bool savePhotograph(const PhotographedReceipt& r, const QString& path) {
  return photograph(r).save(path, "JPG", r.look.jpegQuality);
}

namespace photo_detail {

// Money as the receipt prints it: thousands grouped, two decimals; with a
// decimal comma where the till prints one ("570,00").
inline QString money(double v, bool decimalComma = false) {
  // The English locale is named so that the machine's own settings don't change the print: 1102.5
  // always becomes "1,102.50".
  QString t = QLocale(QLocale::English).toString(v, 'f', 2);
  if (decimalComma) {
    // The grouping commas have to go before the point becomes a comma. So "1,099.50" turns into
    // "1099.50" and then "1099,50"; in the other order the removal would take the decimal comma as
    // well and leave "109950".
    t.remove(QLatin1Char(','));
    t.replace(QLatin1Char('.'), QLatin1Char(','));
  }
  return t;
}

// A whole quantity prints bare and any other with two decimals: 2 gives "2" and 2.5 gives "2.50".
// A third decimal would be rounded away on paper while truth() keeps it, so quantities should have
// two at most.
inline QString quantity(double q) { return QLocale(QLocale::English).toString(q, 'f', q == std::floor(q) ? 0 : 2); }

// The sets fill this with braces in the order of the fields: {"...", 2, "kg", 120} is two units at
// 120 each, and {} in third place means that no unit is printed.
struct Buy {
  QString ingredient;
  double quantity;
  QString unit;  // as printed, may be empty
  double unitPrice;
  // Rounded to two decimals, so the printed amount, the expected item and the sum in the foot
  // start from the same number: 2.35 at 89 gives 209.15, without the trailing error of the
  // multiplication.
  double total() const { return std::round(quantity * unitPrice * 100) / 100; }
};

// How a till prints one bought line.
enum class Style {
  QtyUnitPrice,  // "หมูสับ 2 kg 120.00            240.00"
  // Quantity, unit and unit price are dropped from the paper, which is why ReceiptSet::add insists
  // on a quantity of 1 for this style and the next.
  NameTotal,     // "ผักบุ้ง                       20.00"  (one of each)
  // The letter belongs to the right-hand text, so the flush edge is that of the "V" and the digits
  // sit further left than in the other lines.
  NameTotalVat,  // "ผักบุ้ง                      20.00 V"
  // The unit is not printed in this style, even if the purchase has one.
  Numbered,      // "1. กะหล่ำปลี 2 x 25.00          50.00"
  // Neither the unit nor the unit price is on the paper: in the example 90.00 is the price of
  // both.
  QtyFirst,      // "2 x นมสด                       90.00"
  // A whole quantity loses its decimals here too, so one receipt can show "3" on one line and
  // "1.50" on the next.
  Weighed,       // "หมูสับ 2.50                   300.00"  (a weight, no unit)
  Columns,       // "หมูสับ        2 kg   120.00    240.00"
};

// Makes one printed line per purchase in the given order, so the item lines match the list from
// truth() one to one. The decimal comma affects the amounts; quantities keep their point.
inline QList<PrintedLine> itemLines(const QList<Buy>& buys, Style style, bool decimalComma = false) {
  QList<PrintedLine> out;
  // Counted up in the numbered style alone, where the first line gets 1; it starts over with each
  // receipt.
  int n = 0;
  for (const Buy& b : buys) {
    const QString total = money(b.total(), decimalComma), up = money(b.unitPrice, decimalComma);
    // With a unit this reads "2 kg", without one just "2", with no space left at the end.
    const QString qu = quantity(b.quantity) + (b.unit.isEmpty() ? QString() : QLatin1Char(' ') + b.unit);
    switch (style) {
      case Style::QtyUnitPrice: out << PrintedLine{b.ingredient + ' ' + qu + ' ' + up, total}; break;
      case Style::NameTotal: out << PrintedLine{b.ingredient, total}; break;
      case Style::NameTotalVat: out << PrintedLine{b.ingredient, total + QStringLiteral(" V")}; break;
      case Style::Numbered:
        // The number is raised before it is printed. Seven purchases are numbered 1 to 7, and a
        // fifth one of ten pieces at 4 reads "5. ... 10 x 4.00" with 40.00 at the right.
        out << PrintedLine{QString::number(++n) + QStringLiteral(". ") + b.ingredient + ' ' + quantity(b.quantity) +
                               QStringLiteral(" x ") + up,
                           total};
        break;
      case Style::QtyFirst:
        out << PrintedLine{quantity(b.quantity) + QStringLiteral(" x ") + b.ingredient, total};
        break;
      case Style::Weighed: out << PrintedLine{b.ingredient + ' ' + quantity(b.quantity), total}; break;
      // The total comes second because that is the flush-right text; quantity and unit price
      // follow as the two middle columns.
      case Style::Columns: out << PrintedLine{b.ingredient, total, qu, up}; break;
    }
  }
  return out;
}

// Built from the purchases without regard to the printing style, so what a style leaves out, such
// as the unit price, has no place in the expected result either.
inline QList<TrueItem> truth(const QList<Buy>& buys) {
  QList<TrueItem> out;
  for (const Buy& b : buys) out << TrueItem{b.ingredient, b.quantity, b.total()};
  return out;
}

// Adds the totals after rounding, so the foot equals the sum of the amounts printed above it.
inline double sum(const QList<Buy>& buys) {
  double s = 0;
  for (const Buy& b : buys) s += b.total();
  return s;
}

// The VAT a price that includes 7 % holds, to the satang.
inline double vatIn(double gross) { return gross - std::round(gross / 1.07 * 100) / 100; }

// The default of 32 dashes goes with the 80 mm slips; the wider invoices pass 44 to 52 to fill
// more of their width.
inline PrintedLine divider(int n = 32) { return {QString(n, QLatin1Char('-')), {}}; }

// A set as it is written: each receipt's head, its bought lines printed one
// way, its foot and its photograph's look.
struct ReceiptSet {
  // In the order of the add calls, which is the order the set functions return.
  QList<PhotographedReceipt> receipts;
  // Head and foot are printed as given, whatever the style. The decimal comma given here reaches
  // the item lines alone, so a receipt that prints commas has to ask money() for them in its foot
  // as well.
  void add(const QString& name, const QList<PrintedLine>& head, const QList<Buy>& buys, Style style,
           const QList<PrintedLine>& foot, const CameraLook& look, bool decimalComma = false) {
    // A line printed as its name and total alone shows no quantity: what it
    // bought is one of it, or no reader could get the quantity right.
    if (style == Style::NameTotal || style == Style::NameTotalVat)
      for (const Buy& b : buys)
        if (b.quantity != 1)
          qFatal("%s: %s is printed without its quantity", qPrintable(name), qPrintable(b.ingredient));
    // The lines begin as the head alone. Items and foot are appended next in that order, which is
    // the order on the paper, and just the purchases go into the truth.
    PhotographedReceipt r{name, head, truth(buys), look};
    r.lines << itemLines(buys, style, decimalComma) << foot;
    receipts << r;
  }
};

}  // namespace photo_detail

// The ingredient names the set's receipts buy, for a shop to match them
// against (with others of its own).
inline QStringList photographedReceiptIngredients() {
  // Written by hand and not tied to the receipts below: an ingredient newly bought there has to be
  // added here with the same spelling, or a shop filled from this list has nothing to match it
  // with.
  return {"หมูสับ",           "อกไก่",       "กุ้งสด",    "ไข่ไก่",           "กระเทียม", "พริกขี้หนู",      "นมสด",    "น้ำตาลทราย",
          "ใบกะเพรา",       "ข้าวหอมมะลิ",  "เส้นจันทน์", "แป้งสาลี",         "เนยสด",   "นมข้นหวาน",    "วิปปิ้งครีม", "ผงโกโก้",
          "ผงชาไทย",        "ผักบุ้ง",       "กะหล่ำปลี", "มะนาว",          "หอมแดง",  "ปลาทู",        "ต้นหอม",   "ผักชี",
          "แตงกวา",         "มะเขือเทศ",   "น้ำมันพืช",  "น้ำปลา",          "ซีอิ๊วขาว",  "เนื้อปูก้อน",     "ปลาหมึก",  "หมูสามชั้น",
          "Chicken Breast", "Fresh Milk", "Butter",  "Cheddar Cheese", "Bacon",   "Tomato Sauce"};
}

// Ten receipts of Thai suppliers and an English invoice, in seven ways of
// printing a line, each photographed its own way.
inline QList<PhotographedReceipt> photographedReceipts(const QString& fontDir) {
  using namespace photo_detail;
  // A slash is put in between, so the folder is passed without one at its end. If a path is wrong,
  // face() falls back to a family name and the receipt comes out in another face instead of
  // failing.
  const QString regular = fontDir + QStringLiteral("/Sarabun_400Regular.ttf");
  const QString medium = fontDir + QStringLiteral("/Sarabun_500Medium.ttf");
  const QString semibold = fontDir + QStringLiteral("/Sarabun_600SemiBold.ttf");
  const QString kanit = fontDir + QStringLiteral("/Kanit_400Regular.ttf");
  ReceiptSet set;

  {
    // The items come to 1102.50, with 22.5 as a unit price that is not whole, so the last line
    // shows "22.50" twice.
    const QList<Buy> b{{"หมูสับ", 2, "kg", 120},  {"อกไก่", 2, "kg", 95},       {"กุ้งสด", 1, "kg", 260},
                       {"ไข่ไก่", 2, "แผง", 110}, {"กระเทียม", 1, "kg", 80},    {"พริกขี้หนู", 1, "kg", 60},
                       {"นมสด", 2, "ขวด", 15},  {"น้ำตาลทราย", 1, "kg", 22.5}};
    CameraLook k;
    // Fields left out keep their defaults: here 80 mm paper, 3 mm text, the dark ink and no table.
    k.dpi = 150, k.rotationDeg = 1.2, k.perspective = 0.04, k.paper = QColor(246, 238, 214);
    k.lightFrom = 1.0, k.lightTo = 0.62, k.blurPx = 1.0, k.noise = 6, k.jpegQuality = 70, k.fontFile = regular;
    // The cash line is a fixed text while the change is worked out from the number 1200, so both
    // must be changed together. The change printed is 97.50.
    set.add("makro_bangna",
            {{"MAKRO สาขา บางนา", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"TAX ID 0105551234567", {}},
             {"วันที่ 15/01/2567 10:32", {}},
             divider()},
            b, Style::QtyUnitPrice,
            {divider(),
             {"ยอดสุทธิ", money(sum(b))},
             {"เงินสด", "1,200.00"},
             {"เงินทอน", money(1200 - sum(b))},
             {"ขอบคุณที่ใช้บริการ", {}}},
            k);
  }
  {
    // The quantities must be 1 here, since this style doesn't print them; any other value makes
    // add() stop the program. The total is 200.00.
    const QList<Buy> b{{"ผักบุ้ง", 1, {}, 20},   {"กะหล่ำปลี", 1, {}, 35}, {"มะนาว", 1, {}, 45},
                       {"หอมแดง", 1, {}, 60}, {"ต้นหอม", 1, {}, 15},   {"ผักชี", 1, {}, 25}};
    CameraLook k;
    k.dpi = 160, k.rotationDeg = -2.0, k.perspective = 0.05, k.paper = QColor(240, 236, 226);
    // The light runs the other way from the receipt before: the head is the dark part and the foot
    // the bright one.
    k.lightFrom = 0.7, k.lightTo = 1.0, k.blurPx = 0.8, k.noise = 7, k.jpegQuality = 65, k.fontFile = regular;
    set.add("market_auntie", {{"ร้านป้าแดง ผักสด", {}}, {"ตลาดสี่มุมเมือง", {}}, {"วันที่ 03/02/2567", {}}, divider()}, b,
            Style::NameTotal, {divider(), {"รวมทั้งสิ้น", money(sum(b))}, {"ขอบคุณค่ะ", {}}}, k);
  }
  {
    // Weights without a unit: 0.75 at 240 prints as "0.75" and 180.00, and the unit price does not
    // appear. The total is 1182.00.
    const QList<Buy> b{{"หมูสับ", 2.5, {}, 120},
                       {"หมูสามชั้น", 1.25, {}, 180},
                       {"ปลาทู", 1.5, {}, 110},
                       {"ปลาหมึก", 0.75, {}, 240},
                       {"กุ้งสด", 1.2, {}, 260}};
    CameraLook k;
    k.dpi = 170, k.rotationDeg = 0.8, k.perspective = 0.03, k.paper = QColor(250, 246, 236);
    k.lightFrom = 0.95, k.lightTo = 0.6, k.blurPx = 1.0, k.noise = 5, k.jpegQuality = 75, k.fontFile = medium;
    set.add("butcher_weighed",
            {{"เจ๊หมวย เนื้อสัตว์สด", {}}, {"ใบเสร็จรับเงิน", {}}, {"เลขที่ MK-20240117", {}}, {"17/01/2567", {}}, divider()}, b,
            Style::Weighed, {divider(), {"ยอดชำระ", money(sum(b))}, {"เงินสด", "1,500.00"}}, k);
  }
  {
    const QList<Buy> b{
        {"นมสด", 2, {}, 45}, {"ไข่ไก่", 1, {}, 119}, {"น้ำปลา", 2, {}, 32}, {"ซีอิ๊วขาว", 1, {}, 38}, {"แตงกวา", 3, {}, 12}};
    CameraLook k;
    k.dpi = 180, k.rotationDeg = -1.0, k.perspective = 0.06, k.paper = QColor(236, 240, 244);
    k.lightFrom = 1.0, k.lightTo = 0.7, k.blurPx = 0.8, k.noise = 8, k.jpegQuality = 60, k.fontFile = regular;
    // The border makes the table visible around the page, so most of what the turn pushes outwards
    // stays in the frame.
    k.table = 0.04;
    // The foot is worked out from a total of 347.00, which leaves 153.00 of change from 500.
    set.add("seven_eleven",
            {{"7-Eleven สาขา ลาดพร้าว 71", {}},
             {"TAX#0107542000011 (VAT Included)", {}},
             {"POS#12 RCPT 004512", {}},
             {"20/01/2024 08:15", {}},
             divider()},
            b, Style::QtyFirst,
            {divider(), {"Total", money(sum(b))}, {"Cash", "500.00"}, {"Change", money(500 - sum(b))}}, k);
  }
  {
    // Small numbers stand next to each other in this style: the line number, the quantity and the
    // unit price are all on the left side, and just the total is at the right.
    const QList<Buy> b{{"กะหล่ำปลี", 2, {}, 25}, {"มะเขือเทศ", 3, {}, 18}, {"แตงกวา", 4, {}, 10}, {"ต้นหอม", 2, {}, 15},
                       {"มะนาว", 10, {}, 4},   {"ผักชี", 1, {}, 20},      {"หอมแดง", 2, {}, 55}};
    CameraLook k;
    k.dpi = 150, k.rotationDeg = 2.5, k.perspective = 0.03, k.paper = QColor(244, 232, 206);
    k.lightFrom = 0.65, k.lightTo = 1.0, k.blurPx = 1.0, k.noise = 6, k.jpegQuality = 70, k.fontFile = regular;
    set.add(
        "veg_wholesale",
        {{"สมใจ ผักส่ง", {}}, {"ใบส่งของ/ใบเสร็จรับเงิน", {}}, {"บิลเลขที่ 2567/0311", {}}, {"วันที่ 11/03/2567", {}}, divider()},
        b, Style::Numbered, {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"ยอดสุทธิ", money(sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"Chicken Breast", 3, "kg", 85}, {"Fresh Milk", 4, {}, 52}, {"Butter", 2, {}, 95},
                       {"Cheddar Cheese", 1, {}, 189},  {"Bacon", 2, {}, 145},     {"Tomato Sauce", 3, {}, 39}};
    CameraLook k;
    // 120 mm at 200 dpi makes a page 945 pixels wide. The text width is 110 mm, so the columns end
    // 60.5 and 83.6 mm from the left margin.
    k.dpi = 200, k.paperWidthMm = 120, k.rotationDeg = -1.5, k.perspective = 0.05, k.paper = QColor(248, 248, 242);
    k.lightFrom = 1.0, k.lightTo = 0.66, k.blurPx = 1.2, k.noise = 5, k.jpegQuality = 70, k.fontFile = regular;
    // The heading row follows the argument order of PrintedLine, with the amount second, so its
    // words stand over the columns of the item lines. The quantity column mixes "3 kg" with bare
    // numbers.
    set.add("villa_invoice",
            {{"Villa Market Sukhumvit 33", {}},
             {"TAX INVOICE", {}},
             {"Invoice No: VM-884512", {}},
             {"Date 22/01/2024", {}},
             divider(48),
             {"Description", "Amount", "Qty", "Price"}},
            b, Style::Columns,
            {divider(48), {"Subtotal", money(sum(b))}, {"Grand Total", money(sum(b))}, {"Thank you", {}}}, k);
  }
  {
    const QList<Buy> b{{"น้ำมันพืช", 2, "ขวด", 57},
                       {"แป้งสาลี", 2, "kg", 38},
                       {"น้ำตาลทราย", 5, "kg", 24},
                       {"นมข้นหวาน", 6, {}, 26},
                       {"เนยสด", 1, "kg", 320}};
    CameraLook k;
    k.dpi = 160, k.rotationDeg = 1.8, k.perspective = 0.04, k.paper = QColor(242, 240, 232);
    k.lightFrom = 0.9, k.lightTo = 0.6, k.blurPx = 0.8, k.noise = 7, k.jpegQuality = 65, k.fontFile = regular;
    // The comma has to be asked for twice, once in money() for the total and once as the last
    // argument for the item lines; here the total reads "786,00".
    set.add("bakery_supply", {{"ร้านเบเกอรี่ซัพพลาย", {}}, {"ใบเสร็จรับเงิน", {}}, {"วันที่ 05/02/2567", {}}, divider()}, b,
            Style::QtyUnitPrice, {divider(), {"ยอดรวมทั้งสิ้น", money(sum(b), true)}, {"ขอบคุณ", {}}}, k, true);
  }
  {
    const QList<Buy> b{{"ข้าวหอมมะลิ", 2, "ถุง", 245},
                       {"เส้นจันทน์", 3, "kg", 65},
                       {"ใบกะเพรา", 1, "kg", 90},
                       {"พริกขี้หนู", 2, "kg", 75},
                       {"กระเทียม", 3, "kg", 78}};
    CameraLook k;
    k.dpi = 190, k.paperWidthMm = 110, k.rotationDeg = -0.6, k.perspective = 0.05, k.paper = QColor(238, 242, 236);
    // The dark corner is the top left, so the head and the names at the left get less light than
    // the amounts lower down.
    k.lightFrom = 0.62, k.lightTo = 1.0, k.blurPx = 1.2, k.noise = 6, k.jpegQuality = 60, k.fontFile = semibold;
    set.add("lotus_wholesale",
            {{"Lotus's สาขา รามอินทรา", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"เลขประจำตัวผู้เสียภาษี 0105536017715", {}},
             {"22/02/2024 14:05", {}},
             divider(44)},
            b, Style::Columns, {divider(44), {"ยอดสุทธิ", money(sum(b))}, {"บัตรเครดิต", money(sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"ผักบุ้ง", 1, {}, 18}, {"มะเขือเทศ", 1, {}, 35}, {"ไข่ไก่", 1, {}, 112},
                       {"นมสด", 1, {}, 89}, {"ผงโกโก้", 1, {}, 155},  {"ผงชาไทย", 1, {}, 139}};
    CameraLook k;
    k.dpi = 170, k.rotationDeg = 1.0, k.perspective = 0.06, k.paper = QColor(250, 244, 230);
    // At the dark end a paper red of 250 falls to about 145 and an ink red of 30 to about 17, so
    // the contrast shrinks from 220 to 128 before blur and grain are added.
    k.lightFrom = 1.0, k.lightTo = 0.58, k.blurPx = 1.0, k.noise = 8, k.jpegQuality = 62, k.fontFile = regular;
    k.table = 0.03;
    // The last foot line ends in a bare 5 that is part of the left-hand text, with no amount at
    // the right: a number in the print that is not a price.
    set.add("tops_vat",
            {{"Tops Supermarket สาขา สีลม", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"TAX ID 0105556088141", {}},
             {"08/03/2024 19:40", {}},
             divider()},
            b, Style::NameTotalVat,
            {divider(), {"TOTAL", money(sum(b))}, {"พร้อมเพย์", money(sum(b))}, {"สมาชิก The1 คะแนน 5", {}}}, k);
  }
  {
    // The same goods return in several receipts at other prices and in other units, so an expected
    // item has to be taken from its own receipt and not from a common price list.
    const QList<Buy> b{{"วิปปิ้งครีม", 2, "ขวด", 165}, {"นมสด", 6, "ขวด", 48},  {"เนยสด", 2, "kg", 310},
                       {"แป้งสาลี", 3, "kg", 36},    {"ไข่ไก่", 3, "แผง", 108}, {"น้ำตาลทราย", 2, "kg", 23}};
    CameraLook k;
    k.dpi = 150, k.rotationDeg = -2.2, k.perspective = 0.04, k.paper = QColor(245, 235, 220);
    k.lightFrom = 0.95, k.lightTo = 0.6, k.blurPx = 0.8, k.noise = 7, k.jpegQuality = 60, k.fontFile = kanit;
    set.add("bigc_kanit",
            {{"Big C สาขา รัชดาภิเษก", {}}, {"ใบกำกับภาษีอย่างย่อ/ใบเสร็จรับเงิน", {}}, {"วันที่ 12/04/2567 11:02", {}}, divider()},
            b, Style::QtyUnitPrice, {divider(), {"ยอดสุทธิ", money(sum(b))}, {"เงินสด", "2,000.00"}}, k);
  }
  {
    const QList<Buy> b{{"หมูสับ", 3, "kg", 118}, {"อกไก่", 4, "kg", 92},    {"เนื้อปูก้อน", 1, "kg", 650},
                       {"กุ้งสด", 2, "kg", 255}, {"ปลาหมึก", 2, "kg", 210}, {"ไข่ไก่", 5, "แผง", 105},
                       {"มะนาว", 2, "kg", 80}, {"ต้นหอม", 1, "kg", 70}};
    CameraLook k;
    k.dpi = 175, k.paperWidthMm = 130, k.rotationDeg = 1.4, k.perspective = 0.05, k.paper = QColor(244, 244, 236);
    k.lightFrom = 1.0, k.lightTo = 0.6, k.blurPx = 1.2, k.noise = 7, k.jpegQuality = 58, k.fontFile = medium;
    // The total of 3057.00 stands three times in the foot with different words before it, and it
    // carries a grouping comma, "3,057.00".
    set.add("makro_invoice",
            {{"สยามแม็คโคร สาขา ลาดพร้าว", {}},
             {"ใบกำกับภาษี", {}},
             {"Tax Inv: LP-0098812", {}},
             {"วันที่ 02/05/2567", {}},
             divider(52),
             {"รายการ", "จำนวนเงิน", "จำนวน", "ราคา"}},
            b, Style::Columns,
            {divider(52), {"รวมเงิน", money(sum(b))}, {"จำนวนเงินทั้งสิ้น", money(sum(b))}, {"โอนเงิน", money(sum(b))}}, k);
  }
  // Items and looks are in the receipts by now; no picture has been drawn yet. That happens on
  // each call of photograph().
  return set.receipts;
}

// A second set drawn by the same means, kept apart: other shops, other
// ingredients, other layouts and other photographs (each photograph's grain
// follows its name). The recogniser, the parser and the matcher were not
// tuned on it; it tells how well they read receipts they have not seen.
inline QStringList heldOutReceiptIngredients() {
  // As with the first list, nothing compares these names with the purchases below, so they have to
  // be kept in step by hand.
  return {"ตะไคร้",      "ข่า",        "ใบมะกรูด",     "กะทิ",    "ถั่วฝักยาว", "คะน้า",     "ผักกาดขาว",
          "เห็ดฟาง",     "ข้าวโพด",    "ฟักทอง",       "แครอท",  "มันฝรั่ง",   "หัวหอมใหญ่", "ซอสหอยนางรม",
          "น้ำส้มสายชู",   "เกลือป่น",    "พริกไทยดำ",    "ปีกไก่",   "สันในหมู",  "ปลากะพง",  "หอยแมลงภู่",
          "เต้าหู้ไข่",     "วุ้นเส้น",     "ขนมปังปอนด์",   "ผงกะหรี่", "น้ำมันหอย", "ไข่เป็ด",    "ถั่วงอก",
          "Mozzarella", "Olive Oil", "Heavy Cream", "Lemon",  "Potato",  "Onion"};
}

inline QList<PhotographedReceipt> heldOutPhotographedReceipts(const QString& fontDir) {
  using namespace photo_detail;
  const QString regular = fontDir + QStringLiteral("/Sarabun_400Regular.ttf");
  const QString medium = fontDir + QStringLiteral("/Sarabun_500Medium.ttf");
  const QString bold = fontDir + QStringLiteral("/Sarabun_700Bold.ttf");
  const QString kanit = fontDir + QStringLiteral("/Kanit_400Regular.ttf");
  const QString kanitMedium = fontDir + QStringLiteral("/Kanit_500Medium.ttf");
  ReceiptSet set;

  {
    // These purchases add up to 374.00; the cash line in the foot is a fixed text and no change
    // line is printed.
    const QList<Buy> b{{"ตะไคร้", 1, "kg", 40}, {"ข่า", 1, "kg", 60},       {"ใบมะกรูด", 1, "ถุง", 25},
                       {"กะทิ", 4, "ขวด", 35},  {"พริกไทยดำ", 1, "ถุง", 85}, {"เกลือป่น", 2, "ถุง", 12}};
    CameraLook k;
    k.dpi = 155, k.rotationDeg = -1.6, k.perspective = 0.05, k.paper = QColor(244, 236, 218);
    k.lightFrom = 0.68, k.lightTo = 1.0, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 66, k.fontFile = regular;
    set.add("herb_stall", {{"ร้านสมุนไพรแม่ศรี", {}}, {"ตลาดไท แผง 112", {}}, {"วันที่ 07/06/2567", {}}, divider()}, b,
            Style::QtyUnitPrice, {divider(), {"รวมทั้งสิ้น", money(sum(b))}, {"เงินสด", "500.00"}}, k);
  }
  {
    const QList<Buy> b{{"คะน้า", 1, {}, 30},  {"ผักกาดขาว", 1, {}, 28}, {"ถั่วฝักยาว", 1, {}, 24}, {"เห็ดฟาง", 1, {}, 65},
                       {"ถั่วงอก", 1, {}, 15}, {"ข้าวโพด", 1, {}, 20},   {"ฟักทอง", 1, {}, 45}};
    CameraLook k;
    k.dpi = 165, k.rotationDeg = 1.4, k.perspective = 0.04, k.paper = QColor(238, 238, 228);
    k.lightFrom = 1.0, k.lightTo = 0.64, k.blurPx = 0.9, k.noise = 6, k.jpegQuality = 68, k.fontFile = medium;
    set.add("greens_cart", {{"ผักสดลุงชม", {}}, {"ตลาดยิ่งเจริญ", {}}, {"08/06/2567 06:20", {}}, divider()}, b,
            Style::NameTotal, {divider(), {"ยอดรวม", money(sum(b))}, {"ขอบคุณครับ", {}}}, k);
  }
  {
    // Counted and weighed goods share one layout without units: 3 prints as "3" and 1.5 as "1.50",
    // and the number alone doesn't tell which is meant.
    const QList<Buy> b{{"ปีกไก่", 3, {}, 89},
                       {"สันในหมู", 1.5, {}, 160},
                       {"ปลากะพง", 1.8, {}, 220},
                       {"หอยแมลงภู่", 2, {}, 70},
                       {"เต้าหู้ไข่", 5, {}, 10}};
    CameraLook k;
    k.dpi = 180, k.rotationDeg = 0.5, k.perspective = 0.06, k.paper = QColor(248, 244, 232);
    k.lightFrom = 0.6, k.lightTo = 0.96, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 62, k.fontFile = kanit;
    k.table = 0.03;
    set.add("fresh_market_scale",
            {{"ตลาดสดบางกะปิ ร้านเฮียต๋อง", {}}, {"ใบเสร็จรับเงิน", {}}, {"เลขที่ BK-0456", {}}, divider()}, b, Style::Weighed,
            {divider(), {"ยอดชำระ", money(sum(b))}, {"เงินโอน", money(sum(b))}}, k);
  }
  {
    // Unit prices are entered though this style never prints them; they are needed for the totals,
    // such as 3 x 30 = 90.00. All five make 333.00.
    const QList<Buy> b{{"แครอท", 2, {}, 25},
                       {"มันฝรั่ง", 3, {}, 30},
                       {"หัวหอมใหญ่", 2, {}, 28},
                       {"ไข่เป็ด", 1, {}, 65},
                       {"วุ้นเส้น", 4, {}, 18}};
    CameraLook k;
    k.dpi = 170, k.rotationDeg = -2.4, k.perspective = 0.03, k.paper = QColor(234, 238, 242);
    k.lightFrom = 1.0, k.lightTo = 0.68, k.blurPx = 0.8, k.noise = 8, k.jpegQuality = 60, k.fontFile = regular;
    set.add("mini_mart",
            {{"CJ Express สาขา พระราม 9", {}},
             {"TAX#0105559012345 (VAT Included)", {}},
             {"POS#03 RCPT 118820", {}},
             {"09/06/2024 12:44", {}},
             divider()},
            b, Style::QtyFirst,
            {divider(), {"Total", money(sum(b))}, {"Cash", "500.00"}, {"Change", money(500 - sum(b))}}, k);
  }
  {
    // Six bottles at 30 and five bags at 11 show how the number before the "x" differs from the
    // line number before the name: the lines start with "5." and "6.".
    const QList<Buy> b{{"ซอสหอยนางรม", 2, {}, 42}, {"น้ำส้มสายชู", 3, {}, 19}, {"น้ำมันหอย", 1, {}, 55},
                       {"ผงกะหรี่", 2, {}, 38},      {"น้ำปลา", 6, {}, 30},    {"เกลือป่น", 5, {}, 11}};
    CameraLook k;
    k.dpi = 150, k.rotationDeg = 2.0, k.perspective = 0.05, k.paper = QColor(246, 234, 212);
    k.lightFrom = 0.95, k.lightTo = 0.6, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 64, k.fontFile = regular;
    set.add("grocer_numbered",
            {{"ร้านเจ๊กฮะ ของชำส่ง", {}}, {"บิลเงินสด", {}}, {"บิลเลขที่ 67/1204", {}}, {"วันที่ 10/06/2567", {}}, divider()}, b,
            Style::Numbered, {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"ยอดสุทธิ", money(sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"Mozzarella", 2, "kg", 420}, {"Olive Oil", 3, {}, 289}, {"Heavy Cream", 4, {}, 125},
                       {"Lemon", 12, {}, 9},         {"Potato", 5, "kg", 42},   {"Onion", 3, "kg", 38}};
    CameraLook k;
    k.dpi = 195, k.paperWidthMm = 125, k.rotationDeg = 1.1, k.perspective = 0.04, k.paper = QColor(246, 246, 240);
    k.lightFrom = 0.7, k.lightTo = 1.0, k.blurPx = 1.2, k.noise = 6, k.jpegQuality = 66, k.fontFile = medium;
    // The first item costs 840.00 and the sum is 2639.00, so amounts with and without a grouping
    // comma stand in the same column.
    set.add("gourmet_invoice",
            {{"Gourmet Market Emporium", {}},
             {"TAX INVOICE / RECEIPT", {}},
             {"Invoice No: GM-220913", {}},
             {"Date 11/06/2024", {}},
             divider(50),
             {"Item", "Amount", "Qty", "Unit Price"}},
            b, Style::Columns,
            {divider(50), {"Subtotal", money(sum(b))}, {"Grand Total", money(sum(b))}, {"Thank you", {}}}, k);
  }
  {
    const QList<Buy> b{{"ขนมปังปอนด์", 3, "แพ็ค", 42},
                       {"ไข่เป็ด", 2, "แผง", 130},
                       {"กะทิ", 6, "ขวด", 33},
                       {"ปีกไก่", 2, "kg", 95},
                       {"แครอท", 1, "kg", 35}};
    // With kanitMedium the weight of the file is 500, one of the cases where face() has to ask for
    // a weight other than normal.
    CameraLook k;
    k.dpi = 160, k.rotationDeg = -0.9, k.perspective = 0.05, k.paper = QColor(242, 236, 226);
    k.lightFrom = 1.0, k.lightTo = 0.6, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 62, k.fontFile = kanitMedium;
    set.add("lotus_go_fresh",
            {{"Lotus's go fresh สาขา อารีย์", {}}, {"ใบกำกับภาษีอย่างย่อ", {}}, {"วันที่ 12/06/2567 18:12", {}}, divider()}, b,
            Style::QtyUnitPrice, {divider(), {"ยอดสุทธิ", money(sum(b), true)}, {"เงินสด", "1,000,00"}}, k, true);
  }
  {
    const QList<Buy> b{
        {"ถั่วงอก", 1, {}, 12}, {"คะน้า", 1, {}, 32}, {"เต้าหู้ไข่", 1, {}, 15}, {"ตะไคร้", 1, {}, 20}, {"มันฝรั่ง", 1, {}, 49}};
    CameraLook k;
    k.dpi = 175, k.rotationDeg = -1.3, k.perspective = 0.06, k.paper = QColor(250, 246, 234);
    k.lightFrom = 0.62, k.lightTo = 1.0, k.blurPx = 1.0, k.noise = 8, k.jpegQuality = 60, k.fontFile = regular;
    // A table share is taken of the longer side of the page, which for a short receipt on 80 mm
    // paper can be its width.
    k.table = 0.04;
    set.add("foodland_vat",
            {{"Foodland สาขา ลาดพร้าว", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"TAX ID 0105520011223", {}},
             {"13/06/2024 21:05", {}},
             divider()},
            b, Style::NameTotalVat, {divider(), {"TOTAL", money(sum(b))}, {"บัตรเดบิต", money(sum(b))}}, k);
  }
  {
    // Whole weights with units: "4 kg" ends at the first column's edge and "165.00" at the
    // second's, which leaves 660.00 at the right.
    const QList<Buy> b{{"สันในหมู", 4, "kg", 165}, {"ปลากะพง", 3, "kg", 230}, {"หอยแมลงภู่", 5, "kg", 68},
                       {"ปีกไก่", 6, "kg", 88},    {"ข่า", 2, "kg", 55},       {"ใบมะกรูด", 1, "kg", 120}};
    CameraLook k;
    k.dpi = 185, k.paperWidthMm = 120, k.rotationDeg = 0.7, k.perspective = 0.05, k.paper = QColor(240, 242, 236);
    k.lightFrom = 1.0, k.lightTo = 0.62, k.blurPx = 1.2, k.noise = 6, k.jpegQuality = 60, k.fontFile = bold;
    set.add("seafood_invoice",
            {{"บจก. ทะเลสดมหาชัย", {}},
             {"ใบกำกับภาษี/ใบส่งของ", {}},
             {"Tax Inv: MC-67-0771", {}},
             {"วันที่ 14/06/2567", {}},
             divider(50),
             {"รายการ", "จำนวนเงิน", "จำนวน", "ราคา"}},
            b, Style::Columns, {divider(50), {"รวมเงิน", money(sum(b))}, {"จำนวนเงินทั้งสิ้น", money(sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"หัวหอมใหญ่", 2.4, {}, 35},
                       {"ฟักทอง", 3.2, {}, 25},
                       {"ข้าวโพด", 1.5, {}, 40},
                       {"เห็ดฟาง", 0.8, {}, 120},
                       {"ถั่วฝักยาว", 1.25, {}, 48}};
    CameraLook k;
    // At 2.8 degrees a line falls by about 25 pixels over the page's 504, nearly the pitch of one
    // line, so the end of a line comes level with the start of the next.
    k.dpi = 160, k.rotationDeg = 2.8, k.perspective = 0.03, k.paper = QColor(244, 240, 224);
    k.lightFrom = 0.9, k.lightTo = 0.62, k.blurPx = 0.9, k.noise = 6, k.jpegQuality = 68, k.fontFile = medium;
    set.add("veg_by_weight", {{"สหกรณ์ผักปลอดสาร", {}}, {"ใบเสร็จรับเงิน", {}}, {"15/06/2567", {}}, divider()}, b,
            Style::Weighed, {divider(), {"รวมทั้งสิ้น", money(sum(b))}, {"เงินสด", "500.00"}}, k);
  }
  return set.receipts;
}

// A third set, kept apart from both: other shops and ingredients (short
// Thai names among them), the heavier fonts of the bundled families,
// quantities with two decimals, other photographs. Nothing is tuned on it;
// it is read only to see how the recogniser does on receipts it has never
// met.
inline QStringList freshReceiptIngredients() {
  // Keep these names spelled as in the purchases below; a matcher that is given this list can find
  // an exact name only where the two agree.
  return {"เนื้อวัว",        "สะโพกไก่", "ปลาแซลมอน",  "กุ้งแห้ง",    "หน่อไม้",         "มะละกอ",   "ถั่วลิสง",     "งาขาว",
          "น้ำผึ้ง",         "ซอสพริก",  "มะพร้าวขูด",   "ใบโหระพา", "พริกหยวก",       "บรอกโคลี",  "ผักกาดหอม",  "ขิง",
          "กระชาย",       "เส้นหมี่",   "ลูกชิ้นปลา",    "ไส้กรอก",   "โยเกิร์ต",        "ผงฟู",      "น้ำตาลปี๊บ",   "กะปิ",
          "สับปะรด",       "มะม่วง",   "ส้มโอ",       "เส้นใหญ่",   "Salmon Fillet", "Parmesan", "Spaghetti", "Basil",
          "Cream Cheese", "Avocado", "Beef Mince", "Yogurt"};
}

inline QList<PhotographedReceipt> freshPhotographedReceipts(const QString& fontDir) {
  using namespace photo_detail;
  const QString sarabun = fontDir + QStringLiteral("/Sarabun_400Regular.ttf");
  const QString sarabunSemi = fontDir + QStringLiteral("/Sarabun_600SemiBold.ttf");
  const QString sarabunBold = fontDir + QStringLiteral("/Sarabun_700Bold.ttf");
  const QString kanit = fontDir + QStringLiteral("/Kanit_400Regular.ttf");
  const QString kanitMedium = fontDir + QStringLiteral("/Kanit_500Medium.ttf");
  const QString kanitSemi = fontDir + QStringLiteral("/Kanit_600SemiBold.ttf");
  const QString kanitBold = fontDir + QStringLiteral("/Kanit_700Bold.ttf");
  ReceiptSet set;

  {
    // Two-decimal weights give totals that are not whole: 2.35 at 89 is 209.15, and the receipt
    // adds up to 1219.15.
    const QList<Buy> b{{"เนื้อวัว", 1.25, "kg", 320},
                       {"สะโพกไก่", 2.35, "kg", 89},
                       {"ไส้กรอก", 2, "แพ็ค", 65},
                       {"ลูกชิ้นปลา", 1.5, "kg", 140},
                       {"กุ้งแห้ง", 0.45, "kg", 600}};
    CameraLook k;
    k.dpi = 165, k.rotationDeg = 1.7, k.perspective = 0.05, k.paper = QColor(245, 239, 222);
    k.lightFrom = 1.0, k.lightTo = 0.63, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 64, k.fontFile = kanitMedium;
    set.add(
        "meat_depot",
        {{"ร้านเฮียเส็ง เนื้อสัตว์ส่ง", {}}, {"ใบเสร็จรับเงิน", {}}, {"เลขที่ HS-67-0932", {}}, {"วันที่ 19/07/2567", {}}, divider()},
        b, Style::QtyUnitPrice, {divider(), {"รวมทั้งสิ้น", money(sum(b))}, {"เงินสด", "2,000.00"}}, k);
  }
  {
    // The fractions cancel out in the end: 46.25, 72.00, 69.00, 92.25 and 32.50 make 312.00, and
    // the change from 500 is 188.00.
    const QList<Buy> b{{"มะละกอ", 1.85, {}, 25},
                       {"สับปะรด", 2.4, {}, 30},
                       {"มะม่วง", 1.15, {}, 60},
                       {"ส้มโอ", 2.05, {}, 45},
                       {"หน่อไม้", 0.65, {}, 50}};
    CameraLook k;
    k.dpi = 155, k.rotationDeg = -2.1, k.perspective = 0.04, k.paper = QColor(242, 236, 214);
    k.lightFrom = 0.66, k.lightTo = 1.0, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 66, k.fontFile = sarabunSemi;
    set.add("fruit_scale", {{"แผงผลไม้ป้านวล", {}}, {"ตลาดบางลำภู", {}}, {"20/07/2567 07:45", {}}, divider()}, b,
            Style::Weighed,
            {divider(), {"ยอดชำระ", money(sum(b))}, {"เงินสด", "500.00"}, {"เงินทอน", money(500 - sum(b))}}, k);
  }
  {
    // A quantity of 1 throughout, as the VAT style demands; adding a second piece of something
    // here would end the program in add().
    const QList<Buy> b{{"ใบโหระพา", 1, {}, 15}, {"พริกหยวก", 1, {}, 35}, {"บรอกโคลี", 1, {}, 79},
                       {"ผักกาดหอม", 1, {}, 29}, {"ขิง", 1, {}, 22},      {"กระชาย", 1, {}, 18}};
    CameraLook k;
    k.dpi = 175, k.rotationDeg = 0.9, k.perspective = 0.06, k.paper = QColor(236, 240, 236);
    k.lightFrom = 1.0, k.lightTo = 0.6, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 60, k.fontFile = kanit;
    k.table = 0.03;
    set.add("organic_vat",
            {{"Gourmet Organic สาขา ทองหล่อ", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"TAX ID 0105561007788", {}},
             {"21/07/2024 16:30", {}},
             divider()},
            b, Style::NameTotalVat, {divider(), {"TOTAL", money(sum(b))}, {"บัตรเครดิต", money(sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"ถั่วลิสง", 2, {}, 38},  {"งาขาว", 3, {}, 25}, {"น้ำผึ้ง", 1, {}, 159},
                       {"ซอสพริก", 4, {}, 27}, {"กะปิ", 2, {}, 45},   {"น้ำตาลปี๊บ", 3, {}, 42}};
    CameraLook k;
    k.dpi = 160, k.rotationDeg = 2.3, k.perspective = 0.04, k.paper = QColor(247, 237, 216);
    k.lightFrom = 0.92, k.lightTo = 0.6, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 62, k.fontFile = sarabunBold;
    set.add("dry_goods_numbered",
            {{"ร้านตั้งฮั่วเส็ง ของแห้ง", {}}, {"บิลเงินสด", {}}, {"บิลเลขที่ 67/2291", {}}, {"วันที่ 22/07/2567", {}}, divider()}, b,
            Style::Numbered, {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"ยอดสุทธิ", money(sum(b))}}, k);
  }
  {
    // Just the first item has a unit, so the quantity column shows "1.35 kg" above plain counts.
    // The grand total is 2700.50.
    const QList<Buy> b{{"Salmon Fillet", 1.35, "kg", 890}, {"Parmesan", 2, {}, 275},
                       {"Spaghetti", 4, {}, 69},           {"Basil", 3, {}, 35},
                       {"Cream Cheese", 2, {}, 149},       {"Avocado", 6, {}, 45}};
    CameraLook k;
    k.dpi = 200, k.paperWidthMm = 125, k.rotationDeg = -1.2, k.perspective = 0.05, k.paper = QColor(247, 247, 241);
    k.lightFrom = 1.0, k.lightTo = 0.64, k.blurPx = 1.2, k.noise = 6, k.jpegQuality = 64, k.fontFile = sarabunSemi;
    set.add("deli_invoice",
            {{"Rimping Supermarket Nimman", {}},
             {"TAX INVOICE", {}},
             {"Invoice No: RP-447120", {}},
             {"Date 23/07/2024", {}},
             divider(50),
             {"Item", "Amount", "Qty", "Price"}},
            b, Style::Columns,
            {divider(50), {"Subtotal", money(sum(b))}, {"Grand Total", money(sum(b))}, {"Thank you", {}}}, k);
  }
  {
    const QList<Buy> b{{"โยเกิร์ต", 6, {}, 18},
                       {"ผงฟู", 2, {}, 32},
                       {"เส้นหมี่", 3, {}, 22},
                       {"เส้นใหญ่", 2, {}, 25},
                       {"มะพร้าวขูด", 1, {}, 40}};
    CameraLook k;
    k.dpi = 185, k.rotationDeg = -0.7, k.perspective = 0.05, k.paper = QColor(234, 236, 240);
    k.lightFrom = 1.0, k.lightTo = 0.7, k.blurPx = 0.9, k.noise = 8, k.jpegQuality = 60, k.fontFile = kanitSemi;
    // Cash and change belong together: the text "1,000.00" and the number 1000 must be changed as
    // a pair. With goods for 328.00 the change is 672.00.
    set.add("corner_mart",
            {{"Family Mart สาขา อ่อนนุช", {}},
             {"TAX#0105548123456 (VAT Included)", {}},
             {"POS#07 RCPT 220418", {}},
             {"24/07/2024 09:12", {}},
             divider()},
            b, Style::QtyFirst,
            {divider(), {"Total", money(sum(b))}, {"Cash", "1,000.00"}, {"Change", money(1000 - sum(b))}}, k);
  }
  {
    // Thousands and fractions meet here: 2.25 at 310 is 697.50, 2.75 at 135 is 371.25, and the
    // foot prints "2,766.75".
    const QList<Buy> b{{"เนื้อวัว", 2.25, "kg", 310}, {"ปลาแซลมอน", 1.15, "kg", 780}, {"สะโพกไก่", 3, "kg", 85},
                       {"กุ้งแห้ง", 0.5, "kg", 620},  {"ลูกชิ้นปลา", 2.75, "kg", 135},   {"ไส้กรอก", 4, "แพ็ค", 59}};
    CameraLook k;
    k.dpi = 180, k.paperWidthMm = 125, k.rotationDeg = 1.3, k.perspective = 0.04, k.paper = QColor(243, 243, 235);
    k.lightFrom = 0.64, k.lightTo = 1.0, k.blurPx = 1.2, k.noise = 7, k.jpegQuality = 58, k.fontFile = kanitMedium;
    set.add("frozen_invoice",
            {{"บจก. ห้องเย็นศรีราชา", {}},
             {"ใบกำกับภาษี/ใบส่งของ", {}},
             {"Tax Inv: SR-67-1180", {}},
             {"วันที่ 25/07/2567", {}},
             divider(52),
             {"รายการ", "จำนวนเงิน", "จำนวน", "ราคา"}},
            b, Style::Columns,
            {divider(52), {"รวมเงิน", money(sum(b))}, {"จำนวนเงินทั้งสิ้น", money(sum(b))}, {"โอนเงิน", money(sum(b))}}, k);
  }
  {
    // The sum of 1099.50 is printed as "1099,50", without a grouping comma, since money() removes
    // those when the decimal sign is a comma.
    const QList<Buy> b{{"งาขาว", 1.5, "kg", 120},
                       {"ถั่วลิสง", 2.25, "kg", 90},
                       {"น้ำผึ้ง", 3, "ขวด", 155},
                       {"น้ำตาลปี๊บ", 2, "kg", 48},
                       {"ซอสพริก", 6, "ขวด", 26}};
    CameraLook k;
    k.dpi = 170, k.rotationDeg = -1.9, k.perspective = 0.03, k.paper = QColor(244, 238, 226);
    k.lightFrom = 1.0, k.lightTo = 0.6, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 62, k.fontFile = sarabun;
    set.add("wholesale_comma",
            {{"Go Wholesale สาขา ศรีนครินทร์", {}}, {"ใบกำกับภาษีอย่างย่อ", {}}, {"วันที่ 26/07/2567 13:20", {}}, divider()}, b,
            Style::QtyUnitPrice, {divider(), {"ยอดสุทธิ", money(sum(b), true)}, {"บัตรเดบิต", money(sum(b), true)}}, k,
            true);
  }
  {
    const QList<Buy> b{{"บรอกโคลี", 1, {}, 65}, {"ขิง", 1, {}, 25},      {"Beef Mince", 1, {}, 189},
                       {"Yogurt", 1, {}, 42},  {"พริกหยวก", 1, {}, 30}, {"ใบโหระพา", 1, {}, 12}};
    CameraLook k;
    k.dpi = 150, k.rotationDeg = 1.1, k.perspective = 0.05, k.paper = QColor(248, 242, 228);
    // A blur of 0.8 gives a single pass each way, which matters at 150 dpi, where the strokes of 3
    // mm text have few pixels to lose.
    k.lightFrom = 0.9, k.lightTo = 0.58, k.blurPx = 0.8, k.noise = 6, k.jpegQuality = 66, k.fontFile = kanitBold;
    set.add("night_market", {{"ร้านผักพี่ต้อม", {}}, {"ตลาดนัดรถไฟ", {}}, {"วันที่ 27/07/2567", {}}, divider()}, b,
            Style::NameTotal, {divider(), {"ยอดรวม", money(sum(b))}, {"ขอบคุณครับ", {}}}, k);
  }
  {
    const QList<Buy> b{{"ปลาแซลมอน", 0.85, {}, 790},
                       {"สะโพกไก่", 1.65, {}, 92},
                       {"เนื้อวัว", 0.95, {}, 330},
                       {"หน่อไม้", 1.35, {}, 48},
                       {"มะละกอ", 2.15, {}, 28}};
    CameraLook k;
    k.dpi = 190, k.rotationDeg = 0.6, k.perspective = 0.06, k.paper = QColor(250, 245, 233);
    k.lightFrom = 0.62, k.lightTo = 0.98, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 62, k.fontFile = kanit;
    k.table = 0.03;
    // Totals with one decimal still print two: 151.80, 64.80 and 60.20 are among the five that
    // make 1261.80.
    set.add("market_weighed", {{"ตลาดสดเทพารักษ์ ร้านเจ๊อ้อย", {}}, {"ใบเสร็จรับเงิน", {}}, {"เลขที่ TP-1187", {}}, divider()}, b,
            Style::Weighed, {divider(), {"ยอดชำระ", money(sum(b))}, {"พร้อมเพย์", money(sum(b))}}, k);
  }
  {
    // Whole and fractional quantities with units in one layout: "12 ถุง" beside "2.50 kg". The
    // total is 943.00.
    const QList<Buy> b{{"โยเกิร์ต", 12, "ถุง", 17},    {"ผงฟู", 3, "ถุง", 30},    {"เส้นหมี่", 5, "kg", 44},
                       {"มะพร้าวขูด", 2.5, "kg", 70}, {"เส้นใหญ่", 4, "kg", 38}, {"กระชาย", 1.2, "kg", 85}};
    CameraLook k;
    k.dpi = 160, k.rotationDeg = -2.6, k.perspective = 0.04, k.paper = QColor(240, 234, 220);
    k.lightFrom = 1.0, k.lightTo = 0.62, k.blurPx = 1.0, k.noise = 8, k.jpegQuality = 60, k.fontFile = kanitSemi;
    set.add("noodle_supply",
            {{"ห้างหุ้นส่วน เส้นทองโภชนา", {}},
             {"ใบส่งของ/ใบเสร็จรับเงิน", {}},
             {"เลขที่ NT-0771", {}},
             {"28/07/2567 10:05", {}},
             divider()},
            b, Style::QtyUnitPrice, {divider(), {"ยอดรวมทั้งสิ้น", money(sum(b))}, {"เงินโอน", money(sum(b))}}, k);
  }
  return set.receipts;
}

// A fourth set, made before the recogniser was tuned on the third and kept
// out of all tuning: other shops and 37 other ingredients, every way of
// printing a line, two-decimal weights, all eight bundled fonts. It is read
// only to measure.
inline QStringList unseenReceiptIngredients() {
  // Like the other lists this one is kept by hand, so a change to a purchase below needs the same
  // change here.
  return {"ซี่โครงหมู",     "ตับไก่",      "ปลานิล",     "ปลาอินทรี",   "หอยลาย",  "หมึกกล้วย",   "ปลาช่อน",     "มะเขือยาว",
          "บวบ",         "มะระ",      "ดอกกะหล่ำ",  "ขึ้นฉ่าย",     "ถั่วเขียว",  "กล้วยหอม",   "ส้มเขียวหวาน", "แตงโม",
          "ลำไย",        "มะขามเปียก", "สาคู",       "แป้งข้าวเจ้า", "แป้งมัน",   "นมถั่วเหลือง", "ครีมเทียม",    "วุ้นมะพร้าว",
          "น้ำมันงา",      "เต้าเจี้ยว",   "พริกแห้ง",    "ข้าวเหนียว",  "ดีปลี",     "Pork Loin", "Ricotta",    "Blueberry",
          "Almond Milk", "Tuna Can",  "Rye Bread", "Tofu",      "Cucumber"};
}

inline QList<PhotographedReceipt> unseenPhotographedReceipts(const QString& fontDir) {
  using namespace photo_detail;
  const QString sarabun = fontDir + QStringLiteral("/Sarabun_400Regular.ttf");
  const QString sarabunMedium = fontDir + QStringLiteral("/Sarabun_500Medium.ttf");
  const QString sarabunSemi = fontDir + QStringLiteral("/Sarabun_600SemiBold.ttf");
  const QString sarabunBold = fontDir + QStringLiteral("/Sarabun_700Bold.ttf");
  const QString kanit = fontDir + QStringLiteral("/Kanit_400Regular.ttf");
  const QString kanitMedium = fontDir + QStringLiteral("/Kanit_500Medium.ttf");
  const QString kanitSemi = fontDir + QStringLiteral("/Kanit_600SemiBold.ttf");
  const QString kanitBold = fontDir + QStringLiteral("/Kanit_700Bold.ttf");
  ReceiptSet set;

  {
    // Small weights make the quantity look like an amount: 0.25 kg at 240 prints "0.25 kg 240.00"
    // at the left and 60.00 at the right.
    const QList<Buy> b{{"ซี่โครงหมู", 1.75, "kg", 180},
                       {"ตับไก่", 0.85, "kg", 70},
                       {"พริกแห้ง", 0.25, "kg", 240},
                       {"เต้าเจี้ยว", 3, "ขวด", 32},
                       {"ข้าวเหนียว", 5, "kg", 44}};
    CameraLook k;
    k.dpi = 170, k.rotationDeg = -1.4, k.perspective = 0.05, k.paper = QColor(244, 238, 220);
    k.lightFrom = 1.0, k.lightTo = 0.61, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 63, k.fontFile = kanit;
    // The goods cost 750.50, so the change line prints 249.50 from the number 1000 that goes with
    // the cash text before it.
    set.add("pork_stall",
            {{"ร้านหมูเจ๊ติ๋ม ตลาดมีนบุรี", {}},
             {"ใบเสร็จรับเงิน", {}},
             {"เลขที่ MB-2207", {}},
             {"วันที่ 02/08/2567 06:40", {}},
             divider()},
            b, Style::QtyUnitPrice,
            {divider(), {"รวมทั้งสิ้น", money(sum(b))}, {"เงินสด", "1,000.00"}, {"เงินทอน", money(1000 - sum(b))}}, k);
  }
  {
    // 2.35 at 65 is 152.75, and with 406.00, 139.50, 199.50 and 192.00 the payment comes to
    // 1089.75. The quantity 3.1 is printed as "3.10".
    const QList<Buy> b{{"ปลานิล", 2.35, {}, 65},
                       {"ปลาอินทรี", 1.45, {}, 280},
                       {"หอยลาย", 3.1, {}, 45},
                       {"หมึกกล้วย", 1.05, {}, 190},
                       {"ปลาช่อน", 1.6, {}, 120}};
    CameraLook k;
    k.dpi = 160, k.rotationDeg = 2.2, k.perspective = 0.04, k.paper = QColor(246, 240, 222);
    k.lightFrom = 0.64, k.lightTo = 1.0, k.blurPx = 0.9, k.noise = 6, k.jpegQuality = 66, k.fontFile = sarabunMedium;
    set.add("fish_pier", {{"แพปลาลุงเปี๊ยก", {}}, {"ท่าเรือแม่กลอง", {}}, {"03/08/2567 05:15", {}}, divider()}, b,
            Style::Weighed, {divider(), {"ยอดชำระ", money(sum(b))}, {"เงินโอน", money(sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"มะเขือยาว", 1, {}, 28}, {"บวบ", 1, {}, 20},   {"มะระ", 1, {}, 25},
                       {"ดอกกะหล่ำ", 1, {}, 45}, {"ขึ้นฉ่าย", 1, {}, 15}, {"ถั่วเขียว", 1, {}, 38}};
    CameraLook k;
    k.dpi = 180, k.rotationDeg = -0.8, k.perspective = 0.06, k.paper = QColor(238, 240, 234);
    k.lightFrom = 1.0, k.lightTo = 0.62, k.blurPx = 1.1, k.noise = 7, k.jpegQuality = 61, k.fontFile = kanitMedium;
    // The border also keeps the page's edge inside the picture, where the light dims table and
    // paper alike.
    k.table = 0.03;
    set.add("maxvalu_green_vat",
            {{"Max Valu สาขา พัฒนาการ", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"TAX ID 0105539004411", {}},
             {"04/08/2024 17:55", {}},
             divider()},
            b, Style::NameTotalVat, {divider(), {"TOTAL", money(sum(b))}, {"บัตรเครดิต", money(sum(b))}}, k);
  }
  {
    // The count is reset for each receipt, so these six lines are numbered 1 to 6, and the total
    // of 570.00 appears twice in the foot.
    const QList<Buy> b{{"กล้วยหอม", 3, {}, 25}, {"ส้มเขียวหวาน", 2, {}, 60}, {"แตงโม", 1, {}, 89},
                       {"ลำไย", 2, {}, 75},    {"มะขามเปียก", 4, {}, 18},  {"สาคู", 2, {}, 32}};
    CameraLook k;
    k.dpi = 155, k.rotationDeg = 1.6, k.perspective = 0.05, k.paper = QColor(247, 236, 214);
    k.lightFrom = 0.94, k.lightTo = 0.6, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 63, k.fontFile = sarabunSemi;
    set.add("fruit_wholesale_numbered",
            {{"ร้านผลไม้เจริญผล ค้าส่ง", {}}, {"บิลเงินสด", {}}, {"บิลเลขที่ 67/3308", {}}, {"วันที่ 05/08/2567", {}}, divider()}, b,
            Style::Numbered, {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"ยอดสุทธิ", money(sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"แป้งข้าวเจ้า", 4, {}, 26},
                       {"แป้งมัน", 3, {}, 22},
                       {"นมถั่วเหลือง", 12, {}, 14},
                       {"ครีมเทียม", 2, {}, 55},
                       {"วุ้นมะพร้าว", 5, {}, 19}};
    CameraLook k;
    k.dpi = 190, k.rotationDeg = -1.1, k.perspective = 0.04, k.paper = QColor(236, 238, 242);
    k.lightFrom = 1.0, k.lightTo = 0.68, k.blurPx = 0.9, k.noise = 8, k.jpegQuality = 60, k.fontFile = kanitSemi;
    set.add("lawson_qty_first",
            {{"Lawson 108 สาขา สาทร", {}},
             {"TAX#0105550019922 (VAT Included)", {}},
             {"POS#03 RCPT 118204", {}},
             {"06/08/2024 08:47", {}},
             divider()},
            b, Style::QtyFirst,
            {divider(), {"Total", money(sum(b))}, {"Cash", "500.00"}, {"Change", money(500 - sum(b))}}, k);
  }
  {
    // 2.45 kg at 245 makes 600.25, which gives a sum of 2583.25; in this line weight and price
    // share the same digits, and just the decimal point tells them apart.
    const QList<Buy> b{{"Pork Loin", 2.45, "kg", 245}, {"Ricotta", 3, {}, 165},  {"Blueberry", 4, {}, 119},
                       {"Almond Milk", 6, {}, 72},     {"Tuna Can", 10, {}, 39}, {"Rye Bread", 2, {}, 95}};
    CameraLook k;
    k.dpi = 200, k.paperWidthMm = 125, k.rotationDeg = 0.8, k.perspective = 0.05, k.paper = QColor(246, 246, 238);
    k.lightFrom = 0.66, k.lightTo = 1.0, k.blurPx = 1.2, k.noise = 6, k.jpegQuality = 62, k.fontFile = sarabunMedium;
    set.add("harbour_invoice",
            {{"Harbour Fine Foods Co., Ltd.", {}},
             {"TAX INVOICE / DELIVERY NOTE", {}},
             {"Invoice No: HF-558031", {}},
             {"Date 07/08/2024", {}},
             divider(50),
             {"Item", "Amount", "Qty", "Unit Price"}},
            b, Style::Columns,
            {divider(50), {"Subtotal", money(sum(b))}, {"Grand Total", money(sum(b))}, {"Thank you", {}}}, k);
  }
  {
    const QList<Buy> b{{"ซี่โครงหมู", 3.25, "kg", 175},
                       {"ปลาอินทรี", 2, "kg", 270},
                       {"น้ำมันงา", 4, "ขวด", 85},
                       {"เต้าเจี้ยว", 6, "ขวด", 32},
                       {"พริกแห้ง", 1.5, "kg", 160}};
    CameraLook k;
    k.dpi = 185, k.paperWidthMm = 120, k.rotationDeg = -1.5, k.perspective = 0.05, k.paper = QColor(241, 242, 234);
    k.lightFrom = 1.0, k.lightTo = 0.6, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 60, k.fontFile = kanit;
    // At 120 mm wide, four texts in a row have 110 mm to share; on an 80 mm slip the same columns
    // would crowd the names at the left.
    set.add("chinatown_invoice",
            {{"หจก. เยาวราชโภชนภัณฑ์", {}},
             {"ใบกำกับภาษี/ใบส่งของ", {}},
             {"Tax Inv: YW-67-0412", {}},
             {"วันที่ 08/08/2567", {}},
             divider(50),
             {"รายการ", "จำนวนเงิน", "จำนวน", "ราคา"}},
            b, Style::Columns, {divider(50), {"รวมเงิน", money(sum(b))}, {"จำนวนเงินทั้งสิ้น", money(sum(b))}}, k);
  }
  {
    // Thai and Latin names are mixed, so the one loaded font file draws both scripts in this
    // picture.
    const QList<Buy> b{{"ข้าวเหนียว", 1, {}, 45}, {"พริกแห้ง", 1, {}, 60},   {"ถั่วเขียว", 1, {}, 35},
                       {"Tofu", 1, {}, 25},     {"Cucumber", 1, {}, 30}, {"ดีปลี", 1, {}, 40}};
    CameraLook k;
    k.dpi = 150, k.rotationDeg = 1.3, k.perspective = 0.05, k.paper = QColor(249, 243, 229);
    k.lightFrom = 0.92, k.lightTo = 0.6, k.blurPx = 0.8, k.noise = 6, k.jpegQuality = 65, k.fontFile = sarabunBold;
    set.add("morning_market", {{"ร้านแม่บุญมี ของสด", {}}, {"ตลาดเช้าหนองมน", {}}, {"วันที่ 09/08/2567", {}}, divider()}, b,
            Style::NameTotal, {divider(), {"ยอดรวม", money(sum(b))}, {"ขอบใจจ้า", {}}}, k);
  }
  {
    const QList<Buy> b{{"ข้าวเหนียว", 5, "kg", 42},
                       {"น้ำมันงา", 2, "ขวด", 89},
                       {"มะขามเปียก", 3, "แพ็ค", 28},
                       {"ครีมเทียม", 2.5, "kg", 96},
                       {"แป้งมัน", 4, "kg", 31}};
    CameraLook k;
    k.dpi = 170, k.rotationDeg = 2.0, k.perspective = 0.03, k.paper = QColor(243, 237, 224);
    k.lightFrom = 1.0, k.lightTo = 0.62, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 62, k.fontFile = kanitBold;
    // The goods cost 836.00, printed as "836,00", with the comma passed to the item lines by the
    // final true.
    set.add("cash_carry_comma",
            {{"Siam Cash & Carry สาขา รังสิต", {}}, {"ใบกำกับภาษีอย่างย่อ", {}}, {"วันที่ 10/08/2567 11:05", {}}, divider()}, b,
            Style::QtyUnitPrice, {divider(), {"ยอดสุทธิ", money(sum(b), true)}, {"เงินสด", "1,000,00"}}, k, true);
  }
  {
    const QList<Buy> b{
        {"หอยลาย", 2.65, {}, 48}, {"ปลานิล", 1.95, {}, 62}, {"หมึกกล้วย", 0.75, {}, 210}, {"ตับไก่", 1.2, {}, 68}};
    CameraLook k;
    k.dpi = 175, k.rotationDeg = -2.4, k.perspective = 0.05, k.paper = QColor(250, 244, 232);
    k.lightFrom = 0.6, k.lightTo = 0.97, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 62, k.fontFile = kanitSemi;
    // With a turn of -2.4 degrees the lines rise to the right, and the border gives the corners
    // room before the frame's edge cuts them.
    k.table = 0.03;
    set.add("seafood_scale", {{"ร้านอาหารทะเลป้าจันทร์", {}}, {"ตลาดสดบางแสน", {}}, {"เลขที่ BS-3320", {}}, divider()}, b,
            Style::Weighed, {divider(), {"ยอดชำระ", money(sum(b))}, {"พร้อมเพย์", money(sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"Rye Bread", 1, {}, 85},
                       {"Blueberry", 1, {}, 129},
                       {"Almond Milk", 1, {}, 79},
                       {"Cucumber", 1, {}, 22},
                       {"Tofu", 1, {}, 28}};
    CameraLook k;
    k.dpi = 165, k.rotationDeg = 0.7, k.perspective = 0.06, k.paper = QColor(244, 244, 238);
    k.lightFrom = 1.0, k.lightTo = 0.64, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 64, k.fontFile = sarabun;
    // The left-hand texts of the items are Latin while a line of the head is Thai; the amounts end
    // in the letter of the VAT style, the total in the foot does not.
    set.add("gourmet_vat_english",
            {{"Central Food Hall Chidlom", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"TAX ID 0105536092641", {}},
             {"11/08/2024 19:20", {}},
             divider()},
            b, Style::NameTotalVat, {divider(), {"TOTAL", money(sum(b))}, {"Credit Card", money(sum(b))}}, k);
  }
  return set.receipts;
}

// A check set, written before the per-line readings were tuned and kept out
// of their tuning: other shops again, ingredients no other set buys, every
// way of printing a line and all eight bundled fonts. Read only for its
// summary, to see whether a gain on the tuned sets carries over.
inline QStringList checkReceiptIngredients() {
  // Also a hand-kept list. Some of its names occur in the lists of other sets as well, so a shop
  // filled from several lists should expect duplicates.
  return {"ถั่วงอก",     "คะน้า",       "ตะไคร้",     "ใบมะกรูด",     "มันฝรั่ง",       "แครอท",       "ฟักทอง",    "เห็ดหอม",
          "เห็ดเข็มทอง", "เต้าหู้ไข่",     "วุ้นเส้น",     "ซอสหอยนางรม", "น้ำมันงา",      "พริกไทยดำ",    "เกลือป่น",   "น้ำส้มสายชู",
          "ปีกไก่",      "ตับหมู",       "ปลาดุก",     "หอยแมลงภู่",    "ปูม้า",         "ครีมเทียม",     "ขนมปังแผ่น", "ผงกะหรี่",
          "ใบชา",      "Mozzarella", "Olive Oil", "Bread Flour", "Heavy Cream", "Black Pepper"};
}

inline QList<PhotographedReceipt> checkPhotographedReceipts(const QString& fontDir) {
  using namespace photo_detail;
  // Takes the bare file name and joins it to the folder with a slash. It holds the folder by
  // reference, which is enough because it is called within this function alone.
  const auto font = [&fontDir](const char* file) { return fontDir + QLatin1Char('/') + QLatin1String(file); };
  ReceiptSet set;

  {
    // Half kilos next to whole ones: 1.5 at 45 is 67.50, and the six lines make 414.50.
    const QList<Buy> b{{"ถั่วงอก", 2, "kg", 28},      {"คะน้า", 1.5, "kg", 45}, {"ตะไคร้", 1, "kg", 40},
                       {"ใบมะกรูด", 0.5, "kg", 120}, {"แครอท", 3, "kg", 32},  {"มันฝรั่ง", 2.5, "kg", 38}};
    CameraLook k;
    k.dpi = 160, k.rotationDeg = -1.4, k.perspective = 0.05, k.paper = QColor(245, 237, 218);
    k.lightFrom = 1.0, k.lightTo = 0.62, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 64,
    k.fontFile = font("Sarabun_500Medium.ttf");
    set.add("veg_stall",
            {{"ร้านผักป้าแดง ตลาดไท", {}}, {"ใบเสร็จรับเงิน", {}}, {"เลขที่ PD-2204", {}}, {"วันที่ 02/08/2567", {}}, divider()},
            b, Style::QtyUnitPrice, {divider(), {"รวมทั้งสิ้น", money(sum(b))}, {"เงินสด", "1,000.00"}}, k);
  }
  {
    // A weight below one at a high price and larger weights at low ones: 0.75 at 450 is 337.50
    // against 223.25 for 2.35 at 95. The sum is 936.25.
    const QList<Buy> b{{"ปีกไก่", 2.35, {}, 95},
                       {"ตับหมู", 1.15, {}, 70},
                       {"ปลาดุก", 1.85, {}, 80},
                       {"หอยแมลงภู่", 2.45, {}, 60},
                       {"ปูม้า", 0.75, {}, 450}};
    CameraLook k;
    k.dpi = 170, k.rotationDeg = 1.9, k.perspective = 0.04, k.paper = QColor(240, 236, 222);
    k.lightFrom = 0.64, k.lightTo = 1.0, k.blurPx = 1.1, k.noise = 6, k.jpegQuality = 62,
    k.fontFile = font("Kanit_400Regular.ttf");
    set.add("fish_scale", {{"แผงอาหารทะเลเจ๊หมวย", {}}, {"ตลาดมหาชัย", {}}, {"03/08/2567 06:20", {}}, divider()}, b,
            Style::Weighed, {divider(), {"ยอดชำระ", money(sum(b))}, {"พร้อมเพย์", money(sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"เห็ดหอม", 1, {}, 55},
                       {"เห็ดเข็มทอง", 1, {}, 25},
                       {"เต้าหู้ไข่", 1, {}, 18},
                       {"วุ้นเส้น", 1, {}, 32},
                       {"ฟักทอง", 1, {}, 49}};
    CameraLook k;
    k.dpi = 180, k.rotationDeg = -0.8, k.perspective = 0.06, k.paper = QColor(236, 238, 240);
    k.lightFrom = 1.0, k.lightTo = 0.6, k.blurPx = 1.2, k.noise = 7, k.jpegQuality = 60,
    k.fontFile = font("Sarabun_700Bold.ttf");
    // Set on a line of its own because it is the exception in this set; the other receipts keep
    // the default of no border.
    k.table = 0.03;
    set.add("green_vat",
            {{"Villa Market สาขา พหลโยธิน", {}},
             {"ใบกำกับภาษีอย่างย่อ", {}},
             {"TAX ID 0105537004411", {}},
             {"04/08/2024 18:05", {}},
             divider()},
            b, Style::NameTotalVat, {divider(), {"TOTAL", money(sum(b))}, {"บัตรเครดิต", money(sum(b))}}, k);
  }
  {
    // The line totals 126, 178, 120, 60 and 76 make 560.00. Both lines of the foot take it from
    // sum(), so a changed price needs no change there.
    const QList<Buy> b{{"ซอสหอยนางรม", 3, {}, 42},
                       {"น้ำมันงา", 2, {}, 89},
                       {"พริกไทยดำ", 1, {}, 120},
                       {"เกลือป่น", 5, {}, 12},
                       {"น้ำส้มสายชู", 4, {}, 19}};
    CameraLook k;
    k.dpi = 155, k.rotationDeg = 2.4, k.perspective = 0.03, k.paper = QColor(247, 239, 219);
    k.lightFrom = 0.95, k.lightTo = 0.6, k.blurPx = 0.9, k.noise = 7, k.jpegQuality = 64,
    k.fontFile = font("Kanit_600SemiBold.ttf");
    set.add("sauce_numbered",
            {{"ร้านง่วนเชียง เครื่องปรุง", {}}, {"บิลเงินสด", {}}, {"บิลเลขที่ 67/3310", {}}, {"วันที่ 05/08/2567", {}}, divider()},
            b, Style::Numbered, {divider(), {"รวมเป็นเงิน", money(sum(b))}, {"ยอดสุทธิ", money(sum(b))}}, k);
  }
  {
    const QList<Buy> b{{"Mozzarella", 2, {}, 245},
                       {"Olive Oil", 3, {}, 319},
                       {"Bread Flour", 4, {}, 58},
                       {"Heavy Cream", 2, {}, 165},
                       {"Black Pepper", 1, {}, 99}};
    // A fresh CameraLook in each block starts again from the defaults, so the paper width set here
    // doesn't reach the next receipt.
    CameraLook k;
    k.dpi = 195, k.paperWidthMm = 125, k.rotationDeg = 1.0, k.perspective = 0.05, k.paper = QColor(246, 246, 238);
    k.lightFrom = 1.0, k.lightTo = 0.66, k.blurPx = 1.2, k.noise = 6, k.jpegQuality = 62,
    k.fontFile = font("Sarabun_400Regular.ttf");
    set.add("bakery_invoice",
            {{"Foodland Supermarket Pattaya", {}},
             {"TAX INVOICE", {}},
             {"Invoice No: FL-558812", {}},
             {"Date 06/08/2024", {}},
             divider(50),
             {"Item", "Amount", "Qty", "Price"}},
            b, Style::Columns, {divider(50), {"Subtotal", money(sum(b))}, {"Grand Total", money(sum(b))}}, k);
  }
  {
    // The four purchases make 397.00, and the foot prints 103.00 as the change from 500.
    const QList<Buy> b{{"ครีมเทียม", 4, {}, 29}, {"ขนมปังแผ่น", 2, {}, 38}, {"ผงกะหรี่", 3, {}, 25}, {"ใบชา", 2, {}, 65}};
    CameraLook k;
    k.dpi = 175, k.rotationDeg = -2.0, k.perspective = 0.04, k.paper = QColor(238, 240, 236);
    k.lightFrom = 1.0, k.lightTo = 0.68, k.blurPx = 0.9, k.noise = 8, k.jpegQuality = 60,
    k.fontFile = font("Kanit_700Bold.ttf");
    set.add("mini_mart",
            {{"Lotus's go fresh สาขา ลาดพร้าว", {}}, {"POS#03 RCPT 118204", {}}, {"07/08/2024 08:41", {}}, divider()}, b,
            Style::QtyFirst, {divider(), {"Total", money(sum(b))}, {"Cash", "500.00"}, {"Change", money(500 - sum(b))}},
            k);
  }
  {
    // Two different purchases have the same total: 1.5 at 68 and 6 at 17 are both 102.00, so a
    // line here can't be told by its amount alone.
    const QList<Buy> b{{"ปีกไก่", 3, "kg", 92},
                       {"ตับหมู", 1.5, "kg", 68},
                       {"เต้าหู้ไข่", 6, "แพ็ค", 17},
                       {"วุ้นเส้น", 2, "kg", 75},
                       {"น้ำมันงา", 2, "ขวด", 88}};
    CameraLook k;
    k.dpi = 165, k.rotationDeg = 1.5, k.perspective = 0.04, k.paper = QColor(244, 240, 228);
    k.lightFrom = 1.0, k.lightTo = 0.6, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 62,
    k.fontFile = font("Sarabun_600SemiBold.ttf");
    set.add("cash_and_carry_comma",
            {{"Big C Extra สาขา รัตนาธิเบศร์", {}}, {"ใบกำกับภาษีอย่างย่อ", {}}, {"วันที่ 08/08/2567 11:05", {}}, divider()}, b,
            Style::QtyUnitPrice, {divider(), {"ยอดสุทธิ", money(sum(b), true)}, {"บัตรเดบิต", money(sum(b), true)}}, k,
            true);
  }
  {
    const QList<Buy> b{{"คะน้า", 1, {}, 35},  {"ถั่วงอก", 1, {}, 15}, {"ตะไคร้", 1, {}, 20},
                       {"ฟักทอง", 1, {}, 45}, {"แครอท", 1, {}, 30}, {"ใบมะกรูด", 1, {}, 10}};
    CameraLook k;
    k.dpi = 150, k.rotationDeg = -1.1, k.perspective = 0.05, k.paper = QColor(248, 240, 224);
    k.lightFrom = 0.9, k.lightTo = 0.6, k.blurPx = 0.8, k.noise = 6, k.jpegQuality = 66,
    k.fontFile = font("Kanit_500Medium.ttf");
    set.add("evening_market", {{"ร้านผักลุงชม", {}}, {"ตลาดนัดจตุจักร", {}}, {"วันที่ 09/08/2567", {}}, divider()}, b,
            Style::NameTotal, {divider(), {"ยอดรวม", money(sum(b))}, {"ขอบคุณครับ", {}}}, k);
  }
  {
    // 0.5 kg at 260 prints "0.50 kg", "260.00" and 130.00 in one row; quantity times price gives
    // the amount, which holds for each line of this layout.
    const QList<Buy> b{{"ปลาดุก", 2, "kg", 78},
                       {"หอยแมลงภู่", 3, "kg", 55},
                       {"ปูม้า", 1, "kg", 420},
                       {"เห็ดหอม", 0.5, "kg", 260},
                       {"ครีมเทียม", 2, "ลัง", 310}};
    CameraLook k;
    k.dpi = 185, k.paperWidthMm = 120, k.rotationDeg = 0.7, k.perspective = 0.06, k.paper = QColor(242, 242, 234);
    k.lightFrom = 0.62, k.lightTo = 1.0, k.blurPx = 1.1, k.noise = 7, k.jpegQuality = 60,
    k.fontFile = font("Sarabun_500Medium.ttf");
    set.add("seafood_invoice",
            {{"บจก. ทะเลสดบางแสน", {}},
             {"ใบกำกับภาษี/ใบส่งของ", {}},
             {"Tax Inv: BS-67-2041", {}},
             {"วันที่ 10/08/2567", {}},
             divider(52),
             {"รายการ", "จำนวนเงิน", "จำนวน", "ราคา"}},
            b, Style::Columns,
            {divider(52), {"รวมเงิน", money(sum(b))}, {"จำนวนเงินทั้งสิ้น", money(sum(b))}, {"โอนเงิน", money(sum(b))}}, k);
  }
  {
    // The last receipt adds up to 280.00 and gives 220.00 back from 500, with the cash text and
    // the number 500 again to be changed together.
    const QList<Buy> b{{"ผงกะหรี่", 1, {}, 27},
                       {"ใบชา", 1, {}, 140},
                       {"เกลือป่น", 1, {}, 11},
                       {"ขนมปังแผ่น", 1, {}, 42},
                       {"พริกไทยดำ", 1, {}, 60}};
    CameraLook k;
    k.dpi = 160, k.rotationDeg = 2.2, k.perspective = 0.04, k.paper = QColor(246, 236, 214);
    k.lightFrom = 1.0, k.lightTo = 0.64, k.blurPx = 1.0, k.noise = 7, k.jpegQuality = 64,
    k.fontFile = font("Sarabun_400Regular.ttf");
    set.add("grocer_plain", {{"ร้านเจริญพาณิชย์", {}}, {"ใบส่งของ", {}}, {"เลขที่ CP-0771", {}}, divider()}, b,
            Style::NameTotal,
            {divider(), {"รวมเงิน", money(sum(b))}, {"เงินสด", "500.00"}, {"เงินทอน", money(500 - sum(b))}}, k);
  }
  return set.receipts;
}

}  // namespace qvtest
