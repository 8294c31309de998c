// The discount editor's working state: what the form holds, its checks, the
// product lists of its two tabs, whether closing must ask, and the Discount
// record it hands on.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace qv::retail {

class AddDiscountModalState {
 public:
  enum class Tab { Menu, Retail };

  AddDiscountModalState(QList<QVariantMap> menuProducts, QList<QVariantMap> retailProducts);

  QString name, valueText;
  QString type = QStringLiteral("percentage");  // or "fixed"
  bool applyNormal = true, applySpecial = true, applyJumbo = true;
  std::optional<QDateTime> start, end;    // local wall time, seconds 0
  QString scope = QStringLiteral("all");  // or "specific"
  QStringList chosenIds;                  // in the order they were chosen
  QString productSearch;
  Tab tab = Tab::Menu;

  // A tap on a product card: off when chosen, else appended.
  void toggleProduct(const QString& id);
  bool isChosen(const QString& id) const { return chosenIds.contains(id); }
  // The active tab's list (as given) and its entries the search lets through.
  const QList<QVariantMap>& tabProducts() const { return tab == Tab::Menu ? menu_ : retail_; }
  QList<QVariantMap> visibleProducts() const;

  // The checks of the save button: empty when passed.
  QString nameError() const;
  QString valueError() const;
  bool hasUnsavedChanges() const;
  QVariantMap buildDiscount() const;

  // A field's text: "วว/ดด/ปปปป --:--" or "dd/MM/yyyy HH:mm" (Gregorian).
  static QString formatDateTime(const std::optional<QDateTime>& value);
  // The wire form: local time without a zone, seconds and milliseconds 0.
  static QString wireDateTime(const QDateTime& value);
  // The picked day at the time of day now, seconds 0.
  static QDateTime pickedDateTime(const QDate& day, const QTime& now);
  static inline const QDate kFirstDay{2020, 1, 1};
  static inline const QDate kLastDay{2030, 1, 1};

  // A product entry's texts, read leniently.
  static QString productId(const QVariantMap& p);
  static QString productName(const QVariantMap& p);
  static QString productSku(const QVariantMap& p);
  // "฿45", then "S: ฿55" and "J: ฿65" when present.
  static QStringList priceTags(const QVariantMap& p);

  static inline const QString kNameRequired = QStringLiteral("กรุณาระบุ");
  static inline const QString kValueNotNumber = QStringLiteral("ตัวเลข");
  static inline const QString kUnset = QStringLiteral("วว/ดด/ปปปป --:--");
  static inline const QString kNoProducts = QStringLiteral("ไม่พบรายการสินค้าในหมวดหมู่นี้");
  static inline const QString kAllScopeNote = QStringLiteral("โปรโมชันนี้จะถูกนำไปใช้งานกับสินค้าทุกรายการในร้านโดยอัตโนมัติ");

 private:
  QList<QVariantMap> menu_, retail_;
};

}  // namespace qv::retail
