#include "menu/save_keys.h"

#include <QJsonDocument>
#include <QUuid>

#include "core/value_reader.h"

namespace qv::menu {

SaveKeys::SaveKeys(QString recordId) : recordId_(std::move(recordId)) {}

QByteArray SaveKeys::jsonOf(const QVariantMap& body) {
  return QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact);
}

SaveKeys::Outcome SaveKeys::outcomeOf(int status, bool accepted) {
  if (accepted) return Outcome::Saved;
  if (status >= 200 && status < 500) return Outcome::Refused;
  return Outcome::Unknown;
}

void SaveKeys::settled(const Answer& answer) {
  if (answer.outcome == Outcome::Unknown) return;
  pending_.reset();
  if (answer.outcome == Outcome::Saved && recordId_.isEmpty()) recordId_ = read::text(answer.record.value("id"));
}

QCoro::Task<SaveKeys::Answer> SaveKeys::save(QVariantMap body, Send send) {
  auto keep = shared_from_this();
  if (!recordId_.isEmpty()) body.insert(QStringLiteral("id"), recordId_);
  if (pending_ && pending_->json != jsonOf(body)) {
    if (pending_->create && recordId_.isEmpty()) {
      // The create may have been made: it goes again as it was first sent,
      // so its answer names the record the new body then updates.
      const Pending first = *pending_;
      auto settle = send(first.body, first.key);
      const Answer earlier = co_await std::move(settle);
      if (earlier.outcome == Outcome::Unknown) co_return earlier;
      settled(earlier);
      if (!recordId_.isEmpty()) body.insert(QStringLiteral("id"), recordId_);
    } else {
      // An update of a known record: the new body simply overwrites it.
      pending_.reset();
    }
  }
  if (!pending_) {
    const bool create = read::text(body.value("id")).isEmpty();
    pending_ = Pending{QUuid::createUuid().toString(QUuid::WithoutBraces), body, jsonOf(body), create};
  }
  const Pending now = *pending_;
  auto job = send(now.body, now.key);
  const Answer answer = co_await std::move(job);
  settled(answer);
  co_return answer;
}

}  // namespace qv::menu
