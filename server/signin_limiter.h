// Failed sign-ins counted per client address and per account over a sliding
// window. Once either has had its allowance of failures, further attempts
// are refused until the oldest failure leaves the window; attempts still
// being checked count too, so a burst cannot slip past the allowance.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace qvs {

class SignInLimiter {
 public:
  SignInLimiter(int maxFailures, qint64 windowMs) : max_(maxFailures), windowMs_(windowMs) {}

  // 0 when the attempt may go on (it is then pending until finish()), else
  // the seconds to wait before trying again.
  int admit(const QString& address, const QString& account, qint64 nowMs);
  // The outcome of an admitted attempt. A success clears the account's
  // failures; the address keeps its count.
  void finish(const QString& address, const QString& account, bool ok, qint64 nowMs);

 private:
  struct Tally {
    QList<qint64> failures;  // times, oldest first
    int pending = 0;
  };
  // Seconds until the tally may try once more; 0 when it may now.
  int waitSecs(Tally& t, qint64 nowMs) const;
  void forget(QHash<QString, Tally>& tallies, qint64 nowMs) const;

  int max_;
  qint64 windowMs_;
  QHash<QString, Tally> byAddress_, byAccount_;
  qint64 lastSweepMs_ = 0;
};

}  // namespace qvs
