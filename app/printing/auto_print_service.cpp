/*
 * Turns incoming orders into kitchen tickets and prints them through a queue kept in the
 * preferences. An order enters as a ready ticket handed to enqueueReceipt, as a realtime message
 * that handleRealtimeOrder looks up first, or as a push message parked by
 * stashBackgroundRemoteMessage and later moved into the queue by drainInbox. processPendingQueue
 * then prints the queue entry by entry and moves each finished id to the printed or the given-up
 * list. Changes to the queue and these two lists run as short synchronous steps under the storage
 * lock, while claims_ covers in memory the orders still on their way into the queue. start has to
 * run before the timer, the return to the foreground or the order feed can set off any work.
 */
#include "printing/auto_print_service.h"
#include "core/iso_date_time.h"
#include "core/value_reader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <stdexcept>

#include "alerts/pos_realtime_service.h"
#include "core/clock.h"
#include "core/start_detached.h"
#include "data/database_helper.h"
#include "net/api_service.h"
#include "printing/printer_service.h"
#include "printing/printing_log.h"
#include "system/app_presence_service.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"
#include "session/stored_brand.h"

namespace qv {

namespace {

// Percent-encoded text is plain ASCII, so the Latin-1 conversion loses nothing.
QString uriComponent(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); }

// The first key present with a non-null value, as it is.
QVariant present(const QVariantMap& m, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const QVariant v = m.value(QLatin1String(k));
    if (!read::absent(v)) return v;
  }
  return {};
}

// One line of a kitchen ticket from an order line, its name as read.
QVariantMap ticketItem(const QVariantMap& i, const QVariant& name) {
  // The order of the keys is their precedence: a line with a null "quantity" and "qty" 2 prints as
  // 2. With neither key the line counts as one piece, and without a price as 0.
  const QVariant qty = present(i, {"quantity", "qty"});
  const QVariant price = present(i, {"price"});
  QVariantMap item;
  item.insert(QStringLiteral("product_name"), read::absent(name) ? QVariant(QStringLiteral("ไม่ระบุสินค้า")) : name);
  item.insert(QStringLiteral("quantity"), read::absent(qty) ? QVariant(1) : qty);
  // Variant and note are copied even when the line lacks them, so these keys exist in every ticket
  // item, possibly with an invalid value.
  item.insert(QStringLiteral("variant"), i.value(QStringLiteral("variant")));
  item.insert(QStringLiteral("note"), i.value(QStringLiteral("note")));
  item.insert(QStringLiteral("price"), read::absent(price) ? QVariant(0) : price);
  item.insert(QStringLiteral("toppings_snapshot"), present(i, {"toppings_snapshot", "toppings"}));
  return item;
}

// Blank text gives an invalid time. Both users of this function treat an invalid time like a stale
// one, so an entry without a usable time is given up and not printed.
QDateTime readDateTime(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  return read::isoDateTime(text.trimmed());
}

// Compares instants, so the zone a time was written in does not matter. The limit is strict: an
// age of exactly 900,000 ms is still fresh, and a time in the future gives a negative age and is
// fresh too.
bool olderThanStale(const QDateTime& t) { return nowMs() - t.toMSecsSinceEpoch() > AutoPrintService::kStaleMs; }

// A key never written reads as an empty list, so a store's first order needs no setup.
QStringList list(const QString& key) { return PreferenceStore::instance().getStringList(key).value_or(QStringList()); }

// Runs a synchronous step as a task, for the storage lock.
template <typename T>
QCoro::Task<T> invokeNow(std::function<T()> step) {
  // The step has no suspension point, so nothing else on this thread can come between its reads
  // and its writes. It is taken by value so that the coroutine owns it until it has run.
  if constexpr (std::is_void_v<T>) {
    step();
    co_return;
  } else {
    co_return step();
  }
}

// Looks in the order first, then in the cached settings of the store, and ends with a fixed text.
// A cache that is not a JSON object is passed over, so the result is not empty.
QString storeName(const QVariantMap& orderData, const QString& brandId) {
  QString name = PrinterService::firstText(orderData, {"brand_name", "brandName"});
  if (!name.isEmpty()) return name;
  const QString cached =
      PreferenceStore::instance().getString(QStringLiteral("cached_brand_settings_") + brandId).value_or(QString());
  if (!cached.trimmed().isEmpty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(cached.toUtf8());
    if (doc.isObject()) name = AutoPrintService::text(doc.object().value(QStringLiteral("name")).toVariant());
  }
  return name.isEmpty() ? QStringLiteral("ร้านของคุณ") : name;
}

}  // namespace

// ------------------------------------------------------------------ entries

QString PrintQueueEntry::toJson() const {
  const QJsonObject o{{QStringLiteral("id"), id},
                      {QStringLiteral("brandId"), brandId},
                      {QStringLiteral("receiptData"), QJsonObject::fromVariantMap(receiptData)},
                      {QStringLiteral("createdAt"), createdAt},
                      {QStringLiteral("attempts"), attempts}};
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<PrintQueueEntry> PrintQueueEntry::fromJson(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  if (!o.value(QStringLiteral("receiptData")).isObject()) return std::nullopt;
  PrintQueueEntry e;
  // Read through QVariant so that an id stored as the number 42 comes back as the text "42"; ids
  // are compared as text everywhere.
  e.id = o.value(QStringLiteral("id")).toVariant().toString();
  e.brandId = o.value(QStringLiteral("brandId")).toVariant().toString();
  e.receiptData = o.value(QStringLiteral("receiptData")).toObject().toVariantMap();
  e.createdAt = o.value(QStringLiteral("createdAt")).toVariant().toString();
  bool ok = false;
  // Goes through text so that 2 and "2" both read as 2. A missing or fractional count becomes 0,
  // which gives the entry its full number of tries again.
  const int n = o.value(QStringLiteral("attempts")).toVariant().toString().toInt(&ok);
  e.attempts = ok ? n : 0;
  return e;
}

// ------------------------------------------------------------------ service

AutoPrintService& AutoPrintService::instance() {
  // Allocated once and not deleted here, so the object is not torn down among the other statics
  // when the program exits.
  static AutoPrintService* service = new AutoPrintService;
  return *service;
}

// These prefixes are the names under which the state is stored. Changing one leaves the existing
// list unread; with the printed list, orders already printed would look new.
QString AutoPrintService::queueKey(const QString& b) { return QStringLiteral("auto_print_queue_") + b; }
QString AutoPrintService::printedKey(const QString& b) { return QStringLiteral("auto_printed_orders_") + b; }
QString AutoPrintService::abandonedKey(const QString& b) { return QStringLiteral("auto_print_abandoned_") + b; }

// Texts that cannot be parsed are skipped but stay stored; they disappear when removeFromQueue
// next rewrites the list.
QList<PrintQueueEntry> AutoPrintService::storedQueue(const QString& brandId) {
  QList<PrintQueueEntry> out;
  for (const QString& t : list(queueKey(brandId)))
    if (auto e = PrintQueueEntry::fromJson(t)) out << *e;
  return out;
}

QString AutoPrintService::ticketOrderId(const QVariantMap& ticket) {
  return PrinterService::firstText(ticket, {"order_id", "orderId"});
}

void AutoPrintService::start(const QString& brandId) {
  // A blank id keeps the store remembered from an earlier start.
  if (!brandId.trimmed().isEmpty()) brandId_ = brandId.trimmed();
  // Makes a followOrders or handleRealtimeOrder that is still waiting from an earlier start give
  // up when it resumes.
  ++runGeneration_;
  // start may be called again without a stop. The old connection has to go first, or one return to
  // the foreground would set off several passes.
  if (lifecycle_) disconnect(lifecycle_);
  // Passes are refused while the program is not in the foreground, so the return to it starts one
  // without waiting for the timer.
  lifecycle_ = connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](AppLifecycleState s) {
    if (s == AppLifecycleState::resumed) startDetached(processPendingQueue());
  });
  delete passTimer_;
  passTimer_ = new Timer(this);
  connect(passTimer_, &Timer::timeout, this, [this] {
    // The switch may change at any time and a screen may close the socket, so each tick checks the
    // feed as well as the queue.
    startDetached(followOrders());
    startDetached(processPendingQueue());
  });
  passTimer_->start(kPassIntervalMs);
  startDetached(followOrders());
  startDetached(processPendingQueue());
}

void AutoPrintService::stop() {
  // Drops order lookups that are still waiting. A pass already printing goes on, as runPass does
  // not look at the generation.
  ++runGeneration_;
  delete passTimer_;
  passTimer_ = nullptr;
  if (lifecycle_) disconnect(lifecycle_);
  lifecycle_ = {};
  // Must come before listeningFor_ is cleared, because isListeningForOrders reads that field and
  // would answer no.
  if (isListeningForOrders()) PosRealtimeService::instance().stop(RealtimeListener::AutoPrint);
  listeningFor_.reset();
}

bool AutoPrintService::isListeningForOrders() const {
  // Both sides have to agree. When a screen has closed the socket, listeningFor_ is still set but
  // the feed says no, and the next followOrders joins again.
  return listeningFor_.has_value() && PosRealtimeService::instance().isListening(RealtimeListener::AutoPrint);
}

QCoro::Task<> AutoPrintService::followOrders() {
  // Taken before the first wait, so that a start or stop during the waits below shows up as a
  // different number.
  const quint64 generation = runGeneration_;
  try {
    auto reading = brandIdOr(brandId_.value_or(QString()));
    const QString brand = co_await std::move(reading);
    if (brand.isEmpty()) co_return;
    auto gate = isAutoPrintEnabled(brand);
    const bool on = co_await std::move(gate);
    // stop or a new start may have run during the waits. Without this check a late call would join
    // the socket again after stop, or join it for the previous store.
    if (generation != runGeneration_ || !passTimer_) co_return;
    PosRealtimeService& feed = PosRealtimeService::instance();
    if (!on) {
      if (isListeningForOrders()) feed.stop(RealtimeListener::AutoPrint);
      listeningFor_.reset();
      co_return;
    }
    // Listening already (a screen's stop of the whole socket drops it).
    if (isListeningForOrders() && listeningFor_ == brand) co_return;
    PosRealtimeService::Listener listener;
    // The store is captured by value: orders heard by this listener belong to the store it was
    // joined for, even if brandId_ changes later.
    listener.onNewOrder = [this, brand](const QVariantMap& message) {
      startDetached(handleRealtimeOrder(brand, message));
    };
    listeningFor_ = brand;
    feed.start(RealtimeListener::AutoPrint, brand, std::move(listener));
  } catch (const std::exception& e) {
    // Only logged, because the task is started detached and has no caller to take the error. The
    // next timer tick tries again.
    qCWarning(lcPrinting).noquote() << "[AutoPrint] the order feed could not be followed:" << exceptionText(e);
  }
}

void AutoPrintService::resetForTests() {
  stop();
  claims_.clear();
  brandId_.reset();
  isProcessing_ = false;
}

QCoro::Task<bool> AutoPrintService::isAutoPrintEnabled(QString brandId) {
  return switchOrPrinterSet(QStringLiteral("auto_print_new_order_") + brandId, brandId);
}

QCoro::Task<bool> AutoPrintService::switchOrPrinterSet(QString switchKey, QString brandId) {
  PreferenceStore& prefs = PreferenceStore::instance();
  // A stored switch decides alone: a stored false keeps printing off even when a printer is
  // configured.
  if (prefs.contains(switchKey)) co_return prefs.getBool(switchKey).value_or(false);
  auto reading = DatabaseHelper::instance().getPrinterSettings(brandId);
  const std::optional<QVariantMap> row = co_await std::move(reading);
  // One non-blank field is enough, whichever kind of printer it names. The address kept in the
  // preferences is asked only when the row is missing or names none.
  if (row)
    for (const char* k : {"mac", "ip", "windows_printer_name"})
      if (!text(row->value(QLatin1String(k))).isEmpty()) co_return true;
  co_return !prefs.getString(QStringLiteral("printer_mac_") + brandId).value_or(QString()).trimmed().isEmpty();
}

bool AutoPrintService::handledNow(const QString& brandId, const QString& orderId) {
  // Leaves claims_ out on purpose: enqueueReceipt calls this while holding the claim on the same
  // order and would otherwise refuse its own ticket. The callers run it inside a locked step, so
  // the answer still holds when they write.
  if (list(printedKey(brandId)).contains(orderId) || list(abandonedKey(brandId)).contains(orderId)) return true;
  const QList<PrintQueueEntry> queue = storedQueue(brandId);
  return std::any_of(queue.begin(), queue.end(), [&](const PrintQueueEntry& e) { return e.id == orderId; });
}

void AutoPrintService::writeList(const QString& key, const QStringList& values) {
  if (PreferenceStore::instance().setStringList(key, values)) return;
  // What the store holds in memory may now differ from the file: read it again.
  PreferenceStore::instance().close();
  // Throwing stops a step of several writes at the first one that fails, so an entry is not taken
  // off the queue when its id could not be recorded.
  throw std::runtime_error(("Cannot persist auto print state: " + key).toStdString());
}

void AutoPrintService::addToList(const QString& key, const QString& orderId) {
  // The newest id goes first and an id already listed moves up: adding A to [B, A] gives [A, B].
  // Once 160 ids are stored, a new one pushes out the oldest at the end.
  QStringList next{orderId};
  for (const QString& id : list(key))
    if (id != orderId) next << id;
  writeList(key, next.mid(0, kListCap));
}

void AutoPrintService::removeFromQueue(const QString& brandId, const QString& orderId) {
  QStringList next;
  for (const QString& t : list(queueKey(brandId))) {
    const auto e = PrintQueueEntry::fromJson(t);
    // The other entries keep their stored text unchanged, while texts that cannot be parsed are
    // dropped. An id that is not queued is no error.
    if (e && e->id != orderId) next << t;
  }
  writeList(queueKey(brandId), next);
}

QCoro::Task<bool> AutoPrintService::isOrderHandled(QString brandId, QString orderId) {
  // Asked first because an order being queued is in no stored list while enqueueReceipt still
  // waits for the switch or the lock.
  if (claims_.contains(brandId + QStringLiteral("::") + orderId)) co_return true;
  std::function<bool()> step = [brandId, orderId] { return handledNow(brandId, orderId); };
  auto checking = locked<bool>([step] { return invokeNow<bool>(step); });
  co_return co_await std::move(checking);
}

QCoro::Task<> AutoPrintService::enqueueReceipt(QString brandId, QVariantMap ticket) {
  const QString orderId = ticketOrderId(ticket);
  if (orderId.isEmpty()) co_return;
  const QString claim = brandId + QStringLiteral("::") + orderId;
  // A second call for the same order returns at once; it does not wait for the first one to
  // finish.
  if (claims_.contains(claim)) co_return;
  // Set before the first co_await, so two calls for one order cannot both get past the check
  // above.
  claims_.insert(claim);
  // Keeps the error until the claim is removed. A claim left behind would make isOrderHandled
  // answer yes for this order until the claims are cleared.
  std::exception_ptr failure;
  try {
    auto gate = isAutoPrintEnabled(brandId);
    const bool on = co_await std::move(gate);
    if (on) {
      std::function<bool()> inserting = [brandId, orderId, ticket] {
        // Checked inside the lock because the order may have been queued from the inbox or printed
        // during the wait for the switch.
        if (handledNow(brandId, orderId)) return false;
        PrintQueueEntry entry;
        entry.id = orderId;
        entry.brandId = brandId;
        entry.receiptData = ticket;
        // The age counts from the moment of queuing here, while drainInbox uses the time the
        // message was received.
        entry.createdAt = nowUtc().toLocalTime().toString(Qt::ISODateWithMs);
        // The new ticket goes to the front and so prints first in the next pass. With 80 entries
        // already stored, the cap below cuts off the last one.
        QStringList next{entry.toJson()};
        for (const QString& t : list(queueKey(brandId))) {
          const auto e = PrintQueueEntry::fromJson(t);
          if (e && e->id != orderId) next << t;
        }
        writeList(queueKey(brandId), next.mid(0, kQueueCap));
        return true;
      };
      auto inserted = locked<bool>([inserting] { return invokeNow<bool>(inserting); });
      // Only a new entry starts a pass. If a pass or another print is running, processPendingQueue
      // returns at once and the ticket waits in the queue for a later one.
      if (co_await std::move(inserted)) {
        auto pass = processPendingQueue();
        co_await std::move(pass);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  claims_.remove(claim);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AutoPrintService::processPendingQueue() {
  if (isProcessing_ || PrinterService::isPrinting() || AppLifecycle::instance().state() != AppLifecycleState::resumed)
    co_return;
  // Set before the first wait, so the timer, a return to the foreground and a new order cannot
  // start two passes that print the same entry.
  isProcessing_ = true;
  try {
    auto pass = runPass();
    co_await std::move(pass);
  } catch (const std::exception& e) {
    const QString why = exceptionText(e);
    qCWarning(lcPrinting).noquote() << "[AutoPrint] queue processing failed:" << why;
    ErrorLoggerService::Context context;
    context.screenName = QStringLiteral("AutoPrintService");
    context.action = QStringLiteral("processPendingQueue");
    ErrorLoggerService::instance().logAppError(e, {}, context);
  }
  // Also reached after a logged failure. If the flag stayed set, later passes would turn back at
  // the first check.
  isProcessing_ = false;
}

QCoro::Task<> AutoPrintService::runPass() {
  auto storeRead = brandIdOr(brandId_.value_or(QString()));
  const QString brand = co_await std::move(storeRead);
  if (brand.isEmpty()) co_return;
  // With the switch off the pass ends before it touches anything, so queued tickets and parked
  // messages stay stored.
  auto gate = isAutoPrintEnabled(brand);
  if (!(co_await std::move(gate))) co_return;

  // The inbox is emptied before the queue is read, so parked orders can print in this same pass.
  std::function<void()> draining = [brand] { drainInbox(brand); };
  auto drained = locked<void>([draining] { return invokeNow<void>(draining); });
  co_await std::move(drained);
  std::function<QList<PrintQueueEntry>()> reading = [brand] { return storedQueue(brand); };
  auto snapshotTask = locked<QList<PrintQueueEntry>>([reading] { return invokeNow<QList<PrintQueueEntry>>(reading); });
  // The loop works on a copy, and the lock is free while a ticket prints. Orders queued in the
  // meantime are not in the copy and wait for the next pass.
  const QList<PrintQueueEntry> snapshot = co_await std::move(snapshotTask);

  for (const PrintQueueEntry& entry : snapshot) {
    // The program may leave the foreground between two tickets; the remaining entries then stay
    // queued.
    if (AppLifecycle::instance().state() != AppLifecycleState::resumed) co_return;
    const QString id = entry.id;
    std::function<int()> triage = [brand, entry] {
      // 0: print it; 1: already done, removed; 2: given up, removed.
      if (list(printedKey(brand)).contains(entry.id) || list(abandonedKey(brand)).contains(entry.id)) {
        removeFromQueue(brand, entry.id);
        return 1;
      }
      const QDateTime created = readDateTime(entry.createdAt);
      if (!created.isValid() || olderThanStale(created) || entry.attempts >= kMaxAttempts) {
        qCWarning(lcPrinting).noquote() << QStringLiteral(
                                               "[AutoPrint] Dropping stale/exhausted queue entry %1 (attempts: %2, "
                                               "createdAt: %3)")
                                               .arg(entry.id)
                                               .arg(entry.attempts)
                                               .arg(entry.createdAt);
        // The id is recorded before the entry is removed. If the second write fails, the next pass
        // finds the id listed and clears the entry.
        addToList(abandonedKey(brand), entry.id);
        removeFromQueue(brand, entry.id);
        return 2;
      }
      return 0;
    };
    auto triaging = locked<int>([triage] { return invokeNow<int>(triage); });
    if (co_await std::move(triaging) != 0) continue;

    ErrorLoggerService& logger = ErrorLoggerService::instance();
    auto crumb = logger.startOperationBreadcrumb(QStringLiteral("AutoPrintService.printReceipt"),
                                                 QStringLiteral("AutoPrintService"),
                                                 QVariantMap{{QStringLiteral("order_id"), id},
                                                             {QStringLiteral("attempt"), entry.attempts + 1},
                                                             {QStringLiteral("queue_length"), snapshot.size()}});
    co_await std::move(crumb);
    bool printed = false;
    // The breadcrumb must be closed after a failed print too, and C++ does not allow co_await
    // inside a catch block, so the error is carried past it.
    std::exception_ptr failure;
    try {
      auto printing = PrinterService::printReceipt(entry.receiptData, brand, false);
      printed = co_await std::move(printing);
    } catch (...) {
      failure = std::current_exception();
    }
    auto ending = logger.endOperationBreadcrumb();
    co_await std::move(ending);
    // An exception ends the pass and is logged by processPendingQueue. It leaves attempts as it
    // is; only a print that returns false is counted.
    if (failure) std::rethrow_exception(failure);

    if (printed) {
      std::function<void()> done = [brand, id] {
        // Recorded as printed first: if the removal fails, the next triage clears the entry
        // without printing it again.
        addToList(printedKey(brand), id);
        removeFromQueue(brand, id);
      };
      auto marking = locked<void>([done] { return invokeNow<void>(done); });
      co_await std::move(marking);
      continue;
    }
    // A new entry has attempts 0. Its first two failed prints store 1 and 2; the third makes n 3,
    // which equals kMaxAttempts, and the order is given up.
    const int n = entry.attempts + 1;
    if (n >= kMaxAttempts) {
      qCWarning(lcPrinting).noquote() << QStringLiteral(
                                             "[AutoPrint] Max attempts (%1) reached for order %2 - removing from queue")
                                             .arg(kMaxAttempts)
                                             .arg(id);
      ErrorLoggerService::Context context;
      context.screenName = QStringLiteral("AutoPrintService");
      context.action = QStringLiteral("processPendingQueue");
      context.extra = {{QStringLiteral("order_id"), id},
                       {QStringLiteral("attempts"), n},
                       {QStringLiteral("queue_size"), snapshot.size()}};
      logger.logAppError(QStringLiteral("AutoPrintMaxAttemptsExhausted"),
                         QStringLiteral("AutoPrintMaxAttemptsExhausted: พิมพ์ใบออเดอร์อัตโนมัติไม่สำเร็จครบ %1 ครั้ง "
                                        "(order: %2)")
                             .arg(kMaxAttempts)
                             .arg(id),
                         {}, context);
      std::function<void()> giveUp = [brand, id] {
        addToList(abandonedKey(brand), id);
        removeFromQueue(brand, id);
      };
      auto givingUp = locked<void>([giveUp] { return invokeNow<void>(giveUp); });
      co_await std::move(givingUp);
    } else {
      std::function<void()> count = [brand, id, n] {
        QStringList next;
        // Reads the stored queue again and changes only this entry. Writing the copy back would
        // lose orders queued while the ticket was printing.
        for (const QString& t : list(queueKey(brand))) {
          auto e = PrintQueueEntry::fromJson(t);
          if (!e) continue;
          if (e->id == id) e->attempts = n;
          next << e->toJson();
        }
        writeList(queueKey(brand), next);
      };
      auto counting = locked<void>([count] { return invokeNow<void>(count); });
      co_await std::move(counting);
    }
    // The others wait for the next pass: the printer has just failed.
    co_return;
  }
}

// ------------------------------------------------------------------ realtime

namespace {

// A bill the counter made itself: its ticket is the counter's business.
bool staffOrder(const QVariantMap& m) {
  const QString channel = AutoPrintService::text(m.value(QStringLiteral("channel"))).toLower();
  return channel == QLatin1String("staff_pos") || channel == QLatin1String("pos") ||
         read::isTrue(m.value(QStringLiteral("is_local")));
}

}  // namespace

std::optional<QVariantMap> AutoPrintService::ticketFromOrder(const QVariantMap& order, const QString& brandId) {
  const QString channel = text(order.value(QStringLiteral("channel"))).toLower();
  // Compared after trimming and lower-casing, so " QR" passes. Any other channel, a missing one
  // included, gives no ticket.
  if (channel != QLatin1String("qr") && channel != QLatin1String("customer_qr") && channel != QLatin1String("table_qr"))
    return std::nullopt;
  const QString status = text(order.value(QStringLiteral("status"))).toLower();
  if (status != QLatin1String("pending") && status != QLatin1String("preparing")) return std::nullopt;
  const QString orderId = text(order.value(QStringLiteral("id")));
  if (orderId.isEmpty()) return std::nullopt;
  QVariantList items;
  for (const QVariant& v : order.value(QStringLiteral("order_items")).toList()) {
    if (v.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap i = v.toMap();
    // Cancelled lines are left off the ticket; an order with nothing else on it gives none.
    if (text(i.value(QStringLiteral("status"))).toLower() == QLatin1String("cancelled")) continue;
    items << ticketItem(i, present(i, {"product_name", "name"}));
  }
  if (items.isEmpty()) return std::nullopt;
  const QVariant label = order.value(QStringLiteral("table_label"));
  QVariantMap ticket;
  ticket.insert(QStringLiteral("brand_name"), storeName(order, brandId));
  ticket.insert(QStringLiteral("table_label"), read::absent(label) ? QVariant(QStringLiteral("Walk-in")) : label);
  ticket.insert(QStringLiteral("order_id"), orderId);
  ticket.insert(QStringLiteral("items"), items);
  ticket.insert(QStringLiteral("total_amount"), read::numberOr(order.value(QStringLiteral("total_price")), 0.0));
  ticket.insert(QStringLiteral("is_kitchen_ticket"), true);
  return ticket;
}

QCoro::Task<> AutoPrintService::handleRealtimeOrder(QString brandId, QVariantMap message) {
  // Brand and message come in by value because this task outlives the listener call that started
  // it.
  const quint64 generation = runGeneration_;
  const QString orderId = PosRealtimeService::orderIdOf(message);
  // An order without an id cannot be looked up; the POS screen's own road
  // takes those from the message.
  if (orderId.isEmpty() || staffOrder(message)) co_return;
  try {
    // An early check that saves the network lookup. enqueueReceipt checks again under the lock, as
    // another road may queue the order in the meantime.
    auto asking = isOrderHandled(brandId, orderId);
    if (co_await std::move(asking)) co_return;
    std::optional<QVariantMap> found;
    // Up to four lookups with a pause before the second, third and fourth, because the order may
    // not be listed yet. A failed reply or an unreadable body uses up one try.
    for (int attempt = 1; attempt <= 4 && !found; ++attempt) {
      if (attempt > 1) co_await sleepFor(900);
      // Checked after the pause and again after the request, so a stop or restart in between ends
      // the lookup without queuing anything.
      if (generation != runGeneration_) co_return;
      auto reading = ApiService::getAuth(ApiService::initPos(), brandId);
      const ApiResponse r = co_await std::move(reading);
      if (generation != runGeneration_) co_return;
      if (r.statusCode != 200) continue;
      const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
      if (!doc.isObject()) continue;
      QJsonObject body = doc.object();
      // Accepts the orders at the top level of the reply or inside a "data" object.
      if (body.value(QStringLiteral("data")).isObject()) body = body.value(QStringLiteral("data")).toObject();
      for (const QJsonValue& v : body.value(QStringLiteral("unpaid_orders")).toArray())
        if (text(v.toObject().value(QStringLiteral("id")).toVariant()) == orderId) found = v.toObject().toVariantMap();
    }
    std::optional<QVariantMap> ticket = found ? ticketFromOrder(*found, brandId) : std::nullopt;
    // The message is used only when the order was not found. An order found but not suitable, for
    // example already past "preparing", gives no ticket and must not get one from the older
    // message.
    if (!found) ticket = ticketFromMessageData(message, brandId);
    if (!ticket) co_return;
    auto queuing = enqueueReceipt(brandId, *ticket);
    co_await std::move(queuing);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[AutoPrint] the ticket of order" << orderId
                                    << "could not be queued:" << exceptionText(e);
  }
}

// ------------------------------------------------------------------ inbox

std::optional<QVariantMap> AutoPrintService::ticketFromMessageData(const QVariantMap& data, const QString& brandId) {
  // Unlike ticketFromOrder, this does not look at the channel, the status or cancelled lines; it
  // takes the message's lines as they are.
  const std::optional<QVariantMap> order = orderData(data);
  if (!order) return std::nullopt;
  const QVariant source = present(*order, {"items", "order_items"});
  if (source.typeId() != QMetaType::QVariantList || source.toList().isEmpty()) return std::nullopt;
  QVariantList items;
  for (const QVariant& v : source.toList()) {
    if (v.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap i = v.toMap();
    items << ticketItem(i, present(i, {"product_name", "productName", "name"}));
  }
  // The order's own fields win over those of the surrounding message, for the label as for the id
  // below.
  QVariant label = present(*order, {"table_label", "tableLabel", "tableName"});
  if (read::absent(label)) label = present(data, {"table_label"});
  QVariant orderId = present(*order, {"order_id", "orderId"});
  if (read::absent(orderId)) orderId = present(data, {"order_id", "orderId"});
  // The queue needs an id, so the current time stands in for a missing one. It differs at each
  // reading and cannot match an id in the stored lists.
  if (read::absent(orderId)) orderId = QString::number(nowMs());
  const QVariant total = present(*order, {"total_amount", "totalPrice"});
  QVariantMap ticket;
  ticket.insert(QStringLiteral("brand_name"), storeName(*order, brandId));
  ticket.insert(QStringLiteral("table_label"), read::absent(label) ? QVariant(QStringLiteral("Walk-in")) : label);
  ticket.insert(QStringLiteral("order_id"), orderId);
  ticket.insert(QStringLiteral("items"), items);
  ticket.insert(QStringLiteral("total_amount"), read::absent(total) ? QVariant(0) : total);
  ticket.insert(QStringLiteral("is_kitchen_ticket"), true);
  return ticket;
}

void AutoPrintService::drainInbox(const QString& brandId) {
  PreferenceStore& prefs = PreferenceStore::instance();
  // The background handler writes the file behind this store's back.
  prefs.close();
  QStringList keys;
  const QString prefix = inboxPrefix(brandId);
  for (const QString& k : prefs.keys())
    if (k.startsWith(prefix)) keys << k;
  // Gives a fixed order by key, which means by the text of the order id and not by arrival.
  std::sort(keys.begin(), keys.end());
  auto drop = [&prefs](const QString& key) {
    if (!prefs.remove(key)) {
      prefs.close();
      throw std::runtime_error(("Cannot persist auto print state: " + key).toStdString());
    }
  };
  for (const QString& key : keys) {
    const std::optional<QString> value = prefs.getString(key);
    if (!value) continue;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(value->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value(QStringLiteral("data")).isObject()) {
      // Removed because it would fail in the same way at every later pass.
      drop(key);
      continue;
    }
    const QDateTime received = readDateTime(doc.object().value(QStringLiteral("receivedAt")).toString());
    const auto ticket =
        ticketFromMessageData(doc.object().value(QStringLiteral("data")).toObject().toVariantMap(), brandId);
    const QString orderId = ticket ? ticketOrderId(*ticket) : QString();
    // Two messages may be parked for one order. The first is queued, and the second is then found
    // handled and dropped here.
    if (orderId.isEmpty() || handledNow(brandId, orderId)) {
      drop(key);
      continue;
    }
    if (!received.isValid() || olderThanStale(received)) {
      // Recording the id as given up also stops the other roads from printing this late order.
      addToList(abandonedKey(brandId), orderId);
      drop(key);
      continue;
    }
    QStringList queue = list(queueKey(brandId));
    // A full queue leaves the message parked for a later pass and pushes no waiting ticket out.
    // The loop goes on, so useless messages after it are still cleared.
    if (queue.size() >= kQueueCap) continue;
    PrintQueueEntry entry;
    entry.id = orderId;
    entry.brandId = brandId;
    entry.receiptData = *ticket;
    // Keeps the time of receipt, so time spent parked counts towards the age: after 10 minutes in
    // the inbox, 5 remain for printing.
    entry.createdAt = received.toUTC().toString(Qt::ISODateWithMs);
    queue << entry.toJson();
    // The queue is written before the parked message is removed. If the removal fails, the next
    // drain finds the order handled and drops the message; the other way round a failed write
    // would lose the order.
    writeList(queueKey(brandId), queue);
    drop(key);
  }
}

QString AutoPrintService::text(const QVariant& value) { return read::trimmed(value); }

QString AutoPrintService::inboxPrefix(const QString& brandId) {
  // The closing underscore keeps the prefix of store "1" from matching the keys of store "12".
  return QStringLiteral("auto_print_bg_inbox_") + uriComponent(brandId) + QLatin1Char('_');
}

std::optional<QVariantMap> AutoPrintService::orderData(const QVariantMap& data) {
  QVariant raw = data.value(QStringLiteral("orderData"));
  // The second spelling is tried only when the first is blank and not a map; a map has to be
  // recognised by its type, not by its text.
  if (text(raw).isEmpty() && raw.typeId() != QMetaType::QVariantMap) raw = data.value(QStringLiteral("order_data"));
  return read::mapOrObjectText(raw);
}

QCoro::Task<> AutoPrintService::stashBackgroundRemoteMessage(RemoteMessage message) {
  const QVariantMap& data = message.data;
  if (data.value(QStringLiteral("type")).toString() != QLatin1String("NEW_ORDER")) co_return;
  auto reading = StorageService::getBrandId();
  const QString current = (co_await reading).trimmed();
  QString brand = PrinterService::firstText(data, {"brandId", "brand_id"});
  // A message that names no store counts as meant for the signed-in one.
  if (brand.isEmpty()) brand = current;
  if (brand.isEmpty()) co_return;
  if (!current.isEmpty() && brand != current) co_return;
  const std::optional<QVariantMap> order = orderData(data);
  if (!order) co_return;
  QString orderId = PrinterService::firstText(*order, {"order_id", "orderId"});
  if (orderId.isEmpty()) orderId = PrinterService::firstText(data, {"order_id", "orderId"});
  if (orderId.isEmpty()) co_return;

  // The sending time is preferred, so a message delivered late is already that much older when
  // drainInbox checks its age.
  const QDateTime received = message.sentTime && message.sentTime->isValid() ? message.sentTime->toUTC() : nowUtc();
  // The random ending gives each delivery a key of its own. A repeated message overwrites nothing,
  // and this writer never rewrites the lists that the running program changes.
  const QString key = inboxPrefix(brand) + uriComponent(orderId) + QLatin1Char('_') +
                      QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Stores the raw message data and not a ticket; drainInbox builds the ticket when it reads the
  // message.
  QJsonObject entry{{QStringLiteral("data"), QJsonObject::fromVariantMap(data)},
                    {QStringLiteral("receivedAt"), received.toString(Qt::ISODateWithMs)}};
  const QString value = QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact));
  if (!PreferenceStore::instance().setString(key, value))
    throw std::runtime_error("Cannot persist background print inbox");
}

}  // namespace qv
