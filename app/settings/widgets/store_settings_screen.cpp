/*
 * Builds the store settings page and the route in front of it, which waits for the stored brand id
 * and then shows either the login page or the settings screen. The screen owns the widgets while
 * StoreSettingsScreenState holds the values: user edits are written straight into the state, its
 * changed signal runs redraw() and its fieldsFilled signal runs syncFields(). Those two stay apart
 * so that a redraw does not replace text being typed. Saving, logo picking, opening sub-pages and
 * leaving are coroutines started detached from slots and event handlers; those that touch the
 * screen after a wait first check a QPointer to it.
 */
#include "settings/widgets/store_settings_screen.h"

#include <QApplication>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <qcoro/qcorosignal.h>

#include "core/start_detached.h"
#include "session/storage_service.h"
#include "settings/settings_log.h"
#include "settings/store_settings_links.h"
#include "settings/store_settings_screen_state.h"
#include "ui/colour_scale.h"
#include "settings/widgets/store_settings_parts.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/glyph_tile.h"
#include "ui/navigator.h"
#include "ui/progress_ring.h"
#include "ui/widgets/form_kit.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/image_cropper_helper.h"
#include "ui/widgets/page_frame.h"
#include "ui/zarvopos_loading.h"
#include "ui/zarvopos_page_header.h"

namespace qv {

using ui::Glyph;

// ------------------------------------------------------------------ route

StoreSettingsScreenRoute::StoreSettingsScreenRoute(QWidget* parent) : QWidget(parent) {
  setObjectName("StoreSettingsScreenRoute");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* waiting = new QWidget(this);
  waiting->setObjectName("store_settings_route_waiting");
  auto* w = new QVBoxLayout(waiting);
  w->addStretch(1);
  w->addWidget(new ui::ProgressRing(36, ui::color(ui::colors::kBrandGreen), waiting), 0, Qt::AlignCenter);
  w->addStretch(1);
  lay->addWidget(waiting);
  content_ = waiting;
  // Started last because a QCoro task runs at once up to its first suspension, and resolve() needs
  // both the layout and content_ in place to swap the ring for the real page.
  startDetached(resolve());
}

// Swaps the waiting ring for the real page once the brand id is read. A failed read counts as no
// brand, so it ends at the login page rather than in an exception nobody awaits.
QCoro::Task<> StoreSettingsScreenRoute::resolve() {
  QPointer<StoreSettingsScreenRoute> self(this);
  QString brand;
  try {
    auto job = StorageService::getBrandId();
    brand = co_await std::move(job);
  } catch (...) {
    brand.clear();
  }
  // The route can be destroyed during the wait; from here on its members are used, so the
  // coroutine ends if it is gone.
  if (!self) co_return;
  // The id is trimmed for the test and for the screen alike: a stored " b1 " opens the settings of
  // "b1", and an id of blanks alone goes to login.
  QWidget* next = brand.trimmed().isEmpty() ? buildNamedRoute(QStringLiteral("/login"))
                                            : new StoreSettingsScreen(brand.trimmed(), 0, false);
  // Without a page to show, the ring stays; the check comes before the delete so that the route is
  // not left empty.
  if (!next) co_return;
  // Deleting the ring also takes it out of the layout. content_ dangles until it is reassigned
  // below, which is harmless as long as no co_await is put between the two.
  delete content_;
  next->setParent(this);
  layout()->addWidget(next);
  // setParent() leaves a widget hidden, so the new page is shown explicitly.
  next->show();
  content_ = next;
}

// ----------------------------------------------------------------- screen

StoreSettingsScreen::StoreSettingsScreen(QString brandId, int, bool, QWidget* parent)
    : QWidget(parent), state_(new StoreSettingsScreenState(std::move(brandId), this)) {
  // The int and bool arguments are unnamed and have no effect. The order below matters: the
  // widgets are built first, then the signals connected, then redraw() run, and only then is the
  // state opened.
  setObjectName("StoreSettingsScreen");
  // Lets the screen itself hold the keyboard focus, so that keyPressEvent() gets Escape and F5
  // even when no field is focused.
  setFocusPolicy(Qt::StrongFocus);
  QVBoxLayout* col = ui::form::pageColumn(this);
  col->addWidget(buildHeader());

  body_ = new QStackedWidget;
  loadingScene_ = new ui::ZarvoPosLoading(QStringLiteral("กำลังเตรียม POS Quorvane"), false);
  loadingScene_->setObjectName("store_settings_loading");
  auto* loadingPage = new QWidget;
  auto* lp = new QVBoxLayout(loadingPage);
  lp->addStretch(1);
  lp->addWidget(loadingScene_, 0, Qt::AlignCenter);
  lp->addStretch(1);
  // Added first, so it is page 0; the scroll added later is page 1. redraw() selects them by these
  // numbers.
  body_->addWidget(loadingPage);

  scroll_ = store_settings_ui::pageScroll(nullptr, "store_settings_scroll");
  auto* content = new QWidget;
  content->setObjectName("store_settings_content");
  auto* cl = new QVBoxLayout(content);
  cl->setContentsMargins(0, 0, 8, 32);
  cl->setSpacing(0);
  cl->addWidget(buildTabs());
  cl->addSpacing(24);
  cl->addWidget(buildStoreTab());
  cl->addStretch(1);
  scroll_->setWidget(content);
  body_->addWidget(scroll_);
  col->addWidget(body_, 1);

  // Connected before open(), so that whatever the state emits while opening already reaches the
  // page.
  connect(state_, &StoreSettingsScreenState::changed, this, &StoreSettingsScreen::redraw);
  connect(state_, &StoreSettingsScreenState::fieldsFilled, this, &StoreSettingsScreen::syncFields);
  connect(state_, &StoreSettingsScreenState::toastRequested, this,
          [this](const QString& m, bool ok) { AppToast::show(this, m, ok); });
  // Shows the state as constructed. It dereferences the widgets made by buildHeader() and
  // buildStoreTab(), so it cannot move above them.
  redraw();
  state_->open();
}

// state_ is a child QObject, deleted by the QObject base destructor after this body has run, so it
// is still alive for close().
StoreSettingsScreen::~StoreSettingsScreen() { state_->close(); }

// Makes the header with a fixed 36 x 36 box at its end, in which the save button and a spinner are
// two pages of one stack. redraw() flips between them, so the header does not shift while saving.
QWidget* StoreSettingsScreen::buildHeader() {
  auto* trailing = new QWidget;
  trailing->setFixedSize(36, 36);
  auto* stack = new QStackedWidget(trailing);
  stack->setGeometry(0, 0, 36, 36);
  saveButton_ = new QPushButton;
  saveButton_->setObjectName("store_settings_save");
  saveButton_->setFixedSize(36, 36);
  saveButton_->setCursor(Qt::PointingHandCursor);
  saveButton_->setIcon(ui::glyphIcon(Glyph::Check, Qt::white));
  saveButton_->setIconSize(QSize(20, 20));
  saveButton_->setToolTip(QStringLiteral("บันทึก"));
  saveButton_->setStyleSheet(
      QStringLiteral("QPushButton{background:%1;border:none;border-radius:10px;}QPushButton:hover{background:%2;}")
          .arg(ui::css(ui::colors::kBrandGreen), ui::css(ui::colors::kSuccess)));
  connect(saveButton_, &QPushButton::clicked, this, [this] { startDetached(save()); });
  auto* spinnerBox = new QWidget;
  spinnerBox->setObjectName("store_settings_save_spinner");
  spinnerBox->setStyleSheet(
      QStringLiteral("background:%1;border-radius:10px;").arg(ui::css(ui::colors::kBrandGreenPale)));
  saveSpinner_ = new ui::ProgressRing(18, ui::color(ui::colors::kBrandGreen), spinnerBox);
  // (36 - 18) / 2 = 9 centres the ring in the box.
  saveSpinner_->move(9, 9);
  // The order fixes the page numbers redraw() uses: 0 for the button, 1 for the spinner. The
  // button must stay a direct page of this stack, since redraw() finds the stack as the button's
  // parent.
  stack->addWidget(saveButton_);
  stack->addWidget(spinnerBox);
  header_ = new ui::ZarvoPosPageHeader(
      ui::glyphIcon(Glyph::Store, Qt::white), QStringLiteral("ตั้งค่าร้านค้า"),
      QStringLiteral("จัดการข้อมูลร้านค้าและการตั้งค่าต่าง ๆ ของร้าน"),
      [this] { openAppDrawer(QStringLiteral("settings"), state_->brandId()); }, trailing);
  header_->setObjectName("store_settings_header");
  header_->setWayOut({}, [this] { openAppDrawer(QStringLiteral("settings"), state_->brandId()); });
  return header_;
}

// A strip with a single tab that is drawn as selected and has no click handler; it serves as a
// heading for the content below.
QWidget* StoreSettingsScreen::buildTabs() {
  auto* strip = new QFrame;
  strip->setObjectName("store_settings_tabs");
  strip->setFixedHeight(56);
  strip->setStyleSheet(QStringLiteral("#store_settings_tabs{background:white;border:1px solid %1;border-radius:14px;}")
                           .arg(ui::css(ui::scale::kSlate200)));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(6, 6, 6, 6);
  auto* tab = new QFrame;
  tab->setObjectName("store_settings_tab_store");
  tab->setStyleSheet(QStringLiteral("#store_settings_tab_store{background:%1;border-radius:10px;}")
                         .arg(ui::css(ui::colors::kSlate900)));
  auto* t = new QHBoxLayout(tab);
  t->setContentsMargins(14, 0, 14, 0);
  t->setSpacing(8);
  t->addStretch(1);
  t->addWidget(new ui::GlyphTile(Glyph::Store, 20, Qt::white, Qt::transparent, 0, 18));
  auto* label = new QLabel(QStringLiteral("ข้อมูลร้าน"));
  label->setStyleSheet("color:white;font-weight:600;font-size:14px;background:transparent;");
  t->addWidget(label);
  t->addStretch(1);
  row->addWidget(tab);
  return strip;
}

// Stacks the parts of the page. The quick actions and the receipt-scan card may come back as null
// and are then left out, so they leave no empty 24-pixel gap.
QWidget* StoreSettingsScreen::buildStoreTab() {
  auto* tab = new QWidget;
  auto* col = new QVBoxLayout(tab);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(24);
  if (QWidget* actions = buildQuickActionMenu()) col->addWidget(actions);
  col->addWidget(buildStoreInfoCard());
  col->addWidget(buildTaxInvoiceCard());
  if (QWidget* ocr = buildOcrAnalyticsPrivacyCard()) col->addWidget(ocr);
  return tab;
}

// Builds a row with one button for each linked screen, or returns null when none is linked. The
// links are read once here to decide what to offer and again on each click to build the screen.
QWidget* StoreSettingsScreen::buildQuickActionMenu() {
  const StoreSettingsLinks& links = storeSettingsLinks();
  struct Action {
    const char* id;
    QString label;
    Glyph glyph;
    std::function<QWidget*(const QString&)> build;
  };
  const Action actions[] = {
      {"quick_pos_options", QStringLiteral("ตั้งค่า"), Glyph::Tune, links.posOptions},
      {"quick_receipt", QStringLiteral("ใบเสร็จ"), Glyph::Receipt, links.receiptSettings},
      {"quick_staff", QStringLiteral("พนักงาน"), Glyph::People, links.staffManagement},
  };
  auto* row = new QWidget;
  row->setObjectName("store_settings_quick_actions");
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(12);
  int shown = 0;
  for (const Action& a : actions) {
    // An action whose screen is not part of this program is not offered.
    if (!a.build) continue;
    auto* button = store_settings_ui::menuButton(a.label, a.glyph);
    button->setObjectName(a.id);
    // Captured by value, because the actions array and its entries are gone by the time a button
    // is clicked.
    const QString id = QString::fromLatin1(a.id);
    // Staff has its own path, "quick_pos_options" picks posOptions, and every other id falls to
    // receiptSettings. A new entry in the table therefore needs its own case here, or it would
    // open the receipt settings.
    connect(button, &QPushButton::clicked, this, [this, id] {
      if (id == QLatin1String("quick_staff")) return startDetached(openStaffManagement());
      const StoreSettingsLinks& l = storeSettingsLinks();
      const auto& build = id == QLatin1String("quick_pos_options") ? l.posOptions : l.receiptSettings;
      // Calling an empty std::function throws, hence the second test at click time. The new screen
      // is handed over to openWithLargeLoader(), which pushes or deletes it.
      if (build) startDetached(openWithLargeLoader(build(state_->brandId())));
    });
    lay->addWidget(button, 1);
    ++shown;
  }
  // The row has no parent yet, so it must be deleted here when it is not returned.
  if (shown == 0) {
    delete row;
    return nullptr;
  }
  return row;
}

QWidget* StoreSettingsScreen::buildStoreInfoCard() {
  auto* card = store_settings_ui::card("store_info_card", Glyph::Store, QStringLiteral("ข้อมูลร้านค้า"));
  auto* row = new QHBoxLayout;
  row->setSpacing(16);
  logo_ = new StoreLogoPicker(state_);
  logo_->setObjectName("store_logo_picker");
  connect(logo_, &StoreLogoPicker::tapped, this, [this] { startDetached(pickLogo()); });
  row->addWidget(logo_, 0, Qt::AlignTop);
  auto* fields = new QVBoxLayout;
  fields->setSpacing(12);
  name_ = new QLineEdit;
  phone_ = new QLineEdit;
  promptpay_ = new QLineEdit;
  fields->addWidget(store_settings_ui::textField("field_name", QStringLiteral("ชื่อร้านค้า *"), name_,
                                                 QStringLiteral("ชื่อร้านค้าของคุณ"), Glyph::Store));
  fields->addWidget(store_settings_ui::textField("field_phone", QStringLiteral("เบอร์โทรศัพท์ติดต่อ"), phone_,
                                                 QStringLiteral("08x-xxx-xxxx"), Glyph::Phone));
  fields->addWidget(store_settings_ui::textField("field_promptpay", QStringLiteral("PromptPay ID (เบอร์โทร / เลขบัตร)"),
                                                 promptpay_, QStringLiteral("เบอร์พร้อมเพย์ หรือเลขประจำตัวประชาชน"),
                                                 Glyph::Qr));
  row->addLayout(fields, 1);
  card->content()->addLayout(row);
  // textEdited fires for user input but not for setText(), so filling the fields in syncFields()
  // does not write back into the state.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->name = t; });
  connect(phone_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->phone = t; });
  connect(promptpay_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->promptpay = t; });
  return card;
}

QWidget* StoreSettingsScreen::buildTaxInvoiceCard() {
  auto* card = store_settings_ui::card("tax_invoice_card", Glyph::Receipt, QStringLiteral("ข้อมูลสำหรับออกใบกำกับภาษี"));
  QVBoxLayout* col = card->content();
  company_ = new QLineEdit;
  taxId_ = new QLineEdit;
  // The pattern allows 0 to 13 digits so that a number can be typed digit by digit; this field
  // alone does not demand the full 13.
  taxId_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,13}")), taxId_));
  // The validator does not stop setText(), but the maximum length does cut text set that way, so
  // it also bounds what syncFields() puts in.
  taxId_->setMaxLength(13);
  taxId_->setInputMethodHints(Qt::ImhDigitsOnly);
  col->addWidget(store_settings_ui::textField("field_company", QStringLiteral("ชื่อจดทะเบียนภาษี / นิติบุคคล"), company_,
                                              QStringLiteral("ชื่อบริษัท หรือชื่อผู้ประกอบการจดทะเบียน"), Glyph::ManageAccounts));
  col->addWidget(store_settings_ui::textField("field_tax_id", QStringLiteral("เลขประจำตัวผู้เสียภาษี (13 หลัก)"), taxId_,
                                              QStringLiteral("เลขประจำตัวผู้เสียภาษี 13 หลัก"), Glyph::Keyboard));

  auto* branchLabel =
      ui::form::label(QStringLiteral("รูปแบบสาขา"), store_settings_ui::captionLook(), nullptr, ui::form::Fit::Wrap);
  col->addWidget(branchLabel);
  branch_ = new BranchSelector;
  branch_->setObjectName("branch_selector");
  // The tap only changes the state; the raised segment is set from state_->headOffice in redraw().
  // The owner check repeats the enabled flag passed there, so the state stays unchanged for others
  // in any case.
  connect(branch_, &BranchSelector::chosen, this, [this](bool headOffice) {
    if (!state_->isOwner) return;
    headOffice ? state_->chooseHeadOffice() : state_->chooseBranch();
  });
  col->addWidget(branch_);
  branchNumber_ = new QLineEdit;
  branchNumber_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), branchNumber_));
  branchNumber_->setMaxLength(5);
  branchNumber_->setInputMethodHints(Qt::ImhDigitsOnly);
  // The whole box is kept, not just the input, so that redraw() can hide the caption and the input
  // together for a head office.
  branchNumberBox_ = store_settings_ui::textField("field_branch_number", QStringLiteral("รหัสสาขา 5 หลัก"), branchNumber_,
                                                  QStringLiteral("เช่น 00001"), Glyph::Barcode);
  col->addWidget(branchNumberBox_);

  address_ = new QPlainTextEdit;
  col->addWidget(store_settings_ui::textArea("field_address", QStringLiteral("ที่อยู่สถานประกอบการจดทะเบียน (ภ.พ.20)"),
                                             address_, QStringLiteral("เลขที่ อาคาร ถนน ตำบล อำเภอ จังหวัด รหัสไปรษณีย์"),
                                             Glyph::Info));
  connect(company_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->companyName = t; });
  connect(taxId_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->taxId = t; });
  connect(branchNumber_, &QLineEdit::textEdited, this, [this](const QString& t) { state_->branchNumber = t; });
  // QPlainTextEdit has no textEdited signal, and textChanged also fires when syncFields() sets the
  // text. The comparison skips the write when the state already holds the same address.
  connect(address_, &QPlainTextEdit::textChanged, this, [this] {
    if (address_->toPlainText() != state_->address) state_->address = address_->toPlainText();
  });
  return card;
}

QWidget* StoreSettingsScreen::buildOcrAnalyticsPrivacyCard() {
  // The switch is offered only where the receipt-scan analytics exist.
  const StoreSettingsLinks& links = storeSettingsLinks();
  // Both the getter and the setter link are required. When null is returned, ocrSwitch_ is never
  // assigned, which is why redraw() tests it before use.
  if (!links.ocrAnalyticsEnabled || !links.setOcrAnalyticsEnabled) return nullptr;
  ocrCard_ =
      store_settings_ui::card("ocr_analytics_card", Glyph::Camera, QStringLiteral("ช่วยพัฒนาความแม่นยำระบบสแกนใบเสร็จ"));
  ocrSwitch_ = new ui::form::Switch;
  ocrSwitch_->setObjectName("ocr_analytics_switch");
  ocrCard_->content()->addWidget(ui::form::switchRow(QStringLiteral("ส่งภาพและผลสแกนผ่าน Wi-Fi เท่านั้น"),
                                                     QStringLiteral("ระบบจะซิงค์เฉพาะเมื่อต่อ Wi-Fi หรือ LAN (ไม่ใช้เน็ตมือถือ) "
                                                                    "เพื่อปรับปรุงการอ่านชื่อวัตถุดิบ ราคา และจำนวนอัตโนมัติ"),
                                                     ocrSwitch_));
  // clicked, not toggled: the setChecked() in redraw() emits toggled, which would send the stored
  // choice back to the state on every redraw.
  connect(ocrSwitch_, &QAbstractButton::clicked, this, [this](bool on) { startDetached(state_->setOcrAnalytics(on)); });
  return ocrCard_;
}

// ------------------------------------------------------------- drawing

void StoreSettingsScreen::redraw() {
  // Brings everything except the field texts in line with the state; the texts are left to
  // syncFields().
  const StoreSettingsScreenState& s = *state_;
  // An error uses the same scene as loading, with its text as the message, so the form stays
  // hidden until loading is over and the error text is empty.
  const bool scene = s.loading || !s.errorText.isEmpty();
  loadingScene_->setMessage(s.errorText.isEmpty() ? QStringLiteral("กำลังเตรียม POS Quorvane") : s.errorText);
  body_->setCurrentIndex(scene ? 0 : 1);
  // The cast relies on buildHeader() having added the button directly to a QStackedWidget, which
  // makes that stack its parent.
  static_cast<QStackedWidget*>(saveButton_->parentWidget())->setCurrentIndex(s.saving ? 1 : 0);
  // Only the owner can edit; for other users the fields still show their values but are disabled.
  for (QWidget* f :
       std::initializer_list<QWidget*>{name_, phone_, promptpay_, company_, taxId_, branchNumber_, address_})
    ui::form::setFieldEnabled(f, s.isOwner);
  branch_->setState(s.headOffice, s.isOwner);
  branchNumberBox_->setVisible(!s.headOffice);
  logo_->update();
  // The hand cursor follows the same two conditions that pickLogo() checks before it does
  // anything.
  logo_->setCursor(s.isOwner && !s.uploadingLogo ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (ocrSwitch_) ocrSwitch_->setChecked(s.ocrAnalyticsOptIn);
}

// Copies the state's values into the fields. Equal texts are skipped because setText() and
// setPlainText() reset the cursor and the undo history even when nothing changes.
void StoreSettingsScreen::syncFields() {
  const StoreSettingsScreenState& s = *state_;
  const std::pair<QLineEdit*, const QString*> lines[] = {{name_, &s.name},           {phone_, &s.phone},
                                                         {promptpay_, &s.promptpay}, {company_, &s.companyName},
                                                         {taxId_, &s.taxId},         {branchNumber_, &s.branchNumber}};
  for (const auto& [edit, text] : lines)
    if (edit->text() != *text) edit->setText(*text);
  if (address_->toPlainText() != s.address) address_->setPlainText(s.address);
}

// -------------------------------------------------------------- actions

QCoro::Task<> StoreSettingsScreen::save() {
  // The result is dropped because the header's button stays on the page either way;
  // askBeforeLeaving() is the caller that acts on it.
  auto job = state_->saveSettings();
  co_await std::move(job);
}

// Runs the logo choice in steps: ask for a source, pick a picture, crop it to a square, then hand
// the bytes to the state. Giving up at a step ends it without a message. Each wait is followed by
// a check of self, since the page may be closed while a picker is open.
QCoro::Task<> StoreSettingsScreen::pickLogo() {
  QPointer<StoreSettingsScreen> self(this);
  if (!state_->isOwner || state_->uploadingLogo) co_return;
  try {
    auto sourceJob = ui::ImageCropperHelper::showSourcePicker(
        this, QStringLiteral("เลือกโลโก้ร้าน"), QStringLiteral("เลือกถ่ายภาพด้วยกล้อง หรือเลือกจากคลังรูปภาพในเครื่อง"));
    const std::optional<ui::ImageSource> source = co_await std::move(sourceJob);
    if (!self || !source) co_return;
    std::optional<QString> picked;
    // The inner try turns a failed pick into "nothing picked", so that a camera error can still
    // reach the gallery fallback instead of the error toast below.
    try {
      auto pickJob = ui::ImageCropperHelper::pickImage(this, *source);
      picked = co_await std::move(pickJob);
    } catch (...) {
      picked.reset();
    }
    if (!self) co_return;
    // A camera that yields no picture, by error or by cancelling, leads on to the gallery. With
    // the gallery as the first choice there is no second attempt.
    if (!picked && *source == ui::ImageSource::Camera) {
      try {
        auto galleryJob = ui::ImageCropperHelper::pickImage(this, ui::ImageSource::Gallery);
        picked = co_await std::move(galleryJob);
      } catch (...) {
        picked.reset();
      }
      if (!self) co_return;
    }
    if (!picked) co_return;
    // The ratio 1.0 is width to height, matching the 1:1 in the texts and the square logo box.
    auto cropJob =
        ui::ImageCropperHelper::cropAndProcessImage(this, *picked, QStringLiteral("ครอปโลโก้ร้าน (1:1)"), 1.0,
                                                    QStringLiteral("จัดตำแหน่งและปรับขนาดโลโก้ร้านให้อยู่ในกรอบ 1:1"));
    const std::optional<ui::ProcessedImage> image = co_await std::move(cropJob);
    if (!self || !image) co_return;
    // The picture goes only into the state here; nothing in this method uploads it.
    state_->setPickedLogo(image->bytes);
    AppToast::success(this, kPicked);
  } catch (const std::exception& e) {
    // An exception can arrive after the page is gone too, and the toast needs a live widget.
    if (!self) co_return;
    qCWarning(lcSettings).noquote() << "[StoreSettings] logo pick failed:" << e.what();
    AppToast::error(this, kPickFailed);
  }
}

// Takes ownership of screen: it is pushed onto the navigator, or deleted if there is no navigator.
// The coroutine finishes when the pushed page is destroyed. No member is used after the wait, so
// no guard on this is needed.
QCoro::Task<> StoreSettingsScreen::openWithLargeLoader(QWidget* screen) {
  Navigator* nav = Navigator::global();
  if (!screen || !nav) {
    delete screen;
    co_return;
  }
  // Taken before push(), so that a page destroyed during the push is seen as null instead of being
  // awaited.
  QPointer<QWidget> opened(screen);
  nav->push(screen);
  // Returns once that page is gone from the stack.
  if (opened) {
    auto closed = qCoro(opened.data(), &QObject::destroyed);
    co_await std::move(closed);
  }
}

QCoro::Task<> StoreSettingsScreen::openStaffManagement() {
  const auto& build = storeSettingsLinks().staffManagement;
  if (!build) co_return;
  // The link is called with the current brand id before any wait, so the screen's state is still
  // there to be read.
  auto job = openWithLargeLoader(build(state_->brandId()));
  co_await std::move(job);
}

// Pops the page that holds this screen, or replaces the whole stack with "/" when popPageOf()
// returns false. The screen may be destroyed as a result, so callers must not touch members
// afterwards. Without a navigator nothing happens.
void StoreSettingsScreen::leaveSettings() {
  Navigator* nav = Navigator::global();
  // Also from the settings page that holds this screen.
  if (nav && !nav->popPageOf(this)) nav->replaceAllNamed(QStringLiteral("/"));
}

// The common way out for Escape, the Back key and the mouse back button. leaving_ is true while
// the question is open, so a second Escape does not stack another dialog on the first.
QCoro::Task<> StoreSettingsScreen::requestBack() {
  if (leaving_) co_return;
  if (!state_->hasUnsavedChanges()) {
    leaveSettings();
    co_return;
  }
  auto ask = askBeforeLeaving();
  co_await std::move(ask);
}

// Asks what to do with the unsaved changes and acts on the dialog's answer, "discard" or "save".
QCoro::Task<> StoreSettingsScreen::askBeforeLeaving() {
  QPointer<StoreSettingsScreen> self(this);
  leaving_ = true;
  ui::ResponsiveModalOptions options;
  options.asDialog = true;
  // Black at alpha 89 of 255, about 35 percent opaque.
  options.barrierColor = QColor(0, 0, 0, 89);
  auto dialog = ui::showResponsiveModal(
      this, [] { return store_settings_ui::leaveDialog(); }, 400, options);
  const QVariant answer = co_await std::move(dialog);
  if (!self) co_return;
  // Cleared for every answer, so that the next attempt to go back can ask again.
  leaving_ = false;
  // A dialog closed without a result gives an empty string, which matches neither branch, so the
  // user stays on the page with the changes kept.
  const QString choice = answer.toString();
  if (choice == QLatin1String("discard")) {
    leaveSettings();
  } else if (choice == QLatin1String("save")) {
    // Leaves only once the changes are saved; a failed save keeps them here.
    auto job = state_->saveSettings();
    const bool saved = co_await std::move(job);
    // Saving is another wait, so self is checked again before it is used.
    if (self && saved) leaveSettings();
  }
}

// Handled keys return without calling the base class, so they count as accepted and do not travel
// on to the parent widget. Keys that a focused field ignores do arrive here from the child.
void StoreSettingsScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    startDetached(requestBack());
    return;
  }
  if (e->key() == Qt::Key_F5 || e->key() == Qt::Key_Refresh) {
    startDetached(state_->fetchSettings(false));
    return;
  }
  QWidget::keyPressEvent(e);
}

void StoreSettingsScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Takes the focus so that the shortcuts work at once, but leaves it alone if a widget inside the
  // page already has it. With no focus widget at all, isAncestorOf(nullptr) is false and the
  // screen takes it.
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

// Sends the mouse's back button through the same question about unsaved changes as the keyboard;
// other buttons get the default handling.
void StoreSettingsScreen::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::BackButton) {
    startDetached(requestBack());
    return;
  }
  QWidget::mousePressEvent(e);
}

}  // namespace qv
