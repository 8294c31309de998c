/*
 * Keeps the list of saved accounts as one JSON array under a single key in the secure store,
 * reached over a platform channel. Saving and removing both read the whole list, change a copy and
 * write all of it back, so await one such call before starting the next, or the later write
 * replaces the earlier one. readStored also collects what it could not parse, and writeStored puts
 * that back, so a record this code cannot read is not lost by a save.
 */
#include "account/saved_accounts_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <stdexcept>

#include "quorvane/channel.h"
#include "core/clock.h"
#include "account/account_log.h"

namespace qv {

namespace {

const QString kSecureChannel = QStringLiteral("quorvane/secure_storage");

// Lets a field stored as a number or boolean still be read as text: 42.0 gives "42", 1.5 gives
// "1.5". Null, arrays and objects give an empty string.
QString valueText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

bool present(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return !v.isUndefined() && !v.isNull();
}

// The fallback replaces a missing or null field only; a stored empty string stays empty.
QString textOr(const QJsonObject& o, const char* key, const QString& fallback) {
  return present(o, key) ? valueText(o.value(QLatin1String(key))) : fallback;
}

std::optional<QString> optText(const QJsonObject& o, const char* key) {
  if (!present(o, key)) return std::nullopt;
  return valueText(o.value(QLatin1String(key)));
}

QJsonValue optJson(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }

// What the secure store holds, as far as it can be read.
struct Stored {
  bool readable = true;             // false: the store itself failed
  QList<SavedAccount> accounts;     // de-duplicated, newest first
  QJsonArray unreadable;            // elements kept as they were
  std::optional<QString> notAList;  // a text that is not a JSON array
};

QCoro::Task<Stored> readStored() {
  Stored s;
  QVariantMap args{{"key", SavedAccountsService::kKey}};
  const quorvane::MethodReply reply =
      co_await quorvane::Messenger::instance().invokeMethod(kSecureChannel, QStringLiteral("read"), args);
  if (!reply.ok()) {
    qCWarning(qv::lcAccount) << "[SavedAccounts] secure store read failed:" << quorvane::describe(reply);
    // Marks the empty result as a failure rather than an empty store, so that writeStored leaves
    // the store alone.
    s.readable = false;
    co_return s;
  }
  const QString text = reply.value.toString();
  // Blank text means no accounts yet. The result stays readable, so the first save can write.
  if (text.trimmed().isEmpty()) co_return s;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray()) {
    qCWarning(qv::lcAccount) << "[SavedAccounts] stored list is not a JSON array; it is kept aside";
    s.notAList = text;
    co_return s;
  }
  QList<SavedAccount> all;
  for (const QJsonValue& v : doc.array()) {
    if (!v.isObject()) {
      qCWarning(qv::lcAccount) << "[SavedAccounts] skipped a stored element that is not an object";
      s.unreadable.append(v);
      continue;
    }
    // fromJson throws when "permissions" is not a list. Catching it per element means one bad
    // record does not cost the others.
    try {
      all.append(SavedAccount::fromJson(v.toObject()));
    } catch (const std::exception& e) {
      qCWarning(qv::lcAccount) << "[SavedAccounts] skipped an unreadable record:" << e.what();
      s.unreadable.append(v);
    }
  }
  // Of records with the same identity, the first in the stored array is kept, whatever their
  // dates, because this runs before the sort. Records with neither user id nor e-mail are dropped
  // and vanish at the next write.
  QSet<QString> seen;
  for (const SavedAccount& a : all) {
    if (a.userId.isEmpty() && a.email.isEmpty()) continue;
    if (seen.contains(a.identity())) continue;
    seen.insert(a.identity());
    s.accounts.append(a);
  }
  // Stable, so accounts with equal times keep their stored order.
  std::stable_sort(s.accounts.begin(), s.accounts.end(),
                   [](const SavedAccount& a, const SavedAccount& b) { return a.lastUsedAt > b.lastUsedAt; });
  co_return s;
}

QCoro::Task<bool> secureWrite(QString key, QString value) {
  QVariantMap args{{"key", key}, {"value", value}};
  const quorvane::MethodReply reply =
      co_await quorvane::Messenger::instance().invokeMethod(kSecureChannel, QStringLiteral("write"), args);
  co_return reply.ok();
}

// Writes the list; a text that was not a list goes to the backup key first,
// and nothing is written when that fails.
QCoro::Task<> writeStored(Stored s, QList<SavedAccount> accounts) {
  // After a failed read the account list is empty; writing it would erase accounts that are still
  // in the store.
  if (!s.readable) co_return;
  if (s.notAList) {
    auto backup = secureWrite(SavedAccountsService::kBackupKey, *s.notAList);
    const bool kept = co_await std::move(backup);
    if (!kept) co_return;
  }
  QJsonArray out;
  for (const SavedAccount& a : accounts) out.append(a.toJson());
  // These follow the accounts unchanged, so the next read meets them again and sets them aside
  // once more.
  for (const QJsonValue& v : s.unreadable) out.append(v);
  const QString text = QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
  auto write = secureWrite(SavedAccountsService::kKey, text);
  // A failed write is only logged; saveAccount and removeAccount finish normally and their callers
  // are not told.
  if (!co_await std::move(write)) qCWarning(qv::lcAccount) << "[SavedAccounts] secure store write failed";
}

// Unlike orElse, this goes by presence: an incoming optional that holds an empty string still wins
// over the stored value.
template <typename T>
std::optional<T> firstPresent(const std::optional<T>& a, const std::optional<T>& b) {
  return a ? a : b;
}

QString orElse(const QString& a, const QString& b, const QString& fallback = {}) {
  return !a.isEmpty() ? a : !b.isEmpty() ? b : fallback;
}

}  // namespace

QJsonObject SavedAccount::toJson() const {
  QJsonObject o;
  o.insert("userId", userId);
  o.insert("email", email);
  o.insert("fullName", fullName);
  o.insert("role", role);
  o.insert("branchName", branchName);
  o.insert("brandId", brandId);
  o.insert("avatarUrl", optJson(avatarUrl));
  o.insert("avatarBase64", optJson(avatarBase64));
  o.insert("refreshToken", optJson(refreshToken));
  o.insert("password", optJson(password));
  // Null and an empty array stay distinct: null reads back as no known permissions, [] as a known
  // empty list.
  o.insert("permissions",
           permissions ? QJsonValue(QJsonArray::fromStringList(*permissions)) : QJsonValue(QJsonValue::Null));
  // The text has no time zone, and fromJson takes such text as local time, so lastUsedAt must be
  // local here to survive the round trip.
  o.insert("lastUsedAt", lastUsedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
  return o;
}

SavedAccount SavedAccount::fromJson(const QJsonObject& o) {
  SavedAccount a;
  a.userId = textOr(o, "userId", {});
  a.email = textOr(o, "email", {});
  a.fullName = textOr(o, "fullName", QStringLiteral("ผู้ใช้งาน"));
  a.role = textOr(o, "role", QStringLiteral("เจ้าของร้าน"));
  a.branchName = textOr(o, "branchName", {});
  a.brandId = textOr(o, "brandId", {});
  a.avatarUrl = optText(o, "avatarUrl");
  a.avatarBase64 = optText(o, "avatarBase64");
  a.refreshToken = optText(o, "refreshToken");
  a.password = optText(o, "password");
  if (present(o, "permissions")) {
    const QJsonValue p = o.value("permissions");
    if (!p.isArray()) throw std::invalid_argument("permissions is not a list");
    QStringList list;
    for (const QJsonValue& e : p.toArray()) list << valueText(e);
    a.permissions = list;
  }
  QDateTime at;
  if (present(o, "lastUsedAt")) {
    // Tries the form with milliseconds first, as toJson writes it, then plain ISO text.
    at = QDateTime::fromString(valueText(o.value("lastUsedAt")), Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(valueText(o.value("lastUsedAt")), Qt::ISODate);
  }
  // A missing or unreadable date becomes the current time, which places the account near the top
  // of the sorted list.
  a.lastUsedAt = at.isValid() ? at.toLocalTime() : localNow();
  return a;
}

// Maps English keys and Thai labels to one Thai label for display. An unknown role is shown as
// stored, and an empty one gets the general word for staff.
QString SavedAccount::formattedRole() const {
  const QString r = role.toLower().trimmed();
  if (r == QLatin1String("owner") || r == QStringLiteral("เจ้าของร้าน")) return QStringLiteral("เจ้าของร้าน");
  if (r == QLatin1String("manager") || r == QStringLiteral("ผู้จัดการ")) return QStringLiteral("ผู้จัดการ");
  if (r == QLatin1String("cashier") || r == QStringLiteral("แคชเชียร์")) return QStringLiteral("แคชเชียร์");
  if (r == QLatin1String("kitchen") || r == QStringLiteral("ครัว")) return QStringLiteral("พนักงานครัว");
  if (r == QLatin1String("waiter") || r == QStringLiteral("เสิร์ฟ")) return QStringLiteral("พนักงานเสิร์ฟ");
  if (r == QLatin1String("admin")) return QStringLiteral("ผู้ดูแลระบบ");
  return role.isEmpty() ? QStringLiteral("พนักงาน") : role;
}

// The prefix keeps a user id from ever equalling an e-mail. E-mails are lower-cased, so two
// spellings that differ in case count as one account, while user ids compare exactly.
QString SavedAccount::identity() const {
  return userId.isEmpty() ? QStringLiteral("email:") + email.toLower() : QStringLiteral("id:") + userId;
}

// An empty list can mean no accounts or a failed read; only the log tells them apart.
QCoro::Task<QList<SavedAccount>> SavedAccountsService::getSavedAccounts() {
  auto job = readStored();
  Stored s = co_await std::move(job);
  co_return s.accounts;
}

QCoro::Task<> SavedAccountsService::saveAccount(SavedAccount a) {
  auto job = readStored();
  Stored s = co_await std::move(job);
  QList<SavedAccount> list = s.accounts;
  int at = -1;
  for (int i = 0; i < list.size() && at < 0; ++i) {
    const SavedAccount& r = list[i];
    // When both records have a user id, the ids alone decide: incoming "5" and stored "7" with the
    // same e-mail stay two accounts. The e-mail is compared only when at least one id is missing.
    if (!a.userId.isEmpty() && !r.userId.isEmpty()) {
      if (a.userId == r.userId) at = i;
    } else if (!a.email.isEmpty() && !r.email.isEmpty() && a.email.compare(r.email, Qt::CaseInsensitive) == 0) {
      at = i;
    }
  }
  // Starting from the incoming account means lastUsedAt comes from the caller, also when a stored
  // record is merged in.
  SavedAccount m = a;
  if (at >= 0) {
    const SavedAccount& S = list[at];
    m.userId = orElse(a.userId, S.userId);
    m.email = orElse(a.email, S.email);
    m.branchName = orElse(a.branchName, S.branchName);
    m.brandId = orElse(a.brandId, S.brandId);
    m.fullName = orElse(a.fullName, S.fullName, QStringLiteral("ผู้ใช้งาน"));
    m.role = orElse(a.role, S.role, QStringLiteral("เจ้าของร้าน"));
    m.avatarUrl = firstPresent(a.avatarUrl, S.avatarUrl);
    m.avatarBase64 = firstPresent(a.avatarBase64, S.avatarBase64);
    m.permissions = firstPresent(a.permissions, S.permissions);
    // The stored token is kept only for the same user id, or when the caller gave none. A record
    // found by e-mail that has no id yet, merged with incoming id "5", loses its token because "5"
    // differs from the empty id.
    if (!a.refreshToken) m.refreshToken = (a.userId.isEmpty() || a.userId == S.userId) ? S.refreshToken : std::nullopt;
    // The password follows the e-mail instead: if the record matched by user id but the e-mail has
    // changed, the stored password is dropped.
    if (!a.password)
      m.password =
          (a.email.isEmpty() || a.email.compare(S.email, Qt::CaseInsensitive) == 0) ? S.password : std::nullopt;
    // S refers to this very element, so the assignment must come after every read of S.
    list[at] = m;
  } else {
    // New records get the same default name and role that fromJson uses for missing fields.
    if (m.fullName.isEmpty()) m.fullName = QStringLiteral("ผู้ใช้งาน");
    if (m.role.isEmpty()) m.role = QStringLiteral("เจ้าของร้าน");
    list.append(m);
  }
  auto write = writeStored(s, list);
  co_await std::move(write);
}

// The key may be a user id, matched exactly, or an e-mail in any case, and every matching record
// goes. Pass a non-empty key, since an empty one matches each record that lacks a user id or an
// e-mail.
QCoro::Task<> SavedAccountsService::removeAccount(QString key) {
  auto job = readStored();
  Stored s = co_await std::move(job);
  QList<SavedAccount> list;
  for (const SavedAccount& r : s.accounts)
    if (r.userId != key && r.email.compare(key, Qt::CaseInsensitive) != 0) list.append(r);
  // The list is written even when nothing matched; this also stores the sorted, de-duplicated
  // order.
  auto write = writeStored(s, list);
  co_await std::move(write);
}

}  // namespace qv
