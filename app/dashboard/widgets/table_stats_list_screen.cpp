/*
 * Shows sales per table for a chosen period: a summary, filter and sort chips, and a ranked card
 * for each row. The state object holds the rows, the period, the query, the filter and the sort
 * order; the widgets write to it or ask it to fetch, and its changed signal leads through
 * scheduleRebuild to rebuild, which redraws from it. The frame and the search field are built
 * once, while the figures, chips and cards are made anew on every rebuild. Picking a period runs
 * as a coroutine that ends in the same fetch.
 */
#include "dashboard/widgets/table_stats_list_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/widgets/form_kit.h"
#include "core/currency_helper.h"
#include "core/queued_once.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "ui/colour_scale.h"
#include "dashboard/widgets/list_screen_parts.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"

namespace qv::dashboard {

namespace {

// The key goes to fetchDataForDateRange as the view mode and into the button's object name; the
// label is UTF-8 text and has to be read as such.
struct SheetPreset {
  const char* key;
  const char* label;
};
constexpr SheetPreset kSheetPresets[] = {{"today", "วันนี้"},          {"yesterday", "เมื่อวาน"},
                                         {"last7days", "7 วันล่าสุด"}, {"last30days", "30 วันล่าสุด"},
                                         {"thisMonth", "เดือนนี้"},    {"lastMonth", "เดือนที่แล้ว"}};

QRgb rankColour(int rank) {
  if (rank == 1) return ui::scale::kAmber500;
  if (rank == 2) return ui::scale::kSlate400;
  if (rank == 3) return ui::scale::kOrange500;
  return ui::scale::kSlate300;
}

}  // namespace

// Builds the parts that outlive a rebuild and leaves empty hosts for the rest. The state is a
// child of the screen, so it is deleted with it and the raw pointer needs no delete.
TableStatsListScreen::TableStatsListScreen(TableStatsListScreenState::Params params, QWidget* parent)
    : QWidget(parent), state_(new TableStatsListScreenState(std::move(params), this)) {
  setObjectName(QStringLiteral("TableStatsListScreen"));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#TableStatsListScreen { background: %1; }").arg(ui::css(ui::colors::kPageBackground)));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  const auto [bar, brow] = list_parts::bar(this, QStringLiteral("table-list"));
  brow->addWidget(ui::form::label(kTitle, {16, 800, ui::colors::kSlate900}, bar, ui::form::Fit::Elide), 1);
  periodPill_ = list_parts::periodChip(bar, QStringLiteral("table-list-period"), ui::scale::kSlate700,
                                       ui::css(ui::colors::kSlate100), ui::scale::kSlate700,
                                       [this] { startDetached(showDateSelectionSheet()); });
  brow->addWidget(periodPill_);
  // Repeats the fetch with the period in use; the custom range goes along so that a custom view
  // reloads its own dates.
  brow->addWidget(list_parts::refreshButton(bar, QStringLiteral("table-list-refresh"), [this] {
    startDetached(state_->fetchDataForDateRange(state_->viewMode, state_->customRange));
  }));
  root->addWidget(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea { background: transparent; } "
                     "QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* holder = new QWidget;
  auto* hrow = new QHBoxLayout(holder);
  hrow->setContentsMargins(12, 12, 12, 12);
  auto* page = new QWidget(holder);
  page->setMaximumWidth(860);
  hrow->addStretch(0);
  hrow->addWidget(page, 1, Qt::AlignTop);
  hrow->addStretch(0);
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(12);
  summaryStrip_ = list_parts::summaryCard(page, QStringLiteral("table-list-summary"));
  // Installed empty: rebuild gets this layout back from the widget and casts it to QHBoxLayout, so
  // it has to exist, with this type, before the first rebuild. The same goes for chips_.
  new QHBoxLayout(summaryStrip_);
  col->addWidget(summaryStrip_);
  search_ = list_parts::searchField(page, QStringLiteral("table-list-search"),
                                    QStringLiteral("ค้นหาโต๊ะ เช่น 1, A, takeaway..."));
  // The field stays outside rebuild, so typing keeps its focus and cursor while the list below is
  // replaced.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { state_->setSearchQuery(t); });
  col->addWidget(search_);
  chips_ = new QWidget(page);
  new QHBoxLayout(chips_);
  col->addWidget(chips_);
  listHost_ = new QWidget(page);
  listLayout_ = new QVBoxLayout(listHost_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  col->addWidget(listHost_);
  col->addStretch(1);
  scroll->setWidget(holder);
  root->addWidget(scroll, 1);
  connect(state_, &TableStatsListScreenState::changed, this, &TableStatsListScreen::scheduleRebuild);
  rebuild();
}

// F5 does what the refresh button does and goes no further. Other keys are offered to popOnEscape,
// and what it declines goes to the base class.
void TableStatsListScreen::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F5) {
    startDetached(state_->fetchDataForDateRange(state_->viewMode, state_->customRange));
    return;
  }
  if (!list_parts::popOnEscape(e)) QWidget::keyPressEvent(e);
}

// Not immediate, because changed can be raised from inside a chip's click handler and rebuild
// throws that chip away. The rebuildQueued_ flag lets several changes in a row share one rebuild.
void TableStatsListScreen::scheduleRebuild() {
  callQueuedOnce(this, &rebuildQueued_, [this] { rebuild(); });
}

// Replaces the figures, the chips and the list, so a chip's look is never updated in place: it is
// made again from the current filter or sort order.
void TableStatsListScreen::rebuild() {
  periodPill_->setText(state_->dateRangeText + QStringLiteral("  ▼"));
  // Figures over every row, whatever the filter shows.
  double t = 0;
  qint64 b = 0;
  for (const QVariantMap& r : state_->tables) {
    t += amountOf(r.value("revenue"));
    b += countOf(r.value("orders"));
  }
  auto* strip = static_cast<QHBoxLayout*>(summaryStrip_->layout());
  // takeAt hands over the layout item but does not delete its widget, so each is disposed of
  // separately. The chip row's stretch is an item without a widget, hence the check in the
  // matching loop below.
  while (QLayoutItem* item = strip->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const auto figure = [&](const QString& caption, const QString& value, const char* name) {
    auto* w = new QWidget(summaryStrip_);
    auto* c = new QVBoxLayout(w);
    c->addWidget(ui::form::label(caption, {11, 500, ui::colors::kSlate500}, w));
    auto* v = ui::form::label(value, {16, 800, ui::colors::kSlate900}, w);
    v->setObjectName(QLatin1String(name));
    c->addWidget(v);
    strip->addWidget(w, 1);
  };
  figure(QStringLiteral("🪑 ยอดขายโต๊ะรวม"), CurrencyHelper::format(QVariant(t)),
         "table-list-total");
  figure(QStringLiteral("บิลทั้งหมด"), QString::number(b) + QStringLiteral(" บิล"), "table-list-bills");
  // 1,200 over 8 bills gives 150; with no bills the average is shown as 0 instead of dividing by
  // zero.
  figure(QStringLiteral("เฉลี่ย / บิล"), CurrencyHelper::format(QVariant(b >= 1 ? t / double(b) : 0.0)),
         "table-list-average");

  auto* chipRow = static_cast<QHBoxLayout*>(chips_->layout());
  while (QLayoutItem* item = chipRow->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setSpacing(6);
  for (const auto& [label, key] :
       {std::pair{"ทั้งหมด", "all"}, std::pair{"ทานที่ร้าน", "dine_in"}, std::pair{"ซื้อกลับบ้าน", "takeaway"}}) {
    // Copied into the handler, as the loop's own variables are gone by the time of a click. The
    // same string names the button and is compared with the state to mark the chip in use.
    const QString k = QString::fromLatin1(key);
    auto* c = new QPushButton(QString::fromUtf8(label), chips_);
    c->setObjectName(QStringLiteral("table-filter-") + k);
    c->setStyleSheet(ui::form::chipSheet({}, state_->filterType == k));
    connect(c, &QPushButton::clicked, this, [this, k] { state_->setFilterType(k); });
    chipRow->addWidget(c);
  }
  auto* sep = new QWidget(chips_);
  sep->setFixedSize(1, 22);
  sep->setAttribute(Qt::WA_StyledBackground);
  sep->setStyleSheet(QStringLiteral("background: %1;").arg(ui::css(ui::scale::kSlate300)));
  chipRow->addWidget(sep);
  for (const auto& [label, key] :
       {std::pair{"💰 ยอดขายสูงสุด", "revenue"}, std::pair{"🧾 จำนวนบิลสูงสุด", "orders"}}) {
    const QString k = QString::fromLatin1(key);
    auto* c = new QPushButton(QString::fromUtf8(label), chips_);
    c->setObjectName(QStringLiteral("table-sort-") + k);
    c->setStyleSheet(ui::form::chipSheet({}, state_->sortBy == k));
    connect(c, &QPushButton::clicked, this, [this, k] { state_->setSortBy(k); });
    chipRow->addWidget(c);
  }
  chipRow->addStretch(1);

  if (list_) list_->deleteLater();
  list_ = new QWidget(listHost_);
  list_->setObjectName(QStringLiteral("table-list-rows"));
  auto* col = new QVBoxLayout(list_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  if (state_->isLoading) {
    col->addWidget(ui::form::label(QStringLiteral("กำลังโหลด..."), {13, 500, ui::colors::kSlate500}, list_), 0,
                   Qt::AlignCenter);
  } else {
    const QList<QVariantMap> rows = state_->getFilteredAndSortedTables();
    // Worked out from all tables, not from rows, so a card's percentage stays the same when a
    // filter or search hides others.
    const double base = tableShareBase(state_->tables, state_->totalRevenue);
    if (rows.isEmpty()) {
      const QString message = state_->searchQuery.isEmpty()
                                  ? kNoRows
                                  : QStringLiteral("ไม่พบโต๊ะที่ตรงกับ \"") + state_->searchQuery + QStringLiteral("\"");
      auto* m = ui::form::label(QStringLiteral("🪑\n") + message, {13, 500, ui::colors::kSlate500}, list_);
      m->setObjectName(QStringLiteral("table-list-empty"));
      m->setAlignment(Qt::AlignCenter);
      col->addWidget(m);
    }
    // The index becomes the rank, so ranks follow the list on show: with a filter on, its first
    // row is number 1.
    for (int i = 0; i < rows.size(); ++i) col->addWidget(buildRowCard(rows[i], i, base));
  }
  listLayout_->addWidget(list_);
}

// Makes one card: badge, tile, title with tag, share bar and note, then amount and bills.
// shareBase is a divisor and must not be zero; index counts from 0. The card has no parent until
// the caller adds it to a layout.
QWidget* TableStatsListScreen::buildRowCard(const QVariantMap& row, int index, double shareBase) {
  // The counter rule of the filter and the dashboard's cards: take-away and
  // walk-in both have the counter's look.
  const SalesChannel channel = salesChannelOf(row);
  const bool takeaway = channel != SalesChannel::Table;
  const double revenue = amountOf(row.value("revenue"));
  const qint64 orders = countOf(row.value("orders"));
  const double share = revenue / shareBase;
  QWidget* card = ui::form::panel(QStringLiteral("table-row-card"), ui::scale::kWhite, ui::scale::kSlate200, 16);
  auto* r = new QHBoxLayout(card);
  r->setContentsMargins(12, 10, 12, 10);
  r->setSpacing(10);
  const int rank = index + 1;
  auto* badge =
      ui::form::label(QString::number(rank), {12, 800, rank <= 3 ? ui::scale::kWhite : ui::scale::kSlate600}, card);
  badge->setFixedSize(26, 26);
  badge->setAlignment(Qt::AlignCenter);
  // Added to the label's own sheet, since setting a new one would drop whatever look the label
  // already carries there.
  badge->setStyleSheet(badge->styleSheet() +
                       QStringLiteral("background: %1; border-radius: 8px;").arg(ui::css(rankColour(rank))));
  r->addWidget(badge);
  r->addWidget(ui::form::emojiTile(takeaway ? QStringLiteral("🛍") : QStringLiteral("🪑"),
                                   takeaway ? ui::scale::kAmber500 : ui::scale::kBlue500, 36, card, 10));
  auto* mid = new QVBoxLayout;
  auto* titleRow = new QHBoxLayout;
  const QString table = read::absent(row.value("table")) ? QStringLiteral("Walk-in") : read::text(row.value("table"));
  // Tests channel, not takeaway, because that flag is also true for walk-in sales, which have
  // their own title and tag.
  const QString titleText = channel == SalesChannel::Takeaway ? QStringLiteral("ซื้อกลับบ้าน")
                            : channel == SalesChannel::WalkIn ? QStringLiteral("หน้าร้าน")
                                                              : QStringLiteral("โต๊ะ ") + table;
  auto* title = ui::form::label(titleText, {13, 700, ui::colors::kSlate900}, card, ui::form::Fit::Elide);
  title->setObjectName(QStringLiteral("table-row-title"));
  titleRow->addWidget(title, 1);
  QLabel* tag = channel == SalesChannel::Takeaway
                    ? ui::form::pill(QStringLiteral("Takeaway"), ui::scale::kAmber700, ui::scale::kAmber50, card)
                : channel == SalesChannel::WalkIn
                    ? ui::form::pill(QStringLiteral("Walk-in"), ui::scale::kAmber700, ui::scale::kAmber50, card)
                    : ui::form::pill(QStringLiteral("ทานที่ร้าน"), ui::scale::kBlue700, ui::scale::kBlue50, card);
  tag->setObjectName(QStringLiteral("table-row-tag"));
  titleRow->addWidget(tag);
  mid->addLayout(titleRow);
  // The bar is held between 2% and 100%: a share of 0.5% still shows a sliver, while the note
  // beneath gives the true 0.5%.
  mid->addWidget(ui::form::progressBar(std::clamp(share, 0.02, 1.0),
                                       takeaway ? ui::scale::kAmber500 : ui::scale::kBlue500, ui::colors::kSlate100, 5,
                                       card));
  auto* note = ui::form::label(QString::number(share * 100.0, 'f', 1) + QStringLiteral("% ของยอดขายโต๊ะรวม • เฉลี่ย ") +
                                   CurrencyHelper::format(QVariant(orders >= 1 ? revenue / double(orders) : 0.0)) +
                                   QStringLiteral("/บิล"),
                               {11, 500, ui::colors::kSlate500}, card, ui::form::Fit::Elide);
  note->setObjectName(QStringLiteral("table-row-share"));
  mid->addWidget(note);
  r->addLayout(mid, 1);
  auto* right = new QVBoxLayout;
  auto* amount = ui::form::label(CurrencyHelper::format(QVariant(revenue)), {14, 800, ui::colors::kSlate900}, card);
  amount->setAlignment(Qt::AlignRight);
  right->addWidget(amount);
  right->addWidget(ui::form::pill(QString::number(orders) + QStringLiteral(" บิล"), ui::scale::kSlate600,
                                  ui::colors::kSlate100, card),
                   0, Qt::AlignRight);
  r->addLayout(right);
  return card;
}

QCoro::Task<> TableStatsListScreen::showDateSelectionSheet() {
  const QString current = state_->viewMode;
  // Uses only its own copy of the view mode, so building the sheet does not depend on the screen
  // or on later changes of the state.
  const auto builder = [current]() -> QWidget* {
    const list_parts::Sheet frame = list_parts::sheet(QStringLiteral("table-period-sheet"));
    QWidget* box = frame.box;
    QVBoxLayout* col = frame.column;
    col->addWidget(ui::form::label(kSheetTitle, {15, 800, ui::colors::kSlate900}, box));
    for (const SheetPreset& p : kSheetPresets) {
      const QString key = QString::fromLatin1(p.key);
      const bool on = key == current;
      auto* b = new QPushButton((on ? QStringLiteral("🔵  ") : QStringLiteral("⚪  ")) + QString::fromUtf8(p.label), box);
      b->setObjectName(QStringLiteral("table-period-") + key);
      b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 10px; color: %1; "
                                      "font-weight: %2; }")
                           .arg(ui::css(on ? ui::scale::kBlue700 : ui::colors::kSlate800))
                           .arg(on ? 700 : 400));
      QObject::connect(b, &QPushButton::clicked, box, [box, key] { ui::ResponsiveModal::finish(box, key); });
      col->addWidget(b);
    }
    col->addWidget(ui::form::divider(ui::colors::kSlate100, box));
    col->addWidget(list_parts::customRangeRow(box, QStringLiteral("table-period-custom"),
                                              QStringLiteral("📅  ") + kCustomRow + QStringLiteral("  ›")));
    return box;
  };
  // The first callback handles a custom range, the second a preset. A preset key is fetched with
  // nullopt, so no custom range goes with it.
  auto running = list_parts::runPeriodSheet(
      this, builder, [this] { return pickCustomRange(); },
      [this](const QString& key) { return state_->fetchDataForDateRange(key, std::nullopt); });
  co_await std::move(running);
}

QCoro::Task<> TableStatsListScreen::pickCustomRange() {
  // The screen can be destroyed while the picker is open; the guarded pointer turns null then, so
  // it has to be checked after the wait before any member is used.
  QPointer<TableStatsListScreen> self(this);
  auto picking = list_parts::pickRange(this, state_->customRange, true);
  const std::optional<DateRange> result = co_await std::move(picking);
  if (!self || !result) co_return;
  DateRange range = *result;
  // Overwrites whatever preset the picker put in the range, so that it agrees with the view mode
  // passed below.
  range.preset = QStringLiteral("custom");
  auto loading = self->state_->fetchDataForDateRange(QStringLiteral("custom"), range);
  // Nothing of the screen is touched after this wait, so self needs no second check.
  co_await std::move(loading);
}

}  // namespace qv::dashboard
