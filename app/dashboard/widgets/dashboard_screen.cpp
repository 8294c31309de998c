/*
 * Draws the dashboard's state as a header and a body, and turns clicks, F5 and the picker's result
 * into calls on that state. A change of the state queues one rebuild(), which either renews blocks
 * inside the column on screen or replaces the whole body through buildBody(). The choice rests on
 * contentCategory(), a number for the arrangement a width gives, and on snapshots of what the
 * blocks were last built from. These snapshots must be stored whenever a block is built, or the
 * next comparison is made against the wrong figures. Sync notifications touch the header alone.
 */
#include "dashboard/widgets/dashboard_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "account/permission_route_helper.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "ui/colour_scale.h"
#include "ui/widgets/form_kit.h"
#include "dashboard/widgets/table_stats_list_screen.h"
#include "dashboard/widgets/top_items_list_screen.h"
#include "data/sync/sync_manager.h"
#include "data/sync/sync_status_modal.h"
#include "receipts/widgets/receipt_history_screen.h"
#include "ui/app_icons.h"
#include "ui/navigator.h"
#include "ui/responsive_page_shell.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/thai_date_range_picker.h"
#include "ui/zarvopos_loading.h"

namespace qv::dashboard {

namespace {

// The key is the period mode given to selectPeriod() and also ends the button's object name; the
// label is UTF-8 text.
struct Pill {
  const char* key;
  const char* label;
};
// The order counts: refreshPills() pairs entry i with button i, and the custom pill comes after
// the last entry.
constexpr Pill kPills[] = {{"today", "วันนี้"},          {"last7days", "7 วัน"},   {"last30days", "30 วัน"},
                           {"last60days", "60 วัน"},   {"last90days", "90 วัน"}, {"last120days", "120 วัน"},
                           {"last180days", "180 วัน"}, {"thisMonth", "เดือนนี้"}};

// The period pills: the kit's chips, rounder and wider.
QString pillStyle(bool selected) {
  ui::form::ChipLook look;
  look.radius = 16;
  look.padding = QStringLiteral("6px 14px");
  return ui::form::chipSheet(look, selected);
}

// A full list's period, which it hands back to the dashboard when changed.
template <class Params>
Params listParams(DashboardScreenState* state) {
  Params params;
  params.dateRangeText = state->formatDateShort();
  params.viewMode = state->dateMode;
  params.customRange = state->customRange;
  // The list page may outlive the dashboard, so the callback holds the state weakly and does
  // nothing once it is gone.
  const QPointer<DashboardScreenState> st(state);
  params.onDateRangeChanged = [st](const QString& mode, const std::optional<DateRange>& range) {
    if (st) st->applyListPeriod(mode, range);
  };
  return params;
}

// The column's scroll position back on the next turn, once the rebuilt
// content has its height.
void restoreScroll(QObject* owner, QScrollArea* scroll, int y) {
  // The scroll area can be replaced before the queued call runs, hence the weak pointer. The
  // scroll bar clamps the value, so a shorter column ends up at its bottom.
  QPointer<QScrollArea> s = scroll;
  QMetaObject::invokeMethod(
      owner,
      [s, y] {
        if (s) s->verticalScrollBar()->setValue(y);
      },
      Qt::QueuedConnection);
}

// Without a navigator nobody would take over the new page, so it is deleted here instead of
// leaking.
void pushPage(QWidget* screen, const QString& route) {
  if (Navigator* nav = Navigator::global())
    nav->push(screen, route);
  else
    screen->deleteLater();
}

}  // namespace

// The lower bounds are inclusive: 599 is Narrow, 600 and 899 are Medium, 900 is Wide.
DashboardScreen::MetricLayout DashboardScreen::metricLayoutFor(int width) {
  if (width >= 900) return MetricLayout::Wide;
  if (width >= 600) return MetricLayout::Medium;
  return MetricLayout::Narrow;
}

QString DashboardScreen::metricPageLabel(int page) {
  static const QStringList kLabels{"1/6 • กราฟยอดขายรวม",    "2/6 • ยอดขายเฉลี่ยต่อบิล", "3/6 • หน้าร้าน vs นั่งโต๊ะ",
                                   "4/6 • เงินสด vs สแกนจ่าย", "5/6 • ภาษีและ VAT สุทธิ", "6/6 • สรุปยอดบิลยกเลิก"};
  // A page out of range takes the nearest end: -1 gives the first label, 9 the sixth.
  return kLabels.value(std::clamp(page, 0, 5));
}

DashboardScreen::DashboardScreen(QWidget* parent) : QWidget(parent), state_(new DashboardScreenState(this)) {
  setObjectName(QStringLiteral("DashboardScreen"));
  setFocusPolicy(Qt::StrongFocus);
  // The page colour by palette, not a style sheet: a sheet here would style
  // every widget of the dashboard on each rebuild.
  QPalette page = palette();
  page.setColor(QPalette::Window, QColor::fromRgba(ui::colors::kPageBackground));
  setPalette(page);
  setAutoFillBackground(true);

  auto* subtitle = new QWidget(this);
  auto* srow = new QHBoxLayout(subtitle);
  srow->setContentsMargins(0, 0, 0, 0);
  srow->setSpacing(6);
  srow->addWidget(ui::form::label(QStringLiteral("ช่วงเวลา: "), {12, 400, ui::colors::kSlate500}, subtitle));
  periodPill_ = ui::form::pill({}, ui::scale::kSlate600, ui::colors::kSlate100, subtitle);
  periodPill_->setObjectName(QStringLiteral("dashboard-period-label"));
  srow->addWidget(periodPill_);
  syncBadge_ = new QPushButton(subtitle);
  syncBadge_->setObjectName(QStringLiteral("dashboard-sync-badge"));
  syncBadge_->setCursor(Qt::PointingHandCursor);
  connect(syncBadge_, &QPushButton::clicked, this, [this] { startDetached(state_->showOfflineSyncModal()); });
  srow->addWidget(syncBadge_);
  srow->addStretch(1);

  auto* trailing = new QWidget(this);
  auto* trow = new QHBoxLayout(trailing);
  trow->setContentsMargins(0, 0, 0, 0);
  auto* refresh =
      ui::form::iconButton(ui::Glyph::Refresh, QStringLiteral("dashboard-refresh"), QStringLiteral("รีเฟรช"), trailing);
  connect(refresh, &QPushButton::clicked, this, [this] { startDetached(state_->fetchDashboardData()); });
  auto* calendar = ui::form::iconButton(ui::Glyph::Calendar, QStringLiteral("dashboard-calendar"),
                                        QStringLiteral("เลือกช่วงเวลา"), trailing);
  connect(calendar, &QPushButton::clicked, this, [this] { startDetached(showAdvancedDatePicker()); });
  trow->addWidget(refresh);
  trow->addWidget(calendar);

  bodyHost_ = new QWidget(this);
  bodyLayout_ = new QVBoxLayout(bodyHost_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);

  ui::ResponsivePageShell::Config config;
  config.title = kTitle;
  config.subtitleRow = subtitle;
  config.icon = ui::glyphIcon(ui::Glyph::Timeline, Qt::white);
  config.trailing = trailing;
  config.onIconTap = [] { openAppDrawer(QStringLiteral("dashboard"), CurrentAccess::brandId()); };
  config.body = bodyHost_;
  config.layout.maxWidth = 1366;
  config.layout.useMaxWidth = true;
  shell_ = new ui::ResponsivePageShell(config, this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(shell_);

  // The opener may be called or resumed after the screen has gone, so it holds a weak pointer.
  // With the screen gone it ends without a dialog, and onSuccess is not called.
  state_->setSyncDialogOpener(
      [self = QPointer<DashboardScreen>(this)](std::function<void()> onSuccess) -> QCoro::Task<> {
        if (!self) co_return;
        auto showing = SyncStatusModal::show(self, std::move(onSuccess));
        co_await std::move(showing);
      });
  // State changes are queued and merged, while the two sync notifiers refresh the header directly
  // and leave the body alone.
  connect(state_, &DashboardScreenState::changed, this, &DashboardScreen::scheduleRebuild);
  connect(&SyncManager::pendingCountNotifier(), &SyncNotifier::changed, this, [this](int) { refreshHeader(); });
  connect(&SyncManager::isSyncingNotifier(), &SyncNotifier::changed, this, [this](int) { refreshHeader(); });
  // The first body is drawn before initState(), with the signals already connected, so a change
  // raised during the start finds its widgets in place.
  rebuild();
  started_ = true;
  state_->initState();
}

DashboardScreen::~DashboardScreen() = default;

void DashboardScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Takes the keyboard focus on each showing, so that F5 reaches keyPressEvent() without a click
  // first.
  setFocus();
}

void DashboardScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5) {
    startDetached(state_->fetchDashboardData());
    // Returning without the base call leaves the event accepted, so F5 does not travel on to the
    // parent.
    return;
  }
  QWidget::keyPressEvent(e);
}

// Merges the changes of one turn: three signals in a row queue one call and draw once. The flag is
// cleared before rebuild(), so a change raised while drawing queues a new call and is not lost.
void DashboardScreen::scheduleRebuild() {
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!rebuildQueued_) return;  // rebuildNow() has drawn this change
        rebuildQueued_ = false;
        rebuild();
      },
      Qt::QueuedConnection);
}

// A running sync wins over the pending count: with 3 pending the badge shows the sync text while
// syncing, then the pending prefix and 3. With neither, it is hidden.
void DashboardScreen::refreshHeader() {
  periodPill_->setText(state_->formatDateShort());
  const bool syncing = SyncManager::isSyncingNotifier().isSet();
  const int pending = SyncManager::pendingCountNotifier().value();
  const auto show = [this](const QString& text, ui::Glyph glyph, QRgb fill, QRgb ink) {
    syncBadge_->setText(text);
    syncBadge_->setIcon(ui::glyphIcon(glyph, QColor::fromRgba(ink)));
    syncBadge_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: "
                                             "10px; padding: 2px 8px; font-size: 11px; font-weight: 700; }")
                                  .arg(ui::css(fill), ui::css(ink)));
    syncBadge_->show();
  };
  if (syncing) {
    show(kSyncingText, ui::Glyph::Sync, ui::scale::kBlue50, ui::scale::kBlue700);
  } else if (pending >= 1) {
    show(kPendingPrefix + QString::number(pending), ui::Glyph::CloudOff, ui::scale::kAmber50, ui::scale::kAmber700);
  } else {
    syncBadge_->hide();
  }
}

int DashboardScreen::contentCategory(int width) {
  // Packs the card layout and the side-by-side flag into one number: 500 gives 0, 700 gives 1 * 2
  // + 1 = 3, and 1000 gives 2 * 2 + 1 = 5. Equal numbers mean that the column can be kept.
  return int(metricLayoutFor(width)) * 2 + (width >= kWideContentFrom ? 1 : 0);
}

void DashboardScreen::rebuild() {
  refreshHeader();
  // The negation of the two early pages in buildBody(), and it must stay in step with them. Once
  // there is a summary, neither a reload nor its failure takes the content away.
  const bool content = !(state_->isLoading && state_->summary.isEmpty()) &&
                       !(!state_->errorMessage.isEmpty() && state_->summary.isEmpty());
  // The same formula as in buildBody(), so the category compared here matches the one stored
  // there. The floor of 320 covers a host that has no real width yet.
  const int width = std::max(320, bodyHost_->width() - 12);
  if (content && scroll_ && content_ && contentCategory(width) == contentCategory_) {
    updateContent(width);
    return;
  }
  // Read before buildBody(), which clears scroll_. Coming from a loading or error page there is no
  // scroll area, and the new one starts at 0.
  const int scrollY = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
  if (body_) {
    // The old body lives until the event loop deletes it, so it is hidden now to keep it from
    // sharing the layout with the new one.
    body_->hide();
    body_->deleteLater();
  }
  body_ = buildBody();
  bodyLayout_->addWidget(body_);
  // scroll_ now means the new area; it is null after a loading or error page, which has nothing to
  // restore.
  if (scroll_) restoreScroll(this, scroll_, scrollY);
}

// Puts fresh into the slot's place in the column, or at the column's end while the slot is empty.
// The first build therefore sets the order of the blocks by its order of calls.
void DashboardScreen::replaceBlock(QPointer<QWidget>& slot, QWidget* fresh) {
  if (slot) {
    // replaceWidget() hands back the old layout item, which the caller owns, but leaves the old
    // widget alive; that one is hidden and deleted separately.
    delete contentColumn_->replaceWidget(slot, fresh);
    slot->hide();
    slot->deleteLater();
  } else {
    contentColumn_->addWidget(fresh);
  }
  slot = fresh;
}

// The values fill SalesInputs by position, so their order must follow its fields. Several
// neighbours have the same type, and a swap would compile without a warning.
DashboardScreen::SalesInputs DashboardScreen::salesInputs(int width) const {
  const DashboardScreenState& s = *state_;
  return {s.summary,
          s.cancellationStats,
          s.chartData,
          s.topProducts,
          s.topToppings,
          s.hourlySales,
          s.paymentStats,
          s.tableStats,
          s.cashierStats,
          itemsSold(s.summary, s.allProducts),
          soldItemCount(s.summary, "productCount", "product_count", s.allProducts.size()),
          soldItemCount(s.summary, "toppingCount", "topping_count", s.allToppings.size()),
          s.formatDateShort(),
          s.hourlySortMode,
          s.currentMetricPage,
          canOpenReceiptHistory(),
          contentCategory(width)};
}

void DashboardScreen::refreshReloadNotice() {
  // Empty until a content column has been built, and again once that column is deleted.
  if (!reloadNotice_) return;
  // The figures stay; the period went back to theirs, and this says why.
  const bool failed = !state_->errorMessage.isEmpty() && !state_->summary.isEmpty();
  reloadNotice_->setText(failed ? state_->errorMessage : QString());
  reloadNotice_->setVisible(failed);
}

// Needs the column of the last buildContent() with its category unchanged; rebuild() checks both
// before calling.
void DashboardScreen::updateContent(int width) {
  const int scrollY = scroll_->verticalScrollBar()->value();
  refreshPills();
  refreshReloadNotice();
  SalesInputs sales = salesInputs(width);
  // Metrics and details are renewed together when any input differs, even just the metric page or
  // the sort mode. A loading flag alone changes no input here, so a reload's start causes no
  // flicker.
  if (!(sales == salesShown_)) {
    replaceBlock(metrics_, buildSwipeableMetricCards(state_->figures(), width));
    replaceBlock(details_, buildDashboardDetailSections(width >= kWideContentFrom));
    salesShown_ = std::move(sales);
  }
  // Runs even when the sales figures are equal, as the stock reports are compared on their own.
  placeStockSections(width);
  restoreScroll(this, scroll_, scrollY);
}

void DashboardScreen::placeStockSections(int width) {
  const bool wide = width >= kWideContentFrom;
  const QString label = state_->formatDateShort();
  // A section of the same width takes a new report, loading flag or period
  // in place; another width builds it again.
  const auto place = [this](QPointer<QWidget>& block, StockInputs& shownWith, const StockInputs& in, auto make) {
    // Three outcomes: equal inputs leave the block alone, a flipped loading flag goes through
    // setReport(), and a content width going from 700 to 800 builds a new section.
    if (block && in == shownWith) return;
    // Gives null for an empty slot or a widget of another type, and both cases fall through to a
    // new block.
    auto* shown = qobject_cast<StockReportSection*>(block.data());
    if (shown && in.wide == shownWith.wide && in.width == shownWith.width)
      shown->setReport(in.report, in.loading, in.label);
    else
      replaceBlock(block, make(in));
    shownWith = in;
  };
  place(productsBlock_, productsShown_, {state_->productInventory, wide, state_->isLoading, label, width},
        [this](const StockInputs& in) {
          // The section gets a pointer to a member of the screen, so its page and view survive
          // when the widget is replaced.
          return new DashboardProductsSection(in.report, in.wide, in.loading, in.label, in.width, &productsSection_);
        });
  place(ingredientsBlock_, ingredientsShown_, {state_->ingredientInventory, wide, state_->isLoading, label, width},
        [this](const StockInputs& in) {
          return new DashboardIngredientsSection(in.report, in.wide, in.loading, in.label, in.width,
                                                 &ingredientsSection_);
        });
}

QWidget* DashboardScreen::buildBody() {
  // The loading and error pages have no column, so all traces of the old one go first.
  // contentColumn_ is a raw pointer and would dangle after the old body is deleted; -1 matches no
  // category and forces a full build.
  scroll_ = nullptr;
  content_ = nullptr;
  contentColumn_ = nullptr;
  contentCategory_ = -1;
  if (state_->isLoading && state_->summary.isEmpty()) {
    auto* box = new QWidget(bodyHost_);
    auto* lay = new QVBoxLayout(box);
    lay->addStretch(1);
    auto* loading = new ui::ZarvoPosLoading(kLoadingText, false, box);
    loading->setObjectName(QStringLiteral("dashboard-loading"));
    lay->addWidget(loading, 0, Qt::AlignCenter);
    lay->addStretch(1);
    return box;
  }
  if (!state_->errorMessage.isEmpty() && state_->summary.isEmpty()) {
    auto* box = new QWidget(bodyHost_);
    box->setObjectName(QStringLiteral("dashboard-error"));
    auto* lay = new QVBoxLayout(box);
    lay->addStretch(1);
    auto* icon = new QLabel(box);
    icon->setPixmap(ui::glyphIcon(ui::Glyph::CloudOff, QColor::fromRgba(ui::scale::kSlate400)).pixmap(56, 56));
    icon->setAlignment(Qt::AlignCenter);
    lay->addWidget(icon);
    lay->addSpacing(12);
    auto* message = ui::form::label(state_->errorMessage, {14, 500, ui::colors::kError}, box);
    message->setObjectName(QStringLiteral("dashboard-error-text"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    lay->addWidget(message);
    lay->addSpacing(16);
    auto* retry = new QPushButton(ui::glyphIcon(ui::Glyph::Refresh, Qt::white), kRetryText, box);
    retry->setObjectName(QStringLiteral("dashboard-retry"));
    retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: "
                                        "12px; padding: 10px 18px; font-weight: 700; }")
                             .arg(ui::css(ui::colors::kSlate900)));
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(state_->fetchDashboardData()); });
    lay->addWidget(retry, 0, Qt::AlignCenter);
    lay->addStretch(1);
    return box;
  }
  auto* scroll = new QScrollArea(bodyHost_);
  scroll->setObjectName(QStringLiteral("dashboard-scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // See-through without a style sheet: one on the scroll area would style
  // every widget of the content, and a rebuild would pay for it each time.
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  // The content follows its own width: rebuilt when an arrangement changes.
  const int width = std::max(320, bodyHost_->width() - 12);
  QWidget* content = buildContent(width);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  scroll_ = scroll;
  auto* watcher = new QObject(scroll);
  const auto category = [](int w) { return contentCategory(w); };
  const int built = category(width);
  contentCategory_ = built;
  // A local class cannot carry Q_OBJECT, so this filter just forwards to a function. It belongs to
  // watcher, a child of the scroll area, and goes away with them.
  struct Filter : QObject {
    std::function<bool(QObject*, QEvent*)> fn;
    bool eventFilter(QObject* o, QEvent* e) override { return fn(o, e); }
  };
  auto* filter = new Filter;
  filter->setParent(watcher);
  // Compares with the category this area was built for: a viewport going from 700 to 800 stays at
  // 3 and asks for nothing, while 590 gives 0. The rebuild is queued because it may delete this
  // very scroll area, which must not happen inside its own resize event.
  filter->fn = [this, category, built](QObject*, QEvent* e) {
    if (e->type() == QEvent::Resize) {
      const int w = static_cast<QResizeEvent*>(e)->size().width();
      if (category(w) != built) scheduleRebuild();
    }
    // The viewport still has to handle the event itself.
    return false;
  };
  scroll->viewport()->installEventFilter(filter);
  return scroll;
}

QWidget* DashboardScreen::buildContent(int width) {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("dashboard-content"));
  auto* col = new QVBoxLayout(content);
  content_ = content;
  contentColumn_ = col;
  // Emptied first so that replaceBlock() appends to the new column; the old widgets belong to the
  // body being dropped.
  metrics_ = details_ = productsBlock_ = ingredientsBlock_ = nullptr;
  col->setContentsMargins(0, 0, 6, 16);
  col->setSpacing(0);
  col->addWidget(buildDateFilterPills());
  col->addSpacing(12);
  reloadNotice_ = ui::form::label(QString(), {12, 600, ui::colors::kError}, content);
  reloadNotice_->setObjectName(QStringLiteral("dashboard-reload-failed"));
  reloadNotice_->setWordWrap(true);
  reloadNotice_->setContentsMargins(12, 8, 12, 8);
  // setStyleSheet() replaces the whole sheet, so the label's own font and colour rules are kept by
  // adding to them.
  reloadNotice_->setStyleSheet(reloadNotice_->styleSheet() +
                               QStringLiteral("background: %1; border-radius: 10px;").arg(ui::css(ui::scale::kRose50)));
  col->addWidget(reloadNotice_);
  refreshReloadNotice();
  replaceBlock(metrics_, buildSwipeableMetricCards(state_->figures(), width));
  col->addSpacing(16);
  replaceBlock(details_, buildDashboardDetailSections(width >= kWideContentFrom));
  // Records what has just been drawn, so the next updateContent() with equal figures leaves both
  // blocks alone.
  salesShown_ = salesInputs(width);
  col->addSpacing(16);
  productsBlock_ = new DashboardProductsSection(state_->productInventory, width >= kWideContentFrom, state_->isLoading,
                                                state_->formatDateShort(), width, &productsSection_, content);
  // Must hold the same values the section was built with, or the next placeStockSections() would
  // refresh it for nothing.
  productsShown_ = {state_->productInventory, width >= kWideContentFrom, state_->isLoading, state_->formatDateShort(),
                    width};
  col->addWidget(productsBlock_);
  col->addSpacing(28);
  ingredientsBlock_ =
      new DashboardIngredientsSection(state_->ingredientInventory, width >= kWideContentFrom, state_->isLoading,
                                      state_->formatDateShort(), width, &ingredientsSection_, content);
  ingredientsShown_ = {state_->ingredientInventory, width >= kWideContentFrom, state_->isLoading,
                       state_->formatDateShort(), width};
  col->addWidget(ingredientsBlock_);
  col->addStretch(1);
  return content;
}

QWidget* DashboardScreen::buildDateFilterPills() {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("dashboard-pills"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setFixedHeight(44);
  auto* strip = new QWidget;
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 2, 0, 2);
  row->setSpacing(8);
  // The old buttons go away with the old strip. Clearing the remembered text as well makes
  // refreshPills() style every new button.
  pillButtons_.clear();
  pillsShownFor_.clear();
  for (const Pill& p : kPills) {
    const QString key = QString::fromLatin1(p.key);
    auto* b = new QPushButton(QString::fromUtf8(p.label), strip);
    b->setObjectName(QStringLiteral("dashboard-pill-") + key);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, key] { state_->selectPeriod(key); });
    row->addWidget(b);
    pillButtons_ << b;
  }
  auto* c = new QPushButton(strip);
  c->setObjectName(QStringLiteral("dashboard-pill-custom"));
  c->setCursor(Qt::PointingHandCursor);
  // Opens the picker only; the period stays as it is until a range is chosen.
  connect(c, &QPushButton::clicked, this, [this] { startDetached(selectCustomDateRange()); });
  row->addWidget(c);
  // Stays last in the list, where refreshPills() looks for it.
  pillButtons_ << c;
  row->addStretch(1);
  scroll->setWidget(strip);
  refreshPills();
  return scroll;
}

void DashboardScreen::refreshPills() {
  // A style sheet set again polishes its button again: only on a change.
  const QString label = state_->formatDateShort();
  const QString shownFor = state_->dateMode + QLatin1Char('|') + label;
  // Also waits until the strip is complete, eight presets and the custom pill, as the code below
  // indexes that far.
  if (shownFor == pillsShownFor_ || pillButtons_.size() != int(std::size(kPills)) + 1) return;
  // The remembered text is mode, bar, label, so the part before the bar is the earlier mode. Going
  // from today to last7days restyles those two presets and leaves the other six.
  const QString before = pillsShownFor_.section(QLatin1Char('|'), 0, 0);
  const bool first = pillsShownFor_.isEmpty();
  pillsShownFor_ = shownFor;
  for (int i = 0; i < int(std::size(kPills)); ++i) {
    const QString key = QString::fromLatin1(kPills[i].key);
    if (first || key == before || key == state_->dateMode)
      pillButtons_[i]->setStyleSheet(pillStyle(state_->dateMode == key));
  }
  const bool custom = state_->dateMode == QLatin1String("custom");
  // Redone on each pass, since its text is the chosen range in custom mode and the fixed caption
  // otherwise.
  QPushButton* c = pillButtons_.last();
  c->setIcon(ui::glyphIcon(ui::Glyph::Calendar, custom ? QColor(Qt::white) : QColor::fromRgba(ui::colors::kSlate500)));
  c->setText(custom ? label : kCustomPill);
  c->setStyleSheet(pillStyle(custom));
}

QWidget* DashboardScreen::buildEmptySection(const QString& message) {
  auto* box = new QWidget;
  auto* lay = new QVBoxLayout(box);
  lay->setContentsMargins(0, 24, 0, 24);
  auto* l = ui::form::label(message, {13, 400, ui::scale::kSlate400}, box);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  lay->addWidget(l);
  return box;
}

QCoro::Task<> DashboardScreen::selectCustomDateRange(std::optional<QString> preset) {
  // The screen can be closed while the picker is open, so it is checked again after the wait
  // before any member is used.
  QPointer<DashboardScreen> self(this);
  const QDateTime now = localNow();
  DateRange initial;
  if (state_->customRange) {
    initial = *state_->customRange;
  } else {
    // Seven days counting today: on the 10th the range starts on the 4th at midnight and ends on
    // the 10th at 23:59:59.
    initial.start = QDateTime(now.date().addDays(-6), QTime(0, 0));
    initial.end = QDateTime(now.date(), QTime(23, 59, 59));
  }
  const QPointer<DashboardScreenState> st(state_);
  // Loads one month's revenue on the picker's request. It holds the state weakly and answers with
  // an empty result once that is gone.
  const ui::MonthRevenueLoader loader = [st](QDate month) -> QCoro::Task<ui::DailyRevenue> {
    if (!st) co_return ui::DailyRevenue{};
    auto loading = st->fetchMonthRevenue(month);
    co_return co_await std::move(loading);
  };
  auto picking = ui::showThaiDateRangePicker(this, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), initial, now,
                                             buildDailyRevenueMap(state_->chartData), kPickerHelp,
                                             preset ? *preset : state_->dateMode, loader);
  const std::optional<DateRange> result = co_await std::move(picking);
  // No result means that the picker was left without a choice, and the period stays unchanged.
  if (!self || !result) co_return;
  state_->applyPickerResult(*result);
}

bool DashboardScreen::canOpenReceiptHistory() const {
  // Read afresh on each call. salesInputs() carries the answer too, so a changed permission
  // redraws the cards and sections.
  return CurrentAccess::rule().hasPermission(QStringLiteral("receipt_history"));
}

void DashboardScreen::navigateToReceiptHistory(const QString& statusFilter) {
  // Checked here as well as when drawing, as the method is public and the permission may have
  // changed since.
  if (!canOpenReceiptHistory()) return;
  receipts::ReceiptHistoryState::Params params;
  params.statusFilter = statusFilter;
  static const QStringList kKnown{"today", "last7days", "last30days"};
  // last30days goes by its name, whereas last60days goes as custom with the dates worked out from
  // today.
  if (kKnown.contains(state_->dateMode)) {
    params.viewMode = state_->dateMode;
  } else {
    // The history knows three periods; any other goes as its own dates.
    const PeriodDates p = periodDates(state_->dateMode, state_->customRange, localNow().date());
    params.viewMode = QStringLiteral("custom");
    // The end runs to the last millisecond of its day, so receipts from the final second are
    // included.
    params.customDateRange =
        receipts::HistoryDateRange{QDateTime(p.start, QTime(0, 0)), QDateTime(p.end, QTime(23, 59, 59, 999))};
  }
  pushPage(new receipts::ReceiptHistoryScreen(params), QStringLiteral("/receipt_history"));
}

void DashboardScreen::navigateToAllTables() {
  // The list starts from the rows and revenue on screen, and a period changed there comes back
  // through the callback set in listParams().
  auto params = listParams<TableStatsListScreenState::Params>(state_);
  params.tables = state_->tableStats;
  params.totalRevenue = totalRevenueOf(state_->summary);
  pushPage(new TableStatsListScreen(std::move(params)), QStringLiteral("TableStatsListScreen"));
}

void DashboardScreen::navigateToAllProducts() {
  auto params = listParams<TopItemsListState::Params>(state_);
  params.rows = state_->allProducts;
  params.totalRevenue = totalRevenueOf(state_->summary);
  pushPage(new TopProductsListScreen(std::move(params)), QStringLiteral("TopProductsListScreen"));
}

void DashboardScreen::navigateToAllToppings() {
  auto params = listParams<TopItemsListState::Params>(state_);
  // No total revenue is passed for toppings, unlike products and tables, so that field keeps its
  // default.
  params.rows = state_->allToppings;
  pushPage(new TopToppingsListScreen(std::move(params)), QStringLiteral("TopToppingsListScreen"));
}

// The page goes through the state, not straight to the strip: salesInputs() includes it, so the
// next rebuild draws the cards at the new page.
void DashboardScreen::goToMetricPage(int page) { state_->setCurrentMetricPage(page); }

}  // namespace qv::dashboard
