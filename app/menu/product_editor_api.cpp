/*
 * Talks to the toppings and upload endpoints, and to local storage, for the product editor. A
 * toppings call builds its headers, sends through ApiService and has the body parsed into a Reply;
 * a refusal leaves as an EditorRequestError holding the server's message or a Thai fallback.
 * Uploads share the headers and the time-out but leave the reading of the answer to
 * readUploadAnswer. The option library calls only pass a text to and from a preference, and a
 * failure to read cached products is logged, not raised. No state is kept between calls.
 */
#include "menu/product_editor_api.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/app_config.h"
#include "core/value_reader.h"
#include "data/catalogue_reads.h"
#include "data/database_helper.h"
#include "data/sqlite_database.h"
#include "menu/menu_log.h"
#include "menu/product_editor_state.h"
#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "net/upload_form.h"
#include "session/storage_service.h"

namespace qv::menu {

namespace {

// Token and brand are read anew for each request, so a changed login takes effect on the next
// call. The content type is a parameter because an upload must announce the type its form was
// built with.
QCoro::Task<HttpHeaders> headersFor(QString brandId, QByteArray contentType) {
  auto tokenJob = StorageService::getToken();
  const std::optional<QString> token = co_await std::move(tokenJob);
  HttpHeaders headers{{QByteArrayLiteral("Content-Type"), contentType}};
  headers += net::storeHeaders(token, brandId);
  co_return headers;
}

struct Reply {
  int status = 0;
  QJsonObject body;
  bool isObject = false;
};

// The answer as JSON; a body that is not a JSON object fails with the
// decoder's text (no usable answer, whatever its status).
Reply decoded(const ApiResponse& r) {
  // An array or a bare value at the top level is refused like broken text, so what follows can
  // look up fields without checking the shape again.
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject())
    throw EditorRequestError(
        QStringLiteral("FormatException: คำตอบจากเซิร์ฟเวอร์ไม่ใช่ JSON (%1)").arg(r.statusCode).toStdString());
  return {r.statusCode, doc.object(), true};
}

// Strict on purpose of the protocol: status 200 and a real JSON true. A 201, or a "success" of 1
// or "true", counts as a refusal.
bool succeeded(const Reply& r) {
  return r.status == 200 && r.body.value(QStringLiteral("success")).isBool() &&
         r.body.value(QStringLiteral("success")).toBool();
}

// The answer's "error": a text, or the message of an error object.
QString errorOf(const Reply& r, const QString& fallback) { return api::answerErrorMessageOr(r.body, fallback); }

QString toppingsUrl() { return ApiService::baseUrl() + QStringLiteral("/toppings"); }

// Shared by saving and deleting, which differ only in the "action" of the body. An empty key sends
// no Idempotency-Key header at all, which is how deleteToppingGroup calls it.
QCoro::Task<Reply> postToppings(QString brandId, QVariantMap body, QByteArray idempotencyKey) {
  auto headersJob = headersFor(brandId, QByteArrayLiteral("application/json"));
  HttpHeaders headers = co_await std::move(headersJob);
  if (!idempotencyKey.isEmpty()) headers.append({QByteArrayLiteral("Idempotency-Key"), idempotencyKey});
  const QByteArray payload = QJsonDocument(QJsonObject::fromVariantMap(body)).toJson(QJsonDocument::Compact);
  auto job = ApiService::send(QByteArrayLiteral("POST"), toppingsUrl(), headers, payload, ProductEditorApi::kTimeoutMs);
  const ApiResponse r = co_await std::move(job);
  co_return decoded(r);
}

}  // namespace

QCoro::Task<QList<QVariantMap>> ProductEditorApi::fetchToppingGroups(QString brandId) {
  auto headersJob = headersFor(brandId, QByteArrayLiteral("application/json"));
  const HttpHeaders headers = co_await std::move(headersJob);
  auto job = ApiService::send(QByteArrayLiteral("GET"), toppingsUrl(), headers, {}, kTimeoutMs);
  const ApiResponse response = co_await std::move(job);
  const Reply r = decoded(response);
  if (!succeeded(r)) throw EditorRequestError(errorOf(r, QStringLiteral("โหลดท็อปปิ้งไม่สำเร็จ")).toStdString(), r.status);
  // A missing or null "groups" means a store without toppings and gives an empty list; another
  // type, such as an object, is an error.
  const QJsonValue groups = r.body.value(QStringLiteral("groups"));
  if (groups.isUndefined() || groups.isNull()) co_return {};
  if (!groups.isArray()) throw EditorRequestError("โหลดท็อปปิ้งไม่สำเร็จ", r.status);
  QList<QVariantMap> out;
  // One entry that is not an object fails the whole load, so the caller never takes a shortened
  // list for the full one.
  for (const QJsonValue& g : groups.toArray()) {
    if (!g.isObject()) throw EditorRequestError("โหลดท็อปปิ้งไม่สำเร็จ");
    out << g.toObject().toVariantMap();
  }
  co_return out;
}

QCoro::Task<QVariantMap> ProductEditorApi::upsertToppingGroup(QString brandId, QVariantMap group,
                                                              QString idempotencyKey) {
  auto job = postToppings(brandId, QVariantMap{{"action", QStringLiteral("upsert_group")}, {"group", group}},
                          idempotencyKey.toUtf8());
  const Reply r = co_await std::move(job);
  // A save sent again after its answer was lost, whose group was deleted since.
  if (r.status == 410) throw EditorRequestError(ProductEditorApi::kToppingGroupGone.toStdString(), r.status);
  // Has to stay below the 410 test: a 410 fails this check too and would then show the general
  // message instead of the one for a deleted group.
  if (!succeeded(r)) throw EditorRequestError(errorOf(r, QStringLiteral("บันทึกท็อปปิ้งไม่สำเร็จ")).toStdString(), r.status);
  const QJsonValue saved = r.body.value(QStringLiteral("group"));
  // Taken, but no usable answer of what was made.
  if (!saved.isObject()) throw EditorRequestError("บันทึกท็อปปิ้งไม่สำเร็จ");
  co_return saved.toObject().toVariantMap();
}

// Returns nothing: ending without an exception is the sign that the server confirmed the deletion.
QCoro::Task<> ProductEditorApi::deleteToppingGroup(QString brandId, QString id) {
  auto job = postToppings(brandId, QVariantMap{{"action", QStringLiteral("delete_group")}, {"id", id}}, {});
  const Reply r = co_await std::move(job);
  if (!succeeded(r)) throw EditorRequestError(errorOf(r, QStringLiteral("ลบกลุ่มท็อปปิ้งไม่สำเร็จ")).toStdString());
}

QCoro::Task<UploadAnswer> ProductEditorApi::uploadPicture(QString brandId, QByteArray bytes, QString fileName,
                                                          QString mediaType) {
  // The form comes first because its content type goes into the headers; body and type must be
  // taken from the same form.
  const net::UploadForm form = net::uploadForm(brandId, fileName, mediaType, bytes);
  auto headersJob = headersFor(brandId, form.contentType);
  const HttpHeaders headers = co_await std::move(headersJob);
  auto job = ApiService::send(QByteArrayLiteral("POST"), ApiService::upload(), headers, form.body, kTimeoutMs);
  const ApiResponse r = co_await std::move(job);
  co_return readUploadAnswer(r.statusCode, r.rawBody, AppConfig::imageHostBase());
}

// Reading and writing both get their key from optionGroupsLibraryKey, so each brand has its own
// library and the two calls always meet on the same entry.
QCoro::Task<std::optional<QString>> ProductEditorApi::readOptionLibrary(QString brandId) {
  auto job = StorageService::getString(optionGroupsLibraryKey(brandId));
  co_return co_await std::move(job);
}

QCoro::Task<bool> ProductEditorApi::writeOptionLibrary(QString brandId, QString json) {
  auto job = StorageService::setString(optionGroupsLibraryKey(brandId), json);
  co_return co_await std::move(job);
}

// The list is assigned only once the read has finished, so a failure on the way leaves it empty
// and the editor still opens its library from the other sources.
QCoro::Task<QVariantList> ProductEditorApi::cachedProductOptions(QString brandId) {
  QVariantList out;
  try {
    auto job = CatalogueReads::productOptionSets(brandId);
    out = co_await std::move(job);
  } catch (const std::exception& e) {
    // The library is built from what else there is.
    qCWarning(lcMenu).noquote() << "[Menu] Reading the cached products' option groups failed:" << e.what();
  }
  co_return out;
}

}  // namespace qv::menu
