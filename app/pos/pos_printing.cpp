#include "pos/pos_printing.h"

#include "core/value_reader.h"
#include "pos/pos_log.h"
#include "pos/pos_screen.h"
#include "printing/print_loading_overlay.h"
#include "printing/printer_service.h"
#include "printing/widgets/printer_failure_dialog.h"
#include "core/start_detached.h"

namespace qv {

namespace {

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

PosPrinting& PosPrinting::of(PosScreenState& state) {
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
  const QString failed = isKitchen ? kKitchenTicketFailed : QStringLiteral("พิมพ์ใบเสร็จไม่สำเร็จ");
  auto running = runPosPrint([record, brandId] { return printSlip(record, brandId); }, isKitchen, showSuccess, failed,
                             showSuccess);
  co_return co_await std::move(running);
}

QCoro::Task<bool> PosPrinting::printPaymentRequestFromPos(QVariantMap record, std::optional<double> billTotal,
                                                          QString promptPayId, std::optional<int> people, double amount,
                                                          bool withItems) {
  const QString brandId = state_ ? state_->brandId() : QString();
  auto running =
      runPosPrint([=] { return printPaymentRequest(record, brandId, billTotal, promptPayId, people, amount); }, false,
                  false, withItems ? kPaymentRequestFailed : kQrFailed, true);
  co_return co_await std::move(running);
}

QCoro::Task<bool> PosPrinting::runPosPrint(Job job, bool isKitchen, bool showSuccess, QString failureText,
                                           bool tellBusy) {
  QPointer<PosPrinting> self(this);
  if (!state_ || !state_->mounted()) co_return false;
  if (printInProgress_) {
    if (tellBusy) state_->showPosToast(kBusy, false, {}, {}, QStringLiteral("hourglass"));
    co_return false;
  }
  printInProgress_ = true;
  const QString brandId = state_->brandId();

  PrintAttempt attempt;
  try {
    PrintLoadingOverlay::Job watched = job;
    auto running = PrintLoadingOverlay::runPrint(watched);
    attempt = co_await running;
  } catch (const std::exception& e) {
    qCWarning(lcPos).noquote() << "POS print receipt failed: " << e.what();
    auto failed = std::make_shared<PrintOutcome>();
    failed->finish(false);
    attempt = PrintAttempt::completed(false, failed);
  }
  if (!self) co_return attempt.success;
  if (attempt.isCompleted) {
    printInProgress_ = false;
  } else {
    // Further prints stay refused until the job that outlasted the watch ends.
    connect(attempt.printResult.get(), &Completion::completed, this, [this] { printInProgress_ = false; });
  }
  if (!state_ || !state_->mounted()) co_return attempt.success;

  if (attempt.success) {
    if (showSuccess) {
      QString message = QStringLiteral("พิมพ์ใบครัวสำเร็จ");
      if (!isKitchen) {
        auto asking = PrinterService::hasDualPrinters(brandId);
        const bool dual = co_await asking;
        if (!self || !state_ || !state_->mounted()) co_return true;
        message = dual ? QStringLiteral("พิมพ์ใบเสร็จและส่งใบครัวสำเร็จ") : kReceiptPrinted;
      }
      state_->showPosToast(message, true);
    }
    co_return true;
  }
  state_->showPosToast(failureText, false);
  // Another printer and a retry of the same job; a job still running is
  // followed by the dialog.
  startDetached(PrinterFailureDialog::show(brandId, state_->screen(), job, failureText,
                                           attempt.isCompleted ? nullptr : attempt.printResult));
  co_return false;
}

}  // namespace qv
