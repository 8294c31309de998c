// The state of the goods-in and adjustment screens: the drafts as last read,
// the view, the product lookup by code, the merges and removals, and the
// submit of the drafts in frozen batches, each with its key
// (stock_draft_store.h). The screens give the hooks that show dialogs,
// toasts and the focus.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

#include "stock/stock_draft_store.h"
#include "ui/app_toast.h"

namespace qv::stock {

class StockDraftState : public QObject {
  Q_OBJECT
 public:
  using Toast = ::Feedback;
  struct Hooks {
    std::function<void(const QVariantMap& product)> openEntry;  // the quantity dialog or the adjustment sheet
    std::function<void(Toast, const QString&)> toast;
    std::function<void()> clearSearch;
    std::function<void()> focusSearch;
    std::function<void()> clearReference;
  };

  // Receive texts.
  static inline const QString kReceiveNoAuth = QStringLiteral("ไม่พบข้อมูลยืนยันตัวตน กรุณาล็อกอินใหม่");
  static inline const QString kReceiveDone = QStringLiteral("อัปเดตสต็อกเรียบร้อยแล้ว");
  static inline const QString kReceiveNotFound = QStringLiteral("ไม่พบสินค้า รหัส: ");
  static inline const QString kReceiveNote = QStringLiteral("รับเข้าผ่านแอป");
  // Adjustment texts.
  static inline const QString kAdjustNoToken = QStringLiteral("ไม่พบ Token กรุณาล็อกอินใหม่");
  static inline const QString kAdjustNoBrand = QStringLiteral("ไม่พบ Brand ID กรุณาล็อกอินใหม่");
  static inline const QString kAdjustDone = QStringLiteral("อัปเดตยอดสต็อกเรียบร้อยแล้ว");
  static inline const QString kAdjustNotFound = QStringLiteral("ไม่พบสินค้ารหัส: ");
  static inline const QString kAdjustNote = QStringLiteral("ปรับปรุงสต็อกหน้าร้าน");
  static inline const QString kQtyAboveZero = QStringLiteral("กรุณาใส่จำนวนมากกว่า 0");
  // Both.
  static inline const QString kServerError = QStringLiteral("เกิดข้อผิดพลาดจากเซิร์ฟเวอร์");
  static inline const QString kNoAnswer =
      QStringLiteral("ส่งไม่สำเร็จ ยังไม่ได้รับคำตอบจากเซิร์ฟเวอร์ รายการยังอยู่ กดยืนยันอีกครั้งเพื่อส่งชุดเดิม");
  // The batch that waits for its answer, as the screens show it.
  static inline const QString kWaitingTitle = QStringLiteral("ชุดที่ส่งแล้ว ยังไม่ได้รับคำตอบจากเซิร์ฟเวอร์");
  static inline const QString kWaitingHint =
      QStringLiteral("ชุดนี้จะถูกส่งซ้ำด้วยรหัสเดิมก่อนรายการอื่น (บันทึกเพียงครั้งเดียว) รายการที่เพิ่มหรือแก้ไขหลังจากนี้จะส่งในชุดถัดไป");
  static inline const QString kSendAgain = QStringLiteral("ส่งอีกครั้ง");
  // %1: how many drafts were not in the booked batch.
  static inline const QString kBookedOthersWait =
      QStringLiteral("บันทึกชุดที่ค้างส่งเรียบร้อยแล้ว ยังมีรายการรอยืนยันอีก %1 รายการ กดยืนยันเพื่อส่ง");
  // A confirm whose later batch failed after earlier ones were booked.
  // %1: lines booked, %2: lines still on the review, %3: why the rest failed.
  static inline const QString kPartlyBooked = QStringLiteral("บันทึกแล้ว %1 รายการ อีก %2 รายการยังรออยู่ในรายการ: %3");
  static inline const QString kRemoveWaitingTitle = QStringLiteral("รายการนี้อยู่ในชุดที่รอคำตอบ");
  static inline const QString kRemoveWaitingText = QStringLiteral(
      "ชุดนี้ส่งไปแล้วแต่ยังไม่ได้รับคำตอบ เซิร์ฟเวอร์อาจบันทึกไปแล้ว การลบรายการนี้ไม่ถอนชุดนั้น "
      "ชุดเดิมจะยังถูกส่งอีกครั้งตามเดิม");
  static inline const QString kRemoveAnyway = QStringLiteral("ลบรายการ");

  StockDraftState(StockKind kind, Hooks hooks, QObject* parent = nullptr);

  const StockKind kind;
  QList<QVariantMap> drafts;
  // The batch sent without an answer: the next confirm sends it again.
  std::optional<StockBatch> waiting;
  bool isInWaitingBatch(const QString& draftId) const { return waiting && waiting->holds(draftId); }
  QString viewMode = QStringLiteral("scan");
  bool isSubmitting = false;
  QString brandId;
  QString imageBase;
  int loadsFinished() const { return loads_; }
  int submitsFinished() const { return submits_; }

  // Loads the store id and the drafts, and refreshes the local products in
  // the background.
  void start();
  void setViewMode(const QString& mode);

  QCoro::Task<> loadDrafts();
  QCoro::Task<> searchProduct(QString code);
  // Goods-in: a non-zero typed quantity merged into the product's draft.
  QCoro::Task<> saveToDraft(QVariantMap product, qint64 qty);
  QCoro::Task<> removeDraft(QString id);
  // Adjustments: a signed quantity of a type; the view turns to the review.
  QCoro::Task<> addToDraft(QVariantMap product, qint64 qty, QString type);
  QCoro::Task<> removeDraftAt(int position);
  // Sends the waiting batch alone, or every draft in batches of at most
  // StockDraftStore::kBatchLines lines, each frozen once the one before is
  // booked.
  QCoro::Task<> submitToCloud(QString reference);

  QString getImageUrl(const QVariantMap& row) const;
  // The body of a new batch from the drafts.
  static QByteArray requestBody(StockKind kind, const QList<QVariantMap>& rows, const QString& brand,
                                const QString& reference, qint64 nowMs);

 signals:
  void changed();

 private:
  void toast(Toast t, const QString& message);
  QCoro::Task<std::optional<QVariantMap>> lookup(QString brand, QString code);
  Hooks hooks_;
  int loads_ = 0, submits_ = 0;
};

}  // namespace qv::stock
