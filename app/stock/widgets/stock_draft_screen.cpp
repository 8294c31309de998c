#include "stock/widgets/stock_draft_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "cart/widgets/barcode_scanner_modal.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "stock/stock_palette.h"
#include "stock/stock_rules.h"
#include "stock/widgets/stock_page_frame.h"
#include "ui/app_toast.h"
#include "ui/cors_safe_network_image.h"
#include "ui/layout.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::stock {

namespace spal = stock_palette;

namespace {

StockDraftState::Hooks draftHooks(QPointer<StockDraftScreen>* screen) {
  StockDraftState::Hooks h;
  h.openEntry = [screen](const QVariantMap& product) {
    if (*screen) startDetached((*screen)->openEntry(product));
  };
  h.toast = [screen](StockDraftState::Toast t, const QString& message) {
    if (!*screen) return;
    if (t == StockDraftState::Toast::Success) AppToast::success(*screen, message);
    else if (t == StockDraftState::Toast::Warning) AppToast::warning(*screen, message);
    else AppToast::error(*screen, message);
  };
  h.clearSearch = [screen] {
    if (*screen) (*screen)->searchField()->clear();
  };
  h.focusSearch = [screen] {
    if (*screen && (*screen)->searchField()->isVisible()) (*screen)->searchField()->setFocus(Qt::OtherFocusReason);
  };
  h.clearReference = [screen] {
    if (*screen) (*screen)->referenceField()->clear();
  };
  return h;
}

QLabel* draftLabel(const QString& text, double px, int weight, QRgb ink, QWidget* parent,
                   ui::form::Fit fit = ui::form::Fit::Natural) {
  return ui::form::label(text, {px, weight, ink}, parent, fit);
}

const char* const kEntryName = "stock_entry";

}  // namespace

StockDraftScreen::StockDraftScreen(StockKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  const bool receive = kind == StockKind::Receive;
  setObjectName(receive ? "ReceiveStockScreen" : "StockAdjustmentScreen");
  // The hooks read the screen through this guard, kept by the state's lifetime.
  auto* guard = new QPointer<StockDraftScreen>(this);
  state_ = new StockDraftState(kind, draftHooks(guard), this);
  connect(state_, &QObject::destroyed, [guard] { delete guard; });

  frame_ = new PremiumPageWrapper(receive ? ReceiveStockScreen::kTitle : StockAdjustmentScreen::kTitle,
                                  receive ? QStringLiteral("STOCK INBOUND RECEIVING") : QStringLiteral("ADJUSTMENT & WASTE"),
                                  this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(frame_);

  auto* tray = new QWidget;
  tray->setObjectName("stock_icon_tray");
  tray->setAttribute(Qt::WA_StyledBackground);
  tray->setStyleSheet(QStringLiteral("#stock_icon_tray{background:%1;border-radius:12px;}").arg(ui::css(spal::kSlate50)));
  auto* trayLay = new QHBoxLayout(tray);
  trayLay->setContentsMargins(3, 3, 3, 3);
  trayLay->setSpacing(2);
  QPointer<StockDraftScreen> self(this);
  scanButton_ = new HeaderIconButton(QStringLiteral("▦"), true, [self] {
    if (!self) return;
    self->state_->setViewMode(QStringLiteral("scan"));
    self->focusSearch();
  }, 0, receive ? QStringLiteral("สแกน") : QStringLiteral("เลือกสินค้า"), tray);
  scanButton_->setObjectName("stock_scan_view");
  reviewButton_ = new HeaderIconButton(QStringLiteral("☰"), false, [self] {
    if (self) self->state_->setViewMode(QStringLiteral("review"));
  }, 0, QStringLiteral("ตรวจสอบ"), tray);
  reviewButton_->setObjectName("stock_review_view");
  trayLay->addWidget(scanButton_);
  trayLay->addWidget(reviewButton_);
  frame_->setTrailing(tray);
  frame_->setUnderHeader(new StockOperationTabBar(receive ? 0 : 1));

  views_ = new QStackedWidget;
  views_->addWidget(buildScanView());
  views_->addWidget(buildReviewView());
  frame_->setBody(views_);

  bar_ = new QWidget;
  bar_->setObjectName("stock_confirm_bar");
  bar_->setAttribute(Qt::WA_StyledBackground);
  bar_->setStyleSheet(QStringLiteral("#stock_confirm_bar{background:white;border-top:1px solid %1;}").arg(ui::css(spal::kSlate200)));
  confirm_ = ui::form::button(QString(), ui::form::filled(receive ? ui::colors::kSuccess : spal::kOrange600), bar_);
  confirm_->setObjectName("stock_confirm");
  confirm_->setMinimumHeight(50);
  connect(confirm_, &QPushButton::clicked, this, [this] { submit(); });
  auto* barLay = new QHBoxLayout(bar_);
  barLay->setContentsMargins(16, 10, 16, 14);
  barLay->addWidget(confirm_);
  frame_->setBottomBar(bar_);

  connect(state_, &StockDraftState::changed, this, [this] { rebuild(); });
  rebuild();
  state_->start();
  // The search field takes the focus once the page is up.
  QTimer::singleShot(150, this, [this] { focusSearch(); });
}

ReceiveStockScreen::ReceiveStockScreen(QWidget* parent) : StockDraftScreen(StockKind::Receive, parent) {}
StockAdjustmentScreen::StockAdjustmentScreen(QWidget* parent) : StockDraftScreen(StockKind::Adjust, parent) {}

void StockDraftScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  focusSearch();
}

void StockDraftScreen::focusSearch() {
  if (state_->viewMode == QLatin1String("scan")) search_->setFocus(Qt::OtherFocusReason);
}

QWidget* StockDraftScreen::buildScanView() {
  const bool receive = kind_ == StockKind::Receive;
  auto* page = new QWidget;
  search_ = ui::form::lineField(receive ? QStringLiteral("สแกนหรือพิมพ์รหัสสินค้า / SKU...")
                                        : QStringLiteral("สแกนบาร์โค้ด หรือพิมพ์รหัสสินค้า..."),
                                {}, QStringLiteral("🔍"), {}, page);
  search_->setObjectName("stock_search");
  search_->setMinimumHeight(48);
  connect(search_, &QLineEdit::returnPressed, this, [this] { startDetached(state_->searchProduct(search_->text())); });
  camera_ = ui::form::button(QStringLiteral("📷"), ui::form::outlined(spal::kStone800, spal::kSlate200), page);
  camera_->setObjectName("stock_camera");
  camera_->setToolTip(QStringLiteral("เปิดกล้องสแกน"));
  camera_->setFixedSize(48, 48);
  camera_->setFocusPolicy(Qt::NoFocus);
  connect(camera_, &QPushButton::clicked, this, [this] { scanBarcodeWithCamera(); });
  recentBox_ = new QWidget;
  recentLay_ = new QVBoxLayout(recentBox_);
  recentLay_->setContentsMargins(0, 0, 0, 0);
  recentLay_->setSpacing(8);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(recentBox_);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  recentBox_->setAutoFillBackground(false);
  page->setLayout(ui::column({ui::row({ui::item(search_, 1), camera_}, 8), ui::item(scroll, 1)}, 14, {16, 4, 16, 8}));
  return page;
}

QWidget* StockDraftScreen::buildReviewView() {
  const bool receive = kind_ == StockKind::Receive;
  auto* page = new QWidget;
  auto* summary = new QWidget(page);
  summary->setObjectName("stock_summary");
  summary->setAttribute(Qt::WA_StyledBackground);
  summary->setStyleSheet(QStringLiteral("#stock_summary{background:white;border:1px solid %1;border-radius:16px;}")
                             .arg(ui::css(spal::kSlate200)));
  summaryCount_ = draftLabel(QString(), 18, 900, spal::kStone800, summary);
  summaryTotal_ = draftLabel(QString(), 18, 900, receive ? ui::colors::kSuccess : spal::kOrange600, summary);
  summary->setLayout(ui::row({ui::item(ui::column({draftLabel(QStringLiteral("จำนวนรายการ"), 12, QFont::Bold, ui::colors::kSlate500, summary),
                                                   summaryCount_}, 2), 1),
                              ui::item(ui::column({draftLabel(receive ? QStringLiteral("ชิ้นรวมทั้งหมด") : QStringLiteral("ยอดรวมปรับปรุง"), 12,
                                                              QFont::Bold, ui::colors::kSlate500, summary),
                                                   summaryTotal_}, 2), 1)},
                             12, {16, 14, 16, 14}));
  reference_ = ui::form::lineField(receive ? QStringLiteral("อ้างอิง / หมายเหตุ (เช่น เลขที่เอกสาร, PO...)")
                                           : QStringLiteral("อ้างอิง / หมายเหตุ (เช่น เลขที่เอกสาร, เหตุผล...)"),
                                   {}, QStringLiteral("📝"), {}, page);
  reference_->setObjectName("stock_reference");
  reviewBox_ = new QWidget;
  reviewLay_ = new QVBoxLayout(reviewBox_);
  reviewLay_->setContentsMargins(0, 0, 0, 0);
  reviewLay_->setSpacing(8);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(reviewBox_);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
  scroll->viewport()->setAutoFillBackground(false);
  reviewBox_->setAutoFillBackground(false);
  page->setLayout(ui::column({summary, reference_, ui::item(scroll, 1)}, 12, {16, 4, 16, 8}));
  return page;
}

QString StockDraftScreen::confirmText() const {
  const qint64 total = draftTotal(state_->drafts);
  return kind_ == StockKind::Receive ? QStringLiteral("ยืนยันรับเข้าสต็อก (%1 ชิ้น)").arg(total)
                                     : QStringLiteral("ยืนยันการปรับปรุง (%1 ชิ้น)").arg(total);
}

QList<QWidget*> StockDraftScreen::draftCards() const {
  QWidget* box = state_->viewMode == QLatin1String("review") ? reviewBox_ : recentBox_;
  return box->findChildren<QWidget*>(QStringLiteral("stock_draft_card"), Qt::FindDirectChildrenOnly);
}

QWidget* StockDraftScreen::productPicture(const QVariantMap& row, int size) {
  auto* fallback = draftLabel(QStringLiteral("📦"), size * 0.45, QFont::Normal, spal::kSlate400, nullptr);
  fallback->setAlignment(Qt::AlignCenter);
  fallback->setFixedSize(size, size);
  fallback->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(ui::css(spal::kSlate50)));
  const QString url = state_->getImageUrl(row);
  if (url.isEmpty()) return fallback;
  auto* pic = ui::corsSafeNetworkImage(fallback, url);
  pic->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
  pic->setCornerRadius(10);
  pic->setFixedSize(size, size);
  return pic;
}

QWidget* StockDraftScreen::draftCard(const QVariantMap& d, int position, bool review) {
  const bool receive = kind_ == StockKind::Receive;
  auto* card = new QWidget;
  card->setObjectName("stock_draft_card");
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#stock_draft_card{background:white;border:1px solid %1;border-radius:14px;}")
                          .arg(ui::css(spal::kSlate200)));
  const qint64 qty = wholeCount(d.value("qty"));
  const QString name = read::text(d.value("name"));
  const QString barcode = read::text(d.value("barcode"));
  card->setProperty("draft_id", read::text(d.value("id")));
  card->setProperty("draft_qty", qty);
  auto* lead = receive ? static_cast<QWidget*>(draftLabel(QString::number(position + 1), 14, 900, ui::colors::kSlate500, card))
                       : productPicture(d, review ? 44 : 40);
  if (receive) {
    lead->setFixedWidth(28);
    static_cast<QLabel*>(lead)->setAlignment(Qt::AlignCenter);
  }
  auto* nameLabel = draftLabel(name.isEmpty() ? (receive || !review ? QStringLiteral("ไม่มีชื่อ") : QString()) : name, 14,
                               QFont::Bold, spal::kStone800, card, ui::form::Fit::OneLine);
  nameLabel->setObjectName("draft_name");
  auto* code = draftLabel((review && !receive ? QString() : QStringLiteral("บาร์โค้ด: ")) + (barcode.isEmpty() ? QStringLiteral("-") : barcode),
                          11.5, QFont::Normal, ui::colors::kSlate500, card);
  QWidget* chip = nullptr;
  if (!receive && review) {
    const QString type = read::text(d.value("type"));
    const QColor c = getTypeColor(type);
    QColor ground = c;
    ground.setAlphaF(0.12);
    chip = ui::form::pill(getTypeLabel(type), c.rgba(), ground.rgba(), card);
    chip->setObjectName("draft_type");
  }
  const bool negative = qty < 0;
  const QString qtyText = receive ? QStringLiteral("+%1 ชิ้น").arg(qty)
                                  : (review ? signedText(qty) : signedText(qty) + QStringLiteral(" ชิ้น"));
  auto* badge = ui::form::pill(qtyText, negative ? spal::kRose600 : spal::kEmerald600, negative ? spal::kRose50 : spal::kEmerald50, card);
  badge->setObjectName("draft_qty");
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(nameLabel);
  auto* codeRow = new QHBoxLayout;
  codeRow->setSpacing(6);
  codeRow->addWidget(code);
  if (chip) codeRow->addWidget(chip);
  codeRow->addStretch(1);
  texts->addLayout(codeRow);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  row->addWidget(lead);
  row->addLayout(texts, 1);
  row->addWidget(badge);
  if (review) {
    auto* del = ui::form::button(QStringLiteral("🗑"), ui::form::outlined(spal::kRose600, spal::kRose100), card);
    del->setObjectName("draft_delete");
    del->setFixedSize(36, 36);
    const QString id = read::text(d.value("id"));
    connect(del, &QPushButton::clicked, this, [this, id, position] {
      if (kind_ == StockKind::Receive)
        startDetached(state_->removeDraft(id));
      else
        startDetached(state_->removeDraftAt(position));
    });
    row->addWidget(del);
  }
  return card;
}

void StockDraftScreen::rebuild() {
  const bool receive = kind_ == StockKind::Receive;
  const bool review = state_->viewMode == QLatin1String("review");
  const QList<QVariantMap>& drafts = state_->drafts;
  scanButton_->setActive(!review);
  reviewButton_->setActive(review);
  reviewButton_->setBadgeCount(int(drafts.size()));
  views_->setCurrentIndex(review ? 1 : 0);

  const auto clear = [](QVBoxLayout* l) {
    while (QLayoutItem* it = l->takeAt(0)) {
      if (QWidget* w = it->widget()) {
        // Out of the list at once (a card's own button may be what asked for this).
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
      }
      delete it;
    }
  };
  clear(recentLay_);
  if (!drafts.isEmpty()) {
    auto* link = new QPushButton(QStringLiteral("ดูทั้งหมด >"), recentBox_);
    link->setObjectName("stock_see_all");
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFocusPolicy(Qt::NoFocus);
    link->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;font-weight:bold;}").arg(ui::css(spal::kSky600)));
    connect(link, &QPushButton::clicked, this, [this] { state_->setViewMode(QStringLiteral("review")); });
    const QString heading = (receive ? QStringLiteral("รายการที่ยิงแล้ว (%1 รายการ)") : QStringLiteral("รายการที่ปรับปรุงแล้ว (%1 รายการ)"))
                                .arg(drafts.size());
    auto* head = new QWidget(recentBox_);
    head->setLayout(ui::row({draftLabel(heading, 14, QFont::Bold, spal::kStone800, head), ui::stretch(), link}, 8));
    recentLay_->addWidget(head);
    const int from = int(qMax<qsizetype>(0, drafts.size() - 5));
    for (int i = int(drafts.size()) - 1; i >= from; --i) recentLay_->addWidget(draftCard(drafts[i], i, false));
  } else if (!receive) {
    auto* guide = new QWidget(recentBox_);
    guide->setLayout(ui::column({draftLabel(QStringLiteral("วิธีการปรับปรุงสต็อก"), 15, QFont::Bold, spal::kStone800, guide),
                                 draftLabel(QStringLiteral("1. สแกนสินค้าที่ต้องการปรับปรุงยอด"), 13, QFont::Normal, ui::colors::kSlate500, guide),
                                 draftLabel(QStringLiteral("2. ระบุจำนวน และเลือกเหตุผล"), 13, QFont::Normal, ui::colors::kSlate500, guide),
                                 ui::row({ui::form::pill(QStringLiteral("ของเสีย / ชำรุด = ตัดยอดออก"), spal::kRose600, spal::kRose50, guide),
                                          ui::form::pill(QStringLiteral("แก้ยอด = บวกยอดเข้า"), spal::kEmerald600, spal::kEmerald50, guide),
                                          ui::stretch()}, 8)},
                                8, {4, 8, 4, 8}));
    recentLay_->addWidget(guide);
  }
  recentLay_->addStretch(1);

  clear(reviewLay_);
  const qint64 total = draftTotal(drafts);
  summaryCount_->setText(QStringLiteral("%1 SKU").arg(drafts.size()));
  summaryTotal_->setText((receive ? QString::number(total) : signedText(total)) + QStringLiteral(" ชิ้น"));
  auto* head = new QWidget(reviewBox_);
  head->setLayout(ui::row({draftLabel(QStringLiteral("รายการสินค้า"), 14, QFont::Bold, spal::kStone800, head), ui::stretch(),
                           draftLabel(drafts.isEmpty() ? QString() : QStringLiteral("%1 รายการ").arg(drafts.size()), 12,
                                      QFont::Bold, ui::colors::kSlate500, head)},
                          8));
  reviewLay_->addWidget(head);
  if (drafts.isEmpty()) {
    auto* empty = new QWidget(reviewBox_);
    empty->setObjectName("stock_review_empty");
    auto* go = ui::form::button(QStringLiteral("ไปที่หน้าสแกน"), ui::form::filled(spal::kStone800), empty);
    go->setObjectName("stock_go_scan");
    connect(go, &QPushButton::clicked, this, [this] {
      state_->setViewMode(QStringLiteral("scan"));
      focusSearch();
    });
    auto* t = draftLabel(receive ? QStringLiteral("ยังไม่มีรายการรับเข้า") : QStringLiteral("ยังไม่มีรายการปรับปรุง"), 15,
                         QFont::Bold, spal::kStone800, empty);
    t->setAlignment(Qt::AlignCenter);
    auto* s = draftLabel(QStringLiteral("กดปุ่มสแกนด้านบนเพื่อเริ่มยิงบาร์โค้ดสินค้า"), 12.5, QFont::Normal, ui::colors::kSlate500, empty);
    s->setAlignment(Qt::AlignCenter);
    empty->setLayout(ui::column({ui::space(30), t, s, ui::row({ui::stretch(), go, ui::stretch()})}, 10));
    reviewLay_->addWidget(empty);
  }
  for (int i = 0; i < drafts.size(); ++i) reviewLay_->addWidget(draftCard(drafts[i], i, true));
  reviewLay_->addStretch(1);

  bar_->setVisible(review && !drafts.isEmpty());
  bar_->raise();
  confirm_->setEnabled(!state_->isSubmitting);
  confirm_->setText(state_->isSubmitting ? QStringLiteral("กำลังส่ง...") : confirmText());
  frame_->setBottomBar(bar_);
  if (!review && (!focusWidget() || focusWidget() == this)) focusSearch();
}

void StockDraftScreen::submit() {
  if (state_->isSubmitting) return;
  startDetached(state_->submitToCloud(reference_->text()));
}

void StockDraftScreen::scanBarcodeWithCamera() {
  QPointer<StockDraftScreen> self(this);
  cart::BarcodeScannerModal::show(this, [self](const QString& code) {
    if (self) startDetached(self->state_->searchProduct(code));
  });
}

QCoro::Task<> StockDraftScreen::openEntry(QVariantMap product) {
  if (kind_ == StockKind::Receive) {
    auto job = showQtyDialog(product);
    co_await std::move(job);
  } else {
    auto job = showAdjustDialog(product);
    co_await std::move(job);
  }
}

QCoro::Task<> StockDraftScreen::showQtyDialog(QVariantMap product) {
  QPointer<StockDraftScreen> self(this);
  const QString name = read::text(product.value("name"));
  const QString barcode = read::text(product.value("barcode"));
  auto builder = [name, barcode]() -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(kEntryName);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1{background:white;border-radius:24px;}").arg(QString::fromLatin1(kEntryName)));
    auto* title = draftLabel(QStringLiteral("📦 ") + (name.isEmpty() ? QStringLiteral("ไม่มีชื่อสินค้า") : name), 17, 900,
                             spal::kStone800, box, ui::form::Fit::OneLine);
    auto* code = draftLabel(QStringLiteral("บาร์โค้ด: ") + (barcode.isEmpty() ? QStringLiteral("-") : barcode), 12,
                            QFont::Normal, ui::colors::kSlate500, box);
    auto* field = new QLineEdit(QStringLiteral("1"), box);
    field->setObjectName("stock_qty");
    field->setAlignment(Qt::AlignCenter);
    field->setMinimumHeight(64);
    field->setStyleSheet(QStringLiteral("QLineEdit{font-size:30px;font-weight:900;border:1.5px solid %1;border-radius:14px;}")
                             .arg(ui::css(spal::kSlate200)));
    field->selectAll();
    auto* help = draftLabel(QStringLiteral("ใส่ - (ลบ) ด้านหน้าเพื่อลดยอด"), 12, QFont::Normal, ui::colors::kSlate500, box);
    help->setAlignment(Qt::AlignCenter);
    auto* cancel = ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(spal::kStone800, spal::kSlate200), box);
    cancel->setObjectName("stock_entry_cancel");
    auto* ok = ui::form::button(QStringLiteral("ตกลง"), ui::form::filled(ui::colors::kSuccess), box);
    ok->setObjectName("stock_entry_ok");
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box); });
    QObject::connect(ok, &QPushButton::clicked, box, [box, field] {
      ui::ResponsiveModal::finish(box, QVariant::fromValue<qlonglong>(typedQuantity(field->text())));
    });
    box->setLayout(ui::column({title, code, field, help, ui::row({ui::item(cancel, 1), ui::item(ok, 1)}, 10)}, 12,
                              {22, 20, 22, 20}));
    QTimer::singleShot(0, field, [field] {
      field->setFocus(Qt::OtherFocusReason);
      field->selectAll();
    });
    return box;
  };
  ui::ResponsiveModalOptions options;
  options.asDialog = true;
  auto modal = ui::showResponsiveModal(this, builder, 420, options);
  const QVariant result = co_await std::move(modal);
  if (!self) co_return;
  // The scanner may type the next code at once: the field takes it while the merge is written.
  focusSearch();
  const qint64 qty = result.isValid() && !result.isNull() ? result.toLongLong() : 0;
  if (qty != 0) {
    auto save = state_->saveToDraft(product, qty);
    co_await std::move(save);
  }
  if (self) self->focusSearch();
}

QCoro::Task<> StockDraftScreen::showAdjustDialog(QVariantMap product) {
  QPointer<StockDraftScreen> self(this);
  const QString name = read::text(product.value("name"));
  const QString barcode = read::text(product.value("barcode"));
  QPointer<StockDraftState> st(state_);
  auto builder = [this, name, barcode, product, st]() -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(kEntryName);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#stock_entry{background:white;border-top-left-radius:24px;border-top-right-radius:24px;}"));
    auto* pic = productPicture(product, 92);
    auto* title = draftLabel(name.isEmpty() ? QStringLiteral("ไม่มีชื่อสินค้า") : name, 17, 900, spal::kStone800, box,
                             ui::form::Fit::OneLine);
    title->setAlignment(Qt::AlignCenter);
    auto* code = ui::form::label(barcode.isEmpty() ? QStringLiteral("-") : barcode,
                                 {12, QFont::Normal, ui::colors::kSlate500, QStringLiteral("monospace")}, box);
    code->setAlignment(Qt::AlignCenter);
    auto* hint = draftLabel(QString(), 12, QFont::Normal, ui::colors::kSlate500, box);
    hint->setObjectName("stock_entry_hint");
    hint->setAlignment(Qt::AlignCenter);
    auto selected = std::make_shared<QString>(kWaste);
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(8);
    auto types = std::make_shared<QList<QPushButton*>>();
    auto painter = std::make_shared<std::function<void(QPushButton*)>>([types, selected, hint](QPushButton* add) {
      if (add) types->append(add);
      for (QPushButton* b : *types) {
        const bool on = b->property("stock_type").toString() == *selected;
        ui::form::restyle(b, on ? ui::form::filled(spal::kStone800) : ui::form::outlined(ui::colors::kSlate500, spal::kSlate200));
      }
      hint->setText(*selected == kCorrection ? QStringLiteral("แก้ยอดจะบวกจำนวนตามที่กรอก")
                                             : QStringLiteral("ของเสีย/ชำรุด จะตัดยอดออกจากสต็อก"));
    });
    for (const QString& type : {kWaste, kDamaged, kCorrection}) {
      auto* b = ui::form::button(getTypeLabel(type), ui::form::outlined(ui::colors::kSlate500, spal::kSlate200), box);
      b->setObjectName("stock_type_" + type.toLower());
      b->setProperty("stock_type", type);
      QObject::connect(b, &QPushButton::clicked, box, [selected, type, painter] {
        *selected = type;
        (*painter)(nullptr);
      });
      typeRow->addWidget(b, 1);
      (*painter)(b);
    }
    auto* field = new QLineEdit(QStringLiteral("1"), box);
    field->setObjectName("stock_qty");
    field->setPlaceholderText(QStringLiteral("จำนวน"));
    field->setAlignment(Qt::AlignCenter);
    field->setMinimumHeight(64);
    field->setStyleSheet(QStringLiteral("QLineEdit{font-size:30px;font-weight:900;border:1.5px solid %1;border-radius:14px;}")
                             .arg(ui::css(spal::kSlate200)));
    auto* ok = ui::form::button(QStringLiteral("ตกลง"), ui::form::filled(spal::kStone800), box);
    ok->setObjectName("stock_entry_ok");
    QObject::connect(ok, &QPushButton::clicked, box, [box, field, selected, product, st, ok] {
      const qint64 typed = typedQuantity(field->text());
      if (typed <= 0) {
        AppToast::warning(box, StockDraftState::kQtyAboveZero);
        return;
      }
      if (!st) return;
      ok->setEnabled(false);
      QPointer<QWidget> alive(box);
      startDetached([](QPointer<StockDraftState> st, QPointer<QWidget> alive, QVariantMap product, qint64 qty,
                       QString type) -> QCoro::Task<> {
        auto job = st->addToDraft(product, qty, type);
        co_await std::move(job);
        if (alive) ui::ResponsiveModal::finish(alive, true);
      }(st, alive, product, signedAdjustQty(*selected, typed), *selected));
    });
    auto* picRow = new QHBoxLayout;
    picRow->addStretch(1);
    picRow->addWidget(pic);
    picRow->addStretch(1);
    auto* lay = new QVBoxLayout(box);
    lay->setContentsMargins(22, 20, 22, 22);
    lay->setSpacing(10);
    lay->addLayout(picRow);
    lay->addWidget(title);
    lay->addWidget(code);
    lay->addLayout(typeRow);
    lay->addWidget(field);
    lay->addWidget(hint);
    lay->addWidget(ok);
    QTimer::singleShot(0, field, [field] {
      field->setFocus(Qt::OtherFocusReason);
      field->selectAll();
    });
    return box;
  };
  ui::ResponsiveModalOptions options;
  options.asDialog = false;
  options.mobileTopRadius = 24;
  auto modal = ui::showResponsiveModal(this, builder, 560, options);
  co_await std::move(modal);
  if (self) self->focusSearch();
}

StockEntryDialog openStockEntry(QWidget* window) {
  StockEntryDialog d;
  for (QWidget* w : window->findChildren<QWidget*>(QString::fromLatin1(kEntryName)))
    if (w->isVisible()) d.content = w;
  if (!d.content) return d;
  d.quantity = d.content->findChild<QLineEdit*>("stock_qty");
  d.ok = d.content->findChild<QPushButton*>("stock_entry_ok");
  d.cancel = d.content->findChild<QPushButton*>("stock_entry_cancel");
  for (const QString& type : {kWaste, kDamaged, kCorrection})
    if (auto* b = d.content->findChild<QPushButton*>("stock_type_" + type.toLower())) d.types << b;
  return d;
}

}  // namespace qv::stock
