/*
 * Turns a period's rows into a ranked list of products or toppings, with shares and bar lengths.
 * The search and the sort work on keys read from the rows; shownPlaces() answers with places into
 * rows, and getFilteredAndSortedList() copies the rows at those places. A period change waits for
 * loadPeriod() and replaces the rows only when the answer is good. For products the pictures are
 * then filled in on a copy, which replaces the rows only if no other load has begun meanwhile.
 */
#include "dashboard/top_items_list_state.h"

#include <QPointer>
#include <algorithm>

#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "dashboard/dashboard_log.h"
#include "dashboard/dashboard_screen_state.h"

namespace qv::dashboard {

namespace {

const QHash<QString, QString>& listPresetLabels() {
  static const QHash<QString, QString> kLabels{
      {"today", QStringLiteral("วันนี้")},          {"yesterday", QStringLiteral("เมื่อวาน")},
      {"last7days", QStringLiteral("7 วันล่าสุด")}, {"last30days", QStringLiteral("30 วันล่าสุด")},
      {"thisMonth", QStringLiteral("เดือนนี้")},    {"lastMonth", QStringLiteral("เดือนที่แล้ว")}};
  return kLabels;
}

// Any sort key other than "revenue" counts as quantity.
double listMeasure(const QVariantMap& row, const QString& sortBy) {
  return sortBy == QLatin1String("revenue") ? amountOf(row.value("revenue")) : double(countOf(row.value("qty")));
}

QString listName(const QVariantMap& row, const char* key) {
  const QVariant v = row.value(QLatin1String(key));
  return read::absent(v) ? QString() : read::text(v);
}

}  // namespace

const QStringList& TopItemsListState::presetModes() {
  static const QStringList kModes{"today", "yesterday", "last7days", "last30days", "thisMonth", "lastMonth"};
  return kModes;
}

QString TopItemsListState::presetLabel(const QString& mode) { return listPresetLabels().value(mode); }

QVariantMap TopItemsListState::calculateDateRange(const QString& mode, const std::optional<DateRange>& range,
                                                  const QDate& today) {
  QDate start = today, end = today;
  if (mode == QLatin1String("yesterday")) {
    start = end = today.addDays(-1);
  } else if (mode == QLatin1String("last7days")) {
    // Today is one of the seven days, hence 6: on the 15th the range runs from the 9th to the
    // 15th.
    start = today.addDays(-6);
  } else if (mode == QLatin1String("last30days")) {
    start = today.addDays(-29);
  } else if (mode == QLatin1String("thisMonth")) {
    start = QDate(today.year(), today.month(), 1);
    // A month on and a day back gives the last day of a month of any length. The end may lie after
    // today.
    end = start.addMonths(1).addDays(-1);
  } else if (mode == QLatin1String("lastMonth")) {
    start = QDate(today.year(), today.month(), 1).addMonths(-1);
    end = start.addMonths(1).addDays(-1);
  } else if (mode != QLatin1String("today")) {
    if (range && range->start.isValid() && range->end.isValid()) {
      start = range->start.date();
      end = range->end.date();
    } else {
      start = today.addDays(-6);
    }
  }
  const QString f = QStringLiteral("yyyy-MM-dd");
  return {{"start", start.toString(f)}, {"end", end.toString(f)}};
}

QString TopItemsListState::formatDateShort(Kind kind, const QString& mode, const std::optional<DateRange>& range) {
  // A preset's label wins even when a range is given too.
  if (listPresetLabels().contains(mode)) return listPresetLabels().value(mode);
  if (!range || !range->start.isValid() || !range->end.isValid())
    return kind == Kind::Toppings ? QStringLiteral("เลือกช่วงเวลา") : kThisPeriodLabel;
  const bool months = range->selectedMonths && !range->selectedMonths->isEmpty();
  // From here on only toppings with a plain day range are left.
  if (kind == Kind::Products || months) return periodLabel(QStringLiteral("custom"), range);
  const QDate s = range->start.date(), e = range->end.date();
  // The year is written in the Buddhist era, 543 ahead: 2024 becomes 2567. Only the end's year is
  // shown.
  return QStringLiteral("%1 %2 - %3 %4 %5")
      .arg(s.day())
      .arg(monthAbbreviation(s.month()))
      .arg(e.day())
      .arg(monthAbbreviation(e.month()))
      .arg(e.year() + 543);
}

TopItemsListState::TopItemsListState(Kind kind, Params params, QObject* parent)
    : DashboardListState(params.totalRevenue, std::move(params.dateRangeText), std::move(params.viewMode),
                         std::move(params.customRange), std::move(params.onDateRangeChanged), QStringLiteral("qty"),
                         parent),
      rows(std::move(params.rows)),
      kind_(kind) {}

const QList<TopItemsListState::RowKeys>& TopItemsListState::keys() const {
  // The count starts at -1, so the first call builds the keys even for an empty list. Rows edited
  // in place can keep both address and size, and the old keys would then be served; replace the
  // list as a whole.
  if (keysOf_ == rows.constData() && keysCount_ == rows.size()) return keys_;
  keys_.clear();
  keys_.reserve(rows.size());
  for (const QVariantMap& r : rows)
    keys_.append({listName(r, "name").toLower(),
                  kind_ == Kind::Toppings ? listName(r, "groupName").toLower() : QString(), countOf(r.value("qty")),
                  amountOf(r.value("revenue"))});
  keysOf_ = rows.constData();
  keysCount_ = rows.size();
  return keys_;
}

QList<int> TopItemsListState::shownPlaces() const {
  const QString q = searchQuery.trimmed().toLower();
  const QList<RowKeys>& k = keys();
  QList<int> out;
  out.reserve(k.size());
  for (int i = 0; i < k.size(); ++i)
    if (q.isEmpty() || k[i].name.contains(q) || (kind_ == Kind::Toppings && k[i].group.contains(q))) out.append(i);
  const bool byRevenue = sortBy == QLatin1String("revenue");
  // Highest first. The sort is stable, so rows with equal figures keep their order from rows.
  std::stable_sort(out.begin(), out.end(), [&k, byRevenue](int a, int b) {
    return byRevenue ? k[a].revenue > k[b].revenue : k[a].qty > k[b].qty;
  });
  return out;
}

QList<QVariantMap> TopItemsListState::getFilteredAndSortedList() const {
  QList<QVariantMap> out;
  for (int i : shownPlaces()) out.append(rows.at(i));
  return out;
}

// Sums all the toppings, not just those the search shows, so the shares stay the same while the
// user types.
double TopItemsListState::revenueBase() const {
  if (kind_ == Kind::Products) return totalRevenue;
  double sum = 0;
  for (const RowKeys& k : keys()) sum += k.revenue;
  return sum;
}

qint64 TopItemsListState::totalQuantity() const {
  qint64 sum = 0;
  for (const RowKeys& k : keys()) sum += k.qty;
  return sum;
}

double TopItemsListState::shareOf(const QVariantMap& row) const {
  const double base = revenueBase();
  // Revenue 250 on a base of 1000 gives 25. A base of zero gives 0 instead of a division by zero.
  return base > 0 ? amountOf(row.value("revenue")) / base * 100.0 : 0.0;
}

double TopItemsListState::barFill(const QVariantMap& row, const QVariantMap& first, const QString& sortBy) {
  const QVariant topValue = sortBy == QLatin1String("revenue") ? first.value("revenue") : first.value("qty");
  const double top = read::absent(topValue) ? 1.0 : listMeasure(first, sortBy);
  if (top <= 0) return 0.04;
  // With 12 on top, 3 fills 0.25 of the bar; with 100 on top, 1 would fill 0.01 and is raised to
  // 0.04 so that it still shows.
  return std::clamp(listMeasure(row, sortBy) / top, 0.04, 1.0);
}

QCoro::Task<> TopItemsListState::fetchDataForDateRange(QString mode, std::optional<DateRange> range) {
  QPointer<TopItemsListState> self(this);
  // Copied before the wait, so that it can be read without touching the object afterwards.
  const Kind kind = kind_;
  auto loading = loadPeriod(mode, range, formatDateShort(kind, mode, range),
                            [mode, range](const QDate& today) { return calculateDateRange(mode, range, today); });
  const PeriodAnswer answer = co_await std::move(loading);
  if (!self || answer.dropped) co_return;
  if (answer.ok) {
    const char* all = kind == Kind::Products ? "allProducts" : "allToppings";
    const char* top = kind == Kind::Products ? "topProducts" : "topToppings";
    const QVariantMap& data = answer.data;
    // The full list is preferred; the top list is used when the answer has no full one.
    self->rows = rowsOf(read::absent(data.value(QLatin1String(all))) ? data.value(QLatin1String(top))
                                                                     : data.value(QLatin1String(all)));
    if (kind == Kind::Products) self->totalRevenue = totalRevenueOf(objectOf(data.value("summary")));
  }
  self->isLoading = false;
  if (!answer.failure.isEmpty()) {
    qCWarning(lcDashboard).noquote() << (kind == Kind::Products ? QStringLiteral("Fetch top products error: ")
                                                                : QStringLiteral("Fetch top toppings error: ")) +
                                            answer.failure;
    emit self->loadFailed(kLoadFailed);
  }
  // The rows are shown before the pictures are looked up; loadFinished() waits for both.
  emit self->changed();
  if (answer.ok && kind == Kind::Products) {
    auto enriching = self->enrichProductImages();
    co_await std::move(enriching);
    if (!self) co_return;
  }
  emit self->loadFinished();
}

QCoro::Task<> TopItemsListState::enrichProductImages() {
  if (kind_ != Kind::Products) co_return;
  QPointer<TopItemsListState> self(this);
  // The pictures go into a copy held by this coroutine, so rows stays whole and can be replaced
  // during the wait.
  QList<QVariantMap> filling = rows;
  const quint64 number = loadNumber;
  auto enriching = DashboardScreenState::enrichProductImages(&filling, QStringLiteral("Enrich product images error: "));
  const int filled = co_await std::move(enriching);
  // Only onto the rows it was given: a newer period's rows are its own.
  if (!self || filled == 0 || number != loadNumber || filling.size() != rows.size()) co_return;
  rows = std::move(filling);
  emit changed();
}

}  // namespace qv::dashboard
