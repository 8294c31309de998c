// Turns the lines a text recogniser read off a supplier's receipt (Thai
// wholesale and retail chains, fresh markets; Thai and English) into the
// supplier, invoice number, date, totals and purchased lines. Pure text
// work: no state, no storage, no requests; it raises nothing for any input.
// Lengths count code points, so a Thai vowel sign or tone mark is one.
#pragma once

#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace qv::ingredients {

struct ReceiptParsedItem {
  QString name;
  double price = 0;  // always positive
  double quantity = 1;
  std::optional<double> unitPrice;  // none only on discount lines
  std::optional<QString> unit;
  bool isDiscount = false;
  // The quantity times a unit price printed on the line is its line total.
  bool agreesWithUnitPrice = false;
  // A line of a quantity and a line total alone: its quantity printed with
  // two decimals (a weight), three digits that may be such a weight whose
  // point was lost, or another quantity.
  enum class Weighed { No, AsPrinted, PointLost, Bare };
  Weighed weighed = Weighed::No;
  // Other readings of the line's quantity and line total that a decimal
  // point lost by the recogniser allows ("4200" for 42.00; "225 kg 310.00
  // 69750" for 2.25 kg and 697.50), for the printed total to choose from;
  // once for each reading of the recogniser that gave it.
  QList<std::pair<double, double>> otherReadings;
  // The names the recogniser's other readings of the line gave, for the
  // matcher to try where the name as read fits no ingredient as well (not a
  // reading that the line beside gives too and that shares none of this
  // line's amounts: it is that line's).
  QStringList otherNames;
};

struct ReceiptParseResult {
  inline static const QString kFallbackMerchant = QStringLiteral("ผู้จำหน่ายวัตถุดิบ");
  QString merchant = kFallbackMerchant;
  std::optional<QString> invoiceNumber;
  std::optional<QDate> date;
  double total = 0;
  std::optional<double> subtotal;
  std::optional<double> discountTotal;
  QList<ReceiptParsedItem> items;
  QStringList rawLines;
};

// The keyword lists the pass tests lines against.
enum class ReceiptKeywords { Total, Subtotal, Payment, Footer, Header, Chain };
const QStringList& receiptKeywords(ReceiptKeywords list);

class ReceiptParserService {
 public:
  // Recogniser output is bounded before any expression sees it.
  static constexpr int kMaxLines = 400;
  static constexpr int kMaxLineCodePoints = 512;

  static ReceiptParserService& instance();

  // Builds and compiles the parser's and the matcher's patterns on a pool
  // thread, once a process (later calls return the same future). Compiling
  // them on first use costs the first parse 10-40 ms on the UI thread; a scan
  // starts this while the recogniser reads and waits for it before parsing.
  static QFuture<void> prepare();

  // `today` decides whether a two-digit year is a short Buddhist-era one.
  // `otherTexts` holds, for each line, the other texts the recogniser read
  // it as: a bought line takes their names as its other names and their
  // quantities and line totals as its other readings (the printed total
  // chooses among those).
  ReceiptParseResult parseReceiptLines(const QStringList& lines, QDate today = QDate::currentDate(),
                                       const QList<QStringList>& otherTexts = {}) const;

  // The steps, public for their tests.
  // The keyword form of the text holds that of one of the keywords.
  static bool matchesAnyKeyword(const QString& text, const QStringList& keywords);
  static bool isDividerLine(const QString& line);
  static std::optional<double> extractAmountFromLine(const QString& line);
  static QString extractMerchant(const QStringList& lines);
  static std::optional<QString> extractInvoiceNumber(const QStringList& lines);
  static std::optional<QDate> extractDate(const QStringList& lines, QDate today);
  static std::optional<ReceiptParsedItem> parseItemLine(const QString& line);
  static QString cleanItemName(const QString& text);
  static bool hasLetters(const QString& text);
  // Lower-cased with every space removed.
  static QString compactForm(const QString& text);
  // Without Thai vowel signs above and below the line, tone marks and the
  // other combining signs (sara am as sara aa): recognisers drop and confuse
  // them, so keywords are found with or without them.
  static QString withoutThaiMarks(const QString& text);
  // What keywords are matched on: the compact form without Thai marks.
  static QString keywordForm(const QString& text);
  static qsizetype codePoints(const QString& text);
};

}  // namespace qv::ingredients
