/*
 * Sends the table screen's requests to "/tables" through the send it is given, and turns answers
 * into plain results. A std::exception from the send is logged and leaves the result at its
 * defaults, so it does not reach the caller. Success takes both a fitting status and a body that
 * passes saidSuccess().
 */
#include "tables/table_requests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <stdexcept>

#include "core/value_reader.h"
#include "net/api_answer.h"
#include "tables/tables_log.h"

namespace qv::tables {

bool saidSuccess(const QByteArray& body) {
  // Text that is not JSON parses to a null document and gives false, as do "success": 1 and
  // "success": "true".
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  return doc.isObject() && doc.object().value(QStringLiteral("success")) == QJsonValue(true);
}

bool acceptedStatus(int status) { return status == 200 || status == 201; }

bool TablesPost::accepted() const { return status && acceptedStatus(*status) && saidSuccess(body); }

QCoro::Task<TablesPost> postTables(TablesSend send, QVariantMap body) {
  TablesPost out;
  try {
    auto job = send(QByteArrayLiteral("POST"), ApiService::baseUrl() + QStringLiteral("/tables"),
                    QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact), {});
    const ApiResponse r = co_await std::move(job);
    out.status = r.statusCode;
    out.body = r.rawBody;
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES]" << read::text(body.value("action")) << "got no answer:" << e.what();
  }
  co_return out;
}

QCoro::Task<TableDeleted> deleteTableOnServer(TablesSend send, QString id) {
  TableDeleted out;
  try {
    QUrlQuery q;
    // Encoded first because QUrlQuery leaves a plus sign as it is: "a+b" travels as "a%2Bb", not
    // as a plus that may be read as a space.
    q.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(id)));
    QUrl url(ApiService::baseUrl() + QStringLiteral("/tables"));
    url.setQuery(q);
    auto job = send(QByteArrayLiteral("DELETE"), url.toString(QUrl::FullyEncoded), std::nullopt, {});
    const ApiResponse r = co_await std::move(job);
    out.ok = r.statusCode == 200 && saidSuccess(r.rawBody);
    // A 409 with another code leaves both flags false, like any other refusal.
    out.hasBill = r.statusCode == 409 && api::answerErrorCode(r.rawBody) == QLatin1String("table_has_bill");
    if (!out.ok) qCWarning(lcTables).noquote() << "[TABLES] Deleting a table answered" << r.statusCode;
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLES] Deleting a table failed:" << e.what();
  }
  co_return out;
}

}  // namespace qv::tables
