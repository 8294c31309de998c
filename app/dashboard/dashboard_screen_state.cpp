/*
 * Loads the sales report and two inventory reports for the chosen period, checks them and puts
 * them into the members the dashboard is drawn from. Every change of period, sync success and
 * closing of the sync dialog leads to fetchDashboardData, which hands a good report to applyReport
 * and a failure to fail. Fetches may overlap, so each one carries a generation number and gives
 * way to a newer one. The period asked for (dateMode, customRange) is kept apart from the period
 * of the figures on screen (shownMode, shownRange). A second path, checkOfflineData, counts the
 * payments still queued on the device and may open the sync dialog.
 */
#include "dashboard/dashboard_screen_state.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "dashboard/dashboard_log.h"
#include "data/catalogue_reads.h"
#include "data/database_helper.h"
#include "data/sqlite_database.h"
#include "data/sync/sync_manager.h"
#include "net/api_answer.h"
#include "net/store_request.h"
#include "session/storage_service.h"
#include "settings/brand_settings_store.h"

namespace qv::dashboard {

namespace {

// A failure with the text the dashboard shows after its prefix.
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QVariantMap decodeObject(const QByteArray& body, bool* isObject) {
  // Both a parse failure and an empty object {} give an empty map; only the flag tells them apart,
  // so callers test it before they read the body.
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
  *isObject = err.error == QJsonParseError::NoError && doc.isObject();
  return *isObject ? doc.object().toVariantMap() : QVariantMap();
}

// A usable inventory report: status 200, a JSON object, success exactly true.
QVariantMap inventoryReport(const ApiResponse& r) {
  // Every kind of refusal ends as an empty map. Later steps rely on that:
  // completeFromStockOverview takes it as a reason to ask for the stock overview, and applyReport
  // keeps the last inventory figures.
  if (r.statusCode != 200) return {};
  bool isObject = false;
  const QVariantMap body = decodeObject(r.rawBody, &isObject);
  if (!isObject || !read::isTrue(body.value("success"))) return {};
  return body;
}

// A part of the report of the wrong form stops the application of it.
QVariantMap objectPart(const QVariantMap& data, const char* key) {
  const QVariant v = data.value(QLatin1String(key));
  if (read::absent(v)) return {};
  // The throw ends up in the catch of fetchDashboardData, so "Invalid summary" becomes the text
  // shown after the failure prefix, and the figures already on screen stay.
  if (v.typeId() != QMetaType::QVariantMap) throw ReportError(QStringLiteral("Invalid %1").arg(key).toStdString());
  return v.toMap();
}
QList<QVariantMap> listPart(const QVariantMap& data, const char* key) {
  const QVariant v = data.value(QLatin1String(key));
  if (read::absent(v)) return {};
  if (v.typeId() != QMetaType::QVariantList) throw ReportError(QStringLiteral("Invalid %1").arg(key).toStdString());
  // Only the part as a whole is checked for its form. An element that is not an object is dropped
  // by rowsOf and does not refuse the report.
  return rowsOf(v);
}

// A missing value or the text "0" is not a zero here; only a real number counts. A report that
// lacks its totals is therefore not taken for an empty stock.
bool isZeroNumber(const QVariant& v) {
  return (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) &&
         v.toDouble() == 0.0;
}

}  // namespace

// Joins with exactly one slash, however many either side brings: base "host/api//" and path
// "/dashboard" give "host/api/dashboard". An empty query is not set at all.
QUrl apiUrl(const QString& base, const QString& path, const QUrlQuery& query) {
  QString b = base;
  while (b.endsWith(QLatin1Char('/'))) b.chop(1);
  QString p = path;
  while (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
  QUrl url(b + QLatin1Char('/') + p);
  if (!query.isEmpty()) url.setQuery(query);
  return url;
}

// The arguments are taken by value because they must live in the coroutine's own frame while the
// request is under way; a reference could outlive what the caller passed.
QCoro::Task<ApiResponse> ReportRequest::get(QUrl url, std::optional<QString> token, QString brandId,
                                            QPointer<QObject> owner) {
  auto sending = net::send({.url = url.toString(QUrl::FullyEncoded),
                            .store = brandId,
                            .token = token,
                            .timeoutMs = kTimeoutMs,
                            .owner = owner});
  co_return co_await std::move(sending);
}

QCoro::Task<ApiResponse> ReportRequest::dashboard(QString start, QString end, QPointer<QObject> owner) {
  auto tokenReading = StorageService::getToken();
  const std::optional<QString> token = co_await std::move(tokenReading);
  auto brandReading = StorageService::getBrandId();
  const QString brand = (co_await std::move(brandReading)).trimmed();
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("start_date"), start);
  q.addQueryItem(QStringLiteral("end_date"), end);
  auto asking = get(apiUrl(ApiService::baseUrl(), QStringLiteral("/dashboard"), q), token, brand, owner);
  co_return co_await std::move(asking);
}

QCoro::Task<QDate> ReportRequest::sessionStoreToday() {
  auto brandReading = StorageService::getBrandId();
  const QString brand = (co_await std::move(brandReading)).trimmed();
  co_return storeToday(brand);
}

QTimeZone storeTimeZone(const QString& brandId) {
  if (!brandId.isEmpty()) {
    const QByteArray name = read::text(BrandSettingsStore::cachedConfig(brandId).value("timezone")).trimmed().toUtf8();
    // The name is checked first because an unknown id would build an invalid zone. A blank store,
    // a store without a cached time zone and an unknown name all fall back to the device's zone.
    if (!name.isEmpty() && QTimeZone::isTimeZoneIdAvailable(name)) return QTimeZone(name);
  }
  return QTimeZone::systemTimeZone();
}

// The day is taken after the change of zone: 18:30 UTC on 1 March is already 2 March for a store
// at UTC+7, and "today" must be the store's day.
QDate storeToday(const QString& brandId) { return nowUtc().toTimeZone(storeTimeZone(brandId)).date(); }

DashboardScreenState::DashboardScreenState(QObject* parent) : QObject(parent), syncDebounceTimer(new Timer(this)) {
  syncDebounceTimer->setSingleShot(true);
  connect(syncDebounceTimer, &Timer::timeout, this, [this] {
    qCInfo(lcDashboard).noquote() << kSyncReloadLine;
    startDetached(checkOfflineData());
    startDetached(fetchDashboardData());
  });
}

DashboardScreenState::~DashboardScreenState() {
  // Ends both sources of new reloads. Coroutines still waiting are not cancelled here;
  // fetchDashboardData and checkOfflineData find their QPointer null when they resume and leave
  // the members alone.
  disconnect(syncListener_);
  syncDebounceTimer->stop();
}

void DashboardScreenState::initState() {
  startDetached(fetchDashboardData());
  startDetached(checkOfflineData());
  // The connection is kept for the destructor. The signal's number is ignored, so each emission
  // leads to a reload. Meant to run once per object: a second call would connect a second time and
  // lose the first handle.
  syncListener_ =
      connect(&SyncManager::syncSuccessEventNotifier(), &SyncNotifier::changed, this, [this](int) { onSyncSuccess(); });
}

void DashboardScreenState::fail(quint64 generation, const QString& text) {
  // A fetch that has been overtaken must not clear the loading state or show its error over the
  // newer one.
  if (generation != requestGeneration) return;
  errorMessage = kLoadFailedPrefix + text;
  // With figures on screen, the chosen period goes back to theirs, so that label and figures
  // agree. If "today" is shown and "last180days" fails, dateMode is "today" again, and
  // selectPeriod will accept another try at "last180days". Before the first report there is
  // nothing to go back to and the choice stays.
  if (!summary.isEmpty()) {
    dateMode = shownMode;
    customRange = shownRange;
  }
  isLoading = false;
  emit changed();
  emit fetchFinished();
}

QCoro::Task<> DashboardScreenState::fetchDashboardData() {
  QPointer<DashboardScreenState> self(this);
  // Taking a number makes every earlier fetch stale. If fetch 4 is waiting when fetch 5 starts, 4
  // finds the numbers unequal when it resumes and ends without applying its report, showing an
  // error or emitting fetchFinished.
  const quint64 generation = ++requestGeneration;
  isLoading = true;
  errorMessage.clear();
  emit changed();
  // Copies, since the user may choose another period during the waits below. Dates, chart filter
  // and shownMode must all come from the same choice.
  const QString mode = dateMode;
  const std::optional<DateRange> range = customRange;
  try {
    auto tokenReading = StorageService::getToken();
    const std::optional<QString> token = co_await std::move(tokenReading);
    if (!self) co_return;
    auto brandReading = StorageService::getBrandId();
    const QString brand = (co_await std::move(brandReading)).trimmed();
    if (!self) co_return;
    const QDate today = storeToday(brand);
    // The length check below counts both end days: 1 to 31 March is 30 by daysTo, plus 1 makes 31.
    const PeriodDates days = periodDates(mode, range, today);
    // The server refuses a longer period; asking would only fail.
    if (days.start.daysTo(days.end) + 1 > kMaxReportDays) {
      fail(generation, kPeriodTooLong);
      co_return;
    }
    const QVariantMap dates = dateRangeTexts(mode, range, today);
    const QString start = dates.value("start").toString(), end = dates.value("end").toString();

    const QString base = ApiService::baseUrl();
    QUrlQuery salesQuery;
    salesQuery.addQueryItem(QStringLiteral("start_date"), start);
    salesQuery.addQueryItem(QStringLiteral("end_date"), end);
    const auto inventoryQuery = [&](const char* type) {
      QUrlQuery q;
      q.addQueryItem(QStringLiteral("type"), QLatin1String(type));
      q.addQueryItem(QStringLiteral("view_mode"), mode);
      q.addQueryItem(QStringLiteral("start_date"), start);
      q.addQueryItem(QStringLiteral("end_date"), end);
      return q;
    };
    // The three requests are under way together; an inventory request that
    // gets no answer counts as a refused one.
    const QPointer<QObject> owner(this);
    auto sales = ReportRequest::get(apiUrl(base, QStringLiteral("/dashboard"), salesQuery), token, brand, owner);
    // Has no captures and takes its arguments by value, so they are copied into its coroutine
    // frame and stay valid over the wait. The made-up 500 answer is turned into an empty report by
    // inventoryReport, so a lost inventory request does not fail the sales report.
    const auto inventory = [](QUrl url, std::optional<QString> t, QString b,
                              QPointer<QObject> o) -> QCoro::Task<ApiResponse> {
      try {
        auto sending = ReportRequest::get(url, t, b, o);
        co_return co_await std::move(sending);
      } catch (const std::exception&) {
        // The inventory sections keep their last figures.
        co_return ApiResponse{500, QStringLiteral("{\"success\":false}"), QByteArrayLiteral("{\"success\":false}"), {}};
      }
    };
    auto products = inventory(apiUrl(base, QStringLiteral("/inventory/dashboard"), inventoryQuery("products")), token,
                              brand, owner);
    auto ingredients = inventory(apiUrl(base, QStringLiteral("/inventory/dashboard"), inventoryQuery("ingredients")),
                                 token, brand, owner);
    // A sales failure is held back until both inventory tasks have been awaited and the object is
    // known to be alive, and only then thrown on to the catch below. Letting it out at once would
    // leave this block with the other two still running.
    std::exception_ptr salesError;
    ApiResponse salesReply;
    try {
      salesReply = co_await std::move(sales);
    } catch (...) {
      salesError = std::current_exception();
    }
    const ApiResponse productsReply = co_await std::move(products);
    const ApiResponse ingredientsReply = co_await std::move(ingredients);
    if (!self) co_return;
    if (salesError) std::rethrow_exception(salesError);

    if (salesReply.statusCode != 200)
      throw ReportError(QStringLiteral("Exception: API Error: %1").arg(salesReply.statusCode).toStdString());
    bool isObject = false;
    const QVariantMap body = decodeObject(salesReply.rawBody, &isObject);
    if (!isObject) throw ReportError("FormatException: the report is not a JSON object");
    if (!read::isTrue(body.value("success"))) {
      const std::optional<QString> said = api::answerErrorIfAny(body);
      throw ReportError((said ? QStringLiteral("Exception: ") + *said : QStringLiteral("Exception")).toStdString());
    }
    if (generation != requestGeneration) co_return;  // a newer fetch owns the screen now
    if (body.value("data").typeId() != QMetaType::QVariantMap) throw ReportError("Exception: the report has no data");
    const QVariantMap data = body.value("data").toMap();

    QVariantMap productReport = inventoryReport(productsReply);
    auto completing = completeFromStockOverview(productReport, token, brand);
    productReport = co_await std::move(completing);
    if (!self) co_return;
    const QVariantMap ingredientReport = inventoryReport(ingredientsReply);
    // Completing the products report may have waited for one more request, so the number is
    // compared again. Between this check and the end of applyReport nothing is awaited, so the
    // members change in one go.
    if (generation != requestGeneration) co_return;
    applyReport(data, productReport, ingredientReport, mode, range);

    // Pictures of the new best sellers and of the full list, for this
    // fetch's rows only (one lookup for both).
    const qsizetype best = topProducts.size();
    // Works on a joined copy, split again at `best`: with 5 best sellers and 40 products, rows 0
    // to 4 go back to the first list and 5 to 44 to the second. The copy lives in this coroutine's
    // frame, so the pointer handed over stays valid during the wait.
    QList<QVariantMap> rows = topProducts + allProducts;
    auto enriching = enrichProductImages(&rows);
    const int filled = co_await std::move(enriching);
    if (!self || generation != requestGeneration || filled == 0) co_return;
    topProducts = rows.mid(0, best);
    allProducts = rows.mid(best);
    emit changed();
  } catch (const std::exception& e) {
    // A null pointer means the object is gone and neither the log line nor fail is wanted; this
    // must come before any use of a member.
    if (!self) co_return;
    qCWarning(lcDashboard).noquote() << QStringLiteral("[Dashboard] fetch failed: ") + exceptionText(e);
    fail(generation, exceptionText(e));
  }
}

void DashboardScreenState::applyReport(const QVariantMap& data, const QVariantMap& productReport,
                                       const QVariantMap& ingredientReport, const QString& mode,
                                       const std::optional<DateRange>& range) {
  const QVariant chartValue = data.value("chartData");
  if (!read::absent(chartValue) && chartValue.typeId() != QMetaType::QVariantList)
    throw ReportError("Exception: chartData is not a list");
  const QList<QVariantMap> days = filterChartRows(rowsOf(chartValue), mode, range);
  // Every part is checked before any is applied: one rebuild, in order.
  const QVariantMap newSummary = objectPart(data, "summary");
  const QList<QVariantMap> lists[] = {listPart(data, "topProducts"), listPart(data, "topToppings"),
                                      listPart(data, "hourlySales"), listPart(data, "paymentStats"),
                                      listPart(data, "tableStats"),  listPart(data, "cashierStats")};
  // A report without the full list gets the best sellers in its place. A full list that is there
  // but empty stays empty.
  const auto fullList = [&](const char* key, const QList<QVariantMap>& best) {
    return read::absent(data.value(QLatin1String(key))) ? best : listPart(data, key);
  };
  QList<QVariantMap> everyProduct = fullList("allProducts", lists[0]);
  QList<QVariantMap> everyTopping = fullList("allToppings", lists[1]);
  QVariantMap cancellation = objectPart(data, "cancellationStats");
  // When the data has no cancellation part of its own, the one inside the summary is used. It is
  // read from newSummary, as the member still holds the previous report.
  if (read::absent(data.value("cancellationStats"))) cancellation = objectPart(newSummary, "cancellationStats");
  summary = newSummary;
  chartData = days;
  topProducts = lists[0];
  topToppings = lists[1];
  allProducts = std::move(everyProduct);
  allToppings = std::move(everyTopping);
  hourlySales = lists[2];
  paymentStats = lists[3];
  tableStats = lists[4];
  cashierStats = lists[5];
  cancellationStats = cancellation;
  // Recorded together with the figures, since fail returns to this period when a later fetch goes
  // wrong.
  shownMode = mode;
  shownRange = range;
  // An empty report stands for a refused one, so the last inventory figures remain, even when they
  // belong to an earlier period.
  if (!productReport.isEmpty()) productInventory = productReport;
  if (!ingredientReport.isEmpty()) ingredientInventory = ingredientReport;
  isLoading = false;
  emit changed();
  emit fetchFinished();
}

// Fills the stock totals from the overview when the report is empty or both of its totals are
// zero. A report with 0 items but a value of 12.5 is returned untouched. On any failure the report
// comes back as it was given. The object itself is used only before the wait; the rest works on
// locals.
QCoro::Task<QVariantMap> DashboardScreenState::completeFromStockOverview(QVariantMap report,
                                                                         std::optional<QString> token, QString brand) {
  const QVariantMap summaryPart = read::map(report.value("summary"));
  const bool zero = isZeroNumber(summaryPart.value("total_inventory_items")) &&
                    isZeroNumber(summaryPart.value("total_inventory_value"));
  if (!report.isEmpty() && !zero) co_return report;
  try {
    auto asking = ReportRequest::get(apiUrl(ApiService::baseUrl(), QStringLiteral("/stock/overview")), token, brand,
                                     QPointer<QObject>(this));
    const ApiResponse r = co_await std::move(asking);
    bool isObject = false;
    const QVariantMap body = decodeObject(r.rawBody, &isObject);
    if (r.statusCode != 200 || !isObject || !read::isTrue(body.value("success")) || !body.contains("stats"))
      co_return report;
    const QVariantMap stats = read::map(body.value("stats"));
    // An absent total counts as 0, but one of another type clears `ok` and the whole overview is
    // dropped: 12 items with a value given as text changes nothing. `ok` is never set back to
    // true, so one bad total is enough.
    const auto number = [&](const char* key, bool* ok) -> double {
      const QVariant v = stats.value(QLatin1String(key));
      if (read::absent(v)) return 0;
      const bool isNumber =
          v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
      if (!isNumber) *ok = false;
      return v.toDouble();
    };
    bool ok = true;
    const qint64 items = qint64(number("totalItems", &ok));
    const double value = number("totalValue", &ok);
    // An overview that is zero as well has nothing to add; one positive total is enough to go on.
    if (!ok || (items <= 0 && value <= 0)) co_return report;
    QVariantMap s = summaryPart;
    s.insert("total_inventory_items", items);
    s.insert("total_inventory_value", value);
    // Prefers the overview's count, then the one the report already had, then 0.
    const auto countOr = [&](const char* key, const char* old) -> qint64 {
      const QVariant v = stats.value(QLatin1String(key));
      if (!read::absent(v)) return qint64(v.toDouble());
      return read::integerOr(summaryPart.value(QLatin1String(old)), 0);
    };
    s.insert("low_stock_count", countOr("lowStockCount", "low_stock_count"));
    s.insert("out_of_stock_count", countOr("outOfStockCount", "out_of_stock_count"));
    // The other keys of the report are kept and only its summary is replaced. From an empty report
    // this makes one holding just "summary", which is no longer empty and so replaces
    // productInventory in applyReport.
    QVariantMap completed = report;
    completed.insert("summary", s);
    co_return completed;
  } catch (const std::exception& e) {
    // Without the overview the section shows the report as it came.
    qCDebug(lcDashboard).noquote() << QStringLiteral("[Dashboard] no stock overview: ") + exceptionText(e);
    co_return report;
  }
}

QCoro::Task<> DashboardScreenState::checkOfflineData() {
  QPointer<DashboardScreenState> self(this);
  try {
    auto opening = DatabaseHelper::instance().database();
    const std::shared_ptr<db::Database> database = co_await std::move(opening);
    SyncManager manager(DatabaseHelper::instance());
    auto cleaning = manager.cleanupCompletedQueue();
    co_await std::move(cleaning);
    auto brandReading = StorageService::getBrandId();
    const QString brand = co_await std::move(brandReading);
    auto reading =
        database->query(QStringLiteral("SELECT payload FROM sync_queue WHERE type = 'PAYMENT' AND status = 'pending'"));
    const db::Rows rows = co_await std::move(reading);
    int count = 0;
    for (const QVariantMap& r : rows) {
      const QVariant payload = r.value("payload");
      // An entry that cannot be read as a JSON object is passed over, so it neither counts as
      // pending nor stops the check.
      if (payload.typeId() != QMetaType::QString) continue;
      QJsonParseError err{};
      const QJsonDocument doc = QJsonDocument::fromJson(payload.toString().toUtf8(), &err);
      if (err.error != QJsonParseError::NoError || !doc.isObject()) continue;
      // The queue's own reader of a payment's store: the store id sits in
      // the payment's parts, not only at the top.
      if (SyncManager::shopOfPayload(doc.object()) == brand) ++count;
    }
    if (!self) co_return;
    offlinePendingCount = count;
    emit changed();
    // The flag keeps the dialog from opening at every check. With 3 payments pending it opens
    // once; a later check that finds 2 leaves it closed; only a count of 0 lets it open again.
    // While a sync is running the flag stays false, so a later check can still open it.
    if (count == 0) {
      offlineModalShown = false;
    } else if (!offlineModalShown && !SyncManager::isSyncingNotifier().isSet()) {
      offlineModalShown = true;
      // Runs after this coroutine has gone on, hence the guarded pointer. It is put off through
      // the afterFrame_ hook when one is set, else by a zero-delay timer.
      const auto open = [self] {
        if (self) startDetached(self->showOfflineSyncModal());
      };
      if (afterFrame_)
        afterFrame_(open);
      else
        singleShot(0, this, open);
    }
  } catch (const std::exception& e) {
    qCWarning(lcDashboard).noquote() << QStringLiteral("[OfflineCheck] Error: ") + exceptionText(e);
  }
  // Sent after a failed check too, so whoever waits for the end of the check is not left hanging.
  // The pending count then keeps its last value.
  if (self) emit offlineCheckFinished();
}

// Goes through the one timer instead of fetching directly; its timeout starts both the offline
// check and the fetch.
void DashboardScreenState::onSyncSuccess() { syncDebounceTimer->start(kSyncDebounceMs); }

QCoro::Task<> DashboardScreenState::showOfflineSyncModal() {
  QPointer<DashboardScreenState> self(this);
  if (!syncDialogOpener_) co_return;
  // Handed to the dialog so that it can ask for a reload while open. It holds a guarded pointer
  // because the dialog may call it after this object is gone. Once the dialog has closed, the same
  // reload runs again below.
  const std::function<void()> reload = [self] {
    if (!self) return;
    startDetached(self->checkOfflineData());
    startDetached(self->fetchDashboardData());
  };
  auto opening = syncDialogOpener_(reload);
  co_await std::move(opening);
  if (!self) co_return;
  startDetached(checkOfflineData());
  startDetached(fetchDashboardData());
}

// Fills pictures in place and returns how many rows changed, so the caller can skip a redraw at 0.
// `rows` must stay alive until the task has finished. With every picture present the local
// catalogue is not read at all.
QCoro::Task<int> DashboardScreenState::enrichProductImages(QList<QVariantMap>* rows, QString failureLine) {
  bool missing = false;
  for (const QVariantMap& r : *rows) missing = missing || !hasPicture(r);
  if (!missing) co_return 0;
  try {
    auto brandReading = StorageService::getBrandId();
    const QString brand = (co_await std::move(brandReading)).trimmed();
    auto reading = CatalogueReads::productPictures(brand);
    const db::Rows local = co_await std::move(reading);
    QHash<QString, QString> byId, byName;
    for (const QVariantMap& p : local) {
      const QString url = read::text(p.value("image_url"));
      // A product without a picture enters neither table, so a row whose id matches it can still
      // find a picture by name. Where two products share a name, the one read last wins.
      if (url.isEmpty()) continue;
      byId.insert(read::text(p.value("id")), url);
      byName.insert(read::text(p.value("name")).toLower().trimmed(), url);
    }
    int filled = 0;
    for (QVariantMap& r : *rows) {
      if (hasPicture(r)) continue;
      // Rows may carry their product under either key; "id" goes first. The id match is tried
      // before the name, which is compared in lower case without outer blanks.
      const QVariant idValue = read::absent(r.value("id")) ? r.value("product_id") : r.value("id");
      const QString id = read::text(idValue);
      const QString name = read::text(r.value("name")).toLower().trimmed();
      if (byId.contains(id)) {
        r.insert("image_url", byId.value(id));
        ++filled;
      } else if (byName.contains(name)) {
        r.insert("image_url", byName.value(name));
        ++filled;
      }
    }
    co_return filled;
  } catch (const std::exception& e) {
    qCWarning(lcDashboard).noquote() << failureLine + exceptionText(e);
    co_return 0;
  }
}

// Asks for the whole month around `day` without touching the members or the generation number, so
// it never overtakes a dashboard fetch. A refused or failed request gives an empty map.
QCoro::Task<ui::DailyRevenue> DashboardScreenState::fetchMonthRevenue(QDate day) {
  const QDate first(day.year(), day.month(), 1);
  // Stepping back from the first of the next month gives the right length: for February 2024, 1
  // March less a day is 29 February.
  const QDate last = first.addMonths(1).addDays(-1);
  try {
    auto asking = ReportRequest::dashboard(first.toString(QStringLiteral("yyyy-MM-dd")),
                                           last.toString(QStringLiteral("yyyy-MM-dd")), QPointer<QObject>(this));
    const ApiResponse r = co_await std::move(asking);
    if (r.statusCode != 200) co_return ui::DailyRevenue{};
    bool isObject = false;
    const QVariantMap body = decodeObject(r.rawBody, &isObject);
    co_return buildDailyRevenueMap(rowsOf(read::map(body.value("data")).value("chartData")));
  } catch (const std::exception& e) {
    qCWarning(lcDashboard).noquote() << QStringLiteral("Error fetching month revenue: ") + exceptionText(e);
    co_return ui::DailyRevenue{};
  }
}

void DashboardScreenState::selectPeriod(const QString& mode) {
  // Choosing the current period again does not fetch. customRange is left alone, so "custom"
  // chosen here uses the range held, or the last 30 days when there is none.
  if (mode == dateMode) return;
  dateMode = mode;
  emit changed();
  startDetached(fetchDashboardData());
}

void DashboardScreenState::applyPickerResult(const DateRange& result) {
  // A result that matches a preset is kept as its key, so its dates move on with the day; the
  // earlier custom range stays in place. There is no check for an unchanged period, so this always
  // fetches.
  if (const std::optional<QString> key = presetKeyOf(result)) {
    dateMode = *key;
  } else {
    dateMode = QStringLiteral("custom");
    customRange = result;
  }
  emit changed();
  startDetached(fetchDashboardData());
}

void DashboardScreenState::applyListPeriod(const QString& mode, const std::optional<DateRange>& range) {
  // Takes over both parts as given: an empty range clears the one held here.
  dateMode = mode;
  customRange = range;
  emit changed();
  startDetached(fetchDashboardData());
}

void DashboardScreenState::setHourlySortMode(const QString& mode) {
  if (mode == hourlySortMode) return;
  hourlySortMode = mode;
  emit changed();
}

void DashboardScreenState::setCurrentMetricPage(int page) {
  // Clamped before the comparison: 9 becomes 5, and if page 5 is already shown nothing is emitted.
  page = std::clamp(page, 0, 5);
  if (page == currentMetricPage) return;
  currentMetricPage = page;
  emit changed();
}

}  // namespace qv::dashboard
