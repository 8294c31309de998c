// Laying a slip record out as lines: which lines, their texts, sizes,
// weights, indents and spacing, the wrapping of headers and notes, and the
// height of every line. Printer image and on-screen preview paint the same
// lines.
#include <QLocale>
#include <cmath>

#include "core/currency_helper.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "printing/printer_service.h"
#include "session/preference_store.h"

namespace qv {

namespace {

// n x scale, halves away from zero; the percent keeps .5 cases exact.
double scaled(double n, int percent) { return std::round(n * percent / 100.0); }
// A character count divided by the scale, rounded.
int perScale(double count, int percent) { return int(std::lround(count * 100.0 / percent)); }

// Keeps the end of a long number: with n = 8, "20240001234" becomes "40001234". A shorter text is
// returned whole.
QString lastChars(const QString& s, int n) { return s.size() > n ? s.right(n) : s; }

}  // namespace

// The comparison is exact, and any mode other than the two named ones reads as no VAT.
QString ReceiptTotals::vatModeLabel() const {
  if (vatMode == QLatin1String("excluded")) return kVatExcludedLabel;
  if (vatMode == QLatin1String("included")) return kVatIncludedLabel;
  return kNoVatLabel;
}

// Limits the scale to 70 to 160 percent: 30 becomes 70 and 200 becomes 160. The lower bound also
// keeps perScale from dividing by zero, so a percent must pass through here before it is used for
// layout.
int PrinterService::normalizeFontScale(int percent) { return std::clamp(percent, 70, 160); }

// Most counts give 28 units a line, so 2 gives 56 and 5 gives 140. The counts 3, 6 and 14 have
// heights of their own that differ a little from that rule (80 rather than 84 for 3). Zero and
// negative counts give 0, which the layout takes as no feed at all.
double PrinterService::feedHeight(int feedLines) {
  switch (feedLines) {
    case 3: return 80;
    case 6: return 160;
    case 10: return 280;
    case 14: return 400;
    case 20: return 560;
    default: return feedLines >= 1 ? 28.0 * feedLines : 0;
  }
}

// ------------------------------------------------------------------ formats

QString PrinterService::formatMoney(double amount) {
  // Built once and fixed to US English, so amounts read like 1,234.50 whatever language the device
  // is set to.
  static const QLocale moneyFormat = [] {
    QLocale l(QLocale::English, QLocale::UnitedStates);
    l.setNumberOptions(QLocale::DefaultNumberOptions);
    return l;
  }();
  // Halves of a satang as the amount reads, and no "-0.00". An amount beyond
  // whole satang is written as it is.
  if (const auto satang = CurrencyHelper::satangAsWritten(amount))
    return moneyFormat.toString(CurrencyHelper::fromSatang(*satang), 'f', 2);
  // Infinity and NaN are printed as 0.00, so a slip never carries "inf" or "nan" as an amount.
  return moneyFormat.toString(std::isfinite(amount) ? amount : 0.0, 'f', 2);
}

QString PrinterService::formatPercent(double rate) {
  // A rate within 0.001 of a whole number is written without decimals, which hides small floating
  // point errors: 7.0004 reads "7%".
  if (std::fabs(rate - std::round(rate)) < 0.001) return QString::number(qint64(std::round(rate))) + '%';
  // Two decimals are written first and the trailing zeros then removed: 7.5 becomes "7.50", then
  // "7.5%".
  QString t = QString::number(rate, 'f', 2);
  while (t.endsWith(QLatin1Char('0'))) t.chop(1);
  // A rate such as 10.002 gets past the whole number test but rounds to "10.00". The loop stops at
  // the point and so keeps the zero of 10; dropping the point then leaves "10%".
  if (t.endsWith(QLatin1Char('.'))) t.chop(1);
  return t + '%';
}

// Converts to the device's local time first, so the day and month printed are the local ones even
// when the given time is in UTC and falls on the other side of midnight.
QString PrinterService::receiptDate(const QDateTime& date) {
  static const char* const kMonths[] = {"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.",
                                        "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.",  "พ.ย.", "ธ.ค."};
  const QDateTime local = date.toLocalTime();
  const QDate d = local.date();
  // Day and year are padded with zeros. QDate gives month 0 for an invalid date, and the clamp
  // then keeps the index inside the table of months.
  return QStringLiteral("%1 %2 %3 %4")
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(QString::fromUtf8(kMonths[std::clamp(d.month(), 1, 12) - 1]))
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(local.time().toString(QStringLiteral("HH:mm")));
}

// Maps English and Thai spellings to one Thai label. The normal size and the text "null" give an
// empty label, which makes addItemLines leave the line out. A variant it does not know is printed
// as it came, trimmed.
QString PrinterService::variantLabel(const QString& variant) {
  const QString v = variant.trimmed();
  const QString lower = v.toLower();
  if (lower == QLatin1String("special") || lower == QStringLiteral("พิเศษ")) return QStringLiteral("พิเศษ");
  if (lower == QLatin1String("jumbo") || lower == QStringLiteral("จัมโบ้")) return QStringLiteral("จัมโบ้");
  if (lower == QLatin1String("normal") || lower == QStringLiteral("ธรรมดา") || lower == QLatin1String("null"))
    return {};
  return v;
}

// Counts the characters that take up width. Thai upper and lower vowels and tone marks are
// non-spacing marks, so "ที่" counts as 1 although it has three code points. Going through UCS-4
// makes a surrogate pair count once.
int PrinterService::visualLength(const QString& text) {
  int n = 0;
  for (const char32_t c : text.toUcs4()) {
    const QChar::Category cat = QChar::category(c);
    if (cat != QChar::Mark_NonSpacing && cat != QChar::Mark_Enclosing) ++n;
  }
  return n;
}

// Fills each line with whole words for as long as they fit. With a limit of 10, "no sugar less
// ice" becomes "no sugar" and "less ice", because "no sugar less" would be 13 wide. Runs of blanks
// and line breaks in the text count as one space.
QStringList PrinterService::wrapVisual(const QString& text, int limit) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words = text.trimmed().split(blanks, Qt::SkipEmptyParts);
  QStringList out;
  QString line;
  for (const QString& word : words) {
    const QString candidate = line.isEmpty() ? word : line + ' ' + word;
    // A word that is too long by itself is not cut; it gets a line of its own that exceeds the
    // limit. The check for an empty line avoids a blank line before it.
    if (visualLength(candidate) > limit) {
      if (!line.isEmpty()) out << line;
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.isEmpty()) out << line;
  // A text of nothing but blanks has no words and is returned as it is, so the result always holds
  // at least one piece.
  if (out.isEmpty()) out << text;
  return out;
}

// Greedy wrapping for the store block. Unlike wrapVisual it counts UTF-16 units, so Thai marks use
// up part of maxChars. Blank text adds no line, and a word longer than the limit stands whole on
// its own line.
void PrinterService::addWrappedCenterLines(QList<TicketLine>& out, const QString& raw, int maxChars, double fontSize,
                                           bool bold) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) return;
  if (text.size() <= maxChars) {
    out << TicketLine::centered(text, fontSize, bold);
    return;
  }
  QString line;
  for (const QString& word : text.split(QLatin1Char(' '))) {
    const QString joined = line.isEmpty() ? word : line + ' ' + word;
    if (joined.size() <= maxChars) {
      line = joined;
    } else {
      if (!line.isEmpty()) out << TicketLine::centered(line, fontSize, bold);
      line = word;
    }
  }
  // The loop only emits a line when the next word does not fit, so the last one is still waiting
  // here. It cannot be empty, as the trimmed text ends in a word.
  out << TicketLine::centered(line, fontSize, bold);
}

// Gives each text line the height it needs at this paper width. It has to use the same margins as
// the painting of the lines, or wrapped text would overlap the next line or leave a gap.
QList<TicketLine> PrinterService::resolveLineHeights(const QList<TicketLine>& lines, int width) {
  QList<TicketLine> out;
  out.reserve(lines.size());
  for (const TicketLine& l : lines) {
    // Separators, spacers, logos and QR codes already carry their own height and pass through
    // unchanged.
    if (l.isSeparator || l.isSpacer || l.image || l.qrData) {
      out << l;
      continue;
    }
    const double s = l.fontSize;
    // The height of a single line. At size 15 it is 23, as 15 + 8 beats the rounded 21; at size 27
    // it is 37, as 1.38 x 27 beats 35.
    const double base = std::max(s + 8, std::round(1.38 * s));
    // Padding around measured text grows with the font but stays between 6 and 12: size 15 gives
    // 6, size 24 gives 9.6, size 30 and above give 12.
    const double extra = std::clamp(s / 15 * 6, 6.0, 12.0);
    double h = base;
    // Centred text is measured with 10 units free on each side. The floor of 1 keeps the measuring
    // width positive on very narrow paper.
    if (l.text) {
      h = std::max(base, measureTextHeight(*l.text, l.bold, s, std::max(width - 20.0, 1.0), SlipAlign::center) + extra);
    } else if (!l.right) {
      // A left text without a right column may wrap too, within what the indent and the side
      // margins leave: width 400 and indent 18 give 354. A line that has a right column is not
      // measured and keeps the height of a single line.
      const double avail = std::max(width - (l.indent + 6) - 22, 1.0);
      h = std::max(base, measureTextHeight(l.left.value_or(QString()), l.bold, s, avail) + extra);
    }
    out << l.copyWithHeight(h);
  }
  return out;
}

// -------------------------------------------------------------------- lines

void PrinterService::addItemLines(QList<TicketLine>& out, const ReceiptItem& item, bool kitchen, int pct) {
  const double indent = scaled(18, pct);
  const QString main = QString::number(item.quantity) + QStringLiteral("x ") + item.name;
  // On a kitchen ticket the right column is left out rather than blank. That hides the price and
  // also lets resolveLineHeights measure a long name for wrapping.
  out << TicketLine::columns(main, kitchen ? std::nullopt : std::optional<QString>(formatMoney(item.lineTotal)),
                             scaled(15, pct));

  const QString variant = variantLabel(item.variant);
  if (!variant.isEmpty())
    out << TicketLine::columns(QStringLiteral("- (") + variant + ')', std::nullopt, scaled(13, pct), false, indent);

  // Options chosen in the note are printed first and remembered in lower case, so that a topping
  // of the same name is not listed a second time below.
  QSet<QString> remembered;
  for (const QString& option : item.note.options) {
    out << TicketLine::columns(QStringLiteral("- ") + option, std::nullopt, scaled(13, pct), false, indent);
    remembered.insert(option.trimmed().toLower());
  }

  // The first of the three keys with a non-null value supplies the name. A topping whose name
  // comes out blank is left out.
  for (const QVariantMap& topping : item.toppings) {
    QVariant nameValue;
    for (const char* k : {"product_name", "name", "topping_name"}) {
      const QVariant v = topping.value(QLatin1String(k));
      if (v.isValid() && !v.isNull()) {
        nameValue = v;
        break;
      }
    }
    const QString name = read::text(nameValue).trimmed();
    if (name.isEmpty() || remembered.contains(name.toLower())) continue;
    const ToppingCharge charge = toppingCharge(topping);
    QString line = QStringLiteral("+ ") + name + QStringLiteral(" x") + QString::number(charge.count);
    // The charge shown is for all pieces of the topping: a price of 10 with a count of 2 reads
    // "(+฿20.00)". Free toppings show only their count, and kitchen tickets show no charge.
    if (!kitchen && charge.price > 0) line += QStringLiteral(" (+฿") + formatMoney(charge.price * charge.count) + ')';
    out << TicketLine::columns(line, std::nullopt, scaled(13, pct), false, indent);
  }

  if (!item.note.text.isEmpty()) {
    // The limit shrinks as the font grows: 24 characters at 100 percent, 16 at 150. Later pieces
    // start with six spaces, as many characters as "Note: " has.
    const QStringList pieces = wrapVisual(item.note.text, perScale(24, pct));
    for (int i = 0; i < pieces.size(); ++i)
      out << TicketLine::columns((i == 0 ? QStringLiteral("Note: ") : QStringLiteral("      ")) + pieces[i],
                                 std::nullopt, scaled(13, pct));
  }

  // The discount may arrive with either sign; 5 and -5 both print as -5.00. Amounts up to 0.001
  // count as no discount.
  if (!kitchen && std::fabs(item.discount) > 0.001)
    out << TicketLine::columns(PrinterService::kLineDiscountLabel, formatMoney(-std::fabs(item.discount)),
                               scaled(13, pct), false, indent);
}

void PrinterService::appendKitchenConfirmLines(QList<TicketLine>& out, const QVariantMap& record,
                                               const QString& storeName, const QString& label, bool tableBill,
                                               const QString& date, const QList<ReceiptItem>& items, bool is80mm,
                                               int pct) {
  // This slip tells the cashier that the kitchen print went through. It has its own short layout,
  // without prices or totals, and buildPreviewLines uses it in place of the receipt body.
  out << TicketLine::centered(QStringLiteral("*** พิมพ์ใบครัวสำเร็จ ***"), scaled(15, pct), true);
  if (!storeName.trimmed().isEmpty()) out << TicketLine::centered(storeName, scaled(13, pct), true);
  out << TicketLine::separator();

  const QString bill = lastChars(firstText(record, {"order_id", "orderId", "id", "bill_no", "receipt_no"}), 8);
  const QString tableText = tableBill ? QStringLiteral("โต๊ะ: ") + label : QStringLiteral("Walk-in");
  // With a bill number the table goes left and the number right; without one the table text is
  // centred, so no empty "#" is printed.
  if (!bill.isEmpty())
    out << TicketLine::columns(tableText, QStringLiteral("บิล: #") + bill, scaled(13, pct), true);
  else
    out << TicketLine::centered(tableText, scaled(13, pct), true);
  out << TicketLine::columns(QStringLiteral("เวลา: ") + date, std::nullopt, scaled(11, pct));

  const QString target = firstText(record, {"kitchen_target_ip", "kitchen_printer_ip"});
  if (!target.isEmpty())
    out << TicketLine::columns(QStringLiteral("เครื่องครัว: ") + target, std::nullopt, scaled(11, pct));

  if (!items.isEmpty()) {
    out << TicketLine::separator();
    int pieces = 0;
    // Counts pieces apart from menu lines: two items with quantities 3 and 1 read as 2 menus and 4
    // pieces.
    for (const ReceiptItem& item : items) pieces += item.quantity;
    out << TicketLine::columns(QStringLiteral("รายการที่ส่งเข้าครัว (%1 เมนู / %2 ชิ้น)").arg(items.size()).arg(pieces),
                               std::nullopt, scaled(11, pct));
    // At 100 percent the limits are 40 and 28 characters; at 150 percent they fall to 27 and 19.
    const int limit = perScale(is80mm ? 40 : 28, pct);
    for (const ReceiptItem& item : items) {
      QString t = QString::number(item.quantity) + QStringLiteral("x ") + item.name;
      // The cut covers the quantity prefix as well and leaves room for the two dots, so with a
      // limit of 28 the first 26 characters stay and the result is exactly 28 long.
      if (t.size() > limit && limit > 4) t = t.left(limit - 2) + QStringLiteral("..");
      out << TicketLine::columns(t, std::nullopt, scaled(11, pct), false, 6);
    }
  }
  out << TicketLine::separator();
  out << TicketLine::centered(QStringLiteral("✓ เครื่องพิมพ์ครัวรับงานแล้ว"), scaled(12, pct), true, 2);
}

// Builds the lines in printing order and works out their heights last. The settings are settled
// first, since paper and font scale decide each size and wrapping limit below. Where a caller
// gives a value it wins over the record, and the record wins over stored settings.
QCoro::Task<ReceiptPreviewLinesResult> PrinterService::buildPreviewLines(QVariantMap record, QString brandId,
                                                                         std::optional<int> feedLines,
                                                                         int fontScalePercent, QString paperSize,
                                                                         PreviewLineOverrides overrides) {
  auto& prefs = PreferenceStore::instance();
  std::optional<QVariantMap> settingsRow;
  if (!brandId.isEmpty()) settingsRow = co_await DatabaseHelper::instance().getPrinterSettings(brandId);

  const bool confirm = isKitchenConfirmSlip(record);
  // A confirm slip is never a kitchen ticket, even if the override says so; the two would
  // otherwise mix their layouts.
  const bool kitchen = !confirm && overrides.isKitchenTicket.value_or(isKitchenTicket(record));

  // The size comes from the argument, then the record, and only then from the brand's settings, so
  // the lookup is skipped when either of the first two is given.
  QString paper = paperSize;
  if (paper.isEmpty()) paper = firstText(record, {"paper_size"});
  if (paper.isEmpty()) {
    auto resolving = resolveEffectivePaperSize(brandId, kitchen);
    paper = co_await resolving;
  }
  // Any text other than exactly "80mm" is laid out on the narrow paper.
  const bool is80mm = paper == QLatin1String("80mm");
  const int width = is80mm ? PrinterService::kWidth80 : PrinterService::kWidth58;
  const int pct = normalizeFontScale(fontScalePercent);
  auto sz = [pct](double n) { return scaled(n, pct); };

  // The first source that has a value decides: the argument, the record, the database row, the
  // preference, and at last 2. A value of 0 counts as given and does not fall through to the next
  // source.
  int feed = 2;
  if (feedLines) {
    feed = *feedLines;
  } else if (auto fromRecord = read::wholeInt(record.value(QStringLiteral("feed_lines")))) {
    feed = *fromRecord;
  } else if (auto fromRow =
                 settingsRow ? read::wholeInt(settingsRow->value(QStringLiteral("feed_lines"))) : std::nullopt) {
    feed = *fromRow;
  } else if (auto fromPref = read::integer(prefs.value(QStringLiteral("printer_feed_lines_") + brandId))) {
    feed = int(*fromPref);
  }
  // After this a negative feed behaves like 0 and adds no spacer at the end.
  feed = std::max(feed, 0);

  const bool cancelled = !confirm && isReceiptCancelled(record);
  std::optional<QImage> logo;
  // Kitchen tickets and confirm slips carry no logo, so it is not loaded for them.
  if (!kitchen && !confirm) {
    auto loading = loadReceiptLogo(brandId, record);
    logo = co_await loading;
  }
  auto brandLoad = loadBrandTaxInfo(brandId, record);
  const BrandTaxInfo brand = co_await brandLoad;
  const QString storeName = brand.name;

  const QString label = tableLabel(record);
  const bool tableBill = isTableBill(label);
  const QList<ReceiptItem> slipItems = items(record);
  const ReceiptTotals t = totals(record, slipItems, brand.hasTaxId());
  const bool paymentRequest = kindText(record) == QLatin1String("payment_request");
  const QString qrPayload = firstText(record, {"promptpay_qr_data", "promptPayQrData", "promptpayQrData"});
  const QString promptPayId = firstText(record, {"promptpay_id", "promptPayId", "promptpayId"});

  const bool reprint = overrides.isReprint.value_or(firstFlag(record, {"is_reprint", "isReprint"}));
  // Without an index from the override or the record, no copy line is printed, whatever the copy
  // count says.
  const std::optional<int> copyIndex = overrides.copyIndex ? overrides.copyIndex : optionalInt(record, "copy_index");
  const int copyCount = overrides.copyCount.value_or(optionalInt(record, "copy_count").value_or(1));

  const int people = firstInt(record, {"split_people", "splitPeople"});
  const bool split = people > 1;
  double tableTotal = firstDouble(record, {"bill_total_amount", "billTotalAmount"});
  // Written as a negated test so that NaN is replaced as well as 0 and negative amounts. On a
  // split slip t.total is the share of one person, so three people at 100 give 300 for the table.
  if (!(tableTotal > 0)) tableTotal = split ? t.total * people : t.total;

  const QString date = receiptDate(slipDate(record));
  QList<TicketLine> lines;

  if (confirm) {
    appendKitchenConfirmLines(lines, record, storeName, label, tableBill, date, slipItems, is80mm, pct);
  } else {
    if (copyIndex)
      lines << TicketLine::centered(QStringLiteral("--- Copy %1 of %2 ---").arg(*copyIndex).arg(copyCount), sz(14));
    if (logo) lines << TicketLine::logo(*logo);

    if (kitchen) {
      lines << TicketLine::centered(storeName, sz(17), true);
      if (tableBill) lines << TicketLine::centered(QStringLiteral("Table: ") + label, sz(12));
      lines << TicketLine::centered(date, sz(11));
      lines << TicketLine::centered(QStringLiteral("*** ใบห้องครัว ***"), sz(15), true);
    } else {
      // The order of the cases sets which title wins: cancelled beats payment request, which beats
      // reprint and tax invoice. A cancelled payment request is thus titled as a cancelled
      // receipt. A reprint with a tax id must be tested before the plain reprint, or its title
      // could never be reached.
      QString title;
      if (cancelled && reprint)
        title = QStringLiteral("*** ใบเสร็จยกเลิก (ย้อนหลัง) ***");
      else if (cancelled)
        title = QStringLiteral("*** ใบเสร็จยกเลิก ***");
      else if (paymentRequest && split)
        title = QStringLiteral("*** ใบแจ้งยอดชำระเงิน (หาร %1 คน) ***").arg(people);
      else if (paymentRequest)
        title = PrinterService::kPaymentRequestSlipTitle;
      else if (reprint && brand.hasTaxId())
        title = QStringLiteral("*** ใบกำกับภาษีอย่างย่อ (ย้อนหลัง) ***");
      else if (reprint)
        title = PrinterService::kReprintSlipTitle;
      else if (brand.hasTaxId())
        title = QStringLiteral("*** ใบกำกับภาษีอย่างย่อ ***");
      else
        title = PrinterService::kReceiptSlipTitle;
      lines << TicketLine::centered(title, sz(15), true);

      // The store block.
      if (!brand.companyName.isEmpty() && brand.companyName != storeName)
        addWrappedCenterLines(lines, brand.companyName + QStringLiteral(" (") + storeName + ')',
                              perScale(is80mm ? 55 : 40, pct), sz(15), true);
      else
        addWrappedCenterLines(lines, storeName.isEmpty() ? brand.companyName : storeName,
                              perScale(is80mm ? 50 : 36, pct), sz(17), true);
      // The branch and tax number appear only for a store with a tax id, the same condition that
      // turns the title into a tax invoice.
      if (brand.hasTaxId()) {
        const QString branch =
            brand.isHeadOffice ? QStringLiteral("สำนักงานใหญ่") : QStringLiteral("สาขา ") + brand.branchNumber;
        addWrappedCenterLines(lines,
                              QStringLiteral("เลขประจำตัวผู้เสียภาษี: ") + brand.taxId + QStringLiteral(" (") + branch + ')',
                              perScale(is80mm ? 65 : 52, pct), sz(11));
      }
      // Address and phone share one text so that they wrap together; if one is missing the other
      // stands alone, and if both are missing no line is added.
      QString contact;
      if (!brand.address.isEmpty() && !brand.phone.isEmpty())
        contact = brand.address + QStringLiteral(" โทร. ") + brand.phone;
      else if (!brand.phone.isEmpty())
        contact = QStringLiteral("โทร. ") + brand.phone;
      else
        contact = brand.address;
      if (!contact.isEmpty()) addWrappedCenterLines(lines, contact, perScale(is80mm ? 60 : 46, pct), sz(11));
    }

    const QString bill = billNumber(record);
    const QString billText = bill.isEmpty() ? QString() : QStringLiteral("บิล: #") + lastChars(bill, 8);
    const QString tableText = tableBill ? QStringLiteral("โต๊ะ: ") + label : QString();
    // Two columns are used only when both texts exist. A single one goes left without a right
    // column, which lets it wrap.
    if (!billText.isEmpty() && !tableText.isEmpty())
      lines << TicketLine::columns(billText, tableText, sz(12));
    else if (!billText.isEmpty() || !tableText.isEmpty())
      lines << TicketLine::columns(billText.isEmpty() ? tableText : billText, std::nullopt, sz(12));

    lines << TicketLine::columns(date, QStringLiteral("แคชเชียร์: ") + cashierName(record), sz(11));

    // The void notice also goes on kitchen tickets, since it stands before the kitchen and receipt
    // layouts part again.
    if (cancelled) {
      lines << TicketLine::spacer(2) << TicketLine::separator();
      lines << TicketLine::centered(QStringLiteral("*** บิลนี้ถูกยกเลิกแล้ว (VOID) ***"), sz(15), true);
      const QString reason = firstText(record, {"cancel_reason", "cancelReason", "reason"});
      if (!reason.isEmpty()) lines << TicketLine::centered(QStringLiteral("สาเหตุ: ") + reason, sz(13), true);
      lines << TicketLine::separator() << TicketLine::spacer(2);
    }

    if (!slipItems.isEmpty()) {
      lines << TicketLine::separator();
      for (const ReceiptItem& item : slipItems) addItemLines(lines, item, kitchen, pct);
    }

    if (kitchen) {
      lines << TicketLine::separator();
      lines << TicketLine::centered(QStringLiteral("*** โปรดตรวจสอบรายการ ***"), sz(15), false, 6);
    } else {
      lines << TicketLine::separator();
      // Without items there is nothing to sum up, so subtotal, discount and VAT are left out, but
      // the total below is still printed.
      if (!slipItems.isEmpty()) {
        lines << TicketLine::columns(PrinterService::kSubtotalLabel, formatMoney(t.subtotal), sz(14));
        if (t.discount > 0.001)
          lines << TicketLine::columns(QStringLiteral("ส่วนลดรวม (Discount)"), formatMoney(-t.discount), sz(14));
        if (t.vatRate > 0.001) {
          lines << TicketLine::columns(QStringLiteral("Before VAT"), formatMoney(t.subtotalBeforeVat), sz(13));
          lines << TicketLine::columns(
              QStringLiteral("VAT ") + formatPercent(t.vatRate) + QStringLiteral(" (") + t.vatModeLabel() + ')',
              formatMoney(t.vatAmount), sz(13));
        }
      }
      // t.total is already the share of one person and must not be divided again; the table total
      // is shown beside it so the split can be followed.
      if (split) {
        lines << TicketLine::columns(QStringLiteral("ยอดรวมทั้งโต๊ะ"), formatMoney(tableTotal), sz(14));
        lines << TicketLine::columns(QStringLiteral("หารจำนวน"), QString::number(people) + QStringLiteral(" คน"),
                                     sz(14));
        lines << TicketLine::columns(QStringLiteral("ยอดต่อคน (ต้องชำระ)"), formatMoney(t.total), sz(17), true);
      } else {
        const QString label17 = cancelled ? QStringLiteral("ยอดรวมสุทธิ (ยกเลิกแล้ว)")
                                : paymentRequest ? QStringLiteral("ยอดที่ต้องชำระ")
                                                 : QStringLiteral("ยอดรวมสุทธิ");
        lines << TicketLine::columns(label17, formatMoney(t.total), sz(17), true);
      }
      // Only the included mode needs this note, because the total then already contains the VAT. A
      // cancelled slip gets the void note in its place.
      if (!cancelled && t.vatRate > 0.001 && t.vatMode == QLatin1String("included"))
        lines << TicketLine::centered(
            QStringLiteral("(ราคารวมภาษีมูลค่าเพิ่ม ") + formatPercent(t.vatRate) + QStringLiteral(" แล้ว)"), sz(13), true,
            2);
      if (cancelled) lines << TicketLine::centered(QStringLiteral("-- ยอดเงินเป็นโมฆะ (VOID) --"), sz(13), true, 2);

      // A payment request is printed before money has changed hands, so it ends with the QR code
      // and has no received, change or thank-you lines.
      if (paymentRequest) {
        lines << TicketLine::separator();
        lines << TicketLine::centered(split
                                          ? QStringLiteral("สแกนชำระเงิน PromptPay (คนละ ") + formatMoney(t.total) + ')'
                                          : QStringLiteral("สแกนชำระเงิน PromptPay"),
                                      sz(15), true);
        // The payload is taken from the record as it stands; promptPayReceiptRecord puts it there.
        lines << TicketLine::qr(qrPayload);
        lines << TicketLine::centered(QStringLiteral("PromptPay: ") + promptPayId, sz(13));
      } else {
        lines << TicketLine::separator();
        const double received = firstDouble(record, {"received_amount", "receivedAmount", "cash_received"});
        const double change = firstDouble(record, {"change_amount", "changeAmount"});
        lines << TicketLine::columns(QStringLiteral("รับเงิน (Received)"), formatMoney(received), sz(14));
        lines << TicketLine::columns(QStringLiteral("เงินทอน (Change)"), formatMoney(change), sz(14));
        lines << TicketLine::separator();
        // The method falls back to CASH when the record names none, and is printed in capitals.
        lines << TicketLine::centered(
            QStringLiteral("ชำระโดย: ") +
                firstText(record, {"payment_method", "paymentMethod"}, QStringLiteral("CASH")).toUpper(),
            sz(13));
        lines << TicketLine::spacer(4);
        if (cancelled) {
          lines << TicketLine::centered(QStringLiteral("*** ใบเสร็จนี้ถูกยกเลิกแล้ว ***"), sz(14), true);
          lines << TicketLine::spacer(6);
        } else {
          lines << TicketLine::centered(QStringLiteral("ขอบคุณที่ใช้บริการ"), sz(14), true);
          lines << TicketLine::centered(QStringLiteral("Thank you"), sz(13));
        }
      }
    }
  }

  // The feed goes in as an ordinary spacer at the end, so the preview shows the same empty paper
  // that the printer feeds.
  const double feedUnits = feedHeight(feed);
  if (feedUnits > 0) lines << TicketLine::spacer(feedUnits);

  ReceiptPreviewLinesResult result;
  // The feed spacer is already among these lines. The feedHeight in the result repeats its size
  // for information, so adding it to the sum of the line heights would count it twice.
  result.lines = resolveLineHeights(lines, width);
  result.is80mm = is80mm;
  result.width = width;
  result.feedHeight = feedUnits;
  co_return result;
}

}  // namespace qv
