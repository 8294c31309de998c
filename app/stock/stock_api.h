// The product stock requests of the maker API: the two submits (goods-in and
// adjustments, Bearer token, the store in the body, an "Idempotency-Key") and
// the three reads ("x-pos-token" and "x-brand-id"). Each carries a time
// limit; a submit that got no answer is safe to send again with its key.
// The store and token they go with are read once through signIn.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv::stock {

class StockApi {
 public:
  StockApi() = delete;
  static constexpr int kTimeoutMs = 60000;

  static QString receivePath();  // base + "/stock/receive"
  static QString adjustPath();   // base + "/stock/adjust"

  struct SubmitOutcome {
    enum class Kind {
      Booked,    // 200 with success true
      Refused,   // an answer that says it was not booked: a new batch may be built
      NoAnswer,  // no answer, or one that cannot tell: the same batch goes again
    };
    Kind kind = Kind::NoAnswer;
    QString message;  // the answer's error or the transport's text
  };
  static QCoro::Task<SubmitOutcome> submit(QString url, QString token, QByteArray body, QString idempotencyKey);

  // A read; throws std::runtime_error with the failure's text.
  struct ReadAnswer {
    int status = 0;
    bool json = false;
    QVariantMap body;
  };
  static QCoro::Task<ReadAnswer> read(QString path, QString brandId, QString token);

  // The signed-in store, trimmed, and its token, as the device keeps them;
  // each is empty when there is none.
  struct SignIn {
    QString brand;
    QString token;
  };
  static QCoro::Task<SignIn> signIn();
};

}  // namespace qv::stock
