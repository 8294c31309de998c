// The print engine's slip side: reading a slip record, laying it out as
// lines, painting those lines and the on-screen previews. Every receipt,
// kitchen ticket and payment request goes record -> lines -> painting, and
// the printer image and the preview are painted from the same lines. All
// operations are static and keep no state but the receipt-logo cache.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <initializer_list>
#include <optional>

#include <qcoro/qcorotask.h>

#include "printing/brand_tax_info.h"
#include "printing/receipt_item.h"
#include "printing/receipt_totals.h"
#include "printing/ticket_line.h"

class QPainter;

namespace qv {

enum class SlipAlign { left, center, right };

struct PaintTextOptions {
  SlipAlign align = SlipAlign::left;
  bool ellipsis = false;
  std::optional<int> maxLines;
  double x = 0;  // left edge in pixels

  static PaintTextOptions centered(double x) { return {SlipAlign::center, false, std::nullopt, x}; }
  static PaintTextOptions rightAligned() { return {SlipAlign::right, false, std::nullopt, 0}; }
  // One line from x, cut with an ellipsis when it does not fit.
  static PaintTextOptions oneLine(double x) { return {SlipAlign::left, true, 1, x}; }
};

// What a caller that knows better hands to the layout instead of the record.
struct PreviewLineOverrides {
  std::optional<int> copyCount;
  std::optional<int> copyIndex;
  std::optional<bool> isKitchenTicket;
  std::optional<bool> isReprint;
};

class PrinterService {
 public:
  using Keys = std::initializer_list<const char*>;

  // ---------------------------------------------------------------- record
  // Readers of a record's fields under their synonym keys; none fails on a
  // missing, empty or wrongly typed value.
  // The value as trimmed text; absent, empty and "null" give "".
  static QString text(const QVariant& value);
  // The first key whose text is not empty, else the fallback as it is.
  static QString firstText(const QVariantMap& map, Keys keys, const QString& fallback = {});
  // The first number, or text that parses once its commas are removed; 0.
  static double firstDouble(const QVariantMap& map, Keys keys);
  // The first whole number (reals cut), or text of an integer; 1.
  static int firstInt(const QVariantMap& map, Keys keys);
  // Set only by the boolean true under one of the keys.
  static bool firstFlag(const QVariantMap& map, Keys keys);

  // The slip kind text, lower-cased.
  static QString kindText(const QVariantMap& record);
  static bool isKitchenConfirmSlip(const QVariantMap& record);
  static bool isKitchenTicket(const QVariantMap& record);
  static bool isPaymentRequest(const QVariantMap& record);
  static bool isReceiptCancelled(const QVariantMap& record);
  static bool isItemCancelled(const QVariantMap& item);

  static QList<ReceiptItem> items(const QVariantMap& record);
  static ParsedNote parseNote(const QString& note);
  static ReceiptTotals totals(const QVariantMap& record, const QList<ReceiptItem>& items, bool storeHasTaxId);
  static QCoro::Task<BrandTaxInfo> loadBrandTaxInfo(QString brandId, QVariantMap record);

  static QString cashierName(const QVariantMap& record);
  static QString billNumber(const QVariantMap& record);
  static QString tableLabel(const QVariantMap& record);
  // A label that is blank or "walk-in" in any case is a walk-in bill.
  static bool isTableBill(const QString& label);
  // The slip's date in local time; the current time when absent or unreadable.
  static QDateTime slipDate(const QVariantMap& record);
  // A whole number under one key, absent when the value is not one.
  static std::optional<int> optionalInt(const QVariantMap& map, const char* key);

  // ---------------------------------------------------------------- layout
  static int normalizeFontScale(int percent);
  // The paper of the printer that takes a receipt or a kitchen ticket.
  static QCoro::Task<QString> resolveEffectivePaperSize(QString brandId, bool isKitchen);

  // The lines of one slip for a paper size ("80mm" or another text for 58 mm;
  // empty: the record's, else the printer's), a font scale percent and a
  // feed (absent: the record's, else the printer's).
  static QCoro::Task<ReceiptPreviewLinesResult> buildPreviewLines(QVariantMap record, QString brandId,
                                                                  std::optional<int> feedLines, int fontScalePercent,
                                                                  QString paperSize,
                                                                  PreviewLineOverrides overrides = {});

  // Units of blank paper fed after a slip of that many feed lines.
  static double feedHeight(int feedLines);
  // Every text and column line gets the height of its text at its size.
  static QList<TicketLine> resolveLineHeights(const QList<TicketLine>& lines, int width);

  static QString formatMoney(double amount);
  static QString formatPercent(double rate);
  // "05 ม.ค. 2025 14:30": day, Thai month abbreviation, Gregorian year, time.
  static QString receiptDate(const QDateTime& date);
  static QString variantLabel(const QString& variant);
  // Code points that take room on a printed line (marks written above or
  // below a letter take none).
  static int visualLength(const QString& text);
  static QStringList wrapVisual(const QString& text, int limit);
  // Centred lines of a header text, wrapped at maxChars.
  static void addWrappedCenterLines(QList<TicketLine>& out, const QString& text, int maxChars, double fontSize,
                                    bool bold = false);

  // -------------------------------------------------------------- painting
  // Height in units of a text laid out in the slip font within a width.
  static double measureTextHeight(const QString& text, bool bold, double fontSize, double width,
                                  SlipAlign align = SlipAlign::left);
  // Natural one-line width in units.
  static double measureTextWidth(const QString& text, bool bold, double fontSize);
  // The one painter of slip texts: y in units, width in pixels, k pixels per unit.
  static void paintText(QPainter& canvas, const QString& text, bool bold, double y, double widthPx, double k,
                        double fontSize, const PaintTextOptions& options = {});
  static void drawSeparatorDashes(QPainter& canvas, double y, double widthPx, double k);
  // Paints one line with its top at *y (units) and moves *y past it.
  static void paintTicketLine(QPainter& canvas, const TicketLine& line, double* y, double widthPx, double k);
  // A QR code of the payload (level M) filling the square.
  static void paintQrCode(QPainter& canvas, const QString& payload, const QRectF& square);

  // The store's receipt logo, 108 pixels wide, or none.
  static QCoro::Task<std::optional<QImage>> loadReceiptLogo(QString brandId, QVariantMap record);
  static void clearLogoCache();
  // The cache keys, oldest first.
  static QStringList logoCacheKeys();
  static constexpr int kLogoCacheSize = 8;
  static constexpr int kLogoWidth = 108;

  // -------------------------------------------------------------- previews
  static constexpr double kPreviewStripMax = 900;
  static constexpr double kPreviewTopPad = 24;
  static constexpr double kPreviewBottomPad = 18;
  static constexpr double kPreviewPixelRatio = 2;
  static constexpr int kMaxImageSide = 4096;

  // A slip as screen images to show one under the other; empty when nothing
  // can be shown.
  static QCoro::Task<QList<QImage>> buildReceiptPreviewStrips(QVariantMap record, QString brandId, int fontScalePercent,
                                                              QString paperSize);
  // The runs of lines of each strip.
  static QList<QList<TicketLine>> splitPreviewStrips(const QList<TicketLine>& lines);
  static QCoro::Task<std::optional<QImage>> renderPreviewStrip(bool isFirst, bool isLast, QList<TicketLine> lines,
                                                               int width, double tearAllowance, double pixelRatio);

 private:
  static void addItemLines(QList<TicketLine>& out, const ReceiptItem& item, bool kitchen, int scalePercent);
  static void appendKitchenConfirmLines(QList<TicketLine>& out, const QVariantMap& record, const QString& storeName,
                                        const QString& label, bool tableBill, const QString& date,
                                        const QList<ReceiptItem>& items, bool is80mm, int scalePercent);
};

}  // namespace qv
