/*
 * Loads stock movements a page at a time and turns them into the days, bills and row texts of the
 * history screen. load() replaces the list and loadMore() appends to it; generation_ ties a
 * running page to the load it started under, so a late page cannot land in a newer list. days()
 * takes each movement's day, type and sale order from the key cache, applies the filter and then
 * groups each day by order. The filter works on the loaded movements alone, without a fetch. The
 * text helpers are static and take what they need as arguments.
 */
#include "ingredients/ingredient_history_state.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "core/iso_date_time.h"
#include "core/value_reader.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/stock_format.h"
#include "ui/theme_tokens.h"

namespace qv::ingredients {

namespace {
// Upper-cased, so the comparisons with the type names hold for any letter case in the data.
QString typeOf(const QVariantMap& m) { return read::text(m.value("movement_type")).toUpper(); }
// Only a sale consumption has an order here: a reversal that carries an order_id still stays a
// single row. This overload takes the type already read, so the key cache does not read it twice.
QString saleOrderOf(const QString& type, const QVariantMap& m) {
  if (type != QLatin1String("SALE_CONSUMPTION")) return {};
  return read::text(m.value("order_id")).trimmed();
}
QString saleOrderOf(const QVariantMap& m) { return saleOrderOf(typeOf(m), m); }
// `t` must be upper case. ADJUST matches by prefix, so ADJUST_IN and ADJUST_OUT pass; WASTE also
// takes SPOILED and DAMAGED; other keys need the exact type.
bool typePasses(const QString& key, const QString& t) {
  if (key == QLatin1String("ALL")) return true;
  if (key == QLatin1String("ADJUST")) return t.startsWith(QLatin1String("ADJUST"));
  if (key == QLatin1String("WASTE"))
    return t == QLatin1String("WASTE") || t == QLatin1String("SPOILED") || t == QLatin1String("DAMAGED");
  return t == key;
}
// One day's movements as bills (a sale order with two movements or more, at
// its first movement's place) and single movements; orderOf(i) is the sale
// order of the i-th movement, empty for none.
template <typename OrderOf>
QList<HistoryRowItem> groupByBill(const QList<QVariantMap>& day, OrderOf orderOf) {
  // Collected in a pass of its own, because the first movement of an order already has to know
  // whether more follow.
  QHash<QString, QList<QVariantMap>> byOrder;
  for (int i = 0; i < day.size(); ++i) {
    const QString o = orderOf(i);
    if (!o.isEmpty()) byOrder[o].append(day[i]);
  }
  QList<HistoryRowItem> out;
  QSet<QString> seen;
  for (int i = 0; i < day.size(); ++i) {
    const QString o = orderOf(i);
    if (o.isEmpty()) {
      out.append({false, {}, {day[i]}});
      continue;
    }
    // The order's later movements are already in the row made at its first one. Orders A, none, A,
    // B give a bill of two, a single and a single.
    if (seen.contains(o)) continue;
    seen.insert(o);
    const QList<QVariantMap>& all = byOrder[o];
    if (all.size() >= 2)
      out.append({true, o, all});
    else
      out.append({false, {}, {day[i]}});
  }
  return out;
}
}  // namespace

IngredientHistoryScreenState::IngredientHistoryScreenState(QObject* parent)
    : QObject(parent), fetch_([](int p) { return IngredientApiService::history(p); }) {}

// Starts over from page 1. Raising generation_ makes the fetches already under way stale. The old
// movements stay until the answer comes, and also after a failure, beside errorMessage.
QCoro::Task<> IngredientHistoryScreenState::load() {
  QPointer<IngredientHistoryScreenState> self(this);
  const int gen = ++generation_;
  isLoading = true;
  errorMessage.reset();
  page = 1;
  hasMore = true;
  emit changed();
  try {
    auto job = fetch_(1);
    QList<QVariantMap> rows = co_await std::move(job);
    // `self` is tested first, since the object may be gone after the wait and generation_ is its
    // member. A stale load leaves isLoading alone: the newer load clears it.
    if (!self || gen != generation_) co_return;
    movements = rows;
    // A short page is the last one. When the total is a multiple of 20 it takes one more, empty
    // page to find the end: 40 movements need pages 1, 2 and 3.
    if (rows.size() < IngredientApiService::kPageSize) hasMore = false;
  } catch (const std::exception& e) {
    if (!self || gen != generation_) co_return;
    errorMessage = failureText(e);
  }
  isLoading = false;
  emit changed();
}

// Reads generation_ without raising it, so a further page never makes a load() stale. `page` moves
// on only with the rows, so a failed page is the one asked for next time.
QCoro::Task<> IngredientHistoryScreenState::loadMore() {
  if (isLoading || isLoadingMore || !hasMore) co_return;
  QPointer<IngredientHistoryScreenState> self(this);
  const int gen = generation_;
  isLoadingMore = true;
  emit changed();
  const int next = page + 1;
  try {
    auto job = fetch_(next);
    QList<QVariantMap> rows = co_await std::move(job);
    if (!self) co_return;
    // A load() begun meanwhile has set `page` back to 1, so these rows are dropped. isLoadingMore
    // is still cleared below, because load() does not touch it and further pages would stay
    // blocked.
    if (gen == generation_) {
      page = next;
      movements.append(rows);
      if (rows.size() < IngredientApiService::kPageSize) hasMore = false;
    }
  } catch (const std::exception&) {
    // A failed further page is asked again at the next scroll to the end.
    if (!self) co_return;
  }
  isLoadingMore = false;
  emit changed();
}

void IngredientHistoryScreenState::setFilter(const QString& key) {
  if (filterKey == key) return;
  filterKey = key;
  emit changed();
}

bool IngredientHistoryScreenState::showsEndLine() const {
  return !isLoadingMore && !hasMore && movements.size() >= IngredientApiService::kPageSize;
}

bool IngredientHistoryScreenState::passes(const QString& key, const QVariantMap& movement) {
  return typePasses(key, typeOf(movement));
}

// None for a value that is not a string or does not parse; such movements fall under kNoDate.
// Local time decides the day: 18:30 UTC is 01:30 of the next day at UTC+7.
std::optional<QDateTime> IngredientHistoryScreenState::timeOf(const QVariantMap& movement) {
  const QVariant v = movement.value("created_at");
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  const QDateTime t = read::isoDateTime(v.toString().trimmed());
  if (!t.isValid()) return std::nullopt;
  return t.toLocalTime();
}

// The text is the heading and also the key by which movements are grouped, so two different days
// must not give the same text. `localNow` must be local time, like `localTime`.
QString IngredientHistoryScreenState::formatDateGroup(const std::optional<QDateTime>& localTime,
                                                      const QDateTime& localNow) {
  if (!localTime) return kNoDate;
  static const QLocale thai(QLocale::Thai, QLocale::Thailand);
  const QDate day = localTime->date();
  // Counts calendar days, not spans of 24 hours: 23:50 seen at 00:10 gives 1, yesterday. A date in
  // the future gives a negative number and takes the long form with the year.
  const qint64 d = day.daysTo(localNow.date());
  // Thai month names from the locale data; the year stays Gregorian.
  const QString shortDate =
      QString::number(day.day()) + QLatin1Char(' ') + thai.monthName(day.month(), QLocale::ShortFormat);
  if (d == 0) return QStringLiteral("วันนี้ (") + shortDate + QLatin1Char(')');
  if (d == 1) return QStringLiteral("เมื่อวาน (") + shortDate + QLatin1Char(')');
  return QString::number(day.day()) + QLatin1Char(' ') + thai.monthName(day.month(), QLocale::LongFormat) +
         QLatin1Char(' ') + QString::number(day.year());
}

QList<HistoryDayGroup> IngredientHistoryScreenState::dayGroups(const QDateTime& localNow) const {
  QList<HistoryDayGroup> groups;
  // Maps a day's name to its position in `groups`; a position stays right when append moves the
  // list. Groups stand in the order of their first movement, and a later movement of the same day
  // joins its group even when other days lie between.
  QHash<QString, int> index;
  for (const QVariantMap& m : movements) {
    if (!passes(filterKey, m)) continue;
    const QString name = formatDateGroup(timeOf(m), localNow);
    auto it = index.find(name);
    if (it == index.end()) {
      it = index.insert(name, int(groups.size()));
      groups.append({name, {}});
    }
    groups[*it].movements.append(m);
  }
  return groups;
}

// The result runs parallel to `movements`: keys[i] belongs to movements[i]. The reference is to
// the cache itself, which the next call may change.
const std::vector<IngredientHistoryScreenState::MovementKeys>& IngredientHistoryScreenState::movementKeys(
    const QDateTime& localNow) const {
  KeyCache& c = keyCache_;
  if (c.today != localNow.date()) {
    // "Today" and "yesterday" moved: every day name is read again.
    c.today = localNow.date();
    c.read.clear();
    c.keys.clear();
  }
  // Finds how many leading movements are still the maps read before. isSharedWith compares the
  // shared data, not the contents, so the test is cheap; the copies in c.read keep that data
  // alive. After a second page, 20 of 40 match and only the new 20 are read.
  qsizetype same = 0;
  const qsizetype n = std::min(c.read.size(), movements.size());
  while (same < n && c.read[same].isSharedWith(movements[same])) ++same;
  // Everything from the first difference on is cut, even if later maps would match, to keep both
  // lists parallel to `movements`.
  c.read.resize(same);
  c.keys.resize(size_t(same));
  for (qsizetype i = same; i < movements.size(); ++i) {
    const QVariantMap& m = movements[i];
    const QString type = typeOf(m);
    c.keys.push_back({formatDateGroup(timeOf(m), localNow), type, saleOrderOf(type, m)});
    c.read.append(m);
  }
  return c.keys;
}

// `orders` runs parallel to the day's movements, so the grouping looks up the cached order. Since
// an order comes only with SALE_CONSUMPTION, the filter takes a bill's movements all together or
// not at all.
QList<HistoryDay> IngredientHistoryScreenState::days(const QDateTime& localNow) const {
  const std::vector<MovementKeys>& keys = movementKeys(localNow);
  struct Day {
    QString name;
    QList<QVariantMap> movements;
    QStringList orders;
  };
  QList<Day> found;
  QHash<QString, int> index;
  for (qsizetype i = 0; i < movements.size(); ++i) {
    const MovementKeys& k = keys[size_t(i)];
    if (!typePasses(filterKey, k.type)) continue;
    auto it = index.find(k.day);
    if (it == index.end()) {
      it = index.insert(k.day, int(found.size()));
      found.append({k.day, {}, {}});
    }
    found[*it].movements.append(movements[i]);
    found[*it].orders.append(k.saleOrder);
  }
  QList<HistoryDay> out;
  out.reserve(found.size());
  // The count is of movements, not rows: a bill of three and one single give 4. An order that
  // spans two days is grouped within each day separately.
  for (const Day& d : found)
    out.append({d.name, int(d.movements.size()), groupByBill(d.movements, [&d](int i) { return d.orders[i]; })});
  return out;
}

// Works straight from the maps, without the cache or the filter; the caller passes the movements
// of one day.
QList<HistoryRowItem> IngredientHistoryScreenState::groupDayMovements(const QList<QVariantMap>& day) {
  return groupByBill(day, [&day](int i) { return saleOrderOf(day[i]); });
}

QString IngredientHistoryScreenState::typeLabel(const QString& type) {
  const QString t = type.toUpper();
  if (t == QLatin1String("RECEIVE")) return QStringLiteral("รับเข้าสต็อก");
  if (t == QLatin1String("SALE_CONSUMPTION")) return QStringLiteral("ตัดจากการขาย");
  if (t == QLatin1String("ADJUST") || t == QLatin1String("ADJUST_IN")) return QStringLiteral("ปรับเพิ่ม");
  if (t == QLatin1String("ADJUST_OUT")) return QStringLiteral("ปรับลด");
  if (t == QLatin1String("WASTE") || t == QLatin1String("SPOILED") || t == QLatin1String("DAMAGED"))
    return QStringLiteral("ของเสีย/ชำรุด");
  if (t == QLatin1String("SALE_REVERSAL") || t == QLatin1String("RETURN")) return QStringLiteral("คืนยอดจากการขาย");
  if (t == QLatin1String("TRANSFER")) return QStringLiteral("โอนย้าย");
  if (t == QLatin1String("INITIAL")) return QStringLiteral("ยอดยกมา");
  // An unknown type is shown as it was given, not upper-cased.
  return type;
}

IngredientHistoryScreenState::Badge IngredientHistoryScreenState::typeBadge(const QString& type) {
  using namespace ui::scale;
  const QString t = type.toUpper();
  if (t == QLatin1String("WASTE") || t == QLatin1String("SPOILED") || t == QLatin1String("DAMAGED"))
    return {QStringLiteral("ของเสีย"), ui::colors::kError, kRed50};
  if (t == QLatin1String("RECEIVE")) return {QStringLiteral("รับเข้า"), ui::colors::kSuccess, kGreen50};
  if (t.startsWith(QLatin1String("ADJUST")) &&
      (t == QLatin1String("ADJUST") || t == QLatin1String("ADJUST_IN") || t == QLatin1String("ADJUST_OUT")))
    return {QStringLiteral("ปรับยอด"), kAmber700, kAmber100};
  if (t == QLatin1String("RETURN") || t == QLatin1String("SALE_REVERSAL"))
    return {QStringLiteral("คืนบิล"), kBlue700, kBlue50};
  // SALE_CONSUMPTION, TRANSFER and INITIAL end here too, although typeLabel has names for them.
  return {};
}

// Empty when nothing readable is left; singleSubtitle then shows the type's label instead.
QString IngredientHistoryScreenState::cleanNote(const QVariant& note) {
  if (read::absent(note)) return {};
  QString t = read::text(note).trimmed();
  if (t.isEmpty()) return {};
  static const QRegularExpression kUuid(
      QStringLiteral("[a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{12}"));
  t.remove(kUuid);
  t = t.trimmed();
  // Must come before the replacements below: once "auto" and "deduct" are Thai, these phrases
  // would no longer be found. The whole note gives way to the fixed text.
  const QString lower = t.toLower();
  if (lower.contains(QLatin1String("deduct from recipe")) || lower.contains(QLatin1String("auto deduct")))
    return kRecipeDeduct;
  t.replace(QStringLiteral("Auto"), QStringLiteral("อัตโนมัติ"), Qt::CaseInsensitive);
  t.replace(QStringLiteral("deduct"), QStringLiteral("ตัดสต็อก"), Qt::CaseInsensitive);
  t.replace(QStringLiteral("recipe"), QStringLiteral("สูตร"), Qt::CaseInsensitive);
  t = t.trimmed();
  // Strips the separators that a removed id leaves at either end: "Recipe 5 - " and an id becomes
  // "สูตร 5".
  static const QRegularExpression kEdges(QStringLiteral("^[\\s·:-]+|[\\s·:-]+$"));
  t.remove(kEdges);
  return t.trimmed();
}

QString IngredientHistoryScreenState::timeText(const QVariantMap& movement) {
  const auto t = timeOf(movement);
  if (!t) return {};
  return t->toString(QStringLiteral("HH:mm")) + QStringLiteral(" น.");
}

QString IngredientHistoryScreenState::shortOrderId(const QString& orderId) {
  return orderId.size() > 6 ? orderId.left(6) : orderId;
}

// An empty map when the movement holds no ingredient map, so callers can look up a key without a
// check.
QVariantMap IngredientHistoryScreenState::ingredientOf(const QVariantMap& movement) {
  const QVariant i = movement.value("ingredients");
  return i.typeId() == QMetaType::QVariantMap ? i.toMap() : QVariantMap();
}

bool IngredientHistoryScreenState::isIncoming(const QVariantMap& movement) {
  return stockNumber(movement.value("quantity_delta")) > 0;
}

// Only an amount above zero gets a plus here; zero gets none, in line with isIncoming.
QString IngredientHistoryScreenState::amountText(const QVariantMap& movement) {
  const double q = stockNumber(movement.value("quantity_delta"));
  return (q > 0 ? QStringLiteral("+") : QString()) + formatStockDecimal(q) + QLatin1Char(' ') +
         read::text(ingredientOf(movement).value("base_unit"));
}

QString IngredientHistoryScreenState::singleSubtitle(const QVariantMap& movement) {
  const QString type = typeOf(movement);
  QString text;
  if (type == QLatin1String("SALE_CONSUMPTION")) {
    const QString order = read::text(movement.value("order_id"));
    text = order.isEmpty() ? kSaleNoBill : QStringLiteral("บิล #") + shortOrderId(order);
  } else {
    text = cleanNote(movement.value("note"));
    // Passes the type as received, because typeLabel hands an unknown one back unchanged.
    if (text.isEmpty()) text = typeLabel(read::text(movement.value("movement_type")));
  }
  const QString time = timeText(movement);
  return time.isEmpty() ? text : time + QStringLiteral(" · ") + text;
}

// The first movement's time stands for the bill. value(0) gives an empty map, not an out-of-range
// access, when the bill has no movements.
QString IngredientHistoryScreenState::billHeaderTail(const HistoryRowItem& bill) {
  return timeText(bill.movements.value(0)) + QStringLiteral(" · ตัด ") + QString::number(bill.movements.size()) +
         QStringLiteral(" วัตถุดิบ");
}

}  // namespace qv::ingredients
