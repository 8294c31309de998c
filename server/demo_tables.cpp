/*
 * Adds five fixed tables, in two zones, to the demo brand. A table is recognised by its label
 * within the brand, so a repeat run inserts only labels that are not there.
 */
#include "demo_tables.h"

#include <QUuid>

#include "auth.h"
#include "store.h"

namespace qvs {

int seedDemoTables(Store& store) {
  const QString brand = QString::fromLatin1(seed::kDemoBrandId);
  struct Extra {
    const char* label;
    const char* zone;
    int capacity;
  };
  static const Extra kExtra[] = {
      {"VIP1", "ห้องแอร์", 8}, {"VIP2", "ห้องแอร์", 8}, {"B1", "ระเบียง", 2}, {"B2", "ระเบียง", 2}, {"B3", "ระเบียง", 2}};
  int added = 0;
  // New tables go after the existing ones: a highest sort_order of 9 gives 10, and a brand without
  // tables starts at 0. Skipped labels use up no number.
  qint64 order =
      store.db()
          .one(QStringLiteral("SELECT COALESCE(MAX(sort_order) + 1, 0) AS n FROM tables WHERE brand_id = ?"), {brand})
          .value("n")
          .toLongLong();
  for (const Extra& e : kExtra) {
    const QString label = QString::fromUtf8(e.label);
    // A table found under the label keeps its zone, capacity and token, even where they differ
    // from the list.
    if (!store.db()
             .one(QStringLiteral("SELECT id FROM tables WHERE brand_id = ? AND label = ?"), {brand, label})
             .isEmpty())
      continue;
    store.db().run(QStringLiteral("INSERT INTO tables(id, brand_id, label, zone, capacity, status, access_token, "
                                  "is_active, sort_order, created_at) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                   {QUuid::createUuid().toString(QUuid::WithoutBraces), brand, label, QString::fromUtf8(e.zone),
                    e.capacity, QStringLiteral("available"), auth::randomToken(18), 1, order++, nowIso()});
    ++added;
  }
  return added;
}

}  // namespace qvs
