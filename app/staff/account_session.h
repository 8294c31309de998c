// Ending a session from the profile and account screens: the sign-out and
// the forced re-login both end through the session's one end
// (account/session_lifecycle); the forced re-login first gives unsent
// payments to the sync worker, counts every bill that would go with the
// local database, and keeps a copy of it when the user asks for one.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "account/session_lifecycle.h"
#include "data/unsent_local_bills.h"

namespace qv {

class AccountSession {
 public:
  AccountSession() = delete;

  // Runs the sync worker once (its failure is only logged), then counts
  // what is still only on this device: queue entries not sent, table bills
  // never handed over, held and open walk-in bills. Throws when the local
  // database cannot be read.
  static QCoro::Task<UnsentLocalBills> syncThenCountUnsent();
  // A copy of the local database beside it ("...db.kept-<time>"), made before
  // a deletion; the copy's path.
  static QCoro::Task<QString> keepLocalDatabaseAside();
  // The forced re-login's clean-up: auto-sync and auto-print stopped first,
  // the local database deleted (a copy kept first when keepCopy), then the
  // session's end. A failed copy or deletion reaches the caller before the
  // session is touched; the end itself never raises and says what failed.
  static QCoro::Task<SessionEndReport> endForReLogin(bool keepCopy);

  // The profile screen's bound on telling the server of a sign-out.
  static constexpr qint64 kLogoutCallMs = 4000;
};

}  // namespace qv
