// A table's NFC tag: what it holds (the table's order link, else a
// quorvane://table link) and the writer behind the "pos_quorvane/nfc_writer"
// channel that asks whether it can write, writes and cancels. No handler
// on the channel means no writer on this machine.
#pragma once

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace qv::tables {

struct TableNfcWriter {
  static inline const QString kNfcChannel = QStringLiteral("pos_quorvane/nfc_writer");

  // The table's own store (its "brand_id", "brandId" or "brand"."id", else
  // the screen's) with its id and token give the order link under webBase.
  static QString buildTableNfcPayload(const QVariantMap& table, const QString& screenBrandId, const QString& webBase);

  // True only when a writer answers true: no handler, an error or no answer
  // is false.
  static QCoro::Task<bool> isNfcAvailable();

  struct Written {
    enum class Outcome { Written, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    // The writer's reason of a failure; may be blank.
    QString failure;
  };
  static QCoro::Task<Written> writeNfcTag(QString payload);
  // A failure to cancel is logged.
  static QCoro::Task<> cancelNfcWrite();
};

}  // namespace qv::tables
