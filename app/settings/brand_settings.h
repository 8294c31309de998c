// How the store record ("BrandSettings", the "brand" object of GET
// "/settings") and its configuration map ("BrandConfig", its "config") are
// read. A key may stand at the top level, in the config or in both; these
// rules say which place wins for each reader, so that the POS, printing,
// receipts and the settings screens agree on one value.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace qv {

class BrandSettings {
 public:
  BrandSettings() = delete;

  // The record's "config"; an empty map when it is missing or not a map.
  static QVariantMap configOf(const QVariantMap& record);

  // The value of a key that is present with a value other than null (an
  // empty text counts), or nothing.
  static std::optional<QVariant> placed(const QVariantMap& map, const QString& key);

  // Store details as the settings screen, printing and the POS's receipt data
  // read them: "tax_id", "company_name", "branch_type", "branch_number" from
  // the config first, "address" and "phone" from the top level first; the
  // text of the first place that holds the key, "" when neither does.
  static QString storeDetail(const QVariantMap& record, const QString& key);
  // The tax id as the POS and the POS options read it: top level first,
  // then the config; trimmed.
  static QString posTaxId(const QVariantMap& record);
  // The seller of a tax invoice: the top level overlaid by the config, so
  // the config wins for every key present in both.
  static QVariantMap sellerView(const QVariantMap& record);

  // Branch rule. The head office for an empty "branch_type", "head_office"
  // or "head" (any case, blanks ignored); any other value is a branch.
  struct Branch {
    bool headOffice = true;
    QString screenNumber;  // what the settings screen shows
    QString printNumber;   // what a slip prints
  };
  static Branch branch(const QVariantMap& record);
  static bool isHeadOffice(const QString& branchType);
  // What a save writes: "00000" for the head office, "00001" for a branch
  // whose field is blank, else the field.
  static QString branchNumberToSave(const QString& branchType, const QString& field);

  // VAT rule: the config's "vat" (a number or numeric text) when above 0,
  // clamped to 0..100; else 7 when a tax id is known, else 0. The tax id is
  // the config's, else the top level's, else the POS's own stored one; the
  // first place that holds the key decides, even with an empty text.
  static constexpr double kDefaultVatRate = 7.0;
  static double vatRate(const QVariantMap& record, const QString& storedTaxId = {});
  static double clampVatRate(double rate);
  // "excluded" only for exactly that text; anything else is "included".
  static QString vatMode(const QVariant& value);
  static bool vatExcluded(const QVariantMap& record);

  // Table QR mode: the first present of the top-level "table_qr_mode", the
  // config's "table_qr_mode" and the config's "qr_mode", as text.
  static std::optional<QString> qrModeCandidate(const QVariantMap& record);
  static bool isQrMode(const QString& mode);
  // The candidate when it is "static" or "rotating", else "static".
  static QString tableQrMode(const QVariantMap& record);

  // A switch of the config: nothing when the key is absent; when present it
  // is on only for the JSON value true ("true", 1 and null are off).
  static std::optional<bool> configSwitch(const QVariantMap& config, const QString& key);
  // A config value that counts only when it is a boolean.
  static std::optional<bool> configBoolean(const QVariantMap& config, const QString& key);
  // A number of the config, sent as a number or as numeric text.
  static std::optional<double> configNumber(const QVariantMap& config, const QString& key);

  // False only when the record names a store ("id") other than brandId: an
  // answer for another store is never taken as this store's record.
  static bool belongsTo(const QVariantMap& record, const QString& brandId);
};

}  // namespace qv
