/*
 * Shows the sales history as a list of bill cards under date, status and search filters, with a
 * sync button and banner above. Filter widgets hand their values to a state object, and its
 * changed signal redraws the chips and the whole list from that state; the sync notifiers redraw
 * just the button and banner. Clicking a card opens the receipt dialog, whose hooks lead back here
 * for reprinting and cancelling. Pickers, dialogs, printing and cancelling are coroutines that may
 * outlast the screen, so they hold guarded pointers and test them after each wait before touching
 * it.
 */
#include "receipts/widgets/receipt_history_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "checkout/receipt_preview.h"
#include "core/clock.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/sync/sync_manager.h"
#include "data/sync/sync_status_modal.h"
#include "printing/print_loading_overlay.h"
#include "printing/printer_service.h"
#include "receipts/receipt_record.h"
#include "receipts/receipts_log.h"
#include "ui/colour_scale.h"
#include "ui/app_icons.h"
#include "ui/app_toast.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"
#include "ui/zarvopos_page_header.h"
#include "ui/widgets/thai_date_range_picker.h"
#include "ui/zarvopos_loading.h"

namespace qv::receipts {
namespace {

// One date chip: mode is the value given to the state and compared with its viewMode, chip is the
// UTF-8 label.
struct Preset {
  const char* mode;
  const char* chip;
};
// The order counts: rebuild() pairs each entry with the button at the same index in presetChips_.
constexpr Preset kPresets[] = {{"today", "วันนี้"}, {"last7days", "7 วัน"}, {"last30days", "30 วัน"}, {"custom", "เลือกเอง"}};

// One status chip: key is the filter value for the state, and fill is the background used while
// the chip is selected.
struct StatusChip {
  const char* key;
  const char* chip;
  QRgb fill;
};
// Paired by index with statusChips_ in rebuild(), so buttons have to be created in this order.
constexpr StatusChip kStatuses[] = {{"all", "ทั้งหมด", ui::colors::kSlate800},
                                    {"completed", "สำเร็จ", ui::colors::kBrandGreen},
                                    {"cancelled", "ยกเลิก", ui::colors::kError}};

// The fill shows only on a selected chip; the others share one grey look whatever their own
// colour.
QString chipStyle(bool on, const QString& fill) {
  return on ? QStringLiteral(
                  "QPushButton { background: %1; color: white; border: none; border-radius: 14px; "
                  "padding: 4px 12px; font-weight: 700; }")
                  .arg(fill)
            : QStringLiteral(
                  "QPushButton { background: %1; color: %2; border: none; border-radius: 14px; "
                  "padding: 4px 12px; }")
                  .arg(ui::css(ui::colors::kSlate100), ui::css(ui::colors::kSlate500));
}

// Plain text is forced because the labels also show receipt data such as cashier names and cancel
// reasons, and a QLabel left on automatic would render markup found in them.
QLabel* text(const QString& t, const QString& style, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  l->setTextFormat(Qt::PlainText);
  l->setStyleSheet(style);
  return l;
}

// Used for both the icon and the badge text of a card, so the two agree. A kind not listed here
// comes out grey.
QString badgeColour(const QString& kind) {
  if (kind == QLatin1String("promptpay")) return ui::css(ui::colors::kInfo);
  if (kind == QLatin1String("cash")) return ui::css(ui::colors::kBrandGreen);
  if (kind == QLatin1String("credit")) return ui::css(ui::scale::kViolet600);
  if (kind == QLatin1String("cancelled")) return ui::css(ui::scale::kRose600);
  return ui::css(ui::colors::kSlate500);
}

}  // namespace

ReceiptHistoryState::Params ReceiptHistoryScreen::paramsFrom(const QVariantMap& m) {
  ReceiptHistoryState::Params p;
  // A missing or null value leaves the default of Params in place, where converting it would
  // overwrite the default with whatever text a null gives.
  if (m.contains("statusFilter") && !m.value("statusFilter").isNull())
    p.statusFilter = read::text(m.value("statusFilter"));
  if (m.contains("viewMode") && !m.value("viewMode").isNull()) p.viewMode = read::text(m.value("viewMode"));
  const QVariantMap r = read::map(m.value("customDateRange"));
  // The range is taken only when both ends are usable. canConvert looks at the type alone, so a
  // string passes it and still has to prove valid as a date; one bad end drops the whole range.
  const QVariant s = r.value("start"), e = r.value("end");
  if (s.canConvert<QDateTime>() && e.canConvert<QDateTime>() && s.toDateTime().isValid() && e.toDateTime().isValid())
    p.customDateRange = HistoryDateRange{s.toDateTime(), e.toDateTime()};
  return p;
}

// Builds the fixed widgets once and leaves their changing parts to rebuildSync() and rebuild().
// The state is a QObject child of the screen, so both go together.
ReceiptHistoryScreen::ReceiptHistoryScreen(ReceiptHistoryState::Params params, QWidget* parent)
    : QWidget(parent), state_(new ReceiptHistoryState(std::move(params), this)) {
  setObjectName(QStringLiteral("ReceiptHistoryScreen"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("history-page"));
  page->setMaximumWidth(860);
  // The page takes the width up to its maximum and the margins share the
  // rest; an aligned item would be kept at its size hint instead.
  outer->addStretch(0);
  outer->addWidget(page, 1);
  outer->addStretch(0);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);

  // Header.
  auto* header = new QWidget(page);
  header->setObjectName(QStringLiteral("history-header"));
  // Has the plain QWidget paint its style sheet background. The id selector in the sheet keeps the
  // white rounded box from being inherited by the widgets inside.
  header->setAttribute(Qt::WA_StyledBackground);
  header->setStyleSheet(QStringLiteral("#history-header { background: white; border-radius: 16px; }"));
  auto* hrow = new QHBoxLayout(header);
  // The way out: the drawer on a root page, back when opened from another.
  auto* tile = new ui::WayOutButton(
      {}, [this] { openAppDrawer(QStringLiteral("receipt_history"), state_->currentBrandId); }, Qt::white, header);
  tile->setObjectName(QStringLiteral("history-drawer"));
  tile->setFixedSize(42, 42);
  tile->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 12px; border: none; }")
                          .arg(ui::css(ui::colors::kSlate800)));
  hrow->addWidget(tile);
  auto* titles = new QVBoxLayout;
  titles->addWidget(text(
      QStringLiteral("ประวัติการขาย"),
      QStringLiteral("font-size: 18px; font-weight: 800; color: %1;").arg(ui::css(ui::colors::kSlate900)), header));
  titles->addWidget(text(QStringLiteral("ตรวจสอบใบเสร็จและยอดขาย"),
                         QStringLiteral("font-size: 12px; color: %1;").arg(ui::css(ui::colors::kSlate500)), header));
  hrow->addLayout(titles, 1);
  syncButton_ = new QPushButton(header);
  syncButton_->setObjectName(QStringLiteral("history-sync"));
  syncButton_->setToolTip(QStringLiteral("สถานะการซิงค์ Cloud"));
  ui::form::restyle(syncButton_, ui::form::iconButtonLook());
  syncButton_->setMinimumWidth(38);
  // Asks for a reload after the dialog closes, unlike the banner, which relies on the callback
  // that openSyncStatus() hands to the dialog.
  connect(syncButton_, &QPushButton::clicked, this, [this] { startDetached(openSyncStatus(true)); });
  hrow->addWidget(syncButton_);
  auto* refresh =
      ui::form::iconButton(ui::Glyph::Refresh, QStringLiteral("history-refresh"), QStringLiteral("รีเฟรช"), header);
  connect(refresh, &QPushButton::clicked, this, [this] { startDetached(state_->loadSessionAndFetch(false)); });
  hrow->addWidget(refresh);
  col->addWidget(header);

  // Sync banner.
  banner_ = new QPushButton(page);
  banner_->setObjectName(QStringLiteral("history-sync-banner"));
  banner_->setMinimumHeight(48);
  connect(banner_, &QPushButton::clicked, this, [this] {
    // The banner stays visible while a sync runs, so a click has to be ignored here during that
    // time.
    if (SyncManager::isSyncingNotifier().isSet()) return;
    startDetached(openSyncStatus(false));
  });
  col->addWidget(banner_);

  // Filters.
  auto* filters = new QWidget(page);
  filters->setObjectName(QStringLiteral("history-filters"));
  filters->setAttribute(Qt::WA_StyledBackground);
  filters->setStyleSheet(QStringLiteral("#history-filters { background: white; border-radius: 16px; }"));
  auto* fcol = new QVBoxLayout(filters);
  auto* presets = new QHBoxLayout;
  for (const Preset& p : kPresets) {
    auto* chip = new QPushButton(QString::fromUtf8(p.chip), filters);
    chip->setObjectName(QStringLiteral("history-preset-%1").arg(QLatin1String(p.mode)));
    // The handler captures its own QString, so it doesn't depend on the loop variable.
    const QString mode = QString::fromLatin1(p.mode);
    connect(chip, &QPushButton::clicked, this, [this, mode] {
      // "custom" is not set as the mode at once. The picker comes first, so backing out of it
      // leaves the current view as it was.
      if (mode == QLatin1String("custom"))
        startDetached(selectCustomDateRange());
      else
        state_->setViewMode(mode);
    });
    presetChips_ << chip;
    presets->addWidget(chip);
  }
  presets->addStretch(1);
  // The text is empty here because rebuild() fills in the date display each time the state
  // changes.
  dateChip_ =
      new QPushButton(ui::glyphIcon(ui::Glyph::Calendar, QColor::fromRgba(ui::scale::kSlate700)), QString(), filters);
  dateChip_->setObjectName(QStringLiteral("history-date"));
  {
    // Starts from the icon button look and adds side padding and a bold font, since this button
    // carries the date text beside its icon.
    ui::form::ButtonLook look = ui::form::iconButtonLook(32);
    look.padding = QStringLiteral("0 10px");
    look.font = ui::form::TextLook{12, QFont::Bold};
    ui::form::restyle(dateChip_, look);
  }
  connect(dateChip_, &QPushButton::clicked, this, [this] { startDetached(selectCustomDateRange()); });
  presets->addWidget(dateChip_);
  fcol->addLayout(presets);
  auto* second = new QHBoxLayout;
  for (const StatusChip& c : kStatuses) {
    auto* chip = new QPushButton(QString::fromUtf8(c.chip), filters);
    chip->setObjectName(QStringLiteral("history-status-%1").arg(QLatin1String(c.key)));
    const QString key = QString::fromLatin1(c.key);
    connect(chip, &QPushButton::clicked, this, [this, key] { state_->setStatusFilter(key); });
    // Appended in table order, which the index pairing in rebuild() depends on.
    statusChips_ << chip;
    second->addWidget(chip);
  }
  search_ = new QLineEdit(filters);
  search_->setObjectName(QStringLiteral("history-search"));
  search_->setPlaceholderText(QStringLiteral("ค้นหาเลขโต๊ะอาหาร..."));
  search_->setFixedHeight(32);
  search_->setStyleSheet(ui::form::fieldSheet(ui::form::FieldLook{}, QStringLiteral("QLineEdit")));
  search_->setClearButtonEnabled(true);
  // Each edit goes to the state at once, including the clear button, which arrives here as an
  // empty string.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { state_->setSearchQuery(t); });
  second->addWidget(search_, 1);
  fcol->addLayout(second);
  col->addWidget(filters);

  // The list.
  scroll_ = new QScrollArea(page);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Lets listBox_ follow the width of the view and grow with its cards; otherwise it would stay at
  // its own size.
  scroll_->setWidgetResizable(true);
  listBox_ = new QWidget(scroll_);
  list_ = new QVBoxLayout(listBox_);
  list_->setSpacing(10);
  scroll_->setWidget(listBox_);
  col->addWidget(scroll_, 1);

  // The signals are connected before initState() runs, so a change it reports straight away
  // already reaches rebuild().
  connect(state_, &ReceiptHistoryState::changed, this, &ReceiptHistoryScreen::rebuild);
  connect(&SyncManager::pendingCountNotifier(), &SyncNotifier::changed, this, &ReceiptHistoryScreen::rebuildSync);
  connect(&SyncManager::isSyncingNotifier(), &SyncNotifier::changed, this, &ReceiptHistoryScreen::rebuildSync);
  // The notifiers report changes only, so the present sync status has to be drawn once by hand.
  rebuildSync();
  rebuild();
  // Comes last because a change it sets off uses the list, chips and date button built above.
  state_->initState();
}

ReceiptHistoryScreen::~ReceiptHistoryScreen() = default;

// Draws one of three conditions, with a running sync taking precedence over the pending count.
// With 3 orders pending the button shows the sync icon and no number while syncing; if 3 are still
// left afterwards, it shows the cloud-off icon and "3".
void ReceiptHistoryScreen::rebuildSync() {
  const bool syncing = SyncManager::isSyncingNotifier().isSet();
  const int pending = SyncManager::pendingCountNotifier().value();
  if (syncing) {
    syncButton_->setIcon(ui::glyphIcon(ui::Glyph::Sync, QColor::fromRgba(ui::colors::kInfo)));
    syncButton_->setText(QString());
  } else if (pending < 1) {
    syncButton_->setIcon(ui::glyphIcon(ui::Glyph::CloudDone, QColor::fromRgba(ui::colors::kBrandGreen)));
    syncButton_->setText(QString());
  } else {
    syncButton_->setIcon(ui::glyphIcon(ui::Glyph::CloudOff, QColor::fromRgba(ui::colors::kWarning)));
    syncButton_->setText(QString::number(pending));
  }
  // The banner follows the same three cases: a notice while syncing, hidden with nothing pending,
  // and an amber call to sync when orders wait.
  if (syncing) {
    banner_->setText(QStringLiteral("กำลังซิงค์ข้อมูลล่าสุด... ยอดขายจะอัปเดตอัตโนมัติ"));
    banner_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 12px; "
                                          "border: none; text-align: left; padding: 8px 12px; }")
                               .arg(ui::css(ui::scale::kBlue50), ui::css(ui::scale::kBlue700)));
    banner_->setVisible(true);
  } else if (pending < 1) {
    // Hiding is enough, since both visible cases set text and style again before showing it.
    banner_->setVisible(false);
  } else {
    banner_->setIcon(ui::glyphIcon(ui::Glyph::CloudOff, QColor::fromRgba(ui::scale::kAmber700)));
    banner_->setText(QStringLiteral("มี %1 ออเดอร์ยังไม่ได้ซิงค์ขึ้น Cloud\n").arg(pending) +
                     QStringLiteral("ยอดขายในประวัติอาจยังไม่รวมบิลนี้ กดที่นี่เพื่อซิงค์ทันที   [ซิงค์เลย]"));
    banner_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 12px; "
                       "border: 1px solid %3; text-align: left; padding: 8px 12px; }")
            .arg(ui::css(ui::scale::kAmber50), ui::css(ui::scale::kAmber700), ui::css(ui::scale::kAmber200)));
    banner_->setVisible(true);
  }
}

// Redraws the filter row and then fills the list with exactly one of four contents: the loading
// card, the failure note, the empty note, or the bill cards. The first three return early.
void ReceiptHistoryScreen::rebuild() {
  // Chips are restyled, not recreated, so their connections last. A viewMode that matches no
  // preset leaves all of them grey.
  for (int i = 0; i < presetChips_.size(); ++i)
    presetChips_[i]->setStyleSheet(
        chipStyle(state_->viewMode == QLatin1String(kPresets[i].mode), ui::css(ui::colors::kSlate800)));
  for (int i = 0; i < statusChips_.size(); ++i)
    statusChips_[i]->setStyleSheet(
        chipStyle(state_->statusFilter == QLatin1String(kStatuses[i].key), ui::css(kStatuses[i].fill)));
  dateChip_->setText(state_->formatDateDisplay());

  // The code below only adds to the list, so the entries of the previous pass have to go first.
  ui::clearLayout(list_);
  if (state_->isLoading || !state_->errorMessage.isEmpty()) {
    // A set error message wins over isLoading. The message itself is not shown; the user gets the
    // fixed offline text instead.
    const bool failed = !state_->errorMessage.isEmpty();
    const QString message = failed ? kOfflineText : QStringLiteral("กำลังเตรียม POS Quorvane");
    auto* loading = new ui::ZarvoPosLoading(message, false, listBox_);
    loading->setObjectName(QStringLiteral("history-loading"));
    if (!failed) {
      list_->addWidget(loading, 1);
      return;
    }
    // The small card draws no text, and alone it would look like a load that
    // never ends: a failed load says so under it.
    auto* box = new QWidget(listBox_);
    box->setObjectName(QStringLiteral("history-error"));
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    // The card was created under listBox_ and now belongs inside the error box, so that both are
    // removed as one list entry.
    loading->setParent(box);
    col->addWidget(loading, 0, Qt::AlignHCenter);
    auto* note =
        text(message,
             QStringLiteral("font-size: 15px; font-weight: 700; color: %1;").arg(ui::css(ui::colors::kSlate500)), box);
    note->setObjectName(QStringLiteral("history-error-text"));
    note->setAlignment(Qt::AlignCenter);
    col->addWidget(note);
    col->addStretch(1);
    list_->addWidget(box, 1);
    return;
  }
  const QList<QVariantMap> rows = state_->shownRows();
  if (rows.isEmpty()) {
    auto* empty = text(QStringLiteral("ไม่พบประวัติข้อมูลบิลในตอนนี้"),
                       QStringLiteral("font-size: 15px; color: %1;").arg(ui::css(ui::scale::kSlate400)), listBox_);
    empty->setObjectName(QStringLiteral("history-empty"));
    empty->setAlignment(Qt::AlignCenter);
    list_->addWidget(empty, 1);
    return;
  }
  for (const QVariantMap& r : rows) list_->addWidget(buildCard(r));
  // The button follows the last card and is offered only while the state reports more bills.
  if (state_->hasMore) {
    auto* more = new QPushButton(
        state_->isLoadingMore ? QStringLiteral("กำลังโหลด...") : QStringLiteral("โหลดข้อมูลเพิ่มเติม (ทีละ 20 บิล)..."),
        listBox_);
    more->setObjectName(QStringLiteral("history-load-more"));
    // Disabled while a page is on its way. The flag is tested again in the handler, since the
    // button shows the state only as it was at the last rebuild.
    more->setEnabled(!state_->isLoadingMore);
    more->setFixedHeight(44);
    connect(more, &QPushButton::clicked, this, [this] {
      if (state_->isLoadingMore) return;
      // Passes true to ask for further bills; the reloads elsewhere in this screen pass false.
      startDetached(state_->loadSessionAndFetch(true));
    });
    list_->addWidget(more);
  }
  // Takes up the spare height, so a few cards stay at the top and are not spread over the view.
  list_->addStretch(1);
}

// Lays out one bill as a button: icon on the left, title, time and cashier in the middle, badge
// and amount on the right. The labels don't handle mouse presses, so a click on them reaches the
// button and the whole card reacts.
QWidget* ReceiptHistoryScreen::buildCard(const QVariantMap& row) {
  const bool cancelled = isCancelledRow(row);
  auto* card = new QPushButton(listBox_);
  card->setObjectName(QStringLiteral("history-row"));
  card->setProperty("cancelled", cancelled);
  // A push button takes its size hint from its own text and icon, not from a layout placed inside
  // it, so without a minimum height the lines would be squeezed.
  card->setMinimumHeight(76);
  card->setStyleSheet(cancelled ? QStringLiteral("QPushButton#history-row { background: %1; border: 1px solid "
                                                 "%2; border-radius: 14px; text-align: left; }")
                                      .arg(ui::css(ui::scale::kRose50), ui::css(ui::scale::kRose200))
                                : QStringLiteral("QPushButton#history-row { background: white; border: 1px solid "
                                                 "%1; border-radius: 14px; text-align: left; }")
                                      .arg(ui::css(ui::scale::kSlate200)));
  auto* h = new QHBoxLayout(card);
  auto* icon = new QLabel(card);
  icon->setFixedSize(44, 44);
  icon->setAlignment(Qt::AlignCenter);
  // The kind picks the icon and colours and the text goes into the badge on the right, so one
  // lookup serves both ends of the card.
  const history::Badge badge = history::rowBadge(row);
  // Being cancelled is tested first, so a cancelled PromptPay bill gets the exclamation mark and
  // not the QR icon.
  icon->setPixmap(ui::glyphIcon(cancelled                                  ? ui::Glyph::Exclamation
                                : badge.kind == QLatin1String("promptpay") ? ui::Glyph::Qr
                                                                           : ui::Glyph::Receipt,
                                QColor(badgeColour(badge.kind)))
                      .pixmap(24, 24));
  h->addWidget(icon);
  auto* mid = new QVBoxLayout;
  auto* title = new QHBoxLayout;
  title->addWidget(
      text(history::rowTitle(row),
           QStringLiteral("font-size: 15px; font-weight: 700; color: %1;").arg(ui::css(ui::colors::kSlate900)), card));
  title->addWidget(text(history::rowShopName(row),
                        QStringLiteral("font-size: 11px; color: %1; background: %2; border-radius: 8px; "
                                       "padding: 1px 6px;")
                            .arg(ui::css(ui::scale::kSlate600), ui::css(ui::colors::kSlate100)),
                        card));
  title->addStretch(1);
  mid->addLayout(title);
  mid->addWidget(text(QStringLiteral("🕒 %1   👤 %2").arg(history::rowTime(row), history::rowCashier(row)),
                      QStringLiteral("font-size: 12px; color: %1;").arg(ui::css(ui::colors::kSlate500)), card));
  // Trimmed first, so a reason of nothing but blanks adds no line. A reason on a bill that isn't
  // cancelled is not shown either.
  const QString reason = read::trimmed(row.value(QStringLiteral("cancel_reason")));
  if (cancelled && !reason.isEmpty())
    mid->addWidget(text(QStringLiteral("สาเหตุ: ") + reason,
                        QStringLiteral("font-size: 12px; color: %1;").arg(ui::css(ui::scale::kRose600)), card));
  // The middle column takes all spare width, which keeps the badge and amount at the right edge.
  h->addLayout(mid, 1);
  auto* right = new QVBoxLayout;
  auto* b = text(badge.text,
                 QStringLiteral("font-size: 11px; font-weight: 700; color: %1; background: %2; border-radius: 8px; "
                                "padding: 1px 8px;")
                     .arg(badgeColour(badge.kind), ui::css(ui::scale::kSlate50)),
                 card);
  b->setObjectName(QStringLiteral("history-row-badge"));
  right->addWidget(b, 0, Qt::AlignRight);
  // A cancelled bill keeps its amount visible but struck through in a paler colour.
  auto* amount = text(
      CurrencyHelper::format(history::rowAmount(row)),
      cancelled ? QStringLiteral("font-size: 16px; font-weight: 800; color: %1; "
                                 "text-decoration: line-through;")
                      .arg(ui::css(ui::scale::kRose300))
                : QStringLiteral("font-size: 16px; font-weight: 800; color: %1;").arg(ui::css(ui::colors::kSlate900)),
      card);
  right->addWidget(amount, 0, Qt::AlignRight);
  h->addLayout(right);
  // The row is captured by value, so the handler has its own copy once the loop in rebuild() and
  // its list are gone.
  connect(card, &QPushButton::clicked, this, [this, row] { showReceiptDetailModal(row); });
  return card;
}

// Opens the picker on the state's current range, within limits worked out from the present local
// time. The state is changed only after a range has been picked.
QCoro::Task<> ReceiptHistoryScreen::selectCustomDateRange() {
  QPointer<ReceiptHistoryScreen> self(this);
  const history::PickerBounds b = history::pickerBounds(state_->customDateRange, nowUtc().toLocalTime());
  ui::ThaiDateRangeWithPreset initial;
  initial.start = b.initial.start;
  initial.end = b.initial.end;
  auto picking =
      ui::showThaiDateRangePicker(this, b.first, initial, b.last, std::nullopt, QStringLiteral("เลือกช่วงเวลาย้อนหลัง"));
  const std::optional<ui::ThaiDateRangeWithPreset> picked = co_await std::move(picking);
  // The screen may have been destroyed while the picker was open, so self is tested before state_
  // is touched. An empty result means no range was chosen and changes nothing.
  if (!self || !picked) co_return;
  state_->setCustomRange({picked->start, picked->end});
}

// Shows the sync dialog and waits for it. reloadAfterClose adds a reload of the history once the
// wait is over, whatever happened in the dialog.
QCoro::Task<> ReceiptHistoryScreen::openSyncStatus(bool reloadAfterClose) {
  QPointer<ReceiptHistoryScreen> self(this);
  // The callback needs only the state, so it guards that pointer and doesn't capture the screen.
  QPointer<ReceiptHistoryState> state(state_);
  auto showing = SyncStatusModal::show(this, [state] {
    if (state) startDetached(state->loadSessionAndFetch(false));
  });
  co_await std::move(showing);
  if (self && reloadAfterClose) startDetached(state_->loadSessionAndFetch(false));
}

// Takes the record by value, so the coroutine owns its copy while it is suspended; a reference
// could outlive the caller's map.
QCoro::Task<> ReceiptHistoryScreen::reprint(QVariantMap record) {
  QPointer<ReceiptHistoryScreen> self(this);
  const QString brand = read::trimmed(record.value(QStringLiteral("brand_id")));
  // Printing needs a brand id, so a record without one ends here with a message and nothing is
  // sent to the printer.
  if (brand.isEmpty()) {
    AppToast::error(this, QStringLiteral("ไม่พบข้อมูลร้านค้า"));
    co_return;
  }
  // Stays empty when printing throws, so an exception and an unsuccessful attempt end in the same
  // error message.
  std::optional<PrintAttempt> attempt;
  try {
    auto printing =
        PrintLoadingOverlay::runPrint([record, brand]() { return PrinterService::printReceipt(record, brand, true); });
    attempt = co_await std::move(printing);
  } catch (const std::exception& e) {
    // Logged before the screen is tested, so the failure leaves a trace even when the screen has
    // closed and no message can appear.
    qCWarning(lcReceipts).noquote() << "Receipt history reprint failed: " + QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (!attempt || !attempt->success)
    AppToast::error(this, QStringLiteral("พิมพ์ใบเสร็จซ้ำไม่สำเร็จ"));
  else
    AppToast::success(this, QStringLiteral("สั่งพิมพ์สำเร็จ"));
}

// Opens the receipt dialog for a row and fills in its hooks. The dialog and the hooks share one
// map through the slip, and each hook tests the guarded screen pointer before using it.
void ReceiptHistoryScreen::showReceiptDetailModal(const QVariantMap& row) {
  const QVariantMap record = state_->recordOf(row);
  const bool cancelled = isCancelledBill(row);
  ReceiptRequest request;
  request.slip = std::make_shared<QVariantMap>(record);
  // Keeps a second handle on the shared map, because request is moved into the dialog at the end
  // while the hooks still need the slip.
  const ReceiptSlip slip = request.slip;
  QPointer<ReceiptHistoryScreen> self(this);
  // Closing the dialog needs no action from this screen.
  request.onClose = [] {};
  // The dialog has written its paper, cashier and font choices into the slip.
  request.onPrint = [self, slip]() -> QCoro::Task<> {
    if (!self) co_return;
    auto printing = self->reprint(*slip);
    co_await std::move(printing);
  };
  // The cancel hook is left unset for a bill that is already cancelled.
  if (!cancelled) {
    // Returns true when the bill ends up cancelled or its cancellation is queued, and false when
    // the dialog should treat the attempt as not done. The slip is read at the time of the call,
    // not when the dialog opens.
    request.onCancelReceipt = [self, slip](QString reason) -> QCoro::Task<bool> {
      if (!self) co_return false;
      QPointer<ReceiptHistoryState> state(self->state());
      auto cancelling = state->cancelCompletedReceipt(*slip, reason);
      const CancelOutcome out = co_await std::move(cancelling);
      // Null once the screen is gone. The messages are then skipped, but the dialog still gets its
      // answer.
      QWidget* where = self ? static_cast<QWidget*>(self.data()) : nullptr;
      switch (out) {
        case CancelOutcome::Sent:
          if (where) AppToast::success(where, QStringLiteral("ยกเลิกใบเสร็จและปรับปรุงยอดขายเรียบร้อยแล้ว"));
          co_return true;
        // A cancellation waiting for the connection counts as done for the dialog; only the
        // message differs from the sent case.
        case CancelOutcome::Queued:
          if (where) AppToast::success(where, QStringLiteral("บันทึกการยกเลิกใบเสร็จแล้ว (จะซิงค์เมื่อออนไลน์)"));
          co_return true;
        case CancelOutcome::AlreadyCancelled:
          // Nothing is left to cancel: the dialog closes on the reloaded list.
          if (where) AppToast::warning(where, history::kAlreadyCancelledText);
          co_return true;
        case CancelOutcome::NothingToCancel:
          if (where) AppToast::error(where, QStringLiteral("ไม่พบรหัสบิลสำหรับยกเลิก"));
          co_return false;
        // Both leave the switch for the shared message below, which adds the state's last error as
        // the cause.
        case CancelOutcome::Refused:
        case CancelOutcome::Failed: break;
      }
      if (where && state) AppToast::error(where, QStringLiteral("ยกเลิกใบเสร็จไม่สำเร็จ: ") + state->lastCancelError());
      co_return false;
    };
  }
  // Brings a hook's error text to the user, provided the screen still exists.
  request.onHookFailed = [self](const QString& error) {
    if (self) AppToast::error(self, error);
  };
  // The completed-receipt dialog has one way in, the one the sale uses.
  if (!checkout::openReceiptPreview(this, std::move(request))) {
    // Without the log entry and the message, a click on a card would seem to do nothing when no
    // dialog opens.
    qCWarning(lcReceipts).noquote() << "Receipt history: no receipt dialog installed";
    AppToast::error(this, kReceiptNotShown);
  }
}

}  // namespace qv::receipts
