/*
 * Keeps profiles as JSON text in the preferences, under a key per store and user and a second key
 * per store for the last one saved. save merges an incoming profile with the stored record of the
 * same user, downloads the avatar to a file and writes both keys. load reads the user's key first
 * and falls back to the store's. clear removes the keys and the picture folder, and is registered
 * with StorageService at static initialisation so that it can be called from there.
 */
#include "account/profile_cache_service.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "net/quorvane_app_http.h"
#include "session/shell_services.h"
#include "session/storage_service.h"
#include "core/value_reader.h"

namespace qv {

namespace {

// The text "null" in any case counts as blank too, so a null that was turned into text on the way
// is not taken for a real value.
bool isBlankOrNullText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return true;
  const QString t = read::text(v).trimmed();
  return t.isEmpty() || t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

// Accepts a ready map or JSON text. Empty text, broken JSON and JSON that is not an object all
// give nullopt, which load treats like a record that was never stored.
std::optional<QVariantMap> decodeObject(const QVariant& stored) {
  if (stored.typeId() == QMetaType::QVariantMap) return stored.toMap();
  const QString text = read::text(stored);
  if (text.isEmpty()) return std::nullopt;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isObject()) return std::nullopt;
  return read::map(read::fromJson(doc.object()));
}

QString encode(const QVariantMap& m) {
  return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(m)).toJson(QJsonDocument::Compact));
}

QString avatarExtension(const QString& url) {
  // Taking only the path leaves the query out: "/img/face.png?v=2" gives ".png".
  const QString path = QUrl(url).path();
  const QString name = path.section('/', -1);
  const int dot = name.lastIndexOf('.');
  if (dot < 0) return QString::fromUtf8(".jpg");
  const QString ext = name.mid(dot);  // with its dot
  // One to six ASCII letters or digits after the dot; this keeps separators and odd characters out
  // of the file name. "face." and an over-long ending both become ".jpg".
  static const QRegularExpression safe(QString::fromUtf8("^\\.[A-Za-z0-9]{1,6}$"));
  return safe.match(ext).hasMatch() ? ext : QString::fromUtf8(".jpg");
}

}  // namespace

// Store "7" with user "42" gives "cached_profile_7_42", and without a user "cached_profile_7".
// clear finds these keys by their prefix, so a change here must be made there as well.
QString ProfileCacheService::key(const QString& brandId, const QString& userId) {
  const QString b = brandId.trimmed();
  const QString u = userId.trimmed();
  return u.isEmpty() ? "cached_profile_" + b : "cached_profile_" + b + "_" + u;
}

QString ProfileCacheService::imagesRoot() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("profile_images");
}

// Everything but ASCII letters, digits, '-' and '_' turns into '_', so "../a" becomes "___a" and
// cannot climb out of the folder. The cut to 80 characters bounds the name, and an empty id
// becomes "_" so that the path keeps its level.
QString ProfileCacheService::safeSegment(const QString& id) {
  QString s;
  for (const QChar c : id.trimmed())
    s += (c.isLetterOrNumber() && c.unicode() < 128) || c == '-' || c == '_' ? c : QChar('_');
  s = s.left(80);
  if (s.isEmpty() || s == "." || s == "..") s = QString::fromUtf8("_");
  return s;
}

// Store "7", user "42" and a PNG picture give "7/avatar_42.png" below imagesRoot().
QString ProfileCacheService::avatarFilePath(const QString& brandId, const QString& userId, const QString& url) {
  const QString u = userId.trimmed();
  const QString name = (u.isEmpty() ? QString::fromUtf8("avatar") : "avatar_" + safeSegment(u)) + avatarExtension(url);
  return QDir(QDir(imagesRoot()).filePath(safeSegment(brandId))).filePath(name);
}

QCoro::Task<std::optional<QVariantMap>> ProfileCacheService::load(QString brandId, QString userId) {
  const QString b = brandId.trimmed();
  if (b.isEmpty()) co_return std::nullopt;
  QString u = userId.trimmed();
  // With no user given, the session's user is asked for; it may be empty too, and then only the
  // store's record is tried.
  if (u.isEmpty()) {
    auto session = shellServices().getUserId();
    u = (co_await std::move(session)).trimmed();
  }
  if (!u.isEmpty()) {
    auto own = shellServices().preference(key(b, u));
    if (auto rec = decodeObject(co_await std::move(own))) co_return rec;
  }
  auto shopRead = shellServices().preference(key(b));
  auto shop = decodeObject(co_await std::move(shopRead));
  if (!shop) co_return std::nullopt;
  const QString shopUser = read::trimmed(shop->value("id"));
  // The store's key holds whoever was saved last, so a record carrying another user's id is
  // refused. It is accepted when either id is unknown.
  if (!u.isEmpty() && !shopUser.isEmpty() && shopUser != u) co_return std::nullopt;
  co_return shop;
}

QCoro::Task<QVariantMap> ProfileCacheService::save(QString brandId, QVariantMap profile, QString userId) {
  const QString b = brandId.trimmed();
  if (b.isEmpty()) co_return profile;

  // The record's user: "id", else "user_id", else the given one, else the session's.
  QString uid;
  // Kept apart from uid because an id that is present but blank also ends the search. uid then
  // stays empty, nothing is merged, and only the store's key is written.
  bool found = false;
  for (const char* k : {"id", "user_id"}) {
    const QVariant v = profile.value(k);
    if (profile.contains(k) && v.isValid() && !v.isNull()) {
      uid = read::text(v).trimmed();
      found = true;
      break;
    }
  }
  if (!found && !userId.trimmed().isEmpty()) {
    uid = userId.trimmed();
    found = true;
  }
  if (!found) {
    auto session = shellServices().getUserId();
    uid = (co_await std::move(session)).trimmed();
  }

  auto loading = load(b, uid);
  const QVariantMap stored = (co_await std::move(loading)).value_or(QVariantMap{});
  const QString storedId = read::trimmed(stored.value("id"));
  // load may return a store record without an id, so both ids must be known and equal before old
  // fields are reused; otherwise one user's data could slip into another's record.
  const bool sameUser = !stored.isEmpty() && !storedId.isEmpty() && !uid.isEmpty() && storedId == uid;

  QVariantMap rec = sameUser ? stored : QVariantMap{};
  // Incoming fields win and stored ones fill the gaps: stored {a:1, b:2} with incoming {b:3} gives
  // {a:1, b:3}.
  for (auto it = profile.cbegin(); it != profile.cend(); ++it) rec.insert(it.key(), it.value());
  // Without an id in the record, the next save could not recognise it as the same user's and would
  // drop its stored fields.
  if (!uid.isEmpty() && !rec.contains("id")) rec.insert("id", uid);

  // An "avatar_url" that is present but blank means the picture is gone, so all three avatar
  // fields are nulled. When the key is absent, the merged record's avatar stays as it is.
  if (profile.contains("avatar_url")) {
    const QVariant a = profile.value("avatar_url");
    if (isBlankOrNullText(a)) {
      rec["avatar_url"] = QVariant::fromValue(nullptr);
      rec["avatar_base64"] = QVariant::fromValue(nullptr);
      rec["local_avatar_path"] = QVariant::fromValue(nullptr);
    } else {
      rec["avatar_url"] = read::text(a).trimmed();
    }
  }
  if (sameUser) {
    // The merge above has already copied blank incoming values over the stored ones; this brings
    // the stored name, e-mail and role back.
    for (const char* k : {"email", "full_name", "role"})
      if (isBlankOrNullText(rec.value(k)) && stored.contains(k)) rec[k] = stored.value(k);
  }

  const QString avatar =
      isBlankOrNullText(rec.value("avatar_url")) ? QString() : read::text(rec.value("avatar_url")).trimmed();
  if (avatar.startsWith("http://") || avatar.startsWith("https://")) {
    const QString file = avatarFilePath(b, uid, avatar);
    // Any failure from here to the commit leaves "local_avatar_path" as merged, and the record is
    // still saved.
    if (QDir().mkpath(QFileInfo(file).absolutePath())) {
      auto download = httpRequest(QByteArray("GET"), QUrl(avatar), HttpHeaders(), 12000, QByteArray(),
                                  ApiService::kMaxPictureAnswerBytes);
      const HttpResult r = co_await std::move(download);
      if (r.status == 200 && !r.body.isEmpty()) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
        // write leaves an earlier picture intact.
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly) && out.write(r.body) == r.body.size() && out.commit())
          rec["local_avatar_path"] = file;
      }
    }
  } else if (avatar.isEmpty()) {
    rec["avatar_base64"] = QVariant::fromValue(nullptr);
    rec["local_avatar_path"] = QVariant::fromValue(nullptr);
  }

  const QString json = encode(rec);
  // Both keys receive the same text. The store's key is overwritten by each save for that store,
  // which is why load checks the id in it.
  if (!uid.isEmpty()) co_await shellServices().setPreference(key(b, uid), json);
  co_await shellServices().setPreference(key(b), json);
  co_return rec;
}

QCoro::Task<> ProfileCacheService::clear() {
  const QStringList keys = co_await shellServices().preferenceKeys();
  QStringList drop;
  for (const QString& k : keys) {
    if (k == "cached_profile" || k.startsWith("cached_profile_") || k == "user_avatar_base64" ||
        k.startsWith("user_avatar_base64_"))
      drop << k;
  }
  if (!drop.isEmpty()) co_await shellServices().removePreferences(drop);
  // The folder goes as a whole, for every store and user, just as the keys above are dropped for
  // all of them.
  QDir images(imagesRoot());
  if (images.exists()) images.removeRecursively();
}

namespace {
// Every sign-out of the session clears the cache through this one place.
[[maybe_unused]] const bool kClearerInstalled =
    (StorageService::setProfileCacheClearer([] { return ProfileCacheService::clear(); }), true);
}  // namespace

}  // namespace qv
