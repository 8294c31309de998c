// Ending a session from the profile and account screens: the sign-out with
// each clean-up step on its own, and the forced re-login, which first gives
// unsent payments to the sync worker and keeps the local database aside when
// the user asks for it.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

struct SignOutOutcome {
  // The stored access token is gone (false: the secure store kept it).
  bool tokensRemoved = true;
};

class AccountSession {
 public:
  AccountSession() = delete;

  // Runs the sync worker once (its failure is only logged), then counts the
  // rows of the local queue that are not sent yet.
  static QCoro::Task<int> syncThenCountUnsent();
  // A copy of the local database beside it ("...db.kept-<time>"), made before
  // a deletion; the copy's path.
  static QCoro::Task<QString> keepLocalDatabaseAside();
  // The forced re-login's clean-up: the local database deleted (a copy kept
  // first when keepCopy), the session cleared, auto-print and auto-sync
  // stopped. Failures of the first two reach the caller.
  static QCoro::Task<> endForReLogin(bool keepCopy);
  // The profile screen's sign-out; never throws.
  static QCoro::Task<SignOutOutcome> signOut();

  static constexpr int kTokenReadMs = 2000;
  static constexpr int kLogoutCallMs = 4000;
};

}  // namespace qv
