// The files of a full tax invoice: one PDF of one A4 page per invoice page
// with the Thai faces embedded, and a PNG of one page sheet at 3 pixels per
// logical pixel; their names, share texts and result messages.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "receipts/buyer_tax_info.h"
#include "receipts/tax_invoice_content.h"

namespace qv::receipts {

struct TaxInvoiceExportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct InvoiceFaces {
  QString regularFamily;
  QString boldFamily;
};

// The regular and bold Sarabun faces from the first folder holding both,
// else the Kanit faces; throws TaxInvoiceExportError when neither pair is
// found. Empty folders means those of setInvoiceFontFolders.
InvoiceFaces loadInvoiceFaces(QStringList folders = {});
// The folders an export without folders looks in; empty (the default)
// means the bundled font folders.
void setInvoiceFontFolders(QStringList folders);

// The PDF bytes of all pages, laid out now; their text reads back as
// written (see tax_invoice_pdf_text.h).
QByteArray taxInvoicePdf(const TaxInvoiceContent& content, const BuyerTaxInfo& buyer,
                         const QList<A4InvoicePageData>& pages, const InvoiceFaces& faces);

// The screen sheet of one page (595 by 842 logical pixels) painted at the
// given pixel ratio.
QImage taxInvoiceSheet(const TaxInvoiceContent& content, const BuyerTaxInfo& buyer, const A4InvoicePageData& page,
                       double pixelRatio);
QByteArray encodePng(const QImage& image);

namespace invoice_files {
QString pdfFileName(const QString& invoiceNo);
QString pngFileName(const QString& invoiceNo, int pageIndex, int pageCount);
QString pdfShareText(const QString& invoiceNo, int pageCount);
QString pngShareText(const QString& invoiceNo, int pageIndex, int pageCount);
QString pdfDoneMessage(int pageCount);
QString pngDoneMessage(int pageIndex, int pageCount);
inline constexpr const char* kPdfFailed = "สร้างไฟล์ PDF ใบกำกับภาษีไม่สำเร็จ กรุณาลองใหม่อีกครั้ง";
inline constexpr const char* kPngFailed = "สร้างรูปภาพใบกำกับภาษีไม่สำเร็จ กรุณาลองใหม่อีกครั้ง";
}  // namespace invoice_files

}  // namespace qv::receipts
