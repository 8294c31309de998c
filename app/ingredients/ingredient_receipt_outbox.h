// The ingredient goods receipt sent without an answer, kept on this device
// (`ingredient_receipt_outbox`: its body and "Idempotency-Key") until an
// answer comes, after a restart too. Every later save, from the goods-receipt
// screen or from any receive sheet, sends that receipt first, unchanged, so
// the server books it once; what the user entered since waits for the next
// save. A refusal drops it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::ingredients {

struct WaitingReceipt {
  QString key;
  QByteArray body;
  QStringList shown;  // its lines as the user entered them ("หมูสับ 2 กก.")
};

class IngredientReceiptOutbox {
 public:
  IngredientReceiptOutbox() = delete;

  static inline const QString kNoAnswer =
      QStringLiteral("ส่งไม่สำเร็จ ยังไม่ได้รับคำตอบจากเซิร์ฟเวอร์ รายการยังอยู่ กดบันทึกอีกครั้งเพื่อส่งชุดเดิม");
  static inline const QString kWaitingTitle = QStringLiteral("ใบรับที่ส่งแล้ว ยังไม่ได้รับคำตอบจากเซิร์ฟเวอร์");
  static inline const QString kWaitingHint =
      QStringLiteral("ใบรับนี้จะถูกส่งซ้ำด้วยรหัสเดิมก่อน (บันทึกเพียงครั้งเดียว) รายการที่เพิ่มหรือแก้ไขหลังจากนี้จะส่งในครั้งถัดไป");
  // %1: the lines not in the receipt that was booked.
  static inline const QString kEarlierBooked =
      QStringLiteral("บันทึกใบรับที่ค้างส่งเรียบร้อยแล้ว ยังมีรายการรอบันทึกอีก %1 รายการ กดยืนยันเพื่อส่ง");
  // %1: the booked receipt's lines.
  static inline const QString kEarlierBookedSheet =
      QStringLiteral("บันทึกใบรับที่ค้างส่งเรียบร้อยแล้ว (%1) รายการนี้ยังไม่ได้บันทึก กดบันทึกอีกครั้งเพื่อส่ง");

  // One receipt is one supplier's bill, and the server takes at most this
  // many lines on one; more are refused here in words the owner can act on.
  static constexpr int kMaxLines = 200;
  static inline const QString kTooManyLines =
      QStringLiteral("ใบรับหนึ่งใบบันทึกได้ไม่เกิน %1 รายการ (ตอนนี้มี %2 รายการ) กรุณาแบ่งบันทึกเป็นหลายใบ");

  struct Outcome {
    enum class Kind {
      Booked,         // the body given was booked
      EarlierBooked,  // the waiting receipt was booked; the body given was not sent
      NoAnswer,       // the receipt sent (the waiting one, or the new one) waits
      Refused,        // an answer that books nothing; nothing waits
    };
    Kind kind = Kind::Refused;
    QString message;        // the refusal's text
    QByteArray sentBody;    // what was sent (the waiting receipt's body when one waited)
    QStringList sentShown;  // its lines as shown
  };

  static QCoro::Task<std::optional<WaitingReceipt>> waiting();
  // Sends the waiting receipt, or else this one (kept before it is sent).
  static QCoro::Task<Outcome> submit(QByteArray body, QStringList shown);

  // The lines of a screen (ReceiveLine maps) less what a booked body held:
  // per ingredient and unit, its quantity; lines left at 0 or below go.
  static QList<QVariantMap> remainingAfter(const QList<QVariantMap>& lines, const QByteArray& bookedBody);
};

}  // namespace qv::ingredients
