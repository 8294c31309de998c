// The client of the maker API path "/ingredients": the ingredient list, the
// categories and units, the movement history a page at a time, and the
// ingredient, category and unit writes. Every operation raises
// IngredientApiError on failure; its text begins "Exception: ", which the
// screens remove before they show it. Reads carry the token in
// "x-pos-token", writes as a Bearer token; both carry "x-brand-id" when a
// store is known. Requests use the transport's 60 s limit.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "net/api_service.h"

namespace qv::ingredients {

class IngredientApiError : public std::runtime_error {
 public:
  explicit IngredientApiError(const QString& message, bool noAnswer = false, int status = 0)
      : std::runtime_error(("Exception: " + message).toStdString()),
        message_(message),
        noAnswer_(noAnswer),
        status_(status) {}
  QString message() const { return message_; }
  // The request got no answer: the server may have done the work.
  bool noAnswer() const { return noAnswer_; }
  // The answer's HTTP status; 0 without one.
  int status() const { return status_; }
  // No answer, or a server error that may have come after the write.
  bool mayHaveBeenTaken() const { return noAnswer_ || status_ >= 500; }
  // The text form: "Exception: " and the message.
  QString text() const { return QString::fromStdString(what()); }

 private:
  QString message_;
  bool noAnswer_ = false;
  int status_ = 0;
};

// The failure's text with its first "Exception: " removed, as screens show it.
QString withoutExceptionPrefix(const QString& text);
// The text of any failure a caller caught.
QString failureText(const std::exception& e);

// A request body with its keys in the order the screens build them.
using IngredientBody = QList<QPair<QString, QJsonValue>>;
QByteArray bodyJson(const IngredientBody& body);
// The value of a key of the body (undefined when absent).
QJsonValue bodyValue(const IngredientBody& body, const QString& key);

class IngredientApiService {
 public:
  IngredientApiService() = delete;

  static constexpr int kTimeoutMs = 60000;
  static constexpr int kPageSize = 20;
  // The list is read in pages of the server's largest size, up to this many.
  static constexpr int kListPageSize = 100;
  static constexpr int kListMax = 20000;

  static inline const QString kSessionExpired = QStringLiteral("เซสชันหมดอายุ กรุณาเข้าสู่ระบบใหม่");
  static inline const QString kListFailed = QStringLiteral("โหลดวัตถุดิบไม่สำเร็จ");
  static inline const QString kMetadataFailed = QStringLiteral("โหลดหมวดหมู่และหน่วยไม่สำเร็จ");
  static inline const QString kHistoryFailed = QStringLiteral("โหลดประวัติไม่สำเร็จ");
  static inline const QString kCreateFailed = QStringLiteral("เพิ่มวัตถุดิบไม่สำเร็จ");
  static inline const QString kUpdateFailed = QStringLiteral("แก้ไขวัตถุดิบไม่สำเร็จ");
  static inline const QString kDeleteFailed = QStringLiteral("ลบวัตถุดิบไม่สำเร็จ");
  static inline const QString kCategoryFailed = QStringLiteral("สร้างหมวดหมู่ไม่สำเร็จ");
  static inline const QString kUnitFailed = QStringLiteral("สร้างหน่วยไม่สำเร็จ");
  static inline const QString kReceiveFailed = QStringLiteral("บันทึกใบรับวัตถุดิบไม่สำเร็จ");
  static inline const QString kMovementFailed = QStringLiteral("บันทึกยอดวัตถุดิบไม่สำเร็จ");
  static inline const QString kAddUnitFailed = QStringLiteral("เพิ่มหน่วยรับเข้าไม่สำเร็จ");

  // The headers of a request; raises kSessionExpired without a token.
  static QCoro::Task<HttpHeaders> headers(bool useEdgeCdn = false);

  static QCoro::Task<QList<QVariantMap>> list(QString search = {});
  // {"categories": [...], "units": [...]}
  static QCoro::Task<QVariantMap> metadata();
  // Page from 1: 20 movements from (page - 1) x 20.
  static QCoro::Task<QList<QVariantMap>> history(int page);
  // The creates and the waste go under the kept Idempotency-Key of their
  // body (core/unanswered_keys.h) while their answer may have been lost, so
  // the same body sent again, from a new opening of the editor or sheet
  // too, is made or booked once.
  static QCoro::Task<QString> create(IngredientBody body);
  static QCoro::Task<> update(IngredientBody body);
  static QCoro::Task<> deleteIngredient(QString id);
  static QCoro::Task<QVariantMap> createCategory(QString name);
  static QCoro::Task<QVariantMap> createUnit(QString name, QString symbol);

  // One goods receipt; the answer's "receipt_id". The items are
  // ReceiveBatchItem maps (receiveBatchItem); a placeholder unit id goes as
  // null. The Idempotency-Key (when not empty) books a re-sent receipt once.
  static QCoro::Task<QString> receiveBatch(std::optional<QString> invoiceNumber, QList<IngredientBody> items,
                                           std::optional<QString> note, std::optional<QString> supplierName,
                                           QString idempotencyKey = {},
                                           QDateTime receivedAt = QDateTime::currentDateTimeUtc());
  // A goods-receipt body as it was first made, sent again with its key.
  static QCoro::Task<QString> sendReceiveBatch(QByteArray body, QString idempotencyKey);
  // A waste of `quantityBase` base units (positive) taken off the stock,
  // under the given key, else under the kept key of its body.
  static QCoro::Task<> movement(QString ingredientId, QString note, double quantityBase, QString idempotencyKey = {});
  // Attaches a purchase unit (again: updates its conversion).
  static QCoro::Task<> addIngredientUnit(QString ingredientId, QString unitId, double conversion);

  // The request bodies as they are sent (for their tests).
  static IngredientBody receiveBatchBody(const std::optional<QString>& invoiceNumber,
                                         const QList<IngredientBody>& items, const std::optional<QString>& note,
                                         const std::optional<QString>& supplierName, const QDateTime& now);
  static IngredientBody movementBody(const QString& ingredientId, const QString& note, double quantityBase);
  // A line (ReceiveLine map) as one item of a goods receipt.
  static IngredientBody receiveBatchItem(const QVariantMap& line);
  // Null for an absent unit id or a local placeholder ("base:", "ingredient-unit:").
  static QJsonValue sentUnitId(const QVariant& unitId);

  // list and metadata together; both must answer (the first failure raises).
  struct ListAndMetadata {
    QList<QVariantMap> ingredients, categories, units;
  };
  static QCoro::Task<ListAndMetadata> listWithMetadata(QString search = {});

  // One request of this path (or a neighbour of it): the headers (reads
  // with "x-pos-token"), then HTTP 200 with "success" true gives the
  // answer; anything else raises the answer's "error" or `failed`.
  static QCoro::Task<QVariantMap> request(QByteArray method, QString url, bool read, QByteArray payload, QString failed,
                                          HttpHeaders extra = {});

  // The queries as the operations send them (for their tests).
  static QUrlQuery listQuery(const QString& brandId, const QString& search, int offset = 0);
  static QUrlQuery metadataQuery(const QString& brandId);
  static QUrlQuery historyQuery(const QString& brandId, int page);
};

}  // namespace qv::ingredients
