// The Idempotency-Keys of creates whose answer never came, by body. An
// editor that closes on save leaves nothing to send again but a new opening:
// the same body typed again then goes under the first key, so the server
// books it once and answers with what it made.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace qv {

class UnansweredKeys {
 public:
  // The kept key of this body, else a new one (or `fresh`, when given) kept
  // until it is answered.
  QString keyFor(const QVariantMap& body, const QString& fresh = {});
  // What went beside the body under its key (values drawn for that send,
  // left out of the body so that a retyped body matches), kept with the key;
  // none when the body has no kept key or nothing was held.
  QVariant held(const QVariantMap& body) const;
  void hold(const QVariantMap& body, const QVariant& value);
  // The server answered this body (taken or refused): its key is done.
  void answered(const QVariantMap& body);
  // Whether an answer can have been lost: no HTTP answer or a server error,
  // which may have come after the write.
  static bool mayHaveBeenTaken(int status) { return status <= 0 || status >= 500; }

 private:
  static QByteArray jsonOf(const QVariantMap& body);
  struct Kept {
    QString key;
    QVariant held;
  };
  QHash<QByteArray, Kept> keys_;
  QList<QByteArray> order_;  // oldest first, so the kept keys stay few
};

}  // namespace qv
