/*
 * Runs a print job detached and polls it against time limits. The job's result or error ends up in
 * a PrintOutcome shared by the job and the returned attempt. A pending attempt still carries that
 * outcome, so a caller can await the late result through wait().
 */
#include "printing/print_loading_overlay.h"

#include "core/clock.h"
#include "core/start_detached.h"
#include "printing/print_progress.h"
#include "printing/printing_log.h"

namespace qv {

namespace {

QCoro::Task<> runJob(PrintLoadingOverlay::Job job, std::shared_ptr<PrintOutcome> outcome) {
  bool value = false;
  try {
    auto printing = job();
    value = co_await printing;
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[PrintLoadingOverlay] print job failed: " << e.what();
  } catch (...) {
    qCWarning(lcPrinting).noquote() << "[PrintLoadingOverlay] print job failed";
  }
  // Reached after an error too, with value still false, so that whoever waits on the outcome
  // resumes.
  outcome->finish(value);
}

}  // namespace

QCoro::Task<bool> PrintOutcome::wait(std::shared_ptr<PrintOutcome> outcome) {
  auto waiting = waitFor(outcome);
  co_await waiting;
  co_return outcome->value();
}

QCoro::Task<PrintAttempt> PrintLoadingOverlay::runPrint(Job job) {
  auto enabling = ScreenKeepAwakeService::enable();
  co_await enabling;
  auto outcome = std::make_shared<PrintOutcome>();
  // Detached, so that leaving the loop below ends the watching and not the job.
  startDetached(runJob(job, outcome));
  const qint64 start = monotonicMs();

  PrintAttempt attempt;
  while (true) {
    if (outcome->isDone()) {
      attempt = PrintAttempt::completed(outcome->value(), outcome);
      break;
    }
    auto pausing = sleepFor(kPollMs);
    co_await pausing;
    // Looked at again before the limits, so a job that finished during the pause counts as
    // completed even if a limit passed meanwhile.
    if (outcome->isDone()) {
      attempt = PrintAttempt::completed(outcome->value(), outcome);
      break;
    }
    const qint64 elapsed = monotonicMs() - start;
    if (elapsed > kMaxWaitMs) {
      qCWarning(lcPrinting).noquote() << "[PrintLoadingOverlay] Exceeded max print wait duration (3 min)";
      attempt = PrintAttempt::pending(outcome);
      break;
    }
    const PrintProgress progress = PrintProgressNotifier::instance().value();
    // A transfer under way is judged by the age of its last publication, on the clock that stamped
    // it: one last stamped 20 s into the print is given up just after 30 s. With idle progress or
    // a fraction of 0 the whole time since the start counts, so the limit falls just after 10 s.
    if (progress.active && progress.fraction > 0) {
      const qint64 still = nowMs() - progress.updatedAtMs;
      if (still > kNoProgressMs) {
        qCWarning(lcPrinting).noquote()
            << QStringLiteral("[PrintLoadingOverlay] Bluetooth transmission stalled for %1s").arg(still / 1000);
        attempt = PrintAttempt::pending(outcome);
        break;
      }
    } else if (elapsed > kNoProgressMs) {
      qCWarning(lcPrinting).noquote()
          << QStringLiteral("[PrintLoadingOverlay] Initial connection wait elapsed (%1s)").arg(elapsed / 1000);
      attempt = PrintAttempt::pending(outcome);
      break;
    }
  }
  auto disabling = ScreenKeepAwakeService::disable();
  co_await disabling;
  co_return attempt;
}

}  // namespace qv
