// The banner screen's data and rules: the visit's access check and loads,
// the header count, the grid's columns and tiles, picture addresses, and the
// save and delete requests with their toasts. The screen
// (widgets/banner_management_screen) draws it.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "retail/promotion_list_state.h"

class QWidget;

namespace qv::retail {

class BannerManagementScreenState : public PromotionListState {
  Q_OBJECT
 public:
  explicit BannerManagementScreenState(QObject* parent = nullptr);

  QCoro::Task<> fetchBannerData();
  // POST /banners (with "id" for an edited banner). A new banner goes under
  // the kept key of its unanswered send, so the same banner added again is
  // made once; an answer that may follow its making reloads the list.
  QCoro::Task<bool> saveBannerToDatabase(QVariantMap banner);
  // DELETE /banners?id=; whether it was deleted.
  QCoro::Task<bool> deleteBanner(QString id);

  const QList<QVariantMap>& banners() const { return banners_; }
  QString brandId() const { return session_ ? session_->brandId : QString(); }

  // "เปิดใช้งาน N จาก M รูป": only an is_active of true counts as active.
  QString headerCount() const;
  static int activeCount(const QList<QVariantMap>& banners);
  // A missing is_active shows as active.
  static bool showsActive(const QVariantMap& banner);
  // 3 columns from 900 px of width, else 2; tiles 12 apart, half as high as
  // wide.
  static int gridColumns(double width);
  static QSizeF tileSize(double width);
  static constexpr double kGridGap = 12;
  // The banner's picture by the one picture rule (core/picture_link.h).
  static QString getBannerImageUrl(const QVariant& imageName);
  QString imageUrl(const QVariantMap& banner) const;

  static inline const QString kRefused = QStringLiteral("เฉพาะเจ้าของร้านหรือพนักงานที่มีสิทธิ์แบนเนอร์เท่านั้น");
  static inline const QString kSaved = QStringLiteral("บันทึกข้อมูลเรียบร้อย");
  static inline const QString kSaveFailed = QStringLiteral("บันทึกแบนเนอร์ไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kSaveUnanswered =
      QStringLiteral("ยังไม่ได้รับคำตอบจากเซิร์ฟเวอร์ ตรวจสอบรายการแบนเนอร์ก่อนบันทึกใหม่");
  static inline const QString kDeleted = QStringLiteral("ลบแบนเนอร์เรียบร้อย");
  static inline const QString kDeleteFailed = QStringLiteral("ลบแบนเนอร์ไม่สำเร็จ กรุณาลองใหม่อีกครั้ง");
  static inline const QString kEmptyTitle = QStringLiteral("ยังไม่มีแบนเนอร์สไลด์โชว์ในร้าน");
  static inline const QString kEmptyLine = QStringLiteral("กดปุ่ม + ด้านล่างเพื่อเพิ่มรูปภาพแบนเนอร์ใหม่");
  static inline const QString kInactive = QStringLiteral("ปิดใช้งาน");

 protected:
  QCoro::Task<> fetch() override { return fetchBannerData(); }

 private:
  QList<QVariantMap> banners_;
};

}  // namespace qv::retail
