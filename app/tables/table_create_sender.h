// The table saves' sends to POST "/tables" and the creates whose answer
// never came. One table goes as its record (a create under the opening's
// Idempotency-Key), a batch as {"tables": [...]} with a one-by-one fallback;
// a passcode another table took meanwhile is drawn again once.
//
// A create whose answer was lost is held by what was typed: the passcodes
// each opening of the form draws are left out and held beside the key. The
// form closes on save, so a retry is a new opening; the same tables typed
// again then go with the first passcodes under the first key, and the server
// books them once.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

#include "core/unanswered_keys.h"
#include "tables/table_requests.h"

namespace qv::tables {

class TableCreateSender {
 public:
  using Draw = std::function<QString()>;

  // What identifies a create of `tables`: their records without the drawn
  // passcodes and the form's display order.
  static QVariantMap typedOf(const QList<QVariantMap>& tables);
  // One table and a batch of one type the same, but their bodies differ: a
  // kept key goes again only with the body it first went with.
  enum class SentAs { None, One, Batch };
  // A create of `typed` about to go: its kept key (else the opening's, kept
  // now) and the passcodes its unanswered send carried put in place. Says
  // how that unanswered send went (None when there was none).
  SentAs resendUnanswered(const QVariantMap& typed, QString& key, QList<QVariantMap>& tables);
  // A create of `typed` answered (forgotten) or not (kept with what went).
  void noteAnswer(const QVariantMap& typed, bool answered, const QList<QVariantMap>& tables, SentAs as);

  struct Saved {
    ApiResponse answer;  // empty when none came
    QVariantMap table;   // as it last went
    bool ok = false;     // taken: 200 or 201 with {"success": true}
  };
  // One table (a create when it has no id; under `key` when one is given).
  static QCoro::Task<Saved> sendTable(TablesSend send, QVariantMap table, QString key, Draw draw);

  struct BatchSent {
    int status = 0;
    bool answered = false;  // a JSON object came back
    bool taken = false;
    QString refusal;  // the answer's error code
  };
  static QCoro::Task<BatchSent> sendBatch(TablesSend send, QList<QVariantMap> entries, QString key);
  // The fallback of a refused batch: each entry alone; how many were taken.
  static QCoro::Task<int> sendEach(TablesSend send, QList<QVariantMap> entries, Draw draw);

 private:
  UnansweredKeys unanswered_;
};

}  // namespace qv::tables
