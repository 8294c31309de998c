/*
 * Recognises a write sent again under the same key and gives back the first result. A caller gets
 * a Write from of(), asks seen() before doing the work, and calls remember() after it with the
 * answer and record ids; replay() turns a found First back into a response. Rows are looked up by
 * store and key alone, so a different user, route or body shows up as a 409 and not as a new key.
 */
#include "keyed_writes.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include "api_errors.h"
#include "api_fields.h"
#include "db.h"
#include "store.h"

namespace qvs::keyed {

namespace {

QString digestOf(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  // A body that does not parse as JSON is hashed byte for byte, so there even a changed space
  // makes another digest.
  const QByteArray canonical = doc.isNull() ? body : doc.toJson(QJsonDocument::Compact);
  return QString::fromLatin1(QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex());
}

}  // namespace

Write of(const HttpRequest& req, const QString& brand, const QString& user) {
  const QString key = QString::fromUtf8(req.header("idempotency-key")).trimmed();
  // Measured after trimming, in UTF-16 units; a header of nothing but spaces becomes an empty key,
  // and the write counts as unkeyed.
  if (key.size() > kMaxKeyChars) fail(400, QStringLiteral("too_long"), QStringLiteral("Idempotency-Key is too long"));
  Write w{brand, user, QString::fromLatin1(req.method) + QLatin1Char(' ') + req.path, key, {}};
  if (w.keyed()) w.digest = digestOf(req.body);
  return w;
}

std::optional<First> seen(Db& db, const Write& w) {
  if (!w.keyed()) return std::nullopt;
  const QVariantMap row = db.one(QStringLiteral("SELECT user_id, what, body_digest, status, answer, records FROM "
                                                "keyed_writes WHERE brand_id = ? AND key = ?"),
                                 {w.brand, w.key});
  if (row.isEmpty()) return std::nullopt;
  if (row.value("what").toString() != w.what || row.value("user_id").toString() != w.user ||
      row.value("body_digest").toString() != w.digest)
    fail(409, QStringLiteral("idempotency_key_reused"), QStringLiteral("Idempotency-Key was used for another request"));
  First f{row.value("status").toInt(), row.value("answer").toString().toUtf8(), {}};
  for (const QJsonValue& v : parseArray(row.value("records").toString())) f.records << v.toString();
  return f;
}

// Needs the digest that of() filled in, since seen() compares a resend with it.
void remember(Db& db, const Write& w, const HttpResponse& answer, const QStringList& records) {
  if (!w.keyed()) return;
  db.run(QStringLiteral("INSERT INTO keyed_writes(brand_id, key, user_id, what, body_digest, status, answer, records, "
                        "created_at) VALUES(?,?,?,?,?,?,?,?,?)"),
         {w.brand, w.key, w.user, w.what, w.digest, answer.status, QString::fromUtf8(answer.body),
          jsonText(QJsonArray::fromStringList(records)), nowIso()});
}

HttpResponse replay(const First& first) {
  HttpResponse r;
  r.status = first.status;
  r.body = first.answer;
  return r;
}

void recordGone() {
  fail(410, QStringLiteral("record_deleted"),
       QStringLiteral("What the first request with this Idempotency-Key saved has been deleted since"));
}

}  // namespace qvs::keyed
