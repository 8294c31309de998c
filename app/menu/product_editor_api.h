// The product editor's requests and stores: the store's topping groups on
// the maker API, picture uploads, the option group library preference and
// the option groups of the store's cached products. Every request carries
// the Bearer token when there is one and "x-brand-id", and waits at most the
// transport's 60 s.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "menu/group_editor_rules.h"

namespace qv::ui {
struct ProcessedImage;
}

namespace qv::menu {

// A refused or failed request; the text is the user's. status: the HTTP
// status it was answered with, 0 when none came.
class EditorRequestError : public std::runtime_error {
 public:
  explicit EditorRequestError(const std::string& text, int status = 0) : std::runtime_error(text), status_(status) {}
  QString text() const { return QString::fromStdString(what()); }
  int status() const { return status_; }

 private:
  int status_;
};

class ProductEditorApi {
 public:
  ProductEditorApi() = delete;
  static constexpr int kTimeoutMs = 60000;
  // The refusal of a save sent again after its answer was lost, whose group
  // was deleted since.
  static inline const QString kToppingGroupGone = QStringLiteral("กลุ่มท็อปปิ้งนี้ถูกลบไปแล้ว");

  // GET /toppings: the groups in the server's order; an answer without
  // "groups" has none.
  static QCoro::Task<QList<QVariantMap>> fetchToppingGroups(QString brandId);
  // POST /toppings "upsert_group": the group as the server saved it. The
  // key makes a repeated save answer the first one's result; a repeat after
  // the group was deleted raises kToppingGroupGone.
  static QCoro::Task<QVariantMap> upsertToppingGroup(QString brandId, QVariantMap group, QString idempotencyKey);
  // POST /toppings "delete_group".
  static QCoro::Task<> deleteToppingGroup(QString brandId, QString id);
  // POST /upload of the processed picture into the store's folder.
  static QCoro::Task<UploadAnswer> uploadPicture(QString brandId, QByteArray bytes, QString fileName,
                                                 QString mediaType);

  static QCoro::Task<std::optional<QString>> readOptionLibrary(QString brandId);
  static QCoro::Task<bool> writeOptionLibrary(QString brandId, QString json);
  // The non-empty "options" values of the store's products in the local
  // mirror, in the database's order; empty when the database fails.
  static QCoro::Task<QVariantList> cachedProductOptions(QString brandId);
};

}  // namespace qv::menu
