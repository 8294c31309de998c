#include "ingredients/receipt_parser.h"

#include "ingredients/receipt_matcher.h"

#include <QRegularExpression>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace qv::ingredients {

namespace {

// The lists as the pass tests them, word for word; matched by their compact
// forms (see matchesAnyKeyword).
const QStringList kParserTotalWords{
    "ยอดสุทธิ",      "ยอดสุทธิ์",     "ยอดรวมทั้งสิ้น",    "รวมทั้งสิ้น",        "รวมทั้งหมด",    "จำนวนเงินทั้งสิ้น", "จำนวนเงินสุทธิ",
    "ยอดชำระทั้งสิ้น", "ยอดเงินสุทธิ",  "รวมยอดสุทธิ",     "ยอดสุทธิที่ต้องชำระ", "ยอดต้องชำระ",  "ยอดที่ต้องชำระ",  "รวมชำระ",
    "ยอดชำระเงิน",  "ยอดชำระ",    "จำนวนเงินที่ชำระ", "grand total",    "grandtotal",  "total due",    "amount due",
    "balance due", "net amount", "net total",     "total amount",   "final total", "total bill",   "total"};
const QStringList kParserSubtotalWords{"ยอดรวม",    "รวมเงิน",    "รวมเป็นเงิน", "รวมเป็นเงินทั้งสิ้น", "จำนวนเงินรวม",
                                       "รวมรายการ", "ราคารวม",   "มูลค่ารวม",   "มูลค่าสินค้า",      "รวมยอด",
                                       "subtotal",  "sub total", "sub-total", "items total"};
const QStringList kParserPaymentWords{"เงินสด",      "cash",        "เงินทอน",  "change",    "ทอน",        "เงินทอนสุทธิ",
                                      "บัตรเครดิต",   "credit card", "credit",  "บัตรเดบิต",   "debit card", "debit",
                                      "qr payment", "qr code",     "thai qr", "promptpay", "พร้อมเพย์",    "โอนเงิน",
                                      "transfer",   "truemoney",   "paid",    "received",  "รับเงินมา"};
const QStringList kParserFooterWords{"ขอบคุณ",       "thank you",      "โปรดตรวจสอบ", "คะแนน",    "แต้ม",
                                     "points",      "แสตมป์",          "vat 7%",      "มูลค่ามีภาษี", "มูลค่ายกเว้นภาษี",
                                     "ภาษีมูลค่าเพิ่ม",  "service charge", "rounding",    "ปัดเศษ",    "จำนวนชิ้น",
                                     "จำนวนรายการ", "item count",     "items count"};
const QStringList kParserHeaderWords{"tax#",
                                     "tax id",
                                     "tax id:",
                                     "tax id :",
                                     "เลขประจำตัวผู้เสียภาษี",
                                     "vat code",
                                     "pos#",
                                     "pos no",
                                     "ใบเสร็จ",
                                     "ใบเสร็จรับเงิน",
                                     "ใบกำกับภาษี",
                                     "ใบกำกับภาษีอย่างย่อ",
                                     "อย่างย่อ",
                                     "tax invoice",
                                     "tax inv",
                                     "taxinv",
                                     "abb",
                                     "invoice",
                                     "cashier",
                                     "แคชเชียร์",
                                     "terminal",
                                     "เครื่อง",
                                     "date",
                                     "วันที่",
                                     "time",
                                     "เวลา",
                                     "ยินดีต้อนรับ",
                                     "welcome",
                                     "สมาชิก",
                                     "member",
                                     "vat included",
                                     "รายการ",
                                     "จำนวน",
                                     "ราคา",
                                     "หน่วย",
                                     "description",
                                     "qty",
                                     "price",
                                     "amount"};
// In order of preference.
const QStringList kParserChainNames{"Makro",
                                    "แม็คโคร",
                                    "สยามแม็คโคร",
                                    "CP Axtra",
                                    "ซีพี แอ็กซ์ตร้า",
                                    "Go Wholesale",
                                    "โก โฮลเซลล์",
                                    "GO WHOLESALE",
                                    "Lotus's",
                                    "Lotus",
                                    "โลตัส",
                                    "เอก-ชัย",
                                    "Big C",
                                    "บิ๊กซี",
                                    "บิ๊กซี ซูเปอร์เซ็นเตอร์",
                                    "Tops",
                                    "ท็อปส์",
                                    "Tops Supermarket",
                                    "Central Food Retail",
                                    "CJ More",
                                    "CJ Express",
                                    "ซีเจ",
                                    "CP Freshmart",
                                    "ซีพี เฟรชมาร์ท",
                                    "Betagro",
                                    "เบทาโกร",
                                    "Foodland",
                                    "ฟู้ดแลนด์",
                                    "Villa Market",
                                    "วิลล่า มาร์เก็ท",
                                    "7-Eleven",
                                    "เซเว่น",
                                    "CP ALL",
                                    "ซีพี ออลล์"};
const QStringList kParserDiscountWords{"ส่วนลด", "discount", "คูปอง", "promo"};

// A number as the pass reads one: finite, digits and an optional point.
std::optional<double> parserNumber(const QString& text) {
  static const QRegularExpression plain(QStringLiteral("^-?[0-9]*\\.?[0-9]+$|^-?[0-9]+\\.$"));
  const QString t = text.trimmed();
  if (!plain.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double d = t.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

bool parserPriceInRange(double v) { return std::fabs(v) > 0.01 && std::fabs(v) < 100000; }

bool parserValidName(const QString& name) {
  return ReceiptParserService::hasLetters(name) && ReceiptParserService::codePoints(name) >= 2;
}

// The first `max` code points of the text.
QString parserCut(const QString& text, int max) {
  if (text.size() <= max) return text;
  const QList<uint> ucs = text.toUcs4();
  if (ucs.size() <= max) return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), max);
}

QStringList parserCompactAll(const QStringList& keywords) {
  QStringList out;
  for (const QString& k : keywords) out << ReceiptParserService::keywordForm(k);
  return out;
}

// The keyword forms of a list: made once for the parser's own lists.
QStringList parserCompactList(const QStringList& keywords) {
  static const QList<std::pair<const QStringList*, QStringList>> own{
      {&kParserTotalWords, parserCompactAll(kParserTotalWords)},
      {&kParserSubtotalWords, parserCompactAll(kParserSubtotalWords)},
      {&kParserPaymentWords, parserCompactAll(kParserPaymentWords)},
      {&kParserFooterWords, parserCompactAll(kParserFooterWords)},
      {&kParserHeaderWords, parserCompactAll(kParserHeaderWords)},
      {&kParserChainNames, parserCompactAll(kParserChainNames)}};
  for (const auto& [list, compact] : own)
    if (list == &keywords) return compact;
  return parserCompactAll(keywords);
}

bool parserAnyHit(const QString& form, const QStringList& keywords) {
  for (const QString& c : parserCompactList(keywords))
    if (!c.isEmpty() && form.contains(c)) return true;
  return false;
}

// The lists of the pass, in the order it tests them.
enum ParserList { kTotal, kSubtotal, kPayment, kFooter, kHeader, kListCount };

// Which lists a line's keyword form holds a keyword of. A keyword found only
// inside a longer keyword of another list at the same place is the longer
// one's: "subtotal" holds "total" and "cashier" holds "cash", but "ยอดรวม
// Total" is a total and "Amount Paid" a payment.
std::array<bool, kListCount> parserListsHit(const QString& form) {
  static const std::array<const QStringList*, kListCount> lists{
      &kParserTotalWords, &kParserSubtotalWords, &kParserPaymentWords, &kParserFooterWords, &kParserHeaderWords};
  struct Hit {
    int list;
    qsizetype from, to;
  };
  QList<Hit> hits;
  for (int l = 0; l < kListCount; ++l)
    for (const QString& c : parserCompactList(*lists[l])) {
      if (c.isEmpty()) continue;
      for (qsizetype at = form.indexOf(c); at >= 0; at = form.indexOf(c, at + 1)) hits << Hit{l, at, at + c.size()};
    }
  std::array<bool, kListCount> out{};
  for (const Hit& h : hits) {
    if (out[h.list]) continue;
    bool inside = false;
    for (const Hit& g : hits)
      inside = inside || (g.list != h.list && g.from <= h.from && h.to <= g.to && g.to - g.from > h.to - h.from);
    if (!inside) out[h.list] = true;
  }
  return out;
}

// The fewest letters changed, added or dropped that make a keyword of a
// line's keyword form (any place in it).
int parserEditsToFind(const QString& keyword, const QString& form) {
  const qsizetype m = keyword.size();
  std::vector<int> prev(size_t(m + 1)), cur(size_t(m + 1));
  for (qsizetype j = 0; j <= m; ++j) prev[size_t(j)] = int(j);
  int best = prev[size_t(m)];
  for (const QChar t : form) {
    cur[0] = 0;
    for (qsizetype j = 1; j <= m; ++j)
      cur[size_t(j)] = std::min(
          {prev[size_t(j)] + 1, cur[size_t(j - 1)] + 1, prev[size_t(j - 1)] + (keyword.at(j - 1) == t ? 0 : 1)});
    best = std::min(best, cur[size_t(m)]);
    std::swap(prev, cur);
  }
  return best;
}

// A summary list whose keyword a misread line holds but for a letter or
// two (one in a keyword of six to eight, two in a longer one; shorter ones
// only as printed): "ยอดรวบทั้งสิ้น", "เงินไอน". The nearest wins; none when
// none is near.
std::optional<ParserList> parserNearSummary(const QString& form) {
  static const std::array<std::pair<ParserList, const QStringList*>, 3> lists{
      {{kTotal, &kParserTotalWords}, {kSubtotal, &kParserSubtotalWords}, {kPayment, &kParserPaymentWords}}};
  std::optional<ParserList> out;
  int nearest = 3;
  for (const auto& [list, words] : lists)
    for (const QString& c : parserCompactList(*words)) {
      const qsizetype length = ReceiptParserService::codePoints(c);
      const int allowed = length >= 9 ? 2 : length >= 6 ? 1 : 0;
      if (allowed == 0) continue;
      const int edits = parserEditsToFind(c, form);
      if (edits <= allowed && edits < nearest) nearest = edits, out = list;
    }
  return out;
}

}  // namespace

const QStringList& receiptKeywords(ReceiptKeywords list) {
  switch (list) {
    case ReceiptKeywords::Total: return kParserTotalWords;
    case ReceiptKeywords::Subtotal: return kParserSubtotalWords;
    case ReceiptKeywords::Payment: return kParserPaymentWords;
    case ReceiptKeywords::Footer: return kParserFooterWords;
    case ReceiptKeywords::Header: return kParserHeaderWords;
    case ReceiptKeywords::Chain: return kParserChainNames;
  }
  return kParserTotalWords;
}

ReceiptParserService& ReceiptParserService::instance() {
  static ReceiptParserService one;
  return one;
}

QFuture<void> ReceiptParserService::prepare() {
  // One line of each kind the parser and the matcher read, so that every
  // pattern on their paths is built and compiled.
  static const QFuture<void> done = QtConcurrent::run([] {
    const QStringList sample{QStringLiteral("บริษัท ตัวอย่าง จำกัด (สาขา 1)"),
                             QStringLiteral("เลขที่ INV-0001  วันที่ 01/02/2567 10:30"),
                             QStringLiteral("--------------------------------"),
                             QStringLiteral("1. Garlic กระเทียม (500g) 2 x 40.00 80.00"),
                             QStringLiteral("นมสด 2 ขวด @45.50 91.00"),
                             QStringLiteral("1 kg 80.00 80.00"),
                             QStringLiteral("ส่วนลด -10.00"),
                             QStringLiteral("ยอดรวม Total 1,102.50"),
                             QStringLiteral("เงินสด Cash 1,200.00")};
    const ReceiptParseResult r = instance().parseReceiptLines(sample, QDate(2024, 2, 1));
    const QList<QVariantMap> ingredients{
        {{QStringLiteral("id"), QStringLiteral("warm")}, {QStringLiteral("name"), QStringLiteral("กระเทียม")}}};
    IngredientMatcher::matchReceiptItems(ingredients, r.items);
  });
  return done;
}

qsizetype ReceiptParserService::codePoints(const QString& text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
    ++n;
  }
  return n;
}

QString ReceiptParserService::compactForm(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text.toLower())
    if (!c.isSpace()) out += c;
  return out;
}

QString ReceiptParserService::withoutThaiMarks(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Sara am is nikhahit and sara aa: keep the aa.
    if (u == 0x0E33) {
      out += QChar(0x0E32);
      continue;
    }
    if (u == 0x0E31 || (u >= 0x0E34 && u <= 0x0E3A) || (u >= 0x0E47 && u <= 0x0E4E)) continue;
    out += c;
  }
  return out;
}

QString ReceiptParserService::keywordForm(const QString& text) { return withoutThaiMarks(compactForm(text)); }

bool ReceiptParserService::matchesAnyKeyword(const QString& text, const QStringList& keywords) {
  return parserAnyHit(keywordForm(text), keywords);
}

bool ReceiptParserService::isDividerLine(const QString& line) {
  const QString t = line.trimmed();
  if (codePoints(t) < 6) return false;
  const QChar first = t.at(0);
  if (!QStringLiteral("-=_*.").contains(first)) return false;
  for (const QChar c : t)
    if (c != first && c != QLatin1Char(' ')) return false;
  return true;
}

std::optional<double> ReceiptParserService::extractAmountFromLine(const QString& line) {
  static const QRegularExpression number(QStringLiteral("[0-9,]+(?:\\.[0-9]{2})?"));
  QString t = line;
  t.replace(QStringLiteral("฿"), QStringLiteral(" "));
  t.replace(QLatin1Char('B'), QLatin1Char(' '));
  t.replace(QLatin1Char('b'), QLatin1Char(' '));
  QStringList found;
  for (auto it = number.globalMatch(t); it.hasNext();) found << it.next().captured(0).remove(QLatin1Char(','));
  for (qsizetype i = found.size() - 1; i >= 0; --i) {
    const auto v = parserNumber(found.at(i));
    if (v && *v > 0.01) return v;
  }
  return std::nullopt;
}

QString ReceiptParserService::extractMerchant(const QStringList& lines) {
  for (qsizetype i = 0; i < qMin<qsizetype>(6, lines.size()); ++i) {
    const QString lower = withoutThaiMarks(lines.at(i).toLower());
    for (const QString& chain : kParserChainNames) {
      if (!lower.contains(withoutThaiMarks(chain.toLower()))) continue;
      const qsizetype branch = lines.at(i).indexOf(QStringLiteral("สาขา"));
      if (branch >= 0) return chain + QLatin1Char(' ') + lines.at(i).mid(branch).trimmed();
      return chain;
    }
  }
  for (qsizetype i = 0; i < qMin<qsizetype>(3, lines.size()); ++i) {
    const QString& l = lines.at(i);
    const QString lower = l.toLower();
    if (isDividerLine(l) || lower.contains(QLatin1String("tax")) || lower.contains(QLatin1String("vat")) ||
        withoutThaiMarks(l).contains(withoutThaiMarks(QStringLiteral("ใบเสร็จ"))))
      continue;
    if (!l.trimmed().isEmpty()) return l.trimmed();
  }
  return ReceiptParseResult::kFallbackMerchant;
}

std::optional<QString> ReceiptParserService::extractInvoiceNumber(const QStringList& lines) {
  // Matched on the line without its Thai marks ("เลขที" is "เลขที่"); the
  // number itself holds none.
  static const QRegularExpression label(
      QStringLiteral(
          "(?:inv\\s*no|invoice\\s*no|tax\\s*inv\\s*(?:\\([^\\)]+\\))?|tax\\s*inv|abb|rcpt|receipt\\s*no|rec|") +
          withoutThaiMarks(QStringLiteral("เลขที่|บิลเลขที่")) +
          QStringLiteral("|doc\\s*no|inv)[:\\s#]*([A-Za-z0-9\\-\\/]{4,25})"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression refused(QStringLiteral("^(date|time|pos)"),
                                          QRegularExpression::CaseInsensitiveOption);
  for (const QString& l : lines) {
    const QRegularExpressionMatch m = label.match(withoutThaiMarks(l));
    if (!m.hasMatch()) continue;
    const QString number = m.captured(1).trimmed();
    if (number.isEmpty() || refused.match(number).hasMatch()) continue;
    return number;
  }
  return std::nullopt;
}

std::optional<QDate> ReceiptParserService::extractDate(const QStringList& lines, QDate today) {
  static const QRegularExpression date(
      QStringLiteral("([0-3]?[0-9])[\\/\\.\\-]([0-1]?[0-9])[\\/\\.\\-](20[2-3][0-9]|25[6-7][0-9]|[0-9]{2})"));
  for (const QString& l : lines) {
    const QRegularExpressionMatch m = date.match(l);
    if (!m.hasMatch()) continue;
    const int day = m.captured(1).toInt(), month = m.captured(2).toInt();
    int year = m.captured(3).toInt();
    const auto rolled = [&](int y) { return QDate(y, 1, 1).addMonths(month - 1).addDays(day - 1); };
    if (year > 2500) {
      year -= 543;
    } else if (year <= 99) {
      // A two-digit year more than a year ahead is a short Buddhist-era
      // year ("67" is 2567, that is 2024).
      if (today.isValid() && rolled(2000 + year) > today.addYears(1))
        year = 2500 + year - 543;
      else
        year += 2000;
    }
    return rolled(year);
  }
  return std::nullopt;
}

QString ReceiptParserService::cleanItemName(const QString& text) {
  static const QRegularExpression numbering(QStringLiteral("^[0-9]+[\\.\\-\\)\\s]+"));
  static const QRegularExpression multiplier(QStringLiteral("[@xX]\\s*[0-9]+(?:\\.[0-9]+)?"));
  QString t = text.trimmed();
  t.remove(numbering);
  t = t.trimmed();
  t.remove(multiplier);
  return t.trimmed();
}

bool ReceiptParserService::hasLetters(const QString& text) {
  static const QRegularExpression letters(QStringLiteral("[a-zA-Z\\x{0E00}-\\x{0E7F}]"));
  return letters.match(text).hasMatch();
}

namespace {

qsizetype parserDigitCount(const QString& text) {
  return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

bool parserSameMoney(double a, double b) { return std::fabs(a - b) < 0.005; }

// Whether a line holds an amount in baht and satang ("12.50").
bool parserHasMoney(const QString& line) {
  static const QRegularExpression money(QStringLiteral("[0-9]\\.[0-9]{2}(?![0-9])"));
  return money.match(line).hasMatch();
}

// An amount read as three or more digits with neither point nor comma: a
// receipt prints its amounts in baht and satang, so its point may be lost.
bool parserPointLost(const QString& amount) {
  static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]{3,}$"));
  return digitsOnly.match(amount).hasMatch();
}

// A bought line without the tax mark after its line total ("35.00 V",
// "(N)"), also where a poor print made Thai signs of it ("6.00ฯ4",
// "3500ฯง", "73.00 ว"): nothing else follows the line total. Only after an
// amount in baht and satang or one of three digits or more, and never a
// unit word ("500 kg"), a letter the recogniser makes of a digit ("150O")
// or the minus of a discount ("20.00-").
QString parserWithoutTaxMark(const QString& line) {
  static const QRegularExpression mark(
      QStringLiteral("^(?<head>.*\\S\\s+\\S*[0-9](?:\\.[0-9]{2}|[0-9]{2}))\\s*"
                     "(?<mark>\\x{0E2F}[0-9]?[^\\s0-9.,]{0,2}|\\(?[^\\s0-9.,()oOsS\\-]{1,2}\\)?)$"));
  static const QStringList units{"kg", "g", "l", "ml", "oz", "กก", "ใบ", "กำ"};
  const QRegularExpressionMatch m = mark.match(line);
  if (!m.hasMatch() || units.contains(m.captured("mark").toLower())) return line;
  return m.captured("head");
}

// A summary line whose last number is such an amount.
bool parserAmountPointLost(const QString& line) {
  static const QRegularExpression lastNumber(QStringLiteral("([0-9][0-9.,]*)[^0-9]*$"));
  const QRegularExpressionMatch m = lastNumber.match(line);
  return m.hasMatch() && parserPointLost(m.captured(1));
}

// A bought line whose quantity, unit price and line total disagree, where
// the recogniser's usual slips explain it: a decimal point lost from any of
// the three amounts ("4600" for 46.00, "125" for 1.25, "32000" for 320.00;
// a dense line loses several at once), the line total's leading "1" lost
// ("102.50" for 1,102.50), or the quantity run into a misread unit ("160"
// for "1 kg"). Put right only when the repaired line agrees to the satang,
// with as few amounts changed as can do it; with the unit price as read
// tried first.
void parserRepairByArithmetic(ReceiptParsedItem& item, const QString& qtyText, const QString& unitPriceText,
                              const QString& priceText) {
  if (!item.unitPrice || *item.unitPrice <= 0 || item.isDiscount) return;
  const double up = *item.unitPrice;
  if (parserSameMoney(item.quantity * up, item.price)) return;
  static const QRegularExpression pointless(QStringLiteral("^[0-9]{3,}$"));
  const QString digits = QString(priceText).remove(QLatin1Char(','));
  QList<double> totals{item.price};
  if (!digits.contains(QLatin1Char('.'))) totals << item.price / 100;
  if (const auto withOne = parserNumber(QLatin1Char('1') + digits)) totals << *withOne;
  // A weight printed with two decimals whose point was lost ("125" for
  // 1.25, "050" for 0.50).
  QList<double> quantities{item.quantity};
  if (pointless.match(qtyText).hasMatch()) quantities << qtyText.toDouble() / 100;
  QList<double> unitPrices{up};
  const QString upDigits = QString(unitPriceText).remove(QLatin1Char(','));
  if (pointless.match(upDigits).hasMatch()) unitPrices << up / 100;
  // A receipt prints its unit prices and totals in baht and satang: the
  // readings that leave fewer of them without their point come first, then
  // those that change fewer amounts.
  struct Reading {
    double unitPrice, quantity, total;
    int pointless, changes;
  };
  QList<Reading> readings;
  for (const double u : unitPrices)
    for (const double q : quantities)
      for (const double total : totals) {
        const int changes = int(u != up) + int(q != item.quantity) + int(total != item.price);
        if (changes == 0) continue;
        const int pointless = int(u == up && unitPrices.size() > 1) + int(total == item.price && totals.size() > 2);
        readings << Reading{u, q, total, pointless, changes};
      }
  std::stable_sort(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) {
    return std::pair{a.pointless, a.changes} < std::pair{b.pointless, b.changes};
  });
  for (const Reading& r : readings)
    if (parserPriceInRange(r.total) && parserSameMoney(r.quantity * r.unitPrice, r.total)) {
      item.quantity = r.quantity;
      item.unitPrice = r.unitPrice;
      item.price = r.total;
      return;
    }
  // A digit of the line total lost too ("2000" for 210.00, a thin "1"
  // dropped with the point): the quantity times the unit price, when the
  // total as read is that amount with one digit left out, and only one
  // reading of the quantity and unit price gives such an amount. A total
  // read with its point is left for the printed total to confirm: a
  // misread quantity or unit price ("21 36.00 76.00" for 2 x 38.00) can
  // give such an amount as well.
  const QString readDigits = QString(digits).remove(QLatin1Char('.'));
  if (readDigits.size() >= 3) {
    std::optional<std::pair<double, double>> found;
    int fits = 0;
    for (const double u : unitPrices)
      for (const double q : quantities) {
        const double total = std::round(q * u * 100) / 100;
        const QString satang = QString::number(qint64(std::llround(total * 100)));
        if (!parserPriceInRange(total) || satang.size() != readDigits.size() + 1) continue;
        bool oneLeftOut = false;
        for (qsizetype i = 0; i < satang.size() && !oneLeftOut; ++i)
          oneLeftOut = QString(satang).remove(i, 1) == readDigits;
        if (!oneLeftOut) continue;
        ++fits;
        if (!found) found = std::pair{u, q};
      }
    if (fits == 1) {
      const double total = std::round(found->first * found->second * 100) / 100;
      if (digits.contains(QLatin1Char('.'))) {
        item.otherReadings << std::pair{found->second, total};
      } else {
        item.unitPrice = found->first;
        item.quantity = found->second;
        item.price = total;
        return;
      }
    }
  }
  // The quantity: the line total over the unit price, when the quantity as
  // read begins with it and it is a quantity a receipt prints.
  const double q = item.price / up;
  const double thousandths = std::round(q * 1000);
  if (q <= 0 || std::fabs(q * 1000 - thousandths) > 1e-6 ||
      !parserSameMoney(std::round(thousandths) / 1000 * up, item.price))
    return;
  const QString asText =
      QString::number(thousandths / 1000, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
  if (qtyText.length() > asText.length() && qtyText.startsWith(asText)) item.quantity = thousandths / 1000;
}

// The fewest lines changed to one of their other readings (quantity times
// unit price where they disagree, a lost decimal point put back) that make
// the items add up to a printed amount, tried in order; applied only when
// one set of that many changes alone does it. Failing that, every amount
// whose point was lost read with it, when that alone adds up (a face whose
// points the recogniser loses throughout).
struct ParserFitTarget {
  double amount;
  // Printed as the first reading gave it (or with its lost point); else an
  // amount only other readings of the total's line give, a guess itself:
  // more than one line changes to meet it only to readings that two of the
  // recogniser's readings gave, as two guesses that agree by chance are
  // no confirmation.
  bool asRead;
};

std::optional<double> parserFitToPrinted(QList<ReceiptParsedItem>& items, const QList<ParserFitTarget>& targets) {
  // More lines than this are changed only to readings that two of the
  // recogniser's readings gave: the more lines may change, the more sets of
  // single misreadings add up by chance.
  constexpr int kMaxChanges = 3, kMaxSupportedChanges = 4;
  struct Option {
    double quantity, price;
    int readings = 1;
  };
  QList<QList<Option>> options(items.size());
  QList<qsizetype> changeable;
  double sum = 0;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const ReceiptParsedItem& item = items.at(i);
    sum += item.isDiscount ? -item.price : item.price;
    if (item.isDiscount) continue;
    if (item.unitPrice) {
      const double arithmetic = std::round(item.quantity * *item.unitPrice * 100) / 100;
      if (!parserSameMoney(arithmetic, item.price)) options[i] << Option{item.quantity, arithmetic};
    }
    // One reading a line total: the first of those that give it, with the
    // number that do.
    for (const std::pair<double, double>& reading : item.otherReadings) {
      const double p = reading.second;
      const auto same = std::find_if(options[i].begin(), options[i].end(),
                                     [p](const Option& o) { return parserSameMoney(o.price, p); });
      if (same == options[i].end())
        options[i] << Option{reading.first, p};
      else
        ++same->readings;
    }
    if (!options.at(i).isEmpty()) changeable << i;
  }
  const auto apply = [&](qsizetype i, const Option& o) {
    ReceiptParsedItem& item = items[i];
    item.quantity = o.quantity;
    item.price = o.price;
    // A unit price the new reading disagrees with was taken from the old one.
    if (item.unitPrice && !parserSameMoney(*item.unitPrice * o.quantity, o.price))
      item.unitPrice = o.price / o.quantity;
    item.otherReadings.clear();
  };
  for (const ParserFitTarget& target : targets) {
    const double printed = target.amount;
    const bool asRead = target.asRead;
    if (parserSameMoney(sum, printed)) return printed;
    const qsizetype n = changeable.size();
    bool ambiguous = false;
    for (int changes = 1; changes <= std::min<qsizetype>(kMaxSupportedChanges, n) && !ambiguous; ++changes) {
      const int fewestReadings = changes > (asRead ? kMaxChanges : 1) ? 2 : 1;
      QList<std::pair<qsizetype, qsizetype>> found, tried;
      int fits = 0;
      // Each set of `changes` lines, each with each of its readings.
      const std::function<void(qsizetype, double)> walk = [&](qsizetype from, double total) {
        if (fits > 1) return;
        if (tried.size() == changes) {
          if (parserSameMoney(total, printed) && ++fits == 1) found = tried;
          return;
        }
        for (qsizetype k = from; k < n; ++k) {
          const qsizetype i = changeable.at(k);
          for (qsizetype o = 0; o < options.at(i).size(); ++o) {
            if (options.at(i).at(o).readings < fewestReadings) continue;
            tried << std::pair{i, o};
            walk(k + 1, total - items.at(i).price + options.at(i).at(o).price);
            tried.removeLast();
          }
        }
      };
      walk(0, sum);
      if (fits == 1) {
        for (const auto& [i, o] : found) apply(i, options.at(i).at(o));
        return printed;
      }
      ambiguous = fits > 1;
    }
    if (ambiguous) continue;
    double allFound = sum;
    QList<std::pair<qsizetype, Option>> all;
    for (const qsizetype i : changeable) {
      const ReceiptParsedItem& item = items.at(i);
      std::optional<Option> pick;
      for (const auto& [q, p] : item.otherReadings)
        if (parserSameMoney(p * 100, item.price) &&
            (!pick || (item.unitPrice && parserSameMoney(q * *item.unitPrice, p))))
          pick = Option{q, p};
      if (!pick) continue;
      all << std::pair{i, *pick};
      allFound += pick->price - item.price;
    }
    if (all.size() > 3 && parserSameMoney(allFound, printed)) {
      for (const auto& [i, o] : all) apply(i, o);
      return printed;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ReceiptParsedItem> ReceiptParserService::parseItemLine(const QString& line) {
  static const QRegularExpression groups(QStringLiteral("\\([0-9]+\\)"));
  static const QRegularExpression formA(
      QStringLiteral("^(?<name>.+?)\\s+(?<qty>[0-9]+(?:\\.[0-9]+)?)\\s*(?<unit>kg|g|กก\\.|กรัม|ขวด|แพ็ค|ถุง|แผง|ลัง|ชิ้น)?"
                     "\\s*[@xX]?\\s*(?<unitPrice>[0-9,]+(?:\\.[0-9]{2})?)?\\s+(?<price>-?[0-9,]+(?:\\.[0-9]{2})?)$"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression formB(QStringLiteral(
      "^(?:(?<qty>[0-9]{1,3}(?:\\.[0-9]+)?)(?:[\\s\\.\\*xX]+|\\s*[%×]\\s*(?=[^\\s0-9])))?(?<name>.+?)\\s+(?<price>-?[0-9,]+(?:\\.[0-9]{2})?)"
      "\\s*(?:[NVTnvt฿B]|\\(V\\)|\\(N\\))?$"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));

  QString t = line.trimmed();
  if (t.isEmpty()) return std::nullopt;
  t.remove(groups);
  // The tax mark goes before Thai is parted from numbers ("6.00ฯ4") and
  // again once misread digits are put right ("3O.00 V").
  t = parserWithoutTaxMark(t.trimmed());
  // A leading quantity whose "x" was read as Thai signs that begin no word
  // (a vowel after or above a consonant, a tone mark: "3ะน้ำปลา", "2ิะ
  // กะปิ"): the quantity and its "x".
  static const QRegularExpression leadingTimes(QStringLiteral(
      "^([0-9]{1,3})\\s*[\\x{0E30}-\\x{0E3A}\\x{0E47}-\\x{0E4E}]+\\s*(?=[\\x{0E01}-\\x{0E2E}\\x{0E40}-\\x{0E44}])"));
  t.replace(leadingTimes, QStringLiteral("\\1 x "));
  // A leading quantity of one digit read as the letter it looks like, before
  // its "x" and a Thai name ("Sx ผักชี", "lx ขิง"): a 5 or a 1.
  static const QRegularExpression letterTimes(
      QStringLiteral("^([SsIl|])\\s*[xX×]\\s*(?=[\\x{0E01}-\\x{0E2E}\\x{0E40}-\\x{0E44}])"));
  if (const QRegularExpressionMatch m = letterTimes.match(t); m.hasMatch()) {
    const bool five = m.captured(1).toLower() == QLatin1String("s");
    t.replace(0, m.capturedLength(0), five ? QStringLiteral("5 x ") : QStringLiteral("1 x "));
  }
  // A name and a number the recogniser ran together ("ปลากะพง180",
  // "2แผง130.00"): Thai is never written against a number on a receipt line.
  static const QRegularExpression thaiThenDigit(QStringLiteral("(?<=[\\x{0E01}-\\x{0E4E}])(?=[0-9])"));
  static const QRegularExpression digitThenThai(
      QStringLiteral("(?<=[0-9])(?=[\\x{0E01}-\\x{0E2E}\\x{0E40}-\\x{0E44}])"));
  // A word of letters and digits joined by a hyphen is a code (a misread
  // "TP-1187" as "16-ท187"), never a name run into an amount.
  static const QRegularExpression word(QStringLiteral("\\S+"));
  static const QRegularExpression code(QStringLiteral("[0-9A-Za-z\\x{0E01}-\\x{0E2E}]-[0-9A-Za-z\\x{0E01}-\\x{0E2E}]"));
  QString parted;
  qsizetype at = 0;
  for (QRegularExpressionMatchIterator it = word.globalMatch(t); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString w = m.captured(0);
    if (!code.match(w).hasMatch()) {
      w.replace(thaiThenDigit, QStringLiteral(" "));
      w.replace(digitThenThai, QStringLiteral(" "));
    }
    parted += t.mid(at, m.capturedStart(0) - at) + w;
    at = m.capturedEnd(0);
  }
  t = parted + t.mid(at);
  t = t.trimmed();
  // A number with one digit read as the letter it looks like ("671s0",
  // "11S", "2O0.00"): a 5 or a 0. Only in a word that begins with a digit
  // and holds two more, so that no name or unit is touched.
  static const QRegularExpression letterInNumber(
      QStringLiteral("(?<![^\\s])([0-9][0-9.,]*)([sSoO])([0-9.,]*)(?![^\\s])"));
  for (QRegularExpressionMatchIterator it = letterInNumber.globalMatch(t); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (parserDigitCount(m.captured(1) + m.captured(3)) < 2) continue;
    const QChar letter = m.captured(2).at(0).toLower();
    t.replace(m.capturedStart(2), 1, letter == QLatin1Char('s') ? QLatin1Char('5') : QLatin1Char('0'));
  }
  // A 5 read as a dollar sign, which no baht receipt prints ("$30.00",
  // "1$0.00"), in a word of digits otherwise.
  static const QRegularExpression dollarInNumber(QStringLiteral("(?<![^\\s])([0-9.,]*)\\$([0-9.,]*)(?![^\\s])"));
  for (QRegularExpressionMatchIterator it = dollarInNumber.globalMatch(t); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (parserDigitCount(m.captured(1) + m.captured(2)) >= 2)
      t.replace(m.capturedStart(0) + m.captured(1).size(), 1, QLatin1Char('5'));
  }
  t = parserWithoutTaxMark(t);

  // A line with no amount in baht and satang whose last number is split
  // before its last two digits ("หอยแมลงภู่ 2 140 00"): the point read as a
  // space, the line total is 140.00.
  static const QRegularExpression splitLast(
      QStringLiteral("^(?<head>.*[^0-9,\\.\\s].*\\s[0-9,]*[0-9])\\s(?<satang>[0-9]{2})$"));
  if (!parserHasMoney(t))
    if (const QRegularExpressionMatch m = splitLast.match(t); m.hasMatch())
      return parseItemLine(m.captured("head") + QLatin1Char('.') + m.captured("satang"));
  // So too after a weight with two decimals and nothing else between the
  // name and the line total ("ปลาทู 1.25 187 50"): a scale's line has no
  // unit price for the split to be one.
  static const QRegularExpression weighedSplit(
      QStringLiteral("^(?<head>[^0-9]*[^0-9\\s]\\s+[0-9]+\\.[0-9]{2}\\s+[0-9][0-9,]*)\\s(?<satang>[0-9]{2})$"));
  if (const QRegularExpressionMatch m = weighedSplit.match(t); m.hasMatch())
    return parseItemLine(m.captured("head") + QLatin1Char('.') + m.captured("satang"));

  // The "x" between a quantity and its unit price read as another mark
  // ("5% 11.00 55.00"): a multiplication when the three agree.
  static const QRegularExpression oddTimes(
      QStringLiteral("^(?<head>.*\\s(?<qty>[0-9]+(?:\\.[0-9]+)?))\\s*[%*×]\\s*(?<tail>(?<unitPrice>[0-9,]+\\.[0-9]{2})"
                     "\\s+(?<price>[0-9,]+\\.[0-9]{2}))$"));
  if (const QRegularExpressionMatch m = oddTimes.match(t); m.hasMatch()) {
    const auto q = parserNumber(m.captured("qty"));
    const auto up = parserNumber(m.captured("unitPrice").remove(QLatin1Char(',')));
    const auto total = parserNumber(m.captured("price").remove(QLatin1Char(',')));
    if (q && up && total && parserSameMoney(*q * *up, *total))
      return parseItemLine(m.captured("head") + QStringLiteral(" x ") + m.captured("tail"));
  }

  // The line total's decimal point read as a space ("3 x 18.00 54 00"): the
  // line as 54.00 when its unit price times its quantity says so.
  static const QRegularExpression splitTotal(
      QStringLiteral("^(?<head>.*\\s(?<unitPrice>[0-9,]+\\.[0-9]{2})\\s+)(?<baht>[0-9,]+)\\s(?<satang>[0-9]{2})$"));
  if (const QRegularExpressionMatch m = splitTotal.match(t); m.hasMatch()) {
    const auto joined =
        parseItemLine(m.captured("head") + m.captured("baht") + QLatin1Char('.') + m.captured("satang"));
    const auto up = parserNumber(m.captured("unitPrice").remove(QLatin1Char(',')));
    if (joined && up && joined->unitPrice && parserSameMoney(*joined->unitPrice, *up) &&
        parserSameMoney(joined->quantity * *up, joined->price))
      return joined;
  }

  // A short number after a bought line whose quantity, unit price and line
  // total agree ("3 kg 55.00 165.00 70"): a mark beyond the line total (the
  // paper's edge, a stamp), as nothing follows the line total.
  static const QRegularExpression strayAfter(
      QStringLiteral("^(?<head>.*\\s[0-9,]+\\.[0-9]{2}\\s+[0-9,]+\\.[0-9]{2})\\s+[0-9]{1,2}$"));
  if (const QRegularExpressionMatch m = strayAfter.match(t); m.hasMatch())
    if (auto head = parseItemLine(m.captured("head")); head && head->agreesWithUnitPrice) return head;

  // A unit the recogniser made a word of no unit ("2.45เ9", "3 qv"; Thai
  // is parted from digits above), or one the parser does not know ("3
  // แท่ง", "2 กล่อง"), where the quantity before it times the unit price
  // after it is the line total to the satang. A word of letters alone stays
  // the printed unit (for the review to confirm); one of digits or signs too
  // is none.
  static const QRegularExpression oddUnit(
      QStringLiteral("^(?<name>.*[^0-9\\s].*?)\\s+(?<qty>[0-9]+(?:\\.[0-9]+)?)\\s*"
                     "(?<word>[\\x{0E01}-\\x{0E4E}]{4,8}|[^\\s0-9.,@xX](?:\\s?\\S){0,2})\\s+"
                     "(?<unitPrice>[0-9,]+\\.[0-9]{2})\\s+(?<price>[0-9,]+\\.[0-9]{2})$"));
  static const QRegularExpression knownUnit(QStringLiteral("^(?:kg|g|กก\\.|กรัม|ขวด|แพ็ค|ถุง|แผง|ลัง|ชิ้น)$"),
                                            QRegularExpression::CaseInsensitiveOption);
  if (const QRegularExpressionMatch m = oddUnit.match(t);
      m.hasMatch() && !knownUnit.match(m.captured("word")).hasMatch()) {
    const auto q = parserNumber(m.captured("qty"));
    const auto up = parserNumber(m.captured("unitPrice").remove(QLatin1Char(',')));
    const auto total = parserNumber(m.captured("price").remove(QLatin1Char(',')));
    if (q && up && total && *q > 0 && parserSameMoney(*q * *up, *total))
      if (auto item = parseItemLine(m.captured("name") + QLatin1Char(' ') + m.captured("qty") + QStringLiteral(" x ") +
                                    m.captured("unitPrice") + QLatin1Char(' ') + m.captured("price"))) {
        static const QRegularExpression letters(QStringLiteral(
            "^[A-Za-z\\x{0E01}-\\x{0E2E}\\x{0E30}-\\x{0E3A}\\x{0E40}-\\x{0E45}\\x{0E47}-\\x{0E4E}]+\\.?$"));
        if (letters.match(m.captured("word")).hasMatch()) item->unit = m.captured("word");
        return item;
      }
  }

  for (const QRegularExpression* form : {&formA, &formB}) {
    const QRegularExpressionMatch m = form->match(t);
    if (!m.hasMatch()) continue;
    const auto price = parserNumber(m.captured("price").remove(QLatin1Char(',')));
    const QString name = cleanItemName(m.captured("name"));
    if (!price || !parserPriceInRange(*price) || !parserValidName(name)) continue;
    const QString qtyText = m.captured("qty");
    const double q = qtyText.isEmpty() ? 1 : parserNumber(qtyText).value_or(1);
    ReceiptParsedItem item;
    item.name = name;
    item.price = std::fabs(*price);
    item.quantity = q > 0 ? q : 1;
    item.isDiscount = *price < 0;
    const double perUnit = q > 0 ? item.price / q : item.price;
    if (form == &formA) {
      const QString up = m.captured("unitPrice");
      const auto given = up.isEmpty() ? std::nullopt : parserNumber(QString(up).remove(QLatin1Char(',')));
      item.unitPrice = given.value_or(perUnit);
      const QString unit = m.captured("unit").trimmed();
      if (!unit.isEmpty()) item.unit = unit;
      static const QRegularExpression satang(QStringLiteral("^[0-9]+\\.[0-9]{2}$"));
      const bool twoDecimals = satang.match(qtyText).hasMatch();
      // Three digits that, as a count, would cost less than a baht each.
      const bool pointLostWeight = qtyText.size() == 3 && parserPointLost(qtyText) && item.price < q;
      using Weighed = ReceiptParsedItem::Weighed;
      item.weighed = !unit.isEmpty() || !up.isEmpty() ? Weighed::No
                     : twoDecimals                    ? Weighed::AsPrinted
                     : pointLostWeight                ? Weighed::PointLost
                                                      : Weighed::Bare;
      // Two equal amounts in baht and satang with neither unit nor unit price
      // between them ("กระเทียม 1 ๆ 80.00 80.00", where the recogniser lost the
      // "kg") are one unit at that price, not that many units at ฿1.
      if (unit.isEmpty() && up.isEmpty() && twoDecimals && q == item.price) {
        item.quantity = 1;
        item.unitPrice = item.price;
      }
      if (given) {
        parserRepairByArithmetic(item, qtyText, up, m.captured("price"));
        item.agreesWithUnitPrice = parserSameMoney(item.quantity * *item.unitPrice, item.price);
      }
    } else {
      item.unitPrice = perUnit;
    }
    const QString priceText = m.captured("price");
    if (parserPointLost(priceText) && parserSameMoney(item.price, *price)) {
      // Both points of a weight and its line total lost agree with
      // themselves ("2.25 kg 310.00 697.50" as 225 and 69750).
      if (parserPointLost(qtyText) && item.quantity == q) item.otherReadings << std::pair{q / 100, item.price / 100};
      item.otherReadings << std::pair{item.quantity, item.price / 100};
    }
    return item;
  }

  QStringList tokens = t.split(blanks, Qt::SkipEmptyParts);
  if (tokens.size() < 2) return std::nullopt;
  QString last = tokens.last();
  for (const QChar c : QStringLiteral("NVTnvt฿Bb()")) last.remove(c);
  last.remove(QLatin1Char(','));
  std::optional<double> price = parserNumber(last.trimmed());
  qsizetype priceAt = tokens.size() - 1;
  if (!price && tokens.size() >= 3) {
    priceAt = tokens.size() - 2;
    price = parserNumber(QString(tokens.at(priceAt)).remove(QLatin1Char(',')));
  }
  if (!price || !parserPriceInRange(*price)) return std::nullopt;
  QStringList nameTokens = tokens.mid(0, priceAt);
  double q = 1;
  if (!nameTokens.isEmpty()) {
    // Only trailing points go: "2." is 2 and "1.5" stays 1.5.
    QString first = nameTokens.first();
    while (first.endsWith(QLatin1Char('.'))) first.chop(1);
    const auto n = parserNumber(first);
    if (n && *n > 0 && *n < 500) {
      q = *n;
      nameTokens.removeFirst();
    }
  }
  const QString name = cleanItemName(nameTokens.join(QLatin1Char(' ')).trimmed());
  if (!parserValidName(name)) return std::nullopt;
  ReceiptParsedItem item;
  item.name = name;
  item.price = std::fabs(*price);
  item.quantity = q;
  item.unitPrice = item.price / q;
  item.isDiscount = *price < 0;
  if (parserPointLost(tokens.at(priceAt))) item.otherReadings << std::pair{q, item.price / 100};
  return item;
}

ReceiptParseResult ReceiptParserService::parseReceiptLines(const QStringList& input, QDate today,
                                                           const QList<QStringList>& otherTexts) const {
  ReceiptParseResult out;
  if (input.isEmpty()) return out;
  QStringList raw;
  for (qsizetype i = 0; i < qMin<qsizetype>(kMaxLines, input.size()); ++i)
    raw << parserCut(input.at(i), kMaxLineCodePoints);
  out.rawLines = raw;
  QStringList lines;
  QList<QStringList> others;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw.at(i).trimmed().isEmpty()) continue;
    lines << raw.at(i).trimmed();
    QStringList texts;
    for (const QString& t : otherTexts.value(i).mid(0, 8)) texts << parserCut(t, kMaxLineCodePoints).trimmed();
    others << texts;
  }

  out.merchant = extractMerchant(lines);
  out.invoiceNumber = extractInvoiceNumber(lines);
  out.date = extractDate(lines, today);
  std::optional<double> total;
  bool totalPointLost = false, subtotalPointLost = false;
  // The amounts the total's and the subtotal's lines give in their other
  // readings (one whose point was lost with it), each with the number of
  // readings that give it.
  struct OtherAmount {
    double amount;
    int readings;
    bool ofTotal;
  };
  QList<OtherAmount> otherTotals;
  const auto otherAmounts = [&](qsizetype line, double read, bool ofTotal) {
    for (const QString& text : others.at(line)) {
      const auto other = extractAmountFromLine(text);
      if (!other) continue;
      const double amount = parserAmountPointLost(text) ? *other / 100 : *other;
      if (parserSameMoney(amount, read)) continue;
      const auto same = std::find_if(otherTotals.begin(), otherTotals.end(), [&](const OtherAmount& t) {
        return t.ofTotal == ofTotal && parserSameMoney(t.amount, amount);
      });
      if (same == otherTotals.end())
        otherTotals << OtherAmount{amount, 1, ofTotal};
      else
        ++same->readings;
    }
  };
  bool summary = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& l = lines.at(i);
    const QString k = keywordForm(l);
    const QString w = withoutThaiMarks(l.toLower());
    if (isDividerLine(l)) continue;
    auto hit = parserListsHit(k);
    // Once items are read, a line with an amount that holds a summary
    // keyword but for a misread letter is that summary line.
    if (!out.items.isEmpty() && std::none_of(hit.begin(), hit.end(), [](bool b) { return b; }) &&
        extractAmountFromLine(l))
      if (const auto near = parserNearSummary(k)) hit[*near] = true;
    if (hit[kTotal]) {
      const auto a = extractAmountFromLine(l);
      if (a && *a > 0 && !total) {
        total = a, totalPointLost = parserAmountPointLost(l);
        otherAmounts(i, *a, true);
      }
      summary = true;
      continue;
    }
    if (hit[kSubtotal]) {
      const auto a = extractAmountFromLine(l);
      if (a && *a > 0 && !out.subtotal) {
        out.subtotal = a, subtotalPointLost = parserAmountPointLost(l);
        otherAmounts(i, *a, false);
      }
      summary = true;
      continue;
    }
    if (hit[kPayment]) {
      // Before any item, a payment word without an amount in baht and satang
      // is the receipt's title ("บิลเงินสด", a cash bill, perhaps with its
      // number), not a payment: the items follow.
      if (out.items.isEmpty() && !summary && !parserHasMoney(l)) continue;
      summary = true;
      continue;
    }
    if ((summary || !out.items.isEmpty()) && hit[kFooter]) continue;
    if (summary) continue;
    bool discount = false;
    for (const QString& d : kParserDiscountWords) discount = discount || w.contains(withoutThaiMarks(d));
    if (discount) {
      const auto a = extractAmountFromLine(l);
      if (a && *a > 0) {
        ReceiptParsedItem item;
        item.name = cleanItemName(l);
        item.price = *a;
        item.quantity = 1;
        item.isDiscount = true;
        out.items << item;
        out.discountTotal = out.discountTotal.value_or(0) + *a;
        continue;
      }
    }
    if (i < 3 && (parserAnyHit(k, kParserChainNames) || l.contains(out.merchant) || out.merchant.contains(l))) continue;
    if (hit[kHeader]) continue;
    if (out.invoiceNumber && l.contains(*out.invoiceNumber)) continue;
    auto item = parseItemLine(l);
    if (!item) continue;
    const auto nameHit = parserListsHit(keywordForm(item->name));
    if (nameHit[kHeader]) continue;
    if (nameHit[kTotal] || nameHit[kSubtotal] || nameHit[kPayment]) {
      if (!total) total = item->price;
      summary = true;
      continue;
    }
    std::optional<ReceiptParsedItem> agreeing;
    bool agreeingDiffer = false;
    // Three digits that as a count would cost under a baht each, which
    // another reading of the line writes with the point of a weight ("235"
    // beside "2.35"): the point was lost from this reading, not made up by
    // that one.
    if (item->weighed == ReceiptParsedItem::Weighed::PointLost) {
      const QRegularExpression shown(QStringLiteral("(?<![0-9.,])") +
                                     QRegularExpression::escape(QString::number(item->quantity / 100, 'f', 2)) +
                                     QStringLiteral("(?![0-9])"));
      if (std::any_of(others.at(i).begin(), others.at(i).end(),
                      [&](const QString& text) { return shown.match(text).hasMatch(); })) {
        item->quantity /= 100;
        item->unitPrice = item->price / item->quantity;
        item->weighed = ReceiptParsedItem::Weighed::AsPrinted;
      }
    }
    // The amounts a reading of the line gives: its line total, its unit
    // price, and those with a lost point put back.
    const auto amountsOf = [](const ReceiptParsedItem& read) {
      QList<double> amounts{read.price};
      if (read.unitPrice) amounts << *read.unitPrice;
      for (const auto& [q, p] : read.otherReadings) amounts << p;
      return amounts;
    };
    const QList<double> ownAmounts = amountsOf(*item);
    for (const QString& text : others.at(i)) {
      const auto other = parseItemLine(text);
      if (!other || other->isDiscount != item->isDiscount) continue;
      const auto otherHit = parserListsHit(keywordForm(other->name));
      if (std::any_of(otherHit.begin(), otherHit.end(), [](bool b) { return b; })) continue;
      // As read, or with the points of its weight and line total put back.
      if (other->agreesWithUnitPrice) {
        QList<std::pair<double, double>> agreed{{other->quantity, other->price}};
        for (const auto& [q, p] : other->otherReadings)
          if (parserSameMoney(q * *other->unitPrice, p)) agreed << std::pair{q, p};
        for (const auto& [q, p] : agreed) {
          if (!parserSameMoney(p, item->price)) continue;
          agreeingDiffer = agreeingDiffer || (agreeing && agreeing->quantity != q);
          if (!agreeing) agreeing = *other, agreeing->quantity = q, agreeing->price = p;
        }
      }
      // Not the name of a reading that the line beside gives too and that
      // shares none of this line's amounts: it is of the line beside (a
      // line box standing on two), and its name would match this line to
      // that line's ingredient.
      const QList<double> amounts = amountsOf(*other);
      const bool sharesAmount = std::any_of(amounts.begin(), amounts.end(), [&](double a) {
        return std::any_of(ownAmounts.begin(), ownAmounts.end(), [a](double b) { return parserSameMoney(a, b); });
      });
      const auto besideGives = [&](qsizetype j) {
        return j >= 0 && j < lines.size() && j != i && (lines.at(j) == text || others.at(j).contains(text));
      };
      const bool ofLineBeside = !sharesAmount && (besideGives(i - 1) || besideGives(i + 1));
      if (!ofLineBeside && other->name != item->name && !item->otherNames.contains(other->name))
        item->otherNames << other->name;
      // Its own reading and, where it lost a decimal point, those with the
      // point put back.
      QList<std::pair<double, double>> readings{{other->quantity, other->price}};
      readings << other->otherReadings;
      for (const std::pair<double, double>& reading : readings)
        if (!parserSameMoney(reading.second, item->price)) item->otherReadings << reading;
    }
    // A line read without a unit price of its own ("มะพร้าวขูด 250 hg 70.00
    // 175.00", where the unit was misread and the unit price taken for the
    // quantity) takes the quantity and unit price of the other readings
    // whose quantity times their unit price is the same line total, when
    // they agree.
    if (!item->agreesWithUnitPrice && agreeing && !agreeingDiffer) {
      item->quantity = agreeing->quantity;
      item->unitPrice = agreeing->unitPrice;
      if (agreeing->unit) item->unit = agreeing->unit;
      item->agreesWithUnitPrice = true;
    }
    out.items << *item;
  }
  // Misread line totals put right by the printed total (or subtotal): of
  // each line's other readings (its quantity times its unit price where
  // they disagree, an amount whose decimal point was lost), the fewest
  // changes that make the items add up to it, when only one set of changes
  // does; a total whose own point was lost is tried too.
  const auto printedOptions = [&](const std::optional<double>& printed, bool pointLost) {
    QList<ParserFitTarget> o;
    if (!printed) return o;
    o << ParserFitTarget{*printed, true};
    if (pointLost) o << ParserFitTarget{*printed / 100, true};
    return o;
  };
  QList<ParserFitTarget> targets = printedOptions(total, totalPointLost);
  targets << printedOptions(out.subtotal, subtotalPointLost);
  // Then a total or subtotal that two or more other readings of its line
  // give (the amount as first read may be the misread one), those most read
  // first.
  std::stable_sort(otherTotals.begin(), otherTotals.end(),
                   [](const OtherAmount& a, const OtherAmount& b) { return a.readings > b.readings; });
  for (const OtherAmount& o : otherTotals)
    if (o.readings >= 2) targets << ParserFitTarget{o.amount, false};
  const auto fitted = parserFitToPrinted(out.items, targets);
  // The items add up to another reading of the total: the receipt's total.
  if (fitted && std::any_of(otherTotals.begin(), otherTotals.end(), [&](const OtherAmount& o) {
        return o.ofTotal && o.readings >= 2 && parserSameMoney(o.amount, *fitted);
      }))
    total = fitted;
  // A receipt whose weighed lines print their weight with two decimals and
  // neither unit nor unit price ("ปลาแซลมอน 0.85 671.50"): a bare three-digit
  // quantity in the same form that as a count would cost under a baht each
  // ("สะโพกไก่ 165 151.80") is such a weight with its point lost, when two
  // lines or more show the form.
  // A line of the form whose quantity is a fraction, as printed with one
  // decimal or as the printed total gave it ("075 33750" as 0.75 and
  // 337.50), prints a weight as well.
  const auto weighed = std::count_if(out.items.begin(), out.items.end(), [](const ReceiptParsedItem& item) {
    using Weighed = ReceiptParsedItem::Weighed;
    const bool fraction = item.quantity != std::floor(item.quantity);
    return item.weighed == Weighed::AsPrinted || (item.weighed != Weighed::No && fraction);
  });
  if (weighed >= 2)
    for (ReceiptParsedItem& item : out.items)
      // Unless the printed total already took a reading with the point.
      if (item.weighed == ReceiptParsedItem::Weighed::PointLost && item.quantity >= 100) {
        item.quantity /= 100;
        item.unitPrice = item.price / item.quantity;
        item.weighed = ReceiptParsedItem::Weighed::AsPrinted;
      }
  if (total) {
    out.total = *total;
  } else {
    double sum = 0;
    for (const ReceiptParsedItem& item : out.items) sum += item.isDiscount ? -item.price : item.price;
    out.total = sum;
  }
  if (!(out.total > 0)) out.total = out.subtotal.value_or(0);
  return out;
}

}  // namespace qv::ingredients
