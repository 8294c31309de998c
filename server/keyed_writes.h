// Writes the program may send again after a lost answer carry an
// "Idempotency-Key". Once such a write has succeeded, its key is kept with
// the write it named (method and path), the user, a digest of its body, its
// answer and the records it made or changed. The same key again with the
// same write and body gets the first result and changes nothing; with
// another body (or another write, or from another user) it is refused with
// 409 "idempotency_key_reused", so a corrected save is never answered with
// what the first one stored. A first result whose records have since been
// deleted is answered 410 "record_deleted", never as a success naming
// nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "http_server.h"

namespace qvs {

class Db;

namespace keyed {

inline constexpr qsizetype kMaxKeyChars = 200;

struct Write {
  QString brand, user, what, key, digest;
  bool keyed() const { return !key.isEmpty(); }
};

struct First {
  int status = 200;
  QByteArray answer;    // the first answer's body
  QStringList records;  // the ids it made or changed
};

// The request's key (a 400 "too_long" past kMaxKeyChars) and the digest of
// its body (as JSON with its keys in order, so a resend that lays the same
// body out otherwise is the same body).
Write of(const HttpRequest& req, const QString& brand, const QString& user);
// The first result for the key; none when the request has no key or the key
// is new. A key known for another write, user or body is refused (409).
std::optional<First> seen(Db& db, const Write& w);
// Keeps a success, inside the caller's transaction; nothing without a key.
void remember(Db& db, const Write& w, const HttpResponse& answer, const QStringList& records = {});
// The first result's answer as it was given.
HttpResponse replay(const First& first);
// 410: the record the first request made or saved has been deleted since.
[[noreturn]] void recordGone();

}  // namespace keyed
}  // namespace qvs
