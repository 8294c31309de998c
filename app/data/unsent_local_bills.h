// What the local database holds that never reached the backend, counted
// before the database is deleted (leaving a shop, a forced re-login): queue
// entries not sent yet, table bills saved here and never handed over or
// added to here since, held walk-in bills and open walk-in bills. Every
// store of this device counts, since the whole file goes.
#pragma once

#include <qcoro/qcorotask.h>

#include "data/sqlite_database.h"

namespace qv {

struct UnsentLocalBills {
  // Sync-queue entries that are not done (payments, table saves, cancels).
  int queued = 0;
  // Pending table bills with a live line that the backend never got: bills
  // never handed over, and bills it holds with lines added here since.
  int tableBills = 0;
  // Held walk-in bills with a live line.
  int heldBills = 0;
  // Open walk-in bills with a live line.
  int walkInBills = 0;

  int total() const { return queued + tableBills + heldBills + walkInBills; }

  // Counted in the application's database; throws when it cannot be read.
  static QCoro::Task<UnsentLocalBills> count();
  static UnsentLocalBills count(db::Connection& c);
};

}  // namespace qv
