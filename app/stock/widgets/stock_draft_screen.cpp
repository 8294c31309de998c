/*
 * Shows the stock receiving and stock adjustment screens as one widget whose StockKind picks the
 * texts, colours and entry dialog. A code from the search field or the camera goes to the state's
 * product search. The state can open an entry dialog through a hook, and the confirmed amount goes
 * back to the state as a draft. The state's changed signal runs rebuild(), which brings cards,
 * totals, waiting batch and confirm bar in line with the drafts, so every child widget must exist
 * before the first rebuild(). The dialogs are coroutines that check through a QPointer whether the
 * screen still lives when they resume.
 */
#include "stock/widgets/stock_draft_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/clock.h"
#include "ui/widgets/barcode_scanner_modal.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "stock/stock_rules.h"
#include "stock/widgets/stock_draft_card.h"
#include "stock/widgets/stock_page_frame.h"
#include "ui/app_toast.h"
#include "ui/cors_safe_network_image.h"
#include "ui/emoji_label.h"
#include "ui/layout.h"
#include "ui/overlay_host.h"
#include "ui/progress_ring.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/notice_card.h"
#include "ui/widgets/question_dialog.h"

namespace qv::stock {

namespace {

// Binds the state to the screen without the state knowing the widget class. Each hook looks
// through the guard when it is called, not when it is made, so a call after the screen is gone
// does nothing.
StockDraftState::Hooks draftHooks(QPointer<StockDraftScreen>* screen) {
  StockDraftState::Hooks h;
  h.openEntry = [screen](const QVariantMap& product) {
    // The dialog runs on its own from here: the hook returns to the state without waiting for a
    // quantity.
    if (*screen) startDetached((*screen)->openEntry(product));
  };
  h.toast = [screen](StockDraftState::Toast t, const QString& message) {
    if (*screen) AppToast::feedback(*screen, t, message);
  };
  h.clearSearch = [screen] {
    if (*screen) (*screen)->searchField()->clear();
  };
  h.focusSearch = [screen] {
    // A hidden field is left alone, so this hook does not move the focus while the review view is
    // up.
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

// Object name of the box in both entry dialogs, and what openStockEntry() looks for. The
// adjustment dialog's style sheet spells the same name out as its selector, so the two must change
// together.
const char* const kEntryName = "stock_entry";

// Tells a scanner's code from typing in the quantity field: a run of keys
// each within kGapMs of the one before, of kMinCode characters or more. Its
// Return (which some scanners send a little later) ends it; a run of no
// Return ends with a pause. The run is taken back out of the field and handed
// on as a code, and its Return is not the dialog's; a person's Return
// confirms the quantity. Keys are timed by when the keyboard sent them (the
// event's time stamp), so a busy program still tells a scanner's burst from
// typing; an event without one is timed by the clock as it is handled.
class ScanBurstFilter : public QObject {
 public:
  static constexpr qint64 kGapMs = 35;
  static constexpr qint64 kReturnMs = 400;  // a code's Return comes within this
  static constexpr int kMinCode = 6;
  ScanBurstFilter(QLineEdit* field, std::function<void(const QString&)> onCode)
      : QObject(field), field_(field), onCode_(std::move(onCode)) {
    pause_.setSingleShot(true);
    // The pause equals the time allowed for a Return, so a run is not closed while its Return
    // could still come in time.
    pause_.setInterval(int(kReturnMs));
    connect(&pause_, &QTimer::timeout, this, [this] {
      // With no Return to mark the end, the run must be two characters longer, eight instead of
      // six. A fast run of six or seven digits therefore stays in the field as a typed quantity.
      // The time handed on is the end of the pause, from which a late Return is measured.
      if (run_.size() >= kMinCode + 2) takeCode(last_ + kReturnMs);
      run_.clear();
    });
  }

 protected:
  // Sees each key before the field does. For example, six keys sent at 0, 10, 20, 30, 40 and 50 ms
  // form one run, and a Return at 60 ms takes it as a code. With keys at 0 and 120 ms the second
  // starts a new run, so a Return then has one character behind it and goes through to the field.
  bool eventFilter(QObject* watched, QEvent* e) override {
    // False lets the event go on to its target, so whatever is not a key press works as if there
    // were no filter.
    if (watched != field_ || e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const qint64 now = k->timestamp() ? qint64(k->timestamp()) : qv::monotonicMs();
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      // The Return settles the run now; a timer left going would look at it a second time.
      pause_.stop();
      // Must be worked out before takeCode(), which clears the run it is measured on.
      const bool code = run_.size() >= kMinCode && now - last_ <= kReturnMs;
      if (code) takeCode(now);
      run_.clear();
      // A code taken at its pause: this is its Return, late.
      if (code || (taken_ >= 0 && now - taken_ <= kReturnMs)) {
        // Each taken code swallows one Return at most. Without this reset a person's own Return
        // soon afterwards would be lost too.
        taken_ = -1;
        // True keeps the Return from the field, whose returnPressed would otherwise click the
        // dialog's OK.
        return true;
      }
      return false;
    }
    const QString t = k->text();
    // Shift, arrows, Backspace and the like carry no printable text. They neither add to the run
    // nor break it, and the field handles them as usual.
    if (t.isEmpty() || !t.at(0).isPrint()) return false;
    // The gap is measured from the last printable key, so a slow key drops the old run and begins
    // another with itself.
    if (run_.isEmpty() || now - last_ > kGapMs) {
      // The first key of a run: a person's, until the next comes at once.
      run_ = t;
      // The field has not handled this key yet, so this is its text from before the whole run,
      // which takeCode() puts back.
      before_ = field_->text();
    } else {
      // The run keeps every character even where the field's validator refuses it: a code of 13
      // digits is whole here though the field has room for seven.
      run_ += t;
    }
    last_ = now;
    // Starting a running timer begins its wait again, so it fires 400 ms after the last key and
    // not after the first.
    pause_.start();
    return false;
  }

 private:
  // Undoes the typing and hands the run on. The field is restored before the callback, because
  // codeWhileAsked() reads the quantity from it and would otherwise count digits of the code.
  void takeCode(qint64 at) {
    field_->setText(before_);
    // Selected text is replaced by the next key, so a person can type a new quantity straight over
    // the old one.
    field_->selectAll();
    const QString code = run_.trimmed();
    // Cleared ahead of the callback, so nothing it sets off finds the old run still here.
    run_.clear();
    taken_ = at;
    if (!code.isEmpty() && onCode_) onCode_(code);
  }
  QLineEdit* field_;
  std::function<void(const QString&)> onCode_;
  QTimer pause_;
  QString run_, before_;
  // Both are times on the clock the keys are timed by. A negative taken_ means no code is waiting
  // for a late Return.
  qint64 last_ = 0, taken_ = -1;
};

// A column of cards in a see-through scroll area.
struct DraftList {
  QScrollArea* scroll;
  QWidget* box;
  QVBoxLayout* layout;
};
// Makes the box with its layout first and then wraps it in the scroll area. The box is handed back
// as well because cards are made as its children, and the layout because cards are placed by
// index.
DraftList draftList() {
  auto* box = new QWidget;
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(8);
  return {plainScroll(box), box, lay};
}

}  // namespace

StockDraftScreen::StockDraftScreen(StockKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  const bool receive = kind == StockKind::Receive;
  setObjectName(receive ? "ReceiveStockScreen" : "StockAdjustmentScreen");
  // The hooks read the screen through this guard, kept by the state's lifetime.
  auto* guard = new QPointer<StockDraftScreen>(this);
  // Made before any widget, as the builders below connect to it, but not started until the page is
  // complete.
  state_ = new StockDraftState(kind, draftHooks(guard), this);
  // The guard lives on the heap because the hooks outlast this constructor. The state is a child
  // of the screen and is destroyed with it at the latest, which frees the guard after its last
  // possible use.
  connect(state_, &QObject::destroyed, [guard] { delete guard; });

  frame_ = new PremiumPageWrapper(
      receive ? ReceiveStockScreen::kTitle : StockAdjustmentScreen::kTitle,
      receive ? QStringLiteral("STOCK INBOUND RECEIVING") : QStringLiteral("ADJUSTMENT & WASTE"), this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(frame_);

  auto* tray = new QWidget;
  tray->setObjectName("stock_icon_tray");
  tray->setAttribute(Qt::WA_StyledBackground);
  tray->setStyleSheet(
      QStringLiteral("#stock_icon_tray{background:%1;border-radius:12px;}").arg(ui::css(ui::scale::kSlate50)));
  auto* trayLay = new QHBoxLayout(tray);
  trayLay->setContentsMargins(3, 3, 3, 3);
  trayLay->setSpacing(2);
  // The header buttons' callbacks hold this pointer rather than a bare this, since they are plain
  // functions and not connections that end with the screen.
  QPointer<StockDraftScreen> self(this);
  scanButton_ = new HeaderIconButton(
      QStringLiteral("▦"), true,
      [self] {
        if (!self) return;
        self->state_->setViewMode(QStringLiteral("scan"));
        // Comes after the mode is set, because focusSearch() does nothing while the mode is still
        // review.
        self->focusSearch();
      },
      0, receive ? QStringLiteral("สแกน") : QStringLiteral("เลือกสินค้า"), tray);
  scanButton_->setObjectName("stock_scan_view");
  reviewButton_ = new HeaderIconButton(
      QStringLiteral("☰"), false,
      [self] {
        if (self) self->state_->setViewMode(QStringLiteral("review"));
      },
      0, QStringLiteral("ตรวจสอบ"), tray);
  reviewButton_->setObjectName("stock_review_view");
  trayLay->addWidget(scanButton_);
  trayLay->addWidget(reviewButton_);
  frame_->setTrailing(tray);
  frame_->setUnderHeader(new StockOperationTabBar(receive ? 0 : 1));

  views_ = new QStackedWidget;
  // The order fixes the indexes rebuild() switches between: 0 is the scan view, 1 the review view.
  views_->addWidget(buildScanView());
  views_->addWidget(buildReviewView());
  frame_->setBody(views_);

  bar_ = new QWidget;
  bar_->setObjectName("stock_confirm_bar");
  bar_->setAttribute(Qt::WA_StyledBackground);
  bar_->setStyleSheet(QStringLiteral("#stock_confirm_bar{background:white;border-top:1px solid %1;}")
                          .arg(ui::css(ui::scale::kSlate200)));
  confirm_ =
      ui::form::button(QString(), ui::form::filled(receive ? ui::colors::kSuccess : ui::scale::kOrange600), bar_);
  confirm_->setObjectName("stock_confirm");
  confirm_->setMinimumHeight(50);
  // Goes through submit(), as the waiting box's button does, so one check there covers both.
  connect(confirm_, &QPushButton::clicked, this, [this] { submit(); });
  auto* barLay = new QHBoxLayout(bar_);
  barLay->setContentsMargins(16, 10, 16, 14);
  barLay->addWidget(confirm_);
  frame_->setBottomBar(bar_);

  // Connected once all widgets exist, because rebuild() touches nearly all of them without null
  // checks. The guide is the exception, as receiving has none.
  connect(state_, &StockDraftState::changed, this, [this] { rebuild(); });
  rebuild();
  // Started after the connection and the first rebuild(), so a change the start brings about
  // reaches the page.
  state_->start();
  // The search field takes the focus once the page is up.
  QTimer::singleShot(150, this, [this] { focusSearch(); });
}

ReceiveStockScreen::ReceiveStockScreen(QWidget* parent) : StockDraftScreen(StockKind::Receive, parent) {}
StockAdjustmentScreen::StockAdjustmentScreen(QWidget* parent) : StockDraftScreen(StockKind::Adjust, parent) {}

// A screen that is shown again gets the scanner's focus back without a click.
void StockDraftScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  focusSearch();
}

// Never while a quantity or figure is asked: a late call (the page's first focus, a
// load's redraw) would take the field from the dialog, and the scanner's
// next code would be typed into the search instead.
void StockDraftScreen::focusSearch() {
  // Two checks because the dialogs are kept differently: the quantity modal is a member that can
  // be asked whether it is open, while adjustment modals are made anew for each product and only
  // counted.
  if ((qtyModal_ && qtyModal_->isOpen()) || adjustAsked_ > 0) return;
  if (state_->viewMode == QLatin1String("scan")) search_->setFocus(Qt::OtherFocusReason);
}

// Builds the widgets once and leaves their texts empty where rebuild() fills them. The fixed items
// at the top of the recent list decide where its cards may start.
QWidget* StockDraftScreen::buildScanView() {
  const bool receive = kind_ == StockKind::Receive;
  auto* page = new QWidget;
  search_ = ui::form::lineField(
      receive ? QStringLiteral("สแกนหรือพิมพ์รหัสสินค้า / SKU...") : QStringLiteral("สแกนบาร์โค้ด หรือพิมพ์รหัสสินค้า..."), {},
      QStringLiteral("🔍"), {}, page);
  search_->setObjectName("stock_search");
  search_->setMinimumHeight(48);
  // A scanner that ends its code with Return searches at once, the same way as a person pressing
  // Return.
  connect(search_, &QLineEdit::returnPressed, this, [this] { startDetached(state_->searchProduct(search_->text())); });
  camera_ = ui::form::button(QString(), ui::form::outlined(ui::scale::kStone800, ui::scale::kSlate200), page);
  // The mark from a kept picture, not colour-emoji text drawn at every paint.
  camera_->setIcon(
      QIcon(ui::emojiPixmap(QStringLiteral("📷"), camera_->font(), Qt::black, camera_->devicePixelRatioF())));
  camera_->setIconSize(QSize(20, 20));
  camera_->setObjectName("stock_camera");
  camera_->setToolTip(QStringLiteral("เปิดกล้องสแกน"));
  camera_->setFixedSize(48, 48);
  // A click here leaves the focus in the search field, so the next scanned code still lands there.
  camera_->setFocusPolicy(Qt::NoFocus);
  connect(camera_, &QPushButton::clicked, this, [this] { scanBarcodeWithCamera(); });
  const DraftList recent = draftList();
  recentBox_ = recent.box;
  recentLay_ = recent.layout;
  QScrollArea* scroll = recent.scroll;
  scroll->setFocusPolicy(Qt::NoFocus);
  // The list's fixed parts; the cards go between them and the stretch.
  auto* link = new QPushButton(QStringLiteral("ดูทั้งหมด >"), recentBox_);
  link->setObjectName("stock_see_all");
  link->setFlat(true);
  link->setCursor(Qt::PointingHandCursor);
  link->setFocusPolicy(Qt::NoFocus);
  link->setStyleSheet(
      QStringLiteral("QPushButton{border:none;color:%1;font-weight:bold;}").arg(ui::css(ui::scale::kSky600)));
  connect(link, &QPushButton::clicked, this, [this] { state_->setViewMode(QStringLiteral("review")); });
  recentHead_ = new QWidget(recentBox_);
  recentHeading_ = draftLabel(QString(), 14, QFont::Bold, ui::scale::kStone800, recentHead_);
  recentHead_->setLayout(ui::row({recentHeading_, ui::stretch(), link}, 8));
  // The heading is item 0 of the recent list. With the guide below it as item 1, adjustment cards
  // start at 2; receiving has no guide, so its cards start at 1. rebuild() passes this number to
  // syncCards().
  recentLay_->addWidget(recentHead_);
  if (!receive) {
    guide_ = new QWidget(recentBox_);
    guide_->setLayout(ui::column(
        {draftLabel(QStringLiteral("วิธีการปรับปรุงสต็อก"), 15, QFont::Bold, ui::scale::kStone800, guide_),
         draftLabel(QStringLiteral("1. สแกนสินค้าที่ต้องการปรับปรุงยอด"), 13, QFont::Normal, ui::colors::kSlate500, guide_),
         draftLabel(QStringLiteral("2. ระบุจำนวน และเลือกเหตุผล"), 13, QFont::Normal, ui::colors::kSlate500, guide_),
         ui::row({ui::form::pill(QStringLiteral("ของเสีย / ชำรุด = ตัดยอดออก"), ui::scale::kRose600, ui::scale::kRose50,
                                 guide_),
                  ui::form::pill(QStringLiteral("แก้ยอด = บวกยอดเข้า"), ui::scale::kEmerald600, ui::scale::kEmerald50,
                                 guide_),
                  ui::stretch()},
                 8)},
        8, {4, 8, 4, 8}));
    recentLay_->addWidget(guide_);
  }
  // The stretch stays last and takes the spare height, which keeps a short list at the top. Cards
  // are inserted ahead of it.
  recentLay_->addStretch(1);
  waitingNote_ = new QPushButton(page);
  waitingNote_->setObjectName("stock_waiting_note");
  waitingNote_->setFlat(true);
  waitingNote_->setCursor(Qt::PointingHandCursor);
  waitingNote_->setFocusPolicy(Qt::NoFocus);
  waitingNote_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:12px;"
                     "padding:8px 12px;text-align:left;font-weight:bold;}")
          .arg(ui::css(ui::scale::kOrange100), ui::css(ui::scale::kOrange700), ui::css(ui::scale::kAmber500)));
  // Hidden until showWaiting() finds a batch that waits.
  waitingNote_->hide();
  connect(waitingNote_, &QPushButton::clicked, this, [this] { state_->setViewMode(QStringLiteral("review")); });
  page->setLayout(
      ui::column({ui::row({ui::item(search_, 1), camera_}, 8), waitingNote_, ui::item(scroll, 1)}, 14, {16, 4, 16, 8}));
  return page;
}

// Puts the summary, the waiting batch and the reference above the scroll area, so they stay in
// sight however long the list of drafts is.
QWidget* StockDraftScreen::buildReviewView() {
  const bool receive = kind_ == StockKind::Receive;
  auto* page = new QWidget;
  auto* summary = new QWidget(page);
  summary->setObjectName("stock_summary");
  summary->setAttribute(Qt::WA_StyledBackground);
  summary->setStyleSheet(QStringLiteral("#stock_summary{background:white;border:1px solid %1;border-radius:16px;}")
                             .arg(ui::css(ui::scale::kSlate200)));
  summaryCount_ = draftLabel(QString(), 18, 900, ui::scale::kStone800, summary);
  summaryTotal_ = draftLabel(QString(), 18, 900, receive ? ui::colors::kSuccess : ui::scale::kOrange600, summary);
  summary->setLayout(ui::row(
      {ui::item(ui::column({draftLabel(QStringLiteral("จำนวนรายการ"), 12, QFont::Bold, ui::colors::kSlate500, summary),
                            summaryCount_},
                           2),
                1),
       ui::item(ui::column({draftLabel(receive ? QStringLiteral("ชิ้นรวมทั้งหมด") : QStringLiteral("ยอดรวมปรับปรุง"), 12,
                                       QFont::Bold, ui::colors::kSlate500, summary),
                            summaryTotal_},
                           2),
                1)},
      12, {16, 14, 16, 14}));
  reference_ = ui::form::lineField(receive ? QStringLiteral("อ้างอิง / หมายเหตุ (เช่น เลขที่เอกสาร, PO...)")
                                           : QStringLiteral("อ้างอิง / หมายเหตุ (เช่น เลขที่เอกสาร, เหตุผล...)"),
                                   {}, QStringLiteral("📝"), {}, page);
  // submit() passes this text along with the drafts, and the state can empty it through its
  // clearReference hook.
  reference_->setObjectName("stock_reference");
  const DraftList review = draftList();
  reviewBox_ = review.box;
  reviewLay_ = review.layout;
  QScrollArea* scroll = review.scroll;
  auto* listHead = new QWidget(reviewBox_);
  reviewCount_ = draftLabel(QString(), 12, QFont::Bold, ui::colors::kSlate500, listHead);
  listHead->setLayout(
      ui::row({draftLabel(QStringLiteral("รายการสินค้า"), 14, QFont::Bold, ui::scale::kStone800, listHead), ui::stretch(),
               reviewCount_},
              8));
  // The list head is item 0 and the empty notice below is item 1, so review cards start at 2.
  // Another fixed item here would have to change that number in rebuild().
  reviewLay_->addWidget(listHead);
  ui::form::NoticeLook emptyLook;
  emptyLook.title = {15, QFont::Bold, ui::scale::kStone800};
  emptyLook.message = {12.5, QFont::Normal, ui::colors::kSlate500};
  emptyLook.titleFit = emptyLook.messageFit = ui::form::Fit::OneLine;
  emptyLook.spacing = 10;
  emptyLook.padding = QMargins(0, 30, 0, 0);
  emptyLook.centred = false;
  emptyLook.actionLook = ui::form::filled(ui::scale::kStone800);
  emptyLook.actionName = QStringLiteral("stock_go_scan");
  reviewEmpty_ = ui::form::notice(
      QStringLiteral("stock_review_empty"),
      {std::nullopt, receive ? QStringLiteral("ยังไม่มีรายการรับเข้า") : QStringLiteral("ยังไม่มีรายการปรับปรุง"),
       QStringLiteral("กดปุ่มสแกนด้านบนเพื่อเริ่มยิงบาร์โค้ดสินค้า"), QStringLiteral("ไปที่หน้าสแกน"),
       [this] {
         state_->setViewMode(QStringLiteral("scan"));
         focusSearch();
       }},
      emptyLook, reviewBox_);
  reviewLay_->addWidget(reviewEmpty_);
  reviewLay_->addStretch(1);
  waitingBox_ = new QWidget(page);
  waitingBox_->setObjectName("stock_waiting_batch");
  waitingBox_->setAttribute(Qt::WA_StyledBackground);
  waitingBox_->setStyleSheet(
      QStringLiteral("#stock_waiting_batch{background:%1;border:1px solid %2;border-radius:16px;}")
          .arg(ui::css(ui::scale::kOrange100), ui::css(ui::scale::kAmber500)));
  auto* waitingTitle = draftLabel(StockDraftState::kWaitingTitle, 14, QFont::Bold, ui::scale::kOrange700, waitingBox_);
  auto* waitingHint = draftLabel(StockDraftState::kWaitingHint, 12, QFont::Normal, ui::scale::kStone800, waitingBox_);
  waitingHint->setWordWrap(true);
  waitingLines_ = draftLabel(QString(), 13, QFont::Normal, ui::scale::kStone800, waitingBox_);
  waitingLines_->setObjectName("stock_waiting_lines");
  waitingLines_->setWordWrap(true);
  sendAgain_ = ui::form::button(StockDraftState::kSendAgain, ui::form::filled(ui::scale::kOrange600), waitingBox_);
  sendAgain_->setObjectName("stock_send_again");
  // Sending again takes the same path as confirming; the state sees the waiting batch and needs no
  // separate call from here.
  connect(sendAgain_, &QPushButton::clicked, this, [this] { submit(); });
  waitingBox_->setLayout(ui::column({ui::row({ui::item(waitingTitle, 1), sendAgain_}, 8), waitingLines_, waitingHint},
                                    6, {14, 12, 14, 12}));
  waitingBox_->hide();
  page->setLayout(ui::column({summary, waitingBox_, reference_, ui::item(scroll, 1)}, 12, {16, 4, 16, 8}));
  return page;
}

// The figure follows what the button would send: the waiting batch's own total while there is one,
// and the total of the drafts otherwise.
QString StockDraftScreen::confirmText() const {
  // While a batch waits, the confirm sends it, and says so.
  if (state_->waiting)
    return StockDraftState::kSendAgain + QStringLiteral(" (%1 ชิ้น)")
                                             .arg(kind_ == StockKind::Receive
                                                      ? QString::number(state_->waiting->total())
                                                      : signedText(state_->waiting->total()));
  const qint64 total = draftTotal(state_->drafts);
  return kind_ == StockKind::Receive ? QStringLiteral("ยืนยันรับเข้าสต็อก (%1 ชิ้น)").arg(total)
                                     : QStringLiteral("ยืนยันการปรับปรุง (%1 ชิ้น)").arg(total);
}

// Returns the cards of the view in use, read from its layout. The name test leaves out the
// heading, the guide and the empty notice, and the stretch is passed over because it has no
// widget.
QList<QWidget*> StockDraftScreen::draftCards() const {
  QVBoxLayout* lay = state_->viewMode == QLatin1String("review") ? reviewLay_ : recentLay_;
  // In the order shown.
  QList<QWidget*> out;
  for (int i = 0; i < lay->count(); ++i)
    if (QWidget* w = lay->itemAt(i)->widget(); w && w->objectName() == QLatin1String("stock_draft_card")) out << w;
  return out;
}

// A draft can have a card in each list, so the result holds none, one or two. A draft without an
// id is kept under its position key and is not found here.
QList<QWidget*> StockDraftScreen::cardsOfDraft(const QString& draftId) const {
  QList<QWidget*> out;
  for (const DraftCards* cards : {&recentCards_, &reviewCards_})
    if (const auto it = cards->constFind(draftId); it != cards->constEnd()) out << it->card;
  return out;
}

// Gives a box emoji, or the product's picture with that emoji as its fallback. Both are fixed to
// the same size, so the text beside them does not shift. The emoji scales with the box: 40 gives
// 18, 44 gives 20 and 92 gives 41.
QWidget* StockDraftScreen::productPicture(const QVariantMap& row, int size) {
  auto* fallback = new ui::EmojiLabel(QStringLiteral("📦"), qRound(size * 0.45));
  fallback->setAlignment(Qt::AlignCenter);
  fallback->setFixedSize(size, size);
  fallback->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(ui::css(ui::scale::kSlate50)));
  const QString url = state_->getImageUrl(row);
  // With no address for the picture, the emoji is the final widget and no image is made.
  if (url.isEmpty()) return fallback;
  auto* pic = ui::corsSafeNetworkImage(fallback, url);
  pic->setFit(ui::CorsSafeNetworkImage::Fit::Cover);
  pic->setCornerRadius(10);
  pic->setFixedSize(size, size);
  return pic;
}

// The key under which a card is found again at the next rebuild. A draft without an id gets its
// place instead, \"@3\" at position 3. Drafts with equal keys would share one card, so ids have to
// differ within the list.
QString StockDraftScreen::cardKey(const QVariantMap& d, int position) {
  const QString id = read::text(d.value("id"));
  return id.isEmpty() ? QStringLiteral("@%1").arg(position) : id;
}

// Makes a card and sets what stays fixed for its life: picture, name, barcode, type and delete
// button. Position and quantity are left to refreshCard(), which also serves cards that are kept,
// so a change to any other value does not show on an existing card.
StockDraftScreen::DraftCard StockDraftScreen::draftCard(const QVariantMap& d, int position, bool review) {
  const bool receive = kind_ == StockKind::Receive;
  DraftCard c;
  // Made inside its list: a card moved under the list later is polished again.
  auto* card = new DraftCardView(review ? reviewBox_ : recentBox_);
  c.card = card;
  const QString name = read::text(d.value("name"));
  const QString barcode = read::text(d.value("barcode"));
  const QString id = read::text(d.value("id"));
  card->setProperty("draft_id", id);
  // Only adjustment cards carry a picture. Its address depends on the state, which is why
  // rebuild() drops all cards when the brand id changes.
  if (!receive) card->setLead(productPicture(d, review ? 44 : 40));
  QString tag;
  QColor tagInk;
  if (!receive && review) {
    const QString type = read::text(d.value("type"));
    tag = getTypeLabel(type);
    tagInk = getTypeColor(type);
  }
  card->setTexts(name.isEmpty() ? (receive || !review ? QStringLiteral("ไม่มีชื่อ") : QString()) : name,
                 (review && !receive ? QString() : QStringLiteral("บาร์โค้ด: ")) +
                     (barcode.isEmpty() ? QStringLiteral("-") : barcode),
                 tag, tagInk);
  if (review) {
    // The bin drawn as the house's glyph: the emoji's outline came out faint in rose.
    auto* del = ui::form::button(QString(), ui::form::outlined(ui::scale::kRose600, ui::scale::kRose100), card);
    del->setIcon(ui::glyphIcon(ui::Glyph::Delete, QColor::fromRgba(ui::scale::kRose600)));
    del->setIconSize(QSize(18, 18));
    del->setObjectName("draft_delete");
    del->setFixedSize(36, 36);
    // The button remembers the key and not the position, because removing or adding other drafts
    // moves this one while the card stays.
    const QString key = cardKey(d, position);
    connect(del, &QPushButton::clicked, this, [this, id, key] { startDetached(removeAsked(id, key)); });
    card->setTrailing(del);
  }
  refreshCard(c, d, position, review);
  return c;
}

// Brings a card up to date with its draft and skips the repainting if the quantity is the same,
// which keeps a rebuild over hundreds of cards cheap.
void StockDraftScreen::refreshCard(DraftCard& c, const QVariantMap& d, int position, bool review) {
  const bool receive = kind_ == StockKind::Receive;
  if (receive && position != c.position) c.card->setPosition(position);
  // Stored for adjustments too, although their cards show no position: removeAsked() reads it to
  // tell the state which draft to remove.
  c.position = position;
  const qint64 qty = wholeCount(d.value("qty"));
  // A new card has no quantity text yet, so it is filled even if its quantity equals the value the
  // struct began with.
  if (!c.card->quantityText().isEmpty() && qty == c.qty) return;
  const bool negative = qty < 0;
  const QString qtyText = receive ? QStringLiteral("+%1 ชิ้น").arg(qty)
                                  : (review ? signedText(qty) : signedText(qty) + QStringLiteral(" ชิ้น"));
  // Below zero is rose; zero and above are emerald.
  c.card->setQuantity(qtyText, negative ? ui::scale::kRose600 : ui::scale::kEmerald600,
                      negative ? ui::scale::kRose50 : ui::scale::kEmerald50);
  c.qty = qty;
  c.card->setProperty("draft_qty", qty);
}

// Empties the map it is given, so a caller that wants a single card gone passes a map holding just
// that one.
void StockDraftScreen::dropCards(QVBoxLayout* lay, DraftCards& cards) {
  for (const DraftCard& c : cards) {
    // Out of the list and out of sight at once (a card's own button may be
    // what asked for this), freed later; taking it off its parent here would
    // walk the window's focus chain for each card.
    lay->removeWidget(c.card);
    c.card->hide();
    // The card lives on until the event loop frees it. With another name, a search for draft cards
    // by object name no longer finds it.
    c.card->setObjectName(QStringLiteral("stock_draft_card_gone"));
    c.card->deleteLater();
  }
  cards.clear();
}

// Makes the layout from index first onwards match shown, reusing cards by key. It drops cards no
// longer shown, then makes or refreshes each one and puts it in place. With seven drafts the
// recent list shows positions 6 to 2; when an eighth comes, card 2 goes, card 7 is inserted at the
// front, and the other four are already in place and are not moved.
void StockDraftScreen::syncCards(QVBoxLayout* lay, DraftCards& cards, const QList<ShownDraft>& shown, int first,
                                 bool review) {
  const QList<QVariantMap>& drafts = state_->drafts;
  QSet<QString> keep;
  for (const ShownDraft& s : shown) keep.insert(s.key);
  for (auto it = cards.begin(); it != cards.end();) {
    if (keep.contains(it.key())) {
      ++it;
      continue;
    }
    // A map of one, because dropCards() clears what it gets and the iterator into cards must stay
    // valid for the erase below.
    DraftCards gone;
    gone.insert(it.key(), *it);
    dropCards(lay, gone);
    // The erase gives the next entry, so the loop does not advance the iterator itself here.
    it = cards.erase(it);
  }
  for (int k = 0; k < shown.size(); ++k) {
    const ShownDraft& s = shown[k];
    auto it = cards.find(s.key);
    if (it == cards.end()) {
      it = cards.insert(s.key, draftCard(drafts[s.position], s.position, review));
    } else {
      refreshCard(*it, drafts[s.position], s.position, review);
    }
    // Places before this one are already right, so each card is compared with a single item. If
    // that item is the stretch, its widget is null and the card goes in ahead of it.
    const int want = first + k;
    // Read at its place, not searched for: hundreds of cards make a search per card slow.
    QLayoutItem* at = lay->itemAt(want);
    if (!at || at->widget() != it->card) {
      // A card further down must leave its old place first, or it would stand in the layout twice.
      // For a new card this does nothing.
      lay->removeWidget(it->card);
      lay->insertWidget(want, it->card);
    }
  }
}

// Draws the whole page from the state and keeps no result between calls apart from the cards, so
// it can run after any change, in either view. Reused cards make repeated calls cheap.
void StockDraftScreen::rebuild() {
  const bool receive = kind_ == StockKind::Receive;
  const bool review = state_->viewMode == QLatin1String("review");
  const QList<QVariantMap>& drafts = state_->drafts;
  scanButton_->setActive(!review);
  reviewButton_->setActive(review);
  reviewButton_->setBadgeCount(int(drafts.size()));
  views_->setCurrentIndex(review ? 1 : 0);
  // The store id comes after the drafts at times: cards made before it show
  // pictures from the wrong folder.
  if (cardsBrand_ != state_->brandId) {
    // Noted first, then both lists are emptied; the syncing below makes their cards again with the
    // new picture addresses.
    cardsBrand_ = state_->brandId;
    dropCards(recentLay_, recentCards_);
    dropCards(reviewLay_, reviewCards_);
  }

  // The scan view: the newest five, newest first, under the heading; the
  // guide (adjustments) while there are none.
  recentHead_->setVisible(!drafts.isEmpty());
  recentHeading_->setText(
      (receive ? QStringLiteral("รายการที่ยิงแล้ว (%1 รายการ)") : QStringLiteral("รายการที่ปรับปรุงแล้ว (%1 รายการ)"))
          .arg(drafts.size()));
  // Receiving has no guide, so the pointer is null there.
  if (guide_) guide_->setVisible(drafts.isEmpty());
  QList<ShownDraft> recent;
  // The lowest position shown: 2 for seven drafts, giving 6, 5, 4, 3, 2, and 0 for three drafts,
  // giving 2, 1, 0. With no drafts the loop starts at -1 and does not run.
  const int from = int(qMax<qsizetype>(0, drafts.size() - 5));
  for (int i = int(drafts.size()) - 1; i >= from; --i) recent.append({cardKey(drafts[i], i), i});
  // The start index counts the list's fixed items. A hidden guide still has its place in the
  // layout, so it counts whether or not it is seen.
  syncCards(recentLay_, recentCards_, recent, guide_ ? 2 : 1, false);

  // The review view: every draft in its order.
  const qint64 total = draftTotal(drafts);
  summaryCount_->setText(QStringLiteral("%1 SKU").arg(drafts.size()));
  summaryTotal_->setText((receive ? QString::number(total) : signedText(total)) + QStringLiteral(" ชิ้น"));
  reviewCount_->setText(drafts.isEmpty() ? QString() : QStringLiteral("%1 รายการ").arg(drafts.size()));
  // With a batch waiting the page is not empty even without drafts, so the notice stays away and
  // the waiting box speaks instead.
  reviewEmpty_->setVisible(drafts.isEmpty() && !state_->waiting);
  // Made whole when shown and at the first load (the screen opening);
  if (review || reviewCards_.isEmpty()) {
    QList<ShownDraft> all;
    all.reserve(drafts.size());
    for (int i = 0; i < drafts.size(); ++i) all.append({cardKey(drafts[i], i), i});
    // A full sync also gives every card its current position. The lighter path below leaves a card
    // alone if its draft has moved, as its place in the hidden list is not right until the next
    // full sync.
    syncCards(reviewLay_, reviewCards_, all, 2, true);
  } else {
    // hidden, the list is put in order when it is shown again; until then
    // its cards only take their drafts' quantities (a scan merges into one of
    // hundreds), so a scan neither walks nor lays out every card.
    for (int i = 0; i < drafts.size(); ++i)
      if (const auto it = reviewCards_.find(cardKey(drafts[i], i)); it != reviewCards_.end() && it->position == i)
        refreshCard(*it, drafts[i], i, true);
  }

  showWaiting();
  // A waiting batch keeps the bar in sight without any drafts, since it can still be sent.
  bar_->setVisible(review && (!drafts.isEmpty() || state_->waiting));
  bar_->raise();
  // Off while sending; submit() checks the same flag for calls that come another way.
  confirm_->setEnabled(!state_->isSubmitting);
  confirm_->setText(state_->isSubmitting ? QStringLiteral("กำลังส่ง...") : confirmText());
  frame_->setBottomBar(bar_);
  // Takes the focus only if no child of the screen holds it, so a redraw does not pull it out of
  // another field.
  if (!review && (!focusWidget() || focusWidget() == this)) focusSearch();
}

// The id and key are taken by value because the coroutine can outlive the click that started it,
// and the card with it. Receiving removes by id, adjustment by the draft's position.
QCoro::Task<> StockDraftScreen::removeAsked(QString id, QString key) {
  QPointer<StockDraftScreen> self(this);
  // A draft that is part of the waiting batch is asked about first; others go without a question.
  if (state_->isInWaitingBatch(id)) {
    ui::form::Question q;
    q.title = StockDraftState::kRemoveWaitingTitle;
    q.lines << ui::form::QuestionLine{StockDraftState::kRemoveWaitingText,
                                      {13, QFont::Normal, ui::colors::kSlate500},
                                      ui::form::Fit::Wrap,
                                      Qt::AlignLeft | Qt::AlignVCenter};
    q.no = QStringLiteral("ยกเลิก");
    q.yes = StockDraftState::kRemoveAnyway;
    ui::form::QuestionLook look;
    look.name = QStringLiteral("stock_remove_waiting");
    look.titleName.clear();
    look.noName = QStringLiteral("stock_remove_cancel");
    look.yesName = QStringLiteral("stock_remove_confirm");
    look.radius = 20;
    look.padding = {22, 20, 22, 20};
    look.head.title = {16, 900, ui::scale::kStone800};
    look.head.titleFit = ui::form::Fit::Natural;
    look.noLook = ui::form::outlined(ui::scale::kStone800, ui::scale::kSlate200);
    look.yesLook = ui::form::filled(ui::scale::kRose600);
    look.buttonSpacing = 10;
    look.maxWidth = 420;
    auto asked = ui::form::ask(this, q, look);
    const ui::form::Answer answer = co_await std::move(asked);
    // Any answer other than yes leaves the draft, and so does a screen closed while the question
    // was open. The check on self has to come before members are touched again.
    if (!self || answer != ui::form::Answer::Yes) co_return;
  }
  if (kind_ == StockKind::Receive) {
    auto job = state_->removeDraft(id);
    co_await std::move(job);
    co_return;
  }
  // The card outlives moves in the list: its draft's place now.
  const auto it = reviewCards_.constFind(key);
  // The position is looked up after the question, not before it, since drafts may have changed
  // meanwhile. If the card is gone, so is its draft, and nothing is removed.
  if (it == reviewCards_.constEnd()) co_return;
  auto job = state_->removeDraftAt(it->position);
  co_await std::move(job);
}

// The batch shows as a full box in the review view and as a one-line note leading there in the
// scan view. Both are hidden first when nothing waits, and the texts are left as they were.
void StockDraftScreen::showWaiting() {
  const std::optional<StockBatch>& w = state_->waiting;
  const bool review = state_->viewMode == QLatin1String("review");
  waitingBox_->setVisible(w.has_value());
  waitingNote_->setVisible(w.has_value() && !review);
  if (!w) return;
  QStringList lines;
  for (const StockBatchPart& p : w->parts) {
    const QString qty = kind_ == StockKind::Receive ? QStringLiteral("+%1").arg(p.qty) : signedText(p.qty);
    // All three values go into one arg() call, which fills them in a single pass, so a product
    // name containing %1 is not filled in again. A part named A with no barcode and quantity 3
    // reads \"• A (-) +3 ชิ้น\" when receiving.
    lines << QStringLiteral("• %1 (%2) %3 ชิ้น")
                 .arg(p.name.isEmpty() ? QStringLiteral("ไม่มีชื่อ") : p.name,
                      p.barcode.isEmpty() ? QStringLiteral("-") : p.barcode, qty);
  }
  waitingLines_->setText(lines.join(QLatin1Char('\n')));
  // Shares the sending flag with the confirm button, so both are off at the same time.
  sendAgain_->setEnabled(!state_->isSubmitting);
  waitingNote_->setText(QStringLiteral("⚠ ") + StockDraftState::kWaitingTitle +
                        QStringLiteral(" (%1 รายการ) · ดูรายการ").arg(w->parts.size()));
}

void StockDraftScreen::submit() {
  // A second press while a batch is on its way is dropped here, whichever button it came from.
  if (state_->isSubmitting) return;
  startDetached(state_->submitToCloud(reference_->text()));
}

void StockDraftScreen::scanBarcodeWithCamera() {
  QPointer<StockDraftScreen> self(this);
  ui::BarcodeScannerModal::show(this, [self](const QString& code) {
    // The scanner may report a code after this screen has closed; such a code is dropped.
    // Otherwise it takes the same search as a typed one.
    if (self) startDetached(self->state_->searchProduct(code));
  });
}

// Picks the dialog by kind and finishes when it does. The product is taken by value so that it
// stays valid while the dialog is open.
QCoro::Task<> StockDraftScreen::openEntry(QVariantMap product) {
  if (kind_ == StockKind::Receive) {
    auto job = showQtyDialog(product);
    co_await std::move(job);
  } else {
    auto job = showAdjustDialog(product);
    co_await std::move(job);
  }
}

// Builds the quantity box once. It is kept between products, so nothing of a certain product is
// set here; fillQtyBox() does that before each opening.
StockDraftScreen::QtyBox StockDraftScreen::makeQtyBox() {
  QtyBox q;
  auto* box = new QWidget;
  q.box = box;
  box->setObjectName(kEntryName);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#%1{background:white;border-radius:24px;}").arg(QString::fromLatin1(kEntryName)));
  // The mark from a kept picture: a colour emoji in the title's text is
  // decoded from the font again at each layout and paint.
  auto* mark = new ui::EmojiLabel(QStringLiteral("📦"), 17, box);
  mark->setObjectName("stock_entry_mark");
  q.title = draftLabel(QString(), 17, 900, ui::scale::kStone800, box, ui::form::Fit::OneLine);
  q.title->setObjectName("stock_entry_title");
  q.code = draftLabel(QString(), 12, QFont::Normal, ui::colors::kSlate500, box);
  q.code->setObjectName("stock_entry_code");
  q.field = new QLineEdit(box);
  q.field->setObjectName("stock_qty");
  // A quantity only: a sign and at most seven digits.
  q.field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,7}")), q.field));
  QPointer<StockDraftScreen> self(this);
  // The filter is a child of the field and goes with it. A code caught here is bare text with no
  // product looked up yet, hence the empty second argument.
  q.field->installEventFilter(new ScanBurstFilter(q.field, [self](const QString& code) {
    if (self) self->codeWhileAsked(code, std::nullopt);
  }));
  q.queued = draftLabel(QString(), 12, QFont::Bold, ui::scale::kOrange700, box);
  q.queued->setObjectName("stock_entry_queued");
  q.queued->setAlignment(Qt::AlignCenter);
  q.queued->hide();
  q.field->setAlignment(Qt::AlignCenter);
  q.field->setMinimumHeight(64);
  q.field->setStyleSheet(
      QStringLiteral("QLineEdit{font-size:30px;font-weight:900;border:1.5px solid %1;border-radius:14px;}")
          .arg(ui::css(ui::scale::kSlate200)));
  auto* help = draftLabel(QStringLiteral("ใส่ - (ลบ) ด้านหน้าเพื่อลดยอด"), 12, QFont::Normal, ui::colors::kSlate500, box);
  help->setAlignment(Qt::AlignCenter);
  auto* cancel =
      ui::form::button(QStringLiteral("ยกเลิก"), ui::form::outlined(ui::scale::kStone800, ui::scale::kSlate200), box);
  cancel->setObjectName("stock_entry_cancel");
  auto* ok = ui::form::button(QStringLiteral("ตกลง"), ui::form::filled(ui::colors::kSuccess), box);
  ok->setObjectName("stock_entry_ok");
  // The handlers keep the plain field pointer because q is a local that is gone once this method
  // returns.
  QLineEdit* field = q.field;
  // Ends the modal without a quantity, which showQtyDialog() reads as 0 and does not save.
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box); });
  QObject::connect(ok, &QPushButton::clicked, box, [box, field] {
    ui::ResponsiveModal::finish(box, QVariant::fromValue<qlonglong>(typedQuantity(field->text())));
  });
  // A person's Return confirms (a scanner's is taken by the filter).
  QObject::connect(q.field, &QLineEdit::returnPressed, ok, &QPushButton::click);
  // Focus given to the box passes on to the field, so the opened modal is ready for typing.
  box->setFocusProxy(q.field);
  box->setLayout(ui::column({ui::row({mark, ui::item(q.title, 1)}, 6), q.code, q.field, q.queued, help,
                             ui::row({ui::item(cancel, 1), ui::item(ok, 1)}, 10)},
                            12, {22, 20, 22, 20}));
  return q;
}

// Clears away what the last product left in the kept box: both texts are replaced and the quantity
// starts at 1 again.
void StockDraftScreen::fillQtyBox(const QtyBox& q, const QString& name, const QString& barcode) {
  q.title->setText(name.isEmpty() ? QStringLiteral("ไม่มีชื่อสินค้า") : name);
  q.code->setText(QStringLiteral("บาร์โค้ด: ") + (barcode.isEmpty() ? QStringLiteral("-") : barcode));
  q.field->setText(QStringLiteral("1"));
  // Selected, and focused when the modal gives the box the focus (its proxy).
  q.field->selectAll();
}

// Before a first quantity is asked the pointer is null, and deleting null does nothing.
StockDraftScreen::~StockDraftScreen() {
  // The kept modal lies on the window's overlay, not under the screen.
  delete qtyModal_.data();
}

// Decides what a scan means while a quantity is being asked. The same product again adds one, so
// the starting 1 becomes 2; anything else joins the queue and is asked when this dialog is done.
void StockDraftScreen::codeWhileAsked(const QString& code, const std::optional<QVariantMap>& product) {
  const auto same = [&] {
    // A product already looked up is compared by id. A bare code has to match the asked product's
    // barcode or its SKU, and an empty SKU matches nothing.
    if (product) return read::text(product->value("id")) == read::text(asked_.value("id"));
    return code == read::text(asked_.value("barcode")) ||
           (!read::text(asked_.value("sku")).isEmpty() && code == read::text(asked_.value("sku")));
  };
  if (qtyModal_ && qtyModal_->isOpen() && same()) {
    // The new count builds on what the field holds, so a typed 5 becomes 6.
    qtyBox_.field->setText(QString::number(typedQuantity(qtyBox_.field->text()) + 1));
    qtyBox_.field->selectAll();
    return;
  }
  // The product is kept if it is known, which spares a second search when its turn comes.
  queued_.append({code, product});
  showQueued();
}

void StockDraftScreen::showQueued() {
  // Until the first quantity box is made there is no label to write to.
  if (!qtyBox_.queued) return;
  qtyBox_.queued->setVisible(!queued_.isEmpty());
  qtyBox_.queued->setText(QStringLiteral("สแกนรอไว้อีก %1 รหัส (ถามจำนวนต่อหลังกดตกลง)").arg(queued_.size()));
}

// Asks the quantity for one product, saves it, then goes on with the queue. One modal serves all
// products, so a second call while it is open hands its product to codeWhileAsked() and returns.
QCoro::Task<> StockDraftScreen::showQtyDialog(QVariantMap product) {
  QPointer<StockDraftScreen> self(this);
  // A code found while the dialog asks for another: counted or queued.
  if (qtyModal_ && qtyModal_->isOpen()) {
    codeWhileAsked(read::text(product.value("barcode")), product);
    co_return;
  }
  const QString name = read::text(product.value("name"));
  const QString barcode = read::text(product.value("barcode"));
  ui::ResponsiveModalOptions options;
  options.asDialog = true;
  // Nothing of the page changes while the quantity is asked.
  options.backdropFromWindow = true;
  // A kept modal on another window (the screen moved) is made again there.
  if (qtyModal_ && qtyModal_->window() != window()) delete qtyModal_.data();
  // Deleting the modal just above also empties this guarded pointer, so the same branch covers a
  // first opening and a move to another window.
  if (!qtyModal_) {
    qtyBox_ = makeQtyBox();
    qtyModal_ = ui::ResponsiveModal::makeKept(this, qtyBox_.box, 420, options);
  }
  fillQtyBox(qtyBox_, name, barcode);
  // Set before the modal opens, because codes scanned from then on are compared with it.
  asked_ = product;
  // Codes still queued from earlier dialogs show in the count from the start.
  showQueued();
  auto modal = qtyModal_->open();
  const QVariant result = co_await std::move(modal);
  // The screen may be closed while the modal is open; members are out of reach from then on.
  if (!self) co_return;
  asked_.clear();
  // The scanner may type the next code at once: the field takes it while the merge is written.
  focusSearch();
  // A modal closed without a value counts as 0. Negative figures do pass: -2 is saved as it
  // stands, which is how a received amount is lowered.
  const qint64 qty = result.isValid() && !result.isNull() ? result.toLongLong() : 0;
  // Zero writes nothing, but the queue below still runs, so cancelling one product does not lose
  // the codes scanned after it.
  if (qty != 0) {
    auto save = state_->saveToDraft(product, qty);
    co_await std::move(save);
    if (!self) co_return;
  }
  self->focusSearch();
  // The codes scanned meanwhile, each asked in its turn (one not found is
  // said so by its toast, and the next is asked).
  while (!queued_.isEmpty() && !(qtyModal_ && qtyModal_->isOpen())) {
    const Queued next = queued_.takeFirst();
    // The dialog started here runs this same loop at its own end, so this one stops and leaves it
    // the rest of the queue.
    if (next.product) {
      startDetached(openEntry(*next.product));
      co_return;
    }
    // A bare code is searched now. If that opens the dialog, the loop's test ends it and the new
    // dialog carries on; if nothing is found, the next code follows.
    auto lookup = state_->searchProduct(next.code);
    co_await std::move(lookup);
    if (!self) co_return;
  }
}

// Asks type and quantity in a modal made anew for each product. The draft is written from inside
// the modal, which closes once that is done, so no quantity comes back to this method.
QCoro::Task<> StockDraftScreen::showAdjustDialog(QVariantMap product) {
  QPointer<StockDraftScreen> self(this);
  const QString name = read::text(product.value("name"));
  const QString barcode = read::text(product.value("barcode"));
  // The OK handler reaches the state through this pointer, since the box does not belong to the
  // screen.
  QPointer<StockDraftState> st(state_);
  auto builder = [this, name, barcode, product, st]() -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(kEntryName);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("#stock_entry{background:white;border-top-left-radius:24px;border-top-right-radius:24px;}"));
    auto* pic = productPicture(product, 92);
    auto* title = draftLabel(name.isEmpty() ? QStringLiteral("ไม่มีชื่อสินค้า") : name, 17, 900, ui::scale::kStone800, box,
                             ui::form::Fit::OneLine);
    title->setAlignment(Qt::AlignCenter);
    auto* code = ui::form::label(barcode.isEmpty() ? QStringLiteral("-") : barcode,
                                 {12, QFont::Normal, ui::colors::kSlate500, QStringLiteral("monospace")}, box);
    code->setAlignment(Qt::AlignCenter);
    auto* hint = draftLabel(QString(), 12, QFont::Normal, ui::colors::kSlate500, box);
    hint->setObjectName("stock_entry_hint");
    hint->setAlignment(Qt::AlignCenter);
    // The chosen type lives on the heap because the painter, the type buttons and the OK handler
    // all share it after the builder has returned. Waste is chosen at the start.
    auto selected = std::make_shared<QString>(kWaste);
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(8);
    auto types = std::make_shared<QList<QPushButton*>>();
    // Restyles all type buttons and sets the hint from the chosen type. Given a button it first
    // adds it to the list; given null it only repaints.
    auto painter = std::make_shared<std::function<void(QPushButton*)>>([types, selected, hint](QPushButton* add) {
      if (add) types->append(add);
      for (QPushButton* b : *types) {
        const bool on = b->property("stock_type").toString() == *selected;
        ui::form::restyle(b, on ? ui::form::filled(ui::scale::kStone800)
                                : ui::form::outlined(ui::colors::kSlate500, ui::scale::kSlate200));
      }
      hint->setText(*selected == kCorrection ? QStringLiteral("แก้ยอดจะบวกจำนวนตามที่กรอก")
                                             : QStringLiteral("ของเสีย/ชำรุด จะตัดยอดออกจากสต็อก"));
    });
    for (const QString& type : {kWaste, kDamaged, kCorrection}) {
      auto* b =
          ui::form::button(getTypeLabel(type), ui::form::outlined(ui::colors::kSlate500, ui::scale::kSlate200), box);
      b->setObjectName("stock_type_" + type.toLower());
      // The painter compares this property with the chosen type, so the label can change without
      // affecting the choice.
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
    field->setStyleSheet(
        QStringLiteral("QLineEdit{font-size:30px;font-weight:900;border:1.5px solid %1;border-radius:14px;}")
            .arg(ui::css(ui::scale::kSlate200)));
    auto* ok = ui::form::button(QStringLiteral("ตกลง"), ui::form::filled(ui::scale::kStone800), box);
    ok->setObjectName("stock_entry_ok");
    QObject::connect(ok, &QPushButton::clicked, box, [box, field, selected, product, st, ok] {
      const qint64 typed = typedQuantity(field->text());
      // The sign comes from the type, not from the typing, so zero and negative amounts are
      // refused with a warning and the modal stays open.
      if (typed <= 0) {
        AppToast::warning(box, StockDraftState::kQtyAboveZero);
        return;
      }
      if (!st) return;
      // Turned off until the modal closes, so a second click cannot add the same adjustment twice
      // while the first is being written.
      ok->setEnabled(false);
      // The modal may be closed by hand during the write; finish() is then left out.
      QPointer<QWidget> alive(box);
      // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
      // into the coroutine's frame, while captures would die with the lambda object at the first
      // suspension.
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
    // Runs once the event loop is back, after the builder has returned its box, so the field is
    // focused with the rest in place. With the field as context, the call is dropped if the field
    // is gone by then.
    QTimer::singleShot(0, field, [field] {
      field->setFocus(Qt::OtherFocusReason);
      field->selectAll();
    });
    return box;
  };
  ui::ResponsiveModalOptions options;
  options.asDialog = false;
  options.mobileTopRadius = 24;
  // Counted before the modal opens, so focusSearch() already stands back while it is being built.
  // A count rather than a flag keeps it right if two modals overlap: the search waits for both.
  ++adjustAsked_;
  auto modal = ui::showResponsiveModal(this, builder, 560, options);
  co_await std::move(modal);
  if (!self) co_return;
  // Must come before focusSearch(), which refuses to act while the count is above zero. A screen
  // that is gone has no count to lower.
  --self->adjustAsked_;
  self->focusSearch();
}

// Finds the open entry dialog of either kind through the object names given when the boxes are
// built, so renaming those widgets breaks this lookup. With no dialog open the result comes back
// without content.
StockEntryDialog openStockEntry(QWidget* window) {
  StockEntryDialog d;
  // Only the window's open modals: a walk of every widget costs as much as a
  // frame with hundreds of draft cards.
  ui::OverlayHost* host = window ? ui::OverlayHost::of(window) : nullptr;
  if (!host) return d;
  // The kept quantity modal can exist while closed, so being visible is part of the test. If
  // several match, the last in the list wins.
  for (QWidget* entry : host->entries())
    if (auto* modal = qobject_cast<ui::ResponsiveModal*>(entry);
        modal && modal->isVisible() && modal->content() && modal->content()->objectName() == QLatin1String(kEntryName))
      d.content = modal->content();
  if (!d.content) return d;
  d.quantity = d.content->findChild<QLineEdit*>("stock_qty");
  d.ok = d.content->findChild<QPushButton*>("stock_entry_ok");
  // Stays null for the adjustment dialog, which has no cancel button; in the same way the quantity
  // dialog yields no type buttons.
  d.cancel = d.content->findChild<QPushButton*>("stock_entry_cancel");
  for (const QString& type : {kWaste, kDamaged, kCorrection})
    if (auto* b = d.content->findChild<QPushButton*>("stock_type_" + type.toLower())) d.types << b;
  return d;
}

}  // namespace qv::stock
