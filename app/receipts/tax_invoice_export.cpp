/*
 * Turns a prepared tax invoice into a PDF with one A4 page per page record, or into a single page
 * painted on a QImage and encoded as PNG. Both routes take the VAT breakdown from the content,
 * spell its total in Thai words and hand the result to paintTaxInvoicePage, so they share one
 * layout and differ by style. A PDF needs its fonts first: the folders set in advance steer
 * loadInvoiceFaces, whose two family names go into taxInvoicePdf. The PDF route throws
 * TaxInvoiceExportError when it cannot produce a document, while encodePng answers a failure with
 * an empty array.
 */
#include "receipts/tax_invoice_export.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "core/thai_baht_text_helper.h"
#include "receipts/receipts_log.h"
#include "receipts/tax_invoice_page.h"
#include "receipts/tax_invoice_pdf_text.h"
#include "ui/bundled_fonts.h"

namespace qv::receipts {
namespace {

// The family a font file gives, registered once per path.
QString familyOfFile(const QString& path) {
  static QHash<QString, QString> known;
  if (const auto it = known.constFind(path); it != known.constEnd()) return *it;
  if (!QFile::exists(path)) return {};
  const int id = QFontDatabase::addApplicationFont(path);
  const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList{};
  const QString family = families.value(0);
  // Only a family that was found is remembered, so a path that is missing or fails to register is
  // tried again at the next call.
  if (!family.isEmpty()) known.insert(path, family);
  return family;
}

// The static is built at first use, so the folders can be set however early. setInvoiceFontFolders
// writes it and loadInvoiceFaces reads it.
QStringList& fontFoldersSlot() {
  static QStringList folders;
  return folders;
}

}  // namespace

void setInvoiceFontFolders(QStringList folders) { fontFoldersSlot() = std::move(folders); }

InvoiceFaces loadInvoiceFaces(QStringList folders) {
  if (folders.isEmpty()) folders = fontFoldersSlot();
  if (folders.isEmpty()) folders = bundledFontFolders();
  // The face pair is the outer loop, so Sarabun in the last folder wins over Kanit in the first.
  // Half a pair in a folder counts as none and the search goes on.
  for (const auto& [regular, bold] : {std::pair{"Sarabun_400Regular.ttf", "Sarabun_700Bold.ttf"},
                                      std::pair{"Kanit_400Regular.ttf", "Kanit_700Bold.ttf"}}) {
    for (const QString& folder : folders) {
      const QDir dir(folder);
      const QString r = familyOfFile(dir.filePath(QLatin1String(regular)));
      const QString b = familyOfFile(dir.filePath(QLatin1String(bold)));
      if (!r.isEmpty() && !b.isEmpty()) return {r, b};
    }
  }
  throw TaxInvoiceExportError("the invoice fonts could not be loaded");
}

QByteArray taxInvoicePdf(const TaxInvoiceContent& content, const BuyerTaxInfo& buyer,
                         const QList<A4InvoicePageData>& pages, const InvoiceFaces& faces) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QList<QList<pdf_text::DrawnText>> drawnTexts;
  {
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the PDF style's 595.28 by 841.89 page
    // covers the A4 sheet. The layout margins are zero because the style brings its own.
    writer.setResolution(72);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setTitle(QStringLiteral("ใบกำกับภาษี ") + content.getFormattedInvoiceNo());
    writer.setCreator(QStringLiteral("POS Quorvane"));
    // Declared after the writer so that it is destroyed first when a throw leaves this block; a
    // painter must not outlive its device.
    QPainter painter;
    if (!painter.begin(&writer)) throw TaxInvoiceExportError("the PDF could not be started");
    const A4VatBreakdown vat = content.getVatBreakdown();
    const QString words = ThaiBahtTextHelper::toThaiBaht(vat.total);
    const InvoicePageStyle style = InvoicePageStyle::pdfPage(faces.regularFamily, faces.boldFamily);
    for (int i = 0; i < pages.size(); ++i) {
      // The writer starts with its first page open, so three page records need only two new pages.
      if (i > 0 && !writer.newPage()) throw TaxInvoiceExportError("a PDF page could not be added");
      // One input serves both the drawing and the recording, so the print time in the footer is
      // the same in both.
      const TaxInvoicePageInput in{&content, buyer, pages[i], vat, words, QDateTime::currentDateTime()};
      paintTaxInvoicePage(painter, in, style);
      drawnTexts << pdf_text::recordText(writer, [&](QPainter& p) { paintTaxInvoicePage(p, in, style); });
    }
    if (!painter.end()) throw TaxInvoiceExportError("the PDF could not be written");
  }
  if (bytes.isEmpty()) throw TaxInvoiceExportError("the PDF is empty");
  // The page is drawn once more for its texts, which go into the file as the
  // characters a reader takes; if that fails the file keeps Qt's own text.
  try {
    return pdf_text::withActualText(bytes, drawnTexts);
  } catch (const std::exception& e) {
    qCWarning(lcReceipts).noquote() << "[TaxInvoice] PDF text kept as drawn:" << QString::fromUtf8(e.what());
    return bytes;
  }
}

QImage taxInvoiceSheet(const TaxInvoiceContent& content, const BuyerTaxInfo& buyer, const A4InvoicePageData& page,
                       double pixelRatio) {
  const InvoicePageStyle style = InvoicePageStyle::screen();
  // At ratio 3 the 595 by 842 sheet becomes 1785 by 2526 pixels. With the ratio set on the image
  // before painting starts, the page code keeps working in logical units.
  QImage image((style.page * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const A4VatBreakdown vat = content.getVatBreakdown();
  TaxInvoicePageInput in{
      &content, buyer, page, vat, ThaiBahtTextHelper::toThaiBaht(vat.total), QDateTime::currentDateTime()};
  paintTaxInvoicePage(painter, in, style);
  painter.end();
  return image;
}

QByteArray encodePng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return bytes;
}

namespace invoice_files {

QString pdfFileName(const QString& invoiceNo) {
  return QStringLiteral("TaxInvoice_") + TaxInvoiceContent::fileSafe(invoiceNo) + QStringLiteral(".pdf");
}

QString pngFileName(const QString& invoiceNo, int pageIndex, int pageCount) {
  QString name = QStringLiteral("TaxInvoice_") + TaxInvoiceContent::fileSafe(invoiceNo);
  // Index 0 of 2 for number "A/12" gives "TaxInvoice_A_12_page1.png"; a single page gets no
  // suffix.
  if (pageCount >= 2) name += QStringLiteral("_page") + QString::number(pageIndex + 1);
  return name + QStringLiteral(".png");
}

QString pdfShareText(const QString& invoiceNo, int pageCount) {
  return QStringLiteral("ใบกำกับภาษีเต็มรูปแบบ เลขที่ ") + invoiceNo + QStringLiteral(" (A4 PDF ") +
         QString::number(pageCount) + QStringLiteral(" หน้า)");
}

// Index 1 of 3 gives "(หน้า 2/3)" with a leading space, so callers append it directly; below two
// pages it is empty.
static QString pagePart(int pageIndex, int pageCount) {
  if (pageCount < 2) return {};
  return QStringLiteral(" (หน้า ") + QString::number(pageIndex + 1) + QLatin1Char('/') + QString::number(pageCount) +
         QLatin1Char(')');
}

QString pngShareText(const QString& invoiceNo, int pageIndex, int pageCount) {
  return QStringLiteral("ใบกำกับภาษีเต็มรูปแบบ เลขที่ ") + invoiceNo + pagePart(pageIndex, pageCount);
}

QString pdfDoneMessage(int pageCount) {
  return QStringLiteral("สร้างไฟล์ PDF ใบกำกับภาษี (") + QString::number(pageCount) + QStringLiteral(" หน้า) เรียบร้อยแล้ว");
}

QString pngDoneMessage(int pageIndex, int pageCount) {
  return QStringLiteral("บันทึกรูปภาพใบกำกับภาษี") + pagePart(pageIndex, pageCount) + QStringLiteral(" เรียบร้อยแล้ว");
}

}  // namespace invoice_files

}  // namespace qv::receipts
