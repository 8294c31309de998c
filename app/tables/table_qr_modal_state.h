// The table QR dialog's working state: the table's active tokens (its QR
// tickets), the one shown, the count of new tickets to ask for, and the
// rules of its two views. Plain data; the dialog (tables/widgets/
// table_qr_modal) draws it and runs its requests and prints.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::tables {

// What the dialog is opened with.
struct TableQrInputs {
  QString tableLabel;
  QString tableId;
  QString brandId;
  QString shopName;
  // The signed-in user's access token; empty without one. Never shown,
  // printed or logged.
  QString bearerToken;
  // "static"; any other text is the rotating mode.
  QString qrMode;
  QStringList tokens;
};

class TableQrModalState {
 public:
  static constexpr int kMinCount = 1;
  static constexpr int kMaxCount = 50;
  static inline const QList<int> kQuickCounts{1, 2, 3, 4, 5, 10};
  // The texts the cashier reads; the tests compare against these names.
  static inline const QString kScanToOrder = QStringLiteral("สแกน QR เพื่อสั่งอาหาร");
  static inline const QString kManyTickets = QStringLiteral("จัดการพิมพ์หลายใบ");
  static inline const QString kPrintThis = QStringLiteral("พิมพ์ใบนี้");
  static inline const QString kHowMany = QStringLiteral("ระบุจำนวนที่ต้องการสร้าง");
  static inline const QString kGenerating = QStringLiteral("กำลังสร้าง QR โค้ด...");
  static inline const QString kResetToOne = QStringLiteral("รีเซ็ตเหลือ 1 ใบ");
  static inline const QString kNoTicketsYet = QStringLiteral("ยังไม่มี QR ในโต๊ะนี้ กรุณากดสร้างด้านบน");
  static inline const QString kGenerateFailed = QStringLiteral("สร้าง QR ไม่สำเร็จ: ");
  static inline const QString kNoTokensReturned = QStringLiteral("No tokens returned");
  static inline const QString kGenerateFailedFallback = QStringLiteral("Generate QR failed");
  static inline const QString kPrinted = QStringLiteral("พิมพ์ QR CODE สำเร็จ");
  static inline const QString kPrintFailed = QStringLiteral("พิมพ์ QR โต๊ะไม่สำเร็จ");
  static QString printManyText(int n) { return QStringLiteral("พิมพ์หลายใบ (%1)").arg(n); }
  static QString generateText(int n) { return QStringLiteral("+ สร้าง QR เพิ่ม (%1 ใบ)").arg(n); }
  static QString readyText(int n) { return QStringLiteral("QR พร้อมพิมพ์ (%1 ใบ)").arg(n); }
  static QString printAllText(int n) { return QStringLiteral("พิมพ์ทั้งหมด (%1 ใบ)").arg(n); }
  static QString ticketText(int i) { return QStringLiteral("ใบที่ %1").arg(i); }

  explicit TableQrModalState(TableQrInputs inputs);

  // Each entry as trimmed text; empty ones and "null" (any case) dropped,
  // repeats dropped (exact comparison), first places kept.
  static QStringList uniqueTokens(const QVariantList& tokens);
  static QStringList uniqueTokens(const QStringList& tokens);

  const TableQrInputs& inputs() const { return inputs_; }
  QString previewToken() const;
  bool isStaticQr() const { return inputs_.qrMode == QLatin1String("static"); }
  // The table's ordering link for the token (the preview token when none).
  QString orderUrl(const std::optional<QString>& token = std::nullopt) const;
  // The main view's QR: always in the static mode, else only with a token
  // (a link without one opens nothing there).
  bool showsQr() const { return isStaticQr() || !previewToken().isEmpty(); }
  // Generation asks the backend for tickets: the rotating mode with a token.
  bool canGenerate() const { return !isStaticQr() && !inputs_.bearerToken.trimmed().isEmpty(); }
  bool multiViewShown() const { return showMultiView && !isStaticQr(); }

  void updateCount(int n);
  // The count field's text as typed: an integer sets the count within
  // 1..50 and the field keeps the text; anything else changes nothing.
  void countTyped(const QString& text);
  // A tap on a ticket: it becomes the main one and the main view returns.
  void pickTicket(const QString& token);
  void removeTicket(const QString& token);
  void resetToOne();

  // The generate request's body.
  QVariantMap generateBody() const;
  // The backend's answer to it: on success the new tokens are added and
  // none is returned; else the failure text for the toast.
  std::optional<QString> applyGenerateAnswer(int status, const QByteArray& body);
  // The toast of a failure text: "Exception: " taken out.
  static QString generateFailureToast(const QString& failure);

  // What a print of these tokens sends: a link per distinct token and the
  // printed token beside it; in the static mode the one fixed link, with no
  // token printed.
  struct PrintList {
    QStringList links;
    QStringList printed;
  };
  PrintList printList(const QStringList& tokens) const;

  QStringList activeTokens;
  QString mainToken;
  QString countText = QStringLiteral("1");
  int ticketCount = 1;
  bool showMultiView = false;
  bool isGenerating = false;

 private:
  TableQrInputs inputs_;
};

// POST "/tables" {action "generate_tokens"} with the bearer token and the
// store; the status and body, or the failure text when no answer came.
struct GenerateAnswer {
  int status = 0;
  QByteArray body;
  std::optional<QString> transportError;
};
QCoro::Task<GenerateAnswer> requestTableTokens(QString bearerToken, QString brandId, QVariantMap body);

}  // namespace qv::tables
