// The requests of the profile, account, privacy and staff screens: each sent
// with the Bearer token alone (when one is held), decoded as a JSON object,
// and judged by the screens' own success rules. None is sent through the
// authenticated client (no retry after 401); each waits at most 60 s.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "staff/staff_row.h"

namespace qv {

// A refused or failed request; what() is the text shown to the user.
class StaffRequestError : public std::runtime_error {
 public:
  explicit StaffRequestError(const QString& text) : std::runtime_error(text.toStdString()) {}
  QString text() const { return QString::fromStdString(what()); }
};

struct JsonReply {
  int status = 0;
  QVariantMap body;
  bool isObject = false;
  // "success" exactly true.
  bool succeeded() const;
};

namespace staff_http {

constexpr int kTimeoutMs = 60000;

// The server's message in the reply (api::answerErrorMessage), else the
// fallback.
QString errorText(const QVariantMap& reply, const QString& fallback);

// Sends JSON (or nothing) with "Content-Type: application/json" and the
// Bearer token. A body that is not a JSON object throws.
QCoro::Task<JsonReply> send(QByteArray method, QString url, QVariantMap body, bool withBody);

// A multipart picture upload to "/upload" with the text field "folder" and
// the file field "file"; the status and the decoded body (throws when the
// body is not JSON).
QCoro::Task<JsonReply> uploadPicture(QByteArray bytes, QString folder, QString fileName);

}  // namespace staff_http

// The three "/staff" requests with their success rules and failure texts.
class StaffApi {
 public:
  StaffApi() = delete;
  static QCoro::Task<QList<StaffRow>> list();
  static QCoro::Task<QVariantMap> post(QVariantMap body);
  // The success message (the reply's "message", else the default).
  static QCoro::Task<QString> remove(QVariant employeeId, bool permanent);
};

// PATCH "/profile" with an action; the reply on success, else throws with
// the reply's error or the fallback.
QCoro::Task<QVariantMap> patchProfile(QVariantMap body, QString fallback);

}  // namespace qv
