// The app-version status, error logs, presence heartbeats and push tokens.
#include "api.h"

#include <QJsonObject>

#include "api_errors.h"
#include "api_fields.h"
#include "store.h"

namespace qvs {

// Serves small endpoints that each take a single step against the store. The version call only
// reads settings, while the others parse the JSON body, read the fields they need before opening a
// transaction, write one row and commit, so a request refused on its fields never reaches the
// database. Push tokens are tied to the user that requireUser returns.
HttpResponse Api::appVersion(const HttpRequest&) {
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"settings", store_.appVersionSettings()}});
}

HttpResponse Api::logError(const HttpRequest& req) {
  const QJsonObject rec = parseObject(req.body);
  if (rec.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Empty record"));
  for (const char* key : {"error_source", "error_message"}) text(rec, QString::fromLatin1(key), true);
  Transaction tx(store_.db());
  // The record is stored whole as JSON text, so fields beyond the two checked above are kept as
  // well.
  store_.db().run(QStringLiteral("INSERT INTO error_logs(received_at, record) VALUES(?, ?)"),
                  {nowIso(), jsonText(rec)});
  tx.commit();
  return HttpResponse::json(201, QJsonObject{{"success", true}});
}

HttpResponse Api::heartbeat(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString brand = text(body, QStringLiteral("brand_id"), true);
  Transaction tx(store_.db());
  store_.db().run(QStringLiteral("INSERT INTO heartbeats(brand_id, received_at, body) VALUES(?,?,?)"),
                  {brand, nowIso(), jsonText(body)});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

HttpResponse Api::updateFcm(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString token = text(body, QStringLiteral("fcm_token"), true);
  const QString platform = text(body, QStringLiteral("platform"));
  const QString label = text(body, QStringLiteral("device_label"));
  Transaction tx(store_.db());
  // User and token together form the key: the same pair sent again refreshes platform, label and
  // time instead of adding a row, while the same token under another user gets a row of its own.
  store_.db().run(QStringLiteral("INSERT INTO fcm_tokens(user_id, fcm_token, platform, device_label, updated_at) "
                                 "VALUES(?,?,?,?,?) ON CONFLICT(user_id, fcm_token) DO UPDATE SET "
                                 "platform = excluded.platform, device_label = excluded.device_label, "
                                 "updated_at = excluded.updated_at"),
                  {u.id, token, orNull(platform), orNull(label), nowIso()});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

}  // namespace qvs
