// The shop's people and the user's own account: staff accounts of a store
// (owner only), picture uploads kept in the data folder, the profile's
// changes (name and picture, invitations, leaving a shop) and account
// deletion requests. Staff accounts are real users under the staff e-mail
// domain, so they sign in like anyone else.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "auth.h"
#include "multipart_parts.h"
#include "staff_admin.h"
#include "store.h"

namespace qvs {

namespace {

// Counted before repeats are dropped, so a list of 65 keys is refused even when they are all
// "pos".
constexpr int kMaxPermissions = 64;
// Counts UTF-16 units after trimming: a name of 120 passes and one of 121 is refused. patchProfile
// holds the user's own name to the same length.
constexpr qsizetype kMaxStaffNameLength = 120;
// 8388608 bytes, compared in upload() with the file part alone and not with the whole request
// body. A file of exactly that size still passes.
constexpr qsizetype kMaxUploadBytes = 8 * 1024 * 1024;

// The vocabulary permissionList() checks against. It is built on the first call and handed out by
// reference, so a request copies nothing. A new permission has to be added here before the staff
// routes accept it. The match is exact, so "POS" is unknown, and "*" is a key like the others as
// far as the check goes.
const QStringList& knownPermissionKeys() {
  static const QStringList keys{
      "pos",      "kitchen", "receipt_history", "dashboard", "inventory", "menu",    "main_product",   "table",
      "discount", "banner",  "theme",           "settings",  "*",         "receipt", "menu_management"};
  return keys;
}

// Marked noreturn so that a function whose last statement is a refusal, such as staffRemove(),
// needs no return value after it, and so that the lines after a failed check can rely on the check
// having held.
[[noreturn]] void refuse(int status, const QString& code, const QString& thaiMessage) {
  fail(status, code, thaiMessage);
}

// An empty role means "cashier", on update as well as on create: an update sent without a role
// makes a chef a cashier. "owner" is refused like any other word, so the staff routes cannot hand
// out ownership.
QString staffRole(const QJsonObject& body) {
  const QString r = text(body, QStringLiteral("role"));
  if (r.isEmpty()) return QStringLiteral("cashier");
  if (r != QLatin1String("cashier") && r != QLatin1String("chef"))
    refuse(400, QStringLiteral("invalid_role"), QStringLiteral("ตำแหน่งต้องเป็นพนักงานคิดเงินหรือพนักงานห้องครัว"));
  return r;
}

// Permission keys as sent: texts the system knows, each once, in order.
QJsonArray permissionList(const QJsonObject& body) {
  // Missing or null gives an empty list, which an update then stores in place of the old
  // permissions. Anything else that is not an array is refused.
  const QJsonValue v = body.value(QStringLiteral("permissions"));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) refuse(400, QStringLiteral("invalid_permissions"), QStringLiteral("รูปแบบสิทธิ์ไม่ถูกต้อง"));
  const QJsonArray in = v.toArray();
  if (in.size() > kMaxPermissions)
    refuse(400, QStringLiteral("invalid_permissions"), QStringLiteral("รูปแบบสิทธิ์ไม่ถูกต้อง"));
  QJsonArray out;
  QStringList seen;
  // One unknown or non-text entry refuses the whole list instead of being skipped. Repeats are
  // dropped quietly, the first place kept: "pos", "menu", "pos" becomes "pos", "menu".
  for (const QJsonValue& e : in) {
    if (!e.isString() || !knownPermissionKeys().contains(e.toString()))
      refuse(400, QStringLiteral("invalid_permissions"), QStringLiteral("ไม่รู้จักสิทธิ์ที่ส่งมา"));
    if (seen.contains(e.toString())) continue;
    seen << e.toString();
    out.append(e);
  }
  return out;
}

QString nameField(const QJsonObject& body) {
  // Trimmed first, so a name of blanks alone counts as missing, and the length is measured on the
  // text that is stored.
  const QString n = text(body, QStringLiteral("full_name")).trimmed();
  if (n.isEmpty()) refuse(400, QStringLiteral("missing_name"), QStringLiteral("กรุณากรอกชื่อพนักงาน"));
  if (n.size() > kMaxStaffNameLength) refuse(400, QStringLiteral("name_too_long"), QStringLiteral("ชื่อยาวเกินไป"));
  return n;
}

// A picture link: none, or an http(s) address of reasonable length.
QVariant avatarField(const QJsonObject& body) {
  const QJsonValue v = body.value(QStringLiteral("avatar_url"));
  if (v.isUndefined() || v.isNull()) return QVariant();
  const QString s = v.isString() ? v.toString().trimmed() : QString();
  if (s.isEmpty()) return QVariant();
  if (s.size() > 2048 || !(s.startsWith(QLatin1String("https://")) || s.startsWith(QLatin1String("http://"))))
    refuse(400, QStringLiteral("invalid_avatar"), QStringLiteral("ลิงก์รูปภาพไม่ถูกต้อง"));
  return s;
}

QJsonObject staffJson(const QVariantMap& row) {
  // The callers pass whole rows from SELECT *, so a column added to staff_accounts goes out to
  // clients unless it is removed here, as the store and the creator are. SQLite keeps is_active as
  // 0 or 1; clients get a boolean.
  QJsonObject o = rowToJson(row, {QStringLiteral("permissions")});
  o.insert(QStringLiteral("is_active"), row.value("is_active").toInt() != 0);
  o.remove(QStringLiteral("brand_id"));
  o.remove(QStringLiteral("created_by"));
  return o;
}

QString nowIsoText() { return nowIso(); }

}  // namespace

// --- schema and admin -----------------------------------------------------

void ensureStaffSchema(Db& db) {
  // IF NOT EXISTS makes this harmless to repeat, but it also leaves an existing table as it is: a
  // column added to the text here does not reach a database that already has the table.
  // staff_accounts.id is the same value as users.id, which the joins and updates below rely on.
  // Invitation addresses compare without regard to ASCII case through NOCASE.
  db.exec(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS staff_accounts (
  id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, email TEXT, full_name TEXT, role TEXT NOT NULL,
  permissions TEXT NOT NULL DEFAULT '[]', avatar_url TEXT, is_active INTEGER NOT NULL DEFAULT 1,
  created_by TEXT, created_at TEXT, updated_at TEXT, detached_at TEXT);
CREATE INDEX IF NOT EXISTS staff_accounts_brand ON staff_accounts(brand_id, created_at);
CREATE TABLE IF NOT EXISTS staff_invitations (
  id TEXT PRIMARY KEY, brand_id TEXT NOT NULL, email TEXT NOT NULL COLLATE NOCASE, role TEXT NOT NULL,
  permissions TEXT NOT NULL DEFAULT '[]', created_at TEXT, answered_at TEXT, answer TEXT);
CREATE TABLE IF NOT EXISTS user_current_brand (user_id TEXT PRIMARY KEY, brand_id TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS account_deletion_requests (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL, email TEXT, reason TEXT, created_at TEXT);
CREATE TABLE IF NOT EXISTS uploads (
  path TEXT PRIMARY KEY, owner TEXT NOT NULL, bytes INTEGER NOT NULL, created_at TEXT);
CREATE INDEX IF NOT EXISTS uploads_owner ON uploads(owner);
)SQL"));
}

QString staffEmailDomainSetting(Store& store) {
  // The environment value is put in lower case because staffRoute() appends it to a lower-case
  // username to form the log-in address. A blank variable counts as unset. The stored setting is
  // returned as it was saved.
  const QString env = qEnvironmentVariable("QV_STAFF_EMAIL_DOMAIN").trimmed().toLower();
  return store.setting(QStringLiteral("staff_email_domain"), env.isEmpty() ? QStringLiteral("staff.zarvo.local") : env);
}

int adminDemoStaff(Store& store) {
  // The tables must exist before the insert below, since the command line does not pass through
  // Api::staffSchema().
  ensureStaffSchema(store.db());
  // The seed makes the demo cashier and chef members of their store; as
  // staff accounts the staff screen lists and manages them. Once per member.
  return store.db().run(QStringLiteral(
      "INSERT INTO staff_accounts(id, brand_id, email, full_name, role, permissions, is_active, created_at, "
      "updated_at) SELECT u.id, m.brand_id, u.email, u.full_name, m.role, m.permissions, 1, u.created_at, "
      "u.created_at FROM brand_members m JOIN users u ON u.id = m.user_id WHERE m.role <> 'owner' "
      "AND NOT EXISTS (SELECT 1 FROM staff_accounts s WHERE s.id = u.id)"));
}

int adminInvite(Store& store, const QStringList& args) {
  // Both refusals return 2 before an invitation is written. args[0] is the address, args[1] the
  // store and args[2] the role; whatever follows is taken as permissions, so three arguments give
  // an empty list.
  if (args.size() < 3) {
    std::fprintf(stderr, "admin invite: expected EMAIL BRAND_ID ROLE [PERMISSION...]\n");
    return 2;
  }
  ensureStaffSchema(store.db());
  if (store.db().one(QStringLiteral("SELECT 1 AS x FROM brands WHERE id = ?"), {args[1]}).isEmpty()) {
    std::fprintf(stderr, "admin invite: no such store\n");
    return 2;
  }
  QJsonArray perms;
  for (const QString& p : args.mid(3)) perms.append(p);
  // The row starts with answered_at NULL, which is what marks an invitation as open for
  // addProfileExtras() and patchProfile(). Inviting the same address twice leaves two open rows,
  // answered one at a time, oldest first.
  store.db().run(QStringLiteral("INSERT INTO staff_invitations(id, brand_id, email, role, permissions, created_at) "
                                "VALUES(?,?,?,?,?,?)"),
                 {QUuid::createUuid().toString(QUuid::WithoutBraces), args[1], args[0].trimmed().toLower(), args[2],
                  jsonText(perms), nowIso()});
  return 0;
}

void Api::staffSchema() {
  // Handlers that touch the staff tables call this first; the flag spares them the schema
  // statements after the first time. It is set only once the schema call has returned, so a
  // failure there is tried again by the next request.
  if (staffSchemaReady_) return;
  ensureStaffSchema(store_.db());
  staffSchemaReady_ = true;
}

// --- the user's shops -------------------------------------------------------

QString Api::currentBrandOf(const QString& userId) {
  staffSchema();
  const QString stored = store_.db()
                             .one(QStringLiteral("SELECT brand_id FROM user_current_brand WHERE user_id = ?"), {userId})
                             .value("brand_id")
                             .toString();
  // The stored choice can outlive the membership: staffRemove() deletes the member row and leaves
  // user_current_brand alone. Checking membership at each read turns such a leftover into "no
  // current store".
  return !stored.isEmpty() && isMember(userId, stored) ? stored : QString();
}

QString Api::ownBrandOf(const QString& userId) {
  // Owning the store is not enough: the owner must also have a member row in it. With several such
  // stores the oldest wins, and the id settles equal times, so repeated calls agree.
  return store_.db()
      .one(QStringLiteral(
               "SELECT b.id FROM brands b JOIN brand_members m ON m.brand_id = b.id AND m.user_id = b.owner_id "
               "WHERE b.owner_id = ? ORDER BY b.created_at, b.id LIMIT 1"),
           {userId})
      .value("id")
      .toString();
}

void Api::addProfileExtras(QJsonObject& profile, const QString& userId, const QString& email) {
  staffSchema();
  const QVariantMap user = store_.db().one(QStringLiteral("SELECT phone FROM users WHERE id = ?"), {userId});
  profile.insert(QStringLiteral("phone"), QJsonValue::fromVariant(user.value("phone")));
  const QString own = ownBrandOf(userId);
  // Each key is written on both branches, as null when there is nothing to tell, so clients find
  // the same set of keys for every user.
  if (own.isEmpty()) {
    profile.insert(QStringLiteral("own_brand_id"), QJsonValue::Null);
    profile.insert(QStringLiteral("own_brand"), QJsonValue::Null);
  } else {
    const QVariantMap b = store_.db().one(QStringLiteral("SELECT id, name FROM brands WHERE id = ?"), {own});
    profile.insert(QStringLiteral("own_brand_id"), own);
    profile.insert(QStringLiteral("own_brand"), QJsonObject{{"id", own}, {"name", b.value("name").toString()}});
  }
  // Only the oldest open invitation is looked at, the order patchProfile() answers in too. The
  // join leaves out invitations to a store that no longer exists.
  const QVariantMap inv = store_.db().one(
      QStringLiteral("SELECT i.role, b.id, b.name FROM staff_invitations i JOIN brands b ON b.id = i.brand_id "
                     "WHERE i.email = ? AND i.answered_at IS NULL ORDER BY i.created_at LIMIT 1"),
      {email});
  // An invitation to a store the user already belongs to is not offered; the row itself stays
  // open.
  if (inv.isEmpty() || isMember(userId, inv.value("id").toString())) {
    profile.insert(QStringLiteral("invited_brand"), QJsonValue::Null);
    profile.insert(QStringLiteral("invited_role"), QJsonValue::Null);
  } else {
    profile.insert(QStringLiteral("invited_brand"),
                   QJsonObject{{"id", inv.value("id").toString()}, {"name", inv.value("name").toString()}});
    profile.insert(QStringLiteral("invited_role"), inv.value("role").toString());
  }
}

// --- /staff -------------------------------------------------------------------

// The store whose staff the request manages: the one named in "x-brand-id",
// else the user's own; only its owner may.
QString Api::staffBrand(const HttpRequest& req, const User& u) {
  // The store may come from a request header, so the owner role is checked on whichever store was
  // found. The handlers then put the id returned here into their staff queries, which keeps an
  // owner from reaching another store's staff by id.
  QString brand = scopeBrand(req, u, {}, false);
  if (brand.isEmpty()) brand = ownBrandOf(u.id);
  if (brand.isEmpty() || roleIn(u.id, brand) != QLatin1String("owner"))
    refuse(403, QStringLiteral("owner_only"), QStringLiteral("เฉพาะเจ้าของร้านเท่านั้นที่จัดการพนักงานได้"));
  return brand;
}

void Api::staffRoute(const HttpRequest& req, Respond respond) {
  // GET and DELETE answer before this returns. POST may hand respond over to offThread(), after
  // which it has been moved from and must not be used; hence the return right after each such
  // call.
  staffSchema();
  if (req.method == "GET") return respond(staffList(req));
  if (req.method == "DELETE") return respond(staffRemove(req));
  // POST: create or update; a password is hashed off the event thread.
  const User u = requireUser(req);
  const QString brand = staffBrand(req, u);
  const QJsonObject body = parseObject(req.body);
  const QString action = text(body, QStringLiteral("action"));
  if (action == QLatin1String("create")) {
    const QString name = nameField(body);
    const QString username = text(body, QStringLiteral("username")).trimmed().toLower();
    // One to 40 characters, the first a letter or digit: "a.b-1" passes, ".ab" does not. Leaving
    // out "@" keeps a username from bringing a domain of its own. It relies on the trim above,
    // since "$" would also match before a closing newline.
    static const QRegularExpression kUser(QStringLiteral("^[a-z0-9][a-z0-9._-]{0,39}$"));
    if (!kUser.match(username).hasMatch())
      refuse(400, QStringLiteral("invalid_username"), QStringLiteral("ชื่อผู้ใช้ใช้ได้เฉพาะ a-z, 0-9, จุด, ขีด และขีดล่าง"));
    // Trimmed before both the length check and the hash, so blanks at either end neither count
    // towards the six characters nor become part of the password.
    const QString password = text(body, QStringLiteral("password")).trimmed();
    if (password.size() < 6)
      refuse(400, QStringLiteral("weak_password"), QStringLiteral("รหัสผ่านต้องมีความยาวอย่างน้อย 6 ตัวอักษร"));
    const QString role = staffRole(body);
    const QJsonArray perms = permissionList(body);
    const QVariant avatar = avatarField(body);
    const QString email = username + QLatin1Char('@') + staffEmailDomainSetting(store_);
    // Asked before the hash so that a taken name is refused without paying for one. It does not
    // settle the matter; the name is looked up again when the hash is ready.
    if (!store_.db().one(QStringLiteral("SELECT 1 AS x FROM users WHERE email = ?"), {email}).isEmpty())
      refuse(409, QStringLiteral("username_taken"), QStringLiteral("ชื่อผู้ใช้นี้ถูกใช้แล้ว"));
    // The lambdas run after staffRoute() may have returned, so they capture the checked fields by
    // value. body and req must not be captured by reference here.
    offThread(
        req, [password] { return QVariant(auth::hashPassword(password)); },
        [this, brand, u, name, email, role, perms, avatar](const QVariant& hash) {
          // Other requests can be served while the password is hashed, and one of them may have
          // taken the same username since the first look.
          if (!store_.db().one(QStringLiteral("SELECT 1 AS x FROM users WHERE email = ?"), {email}).isEmpty())
            refuse(409, QStringLiteral("username_taken"), QStringLiteral("ชื่อผู้ใช้นี้ถูกใช้แล้ว"));
          const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
          const QString now = nowIsoText();
          // One new id ties the three rows together: users for signing in, brand_members for the
          // rights in the store, staff_accounts for the owner's list. They go in as one
          // transaction, since a user without the other two could sign in yet belong nowhere and
          // be missing from the list.
          Transaction tx(store_.db());
          store_.db().run(
              QStringLiteral("INSERT INTO users(id, email, password_hash, full_name, avatar_url, created_at, "
                             "email_confirmed_at) VALUES(?,?,?,?,?,?,?)"),
              {id, email, hash.toString(), name, avatar, now, now});
          store_.db().run(
              QStringLiteral("INSERT INTO brand_members(brand_id, user_id, role, permissions) VALUES(?,?,?,?)"),
              {brand, id, role, jsonText(perms)});
          store_.db().run(
              QStringLiteral("INSERT INTO staff_accounts(id, brand_id, email, full_name, role, permissions, "
                             "avatar_url, is_active, created_by, created_at, updated_at) "
                             "VALUES(?,?,?,?,?,?,?,1,?,?,?)"),
              {id, brand, email, name, role, jsonText(perms), avatar, u.id, now, now});
          tx.commit();
          // Read back rather than built from the fields, so that create, update and list all
          // answer in the same shape.
          const QVariantMap row = store_.db().one(QStringLiteral("SELECT * FROM staff_accounts WHERE id = ?"), {id});
          return HttpResponse::json(200, QJsonObject{{"success", true}, {"staff", staffJson(row)}});
        },
        std::move(respond));
    return;
  }
  if (action == QLatin1String("update")) {
    const QString id = idText(body, QStringLiteral("id"), true);
    // Detached accounts are not found here, so they cannot be edited or given a new password.
    const QVariantMap row = store_.db().one(
        QStringLiteral("SELECT * FROM staff_accounts WHERE id = ? AND brand_id = ? AND is_active = 1"), {id, brand});
    if (row.isEmpty()) refuse(404, QStringLiteral("staff_not_found"), QStringLiteral("ไม่พบบัญชีพนักงานนี้ในร้าน"));
    const QString name = nameField(body);
    const QString role = staffRole(body);
    const QJsonArray perms = permissionList(body);
    const QVariant avatar = avatarField(body);
    // The presence of the key decides, not its content: leaving "password" out keeps the old one,
    // while an empty text is refused as too short.
    const bool hasPassword = body.contains(QStringLiteral("password"));
    const QString password = text(body, QStringLiteral("password")).trimmed();
    if (hasPassword && password.size() < 6)
      refuse(400, QStringLiteral("weak_password"), QStringLiteral("รหัสผ่านใหม่ต้องมีอย่างน้อย 6 ตัวอักษร"));
    // Shared by both ways to update, with an empty hash meaning the password stays. Name, role,
    // permissions and picture are kept in more than one table, so the copies are written together;
    // a field added to one needs its update here too. The captures are by value because the lambda
    // may run after staffRoute() has returned.
    const auto apply = [this, id, brand, name, role, perms, avatar](const QString& hash) {
      Transaction tx(store_.db());
      const QString now = nowIsoText();
      store_.db().run(
          QStringLiteral("UPDATE staff_accounts SET full_name = ?, role = ?, permissions = ?, avatar_url = ?, "
                         "updated_at = ? WHERE id = ? AND brand_id = ? AND is_active = 1"),
          {name, role, jsonText(perms), avatar, now, id, brand});
      store_.db().run(
          QStringLiteral("UPDATE brand_members SET role = ?, permissions = ? WHERE user_id = ? AND brand_id = ?"),
          {role, jsonText(perms), id, brand});
      store_.db().run(QStringLiteral("UPDATE users SET full_name = ?, avatar_url = ? WHERE id = ?"),
                      {name, avatar, id});
      if (!hash.isEmpty()) {
        store_.db().run(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hash, id});
        // A new password ends the sessions signed in with the old one.
        store_.db().run(QStringLiteral("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL"),
                        {now, id});
      }
      tx.commit();
      const QVariantMap fresh = store_.db().one(QStringLiteral("SELECT * FROM staff_accounts WHERE id = ?"), {id});
      return HttpResponse::json(200, QJsonObject{{"success", true}, {"staff", staffJson(fresh)}});
    };
    // With nothing to hash the update is applied and answered within this call.
    if (!hasPassword) return respond(apply(QString()));
    offThread(
        req, [password] { return QVariant(auth::hashPassword(password)); },
        [apply](const QVariant& hash) { return apply(hash.toString()); }, std::move(respond));
    return;
  }
  refuse(400, QStringLiteral("invalid_action"), QStringLiteral("ไม่รู้จักคำสั่งนี้"));
}

HttpResponse Api::staffList(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = staffBrand(req, u);
  QJsonArray data;
  // Detached accounts are listed as well, with is_active false, so that the owner can still pick
  // one for permanent deletion.
  for (const QVariantMap& row : store_.db().query(
           QStringLiteral("SELECT * FROM staff_accounts WHERE brand_id = ? ORDER BY created_at, id"), {brand}))
    data.append(staffJson(row));
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"data", data}});
}

HttpResponse Api::staffRemove(const HttpRequest& req) {
  const User u = requireUser(req);
  const QString brand = staffBrand(req, u);
  const QJsonObject body = parseObject(req.body);
  const QString id = idText(body, QStringLiteral("employeeId"), true);
  const QString mode = text(body, QStringLiteral("mode"));
  // Unlike the lookup for an update, this one does not ask for is_active: removal takes two steps,
  // "deactivate" and then "permanent_delete", and the second works on an account that is already
  // detached.
  const QVariantMap row =
      store_.db().one(QStringLiteral("SELECT * FROM staff_accounts WHERE id = ? AND brand_id = ?"), {id, brand});
  if (row.isEmpty()) refuse(404, QStringLiteral("staff_not_found"), QStringLiteral("ไม่พบบัญชีพนักงานนี้ในร้าน"));
  const bool active = row.value("is_active").toInt() != 0;
  const QString now = nowIsoText();
  if (mode == QLatin1String("deactivate")) {
    if (!active) refuse(409, QStringLiteral("already_detached"), QStringLiteral("พนักงานนี้ถูกถอดออกแล้ว"));
    Transaction tx(store_.db());
    // The log-in name is released at once: the user keeps its id (sales
    // still name it) under an address nobody can sign in with.
    store_.db().run(QStringLiteral("UPDATE users SET email = ?, password_hash = ? WHERE id = ?"),
                    {QStringLiteral("released-%1@detached.invalid").arg(id), QStringLiteral("!released"), id});
    store_.db().run(QStringLiteral("DELETE FROM brand_members WHERE user_id = ? AND brand_id = ?"), {id, brand});
    store_.db().run(QStringLiteral("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL"),
                    {now, id});
    // The row stays so that the list can show the detached account and permanent_delete can find
    // it. Its address is cleared because the log-in name may soon belong to somebody else.
    store_.db().run(
        QStringLiteral("UPDATE staff_accounts SET is_active = 0, email = NULL, detached_at = ?, updated_at = ? "
                       "WHERE id = ?"),
        {now, now, id});
    tx.commit();
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"message", "ถอดพนักงานออกจากร้านเรียบร้อยแล้ว"}});
  }
  if (mode == QLatin1String("permanent_delete")) {
    if (active) refuse(409, QStringLiteral("still_active"), QStringLiteral("ต้องถอดพนักงานออกจากร้านก่อนจึงจะลบถาวรได้"));
    // Orders point to the person by staff_id, so deleting somebody with sales would leave bills
    // naming nobody. Such accounts remain detached.
    if (!store_.db()
             .one(QStringLiteral("SELECT 1 AS x FROM orders WHERE brand_id = ? AND staff_id = ? LIMIT 1"), {brand, id})
             .isEmpty())
      refuse(409, QStringLiteral("has_sales"), QStringLiteral("พนักงานนี้มีประวัติบิลขายในร้าน จึงลบถาวรไม่ได้"));
    Transaction tx(store_.db());
    store_.db().run(QStringLiteral("DELETE FROM staff_accounts WHERE id = ?"), {id});
    store_.db().run(QStringLiteral("DELETE FROM refresh_tokens WHERE user_id = ?"), {id});
    store_.db().run(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), {id});
    store_.db().run(QStringLiteral("DELETE FROM fcm_tokens WHERE user_id = ?"), {id});
    // Deactivation took away the membership in this store, so a member row found now is normally
    // one in another store; in that case the user row is kept.
    store_.db().run(QStringLiteral("DELETE FROM users WHERE id = ? AND NOT EXISTS "
                                   "(SELECT 1 FROM brand_members WHERE user_id = ?)"),
                    {id, id});
    tx.commit();
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"message", "ลบบัญชีพนักงานถาวรแล้ว"}});
  }
  refuse(400, QStringLiteral("invalid_mode"), QStringLiteral("ไม่รู้จักรูปแบบการลบนี้"));
}

// --- /upload ------------------------------------------------------------------

QList<Part> multipartParts(const HttpRequest& req) {
  const QByteArray type = req.header("content-type");
  static const QRegularExpression kBoundary(QStringLiteral("boundary=\"?([^\";]+)\"?"));
  // Takes the boundary with or without quotes. Latin-1 maps each byte to one character and back,
  // so the delimiter built below has the same bytes as the header.
  const auto m = kBoundary.match(QString::fromLatin1(type));
  if (!type.startsWith("multipart/form-data") || !m.hasMatch())
    refuse(400, QStringLiteral("invalid_upload"), QStringLiteral("รูปแบบการอัปโหลดไม่ถูกต้อง"));
  const QByteArray delim = "--" + m.captured(1).toLatin1();
  QList<Part> parts;
  qsizetype pos = req.body.indexOf(delim);
  // Each turn starts on a delimiter and ends on the next. Take boundary X and a body of --X, CRLF,
  // name="a", CRLF CRLF, hi, CRLF, --X--. The headers start at 5, headEnd is 13 and next is 21;
  // end moves back to 19, so the data is the two bytes from 17, "hi". The next turn sees "--"
  // after the delimiter and stops.
  while (pos >= 0) {
    pos += delim.size();
    if (req.body.mid(pos, 2) == "--") break;
    if (req.body.mid(pos, 2) == "\r\n") pos += 2;
    const qsizetype headEnd = req.body.indexOf("\r\n\r\n", pos);
    const qsizetype next = req.body.indexOf(delim, pos);
    // A part without a blank line after its headers, or without a closing delimiter, ends the
    // reading; the parts before it are kept. When headEnd lies beyond next, the blank line found
    // belongs to a later part.
    if (headEnd < 0 || next < 0 || headEnd > next) break;
    const QString head = QString::fromUtf8(req.body.mid(pos, headEnd - pos));
    Part p;
    static const QRegularExpression kName(QStringLiteral("name=\"([^\"]*)\""));
    static const QRegularExpression kFile(QStringLiteral("filename=\"([^\"]*)\""));
    p.name = kName.match(head).captured(1);
    p.fileName = kFile.match(head).captured(1);
    qsizetype end = next;
    // The line break before a delimiter belongs to the delimiter. Just one is taken off, so a file
    // that ends in a line break of its own keeps it.
    if (end >= 2 && req.body.mid(end - 2, 2) == "\r\n") end -= 2;
    p.data = req.body.mid(headEnd + 4, end - headEnd - 4);
    parts.append(p);
    pos = next;
  }
  return parts;
}

QString pictureExtension(const QByteArray& b) {
  // The type is read from the first bytes of the data, not from the file name or type the client
  // sent. For WebP the four bytes between "RIFF" and "WEBP" hold a length that varies, so they are
  // skipped. An empty result means none of the three formats, which upload() refuses.
  if (b.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpg");
  if (b.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("png");
  if (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") return QStringLiteral("webp");
  return {};
}

HttpResponse Api::upload(const HttpRequest& req) {
  const User u = requireUser(req);
  QString folder;
  QByteArray file;
  // When a field is sent twice the last one counts. Parts with other names are ignored.
  for (const Part& p : multipartParts(req)) {
    if (p.name == QLatin1String("folder")) folder = QString::fromUtf8(p.data).trimmed();
    if (p.name == QLatin1String("file")) file = p.data;
  }
  if (file.isEmpty()) refuse(400, QStringLiteral("missing_file"), QStringLiteral("ไม่พบไฟล์รูปภาพ"));
  if (file.size() > kMaxUploadBytes) refuse(413, QStringLiteral("file_too_large"), QStringLiteral("ไฟล์รูปใหญ่เกินไป"));
  const QString ext = pictureExtension(file);
  if (ext.isEmpty()) refuse(400, QStringLiteral("not_a_picture"), QStringLiteral("ไฟล์นี้ไม่ใช่รูปภาพ"));
  // "avatars", "staff", "<store>" or "<store>/staff": a store must be one of
  // the user's, and nothing else names a folder.
  static const QRegularExpression kSegment(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  // No folder means "avatars". Empty pieces are kept by split(), so "shop/" gives "shop" and an
  // empty segment, which the pattern below refuses. The pattern has no dot either, so ".." cannot
  // become part of the path.
  QStringList segs = folder.isEmpty() ? QStringList{QStringLiteral("avatars")} : folder.split(QLatin1Char('/'));
  if (segs.size() > 2) refuse(400, QStringLiteral("invalid_folder"), QStringLiteral("โฟลเดอร์ไม่ถูกต้อง"));
  for (const QString& s : segs)
    if (!kSegment.match(s).hasMatch()) refuse(400, QStringLiteral("invalid_folder"), QStringLiteral("โฟลเดอร์ไม่ถูกต้อง"));
  // Only the single words are plain. "avatars/staff" has two segments, so its first is taken for a
  // store id and must pass the membership check.
  const bool plain = segs.size() == 1 && (segs[0] == QLatin1String("avatars") || segs[0] == QLatin1String("staff"));
  if (!plain) {
    if (!isMember(u.id, segs[0])) refuse(403, QStringLiteral("forbidden"), QStringLiteral("ไม่ใช่ร้านของผู้ใช้นี้"));
    if (segs.size() == 2 && segs[1] != QLatin1String("staff"))
      refuse(400, QStringLiteral("invalid_folder"), QStringLiteral("โฟลเดอร์ไม่ถูกต้อง"));
  }
  // Uploads are kept for good: each store holds a bounded amount of them,
  // its folders and its members' own ones ("avatars", "staff") together, so
  // adding staff accounts adds no room. An upload to a member's own folder
  // must fit each store of theirs; a user of no store has a bound alone.
  staffSchema();
  // The prefixes keep users and stores apart in the one owner column. The quota query below builds
  // "user:" plus the id in SQL, so the two spellings have to stay the same.
  const QString owner = plain ? QStringLiteral("user:") + u.id : QStringLiteral("brand:") + segs[0];
  QStringList stores;
  if (plain) {
    for (const QVariantMap& m :
         store_.db().query(QStringLiteral("SELECT brand_id FROM brand_members WHERE user_id = ?"), {u.id}))
      stores << m.value("brand_id").toString();
  } else {
    stores << segs[0];
  }
  const QString rel = QStringLiteral("uploads/") + segs.join(QLatin1Char('/'));
  // Named by the uploader and the picture's bytes (hex, so every name is a
  // path segment the image paths serve): the same picture uploaded again,
  // as an editor opened anew after a lost answer does, gets the same name,
  // so the save it goes into reads the same and its key answers the first
  // one instead of making a second banner or product.
  QCryptographicHash digest(QCryptographicHash::Sha256);
  // Changing what goes into the digest, or its order, gives known pictures new names, and they
  // would be stored and counted again.
  digest.addData(owner.toUtf8());
  // The zero byte marks where the owner ends. Without it, owner "user:1" with a file starting with
  // "2" would feed the digest the same bytes as owner "user:12" with the rest of that file.
  digest.addData(QByteArrayView("\0", 1));
  digest.addData(file);
  const QString name = QString::fromLatin1(digest.result().toHex().left(32)) + QLatin1Char('.') + ext;
  const QString stored = rel + QLatin1Char('/') + name;
  QDir dir(store_.imageDir());
  const QString path = dir.filePath(stored);
  // The same link as the first upload's; the picture takes no more room.
  const auto answer = [&] {
    // The link begins with the origin the client reached (a loopback one).
    static const QRegularExpression kHost(QStringLiteral("^(127\\.0\\.0\\.1|localhost|\\[::1\\]):[0-9]{1,5}$"));
    const QString host = QString::fromLatin1(req.header("host"));
    const QString origin = kHost.match(host).hasMatch() ? QStringLiteral("https://") + host
                                                        : store_.setting(QStringLiteral("demo_picture_origin"));
    const QString url = origin + QString::fromLatin1(kImageHostPrefix) + stored;
    // The file name is relative to the image host, which the clients join to
    // their own image host base.
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"url", url}, {"fileName", stored}});
  };
  // A row whose file went missing counts already: its file is written again
  // in its place, whatever room is left.
  const bool counted = !store_.db().one(QStringLiteral("SELECT path FROM uploads WHERE path = ?"), {stored}).isEmpty();
  // A row alone is not enough, as its file may be gone. In that case the code goes on, skips both
  // quota checks and writes the file and the row again.
  if (counted && QFile::exists(path)) return answer();
  const auto refuseWhenFull = [&](const QVariantMap& used) {
    // The picture at hand is added before comparing, so the limits themselves may be reached: with
    // room for 100 files, the 100th is stored and the 101st refused. Either limit alone is enough
    // to refuse.
    if (used.value("files").toLongLong() + 1 > limits_.uploadFiles ||
        used.value("bytes").toLongLong() + file.size() > limits_.uploadBytes)
      refuse(413, QStringLiteral("quota_exceeded"), QStringLiteral("พื้นที่เก็บรูปภาพเต็มแล้ว"));
  };
  // COALESCE is needed because SUM over no rows is NULL, as it is for a first upload.
  if (!counted && stores.isEmpty())
    refuseWhenFull(store_.db().one(
        QStringLiteral("SELECT COUNT(*) AS files, COALESCE(SUM(bytes), 0) AS bytes FROM uploads WHERE owner = ?"),
        {owner}));
  // For a member of two stores this runs twice, and one full store is enough to refuse. Each sum
  // takes the store's own uploads together with those of all its present members.
  for (const QString& b : counted ? QStringList() : stores)
    refuseWhenFull(store_.db().one(
        QStringLiteral("SELECT COUNT(*) AS files, COALESCE(SUM(bytes), 0) AS bytes FROM uploads WHERE owner = ? OR "
                       "owner IN (SELECT 'user:' || user_id FROM brand_members WHERE brand_id = ?)"),
        {QStringLiteral("brand:") + b, b}));
  if (!dir.mkpath(rel)) fail(500, QStringLiteral("storage_failed"), QStringLiteral("Could not store the picture"));
  // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed or short
  // write leaves no partial picture under the final name.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit())
    fail(500, QStringLiteral("storage_failed"), QStringLiteral("Could not store the picture"));
  // The file comes first and the row second. If the row cannot be written the file is removed
  // again, as it would otherwise take up room that no quota counts; the error then goes on to the
  // caller.
  try {
    // A row whose file went missing is written again in its place.
    store_.db().run(QStringLiteral("INSERT OR REPLACE INTO uploads(path, owner, bytes, created_at) VALUES(?,?,?,?)"),
                    {stored, owner, qint64(file.size()), nowIso()});
  } catch (...) {
    QFile::remove(path);
    throw;
  }
  return answer();
}

// --- PATCH /profile and account deletion ---------------------------------------

void Api::profileRoute(const HttpRequest& req, Respond respond) {
  // Every method other than PATCH is answered with the profile.
  if (req.method == "PATCH") return respond(patchProfile(req));
  respond(profile(req));
}

HttpResponse Api::patchProfile(const HttpRequest& req) {
  staffSchema();
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString action = text(body, QStringLiteral("action"));
  if (action == QLatin1String("update")) {
    // An update replaces name, phone and picture together, so a client has to send all three: a
    // field left out is not kept at its old value.
    const QString name = text(body, QStringLiteral("full_name")).trimmed();
    const QString phone = text(body, QStringLiteral("phone")).trimmed();
    if (name.size() > kMaxStaffNameLength || phone.size() > 40)
      refuse(400, QStringLiteral("too_long"), QStringLiteral("ข้อมูลยาวเกินไป"));
    // The link may come as "avatar_url" or "avatarUrl"; the second is read only when the first is
    // missing or null, so an empty "avatar_url" still clears the picture. If neither was sent,
    // inserting the undefined value leaves the key out, and avatarField() sees no link.
    QJsonObject b = body;
    if (b.value(QStringLiteral("avatar_url")).isNull() || b.value(QStringLiteral("avatar_url")).isUndefined())
      b.insert(QStringLiteral("avatar_url"), body.value(QStringLiteral("avatarUrl")));
    const QVariant avatar = avatarField(b);
    Transaction tx(store_.db());
    store_.db().run(QStringLiteral("UPDATE users SET full_name = ?, phone = ?, avatar_url = ? WHERE id = ?"),
                    {name, orNull(phone), avatar, u.id});
    // Keeps the copy in the owner's staff list in step. For a user who is not active staff it
    // matches no row.
    store_.db().run(QStringLiteral("UPDATE staff_accounts SET full_name = ?, avatar_url = ?, updated_at = ? "
                                   "WHERE id = ? AND is_active = 1"),
                    {name, avatar, nowIsoText(), u.id});
    tx.commit();
    return HttpResponse::json(200, QJsonObject{{"success", true}});
  }
  if (action == QLatin1String("accept_invitation") || action == QLatin1String("reject_invitation")) {
    // The invitation is found by the signed-in user's address and not by an id from the request,
    // so nobody can answer one sent to somebody else.
    const QVariantMap inv = store_.db().one(
        QStringLiteral(
            "SELECT * FROM staff_invitations WHERE email = ? AND answered_at IS NULL ORDER BY created_at LIMIT 1"),
        {u.email});
    if (inv.isEmpty()) refuse(404, QStringLiteral("no_invitation"), QStringLiteral("ไม่พบคำเชิญที่รอตอบรับ"));
    const bool accept = action == QLatin1String("accept_invitation");
    Transaction tx(store_.db());
    // Both answers close the invitation, after which the next oldest open one, if there is one,
    // comes up in the profile.
    store_.db().run(QStringLiteral("UPDATE staff_invitations SET answered_at = ?, answer = ? WHERE id = ?"),
                    {nowIsoText(), accept ? QStringLiteral("accepted") : QStringLiteral("rejected"), inv.value("id")});
    if (accept) {
      const QString brand = inv.value("brand_id").toString();
      // Role and permissions are copied from the invitation as stored, without going through
      // staffRole() or permissionList().
      store_.db().run(QStringLiteral("INSERT OR REPLACE INTO brand_members(brand_id, user_id, role, permissions) "
                                     "VALUES(?,?,?,?)"),
                      {brand, u.id, inv.value("role"), inv.value("permissions")});
      // user_id is the table's primary key, so REPLACE moves the user from the former current
      // store to this one.
      store_.db().run(QStringLiteral("INSERT OR REPLACE INTO user_current_brand(user_id, brand_id) VALUES(?,?)"),
                      {u.id, brand});
    }
    tx.commit();
    return HttpResponse::json(200, QJsonObject{{"success", true}, {"requiresRelogin", accept}});
  }
  if (action == QLatin1String("leave_store")) {
    const QString header = QString::fromUtf8(req.header("x-brand-id")).trimmed();
    // The store named in the header goes before the stored choice. Unlike currentBrandOf(), the
    // header has not been checked for membership, which is why the test below does so for both.
    QString current = header.isEmpty() ? currentBrandOf(u.id) : header;
    const QString own = ownBrandOf(u.id);
    if (current.isEmpty() || !isMember(u.id, current) || current == own)
      refuse(409, QStringLiteral("not_in_other_store"), QStringLiteral("คุณไม่ได้อยู่ในร้านของผู้อื่น"));
    Transaction tx(store_.db());
    store_.db().run(QStringLiteral("DELETE FROM brand_members WHERE user_id = ? AND brand_id = ?"), {u.id, current});
    // After leaving, the user's own store becomes the current one. Without one the row is deleted,
    // and currentBrandOf() then gives an empty id.
    if (own.isEmpty())
      store_.db().run(QStringLiteral("DELETE FROM user_current_brand WHERE user_id = ?"), {u.id});
    else
      store_.db().run(QStringLiteral("INSERT OR REPLACE INTO user_current_brand(user_id, brand_id) VALUES(?,?)"),
                      {u.id, own});
    tx.commit();
    return HttpResponse::json(200, QJsonObject{{"success", true}});
  }
  refuse(400, QStringLiteral("invalid_action"), QStringLiteral("ไม่รู้จักคำสั่งนี้"));
}

HttpResponse Api::accountDeletion(const HttpRequest& req) {
  staffSchema();
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  // A long reason is cut to 2000 characters, not refused, so its length never stops a request from
  // being recorded.
  const QString reason = text(body, QStringLiteral("reason")).trimmed().left(2000);
  // This only records the wish; the account and its sessions stay as they are. Each call adds a
  // row, and the address is copied so that the request still shows it if the user row changes
  // later.
  store_.db().run(QStringLiteral("INSERT INTO account_deletion_requests(id, user_id, email, reason, created_at) "
                                 "VALUES(?,?,?,?,?)"),
                  {QUuid::createUuid().toString(QUuid::WithoutBraces), u.id, u.email, reason, nowIsoText()});
  return HttpResponse::json(200, QJsonObject{{"success", true}, {"message", "ส่งคำขอลบบัญชีเรียบร้อยแล้ว"}});
}

}  // namespace qvs
