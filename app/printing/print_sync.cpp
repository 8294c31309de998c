/*
 * Builds both waits on one signal; a completion already done returns without suspending, since its
 * signal will not come again.
 */
#include "printing/print_sync.h"

#include <qcoro/qcorosignal.h>

#include "core/clock.h"

namespace qv {

void Completion::complete() {
  if (done_) return;
  // Set before the signal, so slots that run during it see isDone() as true and a nested call
  // returns.
  done_ = true;
  emit completed();
}

QCoro::Task<> waitFor(std::shared_ptr<Completion> completion) {
  if (!completion || completion->isDone()) co_return;
  co_await qCoro(completion.get(), &Completion::completed);
}

QCoro::Task<bool> waitFor(std::shared_ptr<Completion> completion, qint64 timeoutMs) {
  if (completion->isDone()) co_return true;
  // A second completion that either side completes; the owner's state tells
  // which one came first.
  auto race = std::make_shared<Completion>();
  bool timedOut = false;
  QObject::connect(completion.get(), &Completion::completed, race.get(), [r = race.get()] { r->complete(); });
  singleShot(timeoutMs, race.get(), [r = race.get(), &timedOut] {
    // Without this check a timer firing after the completion could still mark the wait as timed
    // out.
    if (r->isDone()) return;
    timedOut = true;
    r->complete();
  });
  auto waiting = waitFor(race);
  co_await waiting;
  co_return !timedOut && completion->isDone();
}

}  // namespace qv
