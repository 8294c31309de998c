/*
 * Carries the staff, profile and upload calls to the server and turns each answer into data or a
 * StaffRequestError. A call gathers its headers, goes out through ApiService and is decoded to a
 * JsonReply; the staff and profile wrappers then test status and success flag and pick the failure
 * text. Decoding comes before that test, so an error page that is not JSON ends with the format
 * message and not with the wrapper's fallback.
 */
#include "staff/staff_requests.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/value_reader.h"
#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "net/upload_form.h"
#include "session/storage_service.h"

namespace qv {

bool JsonReply::succeeded() const { return read::isTrue(body.value("success")); }

namespace staff_http {

namespace {

// The upload passes false because it appends a Content-Type of its own; with true the request
// would carry two.
QCoro::Task<HttpHeaders> authHeaders(bool json) {
  HttpHeaders h;
  if (json) h.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
  std::optional<QString> token;
  // A token that cannot be read counts as none held, so the request still goes out instead of
  // failing here.
  try {
    auto job = StorageService::getToken();
    token = co_await std::move(job);
  } catch (...) {
    token.reset();
  }
  h += net::storeHeaders(token, QString());
  co_return h;
}

JsonReply decode(const ApiResponse& r) {
  JsonReply out;
  out.status = r.statusCode;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody, &err);
  // An empty body or a JSON array fails here as well, so a reply that is returned has isObject
  // set.
  if (err.error != QJsonParseError::NoError || !doc.isObject())
    throw StaffRequestError(QStringLiteral("FormatException: คำตอบจากเซิร์ฟเวอร์ไม่ใช่ JSON (%1)").arg(r.statusCode));
  out.isObject = true;
  out.body = doc.object().toVariantMap();
  return out;
}

QByteArray jsonOf(const QVariantMap& body) {
  return QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact);
}

}  // namespace

QString errorText(const QVariantMap& reply, const QString& fallback) {
  const QString message = api::answerErrorMessage(reply);
  return message.isEmpty() ? fallback : message;
}

// The parameters are values because the coroutine suspends while the token is read, and by then a
// caller's temporaries are gone.
QCoro::Task<JsonReply> send(QByteArray method, QString url, QVariantMap body, bool withBody) {
  auto headersJob = authHeaders(true);
  HttpHeaders headers = co_await std::move(headersJob);
  // Without withBody no bytes are sent at all; an empty map with it would go out as {}.
  auto job = ApiService::send(method, url, headers, withBody ? jsonOf(body) : QByteArray(), kTimeoutMs);
  const ApiResponse r = co_await std::move(job);
  co_return decode(r);
}

QCoro::Task<JsonReply> uploadPicture(QByteArray bytes, QString folder, QString fileName) {
  auto headersJob = authHeaders(false);
  HttpHeaders headers = co_await std::move(headersJob);
  // The form is written here so the one transport sends it like any body.
  const net::UploadForm form = net::uploadForm(folder, fileName, {}, bytes);
  // Taken from the form because a multipart body can only be read with the boundary it was written
  // with.
  headers.append({QByteArrayLiteral("Content-Type"), form.contentType});
  auto job = ApiService::send(QByteArrayLiteral("POST"), ApiService::upload(), headers, form.body, kTimeoutMs);
  const ApiResponse r = co_await std::move(job);
  co_return decode(r);
}

}  // namespace staff_http

QCoro::Task<QList<StaffRow>> StaffApi::list() {
  auto job = staff_http::send(QByteArrayLiteral("GET"), ApiService::staff(), {}, false);
  const JsonReply r = co_await std::move(job);
  // Listing needs exactly 200, while the calls that change something accept any status below 300.
  if (r.status != 200 || !r.succeeded())
    throw StaffRequestError(staff_http::errorText(r.body, QStringLiteral("โหลดรายชื่อไม่สำเร็จ")));
  const QVariant data = r.body.value("data");
  // Missing or null data means a store without staff and gives an empty list; data of another
  // type, such as an object, is an error.
  if (!data.isValid() || data.isNull()) co_return {};
  if (data.typeId() != QMetaType::QVariantList) throw StaffRequestError(QStringLiteral("โหลดรายชื่อไม่สำเร็จ"));
  QList<StaffRow> rows;
  // An entry that is not an object becomes an empty row, so the row count still matches the reply.
  for (const QVariant& v : data.toList()) rows << v.toMap();
  co_return rows;
}

QCoro::Task<QVariantMap> StaffApi::post(QVariantMap body) {
  auto job = staff_http::send(QByteArrayLiteral("POST"), ApiService::staff(), body, true);
  const JsonReply r = co_await std::move(job);
  // Both must hold: a 200 with success false throws, and so does a 500 with success true.
  if (r.status < 300 && r.succeeded()) co_return r.body;
  throw StaffRequestError(staff_http::errorText(r.body, QStringLiteral("ทำรายการไม่สำเร็จ")));
}

QCoro::Task<QString> StaffApi::remove(QVariant employeeId, bool permanent) {
  // Both kinds of removal use the same DELETE request, and mode alone tells the server which one
  // is wanted.
  const QVariantMap body{{"employeeId", employeeId},
                         {"mode", permanent ? QStringLiteral("permanent_delete") : QStringLiteral("deactivate")}};
  auto job = staff_http::send(QByteArrayLiteral("DELETE"), ApiService::staff(), body, true);
  const JsonReply r = co_await std::move(job);
  if (r.status < 300 && r.succeeded()) {
    const QString m = read::isEmpty(r.body.value("message")) ? QString() : read::text(r.body.value("message"));
    if (!m.isEmpty()) co_return m;
    co_return permanent ? QStringLiteral("ลบบัญชีพนักงานถาวรแล้ว") : QStringLiteral("ถอดพนักงานออกจากร้านเรียบร้อยแล้ว");
  }
  throw StaffRequestError(
      staff_http::errorText(r.body, permanent ? QStringLiteral("ลบไม่สำเร็จ") : QStringLiteral("ถอดพนักงานไม่สำเร็จ")));
}

// The caller brings the fallback because one address serves several actions, such as update and
// leave_store, each with its own failure text.
QCoro::Task<QVariantMap> patchProfile(QVariantMap body, QString fallback) {
  auto job = staff_http::send(QByteArrayLiteral("PATCH"), ApiService::profile(), body, true);
  const JsonReply r = co_await std::move(job);
  if (r.status < 300 && r.succeeded()) co_return r.body;
  throw StaffRequestError(staff_http::errorText(r.body, fallback));
}

}  // namespace qv
