/*
 * Prepares the rows of a payment as plain maps before the worker is involved, then writes them in
 * one job. The queue entry holds the four inputs as one JSON text, and the same JSON object goes
 * to the default hand-off after the commit. The two hand-off slots are process-wide and shared by
 * all repositories, so installing one affects payments saved through any of them.
 */
#include "data/payment_repository.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "data/database_helper.h"
#include "data/row_writer.h"
#include "core/clock.h"
#include "core/value_reader.h"
#include "data/data_log.h"

namespace qv {

using db::Connection;

namespace {

// A function-local static is built on first use, so a hand-off can be installed even while other
// globals are still being initialised.
PaymentRepository::SyncHandOff& syncHandOff() {
  static PaymentRepository::SyncHandOff handOff;
  return handOff;
}
PaymentRepository::QueuedPaymentHandOff& defaultSyncHandOff() {
  static PaymentRepository::QueuedPaymentHandOff handOff;
  return handOff;
}

// A snapshot that is not text yet is stored as its JSON text.
void snapshotAsText(QVariantMap& item, const QString& key) {
  auto it = item.find(key);
  // A missing or null snapshot is left as it is, so no key is added and null does not turn into
  // the text "null".
  if (it == item.end() || !it->isValid() || it->isNull()) return;
  if (it->typeId() == QMetaType::QString) return;
  const QVariant v = *it;
  switch (v.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject: *it = db::toColumnText(v); break;
    // For the number 3 the array prints as "[3]", three bytes long, so mid(1, 1) leaves "3"; true
    // comes out as "true".
    default: {
      // A lone number or flag: its JSON text, without the array around it.
      const QByteArray one = QJsonDocument(QJsonArray{QJsonValue::fromVariant(v)}).toJson(QJsonDocument::Compact);
      *it = QString::fromUtf8(one.mid(1, one.size() - 2));
    }
  }
}

}  // namespace

// The helper is held by reference and must outlive the repository.
PaymentRepository::PaymentRepository(DatabaseHelper& helper) : helper_(helper) {}

void PaymentRepository::setSyncHandOff(SyncHandOff handOff) { syncHandOff() = std::move(handOff); }
void PaymentRepository::setDefaultSyncHandOff(QueuedPaymentHandOff handOff) {
  defaultSyncHandOff() = std::move(handOff);
}

QCoro::Task<> PaymentRepository::savePaymentToLocal(QVariantList itemsToSave, QVariantMap newOrderData,
                                                    QVariantMap paiOrderData, QVariantMap syncPayload) {
  auto db = co_await helper_.database();

  QStringList sourceIds;
  for (const QVariant& v : qv::read::list(syncPayload.value(QStringLiteral("source_order_ids")))) {
    const QString id = qv::read::trimmed(v);
    if (!id.isEmpty()) sourceIds << id;
  }
  QVariantList items;
  items.reserve(itemsToSave.size());
  // Works on copies: the order_items rows need text snapshots, while the queue payload below takes
  // the untouched itemsToSave with its nested lists and maps.
  for (const QVariant& v : std::as_const(itemsToSave)) {
    QVariantMap item = v.toMap();
    snapshotAsText(item, QStringLiteral("promotion_snapshot"));
    snapshotAsText(item, QStringLiteral("toppings_snapshot"));
    items << item;
  }
  const QVariantMap queuePayload{{QStringLiteral("newOrderData"), newOrderData},
                                 {QStringLiteral("itemsToSave"), itemsToSave},
                                 {QStringLiteral("paiOrderData"), paiOrderData},
                                 {QStringLiteral("syncPayload"), syncPayload}};
  const QJsonObject queueJson = QJsonObject::fromVariantMap(queuePayload);
  const QVariantMap queueRow{
      {QStringLiteral("type"), QStringLiteral("PAYMENT")},
      {QStringLiteral("payload"), QString::fromUtf8(QJsonDocument(queueJson).toJson(QJsonDocument::Compact))},
      {QStringLiteral("status"), QStringLiteral("pending")}};
  const QString paymentId = qv::read::text(paiOrderData.value(QStringLiteral("id")));
  const QString now = qv::nowUtc().toString(Qt::ISODateWithMs);

  const auto writePayment = [&](Connection& c) {
    db::insertOrReplace(c, QStringLiteral("orders"), newOrderData);
    // Skipped without source orders, as there would be no ids for the IN condition. The arguments
    // follow the placeholders: status, payment id, time, then one per id.
    if (!sourceIds.isEmpty()) {
      QVariantList args{QStringLiteral("paid"), paymentId, now};
      for (const QString& id : std::as_const(sourceIds)) args << id;
      c.execute(QStringLiteral("UPDATE orders SET status = ?, payment_id = ?, updated_at = ? WHERE ") +
                    db::inCondition(QStringLiteral("id"), int(sourceIds.size())),
                args);
    }
    for (const QVariant& item : std::as_const(items))
      db::insertOrReplace(c, QStringLiteral("order_items"), item.toMap());
    db::insertOrReplace(c, QStringLiteral("pai_orders"), paiOrderData);
    db::insertRow(c, QStringLiteral("sync_queue"), queueRow);
  };
  // One job on the worker: the late columns first (an error there stops
  // before any write), then the five writes in one transaction.
  auto writeJob = db->run([&](Connection& c) {
    DatabaseHelper::ensureOrderTokenColumns(c);
    DatabaseHelper::ensurePaiOrderVatColumns(c);
    DatabaseHelper::ensureProductOptionsColumn(c);
    DatabaseHelper::ensureOrderItemToppingsColumn(c);
    c.begin();
    try {
      writePayment(c);
      c.commit();
    } catch (...) {
      // Undoes the partial payment and rethrows, so the error reaches the awaiting caller and the
      // hand-off below is not reached.
      c.rollback();
      throw;
    }
  });
  // The job captures locals by reference, which holds because this coroutine's frame stays alive
  // while it waits here.
  co_await std::move(writeJob);

  qCDebug(qv::lcData).noquote() << "✅ [SQLITE] บันทึกข้อมูลการชำระเงินออฟไลน์ลงเครื่องเสร็จสมบูรณ์!";
  // The sale is stored; the upload is the sync worker's, which registers the
  // default hand-off (tests install their own).
  if (const auto& handOff = syncHandOff()) {
    // An installed hand-off suppresses the default one; the two never both run for a payment.
    handOff();
  } else if (const auto& fallback = defaultSyncHandOff()) {
    fallback(queueJson);
  }
}

}  // namespace qv
