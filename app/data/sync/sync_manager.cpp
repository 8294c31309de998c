#include "core/start_detached.h"
#include "data/sync/sync_manager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <exception>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "net/api_answer.h"
#include "net/api_service.h"
#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "data/row_writer.h"
#include "data/sqlite_database.h"
#include "quorvane/channel.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "data/sync/sync_log.h"

namespace qv {

namespace {
// After every committed payment, on the UI loop: the new row is counted and
// a sync run is started in the background. Neither reads the queue here nor
// is awaited: the sale is stored, the upload is the worker's.
void handOffAfterPayment(const QJsonObject& queuedPayload) {
  SyncManager::countQueuedRow(SyncManager::shopOfPayload(queuedPayload));
  [](SyncManager manager) -> QCoro::Task<> {
    try {
      auto run = manager.runSyncWorker();
      co_await std::move(run);
    } catch (const std::exception& e) {
      qCWarning(qv::lcSync).noquote() << "[SYNC] Background auto-sync after payment error:" << e.what();
    }
  }(SyncManager(DatabaseHelper::instance()));
}
[[maybe_unused]] const bool kHandOffInstalled = (PaymentRepository::setDefaultSyncHandOff(handOffAfterPayment), true);
}  // namespace

using db::Connection;

namespace {

// A payload that is not JSON: it can never be sent.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A row of a type the worker does not know: it can never be sent.
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

const QString kPending = QStringLiteral("pending");
const QString kToppingGroupDefault = QStringLiteral("เพิ่มเติม");

SyncManager::WifiFlushHook& wifiFlushHook() {
  static SyncManager::WifiFlushHook hook;
  return hook;
}

// The text of a JSON value; nothing for a missing or null value.
QString valueText(const QJsonValue& v) {
  if (v.isUndefined() || v.isNull()) return {};
  if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return read::text(read::fromJson(v));
}

bool present(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

// The decoded payload of a row: an object, or the reason it is not one.
enum class Decode { Object, NotObject, NotJson, Missing };
Decode decodePayload(const QVariant& raw, QJsonObject* out) {
  if (!raw.isValid() || raw.isNull()) return Decode::Missing;
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(raw.toString().toUtf8(), &pe);
  if (pe.error != QJsonParseError::NoError) return Decode::NotJson;
  if (!doc.isObject()) return Decode::NotObject;
  *out = doc.object();
  return Decode::Object;
}

// Whether a row belongs to the shop: an unreadable payload does (it is the
// worker's job to mark it).
bool belongsTo(const QVariant& rawPayload, const QString& brandId) {
  QJsonObject payload;
  if (decodePayload(rawPayload, &payload) != Decode::Object) return true;
  const QString shop = SyncManager::shopOfPayload(payload);
  return shop.isEmpty() || shop == brandId;
}

void nameToppingGroups(QJsonObject& holder, const QString& key) {
  const QJsonValue v = holder.value(key);
  if (!v.isArray()) return;
  QJsonArray list = v.toArray();
  bool changed = false;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (!list.at(i).isObject()) continue;
    QJsonObject t = list.at(i).toObject();
    if (t.contains(QStringLiteral("group_name"))) continue;
    t.insert(QStringLiteral("group_name"), kToppingGroupDefault);
    list[i] = t;
    changed = true;
  }
  if (changed) holder.insert(key, list);
}

QString isoUtc(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace

struct SyncManager::RunFlight {
  detail::Waker waker;
  bool done = false;
  std::exception_ptr error;
};

QMap<qint64, int> SyncManager::failedAttemptsByQueueId;
QMap<qint64, QDateTime> SyncManager::nextRetryAtByQueueId;
bool SyncManager::retryStateLoad = false;
std::shared_ptr<SyncManager::RunFlight> SyncManager::activeRun;
std::optional<QString> SyncManager::countedShop;
bool SyncManager::autoSyncStarted = false;
Timer* SyncManager::autoSyncTimer = nullptr;
int SyncManager::connectivitySubscription = 0;
QMetaObject::Connection SyncManager::reachabilitySubscription;
std::optional<bool> SyncManager::lastConnectivityOnline;
bool SyncManager::reconnectRunWanted = false;

SyncManager::SyncManager(DatabaseHelper& helper) : helper_(helper) {}

SyncNotifier& SyncManager::pendingCountNotifier() {
  static auto* n = new SyncNotifier;  // lives for the whole process
  return *n;
}
SyncNotifier& SyncManager::isSyncingNotifier() {
  static auto* n = new SyncNotifier;
  return *n;
}
SyncNotifier& SyncManager::syncSuccessEventNotifier() {
  static auto* n = new SyncNotifier;
  return *n;
}

void SyncManager::notifySyncSuccess() {
  auto& n = syncSuccessEventNotifier();
  n.setValue(n.value() + 1);
}

void SyncManager::setWifiFlushHook(WifiFlushHook hook) { wifiFlushHook() = std::move(hook); }

bool SyncManager::isWifiOrEthernetResults(const QStringList& kinds) {
  return kinds.contains(QStringLiteral("wifi")) || kinds.contains(QStringLiteral("ethernet"));
}

// ---- Rules ------------------------------------------------------------------

QString SyncManager::shopOfPayload(const QJsonObject& p) {
  const QJsonObject order = p.value(QStringLiteral("newOrderData")).toObject();
  const QJsonObject sync = p.value(QStringLiteral("syncPayload")).toObject();
  const QJsonObject pay = p.value(QStringLiteral("paiOrderData")).toObject();
  // A parked table order names its shop only inside "orderData".
  const QJsonObject tableOrder = p.value(QStringLiteral("orderData")).toObject();
  const QJsonValue candidates[] = {p.value(QStringLiteral("brandId")),          p.value(QStringLiteral("brand_id")),
                                   order.value(QStringLiteral("brand_id")),     sync.value(QStringLiteral("brand_id")),
                                   sync.value(QStringLiteral("brandId")),       pay.value(QStringLiteral("brand_id")),
                                   tableOrder.value(QStringLiteral("brand_id"))};
  for (const QJsonValue& v : candidates)
    if (present(v)) return valueText(v).trimmed();
  return {};
}

void SyncManager::repairPayload(QJsonObject& p) {
  try {
    const QJsonValue itemsValue = p.value(QStringLiteral("itemsToSave"));
    if (itemsValue.isArray()) {
      const QJsonValue cartValue = p.value(QStringLiteral("syncPayload")).toObject().value(QStringLiteral("cartItems"));
      const QJsonArray cart = cartValue.isArray() ? cartValue.toArray() : QJsonArray();
      QJsonArray items = itemsValue.toArray();
      for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject()) continue;
        QJsonObject item = items.at(i).toObject();
        item.remove(QStringLiteral("updated_at"));
        const QJsonValue itemId = item.value(QStringLiteral("id"));
        if (valueText(item.value(QStringLiteral("product_id"))).trimmed().isEmpty()) {
          const QString idText = valueText(itemId);
          QJsonValue found;
          bool matched = false;
          for (const QJsonValue& line : cart) {
            if (!line.isObject()) continue;
            const QJsonObject l = line.toObject();
            if ((!idText.isEmpty() && (valueText(l.value(QStringLiteral("order_item_id"))) == idText ||
                                       valueText(l.value(QStringLiteral("id"))) == idText)) ||
                (idText.isEmpty() && l.value(QStringLiteral("id")) == itemId)) {
              found = l.value(QStringLiteral("id"));
              matched = true;
              break;
            }
          }
          if (matched && present(found)) {
            QString pid = valueText(found);
            const qsizetype at = pid.indexOf(QStringLiteral("topping:"));
            if (at >= 0) pid.remove(at, 8);
            item.insert(QStringLiteral("product_id"), pid);
          } else {
            item.insert(QStringLiteral("product_id"), itemId);
          }
        }
        nameToppingGroups(item, QStringLiteral("toppings_snapshot"));
        items[i] = item;
      }
      p.insert(QStringLiteral("itemsToSave"), items);
    }
    const QJsonValue plain = p.value(QStringLiteral("items"));
    if (plain.isArray()) {
      QJsonArray items = plain.toArray();
      for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items.at(i).isObject()) continue;
        QJsonObject item = items.at(i).toObject();
        item.remove(QStringLiteral("updated_at"));
        items[i] = item;
      }
      p.insert(QStringLiteral("items"), items);
    }
    QJsonObject sync = p.value(QStringLiteral("syncPayload")).toObject();
    const QJsonValue cartValue = sync.value(QStringLiteral("cartItems"));
    if (cartValue.isArray()) {
      QJsonArray cart = cartValue.toArray();
      for (qsizetype i = 0; i < cart.size(); ++i) {
        if (!cart.at(i).isObject()) continue;
        QJsonObject line = cart.at(i).toObject();
        nameToppingGroups(line, QStringLiteral("toppings_snapshot"));
        cart[i] = line;
      }
      sync.insert(QStringLiteral("cartItems"), cart);
      p.insert(QStringLiteral("syncPayload"), sync);
    }
  } catch (const std::exception& e) {
    qCWarning(qv::lcSync).noquote() << "Patch offline data error:" << e.what();
  }
}

QString SyncManager::errorTextOf(const QString& body) {
  QJsonParseError pe{};
  const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &pe);
  if (pe.error != QJsonParseError::NoError) return body;
  const QJsonValue error = doc.isObject() ? doc.object().value(QStringLiteral("error")) : QJsonValue();
  QString text = api::errorMessage(read::fromJson(error));
  // The refusal's own rule beyond the server's message: an "error" object or
  // list without one is named as it came.
  if (text.isEmpty() && (error.isObject() || error.isArray())) text = valueText(error);
  return text.isEmpty() ? body : text;
}

qint64 SyncManager::backoffSeconds(int attempts) {
  if (attempts <= 1) return 30;
  if (attempts == 2) return 60;
  if (attempts == 3) return 180;
  return 600;
}

QStringList SyncManager::orderIdsFromPayload(const QJsonObject& p) {
  QStringList ids;
  const auto add = [&ids](const QJsonValue& v) {
    if (!present(v)) return;
    const QString id = valueText(v).trimmed();
    if (!id.isEmpty() && !ids.contains(id)) ids << id;
  };
  add(p.value(QStringLiteral("orderId")));
  const QJsonValue many = p.value(QStringLiteral("orderIds"));
  if (many.isArray())
    for (const QJsonValue& v : many.toArray()) add(v);
  add(p.value(QStringLiteral("newOrderData")).toObject().value(QStringLiteral("id")));
  add(p.value(QStringLiteral("paiOrderData")).toObject().value(QStringLiteral("order_id")));
  const QJsonValue sources =
      p.value(QStringLiteral("syncPayload")).toObject().value(QStringLiteral("source_order_ids"));
  if (sources.isArray())
    for (const QJsonValue& v : sources.toArray()) add(v);
  const QJsonValue items = p.value(QStringLiteral("itemsToSave"));
  if (items.isArray())
    for (const QJsonValue& v : items.toArray())
      if (v.isObject()) add(v.toObject().value(QStringLiteral("order_id")));
  return ids;
}

void SyncManager::removeSyncedLocalData(Connection& c, qint64 queueId, const QJsonObject& p) {
  const QJsonValue order = p.value(QStringLiteral("newOrderData"));
  const QString status = order.isObject() ? valueText(order.toObject().value(QStringLiteral("status"))) : QString();
  const bool finished = valueText(p.value(QStringLiteral("action"))) == QLatin1String("cancel_order") ||
                        status == QLatin1String("paid") || status == QLatin1String("cancelled");
  const QStringList ids = finished ? orderIdsFromPayload(p) : QStringList();
  c.begin();
  try {
    if (!ids.isEmpty()) {
      QVariantList args;
      for (const QString& id : ids) args << id;
      const int n = int(ids.size());
      c.execute(QStringLiteral("DELETE FROM order_items WHERE ") + db::inCondition(QStringLiteral("order_id"), n),
                args);
      c.execute(QStringLiteral("DELETE FROM pai_orders WHERE ") + db::inCondition(QStringLiteral("order_id"), n), args);
      c.execute(QStringLiteral("DELETE FROM orders WHERE ") + db::inCondition(QStringLiteral("id"), n), args);
    }
    c.execute(QStringLiteral("DELETE FROM sync_queue WHERE id = ?"), {queueId});
    c.commit();
  } catch (...) {
    c.rollback();
    throw;
  }
}

// ---- Retry state ---------------------------------------------------------------

int SyncManager::failedAttempts(qint64 queueId) { return failedAttemptsByQueueId.value(queueId, 0); }
QDateTime SyncManager::nextRetryAt(qint64 queueId) { return nextRetryAtByQueueId.value(queueId); }

void SyncManager::ensureRetryStateLoaded() {
  if (retryStateLoad) return;
  retryStateLoad = true;
  try {
    const std::optional<QString> stored = PreferenceStore::instance().getString(kRetryStateKey);
    if (!stored || stored->trimmed().isEmpty()) return;
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
    if (!doc.isObject()) return;
    const QJsonObject all = doc.object();
    for (auto it = all.begin(); it != all.end(); ++it) {
      bool ok = false;
      const qint64 id = it.key().trimmed().toLongLong(&ok);
      if (!ok || !it.value().isObject()) continue;
      const QJsonObject entry = it.value().toObject();
      const std::optional<qint64> attempts = read::integer(read::fromJson(entry.value(QStringLiteral("attempts"))));
      if (attempts && *attempts > 0) failedAttemptsByQueueId.insert(id, int(*attempts));
      const QString at = valueText(entry.value(QStringLiteral("next_retry_at")));
      const QDateTime when = QDateTime::fromString(at, Qt::ISODateWithMs);
      if (!at.isEmpty() && when.isValid()) nextRetryAtByQueueId.insert(id, when);
    }
  } catch (...) {
    // A damaged state only costs the back-off.
  }
}

void SyncManager::persistRetryState() {
  try {
    QJsonObject all;
    QList<qint64> ids = failedAttemptsByQueueId.keys();
    for (qint64 id : nextRetryAtByQueueId.keys())
      if (!failedAttemptsByQueueId.contains(id)) ids << id;
    for (qint64 id : ids) {
      QJsonObject entry{{QStringLiteral("attempts"), failedAttemptsByQueueId.value(id, 0)}};
      if (nextRetryAtByQueueId.contains(id))
        entry.insert(QStringLiteral("next_retry_at"), isoUtc(nextRetryAtByQueueId.value(id)));
      all.insert(QString::number(id), entry);
    }
    PreferenceStore::instance().setString(kRetryStateKey,
                                          QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
  } catch (...) {
    // Only the retry schedule is lost; the queued entries stay in the database.
  }
}

bool SyncManager::forgetRetryState(qint64 queueId) {
  const bool a = failedAttemptsByQueueId.remove(queueId) > 0;
  const bool b = nextRetryAtByQueueId.remove(queueId) > 0;
  return a || b;
}

// ---- Queue and worker ----------------------------------------------------------

QCoro::Task<> SyncManager::addToQueue(QString type, QVariantMap payload) {
  auto database = co_await DatabaseHelper::instance().database();
  const QVariantMap row{
      {QStringLiteral("type"), type},
      {QStringLiteral("payload"),
       QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact))},
      {QStringLiteral("status"), kPending}};
  auto insert = database->run([row](Connection& c) { db::insertRow(c, QStringLiteral("sync_queue"), row); });
  co_await std::move(insert);
  [[maybe_unused]] auto count = updatePendingCount();
  startInBackground(QString());
}

void SyncManager::startInBackground(const QString& errorPrefix) {
  [](QString prefix) -> QCoro::Task<> {
    try {
      SyncManager manager(DatabaseHelper::instance());
      auto run = manager.runSyncWorker();
      co_await std::move(run);
    } catch (const std::exception& e) {
      if (!prefix.isEmpty())
        qCWarning(qv::lcSync).noquote() << prefix + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
  }(errorPrefix);
}

void SyncManager::startAfterReconnect(const QString& errorPrefix) {
  if (activeRun) {
    // The running run honours the back-off (or is the one that found the
    // server gone); one more follows it.
    reconnectRunWanted = true;
    return;
  }
  [](QString prefix) -> QCoro::Task<> {
    try {
      SyncManager manager(DatabaseHelper::instance());
      auto run = manager.runSyncWorker([](int, int) {});
      co_await std::move(run);
    } catch (const std::exception& e) {
      qCWarning(qv::lcSync).noquote() << prefix + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
  }(errorPrefix);
}

bool SyncManager::isRunActive() { return activeRun != nullptr; }

QCoro::Task<> SyncManager::runSyncWorker(ProgressCallback onProgress) {
  std::shared_ptr<RunFlight> flight = activeRun;
  if (!flight) {
    flight = std::make_shared<RunFlight>();
    activeRun = flight;
    [](SyncManager self, std::shared_ptr<RunFlight> f, ProgressCallback cb) -> QCoro::Task<> {
      try {
        auto run = self.runOnce(std::move(cb));
        co_await std::move(run);
      } catch (...) {
        f->error = std::current_exception();
      }
      f->done = true;
      if (activeRun == f) activeRun.reset();
      emit f->waker.fired();
      if (reconnectRunWanted && !activeRun && autoSyncStarted) {
        reconnectRunWanted = false;
        startAfterReconnect(QStringLiteral("[SYNC] Auto-sync on network reconnected error"));
      }
    }(*this, flight, std::move(onProgress));
  }
  if (!flight->done) co_await qCoro(&flight->waker, &detail::Waker::fired);
  if (flight->error) std::rethrow_exception(flight->error);
}

QCoro::Task<> SyncManager::runOnce(ProgressCallback onProgress) {
  const auto progress = [&onProgress](int done, int total) {
    if (onProgress) onProgress(done, total);
  };
  isSyncingNotifier().setValue(1);
  int successes = 0;
  int failures = 0;
  std::exception_ptr runError;
  try {
    ensureRetryStateLoaded();
    auto database = co_await helper_.database();
    auto select = database->query(
        QStringLiteral("SELECT id, type, payload FROM sync_queue WHERE status = ? ORDER BY id ASC"), {kPending});
    const db::Rows rows = co_await std::move(select);

    if (rows.isEmpty()) {
      if (!failedAttemptsByQueueId.isEmpty() || !nextRetryAtByQueueId.isEmpty()) {
        failedAttemptsByQueueId.clear();
        nextRetryAtByQueueId.clear();
        persistRetryState();
      }
      progress(0, 0);
    } else {
      QSet<qint64> pendingIds;
      for (const db::Row& r : rows) pendingIds.insert(r.value(QStringLiteral("id")).toLongLong());
      bool dropped = false;
      for (qint64 id : failedAttemptsByQueueId.keys() + nextRetryAtByQueueId.keys())
        if (!pendingIds.contains(id)) dropped = forgetRetryState(id) || dropped;
      if (dropped) persistRetryState();

      const QString brandId = co_await StorageService::getBrandId();
      db::Rows kept;
      for (const db::Row& r : rows)
        if (belongsTo(r.value(QStringLiteral("payload")), brandId)) kept << r;

      if (kept.isEmpty()) {
        progress(0, 0);
      } else {
        const int total = int(kept.size());
        qCDebug(qv::lcSync).noquote() << QStringLiteral("🔄 [SYNC] พบข้อมูลค้าง %1 รายการ กำลังเริ่มส่งขึ้น Cloud...").arg(total);
        progress(0, total);
        const bool honourBackoff = !onProgress;
        const QDateTime runTime = nowUtc();
        int processed = 0;
        for (const db::Row& row : std::as_const(kept)) {
          const qint64 id = row.value(QStringLiteral("id")).toLongLong();
          if (honourBackoff && nextRetryAtByQueueId.contains(id) && nextRetryAtByQueueId.value(id) > runTime) continue;

          std::exception_ptr rowError;
          bool corrupt = false;
          bool accepted = false;
          QJsonObject payload;
          try {
            const QString type = read::text(row.value(QStringLiteral("type")));
            switch (decodePayload(row.value(QStringLiteral("payload")), &payload)) {
              case Decode::NotJson: throw FormatError("Queue payload is not valid JSON");
              case Decode::NotObject: throw std::runtime_error("Queue payload is not a JSON object");
              case Decode::Missing: throw std::runtime_error("Queue payload is missing");
              case Decode::Object: break;
            }
            repairPayload(payload);
            if (type != QLatin1String("PAYMENT") && type != QLatin1String("SAVE_TABLE_ORDER") &&
                type != QLatin1String("CANCEL_ORDER_ITEM"))
              throw StateError(("Unsupported sync queue type: " + type).toStdString());

            qCDebug(qv::lcSync).noquote()
                << QStringLiteral("📡 [SYNC] กำลังยิงคิว (%1) ID %2 ขึ้นเซิร์ฟเวอร์...").arg(type).arg(id);
            const QString url = ApiService::baseUrl() + QStringLiteral("/pos/sync");
            auto post = ApiService::postAuth(url, payload.toVariantMap(), kSyncTimeoutMs);
            const ApiResponse response = co_await std::move(post);
            qCDebug(qv::lcSync).noquote() << QStringLiteral("📥 [SYNC DEBUG] Queue %1 status: %2, body: %3")
                                                 .arg(id)
                                                 .arg(response.statusCode)
                                                 .arg(ErrorLoggerService::redactText(response.body));

            const QJsonDocument answer = QJsonDocument::fromJson(response.body.toUtf8());
            accepted = (response.statusCode == 200 || response.statusCode == 201) && answer.isObject() &&
                       answer.object().value(QStringLiteral("success")) == QJsonValue(true);
            if (!accepted) {
              const QString errorText = errorTextOf(response.body);
              if (failedAttemptsByQueueId.value(id, 0) == 0 && response.statusCode < 500)
                ErrorLoggerService::instance().logApiError(url, response.statusCode, response.body,
                                                           QStringLiteral("POST"), payload.toVariantMap());
              throw std::runtime_error(
                  QStringLiteral(
                      "Server rejected queue %1 (HTTP %2, error: %3). The local sale was preserved for retry.")
                      .arg(id)
                      .arg(response.statusCode)
                      .arg(errorText)
                      .toStdString());
            }
          } catch (const FormatError&) {
            rowError = std::current_exception();
            corrupt = true;
          } catch (const StateError&) {
            rowError = std::current_exception();
            corrupt = true;
          } catch (...) {
            rowError = std::current_exception();
          }

          if (accepted) {
            qCInfo(qv::lcSync).noquote() << QStringLiteral("✅ [SYNC] ส่งข้อมูลคิว ID %1 ขึ้น Cloud สำเร็จ!").arg(id);
            ++successes;
            if (forgetRetryState(id)) persistRetryState();
            std::exception_ptr cleanupError;
            try {
              auto remove = database->run([id, payload](Connection& c) { removeSyncedLocalData(c, id, payload); });
              co_await std::move(remove);
            } catch (...) {
              cleanupError = std::current_exception();
            }
            if (cleanupError) {
              // The server has the row: it must never be sent again. Marked
              // "done", the clean-up of completed rows removes it later.
              const QString why = exceptionText(cleanupError);
              qCWarning(qv::lcSync).noquote()
                  << QStringLiteral(
                         "⚠️ [SYNC] ล้างข้อมูลคิว %1 ไม่สำเร็จ: %2 "
                         "(ทำเครื่องหมาย "
                         "done)")
                         .arg(id)
                         .arg(why);
              ErrorLoggerService::instance().logAppError(
                  QStringLiteral("SyncCleanupError"), why, {},
                  {QStringLiteral("SyncManager"), QStringLiteral("SYNC_LOCAL_CLEANUP:%1").arg(id), {}});
              try {
                auto mark = database->execute(QStringLiteral("UPDATE sync_queue SET status = ? WHERE id = ?"),
                                              {QStringLiteral("done"), id});
                co_await std::move(mark);
              } catch (...) {
                // Still pending: it is sent again, which the server answers
                // as a duplicate without booking twice.
                rowError = std::current_exception();
              }
            }
            if (!rowError) {
              ++processed;
              progress(processed, total);
              continue;
            }
          }

          // A failed row.
          const int attempts = failedAttemptsByQueueId.value(id, 0) + 1;
          failedAttemptsByQueueId.insert(id, attempts);
          const QString why = exceptionText(rowError);
          if (corrupt) {
            qCWarning(qv::lcSync).noquote()
                << QStringLiteral(
                       "🗑️ [SYNC] คิว %1 เสียหาย ทำเครื่องหมาย "
                       "failed: "
                       "%2")
                       .arg(id)
                       .arg(why);
            ErrorLoggerService::instance().logAppError(
                corrupt ? QStringLiteral("SyncCorruptedQueueItem") : QString(), why, {},
                {QStringLiteral("SyncManager"), QStringLiteral("SYNC_CORRUPTED_QUEUE_ITEM:%1").arg(id), {}});
            try {
              auto mark = database->execute(QStringLiteral("UPDATE sync_queue SET status = ? WHERE id = ?"),
                                            {QStringLiteral("failed"), id});
              co_await std::move(mark);
            } catch (const std::exception& e) {
              qCWarning(qv::lcSync).noquote() << "[SYNC] Cannot mark queue" << id << "failed:" << e.what();
            }
            forgetRetryState(id);
            persistRetryState();
          } else {
            nextRetryAtByQueueId.insert(id, nowUtc().addSecs(backoffSeconds(attempts)));
            persistRetryState();
          }
          ++processed;
          progress(processed, total);
          qCWarning(qv::lcSync).noquote()
              << QStringLiteral("❌ [SYNC] ส่งคิว %1 ไม่ผ่าน (ครั้งที่ %2): %3 (เก็บไว้ส่งรอบหน้า)").arg(id).arg(attempts).arg(why);
          ++failures;
        }
      }
    }
    if (failures > 0)
      throw std::runtime_error(QStringLiteral("Sync failed for %1 item(s)").arg(failures).toStdString());
  } catch (...) {
    runError = std::current_exception();
  }

  isSyncingNotifier().setValue(0);
  auto count = updatePendingCount();
  co_await std::move(count);
  if (successes > 0) {
    qCInfo(qv::lcSync).noquote()
        << QStringLiteral("🎉 [SYNC] ซิงค์ข้อมูลสำเร็จ %1 รายการ -> แจ้งเตือนทุกหน้าจอให้รีเฟรชข้อมูลตัวเลข!").arg(successes);
    notifySyncSuccess();
  }
  if (runError) std::rethrow_exception(runError);
}

QCoro::Task<int> SyncManager::updatePendingCount() {
  try {
    // The shop is read before the rows, so that nothing waits between reading
    // the rows and publishing their number: a row counted on its own meanwhile
    // (countQueuedRow) is then either in the rows or added after them.
    std::optional<QString> brandId;
    try {
      auto readBrand = StorageService::getBrandId();
      brandId = co_await std::move(readBrand);
    } catch (...) {
      brandId.reset();
    }
    auto database = co_await DatabaseHelper::instance().database();
    auto select =
        database->query(QStringLiteral("SELECT payload FROM sync_queue WHERE status = ? ORDER BY id ASC"), {kPending});
    const db::Rows rows = co_await std::move(select);
    if (rows.isEmpty()) {
      pendingCountNotifier().setValue(0);
      countedShop = brandId;
      co_return 0;
    }
    if (!brandId) co_return pendingCountNotifier().value();
    int n = 0;
    for (const db::Row& r : rows)
      if (belongsTo(r.value(QStringLiteral("payload")), *brandId)) ++n;
    pendingCountNotifier().setValue(n);
    countedShop = brandId;
    co_return n;
  } catch (...) {
    co_return pendingCountNotifier().value();
  }
}

void SyncManager::countQueuedRow(const QString& shop) {
  if (!countedShop) {
    // Nothing counted yet in this process: one full count, in the background.
    [[maybe_unused]] auto count = updatePendingCount();
    return;
  }
  if (shop.isEmpty() || shop == *countedShop) {
    auto& n = pendingCountNotifier();
    n.setValue(n.value() + 1);
  }
}

// ---- Auto-sync -----------------------------------------------------------------

void SyncManager::startWifiFlush(const QString& errorPrefix) {
  const WifiFlushHook hook = wifiFlushHook();
  if (!hook) return;
  [](WifiFlushHook h, QString prefix) -> QCoro::Task<> {
    try {
      auto flush = h();
      co_await std::move(flush);
    } catch (const std::exception& e) {
      qCWarning(qv::lcSync).noquote() << prefix + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
  }(hook, errorPrefix);
}

void SyncManager::startGlobalAutoSync() {
  if (autoSyncStarted) return;
  autoSyncStarted = true;
  [[maybe_unused]] auto count = updatePendingCount();

  connectivitySubscription = quorvane::Messenger::instance().listen(kConnectivityChannel, [](const QVariant& event) {
    QStringList kinds;
    for (const QVariant& v : read::list(event)) kinds << read::trimmed(v);
    if (event.typeId() == QMetaType::QString) kinds << read::trimmed(event);
    bool online = false;
    for (const QString& k : std::as_const(kinds))
      if (k != QLatin1String("none")) online = true;
    const bool wasOffline = lastConnectivityOnline && !*lastConnectivityOnline;
    lastConnectivityOnline = online;
    if (online && wasOffline)
      startAfterReconnect(QStringLiteral("[SYNC] Auto-sync on network reconnected error"));
    else if (online)
      startInBackground(QStringLiteral("[SYNC] Auto-sync on network reconnected error"));
    if (isWifiOrEthernetResults(kinds)) startWifiFlush(QStringLiteral("[OCR Analytics] Wi-Fi flush error"));
  });

  reachabilitySubscription = QObject::connect(&ApiReachability::instance(), &ApiReachability::restored, [] {
    qCInfo(qv::lcSync).noquote() << QStringLiteral("[SYNC] Server answers again: sending the queue now");
    startAfterReconnect(QStringLiteral("[SYNC] Auto-sync on network reconnected error"));
  });

  autoSyncTimer = new Timer;
  autoSyncTimer->setSingleShot(false);
  QObject::connect(autoSyncTimer, &Timer::timeout,
                   [] { startInBackground(QStringLiteral("[SYNC] Periodic auto-sync error")); });
  autoSyncTimer->start(kAutoSyncIntervalMs);

  startInBackground(QStringLiteral("[SYNC] Initial auto-sync error"));
  startWifiFlush(QStringLiteral("[OCR Analytics] Initial Wi-Fi flush error"));
}

void SyncManager::stopGlobalAutoSync() {
  if (autoSyncTimer) {
    autoSyncTimer->stop();
    autoSyncTimer->deleteLater();
    autoSyncTimer = nullptr;
  }
  if (connectivitySubscription) {
    quorvane::Messenger::instance().stopListening(connectivitySubscription);
    connectivitySubscription = 0;
  }
  QObject::disconnect(reachabilitySubscription);
  lastConnectivityOnline.reset();
  reconnectRunWanted = false;
  autoSyncStarted = false;
}

bool SyncManager::isAutoSyncStarted() { return autoSyncStarted; }
bool SyncManager::hasAutoSyncTimer() { return autoSyncTimer != nullptr; }

void SyncManager::resetForTests() {
  stopGlobalAutoSync();
  countedShop.reset();
  failedAttemptsByQueueId.clear();
  nextRetryAtByQueueId.clear();
  retryStateLoad = false;
  wifiFlushHook() = nullptr;
}

// ---- Clean-up and details ------------------------------------------------------

QCoro::Task<> SyncManager::cleanupCompletedQueue() {
  auto database = co_await helper_.database();
  auto select = database->query(QStringLiteral("SELECT id, payload FROM sync_queue WHERE status = ? ORDER BY id ASC"),
                                {QStringLiteral("done")});
  const db::Rows rows = co_await std::move(select);
  for (const db::Row& r : rows) {
    const qint64 id = r.value(QStringLiteral("id")).toLongLong();
    QJsonObject payload;
    const Decode d = decodePayload(r.value(QStringLiteral("payload")), &payload);
    if (d == Decode::NotJson)
      throw FormatError(("Completed queue " + QString::number(id) + " is not JSON").toStdString());
    if (d == Decode::Object) {
      auto remove = database->run([id, payload](Connection& c) { removeSyncedLocalData(c, id, payload); });
      co_await std::move(remove);
    } else {
      auto remove = database->execute(QStringLiteral("DELETE FROM sync_queue WHERE id = ?"), {id});
      co_await std::move(remove);
    }
  }
}

QCoro::Task<QList<PendingSyncInfo>> SyncManager::getPendingSyncDetails() {
  QList<PendingSyncInfo> out;
  try {
    auto database = co_await DatabaseHelper::instance().database();
    auto select = database->query(QStringLiteral("SELECT id, payload FROM sync_queue WHERE status = ? ORDER BY id ASC"),
                                  {kPending});
    const db::Rows rows = co_await std::move(select);
    if (rows.isEmpty()) co_return out;
    const QString brandId = co_await StorageService::getBrandId();
    for (const db::Row& r : rows) {
      try {
        QJsonObject p;
        if (decodePayload(r.value(QStringLiteral("payload")), &p) != Decode::Object) continue;
        const QString shop = shopOfPayload(p);
        if (!shop.isEmpty() && shop != brandId) continue;
        const QJsonValue orderV = p.value(QStringLiteral("newOrderData"));
        const QJsonValue payV = p.value(QStringLiteral("paiOrderData"));
        const QJsonValue itemsV = p.value(QStringLiteral("itemsToSave"));
        if ((present(orderV) && !orderV.isObject()) || (present(payV) && !payV.isObject()) ||
            (present(itemsV) && !itemsV.isArray()))
          continue;
        const QJsonObject order = orderV.toObject();
        const QJsonObject pay = payV.toObject();
        const auto firstOf = [](std::initializer_list<QJsonValue> values) {
          for (const QJsonValue& v : values)
            if (present(v)) return v;
          return QJsonValue();
        };
        const QJsonValue idV = firstOf({p.value(QStringLiteral("orderId")), order.value(QStringLiteral("id")),
                                        pay.value(QStringLiteral("order_id"))});
        const QString orderId = present(idV) ? valueText(idV) : QStringLiteral("-");
        const QJsonValue amountV =
            firstOf({pay.value(QStringLiteral("total_amount")), order.value(QStringLiteral("total_price"))});
        const double amount = present(amountV) ? read::numberOr(read::fromJson(amountV), 0.0) : 0.0;
        const QJsonValue labelV = order.value(QStringLiteral("table_label"));
        const QString table = present(labelV) ? valueText(labelV) : QStringLiteral("Walk-in");
        const QJsonValue methodV = pay.value(QStringLiteral("payment_method"));
        const QString method = present(methodV) ? valueText(methodV) : QStringLiteral("CASH");
        const int itemCount = itemsV.isArray() ? int(itemsV.toArray().size()) : 1;
        const QJsonValue createdV =
            firstOf({order.value(QStringLiteral("created_at")), pay.value(QStringLiteral("created_at"))});
        QDateTime created = QDateTime::fromString(valueText(createdV), Qt::ISODateWithMs);
        if (!created.isValid()) created = nowUtc();
        if (created.timeSpec() == Qt::UTC || created.timeSpec() == Qt::OffsetFromUTC) created = created.toLocalTime();
        out.append(PendingSyncInfo(orderId, amount, table, method, itemCount, created));
      } catch (...) {
        // One unreadable row does not hide the others.
      }
    }
  } catch (...) {
    co_return QList<PendingSyncInfo>();
  }
  co_return out;
}

}  // namespace qv
