// Incoming customer orders on the open POS screen: the realtime feed's
// callbacks, the refresh's newly seen orders, the order alert and the kitchen
// ticket handed to the auto-print queue. Every order is printed at most once
// because every road asks the queue whether the order is handled before it
// builds a ticket.
#include <QJsonObject>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <algorithm>
#include <exception>

#include "core/start_detached.h"
#include "pos/pos_screen.h"
#include "alerts/app_notification_service.h"
#include "alerts/pos_realtime_service.h"
#include "session/preference_store.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "pos/pos_log.h"
#include "printing/auto_print_service.h"

namespace qv {

namespace {

const QString kNewOrderBody = QStringLiteral("🔔 ออเดอร์ใหม่เข้ามาแล้ว!");

// The first key whose value is present (not missing, not null), copied as is.
QVariant present(const QVariantMap& m, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    const QVariant v = m.value(QString::fromLatin1(k));
    if (!read::absent(v)) return v;
  }
  return {};
}

QVariant orDefault(const QVariant& v, const QVariant& fallback) { return read::absent(v) ? fallback : v; }

// One item of a kitchen ticket, in its fixed key order.
QVariantMap ticketItem(const QVariantMap& item, const QVariant& productName, const QVariant& toppings) {
  QVariantMap out;
  out.insert("product_name", orDefault(productName, QStringLiteral("ไม่ระบุสินค้า")));
  // Falls back from "quantity" to "qty" and then to 1, so a line without a count still prints as
  // one piece.
  out.insert("quantity", orDefault(present(item, {"quantity", "qty"}), 1));
  out.insert("variant", item.value("variant"));
  out.insert("note", item.value("note"));
  out.insert("price", orDefault(item.value("price"), 0));
  out.insert("toppings_snapshot", toppings);
  return out;
}

// The live (not cancelled) item maps of an order, as ticket items.
QVariantList liveTicketItems(const QVariantMap& order, bool toppingsFallback) {
  QVariantList items;
  for (const QVariant& v : order.value("order_items").toList()) {
    // Entries that are not maps are passed over, and so are cancelled lines in any letter case. An
    // order with nothing else left yields an empty list, on which the callers make no ticket.
    if (v.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap item = v.toMap();
    if (read::text(item.value("status")).toLower() == QLatin1String("cancelled")) continue;
    // The refresh road passes true and accepts "toppings" when the snapshot is absent; the
    // realtime road passes false and reads the snapshot alone.
    const QVariant toppings =
        toppingsFallback ? present(item, {"toppings_snapshot", "toppings"}) : item.value("toppings_snapshot");
    items << ticketItem(item, present(item, {"product_name", "name"}), toppings);
  }
  return items;
}

IncomingOrderTicket makeTicket(const QString& brandName, const QVariant& tableLabel, const QVariant& orderId,
                               const QVariantList& items, const QVariant& total) {
  // A QVariantMap keeps keys sorted; the printing side reads them by name.
  IncomingOrderTicket t;
  t.insert("brand_name", brandName);
  t.insert("table_label", orDefault(tableLabel, QStringLiteral("Walk-in")));
  t.insert("order_id", orderId);
  t.insert("items", items);
  t.insert("total_amount", total);
  t.insert("is_kitchen_ticket", true);
  return t;
}

qint64 createdAtMs(const QVariantMap& order) {
  // A text the millisecond format rejects gets a second try as plain ISO. A missing or unreadable
  // time gives 0, which puts the order behind those with a present-day date when findIncomingOrder
  // sorts newest first.
  const auto text = PosScreenState::nonEmptyText(order.value("created_at"));
  if (!text) return 0;
  QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(*text, Qt::ISODate);
  return t.isValid() ? t.toMSecsSinceEpoch() : 0;
}

}  // namespace

// ---------------------------------------------------------------- lookups

bool PosScreenState::isStaffOrder(const QVariantMap& order) {
  auto staff = [](const QVariantMap& m) {
    const QString channel = read::text(m.value("channel")).trimmed().toLower();
    return channel == QLatin1String("staff_pos") || channel == QLatin1String("pos") ||
           read::isTrue(m.value("is_local"));
  };
  // The outer map is judged first and then the order data nested in it, since a realtime message
  // may carry the channel or the local mark only inside. A match at either level is enough.
  if (staff(order)) return true;
  const auto data = messageOrderData(order);
  return data && staff(*data);
}

bool PosScreenState::repeatsRecentContent(const QVariantMap& message) {
  // Table, lines and total stand for an order that carries no id.
  const auto data = messageOrderData(message);
  // The map keeps its keys sorted, so equal content gives the same compact JSON text, which then
  // serves as the lookup key. The table is read at both levels, because a message may name it in
  // either place.
  const QVariantMap content{
      {"table", present(message, {"table_label", "tableName"})},
      {"data_table", data ? present(*data, {"table_label", "tableLabel", "tableName"}) : QVariant()},
      {"items", data ? present(*data, {"items", "order_items"}) : QVariant()},
      {"total", data ? present(*data, {"total_amount", "totalPrice"}) : QVariant()}};
  const QString key = QString::fromUtf8(QJsonDocument::fromVariant(content).toJson(QJsonDocument::Compact));
  const qint64 now = nowMs();
  // Expired entries go first. This keeps the map from growing without end, and it lets the same
  // content count as a new order once its entry is older than kAnonymousRepeatMs.
  for (auto it = recentAnonymousOrders_.begin(); it != recentAnonymousOrders_.end();)
    it = now - it.value() > kAnonymousRepeatMs ? recentAnonymousOrders_.erase(it) : std::next(it);
  if (recentAnonymousOrders_.contains(key)) {
    qCDebug(qv::lcPos).noquote() << "🖨️ [AutoPrint] repeated order event without an id, not printed again";
    return true;
  }
  // Only the first sighting stores a time. A repeat returns above without renewing it, so the
  // window runs from the first event and a steady stream of repeats cannot stretch it.
  recentAnonymousOrders_.insert(key, now);
  return false;
}

std::optional<QString> PosScreenState::nonEmptyText(const QVariant& value) {
  if (read::absent(value)) return std::nullopt;
  const QString t = read::text(value).trimmed();
  // The word "null" in any letter case counts as no value: " NULL " gives nothing, while " 42 "
  // gives "42".
  if (t.isEmpty() || t.toLower() == QLatin1String("null")) return std::nullopt;
  return t;
}

std::optional<QVariantMap> PosScreenState::messageOrderData(const QVariantMap& message) {
  return read::mapOrObjectText(present(message, {"orderData", "order_data"}));
}

std::optional<QString> PosScreenState::messageOrderId(const QVariantMap& message) {
  // All three keys of the outer message are tried before the nested data, so an outer "id" wins
  // over an inner "order_id".
  for (const char* k : {"order_id", "orderId", "id"})
    if (auto t = nonEmptyText(message.value(QString::fromLatin1(k)))) return t;
  if (const auto data = messageOrderData(message))
    for (const char* k : {"order_id", "orderId", "id"})
      if (auto t = nonEmptyText(data->value(QString::fromLatin1(k)))) return t;
  return std::nullopt;
}

QString PosScreenState::ticketBrandName() const {
  const QVariant name = brandRecord.value("name");
  return read::absent(name) ? QStringLiteral("ร้านของคุณ") : read::text(name);
}

std::optional<IncomingOrderTicket> PosScreenState::receiptDataFromMessageOrderData(const QVariantMap& message) const {
  const auto data = messageOrderData(message);
  if (!data) return std::nullopt;
  const QVariant source = present(*data, {"items", "order_items"});
  const QVariantList list = source.toList();
  // Only a real list with at least one entry will do. Otherwise the message alone cannot make a
  // ticket, and the caller ends without printing.
  if (source.typeId() != QMetaType::QVariantList || list.isEmpty()) return std::nullopt;
  QVariantList items;
  for (const QVariant& v : list) {
    if (v.typeId() != QMetaType::QVariantMap) continue;
    const QVariantMap item = v.toMap();
    items << ticketItem(item, present(item, {"product_name", "productName", "name"}),
                        present(item, {"toppings_snapshot", "toppings"}));
  }
  QVariant label = present(*data, {"table_label", "tableLabel", "tableName"});
  // The nested data has the first say on table and order id; the outer message fills in only what
  // is absent there.
  if (read::absent(label)) label = message.value("table_label");
  QVariant orderId = present(*data, {"order_id", "orderId"});
  if (read::absent(orderId)) orderId = present(message, {"order_id", "orderId"});
  if (read::absent(orderId)) {
    // Two such tickets made in one millisecond would share the time as their
    // id, and the second would count as printed already.
    lastAnonymousTicketMs_ = std::max(nowMs(), lastAnonymousTicketMs_ + 1);
    // With a last value of 1000 and the clock still at 1000, max(1000, 1001) gives 1001. A clock
    // set back to 900 gives 1001 as well, so these ids keep rising for the life of the state.
    orderId = QString::number(lastAnonymousTicketMs_);
  }
  const QVariant total = orDefault(present(*data, {"total_amount", "totalPrice"}), 0);
  return makeTicket(ticketBrandName(), label, orderId, items, total);
}

std::optional<QVariantMap> PosScreenState::findOrderById(const QString& orderId) const {
  // Compares trimmed text, so a numeric id matches its text form. An order without a usable id
  // cannot match, because an empty optional differs from every string.
  for (const QVariantMap& o : tables.unpaidOrders)
    if (nonEmptyText(o.value("id")) == orderId) return o;
  return std::nullopt;
}

std::optional<QVariantMap> PosScreenState::findIncomingOrder(const std::optional<QString>& orderId,
                                                             const QSet<QString>& knownIds) const {
  // A message that names its order waits for that order alone: the newest
  // other order may belong to another event, which would then be lost.
  if (orderId) return findOrderById(*orderId);
  // Without an id to go by, a new order is one that knownIds lacks. That set must therefore date
  // from before the refresh that brings the order in.
  QList<QVariantMap> candidates;
  for (const QVariantMap& o : tables.unpaidOrders) {
    const auto id = nonEmptyText(o.value("id"));
    if (id && !knownIds.contains(*id)) candidates << o;
  }
  if (candidates.isEmpty()) return std::nullopt;
  // Newest first. The stable sort keeps the list's own order between equal times, such as several
  // orders whose time could not be read.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const QVariantMap& a, const QVariantMap& b) { return createdAtMs(a) > createdAtMs(b); });
  return candidates.first();
}

// ---------------------------------------------------------------- gate

QCoro::Task<bool> PosScreenState::autoPrintGateOpen() {
  // Holding self keeps the state alive while the coroutine is suspended, even if the screen lets
  // go of it meanwhile. The other coroutines here begin the same way for the same reason.
  auto self = shared_from_this();
  auto asking = AutoPrintService::isAutoPrintEnabled(brandId_);
  co_return co_await std::move(asking);
}

// ---------------------------------------------------------------- road 1: realtime

void PosScreenState::setupIncomingOrders() {
  // The realtime service keeps the callbacks and may outlive this state. The QPointer turns null
  // when the state is destroyed, so a late event does nothing instead of reaching a dead object.
  QPointer<PosScreenState> guard(this);
  PosRealtimeService::Listener listener;
  listener.onAnyChange = [guard] {
    if (guard) guard->onRealtimeChange();
  };
  listener.onNewOrder = [guard](const QVariantMap& message) {
    if (guard) guard->onRealtimeNewOrder(message);
  };
  PosRealtimeService::instance().start(RealtimeListener::PosScreen, brandId_, std::move(listener));
}

void PosScreenState::onRealtimeChange() {
  // The change event says nothing about what changed, so the whole POS data is fetched again.
  if (mounted()) startDetached(fetchPosData());
}

void PosScreenState::onRealtimeNewOrder(const QVariantMap& message) {
  if (!mounted()) return;
  // The counter's own sales reach the feed too once they are synced; only
  // customers' orders are announced and printed.
  if (isStaffOrder(message)) {
    qCDebug(qv::lcPos).noquote()
        << QStringLiteral(
               "🤫 [POS Silent Sync] ออเดอร์จากพนักงาน #%1 "
               "ซิงค์แบบเงียบสนิท")
               .arg(messageOrderId(message).value_or(QString()));
    return;
  }
  const QVariant label = orDefault(present(message, {"table_label", "tableName"}), QStringLiteral("Walk-in"));
  // With the order's id the alert service keeps the realtime event and the
  // refresh that finds the same order from sounding twice for one order.
  startDetached(AppNotificationService::showLocalOrderAlert(QStringLiteral("โต๊ะ ") + read::text(label), kNewOrderBody,
                                                            QStringLiteral("NEW_ORDER"), brandId_,
                                                            messageOrderId(message)));
  // Runs apart from the alert started above. The auto-print gate is asked only inside this call,
  // so a customer's order is announced even when automatic printing is off.
  startDetached(refreshAndMaybePrintIncomingOrder(message));
}

QCoro::Task<> PosScreenState::refreshAndMaybePrintIncomingOrder(QVariantMap message) {
  auto self = shared_from_this();
  auto gate = autoPrintGateOpen();
  if (!(co_await std::move(gate))) co_return;
  KitchenTicketQueue& queue = hooks().kitchenTickets();

  // Taken before the first fetch below, so that an order the fetch adds stands out as new. Taken
  // after it, an order whose message has no id would already be known and findIncomingOrder would
  // pass it over.
  QSet<QString> known;
  for (const QVariantMap& o : tables.unpaidOrders)
    if (const auto id = nonEmptyText(o.value("id"))) known.insert(*id);

  const std::optional<QString> messageId = messageOrderId(message);
  // The queue recognises orders by id, so a message without one is compared by content instead.
  // This call also records the content, so it must run just once per event.
  if (!messageId && repeatsRecentContent(message)) co_return;
  if (messageId) {
    // While this waits, the refresh road can queue the same order, which the question below then
    // notices before any fetch is made.
    co_await sleepFor(80);
    if (!mounted()) co_return;
    auto asking = queue.isOrderHandled(brandId_, *messageId);
    if (co_await std::move(asking)) co_return;
  }

  std::optional<QVariantMap> found;
  // Up to four fetches, with a pause before each but the first, since the event can arrive before
  // the order shows up in the fetched data. The loop ends early once the order is found or
  // handled, or the screen is gone.
  for (int attempt = 1; attempt <= 4; ++attempt) {
    if (attempt > 1) co_await sleepFor(900);
    if (!mounted()) co_return;
    auto refresh = fetchPosData();
    co_await std::move(refresh);
    // The screen may have closed during any wait, so mounted() is asked again after the pause and
    // after the fetch before the state is used further.
    if (!mounted()) co_return;
    if (messageId) {
      // The refresh just awaited may itself have sent this order down the other road, so the
      // earlier answer no longer counts.
      auto asking = queue.isOrderHandled(brandId_, *messageId);
      if (co_await std::move(asking)) co_return;
    }
    found = findIncomingOrder(messageId, known);
    if (found) break;
  }

  IncomingOrderTicket ticket;
  if (found) {
    std::optional<QString> id = nonEmptyText(found->value("id"));
    if (!id) id = messageId;
    if (!id) co_return;
    // For a message without an id this is the first time the queue can be asked, because the id
    // comes from the order that was found. For the others it repeats the question right before the
    // ticket is built.
    auto asking = queue.isOrderHandled(brandId_, *id);
    if (co_await std::move(asking)) co_return;
    const QVariantList items = liveTicketItems(*found, false);
    if (items.isEmpty()) co_return;
    ticket = makeTicket(ticketBrandName(), found->value("table_label"), *id, items, PosBillState::orderTotal(*found));
  } else {
    // No fetch brought the order in, so the ticket is built from the message's own lines. If
    // neither level names an order id, the ticket carries a time-based one.
    const auto fromMessage = receiptDataFromMessageOrderData(message);
    if (!fromMessage) co_return;
    if (const auto id = nonEmptyText(fromMessage->value("order_id"))) {
      auto asking = queue.isOrderHandled(brandId_, *id);
      if (co_await std::move(asking)) co_return;
    }
    ticket = *fromMessage;
  }
  auto enqueue = queue.enqueueReceipt(brandId_, ticket);
  co_await std::move(enqueue);
}

// ---------------------------------------------------------------- road 2: refresh

QCoro::Task<> PosScreenState::handleIncomingNewOrder(QVariantMap order) {
  auto self = shared_from_this();
  try {
    const QString id = read::trimmed(order.value("id"));
    QString label = read::absent(order.value("table_label")) ? QString() : read::trimmed(order.value("table_label"));
    // Falls from "table_label" to "tableName" and then to "Walk-in". Only an absent value moves on
    // to the next; a label that is present but blank stays blank.
    if (read::absent(order.value("table_label")))
      label =
          read::absent(order.value("tableName")) ? QStringLiteral("Walk-in") : read::trimmed(order.value("tableName"));
    // Leaves before both the alert and the ticket, as the realtime road does, so a counter sale
    // stays silent whichever road sees it first.
    if (isStaffOrder(order)) {
      qCDebug(qv::lcPos).noquote()
          << QStringLiteral(
                 "🤫 [POS Silent Sync] ออเดอร์จากพนักงาน #%1 (โต๊ะ %2) "
                 "ซิงค์แบบเงียบสนิท")
                 .arg(id, label);
      co_return;
    }
    qCDebug(qv::lcPos).noquote()
        << QStringLiteral("🔔 [POS Order Alert] ตรวจพบออเดอร์จากลูกค้า: #%1 (โต๊ะ %2)").arg(id, label);
    // The ticket does not wait for the alert's sound and voice.
    startDetached(AppNotificationService::showLocalOrderAlert(QStringLiteral("โต๊ะ ") + label, kNewOrderBody,
                                                              QStringLiteral("NEW_ORDER"), brandId_, id));
    auto print = autoPrintKitchenTicketForOrder(order);
    // Awaited inside the try, so a std::exception from the print ends in the log below and does
    // not reach whoever runs this coroutine.
    co_await std::move(print);
  } catch (const std::exception& e) {
    qCWarning(qv::lcPos).noquote() << "❌ [POS Order Alert] Error handling incoming order:"
                                   << QString::fromUtf8(e.what());
  }
}

QCoro::Task<> PosScreenState::autoPrintKitchenTicketForOrder(QVariantMap order) {
  auto self = shared_from_this();
  try {
    auto gate = autoPrintGateOpen();
    if (!(co_await std::move(gate))) {
      qCDebug(qv::lcPos).noquote() << QStringLiteral(
                                          "🖨️ [AutoPrint] "
                                          "ปิดการพิมพ์อัตโนมัติสำหรับร้าน "
                                          "%1")
                                          .arg(brandId_);
      co_return;
    }
    const QString id = read::trimmed(order.value("id"));
    // The id is what the queue tells orders apart by. Without one a repeat could not be
    // recognised, so this road makes no ticket.
    if (id.isEmpty()) co_return;
    KitchenTicketQueue& queue = hooks().kitchenTickets();
    // The realtime road may have queued the order already. Asking after the gate has answered, not
    // before, keeps the answer fresh when the ticket is built.
    auto asking = queue.isOrderHandled(brandId_, id);
    if (co_await std::move(asking)) {
      qCDebug(qv::lcPos).noquote() << QStringLiteral(
                                          "🖨️ [AutoPrint] ออเดอร์ #%1 "
                                          "ถูกพิมพ์หรืออยู่ในคิวแล้ว")
                                          .arg(id);
      co_return;
    }
    const QVariantList items = liveTicketItems(order, true);
    // With all lines cancelled there is nothing to cook, so no ticket with an empty list reaches
    // the queue.
    if (items.isEmpty()) co_return;
    const IncomingOrderTicket ticket =
        makeTicket(ticketBrandName(), order.value("table_label"), id, items, PosBillState::orderTotal(order));
    qCDebug(qv::lcPos).noquote()
        << QStringLiteral(
               "🖨️ [AutoPrint] ส่งพิมพ์ใบครัวสำหรับออเดอร์ "
               "#%1...")
               .arg(id);
    auto enqueue = queue.enqueueReceipt(brandId_, ticket);
    co_await std::move(enqueue);
  } catch (const std::exception& e) {
    qCWarning(qv::lcPos).noquote() << "❌ [_autoPrintKitchenTicketForOrder] failed:" << QString::fromUtf8(e.what());
  }
}

}  // namespace qv
