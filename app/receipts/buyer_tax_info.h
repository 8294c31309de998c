// The buyer of a full tax invoice, and the store's list of recent buyers in
// the preference store ("recent_tax_buyers_<brand>", newest first).
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace qv::receipts {

struct BuyerTaxInfo {
  QString name;
  QString nameEn;
  QString taxId;
  bool isHeadOffice = true;
  QString branchNumber = QStringLiteral("00000");
  QString address;
  QString phone;
  QString email;

  // Absent and null texts read as empty; isHeadOffice is true when absent,
  // null or true and false for any other value; branchNumber "00000" when
  // absent or null.
  static BuyerTaxInfo fromJson(const QVariantMap& map);
  QVariantMap toJson() const;
  // The JSON text of one stored entry, its keys in the record's order.
  QString toJsonText() const;

  bool operator==(const BuyerTaxInfo&) const = default;
};

class RecentTaxBuyers {
 public:
  static constexpr int kMaxEntries = 8;
  static constexpr int kChipNameLength = 20;

  static QString key(const QString& brandId);
  // Entries that are not JSON objects are passed over; a store that cannot
  // be read gives an empty list.
  static QList<BuyerTaxInfo> load(const QString& brandId);
  // The list after saving buyer into current: same name and tax id moves to
  // the front, at most kMaxEntries. Unchanged for a blank name.
  static QList<BuyerTaxInfo> withBuyer(QList<BuyerTaxInfo> current, const BuyerTaxInfo& buyer);
  // Writes withBuyer(current, buyer); false when nothing was written.
  static bool save(const QString& brandId, const QList<BuyerTaxInfo>& current, const BuyerTaxInfo& buyer);
  // A chip's caption: the name, cut to kChipNameLength characters and "...".
  static QString chipLabel(const QString& name);
};

}  // namespace qv::receipts
