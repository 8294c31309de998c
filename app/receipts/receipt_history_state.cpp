/*
 * Holds the state behind a list of receipts: the chosen period, the filters, the loaded rows and
 * the cancelling of a bill. A change of period or a sync signal leads to loadSessionAndFetch,
 * which runs the sync queue and then has fetchReceiptsData ask the server for a page. Status
 * filter and search work on the loaded rows alone. Loads may overlap; generation_ lets the newest
 * one win. The functions in history take what they need as arguments, so they decide without
 * touching the state object.
 */
#include "receipts/receipt_history_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "core/clock.h"
#include "core/start_detached.h"
#include "core/iso_date_time.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/sqlite_database.h"
#include "data/sync/sync_manager.h"
#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "receipts/receipt_record.h"
#include "receipts/receipts_log.h"
#include "session/storage_service.h"
#include "session/stored_brand.h"

namespace qv::receipts {

namespace history {
namespace {

QDateTime startOfDay(const QDate& d) { return QDateTime(d, QTime(0, 0)); }
// The last millisecond of the day, as the range's end belongs to the period.
QDateTime endOfDay(const QDate& d) { return QDateTime(d, QTime(23, 59, 59, 999)); }

// The Buddhist year is the Gregorian one plus 543: 5 March 2024 reads "5/3/2567", without leading
// zeros.
QString buddhistDate(const QDate& d) {
  return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year() + 543);
}

// Anything but a map gives an empty one, so looking up a name inside a missing or malformed brand
// or cashier finds nothing instead of failing.
QVariantMap mapOf(const QVariant& v) { return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap(); }

}  // namespace

// Turns a view mode into whole local days. An unknown mode, "custom" included, uses the custom
// range and falls back to today when there is none.
HistoryDateRange rangeFor(const QString& viewMode, const std::optional<HistoryDateRange>& custom,
                          const QDateTime& nowLocal) {
  const QDate today = nowLocal.date();
  const QDateTime midnight = startOfDay(today);
  if (viewMode == QLatin1String("today")) return {midnight, endOfDay(today)};
  // Fixed spans of seconds back from today's midnight, not calendar days.
  if (viewMode == QLatin1String("last7days")) return {midnight.addSecs(-518400), endOfDay(today)};
  // 2505600 seconds are 29 days, which makes 30 dates with today; the 518400 above are 6 days, for
  // 7 dates.
  if (viewMode == QLatin1String("last30days")) return {midnight.addSecs(-2505600), endOfDay(today)};
  if (!custom) return {midnight, endOfDay(today)};
  // Converted to local time before the date is taken: 18:00 UTC on 5 March is already 6 March at
  // UTC+7. The time of day is dropped, so both end days count in full.
  return {startOfDay(custom->start.toLocalTime().date()), endOfDay(custom->end.toLocalTime().date())};
}

QString formatDateDisplay(const QString& viewMode, const std::optional<HistoryDateRange>& custom) {
  if (viewMode == QLatin1String("today")) return history::kTodayText;
  if (viewMode == QLatin1String("last7days")) return history::kLast7DaysText;
  if (viewMode == QLatin1String("last30days")) return history::kLast30DaysText;
  if (!custom) return history::kChoosePeriodText;
  // Uses the same local dates as rangeFor, so the text names the days that are really asked for.
  return buddhistDate(custom->start.toLocalTime().date()) + QStringLiteral(" - ") +
         buddhistDate(custom->end.toLocalTime().date());
}

// Pages count from 1; fetchReceiptsData passes 1 for a fresh list and currentPage + 1 for more.
QUrl requestUrl(const QString& apiBase, const HistoryDateRange& range, int page) {
  QUrl url(apiBase + QStringLiteral("/receipts"));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("start_date"), isoUtc(range.start));
  q.addQueryItem(QStringLiteral("end_date"), isoUtc(range.end));
  q.addQueryItem(QStringLiteral("page"), QString::number(page));
  url.setQuery(q);
  return url;
}

// A status filter other than "completed" or "cancelled" lets both kinds through. The search
// ignores case and looks at the table label and the shop name. A row without a label is searched
// as "walk-in", so "walk" finds it.
bool rowShown(const QVariantMap& row, const QString& statusFilter, const QString& searchQuery) {
  const bool cancelled = isCancelledRow(row);
  if (statusFilter == QLatin1String("completed") && cancelled) return false;
  if (statusFilter == QLatin1String("cancelled") && !cancelled) return false;
  if (searchQuery.isEmpty()) return true;
  const QString needle = searchQuery.toLower();
  const QVariant label = row.value(QStringLiteral("table_label"));
  const QString table = (label.isValid() && !label.isNull()) ? read::text(label).toLower() : QStringLiteral("walk-in");
  const QString shop = read::text(mapOf(row.value(QStringLiteral("brand"))).value(QStringLiteral("name"))).toLower();
  return table.contains(needle) || shop.contains(needle);
}

QString rowTitle(const QVariantMap& row) {
  const QVariant label = row.value(QStringLiteral("table_label"));
  const QString text = (label.isValid() && !label.isNull()) ? read::text(label) : QStringLiteral("Walk-in");
  // A stored label such as "WALK-IN" gets the same title as a missing one, not a table title.
  if (text.toLower() == QLatin1String("walk-in")) return history::kWalkInRowTitle;
  return QStringLiteral("โต๊ะ ") + text;
}

QString rowShopName(const QVariantMap& row) {
  const QString name = read::text(mapOf(row.value(QStringLiteral("brand"))).value(QStringLiteral("name")));
  return name.isEmpty() ? history::kDefaultRowShopName : name;
}

QString rowCashier(const QVariantMap& row) {
  const QString name = read::text(mapOf(row.value(QStringLiteral("cashier"))).value(QStringLiteral("full_name")));
  return name.isEmpty() ? QStringLiteral("System") : name;
}

// A cancelled bill shows when it was cancelled, or when it was created if no cancel time is
// stored. Text that cannot be read as a time gives "-".
QString rowTime(const QVariantMap& row) {
  const bool cancelled =
      read::text(row.value(QStringLiteral("status"))) == QLatin1String("cancelled") ||
      read::text(row.value(QStringLiteral("payment_method"))).toUpper() == QLatin1String("CANCELLED");
  QString text;
  if (cancelled) text = read::text(row.value(QStringLiteral("cancelled_at")));
  if (text.isEmpty()) text = read::text(row.value(QStringLiteral("created_at")));
  const QDateTime t = read::isoDateTime(text);
  return t.isValid() ? t.toLocalTime().toString(QStringLiteral("HH:mm")) : QStringLiteral("-");
}

double rowAmount(const QVariantMap& row) { return read::numberOr(row.value(QStringLiteral("total_amount")), 0.0); }

Badge rowBadge(const QVariantMap& row) {
  // Comes before the payment method, so a cancelled PromptPay bill shows as cancelled.
  if (isCancelledRow(row)) return {QStringLiteral("ยกเลิกบิล"), QStringLiteral("cancelled")};
  const QVariant m = row.value(QStringLiteral("payment_method"));
  // A missing method counts as cash. An unknown one such as "transfer" ends up as "TRANSFER" with
  // the kind "other".
  const QString method = (m.isValid() && !m.isNull()) ? read::text(m).toLower() : QStringLiteral("cash");
  if (method == QLatin1String("promptpay")) return {QStringLiteral("พร้อมเพย์"), QStringLiteral("promptpay")};
  if (method == QLatin1String("cash")) return {QStringLiteral("เงินสด"), QStringLiteral("cash")};
  if (method == QLatin1String("credit")) return {QStringLiteral("บัตร"), QStringLiteral("credit")};
  return {method.toUpper(), QStringLiteral("other")};
}

// Gives the date picker its limits and first selection; without a custom range the selection runs
// from the start of 2020 to now.
PickerBounds pickerBounds(const std::optional<HistoryDateRange>& custom, const QDateTime& nowLocal) {
  PickerBounds b;
  b.first = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
  b.last = nowLocal;
  b.initial = custom ? *custom : HistoryDateRange{b.first, nowLocal};
  // A range chosen through today may end at 23:59, later than now, so its end is pulled back to
  // stay inside the picker's limits.
  if (b.initial.end < b.first || b.initial.end > nowLocal) b.initial.end = nowLocal;
  if (b.initial.start < b.first) b.initial.start = b.first;
  return b;
}

// Sorts the server's reply to a cancellation; the order of the tests matters. No answer, 5xx, 408
// and 429 may pass with time, so they are sorted out before the body is read. Next comes a clear
// success, then signs that the bill was cancelled before, and what is left is a refusal. A 200
// without success true is therefore no success: it is AlreadyCancelled or Refused, depending on
// its text.
CancelAnswer cancelAnswerOf(std::optional<int> status, const QByteArray& body) {
  if (!status || *status >= 500 || *status == 408 || *status == 429) return CancelAnswer::TryLater;
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  // A body that is not a JSON object reads as an empty one, finds no mark below and ends as
  // Refused.
  const QJsonObject answer = doc.isObject() ? doc.object() : QJsonObject();
  if ((*status == 200 || *status == 201) && answer.value(QStringLiteral("success")) == QJsonValue(true))
    return CancelAnswer::Accepted;
  // The server's code and message, whichever it names it in.
  QString said = api::answerErrorMessage(answer) + QLatin1Char(' ') + api::answerErrorCode(answer);
  said += QLatin1Char(' ') + answer.value(QStringLiteral("message")).toString();
  // The marks are lower case, so a 409 carrying "ALREADY_CANCELLED" matches the first of them.
  said = said.toLower();
  for (const char* mark : {"already_cancelled", "already cancelled", "already_canceled", "already canceled"})
    if (said.contains(QLatin1String(mark))) return CancelAnswer::AlreadyCancelled;
  for (const QString& mark : {QStringLiteral("ยกเลิกไปแล้ว"), QStringLiteral("ถูกยกเลิกแล้ว")})
    if (said.contains(mark)) return CancelAnswer::AlreadyCancelled;
  return CancelAnswer::Refused;
}

QString cancelRefusalText(int status) {
  if (status == 404) return QStringLiteral("ไม่พบบิลนี้ในระบบ");
  if (status == 401 || status == 403) return QStringLiteral("ไม่มีสิทธิ์ยกเลิกบิลนี้");
  return QStringLiteral("ระบบไม่รับการยกเลิกบิลนี้ (รหัส %1)").arg(status);
}

}  // namespace history

namespace {

// Empty until setSyncRunner fills it; runQueue then uses it in place of the sync manager.
ReceiptHistoryState::SyncRunner& syncRunnerSlot() {
  static ReceiptHistoryState::SyncRunner runner;
  return runner;
}

QCoro::Task<> runQueue() {
  if (const ReceiptHistoryState::SyncRunner& r = syncRunnerSlot()) {
    auto run = r();
    co_await std::move(run);
    co_return;
  }
  // Lives in this coroutine's frame, so it outlasts the worker awaited below.
  SyncManager manager(DatabaseHelper::instance());
  auto run = manager.runSyncWorker();
  co_await std::move(run);
}

// A failure of the queue's run never stops what follows it.
QCoro::Task<> runQueueQuietly() {
  // Both a load and a cancellation go on after a failed run; the failure is left in the log.
  try {
    auto run = runQueue();
    co_await std::move(run);
  } catch (const std::exception& e) {
    qCWarning(lcReceipts).noquote() << "[ReceiptHistory] sync before load: " + QString::fromUtf8(e.what());
  }
}

// The local rows of the cancelled orders, in one transaction: the orders and
// their lines marked, the payments removed. One placeholder per id.
QCoro::Task<> writeLocalCancel(QStringList ids, QVariant userId, QString at, QString reason) {
  auto db = co_await DatabaseHelper::instance().database();
  QStringList marks;
  // Three ids give "?,?,?". The list must not be empty, which cancelCompletedReceipt checks before
  // calling.
  for (qsizetype i = 0; i < ids.size(); ++i) marks << QStringLiteral("?");
  const QString in = marks.join(QLatin1Char(','));
  QVariantList idArgs;
  for (const QString& id : ids) idArgs << id;
  // Captures by value, so the job has its own copies of the ids and texts whenever it runs.
  auto job = db->transaction([=](db::Connection& c) {
    // The arguments follow the order of the placeholders: at is bound twice, for cancelled_at and
    // updated_at, and the ids come last. The statement for order_items sets no updated_at, so it
    // binds at once.
    c.execute(QStringLiteral("UPDATE orders SET status = 'cancelled', cancelled_by = ?, cancelled_at = ?, "
                             "cancel_reason = ?, updated_at = ? WHERE id IN (%1)")
                  .arg(in),
              QVariantList{userId, at, reason, at} + idArgs);
    c.execute(QStringLiteral("UPDATE order_items SET status = 'cancelled', cancelled_by = ?, cancelled_at = ?, "
                             "cancel_reason = ? WHERE order_id IN (%1)")
                  .arg(in),
              QVariantList{userId, at, reason} + idArgs);
    c.execute(QStringLiteral("DELETE FROM pai_orders WHERE order_id IN (%1)").arg(in), idArgs);
  });
  co_await std::move(job);
}

}  // namespace

ReceiptHistoryState::ReceiptHistoryState(Params params, QObject* parent) : QObject(parent) {
  // An absent or empty parameter leaves the member's default in place.
  if (params.statusFilter && !params.statusFilter->isEmpty()) statusFilter = *params.statusFilter;
  if (params.viewMode && !params.viewMode->isEmpty()) viewMode = *params.viewMode;
  customDateRange = params.customDateRange;
  // Created here so that onSyncSuccess can rely on it; as a child of this object it is deleted
  // with it.
  syncReloadTimer_ = new Timer(this);
  syncReloadTimer_->setSingleShot(true);
  connect(syncReloadTimer_, &Timer::timeout, this, [this] {
    qCDebug(lcReceipts).noquote() << QStringLiteral("🔄 [ReceiptHistory] ได้รับสัญญาณ Sync สำเร็จ -> รีโหลดรายการใบเสร็จทันที!");
    startDetached(loadSessionAndFetch(false));
  });
}

// Cuts the listener before the members go; QObject's own destructor would do so later. Loads still
// waiting notice the end through their QPointer.
ReceiptHistoryState::~ReceiptHistoryState() { disconnect(syncListener_); }

// Applies to every instance, as the slot is static. An empty runner brings the real sync worker
// back.
void ReceiptHistoryState::setSyncRunner(SyncRunner runner) { syncRunnerSlot() = std::move(runner); }

// Meant to be called once: another call would connect a second listener and overwrite the handle
// that the destructor disconnects.
void ReceiptHistoryState::initState() {
  // Runs on its own, so the load does not wait for the count. The lambda captures nothing because
  // its closure is gone while the coroutine may still be suspended.
  startDetached([]() -> QCoro::Task<> {
    auto count = SyncManager::updatePendingCount();
    co_await std::move(count);
  }());
  startDetached(loadSessionAndFetch(false));
  syncListener_ =
      connect(&SyncManager::syncSuccessEventNotifier(), &SyncNotifier::changed, this, [this] { onSyncSuccess(); });
}

void ReceiptHistoryState::onSyncSuccess() {
  // Starting over on each signal turns a burst into one reload, kSyncReloadDelayMs after the last
  // signal.
  syncReloadTimer_->stop();
  syncReloadTimer_->start(kSyncReloadDelayMs);
}

// Worked out from the clock on each call, so "today" moves on after midnight.
HistoryDateRange ReceiptHistoryState::dateRange() const {
  return history::rangeFor(viewMode, customDateRange, nowUtc().toLocalTime());
}

QVariantMap ReceiptHistoryState::getDateRange() const {
  const HistoryDateRange r = dateRange();
  return {{"start", isoUtc(r.start)}, {"end", isoUtc(r.end)}};
}

QString ReceiptHistoryState::formatDateDisplay() const { return history::formatDateDisplay(viewMode, customDateRange); }

// Looks at loaded rows alone; a match on a later page appears once that page has been loaded. The
// server's order is kept.
QList<QVariantMap> ReceiptHistoryState::shownRows() const {
  QList<QVariantMap> out;
  for (const QVariantMap& r : receipts)
    if (history::rowShown(r, statusFilter, searchQuery)) out << r;
  return out;
}

// Tells the view first, then loads. customDateRange is kept, so a return to "custom" finds the old
// range. A load still under way is overtaken through generation_.
void ReceiptHistoryState::setViewMode(const QString& mode) {
  viewMode = mode;
  emit changed();
  startDetached(loadSessionAndFetch(false));
}

void ReceiptHistoryState::setCustomRange(const HistoryDateRange& range) {
  // rangeFor has no case of its own for this value; it reaches the custom range after the named
  // modes fail to match.
  viewMode = QStringLiteral("custom");
  customDateRange = range;
  emit changed();
  startDetached(loadSessionAndFetch(false));
}

void ReceiptHistoryState::setStatusFilter(const QString& filter) {
  statusFilter = filter;
  // No reload is needed, since shownRows applies the filter to rows already here.
  emit changed();
}

void ReceiptHistoryState::setSearchQuery(const QString& query) {
  searchQuery = query;
  emit changed();
}

// Ends a load with an error. The rows stay, so a failed "load more" does not empty the list. An
// empty message becomes "error", so errorMessage always shows that something failed. Like a good
// load, it emits loadFinished.
void ReceiptHistoryState::fail(const QString& message) {
  errorMessage = message.isEmpty() ? QStringLiteral("error") : message;
  isLoading = false;
  isLoadingMore = false;
  emit changed();
  emit loadFinished();
}

// Loads the first page, or the next one when isLoadMore is true. The object may be destroyed
// during any wait, so self is tested after each one before a member is touched.
QCoro::Task<> ReceiptHistoryState::loadSessionAndFetch(bool isLoadMore) {
  QPointer<ReceiptHistoryState> self(this);
  // Makes earlier loads stale: if load 4 is waiting when load 5 starts, the answer to 4 no longer
  // matches generation_ and is dropped. A stale load leaves the loading flags alone; the newest
  // one clears both.
  const quint64 generation = ++generation_;
  // The period the load was started for, whatever is chosen meanwhile.
  const HistoryDateRange range = dateRange();
  if (isLoadMore) {
    isLoadingMore = true;
  } else {
    isLoading = true;
    errorMessage.clear();
    currentPage = 1;
  }
  emit changed();
  try {
    auto reading = StorageService::getToken();
    std::optional<QString> token = co_await std::move(reading);
    if (!self) co_return;
    authToken = token;
    if (!token || token->isEmpty()) {
      if (generation == generation_) fail(QStringLiteral("no session"));
      co_return;
    }
    // A fresh load runs the queue first, so the list fetched afterwards can already hold what the
    // queue sent. Further pages skip this.
    if (!isLoadMore) {
      auto flushing = runQueueQuietly();
      co_await std::move(flushing);
      if (!self) co_return;
    }
    auto fetching = fetchReceiptsData(isLoadMore, generation, range);
    co_await std::move(fetching);
  } catch (const std::exception& e) {
    if (!self) co_return;
    qCWarning(lcReceipts).noquote() << "[ReceiptHistory] load failed: " + QString::fromUtf8(e.what());
    if (generation == generation_) fail(exceptionText(e));
  }
}

QCoro::Task<> ReceiptHistoryState::fetchReceiptsData(bool isLoadMore, quint64 generation, HistoryDateRange range) {
  QPointer<ReceiptHistoryState> self(this);
  // With currentPage 2 this asks for page 3. currentPage moves on after a good answer, so a failed
  // attempt asks for the same page again.
  const int page = isLoadMore ? currentPage + 1 : 1;
  const QUrl url = history::requestUrl(ApiService::baseUrl(), range, page);
  auto brandReading = StorageService::getBrandId();
  const QString brand = (co_await std::move(brandReading)).trimmed();
  if (!self) co_return;
  // Kept for recordOf, which builds a receipt's record with the brand of the latest load.
  currentBrandId = brand;
  auto sending = net::send({.url = url.toString(QUrl::FullyEncoded),
                            .store = brand,
                            .token = authToken,
                            .timeoutMs = kRequestTimeoutMs,
                            .owner = QPointer<QObject>(this)});
  const ApiResponse response = co_await std::move(sending);
  if (!self) co_return;
  // Only the newest of overlapping loads is applied.
  if (generation != generation_) co_return;
  const QJsonDocument doc = QJsonDocument::fromJson(response.rawBody);
  const QJsonObject body = doc.object();
  const QJsonValue data = body.value(QStringLiteral("data"));
  // Needs status 200, a JSON object and success as a true boolean; the text "true" does not count.
  // A missing data field passes as an empty list, while null or another type fails.
  if (response.statusCode != 200 || !doc.isObject() || body.value(QStringLiteral("success")) != QJsonValue(true) ||
      !(data.isUndefined() || data.isArray())) {
    qCWarning(lcReceipts).noquote() << QStringLiteral("[ReceiptHistory] answer %1").arg(response.statusCode);
    fail(api::answerErrorMessage(body));
    co_return;
  }
  QList<QVariantMap> rows;
  for (const QJsonValue& v : data.toArray())
    if (v.isObject()) rows << v.toObject().toVariantMap();
  if (isLoadMore)
    receipts += rows;
  else
    receipts = rows;
  currentPage = page;
  // A missing or non-boolean value reads as false, so no further page is offered.
  hasMore = body.value(QStringLiteral("hasMore")).toBool(false);
  isLoading = false;
  isLoadingMore = false;
  emit changed();
  emit loadFinished();
}

QVariantMap ReceiptHistoryState::recordOf(const QVariantMap& row) const {
  return receiptRecordFromRow(row, currentBrandId, nowUtc().toLocalTime());
}

// Cancels a bill on the server first, then in the local database, and queues the request if the
// server could not take it now. It carries on if this object is destroyed meanwhile: the remaining
// steps do not need it, and self guards the error text and the reload.
QCoro::Task<CancelOutcome> ReceiptHistoryState::cancelCompletedReceipt(QVariantMap record, QString reason) {
  QPointer<ReceiptHistoryState> self(this);
  lastCancelError_.clear();
  try {
    auto reading = brandIdOr(read::text(record.value(QStringLiteral("brand_id"))));
    const QString brand = co_await std::move(reading);
    auto userReading = StorageService::getUserId();
    const std::optional<QString> userId = co_await std::move(userReading);
    // One moment for the server's instruction and the local rows, so both carry the same cancel
    // time.
    const QDateTime at = nowUtc();
    const QStringList ids = cancelOrderIds(record);
    const std::optional<QString> paymentId = cancelPaymentId(record);
    // A payment id alone is enough to ask the server; the local update is then skipped because
    // there are no order ids.
    if (ids.isEmpty() && (!paymentId || paymentId->isEmpty())) co_return CancelOutcome::NothingToCancel;

    // Gives a bill still waiting in the queue the chance to reach the server before its
    // cancellation does.
    auto flushing = runQueueQuietly();
    co_await std::move(flushing);

    const QJsonObject instruction = cancelInstruction({ids, paymentId, brand, userId, at, reason});
    const QVariantMap payload = instruction.toVariantMap();
    // Stays empty when the post throws; cancelAnswerOf takes that as TryLater, so a lost
    // connection leads to the queue and not to an error.
    std::optional<int> status;
    QByteArray body;
    try {
      auto posting = ApiService::postAuth(ApiService::syncOffline(), payload, kRequestTimeoutMs);
      const ApiResponse r = co_await std::move(posting);
      status = r.statusCode;
      body = r.rawBody;
    } catch (const std::exception& e) {
      qCWarning(lcReceipts).noquote() << "[ReceiptHistory] Direct cancel_order network notice: " +
                                             QString::fromUtf8(e.what());
    }
    const history::CancelAnswer answer = history::cancelAnswerOf(status, body);
    if (answer == history::CancelAnswer::Refused) {
      // The bill stays as it is, here and on the server.
      qCWarning(lcReceipts).noquote() << "[ReceiptHistory] cancel refused: HTTP" << *status
                                      << QString::fromUtf8(body.left(300));
      // status holds a value here, because cancelAnswerOf returns Refused only for a status that
      // arrived.
      if (self) lastCancelError_ = history::cancelRefusalText(*status);
      co_return CancelOutcome::Refused;
    }
    // Reached for the three answers other than Refused. A failed local write is logged and does
    // not undo what the server accepted.
    if (!ids.isEmpty()) {
      try {
        auto writing = writeLocalCancel(ids, userId ? QVariant(*userId) : QVariant(), isoUtc(at), reason);
        co_await std::move(writing);
      } catch (const std::exception& e) {
        qCWarning(lcReceipts).noquote() << "[ReceiptHistory] Local SQLite cancel update notice: " +
                                               QString::fromUtf8(e.what());
      }
    }
    // The payload is the one already posted, with the original time and reason. Accepted and
    // already cancelled bills are not queued, as the server has them.
    if (answer == history::CancelAnswer::TryLater) {
      auto queueing = SyncManager::addToQueue(QStringLiteral("PAYMENT"), payload);
      co_await std::move(queueing);
    }
    // Wakes the listeners of sync success, this object's delayed reload among them.
    SyncManager::notifySyncSuccess();
    if (self) {
      // Awaited, so by the time the caller gets the outcome this reload has ended or been
      // overtaken.
      auto reloading = loadSessionAndFetch(false);
      co_await std::move(reloading);
    }
    if (answer == history::CancelAnswer::Accepted) co_return CancelOutcome::Sent;
    if (answer == history::CancelAnswer::AlreadyCancelled) co_return CancelOutcome::AlreadyCancelled;
    co_return CancelOutcome::Queued;
  } catch (const std::exception& e) {
    // Catches what the inner handlers do not, such as a failure to read the brand or to add to the
    // queue.
    if (self) lastCancelError_ = exceptionText(e);
    co_return CancelOutcome::Failed;
  }
}

}  // namespace qv::receipts
