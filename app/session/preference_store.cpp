/*
 * Keeps the preferences in a map that is loaded on first use and written back whole. Setters and
 * removals all end in apply, which prepares a changed copy, writes it and adopts it once the write
 * has succeeded. Inside a batch the order is reversed: the copy is adopted at once, and endBatch
 * writes at the outermost level or restores the snapshot taken at the start.
 */
#include "session/preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <utility>

namespace qv {

PreferenceStore& PreferenceStore::instance() {
  static PreferenceStore store;
  return store;
}

QString PreferenceStore::fileName() { return QStringLiteral("shared_preferences.json"); }

QString PreferenceStore::defaultFilePath() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  if (dir.isEmpty()) return {};
  return QDir(dir).filePath(fileName());
}

bool PreferenceStore::open(QString* error) {
  if (open_) return true;
  const QString path = defaultFilePath();
  if (path.isEmpty()) {
    if (error) *error = QStringLiteral("no application data folder");
    return false;
  }
  QVariantMap loaded;
  QFile f(path);
  if (f.exists()) {
    if (!f.open(QIODevice::ReadOnly)) {
      if (error) *error = f.errorString();
      return false;
    }
    const QByteArray bytes = f.readAll();
    // An empty or blank file counts as an empty store, not as a parse error.
    if (!bytes.trimmed().isEmpty()) {
      QJsonParseError pe{};
      const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
      if (pe.error != QJsonParseError::NoError) {
        if (error) *error = pe.errorString();
        return false;
      }
      if (!doc.isObject()) {
        if (error) *error = QStringLiteral("preference file does not hold a JSON object");
        return false;
      }
      loaded = doc.object().toVariantMap();
    }
  }
  // The members are set after every check has passed, so a failed open leaves them untouched.
  path_ = path;
  values_ = loaded;
  open_ = true;
  return true;
}

void PreferenceStore::close() {
  open_ = false;
  values_.clear();
  path_.clear();
  // What a batch held in memory is forgotten with the rest.
  batchDirty_ = false;
  beforeBatch_.clear();
}

bool PreferenceStore::ensureOpen() { return open_ || open(); }

bool PreferenceStore::contains(const QString& key) { return ensureOpen() && values_.contains(key); }

QVariant PreferenceStore::value(const QString& key) {
  if (!ensureOpen()) return {};
  return values_.value(key);
}

QStringList PreferenceStore::keys() {
  if (!ensureOpen()) return {};
  return values_.keys();
}

std::optional<bool> PreferenceStore::getBool(const QString& key) {
  const QVariant v = value(key);
  // The stored type must match exactly: the text "true" gives nullopt, not true.
  if (v.typeId() != QMetaType::Bool) return std::nullopt;
  return v.toBool();
}

std::optional<QString> PreferenceStore::getString(const QString& key) {
  const QVariant v = value(key);
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString();
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) {
  const QVariant v = value(key);
  if (v.typeId() != QMetaType::QVariantList && v.typeId() != QMetaType::QStringList) return std::nullopt;
  QStringList out;
  for (const QVariant& item : v.toList()) {
    // One element that is not text rejects the whole list, so callers do not get a shortened one.
    if (item.typeId() != QMetaType::QString) return std::nullopt;
    out << item.toString();
  }
  return out;
}

bool PreferenceStore::setValue(const QString& key, const QVariant& value) { return apply({{key, value}}); }

bool PreferenceStore::removeMany(const QStringList& keys) {
  QVariantMap changes;
  for (const QString& k : keys) changes.insert(k, QVariant());
  return apply(changes);
}

bool PreferenceStore::apply(const QVariantMap& changes) {
  if (!ensureOpen()) {
    // A store that could not be read is replaced rather than left unusable;
    // the start-up repair has already had its chance at the file.
    path_ = defaultFilePath();
    if (path_.isEmpty()) return false;
    values_.clear();
    open_ = true;
  }
  QVariantMap next = values_;
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    // An invalid value removes its key. A string list is stored as a general list, the form that
    // JSON loading yields, so the comparison below sees like types.
    if (!it.value().isValid())
      next.remove(it.key());
    else if (it.value().typeId() == QMetaType::QStringList)
      next.insert(it.key(), QVariant(it.value().toStringList()).toList());
    else
      next.insert(it.key(), it.value());
  }
  // An unchanged store skips the write, unless the file does not exist yet: removing an unknown
  // key from a new store still creates it.
  if (next == values_ && QFileInfo::exists(path_)) return true;
  if (batchDepth_ > 0) {
    values_ = next;
    batchDirty_ = true;
    return true;
  }
  // Memory changes after the file does, so a failed write leaves the old values in force.
  if (!write(next)) return false;
  values_ = next;
  return true;
}

void PreferenceStore::beginBatch() {
  // An inner begin just raises the depth and keeps the outermost snapshot.
  if (batchDepth_++ > 0) return;
  batchDirty_ = false;
  beforeBatch_ = values_;
}

bool PreferenceStore::endBatch() {
  // With two nested batches the first end takes the depth from 2 to 1 and answers true without
  // writing; the second reaches 0 and writes.
  if (batchDepth_ == 0 || --batchDepth_ > 0) return true;
  const bool dirty = std::exchange(batchDirty_, false);
  QVariantMap before = std::move(beforeBatch_);
  beforeBatch_.clear();
  if (!dirty) return true;
  if (write(values_)) return true;
  values_ = std::move(before);
  return false;
}

PreferenceStore::Batch::Batch(PreferenceStore& store) : store_(store) { store_.beginBatch(); }

PreferenceStore::Batch::~Batch() {
  if (open_) commit();
}

bool PreferenceStore::Batch::commit() {
  // Clearing the flag keeps a second commit, or the destructor after a commit, from lowering the
  // depth twice.
  if (!open_) return true;
  open_ = false;
  return store_.endBatch();
}

bool PreferenceStore::write(const QVariantMap& next) {
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QSaveFile f(path_);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(next)).toJson(QJsonDocument::Compact);
  // A short write is cancelled, which discards the temporary file and keeps the previous
  // preferences on disk.
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  ++fileWrites_;
  return f.commit();
}

}  // namespace qv
