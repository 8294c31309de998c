/*
 * Runs print jobs from the POS one at a time and reports their outcome on the screen. The receipt
 * and payment calls wrap their work as a job for runPosPrint, which takes the turn, waits for it
 * or refuses, then prints under the loading overlay. printInProgress_ and waiting_ carry the turn
 * between calls, and passTurn hands it on when a job ends. The object is a child of its screen
 * state and goes away with it.
 */
#include "pos/pos_printing.h"

#include <QCoreApplication>
#include <QTimer>

#include "core/value_reader.h"
#include "pos/pos_log.h"
#include "pos/pos_screen.h"
#include "printing/print_loading_overlay.h"
#include "printing/print_sync.h"
#include "printing/printer_service.h"
#include "printing/widgets/printer_failure_dialog.h"
#include "core/start_detached.h"

namespace qv {

namespace {

// The arguments are taken by value so that the coroutine holds its own copies while suspended,
// whatever becomes of the job that started it.
QCoro::Task<bool> printSlip(QVariantMap record, QString brandId) {
  auto printing = PrinterService::printReceipt(record, brandId);
  co_return co_await printing;
}

QCoro::Task<bool> printPaymentRequest(QVariantMap record, QString brandId, std::optional<double> billTotal,
                                      QString promptPayId, std::optional<int> people, double amount) {
  auto printing = PrinterService::printPromptPayReceipt(record, brandId, billTotal, promptPayId, people, amount);
  co_return co_await printing;
}

}  // namespace

PosPrinting::PosPrinting(PosScreenState* state) : QObject(state), state_(state) {}

PosPrinting::~PosPrinting() {
  // Waiting prints resume once this object is gone and end without printing.
  if (waiting_.isEmpty()) return;
  // The turns are copied into the callback, which runs on the application object because this one
  // is gone by then. Completing them here could resume a print while its QPointer still points at
  // the half-destroyed object.
  QTimer::singleShot(0, QCoreApplication::instance(), [waiting = waiting_] {
    for (const auto& turn : waiting) turn->complete();
  });
}

PosPrinting& PosPrinting::of(PosScreenState& state) {
  // Looks among direct children only, so each state gets one PosPrinting, made on first request.
  // Two would each keep their own turn and could print at once.
  if (auto* found = state.findChild<PosPrinting*>(QString(), Qt::FindDirectChildrenOnly)) return *found;
  return *new PosPrinting(&state);
}

QCoro::Task<QString> PosPrinting::refreshSavedPaperSize(bool isKitchen) {
  const QString brandId = state_ ? state_->brandId() : QString();
  auto resolving = PrinterService::resolveEffectivePaperSize(brandId, isKitchen);
  co_return co_await resolving;
}

QCoro::Task<bool> PosPrinting::printReceiptFromPos(QVariantMap record, bool showSuccess) {
  const bool isKitchen = read::isTrue(record.value(QStringLiteral("is_kitchen_ticket"))) ||
                         read::isTrue(record.value(QStringLiteral("isKitchenTicket")));
  const QString brandId = state_ ? state_->brandId() : QString();
  const QString printed = !showSuccess ? QString() : isKitchen ? kKitchenTicketPrinted : kReceiptPrinted;
  // showSuccess decides two things: without it there is no success toast, and the slip waits for
  // its turn instead of being refused.
  auto running = runPosPrint([record, brandId] { return printSlip(record, brandId); }, printed,
                             isKitchen ? kKitchenTicketFailed : kReceiptFailed,
                             showSuccess ? WhenBusy::TellAndRefuse : WhenBusy::Wait);
  co_return co_await std::move(running);
}

QCoro::Task<bool> PosPrinting::printPaymentRequestFromPos(QVariantMap record, std::optional<double> billTotal,
                                                          QString promptPayId, std::optional<int> people, double amount,
                                                          bool withItems) {
  const QString brandId = state_ ? state_->brandId() : QString();
  // The job copies its arguments, because the failure dialog may run it again after this call has
  // returned.
  auto running =
      runPosPrint([=] { return printPaymentRequest(record, brandId, billTotal, promptPayId, people, amount); }, {},
                  withItems ? kPaymentRequestFailed : kQrFailed, WhenBusy::TellAndRefuse);
  co_return co_await std::move(running);
}

void PosPrinting::passTurn() {
  // The flag clears only when nobody waits. With two prints waiting, the first call resumes the
  // older, the second the newer, and the third clears the flag.
  if (waiting_.isEmpty()) {
    printInProgress_ = false;
    return;
  }
  // The screen stays busy: the turn goes straight to the next print.
  waiting_.takeFirst()->complete();
}

QCoro::Task<bool> PosPrinting::runPosPrint(Job job, QString successText, QString failureText, WhenBusy whenBusy) {
  QPointer<PosPrinting> self(this);
  if (!state_ || !state_->mounted()) co_return false;
  if (!printInProgress_) {
    printInProgress_ = true;
  } else if (whenBusy == WhenBusy::Wait) {
    // Shared between the list and this coroutine, so it survives being taken off the list by
    // passTurn.
    auto turn = std::make_shared<Completion>();
    waiting_.append(turn);
    qCInfo(lcPos).noquote() << "[POS] a print is running; this slip prints after it";
    auto waiting = waitFor(turn);
    co_await std::move(waiting);
    if (!self) co_return false;
    if (!state_ || !state_->mounted()) {
      // This print already holds the turn. Leaving without passing it on would keep the flag set
      // and the remaining prints waiting.
      passTurn();
      co_return false;
    }
  } else {
    if (whenBusy == WhenBusy::TellAndRefuse) state_->showPosToast(kBusy, false, {}, {}, QStringLiteral("hourglass"));
    co_return false;
  }
  const QString brandId = state_->brandId();

  PrintAttempt attempt;
  try {
    PrintLoadingOverlay::Job watched = job;
    auto running = PrintLoadingOverlay::runPrint(watched);
    attempt = co_await running;
  } catch (const std::exception& e) {
    qCWarning(lcPos).noquote() << "POS print receipt failed: " << e.what();
    // An exception becomes a finished, failed attempt, so the turn is still passed on and the user
    // gets the same toast and dialog.
    auto failed = std::make_shared<PrintOutcome>();
    failed->finish(false);
    attempt = PrintAttempt::completed(false, failed);
  }
  if (!self) co_return attempt.success;
  if (attempt.isCompleted) {
    passTurn();
  } else {
    // Further prints wait or are refused until the job that outlasted the
    // watch ends.
    connect(attempt.printResult.get(), &Completion::completed, this, [this] { passTurn(); });
  }
  // The turn is settled above, so a closed screen skips only the messages.
  if (!state_ || !state_->mounted()) co_return attempt.success;

  if (attempt.success) {
    if (!successText.isEmpty()) state_->showPosToast(successText, true);
    co_return true;
  }
  state_->showPosToast(failureText, false);
  // Another printer and a retry of the same job; a job still running is
  // followed by the dialog.
  startDetached(PrinterFailureDialog::show(brandId, state_->screen(), job, failureText,
                                           attempt.isCompleted ? nullptr : attempt.printResult));
  // The dialog runs detached, so a retry that succeeds there does not change this result.
  co_return false;
}

}  // namespace qv
