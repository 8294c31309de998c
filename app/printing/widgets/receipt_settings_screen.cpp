/*
 * Builds the receipt settings page around one state object that the page owns and every card
 * reads. User actions call into the state, its changed signal runs refresh(), and refresh() pushes
 * the new values into all the cards, so the cards need not know each other. The header's back
 * button, the Escape and Back keys and the mouse's back button all end in handleBackNavigation(),
 * a coroutine that may ask about unsaved addresses before the page goes. A registration function
 * at the end lets the print failure dialog open the page.
 */
#include "printing/widgets/receipt_settings_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "account/permission_route_helper.h"
#include "core/start_detached.h"
#include "printing/printing_palette.h"
#include "printing/receipt_settings_screen_state.h"
#include "printing/widgets/printer_failure_dialog.h"
#include "printing/widgets/receipt_behavior_card.h"
#include "printing/widgets/receipt_paper_size_card.h"
#include "printing/widgets/receipt_preview_card.h"
#include "printing/widgets/receipt_settings_card.h"
#include "printing/widgets/receipt_status_overview.h"
#include "printing/widgets/receipt_wifi_card.h"
#include "printing/widgets/receipt_windows_usb_card.h"
#include "ui/app_toast.h"
#include "ui/cross_fade.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/page_frame.h"
#include "ui/zarvopos_page_header.h"
#include "ui/text_lines.h"

namespace qv {

namespace {

// One answerer for the whole process, created on first use. An empty std::function tests false,
// which is how askToLeave() knows to show the real dialog.
ReceiptSettingsScreen::LeaveAnswerer& leaveAnswerer() {
  static ReceiptSettingsScreen::LeaveAnswerer a;
  return a;
}

// Sets only size, cursor and font. The colours come from the caller, through a style sheet in the
// dialog or styleSaveButton() on the page.
QPushButton* filledButton(const QString& label, int height, QWidget* parent) {
  auto* b = new QPushButton(ui::buttonText(label), parent);
  b->setFixedHeight(height);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(ui::appFont(14, 700));
  return b;
}

// The question before leaving with unsaved addresses.
QWidget* leaveDialog() {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("leave_dialog"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(22, 22, 22, 20);
  col->setSpacing(14);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  auto* tile = new QLabel(box);
  tile->setFixedSize(42, 42);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(ui::glyphIcon(ui::Glyph::Exclamation, QColor::fromRgba(ui::colors::kWarning)).pixmap(22, 22));
  tile->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(ui::css(ui::scale::kAmber100)));
  head->addWidget(tile, 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  words->addWidget(receipt_ui::text(QStringLiteral("ยังไม่ได้บันทึกข้อมูล"), 16, 700));
  words->addWidget(receipt_ui::text(QStringLiteral("มีการเปลี่ยนแปลง IP ที่ยังไม่ได้บันทึก"), 12.5, 400, ui::scale::kStone500));
  head->addLayout(words, 1);
  // The labels in the nested layouts were made without a parent. Joining head to col, which is
  // installed on box, makes them children of box.
  col->addLayout(head);
  auto* body =
      receipt_ui::text(QStringLiteral("คุณมีการแก้ไข IP เครื่องพิมพ์ที่ยังไม่ได้บันทึก ต้องการบันทึกก่อนออกจากหน้านี้หรือไม่?"), 13.5);
  body->setWordWrap(true);
  col->addWidget(body);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  auto* discard = filledButton(QStringLiteral("ทิ้งการเปลี่ยนแปลง"), 42, box);
  discard->setObjectName(QStringLiteral("leave_discard"));
  discard->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:12px;}")
                             .arg(ui::css(ui::scale::kStone100), ui::css(printing_palette::kDark)));
  auto* save = filledButton(QStringLiteral("บันทึก"), 42, box);
  save->setObjectName(QStringLiteral("leave_save"));
  save->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:12px;}")
                          .arg(ui::css(printing_palette::kInk)));
  // The value given to finish() must stay a bool to match showResponsiveModalAs<bool>: false
  // discards, true saves.
  QObject::connect(discard, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box, false); });
  QObject::connect(save, &QPushButton::clicked, box, [box] { ui::ResponsiveModal::finish(box, true); });
  buttons->addWidget(discard, 1);
  buttons->addWidget(save, 1);
  col->addLayout(buttons);
  return box;
}

}  // namespace

// Holds for every screen until it is replaced; passing an empty function brings the dialog back.
void ReceiptSettingsScreen::setLeaveAnswererForTests(LeaveAnswerer answerer) { leaveAnswerer() = std::move(answerer); }

ReceiptSettingsScreen::ReceiptSettingsScreen(const QString& brandId, QWidget* parent)
    : QWidget(parent), brandId_(brandId), state_(new ReceiptSettingsScreenState(brandId, this)) {
  setObjectName(QStringLiteral("ReceiptSettingsScreen"));
  // Lets the page itself take keyboard focus, so that keyPressEvent() can receive Escape and Back.
  setFocusPolicy(Qt::StrongFocus);
  QVBoxLayout* col = ui::form::pageColumn(this, {ui::scale::kStone50, {}, 0});
  QWidget* page = col->parentWidget();
  // Made without a parent, since the header that receives it is only built below.
  headerSave_ = filledButton(QStringLiteral("บันทึก"), 36, nullptr);
  headerSave_->setObjectName(QStringLiteral("header_save"));
  connect(headerSave_, &QPushButton::clicked, this, [this] { startDetached(state_->saveSettings()); });
  header_ = new ui::ZarvoPosPageHeader(
      ui::glyphIcon(ui::Glyph::Receipt, Qt::white), QStringLiteral("ตั้งค่าใบเสร็จ"),
      QStringLiteral("จัดการเครื่องพิมพ์และตัวอย่างใบเสร็จ"), [this] { startDetached(handleBackNavigation()); }, headerSave_);
  header_->setObjectName(QStringLiteral("receipt_settings_header"));
  header_->setWayOut([this] { startDetached(handleBackNavigation()); },
                     [this] { openAppDrawer(QStringLiteral("settings"), brandId_); });
  col->addWidget(header_);

  scroll_ = new QScrollArea(page);
  scroll_->setObjectName(QStringLiteral("receipt_settings_scroll"));
  // The body follows the viewport's width, so wrapped texts reflow. With the horizontal bar off,
  // content that cannot shrink would be cut off at the side.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("receipt_settings_body"));
  auto* items = new QVBoxLayout(body);
  items->setContentsMargins(16, 16, 16, 24);
  // No automatic spacing: the gaps are added by hand so that hidden widgets leave none behind.
  items->setSpacing(0);

  banner_ = new ReceiptDualPrinterBanner(state_, body);
  items->addWidget(banner_);
  // The gap is a widget because a layout spacing cannot be hidden. It shows and hides with the
  // banner, and starts hidden until the first changed signal.
  auto* bannerGap = new QWidget(body);
  bannerGap->setFixedHeight(16);
  items->addWidget(bannerGap);
  connect(state_, &ReceiptSettingsScreenState::changed, bannerGap,
          [this, bannerGap] { bannerGap->setVisible(state_->isDualModeActive()); });
  bannerGap->setVisible(false);

  overview_ = new ReceiptStatusOverview(state_, body);
  wifi_ = new ReceiptWifiCard(state_, body);
  usb_ = new ReceiptWindowsUsbCard(state_, body);
  preview_ = new ReceiptPreviewCard(state_, body);
  testPrint_ = receipt_ui::primaryButton({}, body);
  testPrint_->setObjectName(QStringLiteral("test_print"));
  connect(testPrint_, &QPushButton::clicked, this, [this] {
    // Asked again at the click, because the button's enabled state is only as recent as the last
    // refresh().
    if (state_->canStartTestPrint()) startDetached(state_->handleTestPrint());
  });
  paper_ = new ReceiptPaperSizeCard(state_, body);
  behavior_ = new ReceiptBehaviorCard(state_, body);
  save_ = filledButton(QStringLiteral("บันทึกการตั้งค่า"), 40, body);
  save_->setObjectName(QStringLiteral("bottom_save"));
  connect(save_, &QPushButton::clicked, this, [this] { startDetached(state_->saveSettings()); });
  bool first = true;
  for (QWidget* w :
       std::initializer_list<QWidget*>{overview_, wifi_, usb_, preview_, testPrint_, paper_, behavior_, save_}) {
    // The two connection cards share one place.
    if (!first && w != usb_) items->addSpacing(18);
    first = false;
    items->addWidget(w);
  }
  items->addStretch(1);
  scroll_->setWidget(body);
  col->addWidget(scroll_, 1);

  fade_ = new ui::CrossFade(180, this);
  connect(state_, &ReceiptSettingsScreenState::changed, this, [this] { refresh(); });
  connect(state_, &ReceiptSettingsScreenState::toast, this,
          [this](const QString& message, Feedback kind) { AppToast::feedback(this, kind, message); });
  // The first refresh() gives every widget a value and picks the connection card. initState()
  // comes last, once the signals are connected, so that changes and toasts it raises are not lost.
  refresh();
  state_->initState();
}

ReceiptSettingsScreen::~ReceiptSettingsScreen() = default;

// Runs on every changed signal, so nothing called from here may emit changed again, or it would
// re-enter itself.
void ReceiptSettingsScreen::refresh() {
  const ReceiptSettingsScreenState& s = *state_;
  const bool unsaved = s.hasUnsavedChanges();
  receipt_ui::styleSaveButton(headerSave_, unsaved);
  receipt_ui::styleSaveButton(save_, unsaved);
  banner_->refresh();
  overview_->refresh();
  if (shownConnection_ != s.connectionMode) {
    // The old card's picture fades out over the new one.
    QWidget* outgoing = shownConnection_ == 1 ? static_cast<QWidget*>(wifi_) : static_cast<QWidget*>(usb_);
    // shownConnection_ starts at -1, so the first pass only sets the visibility. Later, going from
    // 1 to 0 captures the Wi-Fi card while it is still visible, swaps the two, then fades over the
    // USB card. Capturing after the swap would be too late.
    const bool animate = shownConnection_ >= 0 && isVisible();
    if (animate) fade_->capture(outgoing);
    wifi_->setVisible(s.connectionMode == 1);
    usb_->setVisible(s.connectionMode == 0);
    if (animate) fade_->start(s.connectionMode == 1 ? static_cast<QWidget*>(wifi_) : static_cast<QWidget*>(usb_));
    shownConnection_ = s.connectionMode;
  }
  wifi_->refresh();
  usb_->refresh();
  preview_->refresh();
  testPrint_->setText(s.testPrintLabel());
  testPrint_->setEnabled(s.canStartTestPrint());
  paper_->refresh();
  behavior_->refresh();
}

// Returning without the base call leaves the event accepted, so a parent does not handle the same
// key again. Other keys go to QWidget, which passes them on.
void ReceiptSettingsScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    startDetached(handleBackNavigation());
    return;
  }
  QWidget::keyPressEvent(e);
}

void ReceiptSettingsScreen::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::BackButton) {
    startDetached(handleBackNavigation());
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

// Gives true for save, false for discard and no value when the question is dismissed. A set
// answerer replies at once and no dialog is built.
QCoro::Task<std::optional<bool>> ReceiptSettingsScreen::askToLeave() {
  if (const auto& a = leaveAnswerer()) co_return a();
  ui::ResponsiveModalOptions o;
  o.asDialog = true;
  o.barrierColor = QColor(0, 0, 0, int(255 * 0.35));
  auto asking = ui::showResponsiveModalAs<bool>(this, leaveDialog, 420, o);
  co_return co_await std::move(asking);
}

// The page may be destroyed while this coroutine is suspended, so members are touched after a
// co_await only once self has been checked.
QCoro::Task<> ReceiptSettingsScreen::handleBackNavigation() {
  QPointer<ReceiptSettingsScreen> self(this);
  if (!state_->hasUnsavedChanges()) {
    leaveReceiptSettings();
    co_return;
  }
  // A second back press while the question is open ends here instead of stacking another dialog.
  if (leaving_) co_return;
  leaving_ = true;
  auto asking = askToLeave();
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self) co_return;
  // Cleared before the answer is looked at, so that a dismissed question can be asked again on the
  // next back press.
  leaving_ = false;
  if (!answer) co_return;
  if (*answer) {
    auto saving = state_->saveSettings();
    co_await std::move(saving);
    if (self) leaveReceiptSettings();
    co_return;
  }
  // Reverted before leaving, since the page and its state may be gone once it is popped.
  state_->revertUnsavedControllers();
  leaveReceiptSettings();
}

// The settings drawer is the fallback when there is no navigator or it has no page to pop for this
// widget.
void ReceiptSettingsScreen::leaveReceiptSettings() {
  Navigator* nav = Navigator::global();
  if (nav && nav->popPageOf(this)) return;
  openAppDrawer(QStringLiteral("settings"), brandId_);
}

// Must run before the dialog needs its settings link. The hooks keep the dialog free of any
// dependency on this page; the context is only checked for null, and without a navigator no page
// is created.
void registerReceiptSettingsScreen() {
  PrinterFailureDialog::Hooks& h = PrinterFailureDialog::hooks();
  h.canOpenSettings = [] { return CurrentAccess::rule().hasPermission(QStringLiteral("settings")); };
  h.openSettings = [](QWidget* context, QString brandId) {
    if (!context) return;
    if (Navigator* nav = Navigator::global())
      nav->push(new ReceiptSettingsScreen(brandId), QStringLiteral("/receipt_settings"));
  };
}

}  // namespace qv
