/*
 * Keeps the pending and preparing orders of one brand and reloads them from the API. Realtime
 * changes become messages, which queue a load; queued loads wait for running ones and keep a
 * minimum gap, while direct calls to fetchKitchenOrders() start at once. Actions post to the
 * server and, on success, reload rather than edit the lists. Each load takes a generation number,
 * so an older answer can't replace a newer one. Coroutines hold a QPointer to this object and
 * check it after a wait before they touch members. The static helpers turn raw order maps into
 * display text and ticket data.
 */
#include "kitchen/kitchen_screen_state.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <exception>
#include <stdexcept>

#include "alerts/pos_realtime_service.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "kitchen/kitchen_log.h"
#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "printing/printer_service.h"
#include "session/storage_service.h"

namespace qv::kitchen {

namespace {

// The Part sets no time-out on these requests; no screen waits for ever.
constexpr int kRequestTimeoutMs = 60000;

// messageTypeOf() produces these two types and handleMessage() accepts no others. Both lead to the
// same reload.
const QString kNewOrder = QStringLiteral("NEW_ORDER");
const QString kSilentUpdate = QStringLiteral("SILENT_UPDATE");

}  // namespace

KitchenScreenState::KitchenScreenState(QString brandId, QObject* parent)
    : QObject(parent), brandId_(std::move(brandId)) {}

KitchenScreenState::~KitchenScreenState() { dispose(); }

// Any tab value other than kTabPreparing shows the pending list. The reference points into this
// object, and a later load replaces the contents behind it.
const QList<QVariantMap>& KitchenScreenState::shownOrders() const {
  return currentTab == kTabPreparing ? preparingOrders : pendingOrders;
}

void KitchenScreenState::setCurrentTab(const QString& tab) {
  if (disposed_ || tab == currentTab) return;
  currentTab = tab;
  emit changed();
}

// A second call does nothing while listening, so the service gets one registration from this
// object.
void KitchenScreenState::startListening() {
  if (disposed_ || listening_) return;
  listening_ = true;
  // The guard becomes null once this object is destroyed, so a late callback does nothing.
  QPointer<KitchenScreenState> guard(this);
  PosRealtimeService::Listener listener;
  listener.onChange = [guard](const RealtimeChange& change) {
    if (!guard) return;
    const QString type = messageTypeOf(change.table, change.type, change.broadcast);
    if (!type.isEmpty()) guard->handleMessage(QVariantMap{{"type", type}});
  };
  PosRealtimeService::instance().start(RealtimeListener::KitchenScreen, brandId_, std::move(listener));
}

// May run more than once: the destructor calls it again after an explicit dispose(). It doesn't
// wait for a load in flight; load() and finishLoad() check disposed_ and leave the lists and
// signals alone.
void KitchenScreenState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  queued_ = false;
  if (queuedTimer_) timeSource().cancel(queuedTimer_);
  queuedTimer_ = 0;
  // Stops the service only if this object started it, since the listener is keyed by screen kind
  // and not by instance.
  if (listening_) PosRealtimeService::instance().stop(RealtimeListener::KitchenScreen);
  listening_ = false;
}

// ------------------------------------------------------------------ loads

QCoro::Task<> KitchenScreenState::fetchKitchenOrders() {
  if (disposed_) co_return;
  QPointer<KitchenScreenState> self(this);
  // The newest call owns the highest number; load() and finishLoad() compare against it to tell
  // whether they have been overtaken.
  const quint64 generation = ++generation_;
  ++running_;
  ++loadsStarted_;
  isLoading = true;
  emit changed();
  auto loading = load(generation);
  co_await std::move(loading);
  // The object may have been destroyed during the wait, so even the counter must not be touched
  // before this check.
  if (!self) co_return;
  // Must come before finishLoad(), which starts a queued load only when the count has reached
  // zero.
  --running_;
  finishLoad(generation);
}

void KitchenScreenState::finishLoad(quint64 generation) {
  if (disposed_) return;
  // Only the newest load ends the loading state. If loads 1 and 2 overlap and 1 ends first,
  // isLoading stays true until 2 is done.
  if (generation == generation_) {
    isLoading = false;
    emit changed();
  }
  emit loadFinished();
  if (running_ == 0 && queued_) runQueuedLoad();
}

void KitchenScreenState::runQueuedLoad() {
  // A pending timer or a running load will come back here by itself, so queued_ stays set and
  // nothing is lost.
  if (disposed_ || queuedTimer_ || running_ > 0) return;
  const qint64 now = nowMs();
  // A negative lastLiveLoadAt_ means no queued load has run yet, so the first goes out at once. If
  // the gap were 3000 ms, a last load at 10000 and a present time of 11200 would leave 1800 ms to
  // wait.
  const qint64 wait = lastLiveLoadAt_ < 0 ? 0 : lastLiveLoadAt_ + kLiveLoadGapMs - now;
  if (wait > 0) {
    QPointer<KitchenScreenState> guard(this);
    queuedTimer_ = timeSource().schedule(wait, this, [guard] {
      if (!guard) return;
      // Cleared first, or the check at the top of runQueuedLoad() would take the fired timer for a
      // pending one and return.
      guard->queuedTimer_ = 0;
      guard->runQueuedLoad();
    });
    return;
  }
  // Cleared before the load starts, so that a message arriving during it sets the flag anew and
  // earns one more load.
  queued_ = false;
  lastLiveLoadAt_ = now;
  startDetached(fetchKitchenOrders());
}

QCoro::Task<> KitchenScreenState::load(quint64 generation) {
  QPointer<KitchenScreenState> self(this);
  QString failure;
  try {
    auto reading = StorageService::getToken();
    const std::optional<QString> token = co_await std::move(reading);
    if (!self) co_return;
    auto sending = net::send({.url = ApiService::kitchenOrders(),
                              .store = brandId_,
                              .token = token,
                              .timeoutMs = kRequestTimeoutMs,
                              .owner = QPointer<QObject>(this)});
    const ApiResponse response = co_await std::move(sending);
    if (!self) co_return;
    // Any status other than 200 fails here, before the body is parsed.
    if (response.statusCode != 200) {
      failure = QStringLiteral("API Error: ") + QString::number(response.statusCode);
    } else {
      const QJsonDocument doc = QJsonDocument::fromJson(response.rawBody);
      const QJsonObject body = doc.object();
      const QJsonValue data = body.value(QStringLiteral("data"));
      // Success must be the JSON boolean true; a 1 or the string "true" counts as a failure.
      if (!doc.isObject() || body.value(QStringLiteral("success")) != QJsonValue(true)) {
        const QString error = body.contains(QStringLiteral("error")) ? api::answerErrorMessage(body) : QString();
        failure = error.isEmpty() ? QStringLiteral("เกิดข้อผิดพลาดจาก API") : error;
      } else if (!data.isArray()) {
        failure = QStringLiteral("data is not a list");
      } else if (generation != generation_) {
        // A newer load began meanwhile: its answer is the one to show.
        qCDebug(lcKitchen).noquote() << "[Kitchen] an older load's answer was dropped";
        co_return;
      } else if (!disposed_) {
        QList<QVariantMap> orders;
        for (const QJsonValue& v : data.toArray())
          if (v.isObject()) orders << v.toObject().toVariantMap();
        auto [pending, preparing] = splitByStatus(orders);
        pendingOrders = std::move(pending);
        preparingOrders = std::move(preparing);
        // Goes up only when a good answer has replaced both lists; a failed or dropped load leaves
        // it as it was.
        ++listsVersion;
        co_return;
      }
    }
  } catch (const std::exception& e) {
    failure = exceptionText(e);
  }
  if (!self || failure.isEmpty()) co_return;
  // Failed loads stay a log line; the cards of the last good load remain.
  qCWarning(lcKitchen).noquote() << QStringLiteral("Fetch Kitchen Orders Error: ") + failure;
}

// Since queued_ is a flag and not a count, bursts collapse: five messages during a running load
// cause one further load.
void KitchenScreenState::handleMessage(const QVariantMap& message) {
  if (disposed_) return;
  const QString type = read::text(message.value(QStringLiteral("type")));
  if (type != kNewOrder && type != kSilentUpdate) return;
  qCDebug(lcKitchen).noquote() << "🔔 [Kitchen] " + type + ", reloading";
  queued_ = true;
  runQueuedLoad();
}

// ------------------------------------------------------------------ actions

QCoro::Task<QByteArray> KitchenScreenState::post(QString url, QVariantMap body) {
  // Returns the body whatever the HTTP status, so callers judge success from the JSON. The result
  // is empty if this object goes away while the token is read; exceptions pass to the caller.
  QPointer<KitchenScreenState> self(this);
  auto reading = StorageService::getToken();
  const std::optional<QString> token = co_await std::move(reading);
  if (!self) co_return QByteArray();
  auto sending = net::send({.method = "POST",
                            .url = url,
                            .store = brandId_,
                            .token = token,
                            .body = QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact),
                            .timeoutMs = kRequestTimeoutMs,
                            .owner = QPointer<QObject>(this)});
  const ApiResponse response = co_await std::move(sending);
  co_return response.rawBody;
}

QCoro::Task<> KitchenScreenState::updateOrderStatus(QString orderId, QString status) {
  if (disposed_) co_return;
  QPointer<KitchenScreenState> self(this);
  try {
    auto posting = post(ApiService::kitchenUpdateStatus(), QVariantMap{{"orderId", orderId}, {"status", status}});
    const QByteArray body = co_await std::move(posting);
    if (!self || disposed_) co_return;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
      qCWarning(lcKitchen).noquote() << QStringLiteral("Update Status Error: ") + err.errorString();
      co_return;
    }
    // The lists change only through this reload, so the cards show the server's state and not an
    // assumed one.
    if (doc.object().value(QStringLiteral("success")) == QJsonValue(true)) {
      auto reloading = fetchKitchenOrders();
      co_await std::move(reloading);
      co_return;
    }
    qCWarning(lcKitchen).noquote() << QStringLiteral("Update Status API Error: ") +
                                          api::answerErrorMessage(doc.object());
  } catch (const std::exception& e) {
    if (self) qCWarning(lcKitchen).noquote() << QStringLiteral("Update Status Error: ") + exceptionText(e);
  }
}

QCoro::Task<> KitchenScreenState::toggleItemStatus(QString itemId, QString currentStatus) {
  // Sends the opposite of the status the caller passes in, not one looked up in the lists.
  auto sending = sendThenReload(ApiService::baseUrl() + QStringLiteral("/kitchen/update-item-status"),
                                QVariantMap{{"itemId", itemId}, {"status", toggledItemStatus(currentStatus)}},
                                QStringLiteral("Toggle Item Status Error: "));
  co_await std::move(sending);
}

QCoro::Task<> KitchenScreenState::sendCancelOrder(QString orderId) {
  auto sending = sendThenReload(ApiService::baseUrl() + QStringLiteral("/kitchen/cancel-order"),
                                QVariantMap{{"orderId", orderId}}, QStringLiteral("Cancel Order Error: "));
  co_await std::move(sending);
}

QCoro::Task<> KitchenScreenState::sendThenReload(QString url, QVariantMap body, QString errorLine) {
  if (disposed_) co_return;
  QPointer<KitchenScreenState> self(this);
  try {
    auto posting = post(url, body);
    const QByteArray answer = co_await std::move(posting);
    if (!self || disposed_) co_return;
    // An answer that isn't JSON throws here and ends in the catch below, logged with the caller's
    // errorLine.
    if (answerSucceeded(answer)) {
      auto reloading = fetchKitchenOrders();
      co_await std::move(reloading);
    }
  } catch (const std::exception& e) {
    if (self) qCWarning(lcKitchen).noquote() << errorLine + exceptionText(e);
  }
}

// ------------------------------------------------------------------ rules

std::pair<QList<QVariantMap>, QList<QVariantMap>> KitchenScreenState::splitByStatus(const QList<QVariantMap>& orders) {
  std::pair<QList<QVariantMap>, QList<QVariantMap>> out;
  for (const QVariantMap& o : orders) {
    // Orders with any other status land in neither list. The server's order is kept within each.
    const QString status = read::text(o.value(QStringLiteral("status")));
    if (status == kTabPending)
      out.first << o;
    else if (status == kTabPreparing)
      out.second << o;
  }
  return out;
}

// Gives an empty string for missing, blank or unreadable input. A UTC time of 03:15 on a device at
// UTC+7 becomes "10:15 น.".
QString KitchenScreenState::formatTime(const QVariant& createdAt) {
  if (read::absent(createdAt)) return {};
  const QString text = read::trimmed(createdAt);
  if (text.isEmpty()) return {};
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) return {};
  // A time without a zone is read as local time already.
  return t.toLocalTime().toString(QStringLiteral("HH:mm")) + QStringLiteral(" น.");
}

QVariantMap KitchenScreenState::kitchenTicket(const QVariantMap& order) {
  QVariantMap t;
  t.insert(QStringLiteral("is_kitchen_ticket"), true);
  const QVariant label = order.value(QStringLiteral("table_label"));
  t.insert(QStringLiteral("table_label"), read::absent(label) ? QVariant(kWalkIn) : label);
  t.insert(QStringLiteral("order_id"), order.value(QStringLiteral("id")));
  const QVariant items = order.value(QStringLiteral("order_items"));
  // Anything but a list becomes an empty list, so the ticket always carries one under items.
  t.insert(QStringLiteral("items"), items.typeId() == QMetaType::QVariantList ? items : QVariant(QVariantList()));
  t.insert(QStringLiteral("created_at"), order.value(QStringLiteral("created_at")));
  t.insert(QStringLiteral("cashier_name"), kKitchenCashier);
  return t;
}

QString KitchenScreenState::toggledItemStatus(const QString& currentStatus) {
  // Every status except "cancelled", the empty one included, toggles to "cancelled".
  return currentStatus == QLatin1String("cancelled") ? QStringLiteral("active") : QStringLiteral("cancelled");
}

KitchenItemLine KitchenScreenState::itemLine(const QVariantMap& item) {
  KitchenItemLine line;
  line.id = read::text(item.value(QStringLiteral("id")));
  line.status = read::text(item.value(QStringLiteral("status")));
  line.cancelled = line.status == QLatin1String("cancelled");
  // A quantity of 2 reads "2x".
  line.quantityText = read::text(item.value(QStringLiteral("quantity"))) + QStringLiteral("x");
  const QVariant name = item.value(QStringLiteral("product_name"));
  line.name = read::absent(name) ? kUnnamed : read::text(name);
  // A size by its name, as the bill and the printed ticket show it; the
  // plain size has no line.
  const QVariant variant = item.value(QStringLiteral("variant"));
  if (!read::absent(variant)) line.variant = PrinterService::variantLabel(read::text(variant));
  const QVariant note = item.value(QStringLiteral("note"));
  // Trimming only decides whether there is a note; the stored text keeps its own spacing.
  if (!read::trimmed(note).isEmpty()) line.note = read::text(note);
  return line;
}

QList<KitchenItemLine> KitchenScreenState::itemLines(const QVariantMap& order) {
  QList<KitchenItemLine> out;
  // A missing order_items yields no lines, and entries that aren't maps are skipped.
  for (const QVariant& v : order.value(QStringLiteral("order_items")).toList())
    if (v.typeId() == QMetaType::QVariantMap) out << itemLine(v.toMap());
  return out;
}

QString KitchenScreenState::tableChip(const QVariantMap& order) {
  const QVariant label = order.value(QStringLiteral("table_label"));
  // A label "a1" shows as "A1".
  return read::absent(label) ? QStringLiteral("-") : read::text(label).toUpper();
}

// Has three outcomes: true, false for a JSON object without success set to true, and an exception
// when the body isn't a JSON object.
bool KitchenScreenState::answerSucceeded(const QByteArray& body) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject())
    throw std::runtime_error(("answer is not JSON: " + err.errorString()).toStdString());
  return doc.object().value(QStringLiteral("success")) == QJsonValue(true);
}

QString KitchenScreenState::messageTypeOf(const QString& table, const QString& type, bool broadcast) {
  // For broadcasts the table is ignored and the type alone decides. For row changes, an INSERT
  // into order_items gives NEW_ORDER and an UPDATE of orders gives SILENT_UPDATE; an empty result
  // makes the listener drop the change.
  if (broadcast) return type == kNewOrder || type == QLatin1String("ORDER_CREATED") ? kNewOrder : QString();
  if (table != QLatin1String("orders") && table != QLatin1String("order_items")) return {};
  if (type == QLatin1String("INSERT")) return kNewOrder;
  if (type == QLatin1String("UPDATE") || type == QLatin1String("DELETE")) return kSilentUpdate;
  return {};
}

}  // namespace qv::kitchen
