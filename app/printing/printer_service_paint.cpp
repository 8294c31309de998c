// Painting slip lines. The same rules serve the printer image (at its
// supersampling scale) and the on-screen previews (at 2 pixels per unit):
// every text goes through paintText in the slip font, laid out by Qt's text
// engine, which shapes the Thai script.
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <memory>

#include <qrcodegen.hpp>

#include "printing/printer_service.h"
#include "printing/printing_log.h"
#include "printing/slip_font.h"

namespace qv {

namespace {

// Shared by measuring and painting. If the two used different factors, measured heights would no
// longer match the painted lines.
constexpr double kLineHeight = 1.15;

// Measuring happens at 96 dpi, where a point size maps to the same pixel size
// as on the slip images (which are made at 96 dpi too).
QPaintDevice* measureDevice() {
  // One pixel is enough because only the resolution is used and nothing is painted here. 3780 dots
  // per metre times 0.0254 gives about 96 dpi. The image is static because callers receive a
  // pointer to it.
  static QImage device = [] {
    QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    return img;
  }();
  return &device;
}

Qt::Alignment qtAlign(SlipAlign a) {
  switch (a) {
    case SlipAlign::center: return Qt::AlignHCenter;
    case SlipAlign::right: return Qt::AlignRight;
    case SlipAlign::left: break;
  }
  return Qt::AlignLeft;
}

// The layout is held by pointer because QTextLayout cannot be copied and layoutText may replace it
// with a second one. lineCount is what measureTextHeight turns into a height.
struct LaidText {
  std::unique_ptr<QTextLayout> layout;
  int lineCount = 0;
};

// Lays the text out in lines of widthPx, each kLineHeight x the font's pixel
// size high with the extra room shared above and below like the glyphs' own.
void layoutLines(QTextLayout& layout, double widthPx, double lineHeightPx, std::optional<int> maxLines,
                 int* lineCount) {
  int n = 0;
  layout.beginLayout();
  // Without a limit the loop ends when createLine has no text left to place; with one, it may stop
  // earlier and leave the rest of the text without lines.
  while (!maxLines || n < *maxLines) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(widthPx);
    const double natural = line.ascent() + line.descent();
    // The baseline is placed in proportion to the ascent. With ascent 16, descent 4 and a line
    // height of 23, it falls at 16 * 23 / 20 = 18.4, so the line starts 2.4 below its slot's top
    // and leaves 0.6 under it.
    const double baseline = natural > 0 ? line.ascent() * lineHeightPx / natural : line.ascent();
    line.setPosition(QPointF(0, n * lineHeightPx + baseline - line.ascent()));
    ++n;
  }
  layout.endLayout();
  *lineCount = n;
}

LaidText layoutText(const QString& raw, const QFont& font, QPaintDevice* device, double widthPx, SlipAlign align,
                    std::optional<int> maxLines, bool ellipsis, double fontPx) {
  QString text = raw;
  // QTextLayout breaks lines at the Unicode line separator and not at a plain newline. The swap is
  // one character for one, so text positions stay valid.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  const double width = std::max(widthPx, 1.0);
  const double lineHeightPx = kLineHeight * fontPx;

  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(qtAlign(align));
  option.setTextDirection(Qt::LeftToRight);

  LaidText out;
  out.layout = std::make_unique<QTextLayout>(text, font, device);
  out.layout->setTextOption(option);
  out.layout->setCacheEnabled(true);
  layoutLines(*out.layout, width, lineHeightPx, std::nullopt, &out.lineCount);

  // A second pass runs only when the full layout has too many lines. With a limit of 2 and five
  // lines laid out, the text from the second line on is cut to one line with an ellipsis, and the
  // layout is rebuilt. Without the ellipsis, the same text is simply laid out again up to the
  // limit. A limit below 1 keeps one line.
  if (maxLines && out.lineCount > *maxLines) {
    const int keep = std::max(*maxLines, 1);
    if (ellipsis) {
      // The last kept line holds the rest of the text, cut with an ellipsis.
      const int start = out.layout->lineAt(keep - 1).textStart();
      QString rest = text.mid(start);
      // The remaining breaks become spaces, as one left in the cut text would start another line.
      rest.replace(QChar::LineSeparator, QLatin1Char(' '));
      const QString cut = QFontMetricsF(font, device).elidedText(rest, Qt::ElideRight, width);
      text = text.left(start) + cut;
    }
    out.layout = std::make_unique<QTextLayout>(text, font, device);
    out.layout->setTextOption(option);
    out.layout->setCacheEnabled(true);
    layoutLines(*out.layout, width, lineHeightPx, keep, &out.lineCount);
  }
  return out;
}

}  // namespace

// The font size is used unscaled as pixels, so the result is in slip units: two lines at size 20
// give 2 * 1.15 * 20 = 46. No line limit applies, so all wrapped lines count.
double PrinterService::measureTextHeight(const QString& text, bool bold, double fontSize, double width,
                                         SlipAlign align) {
  const QFont font = printing::slipFont(fontSize, bold, measureDevice());
  const LaidText laid =
      layoutText(text, font, measureDevice(), std::max(width, 1.0), align, std::nullopt, false, fontSize);
  return laid.lineCount * kLineHeight * fontSize;
}

// The advance of the text set in one run, without wrapping, in slip units.
double PrinterService::measureTextWidth(const QString& text, bool bold, double fontSize) {
  const QFont font = printing::slipFont(fontSize, bold, measureDevice());
  return QFontMetricsF(font, measureDevice()).horizontalAdvance(text);
}

// Units are mixed here: y and fontSize are slip units and are multiplied by k, while widthPx and
// options.x are already device pixels. Scaling those two again would shift and widen the text.
void PrinterService::paintText(QPainter& canvas, const QString& text, bool bold, double y, double widthPx, double k,
                               double fontSize, const PaintTextOptions& options) {
  if (text.isEmpty()) return;
  QPaintDevice* device = canvas.device();
  const double fontPx = fontSize * k;
  const QFont font = printing::slipFont(fontPx, bold, device);
  const LaidText laid =
      layoutText(text, font, device, std::max(widthPx, 1.0), options.align, options.maxLines, options.ellipsis, fontPx);
  canvas.save();
  canvas.setPen(Qt::black);
  // Centring and right alignment happen inside the line box, which starts at x.
  laid.layout->draw(&canvas, QPointF(std::round(options.x), std::round(y * k)));
  canvas.restore();
}

// Dashes run from 6 units to 22 units before the right edge, 10 units below y, and the last one is
// cut at that limit. With k = 2 and a width of 400 px, they start at 12, 25.6 and so on; the last
// starts at 352 and ends at 356 instead of 360.
void PrinterService::drawSeparatorDashes(QPainter& canvas, double y, double widthPx, double k) {
  canvas.save();
  QPen pen(Qt::black);
  pen.setWidthF(1.2 * k);
  pen.setCapStyle(Qt::FlatCap);
  canvas.setPen(pen);
  const double yy = (y + 10) * k;
  const double limit = widthPx - 22 * k;
  const double dash = 4 * k;
  const double gap = 2.8 * k;
  for (double x = 6 * k; x < limit; x += dash + gap)
    canvas.drawLine(QPointF(x, yy), QPointF(std::min(x + dash, limit), yy));
  canvas.restore();
}

// The encoder throws when the payload does not fit into a QR code; paintQrCode turns that into a
// log line.
void PrinterService::paintQrModules(QPainter& canvas, const QString& payload, const QRectF& square, QrLevel level) {
  const QByteArray utf8 = payload.toUtf8();
  const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeText(
      utf8.constData(), level == QrLevel::low ? qrcodegen::QrCode::Ecc::LOW : qrcodegen::QrCode::Ecc::MEDIUM);
  const int n = qr.getSize();
  // The module size is usually fractional. A 100 px square with 21 modules gives 4.76 px each, so
  // the first edges round to 0, 5, 10, 14 and 19, and the modules are 5, 5, 4 and 5 px wide.
  const double module = square.width() / n;
  // Whole-pixel module edges, so neighbouring modules meet without seams.
  auto edge = [module](double origin, int i) { return int(std::lround(origin + i * module)); };
  for (int r = 0; r < n; ++r) {
    const int y0 = edge(square.top(), r), y1 = edge(square.top(), r + 1);
    for (int c = 0; c < n; ++c) {
      // getModule takes the column first, then the row.
      if (!qr.getModule(c, r)) continue;
      const int x0 = edge(square.left(), c), x1 = edge(square.left(), c + 1);
      canvas.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), Qt::black);
    }
  }
}

// A payload that cannot be encoded leaves its square blank, and the rest of the slip is still
// painted.
void PrinterService::paintQrCode(QPainter& canvas, const QString& payload, const QRectF& square) {
  try {
    paintQrModules(canvas, payload, square, QrLevel::medium);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] QR code not drawn:" << e.what();
  }
}

// The order of the tests decides what a line with several fields set shows: a spacer hides
// everything, and an image goes before a QR code or text. A null image falls through to the later
// tests. Whatever is painted, y moves on by padTop, height and padBottom, in slip units, so lines
// stay in step with their measured extent.
void PrinterService::paintTicketLine(QPainter& canvas, const TicketLine& line, double* y, double widthPx, double k) {
  *y += line.padTop;
  if (line.isSpacer) {
    // blank room only
  } else if (line.isSeparator) {
    drawSeparatorDashes(canvas, *y, widthPx, k);
  } else if (line.image && !line.image->isNull()) {
    const QImage& img = *line.image;
    const double h = line.height * k;
    // The width follows the image's own proportions: a 216 x 108 image at a height of 100 px
    // becomes 200 px wide.
    const double w = img.width() * h / img.height();
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    canvas.drawImage(QRectF((widthPx - w) / 2, *y * k, w, h), img);
    canvas.restore();
  } else if (line.qrData) {
    // The code is drawn from the top of the line and is 20 units shorter than it, which leaves
    // that strip blank below.
    const double side = (line.height - 20) * k;
    paintQrCode(canvas, *line.qrData, QRectF((widthPx - side) / 2, *y * k, side, side));
  } else if (line.text) {
    paintText(canvas, *line.text, line.bold, *y, widthPx - 20 * k, k, line.fontSize,
              PaintTextOptions::centered(10 * k));
  } else if (line.left || line.right) {
    const double xL = (line.indent + 6) * k;
    double leftWidth = widthPx - xL - 22 * k;
    if (line.right) {
      const QFont font = printing::slipFont(line.fontSize * k, line.bold, canvas.device());
      const double rightWidth = QFontMetricsF(font, canvas.device()).horizontalAdvance(*line.right);
      // The left text stops 132 units before the right edge, or earlier if the right text needs
      // more, but keeps at least 20 units. With k = 1, width 380 and no indent, a right text of 50
      // gives min(242, 294) = 242, and one of 150 gives min(242, 194) = 194.
      leftWidth = std::max(std::min(widthPx - xL - 132 * k, widthPx - xL - 22 * k - rightWidth - 8 * k), 20 * k);
    }
    paintText(canvas, line.left.value_or(QString()), line.bold, *y, leftWidth, k, line.fontSize,
              PaintTextOptions::oneLine(xL));
    if (line.right)
      paintText(canvas, *line.right, line.bold, *y, widthPx - 22 * k, k, line.fontSize,
                PaintTextOptions::rightAligned());
  }
  *y += line.height + line.padBottom;
}

}  // namespace qv
