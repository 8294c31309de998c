/*
 * Converts invoice buyers between maps and JSON text and keeps a short list of recent ones per
 * brand in the preference store. load parses each stored text into a buyer. save takes the list
 * the caller holds, puts the new buyer in front through withBuyer and writes the whole list back.
 * Since save does not read the store first, the list passed in should be the one last loaded or
 * saved for that brand.
 */
#include "receipts/buyer_tax_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "core/value_reader.h"
#include "receipts/receipts_log.h"
#include "session/preference_store.h"

namespace qv::receipts {
namespace {

// Values that are not text are converted, so a tax id stored as the number 123 reads as "123".
QString textOf(const QVariantMap& map, const char* key) {
  const QVariant v = map.value(QLatin1String(key));
  if (!v.isValid() || v.isNull()) return {};
  return v.toString();
}

// One JSON text value, escaped as the JSON writer does.
QString jsonText(const QString& s) {
  // A Qt JSON document holds an array or an object at its top, so the text is wrapped in an array
  // and the two brackets are cut off again: a"b becomes ["a\"b"] and then "a\"b".
  const QByteArray doc = QJsonDocument(QJsonArray{QJsonValue(s)}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(doc.mid(1, doc.size() - 2));
}

}  // namespace

BuyerTaxInfo BuyerTaxInfo::fromJson(const QVariantMap& map) {
  BuyerTaxInfo b;
  b.name = textOf(map, "name");
  b.nameEn = textOf(map, "nameEn");
  b.taxId = textOf(map, "taxId");
  const QVariant head = map.value(QStringLiteral("isHeadOffice"));
  b.isHeadOffice = !head.isValid() || head.isNull() || read::isTrue(head);
  const QVariant branch = map.value(QStringLiteral("branchNumber"));
  b.branchNumber = (!branch.isValid() || branch.isNull()) ? QStringLiteral("00000") : branch.toString();
  b.address = textOf(map, "address");
  b.phone = textOf(map, "phone");
  b.email = textOf(map, "email");
  return b;
}

QVariantMap BuyerTaxInfo::toJson() const {
  return {{"name", name},
          {"nameEn", nameEn},
          {"taxId", taxId},
          {"isHeadOffice", isHeadOffice},
          {"branchNumber", branchNumber},
          {"address", address},
          {"phone", phone},
          {"email", email}};
}

// Put together by hand because QJsonObject sorts its keys and would write address first.
QString BuyerTaxInfo::toJsonText() const {
  QString out = QStringLiteral("{");
  // value must already be JSON text: strings go through jsonText, while the flag is passed as a
  // bare true or false. The last field leaves out the comma.
  const auto add = [&out](const char* key, const QString& value, bool last = false) {
    out += QStringLiteral("\"%1\":%2").arg(QLatin1String(key), value);
    if (!last) out += QLatin1Char(',');
  };
  add("name", jsonText(name));
  add("nameEn", jsonText(nameEn));
  add("taxId", jsonText(taxId));
  add("isHeadOffice", isHeadOffice ? QStringLiteral("true") : QStringLiteral("false"));
  add("branchNumber", jsonText(branchNumber));
  add("address", jsonText(address));
  add("phone", jsonText(phone));
  add("email", jsonText(email), true);
  return out + QLatin1Char('}');
}

QString RecentTaxBuyers::key(const QString& brandId) { return QStringLiteral("recent_tax_buyers_") + brandId; }

QList<BuyerTaxInfo> RecentTaxBuyers::load(const QString& brandId) {
  QList<BuyerTaxInfo> out;
  const std::optional<QStringList> stored = PreferenceStore::instance().getStringList(key(brandId));
  if (!stored) return out;
  for (const QString& entry : *stored) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(entry.toUtf8(), &err);
    // A damaged entry costs just itself; the others keep their stored order.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) continue;
    out << BuyerTaxInfo::fromJson(doc.object().toVariantMap());
  }
  return out;
}

QList<BuyerTaxInfo> RecentTaxBuyers::withBuyer(QList<BuyerTaxInfo> current, const BuyerTaxInfo& buyer) {
  if (buyer.name.trimmed().isEmpty()) return current;
  // The comparison is exact, so "Ann" and "Ann " remain two buyers. With 8 entries, a new buyer
  // makes 9 and the oldest drops off; a buyer already listed is removed first (7) and put in front
  // (8), so nobody is lost.
  current.removeIf([&](const BuyerTaxInfo& b) { return b.taxId == buyer.taxId && b.name == buyer.name; });
  current.prepend(buyer);
  while (current.size() > kMaxEntries) current.removeLast();
  return current;
}

bool RecentTaxBuyers::save(const QString& brandId, const QList<BuyerTaxInfo>& current, const BuyerTaxInfo& buyer) {
  // Tested here as well, because withBuyer would hand back the unchanged list and writing that
  // would report success for a buyer who was not added.
  if (buyer.name.trimmed().isEmpty()) return false;
  QStringList texts;
  for (const BuyerTaxInfo& b : withBuyer(current, buyer)) texts << b.toJsonText();
  const bool ok = PreferenceStore::instance().setStringList(key(brandId), texts);
  if (!ok) qCWarning(lcReceipts).noquote() << "[TaxInvoice] recent buyers were not saved";
  return ok;
}

// Counts UTF-16 units: a name of 20 stays whole, and one of 21 becomes its first 20 plus the dots,
// 23 in total.
QString RecentTaxBuyers::chipLabel(const QString& name) {
  if (name.size() <= kChipNameLength) return name;
  return name.left(kChipNameLength) + QStringLiteral("...");
}

}  // namespace qv::receipts
