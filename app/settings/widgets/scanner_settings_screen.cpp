/*
 * Shows the barcode scanner settings as a column of cards that is torn down and built again
 * whenever the page state emits its change signal. The card builders read the shared Bluetooth
 * service's state and the page's own state at build time, so the widgets hold a snapshot and never
 * update themselves. Input runs the other way: a tap or click starts a detached task on the
 * service or calls the page state, and the result becomes visible only at the next rebuild. The
 * constructor therefore needs the header and the card column in place before the first rebuild,
 * and opens the state last; the destructor closes it.
 */
#include "settings/widgets/scanner_settings_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/start_detached.h"
#include "settings/ble_barcode_service.h"
#include "settings/scanner_settings_screen_state.h"
#include "settings/widgets/pos_options_parts.h"
#include "ui/colour_scale.h"
#include "settings/widgets/store_settings_parts.h"
#include "ui/app_toast.h"
#include "ui/glyph_tile.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/widgets/page_frame.h"
#include "ui/zarvopos_page_header.h"

namespace qv {

using ui::Glyph;

namespace {

// A mode tile: radio mark, title, badge and text in its accent.
class ScannerModeTile : public QFrame {
 public:
  // The accent and pale colours serve both the child widgets made here and the background painted
  // later. The current flag is fixed for the life of the tile: a change of mode makes new tiles
  // instead of switching this one.
  ScannerModeTile(const QString& id, Glyph glyph, const QString& title, const QString& badge, const QString& text,
                  QRgb accent, QRgb pale, bool current, std::function<void()> onTap)
      : onTap_(std::move(onTap)), accent_(accent), pale_(pale), current_(current) {
    setObjectName(id);
    // Painting uses the member; this dynamic property offers the same value to code that holds the
    // tile only as a QWidget.
    setProperty("current", current);
    setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(14, 12, 14, 12);
    h->setSpacing(12);
    // Aligned to the top so the glyph stays beside the title when the text below it wraps to
    // several lines.
    h->addWidget(new ui::GlyphTile(glyph, 40, QColor::fromRgba(accent), QColor::fromRgba(pale), 12, 22), 0,
                 Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(ui::form::label(title, {14, QFont::Bold, accent}));
    head->addWidget(ui::form::pill(badge, accent, pale));
    head->addStretch(1);
    col->addLayout(head);
    col->addWidget(ui::form::label(text, {12, QFont::Normal, ui::scale::kSlate600}, nullptr, ui::form::Fit::Wrap));
    h->addLayout(col, 1);
    // Keeps the text clear of the radio mark, which is painted and so unknown to the layout. The
    // text ends at least 38 pixels from the right edge (24 here plus the margin of 14), while the
    // mark begins 31 pixels from it.
    h->addSpacing(24);
  }

 protected:
  // Paints the ground, the border and the radio mark by hand, so the base class draws no frame;
  // the labels and the glyph are child widgets and appear on top.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel holds the thicker border inside the widget: a 1.8 pixel pen reaches
    // 0.9 pixels beyond the path.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor ground = QColor::fromRgba(pale_);
    // Only part of the pale colour is laid on the ground, so the glyph tile and the badge, which
    // take the same pale in full, still stand out from it.
    ground.setAlphaF(0.45);
    p.setBrush(current_ ? ground : QColor::fromRgba(ui::scale::kWhite));
    p.setPen(current_ ? QPen(QColor::fromRgba(accent_), 1.8) : QPen(QColor::fromRgba(ui::scale::kSlate200), 1));
    p.drawRoundedRect(r, 14, 14);
    // The radio mark at the right.
    const QRectF mark(r.right() - 30, r.top() + 14, 18, 18);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(current_ ? QColor::fromRgba(accent_) : QColor::fromRgba(ui::scale::kSlate400), 2));
    p.drawEllipse(mark);
    // The dot is the mark drawn in by 4 pixels on each side, which leaves 10 of the 18 pixels. The
    // pen is switched off because an outline would make it larger.
    if (current_) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor::fromRgba(accent_));
      p.drawEllipse(mark.adjusted(4, 4, -4, -4));
    }
  }
  // Acts on release and only inside the tile, so a press that is dragged off can still be
  // abandoned. An empty callback is skipped, since calling an empty std::function throws.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->pos()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
  QRgb accent_, pale_;
  bool current_;
};

// Returns a frame without a parent; the layout it is added to takes it over. The id is both the
// object name and the style selector, which limits the border to this frame: QLabel is itself a
// QFrame, so a plain QFrame rule would put a border around the texts inside too.
QFrame* scannerCardFrame(const char* id) {
  auto* f = new QFrame;
  f->setObjectName(QString::fromLatin1(id));
  f->setAttribute(Qt::WA_StyledBackground);
  f->setStyleSheet(QStringLiteral("QFrame#%1{background:white;border:1px solid %2;border-radius:16px;}")
                       .arg(QString::fromLatin1(id), ui::css(ui::scale::kSlate200)));
  auto* col = new QVBoxLayout(f);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(10);
  return f;
}

// The cast is unchecked, so pass only frames from scannerCardFrame, which installs a vertical
// layout.
QVBoxLayout* columnOf(QFrame* f) { return static_cast<QVBoxLayout*>(f->layout()); }

// Text and ink colour of the connection badge; its ground is the same for every status and is set
// in statusCard.
struct StatusPill {
  QString text;
  QRgb ink;
};

// Maps each connection status to its badge. Connecting and reconnecting share the warning colour
// and differ only in the text. The switch has no default, so a compiler can warn when a status is
// added without a case.
StatusPill statusPill(BleScannerConnectionStatus s) {
  switch (s) {
    case BleScannerConnectionStatus::disconnected: return {QStringLiteral("ยังไม่เชื่อมต่อ"), ui::scale::kSlate600};
    case BleScannerConnectionStatus::scanning: return {QStringLiteral("กำลังค้นหาอุปกรณ์..."), ui::colors::kInfo};
    case BleScannerConnectionStatus::connecting: return {QStringLiteral("กำลังเชื่อมต่อ..."), ui::colors::kWarning};
    case BleScannerConnectionStatus::connected: return {QStringLiteral("เชื่อมต่อแล้ว"), ui::colors::kSuccess};
    case BleScannerConnectionStatus::reconnecting: return {QStringLiteral("กำลังเชื่อมต่ออัตโนมัติ..."), ui::colors::kWarning};
  }
  // Reached only by a value outside the enum; gives an empty text and a zero colour.
  return {};
}

}  // namespace

// The state is created as a child of the page, so Qt deletes it together with the page's other
// children.
ScannerSettingsScreen::ScannerSettingsScreen(std::optional<QString> storeId, QWidget* parent)
    : QWidget(parent), state_(new ScannerSettingsScreenState(std::move(storeId), this)) {
  setObjectName("ScannerSettingsScreen");
  // Lets the page itself take the keyboard focus, which keyPressEvent needs to see Escape and
  // Back.
  setFocusPolicy(Qt::StrongFocus);
  QVBoxLayout* col = ui::form::pageColumn(this);
  // The header stays for the life of the page; rebuild only changes its subtitle.
  header_ = new ui::ZarvoPosPageHeader(ui::glyphIcon(Glyph::Back, Qt::white), kTitle, QString(), [this] { back(); });
  header_->setWayOut([this] { back(); }, [] { openAppDrawer(QStringLiteral("settings")); });
  header_->setObjectName("scanner_settings_header");
  col->addWidget(header_);
  auto* content = new QWidget;
  content->setObjectName("scanner_settings_content");
  cards_ = new QVBoxLayout(content);
  cards_->setContentsMargins(0, 0, 6, 24);
  cards_->setSpacing(14);
  col->addWidget(store_settings_ui::pageScroll(content, "scanner_settings_scroll"), 1);
  // Connected before the state is opened, so changes and toasts that opening causes are not lost.
  connect(state_, &ScannerSettingsScreenState::changed, this, &ScannerSettingsScreen::rebuild);
  connect(state_, &ScannerSettingsScreenState::toastRequested, this,
          [this](const QString& m, bool ok) { AppToast::show(this, m, ok); });
  // Fills the page once from the values at hand, so it does not stay blank until the state first
  // reports a change.
  rebuild();
  state_->open();
}

// Runs before QWidget's destructor deletes the children, so the state still exists when it is
// closed.
ScannerSettingsScreen::~ScannerSettingsScreen() { state_->close(); }

// Asks the navigator to pop the page that holds this widget. Without a global navigator nothing
// happens.
void ScannerSettingsScreen::back() {
  Navigator* nav = Navigator::global();
  if (nav) nav->popPageOf(this);
}

// Key_Back is the system back key on Android. Returning without the base call leaves the event
// accepted, so a parent does not handle the same key press again.
void ScannerSettingsScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    back();
    return;
  }
  QWidget::keyPressEvent(e);
}

// Builds both tiles whatever the mode; the service's mode decides which one is drawn as current.
// The titles also depend on whether Bluetooth LE is supported.
QWidget* ScannerSettingsScreen::modeCard() {
  const BleScannerState& sc = BleBarcodeService::instance().state();
  QFrame* card = scannerCardFrame("scanner_mode_card");
  QVBoxLayout* col = columnOf(card);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(ui::form::label(QStringLiteral("โหมดการรับข้อมูลบาร์โค้ด"), {16, QFont::Bold, ui::colors::kSlate900}));
  head->addWidget(
      ui::form::pill(QStringLiteral("ซิงค์อัตโนมัติ"), ui::colors::kBrandGreenDark, ui::colors::kBrandGreenPale));
  head->addStretch(1);
  col->addLayout(head);
  col->addWidget(ui::form::label(QStringLiteral("เลือกวิธีเชื่อมต่อเครื่องสแกนบาร์โค้ด (จำค่าลงเครื่อง + ซิงค์ข้ามเครื่องอัตโนมัติ)"),
                                 {12, QFont::Normal, ui::colors::kSlate500}, nullptr, ui::form::Fit::Wrap));
  // A guarded pointer, so that a tap after the state's deletion does nothing.
  QPointer<ScannerSettingsScreenState> state(state_);
  // Makes one tap handler per mode. The mode change is an asynchronous task that nobody awaits
  // here, hence the detached start. The tile does not move its own mark; that follows from the
  // service's mode at the next rebuild.
  const auto choose = [state](ScannerInputMode m) {
    return [state, m] {
      if (state) startDetached(state->chooseMode(m));
    };
  };
  col->addWidget(new ScannerModeTile(
      QStringLiteral("scanner_tile_ble"), Glyph::Bluetooth,
      ScannerSettingsScreenState::modeTitle(ScannerInputMode::bleDirect, sc.isBleSupported), QStringLiteral("เร็วที่สุด"),
      QStringLiteral(
          "รับรหัสบาร์โค้ดแบบ Instant Burst เข้าแอปโดยตรง ไม่เปิดคีย์บอร์ด iPhone/iPad และตัวเลขไม่เพี้ยนแม้คีย์บอร์ดค้างภาษาไทย"),
      ui::colors::kInfo, ui::scale::kBlue100, sc.mode == ScannerInputMode::bleDirect,
      choose(ScannerInputMode::bleDirect)));
  col->addWidget(new ScannerModeTile(
      QStringLiteral("scanner_tile_hid"), Glyph::Keyboard,
      ScannerSettingsScreenState::modeTitle(ScannerInputMode::hidKeyboard, sc.isBleSupported), QStringLiteral("รุ่นเก่า"),
      QStringLiteral("ใช้กับเครื่องสแกน Bluetooth/USB รุ่นเก่าที่จำลองแป้นพิมพ์ (ควรสลับคีย์บอร์ดเครื่องเป็นภาษาอังกฤษขณะใช้งาน)"),
      ui::scale::kViolet600, ui::scale::kViolet50, sc.mode == ScannerInputMode::hidKeyboard,
      choose(ScannerInputMode::hidKeyboard)));
  return card;
}

// Shown only in keyboard mode, where it takes the place of the status and discovery cards.
QWidget* ScannerSettingsScreen::keyboardCard() {
  QFrame* card = scannerCardFrame("scanner_keyboard_card");
  auto* h = new QHBoxLayout;
  h->setSpacing(12);
  h->addWidget(new ui::GlyphTile(Glyph::Keyboard, 40, QColor::fromRgba(ui::scale::kViolet600),
                                 QColor::fromRgba(ui::scale::kViolet50), 12, 22),
               0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  const bool ble = BleBarcodeService::instance().state().isBleSupported;
  col->addWidget(ui::form::label(
      QStringLiteral("กำลังใช้งาน ") + ScannerSettingsScreenState::modeTitle(ScannerInputMode::hidKeyboard, ble),
      {14, QFont::Bold, ui::scale::kViolet600}, nullptr, ui::form::Fit::Wrap));
  col->addWidget(
      ui::form::label(QStringLiteral("ระบบจะดักจับการพิมพ์ความเร็วสูงจากเครื่องสแกนที่จับคู่ผ่าน Bluetooth/USB HID ของระบบปฏิบัติการ "
                                     "แนะนำให้ตั้งค่าภาษาคีย์บอร์ดเป็นภาษาอังกฤษ (EN) หากพบตัวเลขเป็นภาษาไทย"),
                      {12, QFont::Normal, ui::scale::kSlate600}, nullptr, ui::form::Fit::Wrap));
  h->addLayout(col, 1);
  // The frame already owns a vertical layout, so the row is nested in it instead of being set on
  // the card.
  columnOf(card)->addLayout(h);
  return card;
}

// Builds a notice whose ink colours the border, the title and the glyph alike. The caller supplies
// the id, which also has to be a valid style selector.
QWidget* ScannerSettingsScreen::banner(const char* id, const QString& title, const QString& text, QRgb ink,
                                       QRgb ground) {
  auto* f = new QFrame;
  f->setObjectName(QString::fromLatin1(id));
  f->setAttribute(Qt::WA_StyledBackground);
  f->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:14px;}")
                       .arg(QString::fromLatin1(id), ui::css(ground), ui::css(ink)));
  auto* h = new QHBoxLayout(f);
  h->setContentsMargins(14, 12, 14, 12);
  h->setSpacing(10);
  // The glyph is chosen by the ink: the error colour gives the exclamation mark and any other
  // colour the info sign, so the unsupported notice, passed the warning colour, shows info.
  h->addWidget(new ui::GlyphTile(ink == ui::colors::kError ? Glyph::Exclamation : Glyph::Info, 24,
                                 QColor::fromRgba(ink), Qt::transparent, -1, 22),
               0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(2);
  col->addWidget(ui::form::label(title, {14, QFont::Bold, ink}, nullptr, ui::form::Fit::Wrap));
  col->addWidget(ui::form::label(text, {12, QFont::Normal, ui::scale::kSlate700}, nullptr, ui::form::Fit::Wrap));
  h->addLayout(col, 1);
  return f;
}

// Describes the remembered scanner. The badge follows the live connection and is shown in every
// case; the device box and the buttons appear only when a name or an id is stored.
QWidget* ScannerSettingsScreen::statusCard() {
  const BleScannerState& sc = BleBarcodeService::instance().state();
  QFrame* card = scannerCardFrame("scanner_status_card");
  QVBoxLayout* col = columnOf(card);
  auto* head = new QHBoxLayout;
  head->addWidget(ui::form::label(QStringLiteral("สถานะเครื่องสแกน BLE"), {15, QFont::Bold, ui::colors::kSlate900}));
  head->addStretch(1);
  const StatusPill pill = statusPill(sc.connectionStatus);
  QLabel* pillLabel = ui::form::pill(pill.text, pill.ink, ui::colors::kSlate100);
  pillLabel->setObjectName("scanner_status_pill");
  head->addWidget(pillLabel);
  col->addLayout(head);
  // A missing value and an empty string both count as not stored. The values are dereferenced
  // further down only under these flags.
  const bool hasName = sc.savedDeviceName && !sc.savedDeviceName->isEmpty();
  const bool hasId = sc.savedDeviceId && !sc.savedDeviceId->isEmpty();
  if (!hasName && !hasId) {
    auto* none = ui::form::label(QStringLiteral("ยังไม่มีเครื่องสแกนที่บันทึกไว้ กด \"ค้นหาเครื่องสแกน BLE\" ด้านล่างเพื่อจับคู่ครั้งแรก "
                                                "(ครั้งต่อไปแอปจะจำและเชื่อมต่อให้อัตโนมัติ)"),
                                 {12.5, QFont::Normal, ui::colors::kSlate500}, nullptr, ui::form::Fit::Wrap);
    none->setObjectName("scanner_no_device");
    col->addWidget(none);
    // Ends here because every button below concerns a remembered device.
    return card;
  }
  const bool connected = sc.connectionStatus == BleScannerConnectionStatus::connected;
  auto* box = new QFrame;
  box->setObjectName("scanner_device_box");
  box->setStyleSheet(
      QStringLiteral("#scanner_device_box{background:%1;border-radius:12px;}").arg(ui::css(ui::scale::kSlate50)));
  auto* bh = new QHBoxLayout(box);
  bh->setContentsMargins(12, 10, 12, 10);
  bh->addWidget(new ui::GlyphTile(Glyph::Bluetooth, 32,
                                  connected ? ui::color(ui::colors::kSuccess) : QColor::fromRgba(ui::scale::kSlate400),
                                  Qt::transparent, -1, 24));
  auto* names = new QVBoxLayout;
  // A device stored with only an id gets a general name, so the box never has an empty title.
  auto* name = ui::form::label(hasName ? *sc.savedDeviceName : QStringLiteral("BLE Barcode Scanner"),
                               {14, QFont::Bold, ui::colors::kSlate900});
  name->setObjectName("scanner_device_name");
  names->addWidget(name);
  if (hasId)
    names->addWidget(ui::form::label(QStringLiteral("Device ID: ") + *sc.savedDeviceId,
                                     {11.5, QFont::Normal, ui::colors::kSlate500}));
  bh->addLayout(names, 1);
  col->addWidget(box);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  QPointer<ScannerSettingsScreen> self(this);
  // Connecting again needs the id. A device known only by its name therefore gets no such button,
  // but can still be forgotten.
  if (!connected && hasId) {
    ui::form::ButtonLook look = ui::form::outlined(ui::colors::kSlate900, ui::scale::kSlate300);
    look.icon = Glyph::Refresh;
    look.height = 36;
    auto* again = ui::form::button(QStringLiteral("เชื่อมต่ออีกครั้ง"), look);
    again->setObjectName("scanner_reconnect");
    // Disabled while an attempt is under way, so a second click cannot start another one beside
    // it.
    again->setEnabled(sc.connectionStatus != BleScannerConnectionStatus::connecting &&
                      sc.connectionStatus != BleScannerConnectionStatus::reconnecting);
    // Copied now, because the service's state may hold another device, or none, by the time of the
    // click.
    const QString id = *sc.savedDeviceId;
    connect(again, &QPushButton::clicked, this, [id] {
      // The id goes in as a parameter of a lambda without captures, because coroutine parameters
      // are copied into the coroutine frame. A capture would live in the temporary lambda object,
      // which is gone once the coroutine has suspended and the statement has ended.
      startDetached([](QString id) -> QCoro::Task<> {
        auto job = BleBarcodeService::instance().connectToDevice(id);
        co_await std::move(job);
      }(id));
    });
    buttons->addWidget(again);
  }
  if (connected) {
    ui::form::ButtonLook look = ui::form::outlined(ui::colors::kSlate900, ui::scale::kSlate300);
    look.height = 36;
    auto* off = ui::form::button(QStringLiteral("ตัดการเชื่อมต่อ"), look);
    off->setObjectName("scanner_disconnect");
    // Passes false, where the forget button below passes true; that argument is the only
    // difference between the two calls.
    connect(off, &QPushButton::clicked, this, [] { startDetached(BleBarcodeService::instance().disconnect(false)); });
    buttons->addWidget(off);
  }
  // Offered in every connection state, so a scanner that is out of reach can be forgotten too.
  ui::form::ButtonLook forgetLook = ui::form::outlined(ui::colors::kError, ui::colors::kError);
  forgetLook.icon = Glyph::Delete;
  forgetLook.height = 36;
  auto* forget = ui::form::button(QStringLiteral("ลืมอุปกรณ์ที่จำไว้"), forgetLook);
  forget->setObjectName("scanner_forget");
  connect(forget, &QPushButton::clicked, this, [] { startDetached(BleBarcodeService::instance().disconnect(true)); });
  buttons->addWidget(forget);
  buttons->addStretch(1);
  col->addLayout(buttons);
  return card;
}

// Holds the search button, the filter for unnamed devices and the hint shown when nothing passes
// that filter.
QWidget* ScannerSettingsScreen::discoveryCard() {
  const BleScannerState& sc = BleBarcodeService::instance().state();
  QFrame* card = scannerCardFrame("scanner_discovery_card");
  QVBoxLayout* col = columnOf(card);
  col->addWidget(ui::form::label(QStringLiteral("ค้นหาและจับคู่เครื่องสแกน BLE"), {15, QFont::Bold, ui::colors::kSlate900}));
  col->addWidget(ui::form::label(QStringLiteral("ตั้งเครื่องสแกนให้อยู่ในโหมด BLE / GATT SPP ก่อนกดค้นหา"),
                                 {12, QFont::Normal, ui::colors::kSlate500}, nullptr, ui::form::Fit::Wrap));
  ui::form::ButtonLook look = ui::form::filled(ui::colors::kInfo);
  look.icon = Glyph::Refresh;
  look.height = 40;
  auto* search = ui::form::button(QStringLiteral("ค้นหาเครื่องสแกน"), look);
  search->setObjectName("scanner_search");
  // Where Bluetooth LE is not supported the card still appears, but no search can be started.
  search->setEnabled(sc.isBleSupported);
  connect(search, &QPushButton::clicked, this, [] { startDetached(BleBarcodeService::instance().startScan()); });
  col->addWidget(search, 0, Qt::AlignLeft);
  auto* hide = new QCheckBox(QStringLiteral("ซ่อนอุปกรณ์ที่ไม่มีชื่อ (ลดสัญญาณรบกวน)"));
  hide->setObjectName("scanner_hide_unnamed");
  // Set before the signal is connected; otherwise every rebuild with the filter on would call
  // setHideUnnamed as if the user had ticked the box.
  hide->setChecked(state_->hideUnnamed);
  connect(hide, &QCheckBox::toggled, this, [this](bool on) { state_->setHideUnnamed(on); });
  col->addWidget(hide);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color:%1;").arg(ui::css(ui::scale::kSlate200)));
  col->addWidget(line);
  // Counts the devices that pass the filter. A name of only spaces counts as unnamed: for the
  // names "", "  " and "A1" the count is 1 with the filter on and 3 with it off.
  int shown = 0;
  for (const BleDiscoveredDevice& d : sc.discoveredDevices)
    if (!state_->hideUnnamed || !d.name.trimmed().isEmpty()) ++shown;
  // Device rows belong to a platform with a Bluetooth LE link; here the list stays empty.
  if (shown == 0) {
    auto* empty = ui::form::label(QStringLiteral("ยังไม่พบอุปกรณ์ — กด \"ค้นหาเครื่องสแกน\" เพื่อเริ่มสแกน"),
                                  {12.5, QFont::Normal, ui::colors::kSlate500}, nullptr, ui::form::Fit::Wrap);
    empty->setObjectName("scanner_no_devices_found");
    empty->setAlignment(Qt::AlignCenter);
    col->addWidget(empty);
  }
  return card;
}

// Shows the last received code as a badge in the heading, or a dashed placeholder when there is
// none, never both. It only reads the page state, so a new code appears with the rebuild that
// follows it.
QWidget* ScannerSettingsScreen::testPanel() {
  QFrame* card = scannerCardFrame("scanner_test_panel");
  QVBoxLayout* col = columnOf(card);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new ui::GlyphTile(Glyph::Qr, 28, ui::color(ui::colors::kSlate900), Qt::transparent, -1, 22));
  head->addWidget(
      ui::form::label(QStringLiteral("ทดสอบรับค่าบาร์โค้ด (Live BLE Test)"), {15, QFont::Bold, ui::colors::kSlate900}));
  head->addStretch(1);
  // The code is an optional: no value means that nothing has been received yet, so it must be
  // tested before it is read.
  if (state_->lastScannedCode) {
    QLabel* last = ui::form::pill(QStringLiteral("ล่าสุด: ") + *state_->lastScannedCode, ui::colors::kBrandGreenDark,
                                  ui::colors::kBrandGreenPale);
    last->setObjectName("scanner_last_code");
    head->addWidget(last);
  }
  col->addLayout(head);
  col->addWidget(
      ui::form::label(QStringLiteral("ลองยิงบาร์โค้ดด้วยเครื่องสแกนตอนนี้ (ไม่ต้องกดช่องพิมพ์) เพื่อตรวจสอบว่าระบบรับรหัสครบถ้วนทันที"),
                      {12, QFont::Normal, ui::colors::kSlate500}, nullptr, ui::form::Fit::Wrap));
  if (!state_->lastScannedCode) {
    auto* box = new QLabel(QStringLiteral("ยังไม่มีประวัติการสแกนทดสอบในเซสชันนี้"));
    box->setObjectName("scanner_no_test_yet");
    box->setAlignment(Qt::AlignCenter);
    box->setMinimumHeight(56);
    box->setStyleSheet(QStringLiteral("#scanner_no_test_yet{border:1px dashed %1;border-radius:12px;color:%2;}")
                           .arg(ui::css(ui::scale::kSlate300), ui::css(ui::colors::kSlate500)));
    col->addWidget(box);
  }
  return card;
}

// Recreates every card from the current state. It runs once from the constructor and again on each
// change signal, so it must not rely on anything kept in the old cards.
void ScannerSettingsScreen::rebuild() {
  const BleScannerState& sc = BleBarcodeService::instance().state();
  // Everything other than keyboard mode is treated as the Bluetooth LE mode.
  const bool keyboard = sc.mode == ScannerInputMode::hidKeyboard;
  // The header lies outside the card column and survives the clearing, so its subtitle has to be
  // updated separately.
  header_->setSubtitle(keyboard
                           ? ScannerSettingsScreenState::modeTitle(ScannerInputMode::hidKeyboard, sc.isBleSupported)
                           : QStringLiteral("BLE Direct Mode (รับข้อมูลตรง ไม่เด้งคีย์บอร์ด)"));
  // Must come before the first card is added. Otherwise each change would append another full set
  // of cards below the old one and its stretch.
  ui::clearLayout(cards_, true);
  cards_->addWidget(modeCard());
  if (keyboard) {
    cards_->addWidget(keyboardCard());
  } else {
    // The two notices are independent, so both can stand above the status card at once.
    if (!sc.isBleSupported)
      cards_->addWidget(banner("scanner_unsupported_banner", QStringLiteral("ไม่รองรับ BLE บนแพลตฟอร์มนี้"),
                               QStringLiteral("การสแกน BLE โดยตรงรองรับบน iOS (iPhone/iPad) และ Android "
                                              "สามารถใช้งาน Keyboard HID Mode แทนได้"),
                               ui::colors::kWarning, ui::scale::kAmber50));
    if (sc.lastErrorMessage)
      cards_->addWidget(banner("scanner_error_banner", QStringLiteral("แจ้งเตือนการเชื่อมต่อ"),
                               BleBarcodeService::kNotSupportedMessage, ui::colors::kError, ui::scale::kRed50));
    cards_->addWidget(statusCard());
    cards_->addWidget(discoveryCard());
  }
  // The live test is offered in both modes.
  cards_->addWidget(testPanel());
  // Takes up the spare height, so the cards stay at the top at their natural size. It is removed
  // with the cards and must be added again each time.
  cards_->addStretch(1);
}

}  // namespace qv
