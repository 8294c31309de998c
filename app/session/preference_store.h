// The key-value preference store: one JSON object in one file in the
// per-user application data folder, kept in memory and written back whole,
// atomically and synced to disk after every change, or once for a batch of
// changes. All use is on the UI thread.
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

  // While a batch is open, changes (anyone's) take effect in memory at once
  // and are written together when the outermost batch ends: one write and
  // one sync for the lot. Writes then answer true; the batch's commit tells
  // whether the file took them, and when it did not, every change of the
  // batch is undone in memory. Batches nest; only the outermost one writes.
  class Batch {
   public:
    explicit Batch(PreferenceStore& store = PreferenceStore::instance());
    // Commits when commit() was not called.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Ends the batch. False when the file refused the write (an inner batch
    // leaves that to the outer one and answers true).
    bool commit();

   private:
    PreferenceStore& store_;
    bool open_ = true;
  };
  bool inBatch() const { return batchDepth_ > 0; }
  // Writes of the file so far in this run, each one synced to disk.
  quint64 fileWrites() const { return fileWrites_; }

 private:
  PreferenceStore() = default;
  bool ensureOpen();
  bool write(const QVariantMap& next);
  void beginBatch();
  bool endBatch();

  bool open_ = false;
  QString path_;
  QVariantMap values_;
  quint64 fileWrites_ = 0;
  int batchDepth_ = 0;
  bool batchDirty_ = false;
  QVariantMap beforeBatch_;
};

}  // namespace qv
