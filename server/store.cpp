/*
 * Keeps the server's persistent state in one data directory: a SQLite database, a token-signing
 * key, an anonymous access token and an image folder. The other methods need open() to have run
 * first, because it creates the directory, brings the schema up to date and loads or creates the
 * two secrets. Small settings are rows of a key/value table, while a store's own settings are JSON
 * text in its brands row, changed by merging patches. Demo data is written in one transaction,
 * which also records the origin its picture links start with, so that a later call can move those
 * links to a new origin.
 */
#include "store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUuid>

#include "auth.h"
#include "demo_catalogue.h"
#include "demo_retail.h"
#include "toppings.h"
#include "promotions.h"
#include "ingredients.h"

namespace qvs {

// UTC with milliseconds gives every timestamp the same width and zone, so the text columns that
// hold them sort in time order, which the created_at part of the orders_open index relies on.
QString nowIso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }
qint64 nowSecs() { return QDateTime::currentSecsSinceEpoch(); }

// Turns a database row into a JSON object. Columns named in jsonColumns hold JSON as text and are
// parsed, so the caller gets nested arrays and objects instead of a quoted string. A JSON column
// missing from that list goes out as plain text.
QJsonObject rowToJson(const QVariantMap& row, const QStringList& jsonColumns) {
  QJsonObject o;
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (jsonColumns.contains(it.key())) {
      const QString text = it.value().toString();
      // NULL and empty text both become JSON null. Without this test, empty text would fail to
      // parse and come out as an empty string.
      if (it.value().isNull() || text.isEmpty()) {
        o.insert(it.key(), QJsonValue::Null);
        continue;
      }
      QJsonParseError err{};
      const QJsonDocument d = QJsonDocument::fromJson(text.toUtf8(), &err);
      // A parsed document is either an array or an object, so one test picks the right wrapper.
      // Text that does not parse is passed on as a string, so one bad cell neither loses its
      // content nor fails the whole row.
      if (err.error == QJsonParseError::NoError)
        o.insert(it.key(), d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object()));
      else
        o.insert(it.key(), text);
      continue;
    }
    o.insert(it.key(), QJsonValue::fromVariant(it.value()));
  }
  return o;
}

// Only remembers the path. Nothing on disk is touched until open().
Store::Store(QString dataDir) : dir_(std::move(dataDir)) {}

QString Store::imageDir() const { return QDir(dir_).filePath(QStringLiteral("images")); }

// The order matters: the directory must exist before the database file can be created in it, and
// its permissions are narrowed to the owner before the database and the secrets are written there.
// Running it again on an existing directory keeps the data, applies only the schema steps still
// due and creates only the secrets that do not pass their checks.
void Store::open() {
  QDir().mkpath(dir_);
  QFile::setPermissions(dir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QDir().mkpath(imageDir());
  db_.open(QDir(dir_).filePath(QStringLiteral("server.db")));
  migrate();
  ensureSecrets();
}

// Each step brings the schema from version i to i + 1, in one transaction.
void Store::migrate() {
  // The position in this array is the schema version a step starts from, so new steps go at the
  // end. Changing or reordering an entry has no effect on databases that are already past it and
  // would leave them with a different schema from new ones. Steps must also carry existing rows
  // along: the second one sets email_confirmed_at from created_at, so accounts made before
  // confirmation existed count as confirmed.
  static const char* const kSteps[] = {
      R"SQL(
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE users (
  id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE COLLATE NOCASE, password_hash TEXT NOT NULL,
  full_name TEXT, avatar_url TEXT, created_at TEXT);
CREATE TABLE brands (
  id TEXT PRIMARY KEY, owner_id TEXT NOT NULL REFERENCES users(id), name TEXT NOT NULL,
  record TEXT NOT NULL DEFAULT '{}', config TEXT NOT NULL DEFAULT '{}', created_at TEXT, updated_at TEXT);
CREATE TABLE brand_members (
  brand_id TEXT NOT NULL REFERENCES brands(id), user_id TEXT NOT NULL REFERENCES users(id),
  role TEXT NOT NULL, permissions TEXT NOT NULL DEFAULT '[]', PRIMARY KEY (brand_id, user_id));
CREATE TABLE sessions (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), created_at TEXT, revoked_at TEXT);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY, session_id TEXT NOT NULL REFERENCES sessions(id),
  user_id TEXT NOT NULL, created_at TEXT, expires_at INTEGER NOT NULL, used_at TEXT);
CREATE TABLE categories (
  id TEXT PRIMARY KEY, brand_id TEXT NOT NULL REFERENCES brands(id), name TEXT, sort_order INTEGER DEFAULT 0,
  created_at TEXT);
CREATE TABLE products (
  id TEXT PRIMARY KEY, brand_id TEXT NOT NULL REFERENCES brands(id), category_id TEXT, barcode TEXT, sku TEXT,
  name TEXT, price REAL DEFAULT 0, price_special REAL DEFAULT 0, price_jumbo REAL DEFAULT 0, image_url TEXT,
  options TEXT DEFAULT '[]', is_available INTEGER DEFAULT 1, is_recommended INTEGER DEFAULT 0,
  item_type TEXT, sort_order INTEGER DEFAULT 0, created_at TEXT);
CREATE TABLE tables (
  id TEXT PRIMARY KEY, brand_id TEXT NOT NULL REFERENCES brands(id), label TEXT, zone TEXT,
  capacity INTEGER DEFAULT 4, status TEXT DEFAULT 'available', access_token TEXT UNIQUE,
  is_active INTEGER DEFAULT 1, sort_order INTEGER DEFAULT 0, created_at TEXT);
CREATE TABLE orders (
  id TEXT PRIMARY KEY, brand_id TEXT NOT NULL REFERENCES brands(id), table_id TEXT, table_label TEXT,
  table_access_token TEXT, channel TEXT, status TEXT, total_price REAL DEFAULT 0, type TEXT,
  payment_id TEXT, cancelled_at TEXT, cancelled_by TEXT, cancel_reason TEXT, staff_id TEXT,
  data TEXT, created_at TEXT, updated_at TEXT);
CREATE TABLE order_items (
  id TEXT PRIMARY KEY, order_id TEXT NOT NULL, brand_id TEXT NOT NULL REFERENCES brands(id),
  product_id TEXT, product_name TEXT, quantity INTEGER DEFAULT 1, price REAL DEFAULT 0,
  variant TEXT, note TEXT, toppings_snapshot TEXT, promotion_snapshot TEXT, status TEXT,
  cancelled_at TEXT, cancelled_by TEXT, data TEXT, created_at TEXT, updated_at TEXT);
CREATE INDEX order_items_order ON order_items(order_id);
CREATE TABLE pai_orders (
  id TEXT PRIMARY KEY, order_id TEXT NOT NULL, brand_id TEXT NOT NULL REFERENCES brands(id),
  total_amount REAL DEFAULT 0, payment_method TEXT, status TEXT DEFAULT 'paid', vat_snapshot TEXT,
  data TEXT, created_at TEXT, synced_at TEXT);
CREATE TABLE error_logs (id INTEGER PRIMARY KEY AUTOINCREMENT, received_at TEXT, record TEXT NOT NULL);
CREATE TABLE fcm_tokens (
  user_id TEXT NOT NULL, fcm_token TEXT NOT NULL, platform TEXT, device_label TEXT, updated_at TEXT,
  PRIMARY KEY (user_id, fcm_token));
CREATE TABLE heartbeats (id INTEGER PRIMARY KEY AUTOINCREMENT, brand_id TEXT, received_at TEXT, body TEXT);
)SQL",
      // Sign-up and recovery: e-mail confirmation, one-time codes kept as
      // hashes, recovery tickets kept as hashes, the owner's phone.
      R"SQL(
ALTER TABLE users ADD COLUMN email_confirmed_at TEXT;
ALTER TABLE users ADD COLUMN phone TEXT;
UPDATE users SET email_confirmed_at = created_at;
CREATE TABLE otp_codes (
  id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL COLLATE NOCASE, purpose TEXT NOT NULL,
  code_hash TEXT NOT NULL, expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0,
  used_at TEXT, created_at INTEGER NOT NULL);
CREATE INDEX otp_codes_email ON otp_codes(email, purpose);
CREATE TABLE recovery_tickets (
  ticket_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), expires_at INTEGER NOT NULL,
  used_at TEXT);
)SQL",
      // The open orders of a store, in their order, without reading its paid
      // history (the POS start lists them).
      R"SQL(
CREATE INDEX orders_open ON orders(brand_id, created_at, id)
  WHERE status IS NULL OR status NOT IN ('paid', 'cancelled');
)SQL",
      // Pictures: a product may name its picture in image_name instead of
      // image_url, and a category has a picture of its own.
      R"SQL(
ALTER TABLE products ADD COLUMN image_name TEXT;
ALTER TABLE categories ADD COLUMN image_url TEXT;
)SQL",
      // Receipts a page at a time: payments, and bills cancelled unpaid, by
      // store and time (kept as milliseconds since the epoch, see
      // kTimeMsSql), so a page reads only its own rows; and a payment by the
      // order it pays.
      R"SQL(
CREATE INDEX pai_orders_receipts ON pai_orders(
  brand_id, CAST(ROUND((julianday(created_at) - 2440587.5) * 86400000) AS INTEGER), id);
CREATE INDEX pai_orders_order ON pai_orders(order_id);
CREATE INDEX orders_voided ON orders(
  brand_id, CAST(ROUND((julianday(created_at) - 2440587.5) * 86400000) AS INTEGER), id)
  WHERE status = 'cancelled';
)SQL",
      // A receipt cancel that arrived before the payment it cancels, kept
      // until that payment is booked.
      R"SQL(
CREATE TABLE pending_cancels (
  payment_id TEXT PRIMARY KEY, brand_id TEXT NOT NULL REFERENCES brands(id), order_ids TEXT NOT NULL,
  cancelled_at TEXT, cancelled_by TEXT, cancel_reason TEXT, received_at TEXT);
)SQL",
      // The bill each line was last merged from, so that a payment made
      // without knowing of the merge leaves those lines open.
      R"SQL(
CREATE TABLE merged_lines (
  item_id TEXT PRIMARY KEY, brand_id TEXT NOT NULL REFERENCES brands(id), from_order TEXT NOT NULL,
  into_order TEXT NOT NULL);
CREATE INDEX merged_lines_into ON merged_lines(into_order);
)SQL",
      // Writes sent with an "Idempotency-Key", kept with their body's digest
      // and first answer (keyed_writes.h).
      R"SQL(
CREATE TABLE keyed_writes (
  brand_id TEXT NOT NULL, key TEXT NOT NULL, user_id TEXT NOT NULL, what TEXT NOT NULL, body_digest TEXT NOT NULL,
  status INTEGER NOT NULL, answer TEXT NOT NULL, records TEXT NOT NULL DEFAULT '[]', created_at TEXT,
  PRIMARY KEY (brand_id, key));
)SQL",
  };
  // Derived from the array, so adding a step raises the target version by itself. With the eight
  // steps above it is 8: a database at version 6 runs kSteps[6] and kSteps[7], and one at version
  // 8 runs nothing.
  constexpr int kVersion = int(sizeof(kSteps) / sizeof(kSteps[0]));
  int v = db_.userVersion();
  // Stops before any change, since there is no step that leads back from a newer schema and the
  // queries here may not fit it.
  if (v > kVersion) throw DbError("database is newer than this server");
  // Each pass has its own transaction, and the new version number is set before the commit, so
  // schema and number change together. If a step throws, the steps committed before it stay, and
  // the next start resumes at the one that failed.
  while (v < kVersion) {
    Transaction tx(db_);
    db_.exec(QString::fromUtf8(kSteps[v]));
    ++v;
    db_.setUserVersion(v);
    tx.commit();
  }
}

// QSaveFile writes to a temporary file and puts it in place only on commit, so a failure midway
// leaves the previous secret intact. Permissions are set before the data is written, so the
// content is not readable by others in between. A failed write also makes commit() return false,
// which is why the result of write() is not tested here.
static bool writeSecret(const QString& path, const QByteArray& data) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  f.write(data);
  return f.commit();
}

// Loads the signing key first and the anonymous token second, because the token is checked and
// signed with that key. Both are kept as files in the data directory, not in the database.
void Store::ensureSecrets() {
  const QString keyPath = QDir(dir_).filePath(QStringLiteral("jwt_secret"));
  QFile kf(keyPath);
  if (kf.open(QIODevice::ReadOnly)) jwtKey_ = QByteArray::fromBase64(kf.readAll().trimmed());
  kf.close();
  // A file that is absent, or whose decoded content is shorter than 32 bytes, leads to a fresh
  // 48-byte key. Replacing the key ends the validity of every token signed with the old one, so
  // this must not happen while a usable key is on disk. The length is that of the decoded bytes,
  // not of the base64 text.
  if (jwtKey_.size() < 32) {
    jwtKey_ = auth::randomBytes(48);
    if (!writeSecret(keyPath, jwtKey_.toBase64() + '\n')) throw DbError("cannot write jwt_secret");
  }
  const QString anonPath = QDir(dir_).filePath(QStringLiteral("anon_key"));
  QFile af(anonPath);
  if (af.open(QIODevice::ReadOnly)) anonKey_ = QString::fromLatin1(af.readAll().trimmed());
  af.close();
  // Checking the stored token against the current key, and not only for presence, is what renews
  // it after the key was replaced. A new one expires after ten years of 365 days, which is
  // 315,360,000 seconds from now.
  if (anonKey_.isEmpty() || !auth::verifyJwt(anonKey_, jwtKey_, nowSecs())) {
    const qint64 now = nowSecs();
    anonKey_ = auth::signJwt(
        QJsonObject{{"iss", "quorvane-local"}, {"role", "anon"}, {"iat", now}, {"exp", now + 10LL * 365 * 86400}},
        jwtKey_);
    if (!writeSecret(anonPath, anonKey_.toLatin1() + '\n')) throw DbError("cannot write anon_key");
  }
}

// The fallback applies only when there is no row for the key. A stored empty value is returned as
// empty.
QString Store::setting(const QString& key, const QString& fallback) {
  const QVariantMap r = db_.one(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
  return r.isEmpty() ? fallback : r.value("value").toString();
}

// Inserts or overwrites in one statement, so a key has one row and callers need not know whether
// it was set before.
void Store::setSetting(const QString& key, const QString& value) {
  db_.run(QStringLiteral("INSERT INTO settings(key, value) VALUES(?, ?) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
          {key, value});
}

// A missing, non-numeric or negative setting gives 3600 seconds. Zero is accepted as a real value,
// so a stored "0" returns 0 while "-5" returns 3600. The setter stores any number it is given,
// which leaves this check as the one that keeps negative lifetimes out.
int Store::tokenLifetimeSecs() {
  bool ok = false;
  const int v = setting(QStringLiteral("token_lifetime_secs")).toInt(&ok);
  return ok && v >= 0 ? v : 3600;
}

void Store::setTokenLifetimeSecs(int secs) { setSetting(QStringLiteral("token_lifetime_secs"), QString::number(secs)); }

// Lays the stored overrides over built-in defaults. A stored null removes the key from the answer
// instead of giving it a null value: with {"update_url": null} stored, the result has no
// update_url at all, while keys that are not stored keep their default.
QJsonObject Store::appVersionSettings() {
  QJsonObject s{
      {"maintenance_mode", false},
      {"maintenance_message", QStringLiteral("ระบบปิดปรับปรุงชั่วคราวเพื่อพัฒนาการบริการ คาดว่าจะเปิดให้บริการได้ปกติเร็วๆ นี้")},
      {"force_update", false},
      {"windows_min_version", QStringLiteral("2.2.25")},
      {"latest_version", QStringLiteral("2.2.25")},
      {"windows_update_url", QString()},
      {"update_url", QString()}};
  const QJsonObject stored = QJsonDocument::fromJson(setting(QStringLiteral("app_version")).toUtf8()).object();
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    if (it.value().isNull())
      s.remove(it.key());
    else
      s.insert(it.key(), it.value());
  }
  return s;
}

// Stores only the keys that were passed in, on top of earlier overrides, and never the defaults. A
// default changed in appVersionSettings() therefore still reaches installations that did not
// override it. Nulls are kept in the stored object, since that is how a key gets hidden.
void Store::mergeAppVersionSettings(const QJsonObject& keys) {
  QJsonObject stored = QJsonDocument::fromJson(setting(QStringLiteral("app_version")).toUtf8()).object();
  for (auto it = keys.begin(); it != keys.end(); ++it) stored.insert(it.key(), it.value());
  setSetting(QStringLiteral("app_version"), QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

// Applies a patch key by key to the brand's config, leaving keys not in the patch alone. The keys
// in kTopLevel are also copied to the record object, so both JSON columns agree on them; name is
// the exception and goes to its own column. If no brand has this id, the merge starts from empty
// objects and the updates match no row.
void Store::mergeBrandConfig(const QString& brandId, const QJsonObject& patch, const ConfigCheck& check) {
  static const QStringList kTopLevel{"name",         "phone",  "promptpay_number", "address",
                                     "company_name", "tax_id", "logo_url",         "table_qr_mode"};
  // Covers the read as well as the writes, so the config that is merged and checked is the one
  // that gets replaced.
  Transaction tx(db_);
  const QVariantMap row = db_.one(QStringLiteral("SELECT record, config FROM brands WHERE id = ?"), {brandId});
  QJsonObject record = QJsonDocument::fromJson(row.value("record").toString().toUtf8()).object();
  const QJsonObject before = QJsonDocument::fromJson(row.value("config").toString().toUtf8()).object();
  QJsonObject config = before;
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    const QJsonValue stored = config.value(it.key());
    // Only this key is merged one level deeper, and only when both sides are objects: stored
    // {"a":1,"b":2} patched with {"b":3} gives {"a":1,"b":3}. Any other key is replaced whole, so
    // a nested object must be sent complete.
    if (it.key() == QLatin1String("tutorial_progress") && it.value().isObject() && stored.isObject()) {
      QJsonObject progress = stored.toObject();
      const QJsonObject over = it.value().toObject();
      for (auto m = over.begin(); m != over.end(); ++m) progress.insert(m.key(), m.value());
      config.insert(it.key(), progress);
    } else {
      config.insert(it.key(), it.value());
    }
    if (kTopLevel.contains(it.key()) && it.key() != QLatin1String("name")) record.insert(it.key(), it.value());
  }
  // Sees the config before and after the merge while nothing has been written yet. A check rejects
  // the patch by throwing, which skips both the updates and the commit.
  if (check) check(before, config);
  const auto text = [](const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
  };
  db_.run(QStringLiteral("UPDATE brands SET record = ?, config = ?, updated_at = ? WHERE id = ?"),
          {text(record), text(config), nowIso(), brandId});
  // The name column changes only for a string with something left after trimming, so a null or
  // blank name in the patch cannot empty it. The config keeps the value as it was sent, so "  Cafe
  // " stays untrimmed there while the column gets "Cafe".
  const QJsonValue name = patch.value(QStringLiteral("name"));
  if (name.isString() && !name.toString().trimmed().isEmpty())
    db_.run(QStringLiteral("UPDATE brands SET name = ? WHERE id = ?"), {name.toString().trimmed(), brandId});
  tx.commit();
}

// The demo brand's row serves as the marker. seedDemo() commits everything in one transaction, so
// finding this row means the rest of the demo data was written too.
bool Store::isSeeded() {
  return !db_.one(QStringLiteral("SELECT id FROM brands WHERE id = ?"), {QString::fromLatin1(seed::kDemoBrandId)})
              .isEmpty();
}

namespace {

// The origin the demo store's full picture links begin with.
constexpr char kDemoOriginKey[] = "demo_picture_origin";

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString generatedPassword() {
  // 12 characters from an alphabet without look-alikes.
  static const char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789";
  // One random byte picks one character. The alphabet has 54 characters, and the "- 1" leaves out
  // the string's terminating NUL; byte 200, for example, gives index 38, an "S".
  const QByteArray r = auth::randomBytes(12);
  QString pw;
  for (char c : r) pw += QLatin1Char(kAlphabet[quint8(c) % (sizeof(kAlphabet) - 1)]);
  return pw;
}

}  // namespace

// Creates two demo stores with their users, menu and tables, and returns one line for each
// password it had to generate. The database holds only hashes, so a caller that drops these lines
// loses the generated passwords. The list is empty when the demo data already exists or when all
// four passwords were given.
QStringList Store::seedDemo(const SeedPasswords& given, const QString& origin) {
  if (isSeeded()) return {};
  QStringList lines;
  // A given password is used as it is and adds no line, so only generated ones reach the returned
  // list.
  const auto pick = [&](const QString& p, const QString& who, const QString& email) {
    if (!p.isEmpty()) return p;
    const QString g = generatedPassword();
    lines << QStringLiteral("%1 %2 password: %3").arg(who, email, g);
    return g;
  };
  // One timestamp shared by the rows inserted below, so they do not differ by the time seeding
  // takes.
  const QString now = nowIso();
  Transaction tx(db_);
  // Users come first because brands and brand_members refer to them. The last column,
  // email_confirmed_at, is filled at once, so demo accounts need no confirmation e-mail. An empty
  // hash means hashing failed, and throwing here leaves the whole seeding uncommitted.
  const auto addUser = [&](const char* id, const char* email, const QString& name, const QString& pw) {
    const QString hash = auth::hashPassword(pw);
    if (hash.isEmpty()) throw DbError("password hashing failed");
    db_.run(QStringLiteral("INSERT INTO users(id, email, password_hash, full_name, created_at, email_confirmed_at) "
                           "VALUES(?,?,?,?,?,?)"),
            {QString::fromLatin1(id), QString::fromLatin1(email), hash, name, now, now});
  };
  addUser(seed::kOwnerId, seed::kOwnerEmail, QStringLiteral("คุณสมชาย เจ้าของร้าน"),
          pick(given.owner, "owner", seed::kOwnerEmail));
  addUser(seed::kCashierId, seed::kCashierEmail, QStringLiteral("น้องมะลิ แคชเชียร์"),
          pick(given.cashier, "cashier", seed::kCashierEmail));
  addUser(seed::kChefId, seed::kChefEmail, QStringLiteral("พี่ต้น เชฟ"), pick(given.chef, "chef", seed::kChefEmail));
  addUser(seed::kOtherOwnerId, seed::kOtherOwnerEmail, QStringLiteral("คุณวิภา ร้านอื่น"),
          pick(given.other, "other owner", seed::kOtherOwnerEmail));

  const auto addBrand = [&](const char* id, const char* owner, const QString& name, const QJsonObject& record,
                            const QJsonObject& config) {
    db_.run(QStringLiteral("INSERT INTO brands(id, owner_id, name, record, config, created_at, updated_at) "
                           "VALUES(?,?,?,?,?,?,?)"),
            {QString::fromLatin1(id), QString::fromLatin1(owner), name,
             QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)),
             QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)), now, now});
  };
  // Shared by both demo stores; what differs between them is in the record object.
  const QJsonObject config{{"onboarding_completed", true},
                           {"vat_mode", "none"},
                           {"vat_rate", 7},
                           {"table_qr_mode", "static"},
                           {"receipt_footer", QStringLiteral("ขอบคุณที่อุดหนุนค่ะ")}};
  addBrand(seed::kDemoBrandId, seed::kOwnerId, QStringLiteral("ร้านกาแฟซาร์โว (สาธิต)"),
           QJsonObject{{"address", QStringLiteral("99/9 ถนนสุขุมวิท แขวงคลองเตย เขตคลองเตย กรุงเทพฯ 10110")},
                       {"phone", "02-000-0000"},
                       {"tax_id", "0105500000000"},
                       {"promptpay_id", "0800000000"},
                       {"promptpay_number", "0800000000"},
                       {"logo_url", demo::hostLink(origin, QString::fromLatin1(demo::kLogoFile))},
                       {"currency", "THB"}},
           config);
  addBrand(seed::kOtherBrandId, seed::kOtherOwnerId, QStringLiteral("ร้านข้าวมันไก่วิภา"),
           QJsonObject{{"address", QStringLiteral("1 ถนนพหลโยธิน กรุงเทพฯ")}, {"phone", "02-111-1111"}}, config);

  // Runs after the users and brands exist, since each row refers to one of both. Permissions are
  // stored as the text of a JSON array, and the owners get the single entry "*".
  const auto member = [&](const char* brand, const char* user, const char* role, const QJsonArray& perms) {
    db_.run(QStringLiteral("INSERT INTO brand_members(brand_id, user_id, role, permissions) VALUES(?,?,?,?)"),
            {QString::fromLatin1(brand), QString::fromLatin1(user), QString::fromLatin1(role),
             QString::fromUtf8(QJsonDocument(perms).toJson(QJsonDocument::Compact))});
  };
  member(seed::kDemoBrandId, seed::kOwnerId, "owner", QJsonArray{"*"});
  member(seed::kDemoBrandId, seed::kCashierId, "cashier", QJsonArray{"pos", "receipt_history", "kitchen"});
  member(seed::kDemoBrandId, seed::kChefId, "chef", QJsonArray{"kitchen"});
  member(seed::kOtherBrandId, seed::kOtherOwnerId, "owner", QJsonArray{"*"});

  int catOrder = 0;
  // One running product order across the store: the "all" view sorts every
  // product by it, and ties would fall back to the random ids.
  int productOrder = 0;
  // catOrder is raised while the category is inserted, so the product numbers below use a count
  // from 1. The third product of the second category gets SKU-203: category 2, then the position
  // padded to two digits.
  for (const demo::Category& c : demo::catalogue()) {
    const QString catId = uuid();
    db_.run(QStringLiteral("INSERT INTO categories(id, brand_id, name, sort_order, image_url, created_at) "
                           "VALUES(?,?,?,?,?,?)"),
            {catId, QString::fromLatin1(seed::kDemoBrandId), QString::fromUtf8(c.name), catOrder++,
             QString::fromLatin1(c.file), now});
    int order = 0;
    for (const demo::Product& p : c.products) {
      // The picture reference goes to image_name or image_url, as the catalogue entry asks, and
      // the other column stays NULL. A null reference means the product has no picture, and then
      // image_url is NULL as well.
      const QString ref = demo::reference(p, origin);
      const QVariant none{QMetaType::fromType<QString>()};
      const bool inName = demo::referenceInImageName(p);
      // The position within the category sets the recommended flag, so the first product of each
      // one is recommended, while sort_order comes from the counter that runs across the store.
      db_.run(
          QStringLiteral("INSERT INTO products(id, brand_id, category_id, sku, name, price, price_special, "
                         "price_jumbo, image_url, image_name, options, is_available, is_recommended, item_type, "
                         "sort_order, created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
          {uuid(), QString::fromLatin1(seed::kDemoBrandId), catId,
           QStringLiteral("SKU-%1%2").arg(catOrder).arg(order + 1, 2, 10, QLatin1Char('0')), QString::fromUtf8(p.name),
           p.price, p.special, p.jumbo, ref.isNull() || inName ? none : QVariant(ref), inName ? QVariant(ref) : none,
           QStringLiteral("[]"), 1, order == 0 ? 1 : 0, QString::fromLatin1(c.itemType), productOrder++, now});
      ++order;
    }
  }
  // Remembers the origin the links above were built with. rebaseDemoLinks() needs exactly this
  // value to recognise them later.
  setSetting(QString::fromLatin1(kDemoOriginKey), origin);
  // Each table gets its own random access token; the column is UNIQUE, so a fixed value would fail
  // at the second table.
  const auto addTable = [&](const char* brand, const QString& label, const QString& zone, int capacity, int order) {
    db_.run(QStringLiteral("INSERT INTO tables(id, brand_id, label, zone, capacity, status, access_token, is_active, "
                           "sort_order, created_at) VALUES(?,?,?,?,?,?,?,?,?,?)"),
            {uuid(), QString::fromLatin1(brand), label, zone, capacity, QStringLiteral("available"),
             auth::randomToken(18), 1, order, now});
  };
  // Runs on through both loops, so A1 to A6 get sort orders 0 to 5 and G1 to G4 get 6 to 9, which
  // keeps the two zones apart in a sorted list.
  int t = 0;
  for (int i = 1; i <= 6; ++i)
    addTable(seed::kDemoBrandId, QStringLiteral("A%1").arg(i), QStringLiteral("ในร้าน"), 4, t++);
  for (int i = 1; i <= 4; ++i)
    addTable(seed::kDemoBrandId, QStringLiteral("G%1").arg(i), QStringLiteral("สวนหน้าร้าน"), 6, t++);

  // The second store, for scoping: one category, two products, two tables.
  const QString otherCat = uuid();
  db_.run(QStringLiteral("INSERT INTO categories(id, brand_id, name, sort_order, created_at) VALUES(?,?,?,?,?)"),
          {otherCat, QString::fromLatin1(seed::kOtherBrandId), QStringLiteral("ข้าวมันไก่"), 0, now});
  int o = 0;
  struct Plain {
    const char* name;
    double price, special;
  };
  for (const Plain& p : {Plain{"ข้าวมันไก่ต้ม", 50, 60}, Plain{"ข้าวมันไก่ทอด", 55, 65}}) {
    db_.run(QStringLiteral("INSERT INTO products(id, brand_id, category_id, name, price, price_special, price_jumbo, "
                           "options, item_type, sort_order, created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
            {uuid(), QString::fromLatin1(seed::kOtherBrandId), otherCat, QString::fromUtf8(p.name), p.price, p.special,
             0, QStringLiteral("[]"), QStringLiteral("food"), o++, now});
  }
  addTable(seed::kOtherBrandId, QStringLiteral("1"), QStringLiteral("ทั่วไป"), 4, 0);
  addTable(seed::kOtherBrandId, QStringLiteral("2"), QStringLiteral("ทั่วไป"), 4, 1);
  // These run before the commit and on the same connection, so if one of them throws, the demo
  // brand is not committed either and isSeeded() stays false, which lets the next call start over.
  seedDemoToppings(db_, QString::fromLatin1(seed::kDemoBrandId));
  seedDemoPromotions(db_, QString::fromLatin1(seed::kDemoBrandId), QDateTime::currentDateTime());
  demo::seedCentralCatalogue(db_);
  seedDemoIngredients(db_, QString::fromLatin1(seed::kDemoBrandId), QDateTime::currentDateTimeUtc());
  tx.commit();
  return lines;
}

// Moves the demo store's picture links from the origin they were written with to a new one. It
// does nothing when no origin is stored or when it has not changed, so it can be called
// repeatedly. Only values that begin with the old origin are touched; pictures set to something
// else keep their value.
void Store::rebaseDemoLinks(const QString& origin) {
  const QString old = setting(QString::fromLatin1(kDemoOriginKey));
  if (old.isEmpty() || old == origin) return;
  // The slash makes the match end at the end of the origin. Without it, an old origin ending in
  // port 80 would also match links to port 8080.
  const QString from = old + QLatin1Char('/');
  const QString brand = QString::fromLatin1(seed::kDemoBrandId);
  Transaction tx(db_);
  // Column names cannot be bound as parameters, so they come from this fixed list. SQLite's substr
  // counts from 1: for a prefix of 12 characters, the part to keep starts at 13. Comparing with
  // substr instead of LIKE means that "%" and "_" in the origin are plain characters. A NULL
  // column does not match and stays NULL.
  for (const char* column : {"image_url", "image_name"})
    db_.run(QStringLiteral("UPDATE products SET %1 = ? || substr(%1, ?) WHERE brand_id = ? AND substr(%1, 1, ?) = ?")
                .arg(QLatin1String(column)),
            {origin + QLatin1Char('/'), from.size() + 1, brand, from.size(), from});
  // The logo link sits inside the record's JSON text, so it is read, changed and written back
  // here. mid() counts from 0, hence no "+ 1" as in the SQL above.
  const QVariantMap row = db_.one(QStringLiteral("SELECT record FROM brands WHERE id = ?"), {brand});
  QJsonObject record = QJsonDocument::fromJson(row.value("record").toString().toUtf8()).object();
  const QString logo = record.value(QStringLiteral("logo_url")).toString();
  if (logo.startsWith(from)) {
    record.insert(QStringLiteral("logo_url"), origin + QLatin1Char('/') + logo.mid(from.size()));
    db_.run(QStringLiteral("UPDATE brands SET record = ? WHERE id = ?"),
            {QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)), brand});
  }
  // Saved in the same transaction as the links. If the two came apart, the next call would search
  // for an origin the links no longer begin with and leave them unchanged.
  setSetting(QString::fromLatin1(kDemoOriginKey), origin);
  tx.commit();
}

}  // namespace qvs
