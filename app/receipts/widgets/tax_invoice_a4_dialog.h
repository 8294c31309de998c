// The A4 preview of a full tax invoice: page by page with zoom and swipe,
// back to the buyer dialog, and the exports (a PNG of the page shown, a PDF
// of all pages) through the save-or-share helper.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "receipts/buyer_tax_info.h"
#include "receipts/tax_invoice_content.h"

class QLabel;
class QPushButton;

namespace qv::receipts {

// The sheet of one page, scaled to fit, zoomable 1 to 4 times; a fast
// horizontal drag turns the page.
class TaxInvoiceSheetView : public QWidget {
  Q_OBJECT
 public:
  explicit TaxInvoiceSheetView(QWidget* parent = nullptr);
  void setPage(const TaxInvoiceContent* content, const BuyerTaxInfo* buyer, const A4InvoicePageData& page);
  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  // A drag that ended at this speed (logical pixels per second).
  void swipe(double velocityX);

 signals:
  void nextPage();
  void previousPage();

 protected:
  void paintEvent(QPaintEvent*) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  const TaxInvoiceContent* content_ = nullptr;
  const BuyerTaxInfo* buyer_ = nullptr;
  A4InvoicePageData page_;
  double zoom_ = 1.0;
  QPointF pan_;
  QPointF pressAt_;
  QPointF lastAt_;
  QElapsedTimer pressTimer_;
};

class TaxInvoiceA4Dialog : public QWidget {
  Q_OBJECT
 public:
  TaxInvoiceA4Dialog(QString brandId, BuyerTaxInfo buyer, QVariantMap receipt, QWidget* parent = nullptr);
  // Sizes the dialog for the window it opens over (the screen's height until then).
  void fitToWindowHeight(int windowHeight);

  const TaxInvoiceContent& content() const { return content_; }
  QList<A4InvoicePageData> pages() const;
  int currentPageIndex() const { return currentPageIndex_; }
  void setCurrentPageIndex(int index);
  bool isExporting() const { return isExporting_; }
  const BuyerTaxInfo& buyer() const { return buyer_; }
  const QString& brandId() const { return brandId_; }

  QCoro::Task<> loadSellerInfo();
  QCoro::Task<> exportAsImage(int pageIndex, int pageCount);
  QCoro::Task<> exportAsPdf(QList<A4InvoicePageData> pages);

 signals:
  void closeRequested();
  void editBuyerRequested();

 private:
  void rebuild();

  QString brandId_;
  BuyerTaxInfo buyer_;
  TaxInvoiceContent content_;
  int currentPageIndex_ = 0;
  bool isExporting_ = false;

  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* pageSwitcher_ = nullptr;
  QPushButton* previousButton_ = nullptr;
  QLabel* pageLabel_ = nullptr;
  QPushButton* nextButton_ = nullptr;
  QLabel* spinner_ = nullptr;
  QPushButton* imageButton_ = nullptr;
  QPushButton* pdfButton_ = nullptr;
  TaxInvoiceSheetView* sheet_ = nullptr;
};

class TaxInvoiceA4Modal {
 public:
  // Opens the preview over the context's window; completes when it closes.
  // Its edit-buyer action closes it and reopens the buyer dialog with the
  // buyer and this receipt.
  static QCoro::Task<> show(QWidget* context, QString brandId, BuyerTaxInfo buyer, QVariantMap receipt);
};

}  // namespace qv::receipts
