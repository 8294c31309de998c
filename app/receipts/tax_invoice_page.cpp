/*
 * Paints one A4 page of a tax invoice, from the same layout code for the screen sheet and the PDF.
 * A style says which of the two is wanted, and PagePainter uses it to choose between paired sizes,
 * colours and fonts. The layout runs downwards along a y position that each block advances by its
 * measured height: header, buyer and document boxes, item table, then either a carry-forward note
 * or the totals. Footer and signatures are placed from the bottom edge instead. Rows are drawn
 * without any page break, so the caller has to settle beforehand which items go on which page.
 */
#include "receipts/tax_invoice_page.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include "core/currency_helper.h"
#include "ui/theme_tokens.h"
#include "receipts/receipts_palette.h"

namespace qv::receipts {

namespace invoice_text {

// An empty tax id prints as "-", so the line keeps its place in the seller block.
QString sellerTaxIdLine(const QString& taxId) {
  return QStringLiteral("เลขประจำตัวผู้เสียภาษี / Tax ID: ") + (taxId.isEmpty() ? QStringLiteral("-") : taxId);
}

// The branch number is printed as given and only when the buyer is not the head office; an empty
// tax id becomes "-".
QString buyerTaxLine(const BuyerTaxInfo& b) {
  return QStringLiteral("เลขผู้เสียภาษี: ") + (b.taxId.isEmpty() ? QStringLiteral("-") : b.taxId) + QStringLiteral(" (") +
         (b.isHeadOffice ? QStringLiteral("สำนักงานใหญ่") : QStringLiteral("สาขา ") + b.branchNumber) +
         QStringLiteral(")");
}

// Returns an empty string when phone and email are both empty, which the page painter takes as a
// sign to leave the line out. The bullet comes only with an email.
QString buyerContactLine(const BuyerTaxInfo& b) {
  if (b.phone.isEmpty() && b.email.isEmpty()) return {};
  return QStringLiteral("ติดต่อ: ") + b.phone + QStringLiteral(" ") +
         (b.email.isEmpty() ? QString() : QStringLiteral("• ") + b.email);
}

// The index counts from 0 and the text names the following page in human counting, hence plus 2:
// index 0 is page 1 and points to page 2.
QString continuedText(int pageIndex) {
  const QString n = QString::number(pageIndex + 2);
  return QStringLiteral("(มีต่อหน้า ") + n + QStringLiteral(" / Continued on Page ") + n + QStringLiteral(")");
}

QString footer(int pageIndex, int pageCount, const QDateTime& printedAt) {
  return QStringLiteral("เอกสารนี้ออกโดยระบบขายหน้าร้าน POS Quorvane • หน้า ") + QString::number(pageIndex + 1) +
         QLatin1Char('/') + QString::number(pageCount) + QStringLiteral(" • วันที่พิมพ์ ") +
         printedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

}  // namespace invoice_text

// One family fills both face slots here, because on the screen boldness comes from the numeric
// weight and not from a second font file.
InvoicePageStyle InvoicePageStyle::screen(const QString& family) {
  return {false, QSizeF(595, 842), QMarginsF(32, 28, 32, 24), family, family};
}

// The page is A4 in points, so it fits a device whose unit is one point. Regular and bold are
// separate families, chosen per element by font().
InvoicePageStyle InvoicePageStyle::pdfPage(const QString& regularFamily, const QString& boldFamily) {
  return {true, QSizeF(595.28, 841.89), QMarginsF(28, 24, 28, 24), regularFamily, boldFamily};
}

namespace {

// The painter state of one page: picks the size, weight and colour of each
// element for the rendering.
class PagePainter {
 public:
  // The resolution is needed to turn the layout's sizes into point sizes. A painter without a
  // device, or a device reporting zero or less, counts as 72, which also keeps font() from
  // dividing by zero.
  PagePainter(QPainter& p, const InvoicePageStyle& s) : p_(p), s_(s) {
    const QPaintDevice* d = p.device();
    dpi_ = d ? double(d->logicalDpiY()) : 72.0;
    if (dpi_ <= 0) dpi_ = 72.0;
  }

  double pick(double screen, double pdf) const { return s_.pdf ? pdf : screen; }
  QColor colour(QRgb screen, QRgb pdf) const { return QColor::fromRgba(s_.pdf ? pdf : screen); }

  // screenWeight is the screen's weight; pdfBold picks the PDF face.
  QFont font(double screenSize, int screenWeight, double pdfSize, bool pdfBold, double spacing = 0) const {
    QFont f(s_.pdf ? (pdfBold ? s_.boldFamily : s_.regularFamily) : s_.regularFamily);
    // Sizes are given in layout units, while Qt wants points. At 96 dpi a size of 13 becomes 9.75
    // points, which is 13 units high again when drawn; at 72 dpi it stays 13.
    f.setPointSizeF(pick(screenSize, pdfSize) * 72.0 / dpi_);
    f.setWeight(s_.pdf ? (pdfBold ? QFont::Bold : QFont::Normal) : QFont::Weight(screenWeight));
    // Letter spacing is applied to the screen only; the PDF keeps the natural advance of its
    // faces.
    if (!s_.pdf && spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    // Without hinting, glyph widths are not fitted to the pixel grid, so text measures and wraps
    // much the same at different scales.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
  }

  double height(const QString& text, const QFont& f, double width, int flags = Qt::TextWordWrap) const {
    // Measuring against the painter's own device makes the line breaks found here agree with those
    // of the later drawing. The box is 10000 high so that only the width limits the text.
    const QFontMetricsF fm(f, p_.device());
    return fm.boundingRect(QRectF(0, 0, width, 10000), flags | Qt::AlignLeft, text).height();
  }

  // Draws text in a box of the given width from y; returns the height.
  double text(double x, double y, double width, const QString& text, const QFont& f, const QColor& c,
              int align = Qt::AlignLeft) {
    // The height comes from the same font, width and word wrap as the drawing below, so callers
    // can add the returned value to their running position and the next text starts under the last
    // wrapped line.
    const double h = height(text, f, width);
    p_.setFont(f);
    p_.setPen(c);
    p_.drawText(QRectF(x, y, width, h), align | Qt::AlignTop | Qt::TextWordWrap, text);
    return h;
  }

  void box(const QRectF& r, QRgb fillScreen, QRgb fillPdf, QRgb borderScreen, QRgb borderPdf, double radius,
           double borderWidth = 0.8) {
    // The saved state keeps the brush and antialiasing from leaking into later drawing. rule() and
    // text() do not do this and leave their pen, and text() its font, on the painter.
    p_.save();
    p_.setRenderHint(QPainter::Antialiasing);
    p_.setPen(QPen(colour(borderScreen, borderPdf), borderWidth));
    p_.setBrush(colour(fillScreen, fillPdf));
    p_.drawRoundedRect(r, radius, radius);
    p_.restore();
  }

  void rule(double x, double y, double w, QColor c, double width) {
    p_.setPen(QPen(c, width));
    p_.drawLine(QPointF(x, y), QPointF(x + w, y));
  }

  QPainter& p_;
  const InvoicePageStyle& s_;
  double dpi_ = 72.0;
};

constexpr QRgb kText = ui::colors::kSlate900;

}  // namespace

void paintTaxInvoicePage(QPainter& painter, const TaxInvoicePageInput& in, const InvoicePageStyle& s) {
  PagePainter pp(painter, s);
  // The content is held by pointer and dereferenced unchecked, so it must be set and outlive the
  // call.
  const TaxInvoiceContent& c = *in.content;
  const A4InvoicePageData& page = in.page;
  const QColor ink = pp.colour(kText, ui::scale::kBlack);
  const double left = s.margins.left();
  const double top = s.margins.top();
  // On the screen this is 595 - 32 - 32 = 531, in the PDF 595.28 - 28 - 28 = 539.28. All blocks
  // below divide this width.
  const double width = s.page.width() - s.margins.left() - s.margins.right();
  const double bottom = s.page.height() - s.margins.bottom();
  double y = top;

  // Has a matching restore at both exits, the early one for continued pages and the one at the
  // end. A new return needs its own.
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);

  // Accent bar.
  painter.fillRect(QRectF(left, y, width, 4), pp.colour(ui::colors::kSuccess, receipts_palette::kPrintAccent));
  y += 4 + pp.pick(14, 12);

  // Header row: the title box on the right, the seller block in what it leaves.
  const QFont t1 = pp.font(13, 900, 13, true);
  const QFont t2 = pp.font(9, 800, 9, true, 0.5);
  const QFont t3 = pp.font(9, 600, 8, false);
  const QString title1 = QStringLiteral("ใบเสร็จรับเงิน / ใบกำกับภาษี");
  const QString title2 = QStringLiteral("TAX INVOICE / RECEIPT");
  const QString title3 = QStringLiteral("(ต้นฉบับ / ORIGINAL)");
  // The box is sized from its longest line as measured, with 4 units of slack so that rounding
  // does not wrap it. The 28 added next are 14 of padding on each side, and the 20 in the height
  // are 10 above and below.
  const double titleInner = QFontMetricsF(t1, painter.device()).horizontalAdvance(title1) + 4;
  const double titleW = titleInner + 28;
  const double titleH = pp.height(title1, t1, titleInner) + pp.height(title2, t2, titleInner) + 2 +
                        pp.height(title3, t3, titleInner) + 20;
  const double titleX = left + width - titleW;
  pp.box(QRectF(titleX, y, titleW, titleH), ui::scale::kGreen50, receipts_palette::kPrintAccentGround,
         ui::colors::kSuccess, receipts_palette::kPrintAccent, 8, 1.5);
  {
    double ty = y + 10;
    ty += pp.text(titleX + 14, ty, titleInner, title1, t1,
                  pp.colour(ui::colors::kSuccess, receipts_palette::kPrintHeading), Qt::AlignHCenter);
    ty += pp.text(titleX + 14, ty, titleInner, title2, t2, ink, Qt::AlignHCenter) + 2;
    pp.text(titleX + 14, ty, titleInner, title3, t3, ink, Qt::AlignHCenter);
  }
  // Long seller names and addresses wrap within this width, which ends 14 units before the title
  // box.
  const double sellerW = titleX - 14 - left;
  double sy = y;
  sy += pp.text(left, sy, sellerW, c.getSellerNameTh(), pp.font(17, 900, 16, true, -0.3), ink);
  const QString nameEn = c.getSellerNameEn();
  if (!nameEn.isEmpty()) sy += pp.text(left, sy, sellerW, nameEn, pp.font(11, 600, 10, false), ink);
  sy += 4;
  sy += pp.text(left, sy, sellerW, invoice_text::sellerTaxIdLine(c.getSellerTaxId()), pp.font(11, 700, 10, true), ink);
  sy += pp.text(left, sy, sellerW, QStringLiteral("สาขา / Branch: ") + c.getSellerBranch(), pp.font(10, 500, 9, false),
                ink);
  const QString address = c.getSellerAddress();
  if (!address.isEmpty())
    sy += pp.text(left, sy, sellerW, QStringLiteral("ที่อยู่ / Address: ") + address, pp.font(10, 400, 9, false), ink);
  // Either column may be the taller: a wrapped address can reach below the title box, so the next
  // block starts under the lower of the two.
  y = std::max(sy, y + titleH);

  y += pp.pick(12, 10);
  pp.rule(left, y, width, pp.colour(ui::scale::kSlate200, receipts_palette::kPrintRule), 0.8);
  y += pp.pick(10, 8);

  // Info row: buyer box and document box, 6 to 4.
  const double gap = 10;
  // On the screen the buyer gets (531 - 10) * 0.6 = 312.6 and the document box the remaining
  // 208.4.
  const double buyerW = (width - gap) * 0.6;
  const double docW = width - gap - buyerW;
  const QFont heading = pp.font(11, 800, 10, true);
  const QFont strong = pp.font(11, 800, 10, true);
  const QFont normal = pp.font(10, 400, 9, false);
  const QColor headingColour = pp.colour(ui::colors::kSuccess, receipts_palette::kPrintHeading);
  // Lines are collected before anything is drawn, because the boxes behind them need the full
  // height first. gapBefore is extra space above a line and counts in both measuring and drawing.
  struct Line {
    QString text;
    QFont font;
    QColor colour;
    double gapBefore = 0;
  };
  QList<Line> buyerLines{{QStringLiteral("ข้อมูลผู้ซื้อ / Customer Information:"), heading, headingColour},
                         {QStringLiteral("ชื่อ: ") + in.buyer.name, strong, ink, 4}};
  if (!in.buyer.nameEn.isEmpty())
    buyerLines << Line{QStringLiteral("Name (EN): ") + in.buyer.nameEn, pp.font(10, 600, 9, false), ink};
  buyerLines << Line{invoice_text::buyerTaxLine(in.buyer), normal, ink, 2};
  if (!in.buyer.address.isEmpty()) buyerLines << Line{QStringLiteral("ที่อยู่: ") + in.buyer.address, normal, ink};
  const QString contact = invoice_text::buyerContactLine(in.buyer);
  if (!contact.isEmpty()) buyerLines << Line{contact, normal, ink};

  QList<Line> docLines{{QStringLiteral("ข้อมูลเอกสาร / Invoice Details:"), heading, headingColour},
                       {QStringLiteral("เลขที่ / No: ") + c.getFormattedInvoiceNo(), strong, ink, 4}};
  // The small gap belongs to whichever line follows the invoice number: the page line on a
  // multi-page invoice, otherwise the date line. It is cleared once the page line has used it.
  double docGap = 2;
  if (page.pageCount > 1) {
    docLines << Line{QStringLiteral("หน้า / Page: ") + QString::number(page.pageIndex + 1) + QStringLiteral(" / ") +
                         QString::number(page.pageCount),
                     pp.font(10, 700, 9, true), headingColour, docGap};
    docGap = 0;
  }
  docLines << Line{QStringLiteral("วันที่ / Date: ") + c.getFormattedDateOnly(), normal, ink, docGap}
           << Line{QStringLiteral("เวลา / Time: ") + c.getFormattedTimeOnly(), normal, ink}
           << Line{QStringLiteral("แคชเชียร์ / Cashier: ") + c.getCashierName(), normal, ink}
           << Line{QStringLiteral("ชำระโดย / Payment: ") + c.getPaymentMethodLabel(), normal, ink};
  // Takes the inner width, 20 less than the box, and adds 20 for the padding above and below. It
  // must mirror drawLines, or text would run past the frame.
  const auto linesHeight = [&](const QList<Line>& lines, double w) {
    double h = 0;
    for (const Line& l : lines) h += l.gapBefore + pp.height(l.text, l.font, w);
    return h + 20;
  };
  // Both boxes take the height of the taller one so that they end on the same level.
  const double infoH = std::max(linesHeight(buyerLines, buyerW - 20), linesHeight(docLines, docW - 20));
  // Reads y but does not move it, so the two boxes stand side by side; y is advanced once after
  // both.
  const auto drawLines = [&](const QList<Line>& lines, double x, double w) {
    pp.box(QRectF(x, y, w, infoH), ui::scale::kSlate50, receipts_palette::kPrintInfoGround, ui::scale::kSlate200,
           receipts_palette::kPrintRule, 6);
    double ly = y + 10;
    for (const Line& l : lines) {
      ly += l.gapBefore;
      ly += pp.text(x + 10, ly, w - 20, l.text, l.font, l.colour);
    }
  };
  drawLines(buyerLines, left, buyerW);
  drawLines(docLines, left + buyerW + gap, docW);
  y += infoH + 12;

  // Items table.
  const double fixed[] = {pp.pick(46, 36), 0, pp.pick(50, 42), pp.pick(80, 62), pp.pick(68, 52), pp.pick(84, 68)};
  double cols[6];
  double fixedSum = 0;
  for (double f : fixed) fixedSum += f;
  for (int i = 0; i < 6; ++i) cols[i] = fixed[i];
  cols[1] = width - fixedSum;
  const int aligns[] = {Qt::AlignHCenter, Qt::AlignLeft,  Qt::AlignHCenter,
                        Qt::AlignRight,   Qt::AlignRight, Qt::AlignRight};
  const QStringList headers{QStringLiteral("ลำดับ\nNo."),       QStringLiteral("รายการสินค้า / รายละเอียด\nDescription"),
                            QStringLiteral("จำนวน\nQty"),      QStringLiteral("ราคา/หน่วย\nUnit Price"),
                            QStringLiteral("ส่วนลด\nDiscount"), QStringLiteral("จำนวนเงิน\nAmount")};
  const QColor gridColour = pp.colour(ui::scale::kSlate200, receipts_palette::kPrintRule);
  const double gridWidth = pp.pick(1, 0.5);
  // Draws one table row at y and moves y below it. The tallest wrapped cell sets the height for
  // all six, so a long item name stretches the whole row and its grid. Cells and fonts must each
  // hold six entries, as they are indexed without a check.
  const auto row = [&](const QStringList& cells, const QList<QFont>& fonts, const QColor& textColour,
                       const QColor& fill, double padX, double padY) {
    double h = 0;
    for (int i = 0; i < 6; ++i) h = std::max(h, pp.height(cells[i], fonts[i], cols[i] - 2 * padX));
    h += 2 * padY;
    painter.fillRect(QRectF(left, y, width, h), fill);
    double x = left;
    for (int i = 0; i < 6; ++i) {
      pp.text(x + padX, y + padY, cols[i] - 2 * padX, cells[i], fonts[i], textColour, aligns[i]);
      painter.setPen(QPen(gridColour, gridWidth));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(QRectF(x, y, cols[i], h));
      x += cols[i];
    }
    y += h;
  };
  const QFont headerFont = pp.font(9.5, 800, 8.5, true);
  row(headers, QList<QFont>(6, headerFont), Qt::white, pp.colour(ui::colors::kSuccess, receipts_palette::kPrintHeading),
      5, pp.pick(6, 5));
  const QFont body = pp.font(10, 500, 8.5, false);
  const QFont bodyBold = pp.font(10, 800, 8.5, true);
  for (int k = 0; k < page.items.size(); ++k) {
    const QVariantMap& item = page.items[k];
    const double discount = TaxInvoiceContent::itemDiscount(item);
    // Numbering continues across pages: with firstItemNumber 11, the third row here is 13.
    const QStringList cells{QString::number(page.firstItemNumber + k),
                            TaxInvoiceContent::itemName(item),
                            TaxInvoiceContent::quantityText(TaxInvoiceContent::itemQuantity(item)),
                            CurrencyHelper::format(TaxInvoiceContent::itemPrice(item)),
                            discount > 0 ? CurrencyHelper::format(discount) : QStringLiteral("-"),
                            CurrencyHelper::format(TaxInvoiceContent::itemAmount(item))};
    // Shading follows the row's place on this page and not its item number, so the first row of
    // each page is white.
    const QColor fill =
        (k % 2 == 1) ? pp.colour(ui::scale::kSlate50, receipts_palette::kPrintShade) : QColor(Qt::white);
    row(cells, {body, body, body, body, body, bodyBold}, ink, fill, pp.pick(6, 5), pp.pick(7, 5));
  }

  // Footer, always at the foot of the page.
  const QFont footerFont = pp.font(9, 400, 8, false);
  const QString footer = invoice_text::footer(page.pageIndex, page.pageCount, in.printedAt);
  const double footerH = pp.height(footer, footerFont, width);
  // Found upwards from the bottom margin and drawn before the page kinds part, so both have a
  // footer. The signature row is later placed from this same position.
  const double footerY = bottom - footerH;
  pp.text(left, footerY, width, footer, footerFont, pp.colour(ui::scale::kSlate400, receipts_palette::kPrintFooterInk),
          Qt::AlignHCenter);

  y += 10;
  // A page that is not the last shows only the continuation note and the amount carried forward,
  // and ends here; totals and signatures belong to the last page.
  if (!page.isLastPage) {
    const QFont contFont = pp.font(10.5, 700, 9.5, true);
    const QFont carryFont = pp.font(11, 800, 10, true);
    const QString cont = invoice_text::continuedText(page.pageIndex);
    const QString carry = QStringLiteral("ยอดยกไป (Carried Forward): ") + CurrencyHelper::format(page.runningSubtotal);
    const double h = std::max(pp.height(cont, contFont, width / 2), pp.height(carry, carryFont, width / 2)) + 20;
    pp.box(QRectF(left, y, width, h), ui::scale::kGreen50, receipts_palette::kPrintAccentGround, ui::scale::kGreen200,
           receipts_palette::kPrintNoteBorder, 6);
    pp.text(left + 12, y + 10, width / 2 - 12, cont, contFont,
            pp.colour(ui::colors::kSuccess, receipts_palette::kPrintHeading));
    pp.text(left + width / 2, y + 10, width / 2 - 12, carry, carryFont, ink, Qt::AlignRight);
    painter.restore();
    return;
  }

  // Totals block: words on the left, summary on the right.
  const double wordsW = s.pdf ? (width - gap) / 2 : (width - gap) * 9 / 20;
  const double sumW = width - gap - wordsW;
  const QString wordsHeading = QStringLiteral("จำนวนเงินตัวอักษร (Baht in Words):");
  const QString remark = QStringLiteral("หมายเหตุ / Remark: ขอบคุณที่ใช้บริการ");
  const QFont wh = pp.font(10, 600, 9, false);
  const QFont ww = pp.font(11, 800, 10, true);
  const QFont wr = pp.font(9, 400, 8, false);
  const double innerWords = wordsW - 20;
  // Adds up the same texts, fonts and gaps that are drawn below; a changed gap has to be changed
  // in both places.
  const double wordsH = pp.height(wordsHeading, wh, innerWords) + 4 + pp.height(in.totalInWords, ww, innerWords) + 8 +
                        pp.height(remark, wr, innerWords) + 20;

  struct SumRow {
    QString label;
    QString value;
  };
  QList<SumRow> rows{{QStringLiteral("รวมมูลค่าสินค้า (Subtotal):"), CurrencyHelper::format(in.vat.subtotal)}};
  // The discount row appears only for a positive discount, so the summary has three or four rows
  // and its height is taken from the list.
  if (in.vat.discount > 0)
    rows << SumRow{QStringLiteral("ส่วนลดรวม (Total Discount):"),
                   QStringLiteral("-") + CurrencyHelper::format(in.vat.discount)};
  rows << SumRow{QStringLiteral("มูลค่าก่อนภาษี (Amount Before VAT):"), CurrencyHelper::format(in.vat.beforeVat)}
       << SumRow{in.vat.vatLabel, CurrencyHelper::format(in.vat.vatAmount)};
  const QFont sl = pp.font(9.5, 500, 9, false);
  const QFont sv = pp.font(10, 600, 9, false);
  const QFont gl = pp.font(10.5, 800, 10, true);
  const QFont gv = pp.font(11.5, 900, 11, true);
  const QString grandLabel = QStringLiteral("จำนวนเงินรวมทั้งสิ้น (Grand Total):");
  const QString grandValue = CurrencyHelper::format(in.vat.total);
  // Summary rows are single lines, so their height comes from the value font alone and not from
  // wrapped text.
  const double rowH = QFontMetricsF(sv, painter.device()).height() + 4;
  const double grandH = QFontMetricsF(gv, painter.device()).height() + 10;
  // The 8 are the 4 units on each side of the rule above the grand total, and the 20 are the box
  // padding.
  const double sumH = rows.size() * rowH + 8 + grandH + 20;
  const double blockH = std::max(wordsH, sumH);

  pp.box(QRectF(left, y, wordsW, blockH), ui::scale::kSky50, receipts_palette::kPrintWordsGround, ui::scale::kSky200,
         receipts_palette::kPrintWordsBorder, 6);
  {
    double wy = y + 10;
    wy += pp.text(left + 10, wy, innerWords, wordsHeading, wh, ink) + 4;
    wy += pp.text(left + 10, wy, innerWords, in.totalInWords, ww,
                  pp.colour(ui::scale::kSky700, receipts_palette::kPrintWordsInk)) +
          8;
    pp.text(left + 10, wy, innerWords, remark, wr, ink);
  }
  const double sx = left + wordsW + gap;
  pp.box(QRectF(sx, y, sumW, blockH), ui::scale::kSlate50, receipts_palette::kPrintShade, ui::scale::kSlate200,
         receipts_palette::kPrintRule, 6);
  {
    double ry = y + 10;
    const double inner = sumW - 20;
    for (const SumRow& r : rows) {
      // The value is measured first and the label gets what is left less a gap of 6, so an amount
      // keeps its full width. On the screen a label too long for the rest is shortened with an
      // ellipsis; the PDF keeps its whole text.
      const double vw = QFontMetricsF(sv, painter.device()).horizontalAdvance(r.value) + 2;
      const QString label =
          s.pdf ? r.label : QFontMetricsF(sl, painter.device()).elidedText(r.label, Qt::ElideRight, inner - vw - 6);
      painter.setFont(sl);
      painter.setPen(ink);
      painter.drawText(QRectF(sx + 10, ry, inner - vw - 6, rowH), Qt::AlignLeft | Qt::AlignVCenter, label);
      painter.setFont(sv);
      painter.drawText(QRectF(sx + 10 + inner - vw, ry, vw, rowH), Qt::AlignRight | Qt::AlignVCenter, r.value);
      ry += rowH;
    }
    ry += 4;
    pp.rule(sx + 10, ry, inner, pp.colour(ui::scale::kSlate200, receipts_palette::kPrintRule), 0.8);
    ry += 4;
    pp.box(QRectF(sx + 6, ry, sumW - 12, grandH), ui::colors::kBrandGreenPale, receipts_palette::kPrintTotalGround,
           ui::colors::kBrandGreenPale, receipts_palette::kPrintTotalGround, 6);
    const double gvw = QFontMetricsF(gv, painter.device()).horizontalAdvance(grandValue) + 2;
    painter.setFont(gl);
    painter.setPen(ink);
    painter.drawText(QRectF(sx + 12, ry, inner - gvw - 6, grandH), Qt::AlignLeft | Qt::AlignVCenter, grandLabel);
    painter.setFont(gv);
    painter.setPen(pp.colour(ui::colors::kSuccess, receipts_palette::kPrintHeading));
    painter.drawText(QRectF(sx + sumW - 12 - gvw, ry, gvw, grandH), Qt::AlignRight | Qt::AlignVCenter, grandValue);
  }

  // Signature row, above the footer.
  const QFont capFont = pp.font(10, 400, 9, false);
  const QFont dateFont = pp.font(9, 400, 8, false);
  const QString dateLine = QStringLiteral("วันที่ / Date ......./......./...........");
  const double sigPad = s.pdf ? 8 : 0;
  const double sigW = 220;
  // 35 units stay free for the handwriting, then come the line, a gap of 4, the caption and the
  // date. A single Thai letter stands in for the caption, which is taken to fill one line.
  const double sigH =
      35 + 4 + pp.height(QStringLiteral("ก"), capFont, sigW) + pp.height(dateLine, dateFont, sigW) + 2 * sigPad;
  // Counted up from the footer and not down from y, so the signatures stay in the same place
  // however short the item list is.
  const double sigY = footerY - pp.pick(12, 8) - sigH;
  const auto signature = [&](double x, const QString& caption) {
    double yy = sigY + sigPad + 35;
    // The line is inset by 10 beyond the padding: 200 units long on the screen and 184 in the PDF.
    pp.rule(x + sigPad + 10, yy, sigW - 2 * sigPad - 20, ink, 0.8);
    yy += 4;
    yy += pp.text(x + sigPad, yy, sigW - 2 * sigPad, caption, capFont, ink, Qt::AlignHCenter);
    pp.text(x + sigPad, yy, sigW - 2 * sigPad, dateLine, dateFont, ink, Qt::AlignHCenter);
  };
  signature(left, QStringLiteral("ผู้รับมอบอำนาจ / Authorized Signature"));
  // Aligned to the right margin; two fields of 220 leave 91 units between them on the screen.
  signature(left + width - sigW, QStringLiteral("ผู้รับเงิน / Cashier / Collector"));
  painter.restore();
}

}  // namespace qv::receipts
