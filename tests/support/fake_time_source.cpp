/*
 * Runs delayed callbacks on a clock that is moved by hand. Scheduled callbacks wait with their due
 * time until advance runs them in order of time, setting the clock to each one's due time and
 * letting Qt's events run in between.
 */
#include "support/fake_time_source.h"

#include <QCoreApplication>

namespace qvtest {

namespace {
quint64 g_nextId = 1;
}  // namespace

quint64 FakeTimeSource::schedule(qint64 delayMs, QObject* context, std::function<void()> fn) {
  const quint64 id = g_nextId++;
  entries_.emplace(id, Entry{now_ + qMax<qint64>(0, delayMs), id, context, context != nullptr, std::move(fn)});
  return id;
}

void FakeTimeSource::cancel(quint64 id) { entries_.erase(id); }

qint64 FakeTimeSource::nextDueIn() const {
  qint64 best = -1;
  for (const auto& [id, e] : entries_)
    if (best < 0 || e.due - now_ < best) best = e.due - now_;
  return best;
}

void FakeTimeSource::advance(qint64 ms) {
  const qint64 target = now_ + ms;
  QCoreApplication::processEvents();
  for (;;) {
    // The earliest due entry; ties go to the one scheduled first.
    auto best = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->second.due <= target && (best == entries_.end() || it->second.due < best->second.due)) best = it;
    if (best == entries_.end()) break;
    // Taken out before it runs, so the callback may schedule or cancel entries freely; one it adds
    // within the target still runs in this call.
    Entry e = std::move(best->second);
    entries_.erase(best);
    now_ = qMax(now_, e.due);
    if (!e.hasContext || e.context) e.fn();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  now_ = target;
  QCoreApplication::processEvents();
}

}  // namespace qvtest
