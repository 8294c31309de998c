// Rules the profile and account screens share: the avatar address of a
// profile record, the staff e-mail test, the address in an upload's reply,
// the role texts.
#pragma once

#include <QString>
#include <QVariantMap>

namespace qv {

// The avatar's absolute address, or "" when the record names none. The first
// non-null of the usual fields wins even when empty; a relative path is
// taken against the API base without its "/api".
QString resolveAvatarUrl(const QVariantMap& record, const QString& apiBase);
// Whether the e-mail (lower-cased, trimmed) ends in "@" + the staff domain.
bool isStaffEmail(const QString& email);
// The picture's address in an upload reply: "url", "imageUrl", "data.url".
QString uploadedAddress(const QVariantMap& reply);
// The profile card's badge: "QUORVANE " + the role in capitals ("OWNER"
// for a record without one).
QString profileRoleBadge(const QVariantMap& record);
// The account screen's chip: the role in capitals, "OWNER" without one.
QString accountRoleChip(const QVariantMap& record);
// Whether the record shows a shop of another owner the user may leave.
bool canLeaveShop(const QVariantMap& record, bool needOwnBrandObject);
// Whether a pending invitation is offered to this record.
bool offersInvitation(const QVariantMap& record);

}  // namespace qv
