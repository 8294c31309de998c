// Sign-in and sign-up attempts, and missed table passcodes, counted over a
// sliding window.
//
// Failed sign-ins count per client address and per account. An address
// that has used up its allowance waits whatever account it names. An
// account has an allowance of its own, larger, against all addresses
// together; once it is used up only addresses the account has signed in
// from before go on, so whoever knows an e-mail cannot keep its owner out
// (nor can failures from one address alone lock the account). Attempts
// still being checked count too, so a burst cannot slip past an allowance.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace qvs {

// The attempts of one key within the window: their times, oldest first,
// and those not yet decided.
struct AttemptTally {
  QList<qint64> times;
  int pending = 0;
};

class SignInLimiter {
 public:
  SignInLimiter(int perAddress, int perAccount, qint64 windowMs)
      : perAddress_(perAddress), perAccount_(perAccount), windowMs_(windowMs) {}

  // 0 when the attempt may go on (it is then pending until finish()), else
  // the seconds to wait before trying again.
  int admit(const QString& address, const QString& account, qint64 nowMs);
  // The outcome of an admitted attempt. A success clears the account's
  // failures and makes the address one the account is known from; the
  // address keeps its count.
  void finish(const QString& address, const QString& account, bool ok, qint64 nowMs);

 private:
  bool known(const QString& address, const QString& account) const;

  int perAddress_, perAccount_;
  qint64 windowMs_;
  QHash<QString, AttemptTally> byAddress_, byAccount_;
  QHash<QString, QStringList> knownFrom_;  // by account: addresses it signed in from, newest first
  qint64 lastSweepMs_ = 0;
};

// Events counted per client address over the window: sign-ups (every one
// admitted counts, since each makes a password hash and an account) and
// table passcodes that open no table (so a passcode of four characters
// cannot be found by trying them all).
class AddressLimiter {
 public:
  AddressLimiter(int perAddress, qint64 windowMs) : perAddress_(perAddress), windowMs_(windowMs) {}

  // 0 when the address may go on, else the seconds to wait.
  int wait(const QString& address, qint64 nowMs);
  void record(const QString& address, qint64 nowMs);

 private:
  int perAddress_;
  qint64 windowMs_;
  QHash<QString, AttemptTally> byAddress_;
  qint64 lastSweepMs_ = 0;
};

}  // namespace qvs
