/*
 * Shows a full tax invoice as A4 sheets and exports it. TaxInvoiceSheetView paints one page and
 * turns mouse input into zoom, pan and page-turn signals; it knows no page list, so
 * TaxInvoiceA4Dialog picks the next page and hands it back through setPage. In the dialog, changes
 * of page, seller data or export state end in rebuild(), which derives the texts, buttons and
 * sheet from the members. Loading and exporting are coroutines that can outlive the dialog, so
 * they check a QPointer after the wait. TaxInvoiceA4Modal::show runs the dialog as a modal and
 * turns its edit action into a return to the buyer dialog.
 */
#include "receipts/widgets/tax_invoice_a4_dialog.h"

#include <algorithm>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/start_detached.h"
#include "core/thai_baht_text_helper.h"
#include "net/file_download_helper.h"
#include "receipts/receipts_log.h"
#include "receipts/receipts_palette.h"
#include "receipts/tax_invoice_export.h"
#include "receipts/tax_invoice_page.h"
#include "receipts/tax_invoice_vat.h"
#include "receipts/widgets/tax_invoice_buyer_dialog.h"
#include "ui/app_toast.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::receipts {
namespace {

// Sheet units, not pixels: paintEvent scales the painter so that the page is drawn in a 595 by 842
// space whatever the widget's size.
constexpr double kSheetWidth = 595;
constexpr double kSheetHeight = 842;
// Logical pixels per second. Both comparisons in swipe() are strict, so a drag at exactly this
// speed turns no page.
constexpr double kSwipeSpeed = 200;

QPushButton* toolButton(const QString& name, const QString& text, const QString& style, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setStyleSheet(style);
  return b;
}

}  // namespace

// ----------------------------------------------------------------- sheet view

TaxInvoiceSheetView::TaxInvoiceSheetView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("invoiceSheet"));
  setMinimumSize(200, 200);
}

// Keeps the two pointers without owning them, so the caller must keep both objects alive while the
// view can paint; the dialog passes its own members. The page is copied. Zoom and pan are left
// alone, so a new page opens at the same magnification.
void TaxInvoiceSheetView::setPage(const TaxInvoiceContent* content, const BuyerTaxInfo* buyer,
                                  const A4InvoicePageData& page) {
  content_ = content;
  buyer_ = buyer;
  page_ = page;
  update();
}

// The clamp returns exactly 1.0 at the lower bound, which makes the equality test below reliable.
// Back at the fitted size the pan is dropped; otherwise the sheet would stay off centre, with no
// drag able to move it back.
void TaxInvoiceSheetView::setZoom(double zoom) {
  zoom_ = std::clamp(zoom, 1.0, 4.0);
  if (zoom_ == 1.0) pan_ = {};
  update();
}

// A zoomed sheet is panned by the same drag, so it must not turn pages as well. Leftward speed is
// negative: 60 px to the left in 0.2 s gives -300 and asks for the next page, while 30 px in that
// time gives -150 and does nothing.
void TaxInvoiceSheetView::swipe(double velocityX) {
  if (zoom_ > 1.0) return;
  if (velocityX < -kSwipeSpeed) emit nextPage();
  if (velocityX > kSwipeSpeed) emit previousPage();
}

void TaxInvoiceSheetView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(rect(), 14, 14);
  p.fillPath(clip, QColor::fromRgb(0x33, 0x41, 0x55));
  // The clip stays on for the rest of the painting, so a sheet enlarged or panned past the edge is
  // cut at the panel's rounded corners.
  p.setClipPath(clip);
  // Before the first setPage there is nothing to draw, and only the dark backdrop appears.
  if (!content_ || !buyer_) return;
  const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
  // The smaller ratio wins, so the whole page fits at zoom 1. An area of 297.5 by 500 gives
  // min(0.5, 0.59), and the sheet is drawn at half size.
  const double fit = std::min(area.width() / kSheetWidth, area.height() / kSheetHeight);
  const double scale = fit * zoom_;
  // Centres the scaled sheet and then shifts it by the pan. The pan is added after scaling, in
  // widget pixels, so the sheet follows the pointer one to one at any zoom.
  const QPointF origin(area.center().x() - kSheetWidth * scale / 2 + pan_.x(),
                       area.center().y() - kSheetHeight * scale / 2 + pan_.y());
  // Translate has to come before scale, because origin is in widget pixels; the other way round it
  // would be multiplied by the scale too.
  p.translate(origin);
  p.scale(scale, scale);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 40));
  p.drawRoundedRect(QRectF(2, 4, kSheetWidth, kSheetHeight), 4, 4);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0, 0, kSheetWidth, kSheetHeight), 4, 4);
  // Worked out anew on each paint, and the amount in words below is made from this same total, so
  // the words and the figures cannot drift apart.
  const A4VatBreakdown vat = content_->getVatBreakdown();
  TaxInvoicePageInput in{
      content_, *buyer_, page_, vat, ThaiBahtTextHelper::toThaiBaht(vat.total), QDateTime::currentDateTime()};
  paintTaxInvoicePage(p, in, InvoicePageStyle::screen());
}

// The factors 1.25 and 0.8 are inverses, so a step in and a step out return to the same zoom.
// setZoom holds the result within 1 to 4.
void TaxInvoiceSheetView::wheelEvent(QWheelEvent* e) {
  setZoom(zoom_ * (e->angleDelta().y() > 0 ? 1.25 : 0.8));
  e->accept();
}

// pressAt_ stays put until the release, which measures the whole drag from it; lastAt_ moves along
// with every mouse move and gives the pan its small steps.
void TaxInvoiceSheetView::mousePressEvent(QMouseEvent* e) {
  pressAt_ = lastAt_ = e->position();
  pressTimer_.start();
}

// Mouse tracking is off by default, so moves arrive only while a button is held. lastAt_ is
// updated even when not zoomed, so that panning never starts from a stale point.
void TaxInvoiceSheetView::mouseMoveEvent(QMouseEvent* e) {
  if (zoom_ > 1.0) {
    pan_ += e->position() - lastAt_;
    update();
  }
  lastAt_ = e->position();
}

// Average speed over the whole drag, horizontal part only. The time is raised to at least 1 ms so
// that an instant click does not divide by zero.
void TaxInvoiceSheetView::mouseReleaseEvent(QMouseEvent* e) {
  const double seconds = std::max<qint64>(pressTimer_.elapsed(), 1) / 1000.0;
  swipe((e->position().x() - pressAt_.x()) / seconds);
}

// ----------------------------------------------------------------- dialog

TaxInvoiceA4Dialog::TaxInvoiceA4Dialog(QString brandId, BuyerTaxInfo buyer, QVariantMap receipt, QWidget* parent)
    : QWidget(parent), brandId_(std::move(brandId)), buyer_(std::move(buyer)), content_(std::move(receipt)) {
  setObjectName(QStringLiteral("taxInvoiceA4Dialog"));
  // A plain widget paints its style-sheet background only when asked to.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#taxInvoiceA4Dialog{background:%1;}").arg(ui::css(receipts_palette::kMistWhite)));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(12);

  // The head: the PDF tile, the page's title over its count line (both set
  // with the page), the close.
  auto* icon = new QLabel(QStringLiteral("PDF"), this);
  icon->setAlignment(Qt::AlignCenter);
  icon->setFixedSize(44, 44);
  icon->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:12px;font-weight:800;")
                          .arg(ui::css(ui::colors::kBrandGreenPale), ui::css(ui::colors::kSuccess)));
  ui::form::HeaderLook look;
  look.title = {17, 800, ui::colors::kSlate900};
  look.subtitle = {12, QFont::Normal, ui::colors::kSlate500};
  look.titleFit = ui::form::Fit::Natural;
  look.subtitleFit = ui::form::Fit::Natural;
  look.textSpacing = -1;
  look.keepSubtitle = true;
  look.alignMarkTop = false;
  look.closeSize = 0;
  const ui::form::Header head =
      ui::form::header(this, ui::form::widgetMark(icon), QString(), QString(), look, QStringLiteral("closeButton"));
  title_ = head.title;
  title_->setObjectName(QStringLiteral("title"));
  subtitle_ = head.subtitle;
  subtitle_->setObjectName(QStringLiteral("subtitle"));
  connect(head.close, &QPushButton::clicked, this, &TaxInvoiceA4Dialog::closeRequested);
  col->addLayout(head.layout);

  // Toolbar; it scrolls sideways when the window is narrow.
  auto* barScroll = new QScrollArea(this);
  // The bar stretches to the full width when there is room, and scrolls once its contents need
  // more than the window gives.
  barScroll->setWidgetResizable(true);
  barScroll->setFrameShape(QFrame::NoFrame);
  barScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  barScroll->setFixedHeight(58);
  auto* bar = new QWidget(barScroll);
  bar->setObjectName(QStringLiteral("toolbar"));
  bar->setStyleSheet(QStringLiteral("#toolbar{background:white;border:1px solid %1;border-radius:12px;}")
                         .arg(ui::css(ui::scale::kSlate200)));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(8, 6, 8, 6);
  auto* edit = toolButton(QStringLiteral("editBuyerButton"), QStringLiteral("📝 แก้ไขผู้ซื้อ"),
                          QStringLiteral("QPushButton{border:1.5px solid %1;color:%1;border-radius:10px;"
                                         "padding:10px 14px;font-size:13px;font-weight:700;}")
                              .arg(ui::css(ui::colors::kSuccess)),
                          bar);
  connect(edit, &QPushButton::clicked, this, &TaxInvoiceA4Dialog::editBuyerRequested);
  barRow->addWidget(edit);
  barRow->addStretch(1);
  pageSwitcher_ = new QWidget(bar);
  pageSwitcher_->setObjectName(QStringLiteral("pageSwitcher"));
  auto* sw = new QHBoxLayout(pageSwitcher_);
  sw->setContentsMargins(4, 0, 4, 0);
  const QString chevron = QStringLiteral(
                              "QPushButton{color:%1;font-weight:800;border:none;padding:4px 8px;}"
                              "QPushButton:disabled{color:%2;}")
                              .arg(ui::css(ui::colors::kSuccess), ui::css(ui::scale::kSlate400));
  previousButton_ = toolButton(QStringLiteral("previousPageButton"), QStringLiteral("‹"), chevron, pageSwitcher_);
  pageLabel_ = new QLabel(pageSwitcher_);
  pageLabel_->setObjectName(QStringLiteral("pageLabel"));
  nextButton_ = toolButton(QStringLiteral("nextPageButton"), QStringLiteral("›"), chevron, pageSwitcher_);
  sw->addWidget(previousButton_);
  sw->addWidget(pageLabel_);
  sw->addWidget(nextButton_);
  // The arrows and the sheet's swipes pass the neighbouring index unchecked; setCurrentPageIndex
  // ignores one that is out of range.
  connect(previousButton_, &QPushButton::clicked, this, [this] { setCurrentPageIndex(currentPageIndex_ - 1); });
  connect(nextButton_, &QPushButton::clicked, this, [this] { setCurrentPageIndex(currentPageIndex_ + 1); });
  barRow->addWidget(pageSwitcher_);
  spinner_ = new QLabel(QStringLiteral("⏳"), bar);
  spinner_->setObjectName(QStringLiteral("exportSpinner"));
  barRow->addWidget(spinner_);
  imageButton_ = toolButton(QStringLiteral("imageButton"), {},
                            QStringLiteral("QPushButton{background:%1;color:white;border-radius:10px;"
                                           "padding:10px 14px;font-size:13px;font-weight:700;}"
                                           "QPushButton:disabled{background:%2;}")
                                .arg(ui::css(ui::scale::kSky500), ui::css(ui::scale::kSky200)),
                            bar);
  pdfButton_ = toolButton(QStringLiteral("pdfButton"), {},
                          QStringLiteral("QPushButton{background:%1;color:white;border-radius:10px;"
                                         "padding:10px 14px;font-size:13px;font-weight:700;}"
                                         "QPushButton:disabled{background:%2;}")
                              .arg(ui::css(ui::colors::kSuccess), ui::css(ui::scale::kGreen200)),
                          bar);
  // Exports the page on screen; the page count goes along for the file name, share text and
  // closing message.
  connect(imageButton_, &QPushButton::clicked, this,
          [this] { auto job = exportAsImage(currentPageIndex_, int(pages().size())); });
  connect(pdfButton_, &QPushButton::clicked, this, [this] { auto job = exportAsPdf(pages()); });
  barRow->addWidget(imageButton_);
  barRow->addWidget(pdfButton_);
  barScroll->setWidget(bar);
  col->addWidget(barScroll);

  sheet_ = new TaxInvoiceSheetView(this);
  connect(sheet_, &TaxInvoiceSheetView::nextPage, this, [this] { setCurrentPageIndex(currentPageIndex_ + 1); });
  connect(sheet_, &TaxInvoiceSheetView::previousPage, this, [this] { setCurrentPageIndex(currentPageIndex_ - 1); });
  col->addWidget(sheet_, 1);

  const QScreen* screen = QGuiApplication::primaryScreen();
  // A first size from the screen, or from 800 px when there is none. For 800 that is 576 + 120 =
  // 696 px. TaxInvoiceA4Modal::show fits the dialog again to the window it opens over.
  fitToWindowHeight(screen ? screen->availableGeometry().height() : 800);
  // Must follow the creation of all widgets, since rebuild() uses them without null checks. It
  // also lets the preview appear before the seller's data has arrived; loadSellerInfo then
  // rebuilds it.
  rebuild();
  auto load = loadSellerInfo();
}

// The floor of 320 is applied last. A 1000 px window gives 720 + 120 = 840; a 400 px window gives
// 408, cut to 360 by the margins; under 360 px the floor decides.
void TaxInvoiceA4Dialog::fitToWindowHeight(int windowHeight) {
  // The preview is 72 % of the window high, with the title and toolbar above
  // it, and never taller than the window less its 20 px margins.
  setFixedSize(780 + 32, std::max(320, std::min(int(windowHeight * 0.72) + 120, windowHeight - 40)));
}

// Split afresh from the receipt's items on every call and not cached, so the result always matches
// content_.
QList<A4InvoicePageData> TaxInvoiceA4Dialog::pages() const {
  return TaxInvoiceContent::paginateItems(content_.getItems());
}

void TaxInvoiceA4Dialog::setCurrentPageIndex(int index) {
  const int count = int(pages().size());
  if (index < 0 || index >= count) return;
  currentPageIndex_ = index;
  rebuild();
}

// The one place that writes the dialog's state to its widgets. Call it after changing
// currentPageIndex_, isExporting_ or content_.
void TaxInvoiceA4Dialog::rebuild() {
  const QList<A4InvoicePageData> all = pages();
  const int n = int(all.size());
  // Pulls the index back to the last page should the page list have become shorter.
  if (currentPageIndex_ >= n) currentPageIndex_ = n - 1;
  const QString shown = QString::number(currentPageIndex_ + 1);
  // The image button names the page it will save and the PDF button the number of pages: on page 2
  // of 3 they carry 2 and 3. A single page gets the plain texts and no page switcher.
  if (n > 1) {
    title_->setText(QStringLiteral("ตัวอย่างใบกำกับภาษี (หน้า ") + shown + QLatin1Char('/') + QString::number(n) +
                    QLatin1Char(')'));
    subtitle_->setText(QStringLiteral("มีรายการรวม ") + QString::number(content_.getItems().size()) +
                       QStringLiteral(" รายการ แบ่งเป็น ") + QString::number(n) + QStringLiteral(" หน้ากระดาษ A4"));
    imageButton_->setText(QStringLiteral("บันทึกภาพ (") + shown + QLatin1Char(')'));
    pdfButton_->setText(QStringLiteral("แชร์ PDF (") + QString::number(n) + QStringLiteral("น.)"));
  } else {
    title_->setText(QStringLiteral("ตัวอย่างใบกำกับภาษีเต็มรูป (A4)"));
    subtitle_->setText(QStringLiteral("ตรวจสอบความถูกต้องก่อนพิมพ์หรือบันทึกไฟล์"));
    imageButton_->setText(QStringLiteral("บันทึกภาพ"));
    pdfButton_->setText(QStringLiteral("แชร์ PDF"));
  }
  pageSwitcher_->setVisible(n > 1);
  pageLabel_->setText(QStringLiteral("หน้า ") + shown + QLatin1Char('/') + QString::number(n));
  previousButton_->setEnabled(currentPageIndex_ > 0);
  nextButton_->setEnabled(currentPageIndex_ < n - 1);
  spinner_->setVisible(isExporting_);
  imageButton_->setEnabled(!isExporting_);
  pdfButton_->setEnabled(!isExporting_);
  sheet_->setPage(&content_, &buyer_, all[currentPageIndex_]);
}

// The dialog may be closed while the seller's data loads. The QPointer is then null, and the
// coroutine ends before it touches a member.
QCoro::Task<> TaxInvoiceA4Dialog::loadSellerInfo() {
  QPointer<TaxInvoiceA4Dialog> self(this);
  auto loading = TaxInvoiceContent::loadSellerInfo(brandId_);
  QVariantMap seller = co_await std::move(loading);
  if (!self) co_return;
  content_.setSellerInfo(std::move(seller));
  rebuild();
}

// Only one export runs at a time, image or PDF: isExporting_ turns away a second call, and the
// rebuild right after setting it disables both buttons and shows the spinner.
QCoro::Task<> TaxInvoiceA4Dialog::exportAsImage(int pageIndex, int pageCount) {
  if (isExporting_) co_return;
  QPointer<TaxInvoiceA4Dialog> self(this);
  isExporting_ = true;
  rebuild();
  const QString invoiceNo = content_.getFormattedInvoiceNo();
  try {
    const QList<A4InvoicePageData> all = pages();
    // Thrown inside the try on purpose, so that a hidden sheet or a bad index takes the same path
    // as a failed save: log, error toast, buttons enabled again.
    if (!sheet_->isVisible() || pageIndex < 0 || pageIndex >= all.size())
      throw TaxInvoiceExportError("Render boundary not ready");
    QByteArray png;
    {
      // Drawn from the data and not grabbed from the view, so zoom and pan do not affect the file.
      // The block frees the picture before the wait, leaving only the encoded bytes in memory.
      const QImage picture = taxInvoiceSheet(content_, buyer_, all[pageIndex], 3.0);
      png = encodePng(picture);
    }
    if (png.isEmpty()) throw TaxInvoiceExportError("Image encoding failed");
    auto saving =
        saveOrShareFile(png, invoice_files::pngFileName(invoiceNo, pageIndex, pageCount), QStringLiteral("image/png"),
                        invoice_files::pngShareText(invoiceNo, pageIndex, pageCount));
    co_await std::move(saving);
    if (self) AppToast::success(this, invoice_files::pngDoneMessage(pageIndex, pageCount));
  } catch (const std::exception& e) {
    qCWarning(lcReceipts).noquote() << "[TaxInvoice] export image error: " + QString::fromUtf8(e.what());
    if (self) AppToast::error(this, QString::fromUtf8(invoice_files::kPngFailed));
  }
  // Reached after success and after a caught error alike, so the flag is cleared either way. The
  // check comes first because the dialog may have gone during the save.
  if (!self) co_return;
  isExporting_ = false;
  rebuild();
}

// The pages are taken by value, so the list lives in the coroutine across the wait. The parameter
// hides the pages() method here, and n is counted from it.
QCoro::Task<> TaxInvoiceA4Dialog::exportAsPdf(QList<A4InvoicePageData> pages) {
  if (isExporting_) co_return;
  QPointer<TaxInvoiceA4Dialog> self(this);
  isExporting_ = true;
  rebuild();
  const int n = int(pages.size());
  const QString invoiceNo = content_.getFormattedInvoiceNo();
  try {
    const InvoiceFaces faces = loadInvoiceFaces();
    const QByteArray pdf = taxInvoicePdf(content_, buyer_, pages, faces);
    auto saving = saveOrShareFile(pdf, invoice_files::pdfFileName(invoiceNo), QStringLiteral("application/pdf"),
                                  invoice_files::pdfShareText(invoiceNo, n));
    co_await std::move(saving);
    if (self) AppToast::success(this, invoice_files::pdfDoneMessage(n));
  } catch (const std::exception& e) {
    qCWarning(lcReceipts).noquote() << "[TaxInvoice] export pdf error: " + QString::fromUtf8(e.what());
    if (self) AppToast::error(this, QString::fromUtf8(invoice_files::kPdfFailed));
  }
  if (!self) co_return;
  isExporting_ = false;
  rebuild();
}

QCoro::Task<> TaxInvoiceA4Modal::show(QWidget* context, QString brandId, BuyerTaxInfo buyer, QVariantMap receipt) {
  QPointer<QWidget> guard(context);
  // Captures copies, so brandId, buyer and receipt are still there after the modal closes, when
  // the buyer dialog may need them. The guard covers a context destroyed in the meantime.
  auto builder = [=]() -> QWidget* {
    auto* dialog = new TaxInvoiceA4Dialog(brandId, buyer, receipt);
    if (guard && guard->window()) dialog->fitToWindowHeight(guard->window()->height());
    QObject::connect(dialog, &TaxInvoiceA4Dialog::closeRequested, dialog,
                     [dialog] { ui::ResponsiveModal::finish(dialog); });
    // The result string is the only sign of how the preview was left; it must match the comparison
    // after the wait.
    QObject::connect(dialog, &TaxInvoiceA4Dialog::editBuyerRequested, dialog,
                     [dialog] { ui::ResponsiveModal::finish(dialog, QStringLiteral("edit_buyer")); });
    return dialog;
  };
  auto shown = ui::showResponsiveModal(context, builder, 780 + 32);
  const QVariant result = co_await std::move(shown);
  if (!guard || result.toString() != QLatin1String("edit_buyer")) co_return;
  // The modal's result carries only the action's name, so the VAT switch and mode are worked out
  // from the receipt.
  const TaxInvoiceVatChoice choice = TaxInvoiceVat::reopeningChoice(receipt);
  // Started on its own so that this call ends with the preview. The two modals open each other,
  // and awaiting here would nest one more coroutine on every round trip.
  startDetached(TaxInvoiceBuyerModal::show(guard, brandId, receipt, buyer, choice.enabled, choice.mode));
}

}  // namespace qv::receipts
