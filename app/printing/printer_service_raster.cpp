// The slip as the printer gets it: the laid-out lines painted at a
// supersampling scale, sampled down to printer dots, dithered to black and
// white strip by strip, and wrapped in the ESC/POS job.
#include <QBuffer>
#include <QPainter>
#include <cmath>
#include <vector>

#include "printing/esc_pos_job.h"
#include "printing/network_printer_transport.h"
#include "printing/printer_service.h"
#include "printing/printing_log.h"
#include "system/app_presence_service.h"

namespace qv {

namespace {

QString stateName(AppLifecycleState s) {
  switch (s) {
    case AppLifecycleState::resumed: return QStringLiteral("resumed");
    case AppLifecycleState::inactive: return QStringLiteral("inactive");
    case AppLifecycleState::hidden: return QStringLiteral("hidden");
    case AppLifecycleState::paused: return QStringLiteral("paused");
    case AppLifecycleState::detached: return QStringLiteral("detached");
  }
  return QStringLiteral("unknown");
}

}  // namespace

QList<QList<TicketLine>> PrinterService::splitPrintStrips(const QList<TicketLine>& lines) {
  if (kPrintTopPad + TicketLine::extentOf(lines) + 18 <= kPrintStripMax || lines.size() < 2) return {lines};
  return splitIntoStrips(lines, kPrintStripMax);
}

QImage PrinterService::renderLines(const QList<TicketLine>& lines, bool wide) {
  const QList<QList<TicketLine>> strips = splitPrintStrips(lines);
  QList<QImage> images;
  int height = 0;
  for (int i = 0; i < strips.size(); ++i) {
    images << renderLinesStrip(strips[i], wide, i == 0, i == strips.size() - 1);
    height += images.last().height();
  }
  if (images.size() == 1) return images.first();
  // Stacked row by row; each strip was dithered on its own.
  QImage out(images.first().width(), height, QImage::Format_ARGB32);
  int y = 0;
  for (const QImage& strip : images) {
    for (int r = 0; r < strip.height(); ++r)
      memcpy(out.scanLine(y + r), strip.constScanLine(r), size_t(strip.bytesPerLine()));
    y += strip.height();
  }
  return out;
}

namespace {

void ensureForeground() {
  const AppLifecycleState state = AppLifecycle::instance().state();
  if (state != AppLifecycleState::resumed)
    throw PrintError(
        QStringLiteral("Aborted GPU picture.toImage because app is not in foreground (%1)").arg(stateName(state)));
}

// The picture row that target row i takes (nearest point, integer division).
int sourceRow(int i, int pictureHeight, int targetHeight) { return int(qint64(i) * pictureHeight / targetHeight); }

// Copies into out every target pixel whose picture pixel lies in the chunk,
// the picture rows from chunkTop on; a pixel outside the picture stays
// transparent.
void sampleInto(const QImage& chunk, int chunkTop, int pictureWidth, int pictureHeight, QImage& out) {
  const int tw = out.width();
  const int th = out.height();
  const bool premultiplied = chunk.format() == QImage::Format_ARGB32_Premultiplied;
  for (int i = 0; i < th; ++i) {
    const int sy = sourceRow(i, pictureHeight, th) - chunkTop;
    if (sy < 0) continue;
    if (sy >= chunk.height()) break;
    const auto* src = reinterpret_cast<const QRgb*>(chunk.constScanLine(sy));
    auto* dst = reinterpret_cast<QRgb*>(out.scanLine(i));
    for (int j = 0; j < tw; ++j) {
      const int sx = int(qint64(j) * pictureWidth / tw);
      if (sx >= chunk.width()) continue;
      dst[j] = premultiplied ? qUnpremultiply(src[sx]) : src[sx];
    }
  }
}

constexpr int kChunkRows = 512;

}  // namespace

// The strip is drawn at the supersampling scale s, but only the pixels the
// reduction samples are ever read: the canvas is painted a band of rows at a
// time into one reused buffer, and only the sampled rows are cleared to
// white (painting is per pixel, so the other rows cannot reach the result).
QImage PrinterService::renderLinesStrip(const QList<TicketLine>& lines, bool wide, bool isFirst, bool isLast) {
  ensureForeground();
  const int W = wide ? PrinterService::kWidth80 : PrinterService::kWidth58;
  const double top = isFirst ? kPrintTopPad : 0;
  const double bottom = isLast ? kPrintBottomPad : 0;
  const double H = std::max(top + bottom + TicketLine::extentOf(lines), 1.0);
  const double s = std::min(5.0, 6000.0 / H);
  const int pw = int(W * s);
  const int ph = int(H * s);
  const int th = int(std::ceil(H));
  const bool tearMark = isLast && !lines.isEmpty() && lines.last().isSpacer;

  QImage out(W, th, QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  QImage chunk(pw, std::min(kChunkRows, std::max(ph, 1)), QImage::Format_ARGB32_Premultiplied);
  if (chunk.isNull() || out.isNull())
    throw PrintError(QStringLiteral("Cannot get raw RGBA bytes from rendered receipt image"));
  // 96 dpi, so that the slip font's sizes are the pixel sizes asked for.
  chunk.setDotsPerMeterX(3780);
  chunk.setDotsPerMeterY(3780);

  for (int c0 = 0; c0 < ph; c0 += chunk.height()) {
    const int c1 = std::min(c0 + chunk.height(), ph);
    for (int i = 0; i < th; ++i) {
      const int sy = sourceRow(i, ph, th);
      if (sy >= c1) break;
      if (sy >= c0) std::fill_n(reinterpret_cast<QRgb*>(chunk.scanLine(sy - c0)), pw, 0xFFFFFFFFu);
    }
    {
      QPainter painter(&chunk);
      // No antialiasing: each printer dot takes one canvas pixel at about a
      // fifth of a dot, so coverage only shades the few pixels an edge cuts
      // through, and the shape's outline filled without it is twice as fast.
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setRenderHint(QPainter::TextAntialiasing, false);
      painter.translate(0, -c0);
      double y = top;
      for (const TicketLine& line : lines) {
        // A line is painted in every band its box (with a font size of room
        // for glyphs that reach past it) touches.
        const double from = (y + line.padTop - line.fontSize) * s;
        const double to = (y + line.padTop + line.height + line.fontSize) * s;
        if (to >= c0 && from < c1) {
          paintTicketLine(painter, line, &y, W * s, s);
        } else {
          y += line.extent();
        }
      }
      if (tearMark && (H - 14) * s - 4 * s < c1) {
        drawSeparatorDashes(painter, H - 14, W * s, s);
        for (double x = 8; x < W - 24; x += 16) painter.fillRect(QRectF(x * s, ph - 2, 4 * s, 1.5), Qt::black);
      }
    }
    sampleInto(chunk, c0, pw, ph, out);
  }
  thresholdBlackWhite(out);
  return out;
}

QImage PrinterService::pictureToThermalImage(const QImage& picture, int pictureWidth, int pictureHeight,
                                             int targetWidth, int targetHeight) {
  ensureForeground();
  if (picture.isNull() || pictureWidth <= 0 || pictureHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
    throw PrintError(QStringLiteral("Cannot get raw RGBA bytes from rendered receipt image"));
  QImage out(targetWidth, targetHeight, QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  sampleInto(picture, 0, pictureWidth, pictureHeight, out);
  thresholdBlackWhite(out);
  return out;
}

void PrinterService::thresholdBlackWhite(QImage& bitmap) {
  if (bitmap.format() != QImage::Format_ARGB32) bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
  const int w = bitmap.width();
  const int h = bitmap.height();
  if (w == 0 || h == 0) return;
  // Two rows of grey values with their carried error: this one and the next.
  const auto n = static_cast<size_t>(w);
  std::vector<float> row(n, 0.0f);
  std::vector<float> next(n, 0.0f);
  const auto grey = [](QRgb p) {
    return qAlpha(p) >= 128 ? 0.299f * float(qRed(p)) + 0.587f * float(qGreen(p)) + 0.114f * float(qBlue(p)) : 255.0f;
  };
  uchar* bits = bitmap.bits();
  const qsizetype stride = bitmap.bytesPerLine();
  const auto line = [bits, stride](int y) { return reinterpret_cast<QRgb*>(bits + y * stride); };
  const QRgb* first = line(0);
  for (size_t x = 0; x < n; ++x) row[x] = grey(first[x]);
  constexpr QRgb kBlack = 0xFF000000u;
  constexpr QRgb kWhite = 0xFFFFFFFFu;
  for (int y = 0; y < h; ++y) {
    QRgb* out = line(y);
    const bool hasNext = y + 1 < h;
    if (hasNext) {
      const QRgb* below = line(y + 1);
      for (size_t x = 0; x < n; ++x) next[x] += grey(below[x]);
    }
    for (size_t x = 0; x < n; ++x) {
      const float old = row[x];
      const float value = old >= 180.0f ? 255.0f : 0.0f;
      out[x] = value < 128.0f ? kBlack : kWhite;
      const float err = old - value;
      // Errors below a millionth of a grey level are dropped: carried on
      // through white areas they shrink into denormal numbers, which are
      // very slow to compute with, and they move no pixel across 180.
      if (std::abs(err) < 1e-6f) continue;
      if (x + 1 < n) row[x + 1] += err * (7.0f / 16.0f);
      if (hasNext) {
        if (x > 0) next[x - 1] += err * (3.0f / 16.0f);
        next[x] += err * (5.0f / 16.0f);
        if (x + 1 < n) next[x + 1] += err * (1.0f / 16.0f);
      }
    }
    std::swap(row, next);
    std::fill(next.begin(), next.end(), 0.0f);
  }
}

QCoro::Task<QImage> PrinterService::buildOrderThermalImage(QVariantMap record, QString brandId, int copyCount,
                                                           std::optional<int> copyIndex, int feedLines,
                                                           int fontScalePercent, bool isKitchen, bool isReprint,
                                                           QString paperSize) {
  PreviewLineOverrides overrides;
  overrides.isKitchenTicket = isKitchen;
  overrides.copyCount = copyCount;
  overrides.copyIndex = copyIndex;
  overrides.isReprint = isReprint;
  auto laying = buildPreviewLines(record, brandId, feedLines, fontScalePercent, paperSize, overrides);
  const ReceiptPreviewLinesResult laid = co_await laying;
  co_return renderLines(laid.lines, laid.is80mm);
}

QCoro::Task<QByteArray> PrinterService::generateOrderReceipt(QVariantMap record, QString brandId, int copies,
                                                             int feedLines, int fontScalePercent, bool isKitchen,
                                                             QString paperSize, bool isReprint) {
  const bool kitchen = !isKitchenConfirmSlip(record) && (isKitchen || isKitchenTicket(record));
  QString paper = paperSize;
  if (paper.isEmpty()) paper = firstText(record, {"paper_size"});
  if (paper.isEmpty()) {
    auto resolving = resolveEffectivePaperSize(brandId, kitchen);
    paper = co_await resolving;
  }
  const int scale = normalizeFontScale(fontScalePercent);
  const int n = std::max(copies, 1);

  EscPosJob job;
  for (int i = 1; i <= n; ++i) {
    const std::optional<int> index = n >= 2 ? std::optional<int>(i) : std::nullopt;
    auto drawing = buildOrderThermalImage(record, brandId, n, index, feedLines, scale, kitchen, isReprint, paper);
    const QImage bitmap = co_await drawing;
    job.image(bitmap);
    if (i < n) job.feedBetweenCopies();
  }
  job.cut();
  co_return job.bytes();
}

QCoro::Task<std::optional<QImage>> PrinterService::buildReceiptPreviewImage(QVariantMap record, QString brandId,
                                                                            int feedLines, int fontScalePercent,
                                                                            QString paperSize, double pixelRatio) {
  try {
    auto laying = buildPreviewLines(record, brandId, feedLines, fontScalePercent, paperSize);
    const ReceiptPreviewLinesResult laid = co_await laying;
    const double height = kPreviewTopPad + TicketLine::extentOf(laid.lines) + kPreviewBottomPad;
    if (!std::isfinite(height) || height <= 0) throw PrintError(QStringLiteral("Invalid receipt preview dimensions"));
    const double ratio = std::min({double(kMaxImageSide) / height, double(kMaxImageSide) / laid.width, pixelRatio});
    auto rendering = renderPreviewStrip(true, true, laid.lines, laid.width, laid.feedHeight, ratio);
    co_return co_await rendering;
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] buildReceiptPreviewImage failed: " << e.what();
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> PrinterService::buildReceiptPreviewPng(QVariantMap record, QString brandId,
                                                                              int feedLines, int fontScalePercent,
                                                                              QString paperSize) {
  try {
    auto building = buildReceiptPreviewImage(record, brandId, feedLines, fontScalePercent, paperSize);
    const std::optional<QImage> image = co_await building;
    if (!image || image->isNull()) co_return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image->save(&buffer, "PNG") || png.isEmpty()) co_return std::nullopt;
    co_return png;
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] buildReceiptPreviewPng failed: " << e.what();
  }
  co_return std::nullopt;
}

}  // namespace qv
