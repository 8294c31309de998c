// The key-value preference store: one JSON object in one file in the
// per-user application data folder, kept in memory and written back whole
// and atomically after every change. All use is on the UI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qv {

class PreferenceStore {
 public:
  static PreferenceStore& instance();

  // The file's name, and its path in the application data folder ("" when
  // that folder cannot be determined).
  static QString fileName();
  static QString defaultFilePath();

  // Reads the file (a missing file is an empty store). Fails, with the reason
  // in *error, when the file cannot be read or does not hold a JSON object;
  // the store then stays closed. Opening an open store does nothing.
  bool open(QString* error = nullptr);
  bool isOpen() const { return open_; }
  // Forgets the loaded content; the next use reads the file again.
  void close();

  // Reads open the store on first use; a store that cannot be opened reads
  // as empty.
  bool contains(const QString& key);
  QVariant value(const QString& key);
  QStringList keys();
  std::optional<bool> getBool(const QString& key);
  std::optional<QString> getString(const QString& key);
  std::optional<QStringList> getStringList(const QString& key);

  // Writes return false when the file could not be written; the in-memory
  // value is then left as it was.
  bool setValue(const QString& key, const QVariant& value);
  bool setBool(const QString& key, bool value) { return setValue(key, value); }
  bool setString(const QString& key, const QString& value) { return setValue(key, value); }
  bool setStringList(const QString& key, const QStringList& value) { return setValue(key, value); }
  bool remove(const QString& key) { return removeMany({key}); }
  bool removeMany(const QStringList& keys);
  // Several changes written in one go (invalid values remove their key).
  bool apply(const QVariantMap& changes);

 private:
  PreferenceStore() = default;
  bool ensureOpen();
  bool write(const QVariantMap& next);

  bool open_ = false;
  QString path_;
  QVariantMap values_;
};

}  // namespace qv
