/*
 * Holds the state behind a table's QR dialog: its tickets, the one being shown, the number to
 * generate and the links to print. Tokens pass through uniqueTokens before they enter
 * activeTokens, and mainToken is either one of them or empty when there are none. To get more
 * tickets, generateBody supplies the request, requestTableTokens sends it, and applyGenerateAnswer
 * merges the answer into the state or returns the message to show.
 */
#include "tables/table_qr_modal_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "core/value_reader.h"
#include "net/api_answer.h"
#include "net/api_service.h"
#include "net/store_request.h"
#include "tables/table_order_rules.h"
#include "tables/tables_log.h"

namespace qv::tables {

namespace {
// One minute, in milliseconds.
constexpr int kGenerateTimeoutMs = 60000;
}  // namespace

TableQrModalState::TableQrModalState(TableQrInputs inputs) : inputs_(std::move(inputs)) {
  inputs_.tableId = inputs_.tableId.trimmed();
  inputs_.brandId = inputs_.brandId.trimmed();
  activeTokens = uniqueTokens(inputs_.tokens);
  // value(0) gives an empty string on an empty list, where first() would not be allowed.
  mainToken = activeTokens.value(0);
  // Without a ticket in the rotating mode the generate button is the way on.
  showMultiView = !isStaticQr() && activeTokens.isEmpty();
}

// Keeps the first of each token in order and drops blanks and the word null in any letter case.
// "A1", " A1 ", "NULL", "B2" gives A1, B2. Tokens themselves are compared with case, so a1 and A1
// are two tickets.
QStringList TableQrModalState::uniqueTokens(const QVariantList& tokens) {
  QStringList out;
  for (const QVariant& v : tokens) {
    const QString t = read::absent(v) ? QString() : read::text(v).trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0 || out.contains(t)) continue;
    out << t;
  }
  return out;
}

QStringList TableQrModalState::uniqueTokens(const QStringList& tokens) {
  QVariantList list;
  for (const QString& t : tokens) list << t;
  return uniqueTokens(list);
}

QString TableQrModalState::previewToken() const {
  if (!mainToken.isEmpty()) return mainToken;
  return activeTokens.value(0);
}

// No token means the previewed one, while an empty string is taken as given. printList relies on
// that for its static link.
QString TableQrModalState::orderUrl(const std::optional<QString>& token) const {
  return tableOrderUrl(shopWebBase(), inputs_.brandId, inputs_.tableId, inputs_.qrMode,
                       token ? *token : previewToken());
}

void TableQrModalState::updateCount(int n) {
  ticketCount = std::clamp(n, kMinCount, kMaxCount);
  countText = QString::number(ticketCount);
}

// countText keeps exactly what was typed, so the field is not rewritten mid-edit. Text that is not
// a number leaves ticketCount as it was; a number is clamped as 64 bits before it is narrowed to
// int.
void TableQrModalState::countTyped(const QString& text) {
  countText = text;
  bool ok = false;
  const qlonglong n = text.trimmed().toLongLong(&ok);
  if (!ok) return;
  ticketCount = int(std::clamp<qlonglong>(n, kMinCount, kMaxCount));
}

void TableQrModalState::pickTicket(const QString& token) {
  if (!activeTokens.contains(token)) return;
  mainToken = token;
  showMultiView = false;
}

void TableQrModalState::removeTicket(const QString& token) {
  // The last ticket cannot be removed. With A, B, C and A shown, removing A shows B.
  if (activeTokens.size() < 2 || !activeTokens.removeOne(token)) return;
  if (mainToken == token) mainToken = activeTokens.value(0);
}

void TableQrModalState::resetToOne() {
  if (activeTokens.size() <= 1) return;
  // Keeps the first ticket, even when another one is being shown.
  activeTokens = {activeTokens.first()};
  mainToken = activeTokens.first();
}

QVariantMap TableQrModalState::generateBody() const {
  return {{"action", QStringLiteral("generate_tokens")},
          {"id", inputs_.tableId},
          {"label", inputs_.tableLabel},
          {"count", ticketCount}};
}

// Returns nothing on success. Success needs status 200 and a JSON true, so the text "true" does
// not count, and the state changes only on that path.
std::optional<QString> TableQrModalState::applyGenerateAnswer(int status, const QByteArray& body) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return kGenerateFailedFallback;
  const QJsonObject o = doc.object();
  if (status == 200 && o.value(QStringLiteral("success")) == QJsonValue(true)) {
    const QStringList fresh = uniqueTokens(o.value(QStringLiteral("tokens")).toArray().toVariantList());
    if (fresh.isEmpty()) return kNoTokensReturned;
    // Existing tickets stay in front: A plus fresh B, A gives A, B, with A shown.
    activeTokens = uniqueTokens(activeTokens + fresh);
    mainToken = activeTokens.value(0);
    return std::nullopt;
  }
  // The local server answers {error: {code, message}}; other backends a text.
  const QString text = api::answerErrorMessage(o);
  return text.trimmed().isEmpty() ? kGenerateFailedFallback : text;
}

QString TableQrModalState::generateFailureToast(const QString& failure) {
  QString text = failure;
  text.remove(QStringLiteral("Exception: "));
  return kGenerateFailed + text;
}

// links and printed run in parallel, so entry i of each belongs to the same slip.
TableQrModalState::PrintList TableQrModalState::printList(const QStringList& tokens) const {
  PrintList out;
  // The static link carries no token: one slip says it all.
  if (isStaticQr()) {
    out.links << orderUrl(QString());
    out.printed << QString();
    return out;
  }
  for (const QString& t : uniqueTokens(tokens)) {
    out.links << orderUrl(t);
    out.printed << (isStaticQr() ? QString() : t);
  }
  return out;
}

// A standard exception ends up in transportError instead of reaching the caller. Answers other
// than 200 keep their status and body, from which applyGenerateAnswer takes the message.
QCoro::Task<GenerateAnswer> requestTableTokens(QString bearerToken, QString brandId, QVariantMap body) {
  GenerateAnswer answer;
  try {
    auto sending = net::send({.method = "POST",
                              .url = ApiService::baseUrl() + QStringLiteral("/tables"),
                              .store = brandId,
                              .token = bearerToken,
                              .body = QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact),
                              .timeoutMs = kGenerateTimeoutMs});
    const ApiResponse r = co_await std::move(sending);
    answer.status = r.statusCode;
    answer.body = r.rawBody;
    if (r.statusCode != 200) qCWarning(lcTables).noquote() << "[TABLE_QR] generate_tokens answered" << r.statusCode;
  } catch (const std::exception& e) {
    qCWarning(lcTables).noquote() << "[TABLE_QR] generate_tokens got no answer:" << e.what();
    answer.transportError = QString::fromUtf8(e.what());
  }
  co_return answer;
}

}  // namespace qv::tables
