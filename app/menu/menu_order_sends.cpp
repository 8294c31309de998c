/*
 * Sends product orders one at a time and judges the answers. queue puts an order in the single
 * waiting slot and starts run unless it is already going; run empties the slot, sends, and loops
 * until no newer order was put there during its waits. The flag and the slot have no lock, so
 * these calls must stay on one thread.
 */
#include "menu/menu_order_sends.h"

#include <QJsonDocument>

#include "menu/menu_log.h"
#include "net/api_answer.h"
#include "net/store_request.h"
#include "session/storage_service.h"

namespace qv::menu {

QString menuReplyError(const QJsonObject& o) {
  const QString m = api::answerErrorMessage(o);
  const QJsonValue e = o.value(QStringLiteral("error"));
  // With no message text found, an error of {"code":7} is returned as that compact JSON.
  if (m.isEmpty() && e.isObject()) return QString::fromUtf8(QJsonDocument(e.toObject()).toJson(QJsonDocument::Compact));
  return m;
}

MenuOrderSends::Verdict MenuOrderSends::verdict(const ApiResponse& r) {
  Verdict v;
  v.message = QStringLiteral("Status %1").arg(r.statusCode);
  const QJsonDocument doc = QJsonDocument::fromJson(r.rawBody);
  if (!doc.isObject()) return v;
  const QJsonObject o = doc.object();
  if (api::answerErrorIfAny(o)) v.message = menuReplyError(o);
  // Comparing with a JSON true refuses a success of 1 or "true".
  v.accepted = r.statusCode == 200 && o.value(QStringLiteral("success")) == QJsonValue(true);
  return v;
}

QCoro::Task<> MenuOrderSends::queue(QString brand, QVariantList items, std::optional<QString> success, Say say) {
  // With A being sent and B waiting, a new C replaces B, and B's success message is never said.
  waiting_ = Send{std::move(brand), std::move(items), std::move(success), std::move(say)};
  if (running_) co_return;
  auto sending = run();
  co_await std::move(sending);
}

QCoro::Task<> MenuOrderSends::run() {
  auto self = shared_from_this();
  running_ = true;
  while (waiting_) {
    const Send next = *waiting_;
    // The slot is emptied before the first wait; emptied after the send, it would throw away an
    // order queued meanwhile.
    waiting_.reset();
    try {
      auto tokenJob = StorageService::getToken();
      const std::optional<QString> token = co_await std::move(tokenJob);
      const QVariantMap body{{"action", "reorder"}, {"brand_id", next.brand}, {"items", next.items}};
      auto job = net::send({.method = QByteArrayLiteral("POST"),
                            .url = ApiService::products(),
                            .store = next.brand,
                            .token = token,
                            .body = QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact),
                            .timeoutMs = kTimeoutMs});
      const ApiResponse r = co_await std::move(job);
      const Verdict v = verdict(r);
      if (!v.accepted) {
        qCWarning(lcMenu).noquote() << "Error syncing products sort_order: HTTP " << r.statusCode << " - " << v.message;
        next.say(ui::catalogue::Toast::Error,
                 kRefused + QString::number(r.statusCode) + QStringLiteral("): ") + v.message);
      } else if (next.success) {
        next.say(ui::catalogue::Toast::Success, *next.success);
      }
    } catch (const std::exception& e) {
      // Caught inside the loop, so a failed send still lets a waiting order go out and running_ be
      // cleared.
      qCWarning(lcMenu).noquote() << "Error syncing products sort_order to backend: " << e.what();
      next.say(ui::catalogue::Toast::Warning, kOffline);
    }
  }
  running_ = false;
}

}  // namespace qv::menu
