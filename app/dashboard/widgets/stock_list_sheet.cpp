/*
 * Builds a bottom sheet with a long list that can be searched and that reveals its rows in steps.
 * A query turns the items' search keys into matches_, a list of item indexes, and built_ holds the
 * row widgets for the first of them. Typing goes through setQuery to rebuildList, which reuses the
 * rows it can; scrolling goes through onScroll and loadMore to a timer that appends rows. Position
 * i has to mean the same row in matches_, built_ and rowsLayout_.
 */
#include "dashboard/widgets/stock_list_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "core/clock.h"
#include "core/start_detached.h"
#include "dashboard/inventory_figures.h"
#include "ui/responsive_modal.h"
#include "ui/theme_tokens.h"
#include "ui/widgets/form_kit.h"

namespace qv::dashboard {

namespace {

constexpr QRgb kSheetInk = ui::colors::kSlate900;
constexpr QRgb kSheetGrey = ui::colors::kSlate500;
constexpr QRgb kSheetTint = ui::colors::kSlate100;

}  // namespace

// ------------------------------------------------------------------ searchable list

SearchableListModal::SearchableListModal(Params params, QWidget* parent)
    : QWidget(parent), p_(std::move(params)), moreTimer_(new Timer(this)) {
  setObjectName(QStringLiteral("searchable-list"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(
      QStringLiteral("#searchable-list { background: white; border-top-left-radius: 24px; "
                     "border-top-right-radius: 24px; }"));
  texts_.reserve(p_.items.size());
  // Every item gets an entry, an empty one when there is no searchText, because the indexes found
  // in texts_ are used to look up p_.items.
  for (const QVariantMap& item : p_.items)
    texts_.append(p_.searchText ? inventory::searchKey(p_.searchText(item)) : QString());
  moreTimer_->setSingleShot(true);
  // One reveal step. With a step of 20 and 45 matches, visible_ goes 20, 40, 60 while shownCount()
  // stops at 45, so the last step builds 5 rows.
  connect(moreTimer_, &Timer::timeout, this, [this] {
    visible_ += inventory::kListStep;
    loadingMore_ = false;
    appendRows(int(built_.size()), shownCount());
    refreshTail();
  });

  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(16, 8, 16, 0);
  col->setSpacing(10);
  QWidget* handle = ui::form::panel(QStringLiteral("sheet-handle"), ui::scale::kSlate300, 0, 2, this);
  handle->setFixedSize(44, 4);
  col->addWidget(handle, 0, Qt::AlignHCenter);
  ui::form::ButtonLook closeLook;
  closeLook.ground = kSheetTint;
  closeLook.ink = kSheetGrey;
  closeLook.height = 0;
  closeLook.radius = 17;
  closeLook.padding.clear();
  closeLook.font = ui::form::TextLook{14, 0};
  auto* close = ui::form::button(QStringLiteral("×"), closeLook, this);
  close->setObjectName(QStringLiteral("list-close"));
  close->setFixedSize(34, 34);
  connect(close, &QPushButton::clicked, this, [this] { ui::ResponsiveModal::finish(this); });
  ui::form::HeaderLook look;
  look.title = {16, 900, kSheetInk};
  look.subtitle = {11, 400, kSheetGrey};
  look.titleFit = look.subtitleFit = ui::form::Fit::Elide;
  look.spacing = 10;
  look.textSpacing = 1;
  look.alignMarkTop = look.alignEndTop = false;
  // The count line starts as the subtitle; refreshTail writes the count.
  const ui::form::Header header = ui::form::header(
      this, ui::form::widgetMark(new ui::form::SymbolTile(p_.icon, 20, p_.accent, 40, p_.iconTile, 12, this)), p_.title,
      p_.subtitle.isEmpty() ? QStringLiteral(" ") : p_.subtitle, look, {}, close);
  header.title->setObjectName(QStringLiteral("list-title"));
  // refreshTail writes through this pointer without a check, so the header needs a subtitle that
  // is an ElidingLabel; the look above asks for the eliding fit.
  count_ = static_cast<ui::form::ElidingLabel*>(header.subtitle);
  count_->setObjectName(QStringLiteral("list-count"));
  col->addLayout(header.layout);
  if (p_.items.size() > inventory::kPageSize) {
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("list-search"));
    // The magnifier as the field's leading icon: inside the placeholder text
    // it would be measured and drawn from the emoji font on every keystroke.
    search_->addAction(QIcon(ui::form::symbolPixmap(QStringLiteral("🔍"), 13, kSheetGrey, devicePixelRatioF())),
                       QLineEdit::LeadingPosition);
    search_->setPlaceholderText(inventory_texts::kSearchHint);
    search_->setClearButtonEnabled(true);
    search_->setFixedHeight(40);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 12px; "
                                          "padding: 0 12px; font-size: 13px; }")
                               .arg(ui::css(kSheetTint)));
    connect(search_, &QLineEdit::textChanged, this, &SearchableListModal::setQuery);
    col->addWidget(search_);
  }
  col->addWidget(ui::form::divider(ui::colors::kSlate100, this));
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("list-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows_ = new QWidget;
  rows_->setObjectName(QStringLiteral("list-rows"));
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 12);
  rowsLayout_->setSpacing(0);
  tail_ = new QWidget(rows_);
  tail_->setObjectName(QStringLiteral("list-loading-more"));
  auto* tailRow = new QHBoxLayout(tail_);
  tailRow->setContentsMargins(0, 12, 0, 12);
  tailRow->addStretch(1);
  tailRow->addWidget(ui::form::label(QStringLiteral("⏳"), {14, 700, p_.accent}, tail_));
  tailText_ = ui::form::label({}, {12, 400, kSheetGrey}, tail_);
  tailRow->addWidget(tailText_);
  tailRow->addStretch(1);
  empty_ = ui::form::label({}, {13, 400, kSheetGrey}, rows_);
  empty_->setObjectName(QStringLiteral("list-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(0, 40, 0, 40);
  // These three stay at the end of the layout. Rows are inserted in front of them, which makes a
  // row's layout index equal to its index in built_.
  rowsLayout_->addWidget(empty_);
  rowsLayout_->addWidget(tail_);
  rowsLayout_->addStretch(1);
  scroll_->setWidget(rows_);
  col->addWidget(scroll_, 1);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { onScroll(); });
  // The range is watched as well as the value, because a list too short to scroll never changes
  // its value and would not ask for more rows.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int) { onScroll(); });
  rebuildList();
}

SearchableListModal::~SearchableListModal() = default;

void SearchableListModal::setQuery(const QString& q) {
  query_ = q;
  visible_ = inventory::kListStep;
  // A step still waiting for the old query would otherwise add its rows to the new one, taking 20
  // visible to 40 straight away.
  moreTimer_->stop();
  loadingMore_ = false;
  rebuildList();
}

QString SearchableListModal::countLine() const {
  return inventory::listCountLine(p_.subtitle, shownCount(), matchCount());
}

// With a maximum of 500 and a margin of 60, a value of 440 asks for more and 439 does not. A
// maximum of 0 with matches left also passes, so a tall sheet can fill without being scrolled.
void SearchableListModal::onScroll() {
  QScrollBar* bar = scroll_->verticalScrollBar();
  if (bar->maximum() <= 0 && shownCount() >= matchCount()) return;
  if (bar->value() >= bar->maximum() - kLoadMoreWithinPx) loadMore();
}

void SearchableListModal::loadMore() {
  if (loadingMore_) return;
  if (visible_ >= matchCount()) return;
  loadingMore_ = true;
  moreTimer_->start(kLoadMoreDelayMs);
}

void SearchableListModal::rebuildList() {
  // A query that extends the last one searches only the last one's matches.
  const QString key = inventory::searchKey(query_.trimmed());
  // Contains, not starts with: a text holding "cab" also holds "ab", so typing in front of the old
  // query narrows it too. Until matched_ is set, matches_ is not yet an answer to search in.
  const bool narrows = matched_ && key.contains(matchedKey_);
  matches_ = inventory::matchingIndexes(texts_, query_, narrows ? &matches_ : nullptr);
  matchedKey_ = key;
  matched_ = true;
  // The leading rows that show the same item at the same place stay (a
  // builder may number its rows); the others are refilled where the list
  // can, else built for the new matches.
  const int shown = shownCount();
  // Example: items 0, 1, 2, 3 are on show and the new matches are 0, 1, 5. The first two rows
  // stay. With a refill, the fourth row is dropped and the third is offered item 5; without one,
  // both go and a new row is appended.
  int keep = 0;
  while (keep < built_.size() && keep < shown && built_.at(keep).item == matches_.at(keep)) ++keep;
  setUpdatesEnabled(false);
  // Without a refill only the kept rows survive this, so the loop below has nothing to visit. That
  // is why it can call p_.refill unchecked.
  while (built_.size() > std::max(keep, p_.refill ? shown : keep)) {
    QWidget* holder = built_.takeLast().holder;
    rowsLayout_->removeWidget(holder);
    delete holder;
  }
  for (int i = keep; i < built_.size(); ++i) {
    BuiltRow& r = built_[i];
    const int item = matches_.at(i);
    if (r.item == item) continue;
    if (p_.refill(r.row, p_.items.at(item), i)) {
      r.item = item;
      continue;
    }
    rowsLayout_->removeWidget(r.holder);
    delete r.holder;
    r = buildRow(i);
    rowsLayout_->insertWidget(i, r.holder);
  }
  appendRows(int(built_.size()), shown);
  const QString q = query_.trimmed();
  empty_->setText(q.isEmpty() ? inventory_texts::kNoItems
                              : inventory_texts::kNoMatchPrefix + QLatin1Char('"') + q + QLatin1Char('"'));
  empty_->setVisible(matches_.isEmpty());
  refreshTail();
  setUpdatesEnabled(true);
  scroll_->verticalScrollBar()->setValue(0);
}

// The new holder has no parent until the caller puts it in rowsLayout_. Its divider depends on the
// position alone, so a row refilled at the same index keeps the right one. rowBuilder must return
// a widget, as it is used at once.
SearchableListModal::BuiltRow SearchableListModal::buildRow(int position) {
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("list-row"));
  auto* col = new QVBoxLayout(holder);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (position > 0) col->addWidget(ui::form::divider(ui::colors::kSlate100, holder));
  const int item = matches_.at(position);
  QWidget* row = p_.rowBuilder ? p_.rowBuilder(p_.items.at(item), position) : new QWidget;
  row->setParent(holder);
  col->addWidget(row);
  return {holder, row, item};
}

void SearchableListModal::appendRows(int from, int to) {
  for (int i = from; i < to; ++i) {
    const BuiltRow r = buildRow(i);
    rowsLayout_->insertWidget(int(built_.size()), r.holder);
    built_.append(r);
  }
}

void SearchableListModal::refreshTail() {
  // The same test as in loadMore, so the loading line shows exactly while another step is
  // possible.
  const bool more = visible_ < matchCount();
  tail_->setVisible(more);
  tailText_->setText(QStringLiteral("กำลังโหลดเพิ่ม (%1/%2)...").arg(shownCount()).arg(matchCount()));
  count_->setFullText(countLine());
}

void showSearchableModal(QWidget* context, const QString& icon, QRgb iconTile, QRgb accent,
                         SearchableListModal::RowBuilder rowBuilder, QList<QVariantMap> items,
                         SearchableListModal::SearchText searchText, const QString& subtitle, const QString& title,
                         SearchableListModal::RowRefill refill) {
  if (!context) return;
  // Filled by position, in the order Params declares its fields; subtitle comes before title and
  // both are strings, so a swap would still compile.
  SearchableListModal::Params params{
      icon,     iconTile, accent,           std::move(rowBuilder), std::move(items), std::move(searchText),
      subtitle, title,    std::move(refill)};
  QWidget* window = context->window();
  const int height = int(std::round((window ? window->height() : 800) * 0.85));
  // Moves params into the sheet, so the builder can supply a filled list only once.
  auto builder = [params = std::move(params), height]() mutable -> QWidget* {
    auto* sheet = new SearchableListModal(std::move(params));
    sheet->setFixedHeight(height);
    return sheet;
  };
  ui::ResponsiveModalOptions options;
  options.asDialog = false;
  options.mobileTopRadius = 24;
  options.mobileBackgroundColor = Qt::transparent;
  options.barrierColor = QColor(0, 0, 0, 115);
  // Passed as arguments, not captured: a coroutine keeps its by-value parameters in its own frame,
  // while captures belong to the lambda object, which may be gone when it resumes.
  startDetached([](QWidget* ctx, std::function<QWidget*()> b, ui::ResponsiveModalOptions o) -> QCoro::Task<> {
    auto showing = ui::showResponsiveModal(ctx, std::move(b), 720, o);
    co_await std::move(showing);
  }(context, std::move(builder), options));
}

}  // namespace qv::dashboard
