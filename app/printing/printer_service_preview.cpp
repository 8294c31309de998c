// On-screen slip previews: the same lines the printer gets, painted at two
// pixels per unit and cut into strips of at most 900 units, so a long slip
// never needs one very tall image.
#include <QPainter>
#include <cmath>

#include "printing/printer_service.h"
#include "printing/printing_log.h"
#include "system/app_presence_service.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"

namespace qv {

namespace {

int clampSide(double px) { return std::clamp(int(std::ceil(px)), 1, PrinterService::kMaxImageSide); }

}  // namespace

QList<QList<TicketLine>> PrinterService::splitIntoStrips(const QList<TicketLine>& lines, double maxUnits) {
  QList<QList<TicketLine>> strips;
  QList<TicketLine> current;
  double sum = 0;
  for (const TicketLine& line : lines) {
    const double e = line.extent();
    if (!current.isEmpty() && sum + e > maxUnits) {
      strips << current;
      current = {line};
      sum = e;
    } else {
      current << line;
      sum += e;
    }
  }
  if (!current.isEmpty()) strips << current;
  return strips;
}

QList<QList<TicketLine>> PrinterService::splitPreviewStrips(const QList<TicketLine>& lines) {
  return splitIntoStrips(lines, kPreviewStripMax);
}

QCoro::Task<QList<QImage>> PrinterService::buildReceiptPreviewStrips(QVariantMap record, QString brandId,
                                                                     int fontScalePercent, QString paperSize) {
  QList<QImage> out;
  if (!AppLifecycle::instance().inForeground()) co_return out;
  try {
    auto laying = buildPreviewLines(record, brandId, std::nullopt, fontScalePercent, paperSize);
    const ReceiptPreviewLinesResult laid = co_await laying;
    const double total = kPreviewTopPad + TicketLine::extentOf(laid.lines) + kPreviewBottomPad;
    if (!std::isfinite(total)) throw std::runtime_error("Invalid receipt preview dimensions");

    const QList<QList<TicketLine>> strips = total <= kPreviewStripMax || laid.lines.size() <= 1
                                                ? QList<QList<TicketLine>>{laid.lines}
                                                : splitPreviewStrips(laid.lines);
    // The strips' breadcrumbs are one change of the preferences: one write.
    PreferenceStore::Batch breadcrumbs;
    for (int j = 0; j < strips.size(); ++j) {
      const bool last = j == strips.size() - 1;
      auto rendering =
          renderPreviewStrip(j == 0, last, strips[j], laid.width, last ? laid.feedHeight : 0, kPreviewPixelRatio);
      const std::optional<QImage> image = co_await rendering;
      if (image) out << *image;
    }
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] buildReceiptPreviewStrips failed: " << e.what();
    out.clear();
  } catch (...) {
    qCWarning(lcPrinting).noquote() << "[Printer] buildReceiptPreviewStrips failed: unknown error";
    out.clear();
  }
  co_return out;
}

QCoro::Task<std::optional<QImage>> PrinterService::renderPreviewStrip(bool isFirst, bool isLast,
                                                                      QList<TicketLine> lines, int width,
                                                                      double tearAllowance, double pixelRatio) {
  const double r = pixelRatio;
  const double H =
      std::max((isFirst ? kPreviewTopPad : 0) + (isLast ? kPreviewBottomPad : 0) + TicketLine::extentOf(lines), 1.0);
  const double widthPx = width * r;
  const int wPx = clampSide(widthPx);
  const int hPx = clampSide(H * r);

  QVariantMap extra{{QStringLiteral("width"), int(std::ceil(widthPx))},
                    {QStringLiteral("height"), int(std::ceil(H * r))}};
  // The breadcrumb's start and end reach the preference file together, in
  // one synced write once the strip is painted (a preview's strips all in
  // one, see above): a preview painted in memory needs no marker on disk
  // while it runs; a print's native steps still write theirs at once.
  PreferenceStore::Batch breadcrumb;
  auto& logger = ErrorLoggerService::instance();
  auto starting = logger.startOperationBreadcrumb(QStringLiteral("PrinterService._renderPreviewStrip"),
                                                  QStringLiteral("PrinterService"), extra);
  co_await starting;
  if (!AppLifecycle::instance().inForeground()) {
    auto ending = logger.endOperationBreadcrumb();
    co_await ending;
    co_return std::nullopt;
  }

  std::optional<QImage> result;
  try {
    QImage image(wPx, hPx, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
      throw std::runtime_error("out of memory for a " + std::to_string(wPx) + "x" + std::to_string(hPx) + " image");
    // 96 dpi, so that the slip font's point sizes give the pixel sizes asked for.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
      QPainter canvas(&image);
      canvas.setRenderHint(QPainter::Antialiasing, true);
      canvas.setRenderHint(QPainter::TextAntialiasing, true);
      double y = isFirst ? kPreviewTopPad : 0;
      for (const TicketLine& line : lines) paintTicketLine(canvas, line, &y, widthPx, r);

      if (tearAllowance > 0) {
        paintText(canvas, QStringLiteral("- - - - - ✂ รอยฉีกกระดาษ - - - - -"), true, H - 34, widthPx, r, 11,
                  PaintTextOptions::centered(0));
        drawSeparatorDashes(canvas, H - 20, widthPx, r);
        for (double x = 8 * r; x < (width - 24) * r; x += 16 * r)
          canvas.fillRect(QRectF(x, H * r - 2, 4 * r, 1.5), Qt::black);
      }
    }
    result = std::move(image);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] _renderPreviewStrip picture.toImage error: " << e.what();
  }
  auto ending = logger.endOperationBreadcrumb();
  co_await ending;
  co_return result;
}

}  // namespace qv
