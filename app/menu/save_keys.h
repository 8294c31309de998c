// The Idempotency-Keys of one editor opening's saves. A key belongs to the
// body it was first sent with: the same body goes again under the same key,
// so a save whose answer was lost is booked once, and another body never
// goes under it (the server would answer the first body's result, or
// refuse). A create whose answer never came is settled before a changed body
// goes out: its own body is sent again under its key, and the changed body
// then updates the record that made, instead of making a second one.
//
//   auto keys = std::make_shared<SaveKeys>();      // one per opening
//   SaveKeys::Answer a = co_await keys->save(body, send);
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::menu {

// Owned through a shared pointer: a save keeps its keys alive across its
// waits.
class SaveKeys : public std::enable_shared_from_this<SaveKeys> {
 public:
  enum class Outcome {
    Saved,    // the server took it; record is what it answered
    Refused,  // the server answered and took nothing
    Unknown,  // no usable answer: it may or may not have been taken
  };
  struct Answer {
    Outcome outcome = Outcome::Unknown;
    QVariantMap record;
  };
  // Sends one body under one key.
  using Send = std::function<QCoro::Task<Answer>(QVariantMap body, QString key)>;

  // recordId: the record an opening edits; none for a new one.
  explicit SaveKeys(QString recordId = {});

  // Sends body as a create while no record is known, else as an update of
  // it ("id" set to the record's id).
  QCoro::Task<Answer> save(QVariantMap body, Send send);

  // The record the saves of this opening write; empty before a create was
  // answered.
  QString recordId() const { return recordId_; }
  // The key the last body went under while its outcome is unknown.
  QString pendingKey() const { return pending_ ? pending_->key : QString(); }

  // What an HTTP answer means: accepted is the endpoint's own success rule.
  // Any other answer below 500 took nothing; a server error may have come
  // after the write.
  static Outcome outcomeOf(int status, bool accepted);

 private:
  struct Pending {
    QString key;
    QVariantMap body;
    QByteArray json;
    bool create = false;
  };
  static QByteArray jsonOf(const QVariantMap& body);
  void settled(const Answer& answer);

  QString recordId_;
  std::optional<Pending> pending_;
};

}  // namespace qv::menu
