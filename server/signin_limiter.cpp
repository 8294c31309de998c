#include "signin_limiter.h"

#include <QtGlobal>

namespace qvs {

namespace {

// Tallies kept before idle ones are swept out (at most once a window).
constexpr qsizetype kSweepAbove = 1024;
// Addresses remembered per account.
constexpr qsizetype kKnownAddresses = 8;

// Seconds until the tally may try once more under `allowance`; 0 when it
// may now.
int waitSecs(AttemptTally& t, int allowance, qint64 windowMs, qint64 nowMs) {
  while (!t.times.isEmpty() && t.times.first() <= nowMs - windowMs) t.times.removeFirst();
  const qsizetype used = t.times.size() + t.pending;
  if (used < allowance) return 0;
  // Attempts still being checked: their outcome decides, ask again soon.
  if (t.times.size() < allowance) return 1;
  // The attempt whose expiry brings the count under the allowance.
  const qint64 freeAt = t.times.at(t.times.size() - allowance) + windowMs;
  return int(qMax<qint64>(1, (freeAt - nowMs + 999) / 1000));
}

void forget(QHash<QString, AttemptTally>& tallies, qint64 windowMs, qint64 nowMs) {
  for (auto it = tallies.begin(); it != tallies.end();) {
    if (it->pending == 0 && (it->times.isEmpty() || it->times.last() <= nowMs - windowMs))
      it = tallies.erase(it);
    else
      ++it;
  }
}

}  // namespace

bool SignInLimiter::known(const QString& address, const QString& account) const {
  const auto it = knownFrom_.constFind(account);
  return it != knownFrom_.constEnd() && it->contains(address);
}

int SignInLimiter::admit(const QString& address, const QString& account, qint64 nowMs) {
  // A refused attempt leaves no tally behind.
  int wait = 0;
  const auto a = byAddress_.find(address);
  if (a != byAddress_.end()) wait = waitSecs(*a, perAddress_, windowMs_, nowMs);
  const auto u = byAccount_.find(account);
  if (u != byAccount_.end() && !known(address, account)) wait = qMax(wait, waitSecs(*u, perAccount_, windowMs_, nowMs));
  if (wait > 0) return wait;
  ++byAddress_[address].pending;
  ++byAccount_[account].pending;
  return 0;
}

void SignInLimiter::finish(const QString& address, const QString& account, bool ok, qint64 nowMs) {
  AttemptTally& a = byAddress_[address];
  AttemptTally& u = byAccount_[account];
  a.pending = qMax(0, a.pending - 1);
  u.pending = qMax(0, u.pending - 1);
  if (ok) {
    u.times.clear();
    QStringList& from = knownFrom_[account];
    from.removeAll(address);
    from.prepend(address);
    while (from.size() > kKnownAddresses) from.removeLast();
  } else {
    a.times.append(nowMs);
    u.times.append(nowMs);
  }
  if ((byAddress_.size() > kSweepAbove || byAccount_.size() > kSweepAbove) && nowMs - lastSweepMs_ >= windowMs_) {
    lastSweepMs_ = nowMs;
    forget(byAddress_, windowMs_, nowMs);
    forget(byAccount_, windowMs_, nowMs);
  }
}

int AddressLimiter::wait(const QString& address, qint64 nowMs) {
  const auto a = byAddress_.find(address);
  return a == byAddress_.end() ? 0 : waitSecs(*a, perAddress_, windowMs_, nowMs);
}

void AddressLimiter::record(const QString& address, qint64 nowMs) {
  byAddress_[address].times.append(nowMs);
  if (byAddress_.size() > kSweepAbove && nowMs - lastSweepMs_ >= windowMs_) {
    lastSweepMs_ = nowMs;
    forget(byAddress_, windowMs_, nowMs);
  }
}

}  // namespace qvs
