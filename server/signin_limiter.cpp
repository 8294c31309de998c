#include "signin_limiter.h"

#include <QtGlobal>

namespace qvs {

namespace {
// Tallies kept before idle ones are swept out (at most once a window).
constexpr qsizetype kSweepAbove = 1024;
}  // namespace

int SignInLimiter::waitSecs(Tally& t, qint64 nowMs) const {
  while (!t.failures.isEmpty() && t.failures.first() <= nowMs - windowMs_) t.failures.removeFirst();
  const qsizetype used = t.failures.size() + t.pending;
  if (used < max_) return 0;
  // Attempts still being checked: their outcome decides, ask again soon.
  if (t.failures.size() < max_) return 1;
  // The failure whose expiry brings the count under the allowance.
  const qint64 freeAt = t.failures.at(t.failures.size() - max_) + windowMs_;
  return int(qMax<qint64>(1, (freeAt - nowMs + 999) / 1000));
}

int SignInLimiter::admit(const QString& address, const QString& account, qint64 nowMs) {
  // A refused attempt leaves no tally behind.
  int wait = 0;
  const auto a = byAddress_.find(address);
  if (a != byAddress_.end()) wait = waitSecs(*a, nowMs);
  const auto u = byAccount_.find(account);
  if (u != byAccount_.end()) wait = qMax(wait, waitSecs(*u, nowMs));
  if (wait > 0) return wait;
  ++byAddress_[address].pending;
  ++byAccount_[account].pending;
  return 0;
}

void SignInLimiter::finish(const QString& address, const QString& account, bool ok, qint64 nowMs) {
  Tally& a = byAddress_[address];
  Tally& u = byAccount_[account];
  a.pending = qMax(0, a.pending - 1);
  u.pending = qMax(0, u.pending - 1);
  if (ok) {
    u.failures.clear();
  } else {
    a.failures.append(nowMs);
    u.failures.append(nowMs);
  }
  if ((byAddress_.size() > kSweepAbove || byAccount_.size() > kSweepAbove) && nowMs - lastSweepMs_ >= windowMs_) {
    lastSweepMs_ = nowMs;
    forget(byAddress_, nowMs);
    forget(byAccount_, nowMs);
  }
}

void SignInLimiter::forget(QHash<QString, Tally>& tallies, qint64 nowMs) const {
  for (auto it = tallies.begin(); it != tallies.end();) {
    if (it->pending == 0 && (it->failures.isEmpty() || it->failures.last() <= nowMs - windowMs_))
      it = tallies.erase(it);
    else
      ++it;
  }
}

}  // namespace qvs
