// The server's own data: its SQLite file with schema versions, the secrets
// generated at set-up (JWT signing key, backend anonymous key), server
// settings and the demo store seed.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "db.h"

namespace qvs {

// Fixed ids of the seeded demo data, so scripts and tests can name them.
namespace seed {
inline constexpr char kDemoBrandId[] = "7d3e1c52-5a8b-4f1e-9c11-000000000001";
inline constexpr char kOtherBrandId[] = "7d3e1c52-5a8b-4f1e-9c11-000000000002";
inline constexpr char kOwnerId[] = "a1c0ffee-0000-4000-8000-000000000001";
inline constexpr char kCashierId[] = "a1c0ffee-0000-4000-8000-000000000002";
inline constexpr char kChefId[] = "a1c0ffee-0000-4000-8000-000000000003";
inline constexpr char kOtherOwnerId[] = "a1c0ffee-0000-4000-8000-000000000004";
inline constexpr char kOwnerEmail[] = "owner@zarvo.local";
inline constexpr char kCashierEmail[] = "cashier@staff.zarvo.local";
inline constexpr char kChefEmail[] = "chef@staff.zarvo.local";
inline constexpr char kOtherOwnerEmail[] = "other@zarvo.local";
}  // namespace seed

struct SeedPasswords {
  QString owner, cashier, chef, other;  // empty: generated and printed once
};

class Store {
 public:
  explicit Store(QString dataDir);

  // Creates the folder, the database (schema upgraded) and missing secrets.
  void open();
  Db& db() { return db_; }
  QString dataDir() const { return dir_; }
  QString imageDir() const;

  QByteArray jwtKey() const { return jwtKey_; }
  QString anonKey() const { return anonKey_; }

  QString setting(const QString& key, const QString& fallback = {});
  void setSetting(const QString& key, const QString& value);

  int tokenLifetimeSecs();  // access-token lifetime; 3600 unless set
  void setTokenLifetimeSecs(int secs);
  QJsonObject appVersionSettings();  // defaults merged with the stored keys
  void mergeAppVersionSettings(const QJsonObject& keys);

  // Merges a configuration patch into a store's record in one transaction:
  // each key replaces the config's value, except "tutorial_progress", whose
  // modules merge one by one. A store detail (name, phone, address, tax id
  // and the like, and the table QR mode) is written to the record's top
  // level too, so the two places a reader may look never disagree. `check`
  // sees the configuration before and after the merge, before anything is
  // written, and may refuse the change by throwing.
  using ConfigCheck = std::function<void(const QJsonObject& before, const QJsonObject& after)>;
  void mergeBrandConfig(const QString& brandId, const QJsonObject& patch, const ConfigCheck& check = {});

  // Seeds the demo store once. Returns the lines to print (generated
  // passwords); empty when the store was already there. origin
  // ("https://HOST:PORT") begins the pictures' full links.
  QStringList seedDemo(const SeedPasswords& pw, const QString& origin);
  bool isSeeded();
  // Points the demo store's full picture links (products and logo) at the
  // origin the server now answers on, when it differs from the seeded one.
  void rebaseDemoLinks(const QString& origin);

 private:
  void migrate();
  void ensureSecrets();

  QString dir_;
  Db db_;
  QByteArray jwtKey_;
  QString anonKey_;
};

// An ISO-8601 time column as milliseconds since the epoch (NULL when the
// text is no time; a text without an offset counts as UTC). "%1" is the
// column. The receipt indexes are built on this very expression: change it
// only together with them.
inline constexpr char kTimeMsSql[] = "CAST(ROUND((julianday(%1) - 2440587.5) * 86400000) AS INTEGER)";

// Row to JSON object; the named columns hold JSON text and are decoded.
QJsonObject rowToJson(const QVariantMap& row, const QStringList& jsonColumns = {});
QString nowIso();
qint64 nowSecs();

}  // namespace qvs
