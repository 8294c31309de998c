/*
 * Shows the POS options as a column of cards and passes the user's changes to a state object. A
 * click starts one of the state's setters; the state's changed signal runs redraw(), which copies
 * the state's fields back into the controls, so the controls hold no settings of their own. The
 * scanner card follows the BLE service instead, through redrawScanner(). The state also asks for
 * toasts and for a progress dialog, whose open requests are counted. The cards must be built
 * before the first redraw(), which uses their pointers unchecked.
 */
#include "settings/widgets/pos_options_settings_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "settings/ble_barcode_service.h"
#include "settings/pos_options_settings_screen_state.h"
#include "settings/scanner_settings_screen_state.h"
#include "settings/widgets/alert_sound_card.h"
#include "settings/widgets/pos_options_parts.h"
#include "settings/widgets/scanner_settings_screen.h"
#include "ui/colour_scale.h"
#include "settings/widgets/store_settings_parts.h"
#include "ui/app_toast.h"
#include "ui/navigator.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/page_frame.h"
#include "ui/zarvopos_loading.h"
#include "ui/zarvopos_page_header.h"

namespace qv {

using ui::Glyph;
using PosState = PosOptionsSettingsScreenState;

// The argument has been moved from by the time state_ is made, so state_ takes the member
// brandId_. Members are initialised in the order of their declaration, so brandId_ has to be
// declared before state_.
PosOptionsSettingsScreen::PosOptionsSettingsScreen(QString brandId, QWidget* parent)
    : QWidget(parent), brandId_(std::move(brandId)), state_(new PosState(brandId_, this)) {
  setObjectName("PosOptionsSettingsScreen");
  // Without focus the page would not receive the Escape and Back keys that keyPressEvent()
  // handles.
  setFocusPolicy(Qt::StrongFocus);
  QVBoxLayout* col = ui::form::pageColumn(this);
  header_ = new ui::ZarvoPosPageHeader(ui::glyphIcon(Glyph::Cart, Qt::white), kTitle,
                                       QStringLiteral("ตั้งค่าการแสดงผลและงานอัตโนมัติของ POS"), [this] { back(); });
  header_->setObjectName("pos_options_header");
  header_->setWayOut([this] { back(); }, [this] { openAppDrawer(QStringLiteral("settings"), brandId_); });
  col->addWidget(header_);
  col->addWidget(store_settings_ui::pageScroll(buildCards(), "pos_options_scroll"), 1);

  connect(state_, &PosState::changed, this, &PosOptionsSettingsScreen::redraw);
  connect(state_, &PosState::errorToast, this, [this](const QString& m) { AppToast::error(this, m); });
  connect(state_, &PosState::warningToast, this, [this](const QString& m) { AppToast::warning(this, m); });
  connect(state_, &PosState::successToast, this, [this](const QString& m) { AppToast::success(this, m); });
  // showProgress() lasts as long as its dialog, so the slot starts it and returns without waiting.
  connect(state_, &PosState::progressShown, this, [this](const QString& m) { startDetached(showProgress(m)); });
  connect(state_, &PosState::progressClosed, this, &PosOptionsSettingsScreen::closeProgress);
  connect(&BleBarcodeService::instance(), &BleBarcodeService::stateChanged, this,
          &PosOptionsSettingsScreen::redrawScanner);
  // The signals are connected and the controls filled before open(), so the page shows the state's
  // starting values and misses no change that open() announces.
  redraw();
  state_->open();
}

// state_ is a child of this widget, and children are deleted after this body, so it can still be
// called here. A progress dialog still on show is ended too, since closeProgress() will no longer
// run for it.
PosOptionsSettingsScreen::~PosOptionsSettingsScreen() {
  state_->close();
  if (progress_) ui::ResponsiveModal::finish(progress_);
}

// Hands the new switch back through toggle, so that buildCards() can connect it and redraw() can
// set it. The id "card_images" names the switch "card_images_switch".
QWidget* PosOptionsSettingsScreen::switchCard(const char* id, Glyph glyph, const QString& title,
                                              const QString& subtitle, QAbstractButton** toggle) {
  auto* sw = new ui::form::Switch;
  sw->setObjectName(QString::fromLatin1(id) + QStringLiteral("_switch"));
  *toggle = sw;
  return new PosOptionCard(QString::fromLatin1(id), glyph, title, subtitle, sw);
}

// Builds one button per choice and appends it to the caller's list. The value is stored as the
// button's "value" property, which the click handlers send to the state and redraw() compares with
// it; for "card_qr" and "rotating" the button is named "card_qr_rotating".
QWidget* PosOptionsSettingsScreen::choiceCard(const char* id, Glyph glyph, const QString& title,
                                              const QString& subtitle, const QList<QPair<QString, QString>>& choices,
                                              QList<QPushButton*>* buttons) {
  auto* card = new PosOptionCard(QString::fromLatin1(id), glyph, title, subtitle);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  for (const auto& [value, text] : choices) {
    auto* b = pos_options_ui::choiceButton(QString::fromLatin1(id) + QLatin1Char('_') + value, text);
    b->setProperty("value", value);
    row->addWidget(b, 1);
    buttons->append(b);
  }
  card->below()->addLayout(row);
  return card;
}

// Like choiceCard(), but with the buttons at the end of the title row, and with "value" holding a
// number, so its readers use toInt().
QWidget* PosOptionsSettingsScreen::copiesCard(const char* id, const QString& title, const QString& subtitle,
                                              QList<QPushButton*>* buttons) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (int n : {1, 2}) {
    auto* b = pos_options_ui::choiceButton(QString::fromLatin1(id) + QLatin1Char('_') + QString::number(n),
                                           QString::number(n) + QStringLiteral(" ใบ"), 36);
    b->setMinimumWidth(64);
    b->setProperty("value", n);
    row->addWidget(b);
    buttons->append(b);
  }
  return new PosOptionCard(QString::fromLatin1(id), Glyph::Print, title, subtitle, box);
}

// The subtitle is left empty here because redrawScanner() fills it along with the icon. The whole
// card acts as the button, hence tappable and the hand cursor.
QWidget* PosOptionsSettingsScreen::buildScannerCard() {
  auto* chevron = new QLabel;
  chevron->setPixmap(ui::glyphIcon(Glyph::ChevronRight, ui::color(ui::colors::kSlate500)).pixmap(20, 20));
  scannerCard_ = new PosOptionCard("card_scanner", Glyph::Bluetooth, QStringLiteral("เครื่องสแกนบาร์โค้ด (BLE / HID)"),
                                   QString(), chevron);
  scannerCard_->tappable = true;
  scannerCard_->setCursor(Qt::PointingHandCursor);
  connect(scannerCard_, &PosOptionCard::tapped, this, &PosOptionsSettingsScreen::openScanner);
  return scannerCard_;
}

// Joins a switch for the rate with two buttons for the mode. The buttons sit in a widget of their
// own so that redraw() can hide the pair while the rate is zero.
QWidget* PosOptionsSettingsScreen::buildVatCard() {
  auto* sw = new ui::form::Switch;
  sw->setObjectName("card_vat_switch");
  vatSwitch_ = sw;
  vatCard_ = new PosOptionCard("card_vat", Glyph::Receipt, QStringLiteral("คิดภาษีมูลค่าเพิ่ม (VAT 7%)"), QString(), sw);
  vatModes_ = new QWidget;
  auto* row = new QHBoxLayout(vatModes_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // Both texts work from a price of 100 at 7%: included, 100 / 1.07 leaves a base of 93.46 and
  // 6.54 of VAT; excluded, 7 is added and the total is 107.
  const QPair<QString, QPair<QString, QString>> modes[] = {
      {QStringLiteral("included"), {QStringLiteral("ราคารวม VAT"), QStringLiteral("100 = ฐาน 93.46 + VAT 6.54")}},
      {QStringLiteral("excluded"), {QStringLiteral("ราคาแยก VAT"), QStringLiteral("100 + VAT 7% = 107")}},
  };
  for (const auto& mode : modes) {
    const QString value = mode.first;
    const auto& texts = mode.second;
    auto* b = pos_options_ui::choiceButton(QStringLiteral("vat_mode_") + value,
                                           texts.first + QLatin1Char('\n') + texts.second, 56);
    b->setProperty("value", value);
    row->addWidget(b, 1);
    vatModeButtons_ << b;
    // Each control sends only the part it changes: a mode button passes no rate, and the switch
    // below passes no mode.
    connect(b, &QPushButton::clicked, this,
            [this, value] { startDetached(state_->saveVatSettings(value, std::nullopt)); });
  }
  vatCard_->below()->addWidget(vatModes_);
  // Qt emits clicked for a user's click but not for setChecked(), so redraw() can set the switch
  // without saving again.
  connect(sw, &QAbstractButton::clicked, this, [this](bool on) {
    if (state_->hasTaxId) {
      // VAT stays on for a store with a tax id.
      if (!on) AppToast::warning(this, PosState::kVatLockedMessage);
      // The click has already flipped the switch, so it is set back from the state, and nothing is
      // saved.
      redraw();
      return;
    }
    // On and off are stored as a rate, 7 or 0; redraw() reads any rate above zero as on.
    startDetached(state_->saveVatSettings(std::nullopt, on ? 7.0 : 0.0));
  });
  return vatCard_;
}

// Lays out the cards first and connects their controls afterwards, when the builders have filled
// the pointers and button lists. The right margin of 6 and the bottom one of 24 lie inside the
// scrolled content.
QWidget* PosOptionsSettingsScreen::buildCards() {
  auto* content = new QWidget;
  content->setObjectName("pos_options_content");
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 6, 24);
  col->setSpacing(10);
  col->addWidget(switchCard("card_images", Glyph::Image, QStringLiteral("แสดงรูปอาหาร"),
                            QStringLiteral("เปิด/ปิดรูปสินค้าในหน้าคิดเงิน"), &images_));
  col->addWidget(switchCard("card_names", Glyph::AlignLeft, QStringLiteral("แสดงชื่อสินค้า"),
                            QStringLiteral("เปิด/ปิดชื่อสินค้า (ปิดได้เมื่อแสดงรูปเท่านั้น)"), &names_));
  col->addWidget(switchCard("card_barcodes", Glyph::Barcode, QStringLiteral("แสดงสินค้าที่มีบาร์โค้ด"),
                            QStringLiteral("เปิดเพื่อแสดง หรือปิดเพื่อซ่อนสินค้าบาร์โค้ดในหน้าคิดเงิน"), &barcodes_));
  col->addWidget(buildScannerCard());
  col->addWidget(switchCard("card_print_orders", Glyph::Print, QStringLiteral("พิมพ์เมื่อออเดอร์เข้า"),
                            QStringLiteral("ใช้กับออเดอร์ใหม่จากโต๊ะ/QR"), &printOrders_));
  col->addWidget(switchCard("card_print_checkout", Glyph::Receipt, QStringLiteral("พิมพ์เมื่อคิดเงิน"),
                            QStringLiteral("พิมพ์ใบเสร็จอัตโนมัติเมื่อทำรายการชำระเงินสำเร็จ"), &printCheckout_));
  col->addWidget(choiceCard(
      "card_qr", Glyph::Qr, QStringLiteral("โหมด QR โต๊ะ"), QStringLiteral("เลือก QR ติดโต๊ะ หรือ QR เปลี่ยนเมื่อคิดเงิน"),
      {{QStringLiteral("rotating"), QStringLiteral("เปลี่ยนทุกรอบ")}, {QStringLiteral("static"), QStringLiteral("ติดโต๊ะ")}},
      &qrButtons_));
  col->addWidget(buildVatCard());
  col->addWidget(copiesCard("card_receipt_copies", QStringLiteral("จำนวนใบเสร็จ"),
                            QStringLiteral("เลือกจำนวนใบที่พิมพ์ต่อครั้ง"), &receiptButtons_));
  col->addWidget(copiesCard("card_order_copies", QStringLiteral("จำนวนใบออเดอร์โต๊ะ"),
                            QStringLiteral("เลือกจำนวนใบที่พิมพ์สำหรับออเดอร์โต๊ะ/ครัว"), &orderButtons_));
  col->addWidget(choiceCard("card_size", Glyph::Grid, QStringLiteral("ขนาดปุ่มสินค้า"),
                            QStringLiteral("เลือกขนาดการแสดงผลของสินค้าในระบบ (POS, เมนูอาหาร, คลังสินค้า)"),
                            {{QStringLiteral("small"), QStringLiteral("เล็ก")},
                             {QStringLiteral("normal"), QStringLiteral("ปกติ")},
                             {QStringLiteral("large"), QStringLiteral("ใหญ่")}},
                            &sizeButtons_));
  col->addWidget(switchCard("card_logo", Glyph::Store, QStringLiteral("แสดงโลโก้บนใบเสร็จ"),
                            QStringLiteral("ถ้าไม่มีโลโก้ร้าน ระบบจะใช้โลโก้แอป POS Quorvane แทน"), &logo_));
  soundCard_ = new AlertSoundCard(state_);
  col->addWidget(soundCard_);
  col->addStretch(1);

  // Takes the setter as a member pointer, so that the plain switches share one handler. A QCoro
  // task runs at once up to its first suspension, so the redraw() after it already sees what the
  // setter changed by then. If the setter refuses, the state still holds the old value and the
  // flipped switch goes back.
  const auto onSwitch = [this](QAbstractButton* sw, QCoro::Task<> (PosState::*setter)(bool)) {
    connect(sw, &QAbstractButton::clicked, this, [this, setter](bool on) {
      startDetached((state_->*setter)(on));
      // The switch shows the state, which a setter may refuse to change.
      redraw();
    });
  };
  onSwitch(images_, &PosState::setShowProductImages);
  onSwitch(names_, &PosState::setShowProductNames);
  onSwitch(barcodes_, &PosState::setShowBarcodeProducts);
  onSwitch(printOrders_, &PosState::setAutoPrintIncomingOrders);
  onSwitch(printCheckout_, &PosState::setAutoPrintOnCheckout);
  onSwitch(logo_, &PosState::setShowReceiptLogo);
  // These buttons are not checkable, so a click does not alter their look. They are restyled when
  // the state reports a change, and need no redraw() of their own here.
  for (QPushButton* b : qrButtons_)
    connect(b, &QPushButton::clicked, this,
            [this, b] { startDetached(state_->setTableQrMode(b->property("value").toString())); });
  for (QPushButton* b : sizeButtons_)
    connect(b, &QPushButton::clicked, this,
            [this, b] { startDetached(state_->setProductSize(b->property("value").toString())); });
  for (QPushButton* b : receiptButtons_)
    connect(b, &QPushButton::clicked, this,
            [this, b] { startDetached(state_->setReceiptCopies(b->property("value").toInt())); });
  for (QPushButton* b : orderButtons_)
    connect(b, &QPushButton::clicked, this,
            [this, b] { startDetached(state_->setOrderCopies(b->property("value").toInt())); });
  return content;
}

// Copies the whole state into the controls and may run at any time after the cards are built. It
// saves nothing, and controls that already match are left alone.
void PosOptionsSettingsScreen::redraw() {
  const PosState& s = *state_;
  const std::pair<QAbstractButton*, bool> switches[] = {
      {images_, s.showProductImages},
      {names_, s.showProductNames},
      {barcodes_, s.showBarcodeProducts},
      {printOrders_, s.autoPrintNewOrder},
      {printCheckout_, s.autoPrintOnCheckout},
      {logo_, s.showReceiptLogo},
      {vatSwitch_, s.vatRate > 0},
  };
  for (const auto& [sw, on] : switches)
    if (sw->isChecked() != on) sw->setChecked(on);
  for (QPushButton* b : qrButtons_) pos_options_ui::setChosen(b, b->property("value").toString() == s.tableQrMode);
  for (QPushButton* b : sizeButtons_) pos_options_ui::setChosen(b, b->property("value").toString() == s.productSize);
  // A stored number without a button, such as 3, leaves both buttons outlined.
  for (QPushButton* b : receiptButtons_) pos_options_ui::setChosen(b, b->property("value").toInt() == s.receiptCopies);
  for (QPushButton* b : orderButtons_) pos_options_ui::setChosen(b, b->property("value").toInt() == s.orderCopies);
  for (QPushButton* b : vatModeButtons_) pos_options_ui::setChosen(b, b->property("value").toString() == s.vatMode);
  // With a rate of 7 the icon is green and the mode buttons show; with 0 the icon is grey and they
  // are hidden.
  const bool vatOn = s.vatRate > 0;
  vatCard_->setIcon(Glyph::Receipt, vatOn ? ui::colors::kBrandGreenDark : ui::colors::kSlate500,
                    vatOn ? ui::colors::kBrandGreenPale : ui::colors::kSlate100);
  // An empty text hides the badge, so a store without a tax id shows none.
  vatCard_->setBadge(s.hasTaxId ? kTaxBadge : QString());
  vatCard_->setSubtitle(s.hasTaxId ? QStringLiteral("มีเลขประจำตัวผู้เสียภาษี: ") + s.taxId + QStringLiteral(" (เปิดใช้อัตโนมัติ)")
                                   : QStringLiteral("เปิดเมื่อร้านค้าจดทะเบียนภาษีมูลค่าเพิ่มในไทย"));
  vatModes_->setVisible(vatOn);
  soundCard_->redraw();
  // Needed here as well as on the service's signal, since the first redraw() has to fill the card
  // before the service reports any change.
  redrawScanner();
}

// The input mode picks the symbol and the connection picks the colours, independently of each
// other: a scanner in keyboard mode that is not connected shows the keyboard symbol in the blue
// colours.
void PosOptionsSettingsScreen::redrawScanner() {
  const BleScannerState& sc = BleBarcodeService::instance().state();
  const bool connected = sc.connectionStatus == BleScannerConnectionStatus::connected;
  const Glyph glyph = sc.mode == ScannerInputMode::hidKeyboard ? Glyph::Keyboard : Glyph::Bluetooth;
  scannerCard_->setSubtitle(ScannerSettingsScreenState::scannerCardText(sc));
  scannerCard_->setIcon(glyph, connected ? ui::colors::kBrandGreenDark : ui::colors::kInfo,
                        connected ? ui::colors::kBrandGreenPale : ui::scale::kBlue50);
}

// Without a global navigator there is nowhere to push the page, and the tap does nothing.
void PosOptionsSettingsScreen::openScanner() {
  Navigator* nav = Navigator::global();
  if (!nav) return;
  nav->push(new ScannerSettingsScreen(brandId_));
}

void PosOptionsSettingsScreen::back() {
  Navigator* nav = Navigator::global();
  // Also from the settings page that holds this screen.
  if (nav && nav->popPageOf(this)) return;
  // Reached when there is no navigator or it had no page to pop for this widget, so that going
  // back still leads somewhere.
  openAppDrawer(QStringLiteral("settings"), brandId_);
}

// The message is taken by value because the coroutine can outlive the signal's argument; a
// reference might dangle once it suspends.
QCoro::Task<> PosOptionsSettingsScreen::showProgress(QString message) {
  QPointer<PosOptionsSettingsScreen> self(this);
  // Counted before the early return, so a request made while the dialog is up still needs its own
  // close. Two requests give a depth of 2: the first close leaves 1 and the dialog stays, the
  // second reaches 0 and ends it. The dialog keeps the first message.
  ++progressDepth_;
  if (progress_) co_return;
  ui::ResponsiveModalOptions o;
  // A tap outside must not close the dialog, since its end is decided by closeProgress().
  o.barrierDismissible = false;
  o.asDialog = true;
  auto builder = [self, message]() -> QWidget* {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("pos_options_progress"));
    box->setAttribute(Qt::WA_TranslucentBackground);
    auto* v = new QVBoxLayout(box);
    v->addWidget(new ui::ZarvoPosLoading(message, false, box), 0, Qt::AlignCenter);
    // closeProgress() and the destructor need this box to name the dialog they end. The guard
    // covers the page having gone before the builder runs.
    if (self) self->progress_ = box;
    return box;
  };
  auto modal = ui::showResponsiveModal(this, builder, 220, o);
  // Waits until the dialog ends. No member is touched afterwards, so the page may be gone by then.
  co_await std::move(modal);
}

void PosOptionsSettingsScreen::closeProgress() {
  // Held at zero, so a close without a matching request does not make later counts too low and end
  // a dialog early.
  progressDepth_ = qMax(0, progressDepth_ - 1);
  if (progressDepth_ > 0 || !progress_) return;
  QWidget* shown = progress_;
  // Cleared before finish(), so that a request arriving while the old dialog ends opens a new one
  // and does not take the old one for still being shown.
  progress_.clear();
  ui::ResponsiveModal::finish(shown);
}

// Escape and the Back key leave the page the same way as the header's button; other keys go on to
// the base class.
void PosOptionsSettingsScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    back();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace qv
