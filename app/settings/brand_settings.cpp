/*
 * Decides which copy of a setting counts when a store record holds the key both at its top level
 * and in its nested "config" map. The functions are static and keep no state, so each answer
 * depends on the arguments alone. configOf and placed do the groundwork: one yields a config that
 * is at worst empty, the other tells a missing or null value from an empty text. The readers built
 * on them differ in which place they ask first and in whether a blank text ends the search, so one
 * cannot stand in for another.
 */
#include "settings/brand_settings.h"

#include <algorithm>

#include "core/value_reader.h"

namespace qv {

QVariantMap BrandSettings::configOf(const QVariantMap& record) {
  const QVariant c = record.value(QStringLiteral("config"));
  return c.typeId() == QMetaType::QVariantMap ? c.toMap() : QVariantMap();
}

std::optional<QVariant> BrandSettings::placed(const QVariantMap& map, const QString& key) {
  const auto it = map.constFind(key);
  if (it == map.constEnd() || !it->isValid() || it->isNull()) return std::nullopt;
  return *it;
}

QString BrandSettings::storeDetail(const QVariantMap& record, const QString& key) {
  const QVariantMap config = configOf(record);
  // An empty text found in the first place ends the search: with "phone" "" at the top level and
  // "021" in the config the result is "", not "021".
  const bool topFirst = key == QLatin1String("address") || key == QLatin1String("phone");
  const QVariantMap& first = topFirst ? record : config;
  const QVariantMap& second = topFirst ? config : record;
  if (const auto v = placed(first, key)) return read::text(*v);
  if (const auto v = placed(second, key)) return read::text(*v);
  return {};
}

QString BrandSettings::posTaxId(const QVariantMap& record) {
  QString tax = read::trimmed(record.value(QStringLiteral("tax_id")));
  // Unlike storeDetail, a blank top-level value does not end the search here; "  " at the top
  // level and "123" in the config give "123".
  if (tax.isEmpty()) tax = read::trimmed(configOf(record).value(QStringLiteral("tax_id")));
  return tax;
}

QVariantMap BrandSettings::sellerView(const QVariantMap& record) {
  QVariantMap out = record;
  // Taken out before the overlay, so the nested map does not travel along as a field of the
  // seller. A null in the config is skipped below and leaves the top-level value standing.
  out.remove(QStringLiteral("config"));
  const QVariantMap config = configOf(record);
  for (auto it = config.constBegin(); it != config.constEnd(); ++it)
    if (it->isValid() && !it->isNull()) out.insert(it.key(), *it);
  return out;
}

bool BrandSettings::isHeadOffice(const QString& branchType) {
  const QString t = branchType.trimmed().toLower();
  return t.isEmpty() || t == QLatin1String("head_office") || t == QLatin1String("head");
}

BrandSettings::Branch BrandSettings::branch(const QVariantMap& record) {
  Branch b;
  b.headOffice = isHeadOffice(storeDetail(record, QStringLiteral("branch_type")));
  const QString number = storeDetail(record, QStringLiteral("branch_number")).trimmed();
  if (!number.isEmpty()) {
    b.screenNumber = b.printNumber = number;
  } else if (b.headOffice) {
    b.screenNumber = b.printNumber = QStringLiteral("00000");
  } else {
    // Here screenNumber stays empty, so the screen shows that no number was entered while a slip
    // still prints "00001".
    b.printNumber = QStringLiteral("00001");
  }
  return b;
}

QString BrandSettings::branchNumberToSave(const QString& branchType, const QString& field) {
  if (isHeadOffice(branchType)) return QStringLiteral("00000");
  const QString f = field.trimmed();
  return f.isEmpty() ? QStringLiteral("00001") : f;
}

double BrandSettings::clampVatRate(double rate) { return std::clamp(rate, 0.0, 100.0); }

double BrandSettings::vatRate(const QVariantMap& record, const QString& storedTaxId) {
  const QVariantMap config = configOf(record);
  // A rate of 0 or below does not settle the matter and leads on to the tax id: "vat" 150 gives
  // 100, while "vat" 0 with a known tax id gives 7.
  if (const auto v = configNumber(config, QStringLiteral("vat")); v && *v > 0) return clampVatRate(*v);
  // The first place that holds a tax id decides, also when it holds "".
  QString tax = storedTaxId;
  if (const auto v = placed(config, QStringLiteral("tax_id")))
    tax = read::text(*v);
  else if (const auto t = placed(record, QStringLiteral("tax_id")))
    tax = read::text(*t);
  return tax.trimmed().isEmpty() ? 0.0 : kDefaultVatRate;
}

QString BrandSettings::vatMode(const QVariant& value) {
  return read::text(value) == QLatin1String("excluded") ? QStringLiteral("excluded") : QStringLiteral("included");
}

bool BrandSettings::vatExcluded(const QVariantMap& record) {
  return vatMode(configOf(record).value(QStringLiteral("vat_mode"))) == QLatin1String("excluded");
}

std::optional<QString> BrandSettings::qrModeCandidate(const QVariantMap& record) {
  // The text is returned unchecked, so an unknown mode at the top level still hides a valid one in
  // the config; tableQrMode then falls back to "static".
  if (const auto v = placed(record, QStringLiteral("table_qr_mode"))) return read::text(*v);
  const QVariantMap config = configOf(record);
  if (const auto v = placed(config, QStringLiteral("table_qr_mode"))) return read::text(*v);
  if (const auto v = placed(config, QStringLiteral("qr_mode"))) return read::text(*v);
  return std::nullopt;
}

bool BrandSettings::isQrMode(const QString& mode) {
  return mode == QLatin1String("static") || mode == QLatin1String("rotating");
}

QString BrandSettings::tableQrMode(const QVariantMap& record) {
  const auto mode = qrModeCandidate(record);
  return mode && isQrMode(*mode) ? *mode : QStringLiteral("static");
}

std::optional<bool> BrandSettings::configSwitch(const QVariantMap& config, const QString& key) {
  // Presence is tested apart from the value, so that a key holding null reads as off and not as
  // absent.
  if (!config.contains(key)) return std::nullopt;
  return read::isTrue(config.value(key));
}

std::optional<bool> BrandSettings::configBoolean(const QVariantMap& config, const QString& key) {
  const QVariant v = config.value(key);
  if (v.typeId() != QMetaType::Bool) return std::nullopt;
  return v.toBool();
}

std::optional<double> BrandSettings::configNumber(const QVariantMap& config, const QString& key) {
  return read::number(config.value(key));
}

bool BrandSettings::belongsTo(const QVariantMap& record, const QString& brandId) {
  // A record without an id is accepted, since it names no other store.
  const QString id = read::trimmed(record.value(QStringLiteral("id")));
  return id.isEmpty() || id == brandId.trimmed();
}

}  // namespace qv
