// The discount screen's data and rules: the visit's access check and loads,
// the search and scope filter, the card texts, and the create and delete
// requests with their toasts. The screen (widgets/discount_screen) draws it.
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "retail/promotion_list_state.h"

class QWidget;

namespace qv::retail {

class DiscountScreenState : public PromotionListState {
  Q_OBJECT
 public:
  // The body the screen shows, by precedence.
  enum class Body { Loading, Failed, NoDiscounts, NoMatch, Grid };

  explicit DiscountScreenState(QObject* parent = nullptr);

  QCoro::Task<> fetchDiscounts();
  QCoro::Task<> handleRefresh() { return fetchDiscounts(); }
  // POST /discounts. A discount whose send got no answer goes again under
  // the same key when it is saved again unchanged, so it is made once.
  QCoro::Task<bool> createNewDiscount(QVariantMap discount);
  // DELETE /discounts?id= (the question is the screen's).
  QCoro::Task<bool> deleteDiscount(QString id);

  // The lists of a successful load (fetchDiscounts ends here).
  void applyLoaded(QVariantList discounts, QList<QVariantMap> products, QList<QVariantMap> retailProducts);

  void setSearchText(const QString& text);
  void setScopeFilter(const QString& scope);  // "all", "store", "specific"
  QString searchText() const { return search_; }
  QString scopeFilter() const { return scope_; }

  Body body() const;
  QList<QVariantMap> filteredDiscounts() const { return filteredDiscounts(discounts_, search_, scope_); }
  const QVariantList& discounts() const { return discounts_; }
  const QList<QVariantMap>& products() const { return products_; }
  const QList<QVariantMap>& retailProducts() const { return retailProducts_; }

  // The rules, pure.
  static QList<QVariantMap> discountMaps(const QVariantList& list);
  static QList<QVariantMap> filteredDiscounts(const QVariantList& list, const QString& search, const QString& scope);
  static bool isStoreWide(const QVariantMap& discount);
  static std::optional<QDateTime> parseDate(const QVariant& value);
  static QString formatDateShort(const QDateTime& local);
  static QString dateRangeLabel(const QVariantMap& discount);
  static QString formatNumber(const QVariant& value);
  // "10%" or "฿12.50".
  static QString amountText(const QVariantMap& discount);
  static QString scopeTag(const QVariantMap& discount);
  static QString cardName(const QVariantMap& discount);

  static inline const QString kRefused = QStringLiteral("เฉพาะเจ้าของร้านหรือพนักงานที่มีสิทธิ์ส่วนลดเท่านั้น");
  static inline const QString kEmptyTitle = QStringLiteral("ยังไม่มีโปรโมชัน");
  static inline const QString kEmptyLine = QStringLiteral("กดปุ่ม + ด้านล่างขวาเพื่อสร้างโปรโมชันแรกของคุณ");
  static inline const QString kNoMatchTitle = QStringLiteral("ไม่พบโปรโมชันที่ค้นหา");
  static inline const QString kNoMatchLine = QStringLiteral("ลองเปลี่ยนคำค้นหาดูอีกครั้ง");
  static inline const QString kSaved = QStringLiteral("บันทึกโปรโมชันสำเร็จแล้ว");
  static inline const QString kSaveFailed = QStringLiteral("บันทึกโปรโมชันไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  // No answer: it may have been made; the list is read again to show it.
  static inline const QString kSaveUnanswered =
      QStringLiteral("ยังไม่ได้รับคำตอบจากเซิร์ฟเวอร์ ตรวจสอบรายการโปรโมชันก่อนบันทึกใหม่");
  static inline const QString kDeleted = QStringLiteral("ลบโปรโมชันเรียบร้อยแล้ว");
  static inline const QString kDeleteFailed = QStringLiteral("ลบโปรโมชันไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kStoreTag = QStringLiteral("ทั้งร้าน");
  static inline const QString kSomeTag = QStringLiteral("บางเมนู");
  static inline const QString kNoName = QStringLiteral("ไม่มีชื่อโปรโมชัน");
  static inline const QString kForever = QStringLiteral("สิ้นสุด: ตลอดไป");

 protected:
  QCoro::Task<> fetch() override { return fetchDiscounts(); }

 private:
  QVariantList discounts_;
  QList<QVariantMap> products_, retailProducts_;
  QString search_;
  QString scope_ = QStringLiteral("all");
};

}  // namespace qv::retail
