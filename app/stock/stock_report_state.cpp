/*
 * Loads the balance and the history over the network and holds what their screens show. Each fetch
 * is a coroutine that signs in, reads, stores the answer and emits changed() at its start and end.
 * A load number taken at the start decides which of several overlapping loads may finish: the
 * newest one. Balance rows go through setItems, which derives the keys, and then applyFilter,
 * which builds the visible list from them; that order matters.
 */
#include "stock/stock_report_state.h"

#include <QPointer>
#include <QTimer>

#include "core/app_config.h"
#include "core/value_reader.h"
#include "net/api_answer.h"
#include "stock/stock_api.h"
#include "stock/stock_log.h"

namespace qv::stock {

StockBalanceScreenState::StockBalanceScreenState(QString initialFilter, QObject* parent)
    : QObject(parent), selectedFilter(std::move(initialFilter)), imageBase(AppConfig::imageHostBase()) {}

QCoro::Task<> StockBalanceScreenState::fetchData() {
  // The screen may delete this object while the coroutine waits, so members are touched after a
  // co_await only once self has been checked.
  QPointer<StockBalanceScreenState> self(this);
  // The newest load wins. If load 1 still waits when load 2 starts, loadNumber_ is 2, so load 1
  // returns early and leaves isLoading for load 2 to clear.
  const int load = ++loadNumber_;
  isLoading = true;
  Q_EMIT changed();
  QString failure;
  try {
    auto signInJob = StockApi::signIn();
    const StockApi::SignIn in = co_await std::move(signInJob);
    if (in.brand.isEmpty() || in.token.isEmpty()) throw std::runtime_error(kLoginAgain.toStdString());
    if (!self) co_return;
    brandId = in.brand;
    // A QCoro task starts running when it is created, so making both before awaiting either lets
    // the two requests overlap.
    auto listJob = StockApi::read(QStringLiteral("/stock/list"), in.brand, in.token);
    auto overviewJob = StockApi::read(QStringLiteral("/stock/overview"), in.brand, in.token);
    std::exception_ptr listError;
    StockApi::ReadAnswer list;
    try {
      list = co_await std::move(listJob);
    } catch (...) {
      // Kept rather than thrown on at once, so that the overview is awaited too before the list's
      // failure ends the load.
      listError = std::current_exception();
    }
    StockApi::ReadAnswer over;
    bool overOk = false;
    try {
      over = co_await std::move(overviewJob);
      overOk = true;
    } catch (const std::exception& e) {
      // The overview is optional: its failure is only logged, and the list still shows with
      // whatever overview was held before.
      qCWarning(lcStock) << "stock overview got no answer:" << e.what();
    }
    if (listError) std::rethrow_exception(listError);
    if (!self || load != self->loadNumber_) co_return;  // overtaken by a later load
    if (list.status != 200) throw std::runtime_error(QStringLiteral("Server Error: %1").arg(list.status).toStdString());
    if (!list.json) throw std::runtime_error("Exception: FormatException: the stock list is not JSON");
    if (!read::isTrue(list.body.value("success"))) {
      const QString message = api::errorMessage(list.body.value("error"));
      throw std::runtime_error((message.isEmpty() ? kLoadFailed : message).toStdString());
    }
    setItems(read::maps(list.body.value("data")));
    if (overOk && over.status == 200 && over.json && read::isTrue(over.body.value("success"))) overview = over.body;
    // Emits changed() while isLoading is still true; the emit at the end of the load reports the
    // finished state.
    applyFilter();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what()).replace(QStringLiteral("Exception: "), QString());
  }
  if (!self || load != self->loadNumber_) co_return;
  if (!failure.isEmpty()) {
    qCWarning(lcStock) << "stock balance load failed:" << failure;
    if (onError) onError(failure);
  }
  isLoading = false;
  // Counts loads that ran to their end, failed ones included, but not overtaken ones.
  ++loadsFinished_;
  Q_EMIT changed();
}

void StockBalanceScreenState::setSearch(const QString& text) {
  searchText = text;
  applyFilter();
}

void StockBalanceScreenState::setFilter(const QString& key) {
  selectedFilter = key;
  applyFilter();
}

// Row i of allItems owns entry i of both key lists, so the three must be replaced together.
// Neither filteredItems nor changed() is touched here; applyFilter has to follow.
void StockBalanceScreenState::setItems(QList<QVariantMap> items) {
  allItems = std::move(items);
  figures_ = balanceFigures(allItems);
  searchKeys_.clear();
  statusKeys_.clear();
  searchKeys_.reserve(allItems.size());
  statusKeys_.reserve(allItems.size());
  for (const QVariantMap& r : allItems) {
    // A search text is one line, so it never spans two fields.
    searchKeys_ << (read::text(r.value("name")).toLower() + QLatin1Char('\n') +
                    read::text(r.value("barcode")).toLower() + QLatin1Char('\n') +
                    read::text(r.value("sku")).toLower());
    statusKeys_ << statusKey(statusOf(wholeCount(r.value("quantity"))));
  }
}

// Rebuilds the visible rows in the order of allItems. A row must pass both the search and the
// status filter; a blank search lets every row through, and a key that matches no status leaves
// the list empty.
void StockBalanceScreenState::applyFilter() {
  const QString q = searchText.trimmed().toLower();
  const bool all = selectedFilter == QLatin1String("all");
  filteredItems.clear();
  for (qsizetype i = 0; i < allItems.size(); ++i) {
    if (!q.isEmpty() && !searchKeys_.at(i).contains(q)) continue;
    if (!all && statusKeys_.at(i) != selectedFilter) continue;
    filteredItems << allItems.at(i);
  }
  Q_EMIT changed();
}

QString StockBalanceScreenState::getImageUrl(const QVariantMap& row) const {
  return pictureUrl(imageBase, brandId, read::text(row.value("image_url")));
}

// An overview that has not arrived yet gives an empty list, and fewer than three entries come back
// as they are.
QList<QVariantMap> StockBalanceScreenState::recentReceipts() const {
  return read::maps(overview.value("recentTransactions")).mid(0, 3);
}

// ------------------------------------------------------------------ history

StockImportHistoryScreenState::StockImportHistoryScreenState(QObject* parent)
    : QObject(parent), imageBase(AppConfig::imageHostBase()) {}

QCoro::Task<> StockImportHistoryScreenState::fetchHistory() {
  QPointer<StockImportHistoryScreenState> self(this);
  const int load = ++loadNumber_;
  isLoading = true;
  errorMessage.clear();
  // A reload goes back to the first 20, however far the list had been extended.
  visibleCount = kStep;
  Q_EMIT changed();
  QString failure;
  try {
    auto signInJob = StockApi::signIn();
    const StockApi::SignIn in = co_await std::move(signInJob);
    if (self) self->brandId = in.brand;
    if (in.token.isEmpty()) throw std::runtime_error("no access token");
    auto job = StockApi::read(QStringLiteral("/stock/history"), in.brand, in.token);
    const StockApi::ReadAnswer a = co_await std::move(job);
    if (!a.json) throw std::runtime_error("the history is not JSON");
    if (a.status != 200 || !read::isTrue(a.body.value("success"))) {
      const QString message = api::errorMessage(a.body.value("error"));
      throw std::runtime_error((message.isEmpty() ? QStringLiteral("status %1").arg(a.status) : message).toStdString());
    }
    if (!self || load != self->loadNumber_) co_return;
    transactions = read::maps(a.body.value("data"));
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what()).replace(QStringLiteral("Exception: "), QString());
    if (failure.isEmpty()) failure = QStringLiteral("failed");
  }
  if (!self || load != self->loadNumber_) co_return;
  if (!failure.isEmpty()) qCWarning(lcStock) << "stock history load failed:" << failure;
  // Clears the message on success. After a failure the transactions of an earlier load stay in
  // place beside it.
  errorMessage = failure;
  isLoading = false;
  ++loadsFinished_;
  Q_EMIT changed();
}

void StockImportHistoryScreenState::loadMore() {
  if (isLoadingMore || visibleCount >= transactions.size()) return;
  isLoadingMore = true;
  Q_EMIT changed();
  QPointer<StockImportHistoryScreenState> self(this);
  // With this as the timer's context, the call is dropped if the state is destroyed during the
  // pause.
  QTimer::singleShot(kMoreDelayMs, this, [self] {
    if (!self) return;
    // May pass the end, and shown() caps it: with 45 transactions the count goes 20, 40, 60 while
    // 20, 40, 45 are shown, and then loadMore does nothing.
    self->visibleCount += kStep;
    self->isLoadingMore = false;
    Q_EMIT self->changed();
  });
}

QString StockImportHistoryScreenState::getImageUrl(const QVariant& picture) const {
  return pictureUrl(imageBase, brandId, read::text(picture));
}

}  // namespace qv::stock
