// One page of a full A4 tax invoice drawn with a painter: the sheet of the
// preview (logical pixels, the screen font) and a PDF page (points, the two
// TrueType faces) follow the same layout with the sizes of each rendering.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include "receipts/buyer_tax_info.h"
#include "receipts/tax_invoice_content.h"

class QPainter;

namespace qv::receipts {

struct InvoicePageStyle {
  bool pdf = false;
  QSizeF page;
  QMarginsF margins;
  // Families of the regular and the bold face; the screen uses one family
  // with weights.
  QString regularFamily;
  QString boldFamily;

  static InvoicePageStyle screen(const QString& family = QStringLiteral("Sarabun"));
  static InvoicePageStyle pdfPage(const QString& regularFamily, const QString& boldFamily);
};

struct TaxInvoicePageInput {
  const TaxInvoiceContent* content = nullptr;
  BuyerTaxInfo buyer;
  A4InvoicePageData page;
  A4VatBreakdown vat;
  QString totalInWords;
  QDateTime printedAt;
};

// The texts of the page that depend only on its values, shared by both
// renderings (and read by the tests).
namespace invoice_text {
QString sellerTaxIdLine(const QString& taxId);
QString buyerTaxLine(const BuyerTaxInfo& buyer);
// Empty when the buyer has neither phone nor e-mail.
QString buyerContactLine(const BuyerTaxInfo& buyer);
QString continuedText(int pageIndex);
QString footer(int pageIndex, int pageCount, const QDateTime& printedAt);
}  // namespace invoice_text

// Paints the page, its top-left corner at the painter's origin, in the
// units of the style (logical pixels or points).
void paintTaxInvoicePage(QPainter& painter, const TaxInvoicePageInput& input, const InvoicePageStyle& style);

}  // namespace qv::receipts
