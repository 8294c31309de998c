/*
 * Sends new and edited tables to the server and remembers creates whose answer never came, so the
 * same typed tables go again under the same key. A caller builds the identity with typedOf, lets
 * resendUnanswered swap in a held key and passcodes, sends with sendTable or sendBatch, and
 * reports back through noteAnswer. The sends are static and share no state; unanswered_ is touched
 * by the two bookkeeping calls alone. Failures in sendTable and sendBatch are caught and logged,
 * and show as fields of the result.
 */
#include "tables/table_create_sender.h"

#include <QJsonDocument>
#include <stdexcept>

#include "core/value_reader.h"
#include "net/api_answer.h"
#include "tables/table_selector_grid_state.h"
#include "tables/tables_log.h"

namespace qv::tables {

namespace {

// The status alone is not enough: a 409 can also mean a reused key, and drawing a new passcode
// would not help there.
bool tokenTaken(std::optional<int> status, const QByteArray& body) {
  return status && *status == 409 && api::answerErrorCode(body) == QLatin1String("token_taken");
}

HttpHeaders keyHeader(const QString& key) {
  HttpHeaders extra;
  if (!key.isEmpty()) extra.append({QByteArrayLiteral("Idempotency-Key"), key.toUtf8()});
  return extra;
}

}  // namespace

QVariantMap TableCreateSender::typedOf(const QList<QVariantMap>& list) {
  QVariantList typed;
  for (QVariantMap t : list) {
    t.remove(QStringLiteral("access_token"));
    t.remove(QStringLiteral("display_order"));
    typed << t;
  }
  return {{QStringLiteral("tables"), typed}};
}

TableCreateSender::SentAs TableCreateSender::resendUnanswered(const QVariantMap& typed, QString& key,
                                                              QList<QVariantMap>& list) {
  key = unanswered_.keyFor(typed, key);
  const QVariantMap held = unanswered_.held(typed).toMap();
  const QStringList passcodes = held.value(QStringLiteral("passcodes")).toStringList();
  // This also covers the case with nothing held: the empty passcode list does not match one or
  // more tables, so None comes back and the passcodes just drawn stay in place.
  if (passcodes.size() != list.size()) return SentAs::None;
  for (qsizetype i = 0; i < list.size(); ++i) list[i].insert(QStringLiteral("access_token"), passcodes[i]);
  return held.value(QStringLiteral("batch")).toBool() ? SentAs::Batch : SentAs::One;
}

void TableCreateSender::noteAnswer(const QVariantMap& typed, bool answered, const QList<QVariantMap>& list, SentAs as) {
  if (answered) {
    unanswered_.answered(typed);
    return;
  }
  // Kept in the order of the list, because resendUnanswered puts them back by position. The list
  // must therefore be the one that actually went.
  QStringList passcodes;
  for (const QVariantMap& t : list) passcodes << read::text(t.value("access_token"));
  unanswered_.hold(
      typed, QVariantMap{{QStringLiteral("passcodes"), passcodes}, {QStringLiteral("batch"), as == SentAs::Batch}});
}

QCoro::Task<TableCreateSender::Saved> TableCreateSender::sendTable(TablesSend send, QVariantMap table, QString key,
                                                                   Draw draw) {
  // A table with an id is an edit: it goes without the key, and its token is not redrawn on a
  // conflict.
  const bool creating = idOfTable(table).isEmpty();
  const HttpHeaders extra = keyHeader(creating ? key : QString());
  Saved out;
  try {
    // Two sends at most. A token_taken answer to the first draws a passcode and goes again under
    // the same key; a second one leaves the loop and ends as not ok.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // A second send whose answer is lost must not keep the first's status:
      // it would count as answered and its key be forgotten.
      out.answer = ApiResponse{};
      // The form's own field: the server does not take it.
      QVariantMap body = table;
      body.remove(QStringLiteral("display_order"));
      auto job = send(QByteArrayLiteral("POST"), ApiService::baseUrl() + QStringLiteral("/tables"),
                      QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact), extra);
      out.answer = co_await std::move(job);
      if (creating && attempt == 0 && tokenTaken(out.answer.statusCode, out.answer.rawBody)) {
        table.insert(QStringLiteral("access_token"), draw());
        continue;
      }
      break;
    }
    out.ok = acceptedStatus(out.answer.statusCode) && QJsonDocument::fromJson(out.answer.rawBody).isObject() &&
             saidSuccess(out.answer.rawBody);
    if (!out.ok) qCWarning(lcTables).noquote() << "[TABLES] Saving a table answered" << out.answer.statusCode;
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] Saving a table failed:" << e.what();
  }
  // Set outside the try, so the caller gets the passcode that last went even after a throw and can
  // hold it for a resend.
  out.table = table;
  co_return out;
}

QCoro::Task<TableCreateSender::BatchSent> TableCreateSender::sendBatch(TablesSend send, QList<QVariantMap> entries,
                                                                       QString key) {
  QVariantList list;
  for (const QVariantMap& e : entries) list << e;
  BatchSent out;
  try {
    auto job =
        send(QByteArrayLiteral("POST"), ApiService::baseUrl() + QStringLiteral("/tables"),
             QJsonDocument::fromVariant(QVariantMap{{"tables", list}}).toJson(QJsonDocument::Compact), keyHeader(key));
    const ApiResponse r = co_await std::move(job);
    out.status = r.statusCode;
    // Thrown after the status is stored but before answered is set, so the caller sees an
    // unanswered batch together with the status that came.
    if (!QJsonDocument::fromJson(r.rawBody).isObject()) throw std::runtime_error("the answer is not JSON");
    out.taken = acceptedStatus(out.status) && saidSuccess(r.rawBody);
    out.refusal = api::answerErrorCode(r.rawBody);
    out.answered = true;
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] Saving a batch of tables failed:" << e.what();
  }
  co_return out;
}

QCoro::Task<int> TableCreateSender::sendEach(TablesSend send, QList<QVariantMap> entries, Draw draw) {
  int taken = 0;
  // Each entry is a copy, so a redrawn passcode does not reach the caller's list. Entries go one
  // after another, and a refused one does not stop the rest: of three with one refused, the result
  // is 2.
  for (QVariantMap entry : entries) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto posting = postTables(send, entry);
      const TablesPost one = co_await std::move(posting);
      if (one.accepted()) {
        ++taken;
        break;
      }
      if (attempt == 0 && tokenTaken(one.status, one.body)) {
        entry.insert(QStringLiteral("access_token"), draw());
        continue;
      }
      break;
    }
  }
  co_return taken;
}

}  // namespace qv::tables
