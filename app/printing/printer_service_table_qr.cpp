// Table QR slips: the shop name, the table, the table's ordering link as a QR
// code and a caption, laid out on their own (not through the line layout),
// printed one slip per link, and shown as a preview with a sample link.
#include <QBuffer>
#include <QPainter>
#include <cmath>

#include "core/app_config.h"
#include "core/clock.h"
#include "printing/esc_pos_job.h"
#include "printing/printer_service.h"
#include "printing/printing_log.h"
#include "system/error_logger_service.h"

namespace qv {

namespace {

// Positions and sizes of one slip, worked out by layOut before anything is painted, because the
// image needs its full height when it is created. Lengths are in printer dots; paintTableQrPicture
// multiplies them by its pixel ratio.
struct QrLayout {
  int width = 0;  // dots
  QString name;
  QString tableLine;  // empty: none
  double nameSize = 0, tableSize = 0, captionSize = 0;
  double nameHeight = 0, tableHeight = 0, captionHeight = 0;
  double ruleTop = 0;  // m
  double qrSide = 0;
  double secondRule = 0;  // o
  double height = 0;
};

const QString kCaption = QStringLiteral("----- สแกนสั่งอาหาร -----");

// Stacks the parts from top to bottom, each placed below the measured height of the one before. On
// wide paper without a table, a name 30 high puts the first rule at 16 + 30 + 6 = 52 and the
// second at 52 + 14 + 250 + 8 = 324. A caption 22 high then ends the slip at 324 + 12 + 22 + 18 =
// 376.
QrLayout layOut(const QString& shopName, int fontScalePercent, bool wide, const QString& tableLabel) {
  QrLayout l;
  const double f = PrinterService::normalizeFontScale(fontScalePercent) / 100.0;
  l.width = wide ? 558 : 372;
  // Leaves 10 dots free on each side. The painter uses the same width and offset; if they
  // differed, text could wrap differently from what was measured and run into the next part.
  const double textWidth = l.width - 20;
  l.name = shopName.trimmed().isEmpty() ? QStringLiteral("POS Quorvane") : shopName.trimmed();
  l.nameSize = (wide ? 24 : 20) * f;
  l.tableSize = (wide ? 20 : 17) * f;
  l.captionSize = (wide ? 18 : 15) * f;
  l.nameHeight = PrinterService::measureTextHeight(l.name, true, l.nameSize, textWidth, SlipAlign::center);
  l.ruleTop = 16 + l.nameHeight + 6;
  // A blank label takes up no room: the table line stays empty, the painter skips it and the first
  // rule moves up.
  if (!tableLabel.trimmed().isEmpty()) {
    l.tableLine = QStringLiteral("Table: ") + tableLabel.trimmed();
    l.tableHeight = PrinterService::measureTextHeight(l.tableLine, true, l.tableSize, textWidth, SlipAlign::center);
    l.ruleTop += l.tableHeight + 6;
  }
  l.qrSide = wide ? 250 : 196;
  l.secondRule = l.ruleTop + 14 + l.qrSide + 8;
  l.captionHeight = PrinterService::measureTextHeight(kCaption, true, l.captionSize, textWidth, SlipAlign::center);
  l.height = l.secondRule + 12 + l.captionHeight + 18;
  return l;
}

// A paper size named by the caller beats the saved one. Whatever is not 80mm, in either place,
// gets the narrow layout.
bool wideFor(const QString& paperSize, const PrinterSettings& settings) {
  if (!paperSize.isEmpty()) return paperSize.compare(QLatin1String("80mm"), Qt::CaseInsensitive) == 0;
  return settings.paperSize == QLatin1String("80mm");
}

QCoro::Task<bool> sendTableQr(PrinterSettings settings, QString shopName, int fontScale, QString link,
                              QString tableLabel) {
  ErrorLoggerService& logger = ErrorLoggerService::instance();
  auto crumb =
      logger.startOperationBreadcrumb(QStringLiteral("PrinterService.sendTableQr"), QStringLiteral("PrinterService"));
  co_await std::move(crumb);
  bool ok = false;
  try {
    // The slip is built only when the sender asks for it, with the paper size the sender passes
    // in, so the width follows that value. The lambda is no coroutine itself; it hands its
    // captured values to one that keeps copies.
    PrinterService::ByteBuilder builder = [=](QString paperSize) -> QCoro::Task<QByteArray> {
      return PrinterService::generateTableQrReceipt(shopName, settings.feedLines, fontScale,
                                                    paperSize == QLatin1String("80mm"), link, tableLabel);
    };
    auto sending = PrinterService::sendBytesInternal(settings, builder, QStringLiteral("QR"));
    ok = co_await std::move(sending);
    // The pause follows a successful send only, and it is part of the action run under the print
    // lock, so that action is not over until the pause is.
    if (ok) {
      auto pausing = sleepFor(300);
      co_await std::move(pausing);
    }
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] Table QR failed:" << e.what();
    ErrorLoggerService::Context context;
    context.screenName = QStringLiteral("PrinterService");
    context.action = QStringLiteral("generateTableQr");
    logger.logAppError(e, {}, context);
    ok = false;
  }
  // Placed after the handler so that the breadcrumb is closed on success and failure alike;
  // co_await is also not allowed inside a catch block.
  auto ending = logger.endOperationBreadcrumb();
  co_await std::move(ending);
  co_return ok;
}

}  // namespace

// The environment variable comes first, then the configured backend. Trailing slashes are cut off
// so that the path joins with exactly one.
QString PrinterService::sampleTableQrLink() {
  QString host = qEnvironmentVariable("QV_TABLE_QR_SAMPLE_HOST").trimmed();
  if (host.isEmpty()) host = AppConfig::backendBase().trimmed();
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  return host + QStringLiteral("/t/demo-a1");
}

PrinterService::TableQrPicture PrinterService::paintTableQrPicture(const QString& link, const QString& shopName,
                                                                   int fontScalePercent, bool wide,
                                                                   const QString& tableLabel, double pixelRatio) {
  const QrLayout l = layOut(shopName, fontScalePercent, wide, tableLabel);
  const double k = pixelRatio;
  TableQrPicture p;
  p.widthDots = l.width;
  // Heights are rounded up, in dots and in pixels, so that a fractional layout height does not cut
  // off the bottom row.
  p.heightDots = int(std::ceil(l.height));
  p.widthPx = int(l.width * k);
  p.heightPx = int(std::ceil(l.height * k));
  p.image = QImage(p.widthPx, p.heightPx, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the background has to be filled before painting.
  p.image.fill(Qt::white);
  QPainter canvas(&p.image);
  const double textWidthPx = (l.width - 20) * k;
  paintText(canvas, l.name, true, 16, textWidthPx, k, l.nameSize, PaintTextOptions::centered(10 * k));
  if (!l.tableLine.isEmpty())
    paintText(canvas, l.tableLine, true, 16 + l.nameHeight + 6, textWidthPx, k, l.tableSize,
              PaintTextOptions::centered(10 * k));
  drawSeparatorDashes(canvas, l.ruleTop, l.width * k, k);
  const double side = l.qrSide * k;
  // Level L; raises when the link is too long for a QR code.
  paintQrModules(canvas, link, QRectF((l.width * k - side) / 2, (l.ruleTop + 14) * k, side, side), QrLevel::low);
  drawSeparatorDashes(canvas, l.secondRule, l.width * k, k);
  paintText(canvas, kCaption, true, l.secondRule + 12, textWidthPx, k, l.captionSize,
            PaintTextOptions::centered(10 * k));
  // Painting is finished before the picture is handed back, so no active painter is still attached
  // to the image.
  canvas.end();
  return p;
}

QImage PrinterService::buildQrImage(const QString& link, const QString& shopName, int fontScalePercent, bool wide,
                                    const QString& tableLabel) {
  // Painted at five times the dot size, so 558 dots become 2790 pixels. Both sizes are passed on,
  // since the conversion starts from pixels and the printer works in dots.
  const TableQrPicture p = paintTableQrPicture(link, shopName, fontScalePercent, wide, tableLabel, 5);
  return pictureToThermalImage(p.image, p.widthPx, p.heightPx, p.widthDots, p.heightDots);
}

QCoro::Task<QByteArray> PrinterService::generateTableQrReceipt(QString shopName, int feedLines, int fontScalePercent,
                                                               bool wide, QString link, QString tableLabel) {
  EscPosJob job;
  job.image(buildQrImage(link, shopName, fontScalePercent, wide, tableLabel));
  QByteArray bytes = job.bytes();
  // The blank lines come after the image and before the cut, so that the paper moves on before it
  // is cut. A negative setting counts as none.
  bytes.append(QByteArray(std::max(feedLines, 0), '\n'));
  bytes.append("\x1D\x56\x30", 3);
  co_return bytes;
}

// Failures do not reach the caller as exceptions: a printer that is not ready, a failed send and
// an error while loading settings all come back as false. Readiness is checked before the lock is
// requested.
QCoro::Task<bool> PrinterService::printTableQr(QString brandId, QString shopName, int fontScalePercent, QString link,
                                               QString tableLabel) {
  try {
    auto loading = loadPrinterSettings(brandId);
    const PrinterSettings settings = co_await loading;
    if (!canAttemptPrint(settings)) {
      qCWarning(lcPrinting).noquote() << "[Printer] Printer not configured or unavailable";
      co_return false;
    }
    const int scale = normalizeFontScale(fontScalePercent);
    std::function<QCoro::Task<bool>()> action = [=] {
      // Captured by value, so the action does not depend on this function's own variables.
      return sendTableQr(settings, shopName, scale, link, tableLabel);
    };
    auto locked = withPrintLock<bool>(action);
    co_return co_await std::move(locked);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] Table QR failed:" << e.what();
  }
  co_return false;
}

QCoro::Task<bool> PrinterService::printTableQrList(QString brandId, QString shopName, QStringList links,
                                                   QStringList tokens, QString tableLabel) {
  int scale = 100;
  try {
    auto loading = loadPrinterSettings(brandId);
    // The list uses the font scale from the saved settings, while printTableQr takes it from its
    // caller. If the settings cannot be loaded, nothing is printed.
    scale = normalizeFontScale((co_await loading).fontScale);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] Table QR failed:" << e.what();
    co_return false;
  }
  // One slip per token that has its link; lists of different lengths are a
  // caller's slip, told here rather than read past their end.
  const qsizetype n = std::min(links.size(), tokens.size());
  if (links.size() != tokens.size())
    qCWarning(lcPrinting).noquote() << QStringLiteral("[Printer] Table QR: %1 links for %2 tokens, %3 printed")
                                           .arg(links.size())
                                           .arg(tokens.size())
                                           .arg(n);
  // Stays true when there is nothing to print, so an empty list counts as success.
  bool all = true;
  for (qsizetype i = 0; i < n; ++i) {
    auto printing = printTableQr(brandId, shopName, scale, links.at(i), tableLabel);
    // One failed slip does not stop the others; the result only tells whether every slip went
    // through.
    if (!co_await std::move(printing)) all = false;
    if (n > 1) {
      auto pausing = sleepFor(kTableQrGapMs);
      co_await std::move(pausing);
    }
  }
  co_return all;
}

QCoro::Task<QByteArray> PrinterService::generateTableQrTestBytes(QString brandId, QString shopName, int feedLines,
                                                                 int fontScalePercent, QString paperSize,
                                                                 QString tableLabel) {
  // Builds the bytes for the sample link without sending them. Nothing is caught here, so a
  // failure to load the settings or build the slip reaches the caller.
  auto loading = loadPrinterSettings(brandId);
  const PrinterSettings settings = co_await loading;
  auto building = generateTableQrReceipt(shopName, std::max(feedLines, 0), normalizeFontScale(fontScalePercent),
                                         wideFor(paperSize, settings), sampleTableQrLink(), tableLabel);
  co_return co_await std::move(building);
}

QCoro::Task<std::optional<QByteArray>> PrinterService::buildTableQrPreviewPng(QString brandId, QString shopName,
                                                                              int fontScalePercent, QString paperSize,
                                                                              QString tableLabel) {
  try {
    auto loading = loadPrinterSettings(brandId);
    const PrinterSettings settings = co_await loading;
    // Uses the same painter as the printed slip, at twice the dot size and without the thermal
    // conversion. The font scale needs no normalizing first, as layOut does that.
    TableQrPicture p = paintTableQrPicture(sampleTableQrLink(), shopName, fontScalePercent,
                                           wideFor(paperSize, settings), tableLabel, 2);
    const int w = std::clamp(p.widthPx, 1, kMaxImageSide);
    const int h = std::clamp(p.heightPx, 1, kMaxImageSide);
    // A picture beyond the allowed side is cropped from its top left corner, not scaled down; one
    // within the limit is used as it is.
    const QImage image = p.image.size() == QSize(w, h) ? p.image : p.image.copy(0, 0, w, h);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A failed save only returns false, so it is turned into an exception here and ends, like the
    // other errors, in a log line and an empty result.
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("PNG encoding failed");
    co_return png;
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] buildTableQrPreviewPng failed:" << e.what();
  }
  co_return std::nullopt;
}

}  // namespace qv
