/*
 * Reads and writes ingredients, units, categories and stock movements over the /ingredients
 * endpoint of the API. The public calls build a query or a body, hand it to request, which adds
 * the session headers, and pick the wanted part out of the answer; failures surface as
 * IngredientApiError. Reads are GETs told apart by their view parameter. Creates, and movements
 * without a key of their own, pass through keyedPost, which shares one run-long set of idempotency
 * keys so that a repeated save is recognised. Receipts carry the key their caller supplies, while
 * updates, deletes and added units go out without one.
 */
#include "ingredients/ingredient_api_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include "core/unanswered_keys.h"
#include "core/value_reader.h"
#include "ingredients/ingredients_log.h"
#include "ingredients/stock_format.h"
#include "net/api_answer.h"
#include "net/store_request.h"
#include "session/storage_service.h"

namespace qv::ingredients {

// Cuts the first "Exception: " wherever it stands, not just at the start: "Save failed: Exception:
// no stock" becomes "Save failed: no stock". A second occurrence stays, and text without the
// prefix comes back unchanged.
QString withoutExceptionPrefix(const QString& text) {
  static const QString kPrefix = QStringLiteral("Exception: ");
  QString t = text;
  const qsizetype at = t.indexOf(kPrefix);
  if (at >= 0) t.remove(at, kPrefix.size());
  return t;
}

// An IngredientApiError brings its own text; the what() of other exceptions is read as UTF-8.
QString failureText(const std::exception& e) {
  if (const auto* own = dynamic_cast<const IngredientApiError*>(&e)) return own->text();
  return QString::fromUtf8(e.what());
}

// Writes the members by hand because a QJsonObject would sort them by key, while this keeps the
// order of the body. An empty body gives "{}", and a key listed twice is written twice.
QByteArray bodyJson(const IngredientBody& body) {
  QByteArray out = "{";
  bool first = true;
  for (const auto& [key, value] : body) {
    if (!first) out += ',';
    first = false;
    // Each member written as a one-element array's content keeps JSON's own escaping.
    QByteArray k = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
    // For the value "Salt" the array prints as ["Salt"], and cutting one character off each end
    // leaves "Salt" with its quotes. A null value goes through the same way and comes out as null.
    QByteArray v = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += k.mid(1, k.size() - 2) + ':' + v.mid(1, v.size() - 2);
  }
  return out + '}';
}

// The first member with the key wins. Undefined marks a key that is absent, which keeps it
// distinct from a member that is present with the value null.
QJsonValue bodyValue(const IngredientBody& body, const QString& key) {
  for (const auto& [k, v] : body)
    if (k == key) return v;
  return QJsonValue(QJsonValue::Undefined);
}

namespace {

QString path() { return ApiService::baseUrl() + QStringLiteral("/ingredients"); }

struct Answer {
  int status = 0;
  QVariantMap body;
};

}  // namespace

// The single way out to the server. It returns the answer's object on success and throws
// otherwise, with the server's own message where there is one and the text in failed where there
// is not.
QCoro::Task<QVariantMap> IngredientApiService::request(QByteArray method, QString url, bool read, QByteArray payload,
                                                       QString failed, HttpHeaders extra) {
  // Awaited outside the try block, so that an expired session keeps its own error and is not
  // reported as a request that got no answer.
  auto h = IngredientApiService::headers(read);
  HttpHeaders headers = co_await std::move(h);
  headers += extra;
  ApiResponse r;
  try {
    auto job = ApiService::send(method, url, headers, payload, IngredientApiService::kTimeoutMs);
    r = co_await std::move(job);
  } catch (const std::exception& e) {
    qCWarning(lcIngredients) << method << "/ingredients got no answer:" << e.what();
    // Without an answer nobody can tell whether the server took the write, so the error is flagged
    // true and has no status. The errors thrown further down follow an answer, so they carry its
    // status and the flag false.
    throw IngredientApiError(failed, true);
  }
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody, &err);
  // An array, plain text or an empty reply fails here even with status 200, since the code below
  // reads named members.
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    qCWarning(lcIngredients) << method << "/ingredients answered" << r.statusCode << "without a JSON object";
    throw IngredientApiError(failed, false, r.statusCode);
  }
  QVariantMap body = doc.object().toVariantMap();
  // Both conditions must hold: a 200 with success false is a failure, and so is another status,
  // such as 201, with success true.
  if (r.statusCode == 200 && read::isTrue(body.value("success"))) co_return body;
  const QString message = api::errorMessage(body.value("error"));
  throw IngredientApiError(message.isEmpty() ? failed : message, false, r.statusCode);
}

namespace {
QCoro::Task<QVariantMap> call(QByteArray method, QString url, bool read, QByteArray payload, QString failed,
                              HttpHeaders extra = {}) {
  return IngredientApiService::request(std::move(method), std::move(url), read, std::move(payload), std::move(failed),
                                       std::move(extra));
}

// An empty key yields no header at all instead of a header with an empty value.
HttpHeaders keyHeader(const QString& key) {
  if (key.isEmpty()) return {};
  return {{QByteArrayLiteral("Idempotency-Key"), key.toUtf8()}};
}

QString withQuery(const QUrlQuery& q) {
  const QString s = q.toString(QUrl::FullyEncoded);
  return s.isEmpty() ? path() : path() + QLatin1Char('?') + s;
}

// Query values form-encoded: a blank as "+", everything else percent-encoded.
void addFormItem(QUrlQuery& q, const QString& key, const QString& value) {
  // The blank is exempted from encoding so that the next step can turn it into a plus. A real plus
  // is already %2B by then, so the two stay apart: "a+b c" becomes "a%2Bb+c".
  QByteArray v = QUrl::toPercentEncoding(value, " ");
  v.replace(' ', '+');
  q.addQueryItem(key, QString::fromLatin1(v));
}

// The stored id without surrounding blanks. It may be empty, in which case the query builders
// leave brand_id out.
QCoro::Task<QString> brandId() {
  auto job = StorageService::getBrandId();
  const QString id = co_await std::move(job);
  co_return id.trimmed();
}

QList<QVariantMap> mapsOf(const QVariant& v) { return read::maps(v); }

// For the whole run: the editors and sheets that send these writes close
// and open anew.
UnansweredKeys& unanswered() {
  static UnansweredKeys keys;
  return keys;
}

// A POST under the kept key of its body in this store. The key is done once
// the server answered in a way no booking comes before (a success or a
// refusal); it stays while the write may have been taken or was never sent.
QCoro::Task<QVariantMap> keyedPost(IngredientBody body, QString failed) {
  auto b = brandId();
  const QString brand = co_await std::move(b);
  const QByteArray payload = bodyJson(body);
  // The key is looked up by store and content, so the same body sent for two stores gets two
  // entries. Parsing the payload into a map makes the order of its members irrelevant to the
  // lookup.
  const QVariantMap kept{{"store", brand}, {"body", QJsonDocument::fromJson(payload).object().toVariantMap()}};
  // At most two rounds. A 410 in round 0 falls out of the catch block and sends the same payload
  // again; in round 1 attempt is above 0, so a second 410 is thrown to the caller like other
  // errors.
  for (int attempt = 0;; ++attempt) {
    const QString key = unanswered().keyFor(kept);
    try {
      auto job = call("POST", path(), false, payload, failed, keyHeader(key));
      const QVariantMap answer = co_await std::move(job);
      unanswered().answered(kept);
      co_return answer;
    } catch (const IngredientApiError& e) {
      // Has to come before the next round, because keyFor is asked again there and must not find
      // the old key still waiting for its answer.
      if (e.status() > 0 && !e.mayHaveBeenTaken()) unanswered().answered(kept);
      // 410: what the kept key made (a lost answer's save) was deleted since,
      // so this save asks for a new one, under a key of its own.
      if (e.status() != 410 || attempt > 0) throw;
    }
  }
}

}  // namespace

// Reads pass true and are authorised with the POS token scheme, writes pass false and use Bearer;
// the stored token is the same for both.
QCoro::Task<HttpHeaders> IngredientApiService::headers(bool useEdgeCdn) {
  auto tokenJob = StorageService::getToken();
  const std::optional<QString> token = co_await std::move(tokenJob);
  // A missing and an empty token both stop the call before anything is sent.
  if (!token || token->isEmpty()) throw IngredientApiError(kSessionExpired);
  auto brandJob = brandId();
  const QString brand = co_await std::move(brandJob);
  co_return net::storeHeaders(
      {.store = brand, .token = token, .auth = useEdgeCdn ? net::Auth::PosToken : net::Auth::Bearer});
}

QUrlQuery IngredientApiService::listQuery(const QString& brandId, const QString& search, int offset) {
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("limit"), QString::number(kListPageSize));
  // The first page carries no offset; later pages carry the number of rows to skip.
  if (offset > 0) q.addQueryItem(QStringLiteral("offset"), QString::number(offset));
  if (!brandId.isEmpty()) addFormItem(q, QStringLiteral("brand_id"), brandId);
  const QString s = search.trimmed();
  if (!s.isEmpty()) addFormItem(q, QStringLiteral("search"), s);
  return q;
}

QUrlQuery IngredientApiService::metadataQuery(const QString& brandId) {
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("view"), QStringLiteral("metadata"));
  if (!brandId.isEmpty()) addFormItem(q, QStringLiteral("brand_id"), brandId);
  return q;
}

QUrlQuery IngredientApiService::historyQuery(const QString& brandId, int page) {
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("view"), QStringLiteral("history"));
  q.addQueryItem(QStringLiteral("limit"), QString::number(kPageSize));
  // Pages count from 1: page 1 starts at offset 0 and page 3 at twice kPageSize. Page 0 or a
  // negative page is treated as the first one.
  q.addQueryItem(QStringLiteral("offset"), QString::number(qMax(0, page - 1) * kPageSize));
  if (!brandId.isEmpty()) addFormItem(q, QStringLiteral("brand_id"), brandId);
  return q;
}

// Collects the pages one after another. An error on a later page leaves the function, so a caller
// gets the complete result or an exception, not the pages read so far.
QCoro::Task<QList<QVariantMap>> IngredientApiService::list(QString search) {
  auto b = brandId();
  const QString brand = co_await std::move(b);
  // A page at a time until a short one: a kitchen of more than a page is
  // listed, and matched from receipts, whole.
  QList<QVariantMap> out;
  for (int offset = 0;; offset += kListPageSize) {
    auto job = call("GET", withQuery(listQuery(brand, search, offset)), true, {}, kListFailed);
    const QVariantMap body = co_await std::move(job);
    const QList<QVariantMap> page = mapsOf(body.value("ingredients"));
    out += page;
    // The maximum is checked per page, not per row. With pages of 100 and a maximum of 250, say,
    // offsets 0, 100 and 200 are read and the loop ends there, with up to 300 rows. When the last
    // page is exactly full, one more request is made and finds nothing.
    if (page.size() < kListPageSize || offset + kListPageSize >= kListMax) break;
  }
  co_return out;
}

QCoro::Task<QVariantMap> IngredientApiService::metadata() {
  auto b = brandId();
  const QString brand = co_await std::move(b);
  auto job = call("GET", withQuery(metadataQuery(brand)), true, {}, kMetadataFailed);
  const QVariantMap body = co_await std::move(job);
  QVariantList cats, units;
  for (const QVariantMap& m : mapsOf(body.value("categories"))) cats << m;
  for (const QVariantMap& m : mapsOf(body.value("units"))) units << m;
  co_return QVariantMap{{"categories", cats}, {"units", units}};
}

// QCoro tasks start running when they are created, so both requests are under way before the first
// is awaited.
QCoro::Task<IngredientApiService::ListAndMetadata> IngredientApiService::listWithMetadata(QString search) {
  auto listJob = list(search);
  auto metaJob = metadata();
  std::exception_ptr listError;
  ListAndMetadata out;
  try {
    out.ingredients = co_await std::move(listJob);
  } catch (...) {
    // The list's error is held back until the metadata request has ended, and co_await is not
    // allowed inside a catch block anyway. If both fail, the metadata error is thrown from its own
    // await and the held one is dropped.
    listError = std::current_exception();
  }
  const QVariantMap meta = co_await std::move(metaJob);
  if (listError) std::rethrow_exception(listError);
  out.categories = mapsOf(meta.value("categories"));
  out.units = mapsOf(meta.value("units"));
  co_return out;
}

QCoro::Task<QList<QVariantMap>> IngredientApiService::history(int page) {
  auto b = brandId();
  const QString brand = co_await std::move(b);
  auto job = call("GET", withQuery(historyQuery(brand, page)), true, {}, kHistoryFailed);
  const QVariantMap body = co_await std::move(job);
  co_return mapsOf(body.value("movements"));
}

QCoro::Task<QString> IngredientApiService::create(IngredientBody body) {
  auto job = keyedPost(std::move(body), kCreateFailed);
  const QVariantMap answer = co_await std::move(job);
  co_return read::text(answer.value("ingredient_id"));
}

// The answer's content is not used: returning without an exception is the success.
QCoro::Task<> IngredientApiService::update(IngredientBody body) {
  auto job = call("PATCH", path(), false, bodyJson(body), kUpdateFailed);
  co_await std::move(job);
}

QCoro::Task<> IngredientApiService::deleteIngredient(QString id) {
  QUrlQuery q;
  // QUrlQuery takes values as already encoded text, so a plus or a percent sign in the id has to
  // be encoded first: "a+b" goes out as "a%2Bb".
  q.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(id)));
  auto job = call("DELETE", withQuery(q), false, {}, kDeleteFailed);
  co_await std::move(job);
}

QCoro::Task<QVariantMap> IngredientApiService::createCategory(QString name) {
  const IngredientBody body{{"action", QStringLiteral("create_category")}, {"name", name}};
  auto job = keyedPost(body, kCategoryFailed);
  const QVariantMap answer = co_await std::move(job);
  const QVariant category = answer.value("category");
  // An answer can report success and still lack the category object. That is raised as a failure,
  // so the caller does not receive an empty map in place of a category.
  if (category.typeId() != QMetaType::QVariantMap) throw IngredientApiError(kCategoryFailed);
  co_return category.toMap();
}

QCoro::Task<QVariantMap> IngredientApiService::createUnit(QString name, QString symbol) {
  // The factor is sent as an explicit null, not left out, and the dimension is fixed to custom.
  const IngredientBody body{{"action", QStringLiteral("create_unit")},
                            {"name", name},
                            {"symbol", symbol},
                            {"dimension", QStringLiteral("custom")},
                            {"factor_to_canonical", QJsonValue()}};
  auto job = keyedPost(body, kUnitFailed);
  const QVariantMap answer = co_await std::move(job);
  const QVariant unit = answer.value("unit");
  if (unit.typeId() != QMetaType::QVariantMap) throw IngredientApiError(kUnitFailed);
  co_return unit.toMap();
}

// Gives null for a missing or empty id and for ids that start with "base:" or "ingredient-unit:".
// So "base:g" is sent as null, while 17 is sent as the string "17".
QJsonValue IngredientApiService::sentUnitId(const QVariant& unitId) {
  if (unitId.isNull() || !unitId.isValid()) return QJsonValue();
  const QString id = unitId.toString();
  if (id.isEmpty() || id.startsWith(QLatin1String("base:")) || id.startsWith(QLatin1String("ingredient-unit:")))
    return QJsonValue();
  return id;
}

IngredientBody IngredientApiService::receiveBatchItem(const QVariantMap& line) {
  const auto num = [&](const char* key) { return QJsonValue(stockNumber(line.value(QLatin1String(key)))); };
  // A cost that was not entered stays null, which keeps it distinct from a cost of 0.
  const QVariant cost = line.value(QStringLiteral("unit_cost"));
  return {{"ingredient_id", QJsonValue::fromVariant(line.value("ingredient_id"))},
          {"unit_id", sentUnitId(line.value("unit_id"))},
          {"purchase_quantity", num("purchase_quantity")},
          {"conversion_to_base", num("conversion_to_base")},
          {"unit_cost", cost.isNull() || !cost.isValid() ? QJsonValue() : QJsonValue(stockNumber(cost))}};
}

IngredientBody IngredientApiService::receiveBatchBody(const std::optional<QString>& invoiceNumber,
                                                      const QList<IngredientBody>& items,
                                                      const std::optional<QString>& note,
                                                      const std::optional<QString>& supplierName,
                                                      const QDateTime& now) {
  QJsonArray list;
  // Turning an item into a JSON object sorts its members by key; the outer body keeps the order
  // written below.
  for (const IngredientBody& item : items) list.append(QJsonDocument::fromJson(bodyJson(item)).object());
  // An absent text becomes null, while a present but empty one is sent as "".
  const auto textOrNull = [](const std::optional<QString>& t) { return t ? QJsonValue(*t) : QJsonValue(); };
  // The time is converted to UTC with milliseconds, so 10:00 at UTC+7 is sent as 03:00:00.000Z. It
  // is part of the body, so a repeat needs the same time to produce the same bytes.
  return {{"action", QStringLiteral("receive_batch")},
          {"invoice_number", textOrNull(invoiceNumber)},
          {"supplier_name", textOrNull(supplierName)},
          {"note", textOrNull(note)},
          {"received_at", now.toUTC().toString(Qt::ISODateWithMs)},
          {"items", list}};
}

// The quantity goes out with the sign it came with; nothing is negated here, so the caller decides
// the direction.
IngredientBody IngredientApiService::movementBody(const QString& ingredientId, const QString& note,
                                                  double quantityBase) {
  return {{"action", QStringLiteral("adjust")},
          {"ingredient_id", ingredientId},
          {"quantity_delta", quantityBase},
          {"movement_type", QStringLiteral("WASTE")},
          {"note", note}};
}

QCoro::Task<QString> IngredientApiService::receiveBatch(std::optional<QString> invoiceNumber,
                                                        QList<IngredientBody> items, std::optional<QString> note,
                                                        std::optional<QString> supplierName, QString idempotencyKey,
                                                        QDateTime receivedAt) {
  const IngredientBody body = receiveBatchBody(invoiceNumber, items, note, supplierName, receivedAt);
  auto job = sendReceiveBatch(bodyJson(body), idempotencyKey);
  co_return co_await std::move(job);
}

// Takes finished bytes, which lets a caller send an identical body again under the same key. The
// key belongs to the caller: keyedPost and its kept keys are not involved, and a 410 is not tried
// again.
QCoro::Task<QString> IngredientApiService::sendReceiveBatch(QByteArray body, QString idempotencyKey) {
  auto job = call("POST", path(), false, std::move(body), kReceiveFailed, keyHeader(idempotencyKey));
  const QVariantMap answer = co_await std::move(job);
  co_return read::text(answer.value("receipt_id"));
}

QCoro::Task<> IngredientApiService::movement(QString ingredientId, QString note, double quantityBase,
                                             QString idempotencyKey) {
  const IngredientBody body = movementBody(ingredientId, note, quantityBase);
  // Without a key from the caller, keyedPost picks one and keeps it for a repeat. With one, the
  // write is sent once under exactly that key.
  if (idempotencyKey.isEmpty()) {
    auto job = keyedPost(body, kMovementFailed);
    co_await std::move(job);
    co_return;
  }
  auto job = call("POST", path(), false, bodyJson(body), kMovementFailed, keyHeader(idempotencyKey));
  co_await std::move(job);
}

// The unit id is sent as given, without passing through sentUnitId.
QCoro::Task<> IngredientApiService::addIngredientUnit(QString ingredientId, QString unitId, double conversion) {
  const IngredientBody body{{"action", QStringLiteral("add_ingredient_unit")},
                            {"ingredient_id", ingredientId},
                            {"unit_id", unitId},
                            {"conversion_to_base", conversion}};
  auto job = call("POST", path(), false, bodyJson(body), kAddUnitFailed);
  co_await std::move(job);
}

}  // namespace qv::ingredients
