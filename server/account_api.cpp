// Sign-up with an e-mail code, code checks and re-sends, password recovery
// with a ticket, and the owner's first profile and shop. Codes go to the
// outbox folder of the data folder as one text file per mail; only their
// hashes are stored. A code lives 10 minutes, is spent by its first correct
// use and dies after five wrong tries; re-sends are limited per address.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>

#include "api.h"
#include "api_errors.h"
#include "api_fields.h"
#include "auth.h"
#include "store.h"

namespace qvs {

namespace {

// The mail text in mailCode says 10 minutes in fixed words, so a change here needs a change there.
constexpr qint64 kCodeLifetimeSecs = 10 * 60;
constexpr qint64 kTicketLifetimeSecs = 15 * 60;
constexpr int kMaxCodeTries = 5;
constexpr int kMaxMailsPerWindow = 5;
// A sliding window over created_at, with the sign-up and recovery codes of an address counted
// together.
constexpr qint64 kMailWindowSecs = 10 * 60;
constexpr qsizetype kMaxEmailLength = 254;

// Passwords are taken exactly as sent.
QString passwordField(const QJsonObject& o) {
  const QJsonValue v = o.value(QStringLiteral("password"));
  if (!v.isString() || v.toString().size() < 6)
    fail(400, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters"));
  return v.toString();
}

// An address: one "@" and a dotted domain, at most 254 characters, and no
// control, format, separator or space characters anywhere (they would
// break log lines and mail headers, or hide in a look-alike address).
QString emailField(const QJsonObject& o) {
  const QString e = text(o, QStringLiteral("email")).toLower();
  static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  // Whole code points rather than UTF-16 halves, so a format character above U+FFFF is seen by its
  // real category.
  const QList<uint> points = e.toUcs4();
  const bool clean = std::none_of(points.begin(), points.end(), [](uint u) {
    const QChar::Category c = QChar::category(char32_t(u));
    return QChar::isSpace(char32_t(u)) || c == QChar::Other_Control || c == QChar::Other_Format ||
           c == QChar::Separator_Line || c == QChar::Separator_Paragraph;
  });
  if (e.size() > kMaxEmailLength || !clean || !shape.match(e).hasMatch())
    fail(400, QStringLiteral("invalid_email"), QStringLiteral("Invalid email address"));
  return e;
}

QString purposeField(const QJsonObject& o) {
  const QString t = text(o, QStringLiteral("type"));
  if (t == QLatin1String("signup") || t == QLatin1String("recovery")) return t;
  fail(400, QStringLiteral("invalid_type"), QStringLiteral("type must be signup or recovery"));
}

// Four random bytes are joined into one number and cut to six digits, zero-padded because codes
// are hashed as text: bytes 00 00 00 2A give 42 and so "000042", while 1234567 gives "234567".
QString sixDigits() {
  const QByteArray r = auth::randomBytes(4);
  quint32 n = 0;
  // The quint8 cast matters where char is signed: byte FF would otherwise widen to -1 and
  // overwrite the bits of the earlier bytes.
  for (char c : r) n = (n << 8) | quint8(c);
  return QStringLiteral("%1").arg(n % 1000000u, 6, 10, QLatin1Char('0'));
}

// A file name part made from an address: letters, digits, dot, dash only.
QString fileSafe(const QString& s) {
  QString out;
  for (QChar c : s) out += (c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '-' ? c : QChar('_');
  return out.left(80);
}

}  // namespace

// Counts recent codes, retires the open ones, stores the new hash, then writes the mail. Meant to
// run inside the caller's Transaction, as in registered, resendOtp and recovery: if the limit is
// hit or the file cannot be written, fail throws past their commit, so no code row is committed
// without its mail.
void Api::mailCode(const QString& email, const QString& purpose) {
  const qint64 now = nowSecs();
  // Spent and replaced codes count too, as the query does not look at used_at. With five rows
  // younger than 600 seconds, the sixth request gets 429.
  const qint64 recent =
      store_.db()
          .one(QStringLiteral("SELECT COUNT(*) AS n FROM otp_codes WHERE email = ? AND created_at > ?"),
               {email, now - kMailWindowSecs})
          .value("n")
          .toLongLong();
  if (recent >= kMaxMailsPerWindow)
    fail(429, QStringLiteral("over_email_send_rate_limit"), QStringLiteral("Too many requests, try again later"));
  const QString code = sixDigits();
  // A new code replaces the earlier ones of the same purpose.
  store_.db().run(
      QStringLiteral("UPDATE otp_codes SET used_at = ? WHERE email = ? AND purpose = ? AND used_at IS NULL"),
      {nowIso(), email, purpose});
  // The address is part of the hashed text, so equal codes of two addresses have different hashes.
  // verifyOtp must build the very same "email:code" string.
  store_.db().run(QStringLiteral("INSERT INTO otp_codes(email, purpose, code_hash, expires_at, created_at) "
                                 "VALUES(?,?,?,?,?)"),
                  {email, purpose, auth::sha256Hex(email + ':' + code), now + kCodeLifetimeSecs, now});
  const QString dir = QDir(store_.dataDir()).filePath(QStringLiteral("outbox"));
  QDir().mkpath(dir);
  const QString name = QStringLiteral("%1-%2-%3.txt")
                           .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz")), purpose,
                                fileSafe(email));
  // QSaveFile writes to a temporary file and renames it on commit, so a reader of the outbox does
  // not find half a mail under this name. A failed write shows up at commit, which is why the
  // write below is not checked.
  QSaveFile f(QDir(dir).filePath(name));
  if (!f.open(QIODevice::WriteOnly)) fail(500, QStringLiteral("mail_failed"), QStringLiteral("Cannot write the mail"));
  const QString subject = purpose == QLatin1String("signup") ? QStringLiteral("ยืนยันการสมัครสมาชิก POS Quorvane")
                                                             : QStringLiteral("รหัสตั้งรหัสผ่านใหม่ POS Quorvane");
  // The arg call with four values fills the places in one pass, so a "%1" inside the address is
  // left as it is.
  f.write(QStringLiteral("To: %1\nSubject: %2\nPurpose: %3\nCode: %4\n\nรหัสยืนยันของคุณคือ %4 (ใช้ได้ 10 นาที)\n")
              .arg(email, subject, purpose, code)
              .toUtf8());
  if (!f.commit()) fail(500, QStringLiteral("mail_failed"), QStringLiteral("Cannot write the mail"));
}

void Api::registerUser(const HttpRequest& req, Respond respond) {
  const QJsonObject body = parseObject(req.body);
  const QString email = emailField(body);
  const QString password = passwordField(body);
  // Each sign-up costs a password hash and an account: limited per address
  // like sign-ins, and kept to a part of the hash queue (offThread).
  const QString address = clientAddress(req.peer);
  if (const int wait = signUps_.wait(address, clock_.elapsed()); wait > 0) return respond(tooManyAttempts(wait));
  const bool queued = offThread(
      req, [password] { return QVariant(auth::hashPassword(password)); },
      [this, email](const QVariant& hash) { return registered(email, hash.toString()); }, std::move(respond),
      HashWork::SignUp);
  // Counted after queuing, so a request turned away as busy does not use up one of the address's
  // sign-ups.
  if (queued) signUps_.record(address, clock_.elapsed());
}

// Runs once the hash is made, inside the guarded step of offThread, so fail still becomes an error
// reply. The address is looked up here rather than in registerUser because another sign-up for it
// may have finished while this one was hashing.
HttpResponse Api::registered(const QString& email, const QString& hash) {
  if (hash.isEmpty()) fail(500, QStringLiteral("hash_failed"), QStringLiteral("Cannot store the password"));
  Transaction tx(store_.db());
  const QVariantMap existing =
      store_.db().one(QStringLiteral("SELECT id, email_confirmed_at FROM users WHERE email = ?"), {email});
  if (!existing.isEmpty() && !existing.value("email_confirmed_at").isNull())
    fail(400, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
  const bool autoConfirm = store_.setting(QStringLiteral("signup_auto_confirm")) == QLatin1String("1");
  QString id = existing.value("id").toString();
  if (id.isEmpty()) {
    id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    store_.db().run(QStringLiteral("INSERT INTO users(id, email, password_hash, full_name, created_at, "
                                   "email_confirmed_at) VALUES(?,?,?,?,?,?)"),
                    {id, email, hash, QString(), nowIso(), autoConfirm ? QVariant(nowIso()) : QVariant()});
  } else {
    // An unconfirmed sign-up tried again: the newest password counts.
    store_.db().run(QStringLiteral("UPDATE users SET password_hash = ?, email_confirmed_at = ? WHERE id = ?"),
                    {hash, autoConfirm ? QVariant(nowIso()) : QVariant(), id});
  }
  QJsonObject reply{{"success", true}, {"user", QJsonObject{{"id", id}, {"email", email}}}};
  if (autoConfirm) {
    reply.insert("session", startSession(id));
  } else {
    // If the mail limit is reached, this throws before the commit, and neither a new account nor a
    // changed password is committed.
    mailCode(email, QStringLiteral("signup"));
    reply.insert("session", QJsonValue::Null);
  }
  tx.commit();
  return HttpResponse::json(200, reply);
}

// Checks the open code's age, then its tries, then its hash. In the same transaction it spends the
// code and prepares what it buys: a session for signup, or for recovery a ticket that
// updatePassword takes.
HttpResponse Api::verifyOtp(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString email = emailField(body);
  const QString code = text(body, QStringLiteral("token"));
  const QString purpose = purposeField(body);
  Transaction tx(store_.db());
  // mailCode closes the earlier codes of a purpose, so the newest open row is the one from the
  // last mail.
  const QVariantMap row = store_.db().one(
      QStringLiteral("SELECT id, code_hash, expires_at, attempts FROM otp_codes WHERE email = ? AND purpose = ? "
                     "AND used_at IS NULL ORDER BY id DESC LIMIT 1"),
      {email, purpose});
  const auto invalid = [] {
    fail(400, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
  };
  // A missing code, a code past its time and a wrong code get one and the same answer. A code made
  // at second 1000 works through 1599 and is refused from 1600.
  if (row.isEmpty() || row.value("expires_at").toLongLong() <= nowSecs()) invalid();
  // Checked before the hash, so after five misses even the right code gets 429 until a new one is
  // mailed.
  if (row.value("attempts").toInt() >= kMaxCodeTries)
    fail(429, QStringLiteral("too_many_attempts"), QStringLiteral("Too many requests, request a new code"));
  if (auth::sha256Hex(email + ':' + code) != row.value("code_hash").toString()) {
    store_.db().run(QStringLiteral("UPDATE otp_codes SET attempts = attempts + 1 WHERE id = ?"), {row.value("id")});
    // The miss has to be committed before invalid throws; otherwise the counter update would be
    // lost with the transaction and the limit on tries would have no effect.
    tx.commit();
    invalid();
  }
  store_.db().run(QStringLiteral("UPDATE otp_codes SET used_at = ? WHERE id = ?"), {nowIso(), row.value("id")});
  const QVariantMap user = store_.db().one(QStringLiteral("SELECT id FROM users WHERE email = ?"), {email});
  if (user.isEmpty()) invalid();
  const QString uid = user.value("id").toString();
  QJsonObject reply{{"success", true}};
  if (purpose == QLatin1String("signup")) {
    // COALESCE keeps the date of the first confirmation if there is one already.
    store_.db().run(
        QStringLiteral("UPDATE users SET email_confirmed_at = COALESCE(email_confirmed_at, ?) WHERE id = ?"),
        {nowIso(), uid});
    reply.insert("session", startSession(uid));
  } else {
    const QString ticket = auth::randomToken(32);
    store_.db().run(QStringLiteral("INSERT INTO recovery_tickets(ticket_hash, user_id, expires_at) VALUES(?,?,?)"),
                    {auth::sha256Hex(ticket), uid, nowSecs() + kTicketLifetimeSecs});
    reply.insert("ticket", ticket);
  }
  tx.commit();
  return HttpResponse::json(200, reply);
}

// A signup code goes out just while the account is unconfirmed; a recovery code goes to an
// existing account whether confirmed or not.
HttpResponse Api::resendOtp(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString email = emailField(body);
  const QString purpose = purposeField(body);
  Transaction tx(store_.db());
  const QVariantMap user =
      store_.db().one(QStringLiteral("SELECT id, email_confirmed_at FROM users WHERE email = ?"), {email});
  // Unknown addresses get the same answer, so the answer tells nobody who
  // has an account.
  const bool send =
      !user.isEmpty() && (purpose == QLatin1String("recovery") || user.value("email_confirmed_at").isNull());
  if (send) mailCode(email, purpose);
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

HttpResponse Api::recovery(const HttpRequest& req) {
  const QJsonObject body = parseObject(req.body);
  const QString email = emailField(body);
  Transaction tx(store_.db());
  if (!store_.db().one(QStringLiteral("SELECT id FROM users WHERE email = ?"), {email}).isEmpty())
    mailCode(email, QStringLiteral("recovery"));
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

// The account whose password a request may change: the one of a valid
// recovery ticket (spent when `spend`), else the signed-in user's.
QString Api::passwordOwner(const HttpRequest& req, const QString& ticket, bool spend) {
  // A ticket, once given, decides alone: a bad one fails even if the request also carries a valid
  // token.
  if (!ticket.isEmpty()) {
    const QVariantMap t = store_.db().one(
        QStringLiteral("SELECT user_id, expires_at, used_at FROM recovery_tickets WHERE ticket_hash = ?"),
        {auth::sha256Hex(ticket)});
    if (t.isEmpty() || !t.value("used_at").isNull() || t.value("expires_at").toLongLong() <= nowSecs())
      fail(400, QStringLiteral("otp_expired"), QStringLiteral("Recovery ticket is invalid or has expired"));
    if (spend)
      store_.db().run(QStringLiteral("UPDATE recovery_tickets SET used_at = ? WHERE ticket_hash = ?"),
                      {nowIso(), auth::sha256Hex(ticket)});
    return t.value("user_id").toString();
  }
  if (!bearer(req).isEmpty()) return requireUser(req).id;
  fail(401, QStringLiteral("invalid_token"), QStringLiteral("Access token or recovery ticket required"));
}

// Two requests with the same ticket can both pass the first check while neither has spent it. The
// first to finish marks it used, and the other then fails with 400 in its own second check. Two
// changes over the same session end alike: the first revokes the session, so requireUser refuses
// the other.
void Api::updatePassword(const HttpRequest& req, Respond respond) {
  const QJsonObject body = parseObject(req.body);
  const QString password = passwordField(body);
  const QString ticket = text(body, QStringLiteral("ticket"));
  // Refused before the costly hash, and checked again once it is made.
  passwordOwner(req, ticket, false);
  offThread(
      req, [password] { return QVariant(auth::hashPassword(password)); },
      [this, req, ticket](const QVariant& hash) {
        if (hash.toString().isEmpty())
          fail(500, QStringLiteral("hash_failed"), QStringLiteral("Cannot store the password"));
        Transaction tx(store_.db());
        const QString uid = passwordOwner(req, ticket, true);
        store_.db().run(QStringLiteral("UPDATE users SET password_hash = ? WHERE id = ?"), {hash.toString(), uid});
        // Every session of the account ends with the old password.
        store_.db().run(QStringLiteral("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL"),
                        {nowIso(), uid});
        // The session that asked is revoked too, so the user has to sign in again with the new
        // password.
        tx.commit();
        return HttpResponse::json(200, QJsonObject{{"success", true}});
      },
      std::move(respond));
}

HttpResponse Api::setupProfile(const HttpRequest& req) {
  const User u = requireUser(req);
  const QJsonObject body = parseObject(req.body);
  const QString given = text(body, QStringLiteral("userId"));
  // The account comes from the token; a userId in the body is compared with it and does not choose
  // one.
  if (!given.isEmpty() && given != u.id) fail(403, QStringLiteral("forbidden"), QStringLiteral("Not this user"));
  const QString name = text(body, QStringLiteral("fullName"));
  if (name.isEmpty()) fail(400, QStringLiteral("missing_field"), QStringLiteral("Field \"fullName\" is required"));
  const QString avatar = text(body, QStringLiteral("avatarUrl"));
  Transaction tx(store_.db());
  // An empty avatarUrl is bound as NULL, and COALESCE then keeps the stored picture; the name and
  // phone are overwritten.
  store_.db().run(QStringLiteral("UPDATE users SET full_name = ?, phone = ?, avatar_url = COALESCE(?, avatar_url) "
                                 "WHERE id = ?"),
                  {name, text(body, QStringLiteral("phone")), avatar.isEmpty() ? QVariant() : QVariant(avatar), u.id});
  tx.commit();
  return HttpResponse::json(200, QJsonObject{{"success", true}});
}

}  // namespace qvs
