// The print engine: reading a slip record, laying it out as lines, painting
// those lines for the on-screen previews and for the printer (a dithered
// bitmap in an ESC/POS job), and the way to the printer (settings, print
// lock, transport choice with failover). Every receipt, kitchen ticket and
// payment request goes record -> lines -> painting, and the printer image
// and the preview are painted from the same lines. All operations are
// static; the state kept is the receipt-logo cache, the print lock and the
// print progress.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <initializer_list>
#include <optional>

#include <qcoro/qcorotask.h>

#include "printing/brand_tax_info.h"
#include "printing/print_progress.h"
#include "printing/print_sync.h"
#include "printing/printer_settings.h"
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
  // What one unit of an item's toppings adds (each topping's price times its
  // count), from its `toppings_snapshot` or `toppings`.
  static double toppingsPerUnit(const QVariantMap& item);
  // One topping of a line: its count (`qty`, else `quantity`; 1 when
  // unreadable) and its surcharge per piece (0 when unreadable or not above 0).
  struct ToppingCharge {
    int count = 1;
    double price = 0;
  };
  static ToppingCharge toppingCharge(const QVariantMap& topping);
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
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kReceiptSlipTitle = QStringLiteral("*** ใบเสร็จรับเงิน ***");
  static inline const QString kReprintSlipTitle = QStringLiteral("*** ใบเสร็จรับเงิน (ย้อนหลัง) ***");
  static inline const QString kPaymentRequestSlipTitle = QStringLiteral("*** ใบแจ้งยอดชำระเงิน (PromptPay) ***");
  static inline const QString kLineDiscountLabel = QStringLiteral("(ส่วนลด)");
  static inline const QString kSubtotalLabel = QStringLiteral("ยอดรวม (Subtotal)");
  static int normalizeFontScale(int percent);
  // The paper of the printer that takes a receipt or a kitchen ticket.
  static QCoro::Task<QString> resolveEffectivePaperSize(QString brandId, bool isKitchen);
  static QString effectivePaperSize(const PrinterSettings& settings, bool isKitchen);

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
  enum class QrLevel { low, medium };
  // The modules of a QR code filling the square; raises when the payload
  // does not fit in a QR code.
  static void paintQrModules(QPainter& canvas, const QString& payload, const QRectF& square, QrLevel level);

  // The store's receipt logo, 108 pixels wide, or none.
  static QCoro::Task<std::optional<QImage>> loadReceiptLogo(QString brandId, QVariantMap record);
  static void clearLogoCache();
  // The cache keys, oldest first.
  static QStringList logoCacheKeys();
  // Printable dots across 80 mm and 58 mm paper.
  static constexpr int kWidth80 = 558;
  static constexpr int kWidth58 = 372;
  static constexpr int kLogoCacheSize = 8;
  static constexpr int kLogoWidth = 108;

  // ------------------------------------------------------ printer settings
  // The store's printer set-up as it stands now (an empty id: preferences
  // and defaults alone). Raises only when the local database cannot be read.
  static QCoro::Task<PrinterSettings> loadPrinterSettings(QString brandId);
  static QCoro::Task<bool> hasDualPrinters(QString brandId);

  // ------------------------------------------------------------ job bytes
  // The ESC/POS job of a slip: initialise, one raster image per copy with
  // three line feeds between copies, and a full cut. An empty paper size
  // takes the record's, else the store's effective one. Raises when the
  // slip cannot be drawn.
  static QCoro::Task<QByteArray> generateOrderReceipt(QVariantMap record, QString brandId, int copies, int feedLines,
                                                      int fontScalePercent, bool isKitchen, QString paperSize,
                                                      bool isReprint = false);
  // One copy as a black-and-white bitmap at printer width.
  static QCoro::Task<QImage> buildOrderThermalImage(QVariantMap record, QString brandId, int copyCount,
                                                    std::optional<int> copyIndex, int feedLines, int fontScalePercent,
                                                    bool isKitchen, bool isReprint, QString paperSize);
  // Lines painted into one bitmap 558 (wide) or 372 dots wide, in strips of
  // at most 1000 units, each made black and white on its own.
  static QImage renderLines(const QList<TicketLine>& lines, bool wide);
  static QImage renderLinesStrip(const QList<TicketLine>& lines, bool wide, bool isFirst, bool isLast);
  // The runs of lines of each printed strip.
  static QList<QList<TicketLine>> splitPrintStrips(const QList<TicketLine>& lines);
  // The drawing (pictureWidth x pictureHeight pixels) sampled down to the
  // target size by nearest point and made black and white. Raises when the
  // program is not in the foreground.
  static QImage pictureToThermalImage(const QImage& picture, int pictureWidth, int pictureHeight, int targetWidth,
                                      int targetHeight);
  // Floyd-Steinberg to opaque black and white (grey 180 and above is white;
  // pixels with alpha below 128 count as white).
  static void thresholdBlackWhite(QImage& bitmap);
  static constexpr double kPrintStripMax = 1000;
  static constexpr double kPrintTopPad = 24;
  static constexpr double kPrintBottomPad = 30;

  // The settings screen's live preview: the whole slip as one colour strip.
  static QCoro::Task<std::optional<QImage>> buildReceiptPreviewImage(QVariantMap record, QString brandId, int feedLines,
                                                                     int fontScalePercent, QString paperSize,
                                                                     double pixelRatio = 2);
  static QCoro::Task<std::optional<QByteArray>> buildReceiptPreviewPng(QVariantMap record, QString brandId,
                                                                       int feedLines, int fontScalePercent,
                                                                       QString paperSize);

  // ------------------------------------------------------------ printing
  using ByteBuilder = std::function<QCoro::Task<QByteArray>(QString paperSize)>;

  // The one way a slip reaches a printer: true when a printer took the job.
  // Raises only when the printer settings cannot be read.
  static QCoro::Task<bool> printReceipt(QVariantMap record, QString brandId, bool isReprint = false);
  static bool canAttemptPrint(const PrinterSettings& settings);
  // Runs the action when every earlier holder has finished, in call order.
  template <typename T>
  static QCoro::Task<T> withPrintLock(std::function<QCoro::Task<T>()> action) {
    return printLock().run<T>(std::move(action));
  }
  // A print holds or waits for the print lock.
  static bool isPrinting() { return printLock().isHeld(); }
  static SafeValueNotifier<PrintProgress>& printProgress() { return PrintProgressNotifier::instance(); }

  // The transport choice with failover; true as soon as one printer took
  // the job. The bytes are built only for printers tried, once per paper.
  static QCoro::Task<bool> sendBytesInternal(PrinterSettings settings, ByteBuilder builder, QString kind,
                                             bool isKitchen = false,
                                             std::optional<QString> transportOverride = std::nullopt);

  // Sends the front Bluetooth printer a status request so it stays awake:
  // true when written or skipped because a print runs; false when there is
  // no Bluetooth printer or it cannot be reached. Never raises.
  static QCoro::Task<bool> keepBluetoothAwake(QString brandId);

  // ------------------------------------------------- cloud printer config
  // The store's printer set-up as the backend keeps a copy of it: 16 keys in
  // a fixed order; Bluetooth addresses and the Windows queue stay here.
  static QCoro::Task<QList<QPair<QString, QVariant>>> buildCloudPrinterConfigEntries(QString brandId);
  static QCoro::Task<QVariantMap> buildCloudPrinterConfigPayload(QString brandId);
  // Writes a received copy into the store's preference keys and, with one
  // save, its printer settings row. Values of the wrong kind are skipped
  // (switches: stored false). Storage failures pass on.
  static QCoro::Task<> applyRemotePrinterConfig(QString brandId, QVariantMap config, bool skipWifiIps = false,
                                                bool skipFontScale = false);
  // "58mm", "80mm" or none.
  static std::optional<QString> normalizedPaperSizeOrNull(const QVariant& value);
  static QCoro::Task<bool> isKitchenPrintConfirmEnabled(QString brandId);
  static QCoro::Task<> saveKitchenPrintConfirmEnabled(QString brandId, bool enabled);

  // ------------------------------------------------ payment-request slip
  static QString generatePromptPayQrData(const QString& promptPayId, double amount);
  static quint16 crc16(const QString& text);
  // The payment-request slip of a bill: the record with the PromptPay QR of
  // the amount (per person on a split bill). False for an unusable id.
  static QCoro::Task<bool> printPromptPayReceipt(QVariantMap record, QString brandId, std::optional<double> billTotal,
                                                 QString promptPayId, std::optional<int> people, double amount);
  // What printPromptPayReceipt prints; none for an unusable id.
  static std::optional<QVariantMap> promptPayReceiptRecord(QVariantMap record, std::optional<double> billTotal,
                                                           const QString& promptPayId, std::optional<int> people,
                                                           double amount);

  // ------------------------------------------------------- table QR slips
  // What paintTableQrPicture draws and its size, in dots and pixels.
  struct TableQrPicture {
    QImage image;
    int heightDots = 0;
    int widthDots = 0;
    int heightPx = 0;
    int widthPx = 0;
  };
  // One slip per link, 250 ms apart when there are several; true only when
  // every slip printed (the rest still print after a failure).
  static QCoro::Task<bool> printTableQrList(QString brandId, QString shopName, QStringList links, QStringList tokens,
                                            QString tableLabel);
  static QCoro::Task<bool> printTableQr(QString brandId, QString shopName, int fontScalePercent, QString link,
                                        QString tableLabel);
  static QCoro::Task<QByteArray> generateTableQrReceipt(QString shopName, int feedLines, int fontScalePercent,
                                                        bool wide, QString link, QString tableLabel);
  static QImage buildQrImage(const QString& link, const QString& shopName, int fontScalePercent, bool wide,
                             const QString& tableLabel);
  // Raises when the link does not fit in a QR code.
  static TableQrPicture paintTableQrPicture(const QString& link, const QString& shopName, int fontScalePercent,
                                            bool wide, const QString& tableLabel, double pixelRatio);
  static QCoro::Task<QByteArray> generateTableQrTestBytes(QString brandId, QString shopName, int feedLines,
                                                          int fontScalePercent, QString paperSize, QString tableLabel);
  static QCoro::Task<std::optional<QByteArray>> buildTableQrPreviewPng(QString brandId, QString shopName,
                                                                       int fontScalePercent, QString paperSize,
                                                                       QString tableLabel);
  // The ordering link of the preview and the test print.
  static QString sampleTableQrLink();
  static constexpr int kTableQrGapMs = 250;

  // The settings screen's Wi-Fi test print, under the print lock.
  static QCoro::Task<bool> printTestBytes(ByteBuilder builder, QString ip);

  // Bluetooth: under its own lock; false when the printer cannot be reached
  // (on a desktop there is no Bluetooth printer channel, so always). Never raises.
  static QCoro::Task<bool> sendBluetoothBytes(QString address, QByteArray bytes, QString label, int maxAttempts = 2,
                                              bool updateProgress = true);
  struct BluetoothDevice {
    QString name;
    QString address;
  };
  static QCoro::Task<std::optional<BluetoothDevice>> findBondedDevice(QString address);
  static QString cleanMac(const QString& address);
  static inline const QString kBluetoothChannel = QStringLiteral("zarvopos/bluetooth_printer");

  // The printers themselves, behind one seam so that the failover can be
  // watched with recording stand-ins.
  struct Transports {
    std::function<QCoro::Task<>(QString ip, QByteArray bytes)> network;
    std::function<QCoro::Task<bool>(QString queue, QByteArray bytes)> spooler;
    std::function<QCoro::Task<bool>(QString address, QByteArray bytes, QString label, int maxAttempts,
                                    bool updateProgress)>
        bluetooth;
    std::function<QCoro::Task<std::optional<QString>>(QString brandId)> findDefaultPosPrinter;
  };
  static const Transports& transports();
  // nullptr restores the real ones. Not owned.
  static void setTransportsForTests(const Transports* transports);
  static constexpr int kAfterPrintPauseMs = 1200;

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
  // Lines in order, a new strip started by the line that would take the
  // current one past maxUnits (a strip holds at least one line).
  static QList<QList<TicketLine>> splitIntoStrips(const QList<TicketLine>& lines, double maxUnits);
  static QCoro::Task<std::optional<QImage>> renderPreviewStrip(bool isFirst, bool isLast, QList<TicketLine> lines,
                                                               int width, double tearAllowance, double pixelRatio);

 private:
  static ChainedAsyncLock& printLock();
  static QCoro::Task<bool> pingBluetooth(QString brandId);
  static void addItemLines(QList<TicketLine>& out, const ReceiptItem& item, bool kitchen, int scalePercent);
  static void appendKitchenConfirmLines(QList<TicketLine>& out, const QVariantMap& record, const QString& storeName,
                                        const QString& label, bool tableBill, const QString& date,
                                        const QList<ReceiptItem>& items, bool is80mm, int scalePercent);
};

}  // namespace qv
