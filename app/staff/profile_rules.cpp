/*
 * Reads loosely shaped profile records and upload replies and turns them into addresses, role
 * texts and yes-or-no answers for the screens. The functions keep no state and depend on their
 * arguments, apart from the configured staff domain. Most field checks go through nonNull, which
 * treats a missing key and a null value alike.
 */
#include "staff/profile_rules.h"

#include "account/permission_route_helper.h"
#include "core/value_reader.h"

namespace qv {

namespace {

bool nonNull(const QVariantMap& m, const char* k) {
  return m.contains(k) && m.value(k).isValid() && !m.value(k).isNull();
}

// The order of keys is the order of preference. An empty string counts as found, because only
// missing and null values are skipped.
std::optional<QVariant> firstNonNull(const QVariantMap& m, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (nonNull(m, k)) return m.value(k);
  return std::nullopt;
}

}  // namespace

QString resolveAvatarUrl(const QVariantMap& record, const QString& apiBase) {
  if (record.isEmpty()) return {};
  // Three places are tried in turn: the record's own fields, its user_metadata, then
  // user.user_metadata. A later one is read only while nothing non-null has been found.
  std::optional<QVariant> v = firstNonNull(
      record, {"avatar_url", "avatarUrl", "avatar", "picture", "photo_url", "photoUrl", "photo", "image_url", "image"});
  const QVariant meta = record.value("user_metadata");
  if (!v && meta.typeId() == QMetaType::QVariantMap)
    v = firstNonNull(meta.toMap(), {"avatar_url", "picture", "avatar", "photo_url"});
  if (!v) {
    const QVariant user = record.value("user");
    if (user.typeId() == QMetaType::QVariantMap) {
      const QVariant um = user.toMap().value("user_metadata");
      if (um.typeId() == QMetaType::QVariantMap)
        v = firstNonNull(um.toMap(), {"avatar_url", "picture", "avatar", "photo_url"});
    }
  }
  if (!v) return {};
  const QString t = read::text(*v).trimmed();
  // The word "null" sent as text is treated as no picture; otherwise it would be taken for a
  // relative path.
  if (t.isEmpty() || t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) return {};
  if (t.startsWith(QLatin1String("http://")) || t.startsWith(QLatin1String("https://"))) return t;
  QString base = apiBase;
  // With base "host/api", both "/img/a.png" and "img/a.png" become "host/img/a.png".
  if (base.endsWith(QLatin1String("/api"))) base.chop(4);
  return t.startsWith(QLatin1Char('/')) ? base + t : base + QLatin1Char('/') + t;
}

bool isStaffEmail(const QString& email) {
  return email.trimmed().toLower().endsWith(QLatin1Char('@') + staffEmailDomain());
}

QString uploadedAddress(const QVariantMap& reply) {
  for (const char* k : {"url", "imageUrl"})
    if (nonNull(reply, k)) return read::text(reply.value(k));
  const QVariant data = reply.value("data");
  if (data.typeId() == QMetaType::QVariantMap && nonNull(data.toMap(), "url"))
    return read::text(data.toMap().value("url"));
  return {};
}

QString accountRoleChip(const QVariantMap& record) {
  const QString r = nonNull(record, "role") ? read::text(record.value("role")) : QString();
  return r.isEmpty() ? QStringLiteral("OWNER") : r.toUpper();
}

QString profileRoleBadge(const QVariantMap& record) { return QStringLiteral("QUORVANE ") + accountRoleChip(record); }

bool canLeaveShop(const QVariantMap& record, bool needOwnBrandObject) {
  // The flag makes the test stricter: the record must then carry own_brand as an object, not just
  // its id.
  if (needOwnBrandObject && record.value("own_brand").typeId() != QMetaType::QVariantMap) return false;
  if (!nonNull(record, "own_brand_id")) return false;
  // The ids are compared as texts, so their stored types need not match. Equal ids mean the user
  // is in their own shop, with nothing to leave.
  return read::text(record.value("brand_id")) != read::text(record.value("own_brand_id"));
}

bool offersInvitation(const QVariantMap& record) {
  return nonNull(record, "invited_brand") && !isStaffEmail(read::text(record.value("email")));
}

}  // namespace qv
