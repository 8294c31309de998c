/*
 * Sends goods receipts so that one whose answer was lost can be sent again under its first key.
 * submit() writes a new receipt to a one-row table before sending it, and removes the row once the
 * outcome is known; without an answer the row stays. The next submit() then sends the waiting
 * receipt instead of the one it was given, and reports EarlierBooked if that succeeds.
 * remainingAfter() works out which lines a booked body has not covered.
 */
#include "ingredients/ingredient_receipt_outbox.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "core/value_reader.h"
#include "data/database_helper.h"
#include "ingredients/ingredient_api_service.h"
#include "ingredients/stock_format.h"

namespace qv::ingredients {

namespace {

// One receipt waits at most: a later save sends it first.
const QString kSlot = QStringLiteral("receipt");

QCoro::Task<std::shared_ptr<db::Database>> outboxDatabase() {
  auto job = DatabaseHelper::instance().database();
  std::shared_ptr<db::Database> d = co_await std::move(job);
  // Remembers the database whose table was made, without keeping it open. Another database object
  // gets the statement again, and so does one where it failed, since this is set only after the
  // wait.
  static std::weak_ptr<db::Database> ensuredFor;
  if (ensuredFor.lock() != d) {
    auto make =
        d->execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ingredient_receipt_outbox (slot TEXT PRIMARY KEY, "
                                  "idempotency_key TEXT NOT NULL, body TEXT NOT NULL, shown TEXT, created_at TEXT)"));
    co_await std::move(make);
    ensuredFor = d;
  }
  co_return d;
}

// The key in the condition leaves a receipt kept under another key in place.
QCoro::Task<> dropWaiting(QString key) {
  auto dbJob = outboxDatabase();
  auto d = co_await std::move(dbJob);
  auto job = d->execute(QStringLiteral("DELETE FROM ingredient_receipt_outbox WHERE slot = ? AND idempotency_key = ?"),
                        {kSlot, key});
  co_await std::move(job);
}

// A line's match in a body item: the ingredient and the unit as sent.
QString itemKey(const QJsonValue& ingredientId, const QJsonValue& unitId) {
  // JSON keeps the pair unambiguous: ["a",null] differs from ["a","null"].
  return QString::fromUtf8(QJsonDocument(QJsonArray{ingredientId, unitId}).toJson(QJsonDocument::Compact));
}

}  // namespace

QCoro::Task<std::optional<WaitingReceipt>> IngredientReceiptOutbox::waiting() {
  auto dbJob = outboxDatabase();
  auto d = co_await std::move(dbJob);
  auto job = d->query(QStringLiteral("SELECT * FROM ingredient_receipt_outbox WHERE slot = ?"), {kSlot});
  const db::Rows rows = co_await std::move(job);
  if (rows.isEmpty()) co_return std::nullopt;
  WaitingReceipt w;
  w.key = rows.first().value("idempotency_key").toString();
  w.body = rows.first().value("body").toString().toUtf8();
  for (const QJsonValue& v : QJsonDocument::fromJson(rows.first().value("shown").toString().toUtf8()).array())
    w.shown << v.toString();
  co_return w;
}

// When a receipt is already waiting, `body` and `shown` are neither sent nor stored. sentBody and
// sentShown tell the caller which receipt went out.
QCoro::Task<IngredientReceiptOutbox::Outcome> IngredientReceiptOutbox::submit(QByteArray body, QStringList shown) {
  auto waitingJob = waiting();
  std::optional<WaitingReceipt> w = co_await std::move(waitingJob);
  const bool earlier = w.has_value();
  if (!w) {
    // Only a new receipt is measured, before it is stored, so one that is too long never takes the
    // slot.
    const qsizetype lines = QJsonDocument::fromJson(body).object().value("items").toArray().size();
    if (lines > kMaxLines) {
      Outcome refused;
      refused.message = kTooManyLines.arg(kMaxLines).arg(lines);
      co_return refused;
    }
    // The key is made once and stored with the body; a later send reuses both.
    w = WaitingReceipt{QUuid::createUuid().toString(QUuid::WithoutBraces), body, shown};
    // Kept before it goes: a program closed during the send sends it again.
    auto dbJob = outboxDatabase();
    auto d = co_await std::move(dbJob);
    auto keep =
        d->execute(QStringLiteral("INSERT OR REPLACE INTO ingredient_receipt_outbox(slot, idempotency_key, body, "
                                  "shown, created_at) VALUES(?,?,?,?,?)"),
                   {kSlot, w->key, QString::fromUtf8(w->body),
                    QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(shown)).toJson(QJsonDocument::Compact)),
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)});
    co_await std::move(keep);
  }
  Outcome out;
  out.sentBody = w->body;
  out.sentShown = w->shown;
  try {
    auto job = IngredientApiService::sendReceiveBatch(w->body, w->key);
    co_await std::move(job);
    out.kind = earlier ? Outcome::Kind::EarlierBooked : Outcome::Kind::Booked;
  } catch (const IngredientApiError& e) {
    // The server may have booked it, so the row stays and the next submit() repeats it under the
    // same key.
    if (e.noAnswer()) {
      out.kind = Outcome::Kind::NoAnswer;
      co_return out;
    }
    out.kind = Outcome::Kind::Refused;
    out.message = e.message();
  } catch (const std::exception& e) {
    // Not sent at all (no session): nothing can have been booked.
    out.kind = Outcome::Kind::Refused;
    out.message = failureText(e).remove(QStringLiteral("Exception: "));
  }
  auto drop = dropWaiting(w->key);
  co_await std::move(drop);
  co_return out;
}

// Takes the booked quantities off the lines in order, matched by ingredient and unit. Lines that
// share a pair use up one total: 7 booked against lines of 5 and 4 drops the first and leaves 2 of
// the second.
QList<QVariantMap> IngredientReceiptOutbox::remainingAfter(const QList<QVariantMap>& lines,
                                                           const QByteArray& bookedBody) {
  QHash<QString, double> booked;
  for (const QJsonValue& v : QJsonDocument::fromJson(bookedBody).object().value("items").toArray()) {
    const QJsonObject o = v.toObject();
    // Adds up, since several items may have the same ingredient and unit.
    booked[itemKey(o.value("ingredient_id"), o.value("unit_id"))] += o.value("purchase_quantity").toDouble();
  }
  QList<QVariantMap> out;
  for (QVariantMap line : lines) {
    // The body holds null for a placeholder unit, so the line's unit goes through the same
    // conversion; the raw id would find no match.
    const QString key = itemKey(QJsonValue::fromVariant(line.value("ingredient_id")),
                                IngredientApiService::sentUnitId(line.value("unit_id")));
    const double had = stockNumber(line.value("purchase_quantity"));
    double& taken = booked[key];
    const double left = had - taken;
    // What this line did not use is left for the next line with the same key. A pair that was not
    // booked starts at 0 and keeps its full quantity.
    taken = qMax(0.0, taken - had);
    // The small margin drops remainders that come only from floating-point rounding.
    if (left <= 1e-9) continue;
    const double conversion = stockNumber(line.value("conversion_to_base"));
    line.insert("purchase_quantity", left);
    // Recomputed to fit the reduced quantity: 2 left at 12 base units each gives 24. A missing or
    // zero conversion counts as 1.
    line.insert("quantity_base", left * (conversion > 0 ? conversion : 1));
    out << line;
  }
  return out;
}

}  // namespace qv::ingredients
