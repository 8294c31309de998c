/*
 * Takes a bill from the pay button to a stored payment and its receipt. onMainPaymentClick takes a
 * snapshot, asks for cash or PromptPay, and goes on only if the bill on screen still matches it.
 * processPaymentBy then builds the records from that snapshot, saves them on this device and opens
 * the receipt, whose closing clears the bill; for a table the backend is told afterwards. The set
 * of pay attempts and the bill's isProcessingPayment flag keep a screen to one checkout at a time.
 * Dialogs and printing are reached through the seams, and a payment dialog that is not installed
 * counts as declined.
 */
#include "checkout/pay_flow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <cmath>
#include <utility>

#include "checkout/checkout_log.h"
#include "printing/promptpay_payload.h"
#include "core/clock.h"
#include "core/currency_helper.h"
#include "core/start_detached.h"
#include "core/value_reader.h"
#include "data/database_helper.h"
#include "data/payment_repository.h"
#include "data/row_writer.h"
#include "data/table_group_rows.h"
#include "net/api_service.h"
#include "pos/pos_printing.h"
#include "pos/pos_screen.h"
#include "pos/pos_tables_state.h"
#include "printing/auto_print_service.h"
#include "printing/printer_service.h"
#include "system/error_logger_service.h"
#include "session/preference_store.h"
#include "session/storage_service.h"

namespace qv {

namespace {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString isoNow() { return nowUtc().toString(Qt::ISODateWithMs); }

// Any other method takes the cash route: the cash dialog, and the check that the amount handed
// over covers the bill.
bool isPromptPay(const QString& method) { return method.compare(QLatin1String("promptpay"), Qt::CaseInsensitive) == 0; }

// The screens with a pay attempt, from the button until the checkout it
// led to has booked or failed (the paid check alone may take 3 s): a second
// press meanwhile opens nothing, so one bill never gets two dialogs and is
// paid at most once.
QSet<const PosScreenState*>& payAttempts() {
  static QSet<const PosScreenState*> open;
  return open;
}

// Registers the screen for as long as it lives, so every way out of the coroutine, exceptions
// included, frees the button again. It cannot be copied, since the copy's destructor would free
// the screen too early. The pointer serves only as a key and is not dereferenced.
struct PayAttempt {
  explicit PayAttempt(const PosScreenState* s) : state(s) { payAttempts().insert(s); }
  ~PayAttempt() { payAttempts().remove(state); }
  PayAttempt(const PayAttempt&) = delete;
  PayAttempt& operator=(const PayAttempt&) = delete;
  const PosScreenState* state;
};

cart::BillTotals totalsOf(const PosScreenState& s) { return s.bill.billTotals(s.brandRecord, s.brandTaxId); }

// Differences below half of the second decimal are rounding noise: 100.001 equals 100.004, but
// 100.00 and 100.01 differ.
bool sameAmount(double a, double b) { return std::fabs(a - b) < 0.005; }

void setProcessing(PosScreenState& s, bool on) {
  s.bill.isProcessingPayment = on;
  s.setState();
}

// What identifies the bill's live lines and their amounts, in a stable
// order: a refresh may hand the same lines back in new maps.
QStringList liveLineKeys(const PayFlow::BillSnapshot& b) {
  QStringList keys;
  const auto add = [&keys](const QVariantMap& line, std::initializer_list<const char*> idKeys) {
    QString id;
    // The first key with a non-empty id wins. Table items and cart lines are asked in a different
    // order of keys.
    for (const char* k : idKeys)
      if (id.isEmpty()) id = read::trimmed(line.value(QLatin1String(k)));
    QVariant q = line.value("quantity");
    // A line without a usable quantity counts as 1, and one without a price as 0.00.
    if (read::absent(q)) q = line.value("qty");
    keys << id + QLatin1Char('x') + QString::number(read::numberOr(q, 1.0)) + QLatin1Char('@') +
                QString::number(read::numberOr(line.value("price"), 0.0), 'f', 2);
  };
  if (b.tableOrder) {
    for (const QVariant& v : b.tableOrder->value("order_items").toList()) {
      const QVariantMap item = v.toMap();
      // Cancelled items are left out, so cancelling one alters the list, while the cancelled row
      // itself coming or going later does not.
      if (read::text(item.value("status")).toLower() == QLatin1String("cancelled")) continue;
      add(item, {"id", "order_item_id"});
    }
  } else {
    for (const QVariantMap& line : b.cartLines) add(line, {"order_item_id", "id"});
  }
  // Sorting makes the order of arrival irrelevant. Repeated keys stay in the list, so the number
  // of equal lines still counts.
  keys.sort();
  return keys;
}

QString tableKeyOf(const QVariantMap& order) {
  // The label identifies the table only when the order carries no table id.
  const QString id = read::trimmed(order.value("table_id"));
  return id.isEmpty() ? read::trimmed(order.value("table_label")) : id;
}

// A running checkout: the screen's processing flag and its hold, both let
// go however the checkout ends.
class CheckoutRun {
 public:
  explicit CheckoutRun(std::shared_ptr<PosScreenState> state) : state_(std::move(state)) {
    setProcessing(*state_, true);
    // The hold is optional. Without one release_ stays empty and releasing does nothing.
    const auto& hold = PayFlow::seams().dialogs.hold;
    if (hold && state_->mounted()) release_ = hold(state_->screen());
  }
  ~CheckoutRun() {
    // The hold goes first and the processing flag second, so a new checkout becomes possible only
    // once the screen is free.
    releaseHold();
    setProcessing(*state_, false);
  }
  CheckoutRun(const CheckoutRun&) = delete;
  CheckoutRun& operator=(const CheckoutRun&) = delete;
  void releaseHold() {
    // Emptied before it is called, so the release runs once although processPaymentBy calls this
    // early and the destructor calls it again.
    if (auto release = std::exchange(release_, nullptr)) release();
  }

 private:
  std::shared_ptr<PosScreenState> state_;
  std::function<void()> release_;
};

// What the receipt after a checkout needs besides the payment: the paper
// size and whether it prints at once, each asked as soon as the checkout
// knows its store.
struct ReceiptLookups {
  // Left empty when the lookup could not be started; the checkout then takes 58mm, or skips the
  // automatic print.
  std::optional<QCoro::Task<QString>> paper;
  std::optional<QCoro::Task<bool>> autoPrint;
};

void startReceiptLookups(const QString& brandId, ReceiptLookups& lookups) {
  const auto& seams = PayFlow::seams();
  // Two separate try blocks, so that one lookup failing to start does not keep the other from
  // starting, and neither failure reaches the payment.
  try {
    if (seams.paperSize) lookups.paper.emplace(seams.paperSize(brandId));
  } catch (const std::exception& e) {
    qCDebug(lcCheckout).noquote() << "[CHECKOUT] paper size lookup not started:" << exceptionText(e);
  }
  try {
    // Without a print hook the answer would not be used, so it is not asked for.
    if (seams.printReceiptFromPos) lookups.autoPrint.emplace(PayFlow::shouldAutoPrint(brandId));
  } catch (const std::exception& e) {
    qCDebug(lcCheckout).noquote() << "[CHECKOUT] automatic print lookup not started:" << exceptionText(e);
  }
}

QString promptPayNumberOf(const QVariantMap& brandRecord) {
  const QVariant v = brandRecord.value("promptpay_number");
  return read::isEmpty(v) ? QString() : read::text(v);
}

QCoro::Task<> printFromReceiptDialog(std::weak_ptr<PosScreenState> weak, ReceiptSlip receipt) {
  // The dialog holds only a weak pointer and does not keep a closed screen alive. The locked
  // pointer then holds the screen until the print has ended.
  auto s = weak.lock();
  if (!s) co_return;
  auto job = PayFlow::seams().printReceiptFromPos(s, receipt, true);
  co_await std::move(job);
}

// The bill total and people of the snapshot the PromptPay dialog shows
// (a split bill only).
struct SplitOfBill {
  double payable = 0;
  int people = 1;
};

QCoro::Task<> printPaymentRequestSlip(std::weak_ptr<PosScreenState> weak, ReceiptSlip slip, QString promptPayId,
                                      double perPerson, bool withItems, SplitOfBill split) {
  auto s = weak.lock();
  if (!s) co_return;
  const int n = split.people;
  // The bill total and the number of people are passed only for a split. A bill of 300 for 3
  // passes 300, 3 and a share of 100; an unsplit one passes two empty optionals and the full
  // amount.
  const std::optional<double> total = n >= 2 ? std::optional<double>(split.payable) : std::nullopt;
  const std::optional<int> people = n >= 2 ? std::optional<int>(n) : std::nullopt;
  auto job = PayFlow::seams().printPaymentRequest(s, slip, total, promptPayId, people, perPerson, withItems);
  const bool ok = co_await std::move(job);
  if (ok && s->mounted())
    s->showPosToast(withItems ? QStringLiteral("พิมพ์ใบพร้อมรายการสำเร็จ") : QStringLiteral("พิมพ์แค่ QR สำเร็จ"));
}

// A payment-request slip made from the base and shown as a preview over the
// PromptPay dialog, with printing from there.
QCoro::Task<> previewPaymentRequest(std::weak_ptr<PosScreenState> weak, QVariantMap base, QString promptPayId,
                                    double perPerson, bool withItems, SplitOfBill split) {
  auto s = weak.lock();
  if (!s || !s->mounted()) co_return;
  // Each preview gets a map of its own, so emptying the items for the QR-only slip leaves the base
  // complete for the other button.
  auto slip = std::make_shared<QVariantMap>(base);
  if (!withItems) slip->insert("items", QVariantList());
  slip->insert("receipt_type", QStringLiteral("payment_request"));
  slip->insert("payment_method", QStringLiteral("PROMPTPAY"));
  slip->insert("promptpay_id", promptPayId);
  // The code asks for one person's share, which is the whole amount when the bill is not split.
  slip->insert("promptpay_qr_data", PromptPayPayload::generatePromptPayQrData(promptPayId, perPerson));
  slip->insert("payable_amount", perPerson);
  slip->insert("total_amount", perPerson);
  if (split.people > 1) {
    slip->insert("split_people", split.people);
    slip->insert("bill_total_amount", split.payable);
    slip->insert("split_amount_per_person", perPerson);
  }
  ReceiptRequest preview;
  preview.slip = slip;
  // Closing this preview must not clear the bill, because nothing has been paid yet.
  preview.onClose = [] {};
  // Shares the slip with the preview, so the paper size and font scale that the preview writes
  // into it are there when it prints.
  preview.onPrint = [weak, slip, promptPayId, perPerson, withItems, split] {
    return printPaymentRequestSlip(weak, slip, promptPayId, perPerson, withItems, split);
  };
  preview.onHookFailed = [weak](const QString& error) {
    if (auto st = weak.lock(); st && st->mounted())
      st->showPosToast(QStringLiteral("พิมพ์ไม่สำเร็จ"), false, error, QStringLiteral("PROMPTPAY_PRINT"));
  };
  checkout::openReceiptPreview(s->screen(), std::move(preview));
}

}  // namespace

PayFlow::Seams& PayFlow::seams() {
  // Built on the first call with the printing defaults. No dialog is set here, and the returned
  // reference lets others fill in or replace a hook.
  static Seams s = [] {
    Seams d;
    d.paperSize = [](QString brandId) { return PrinterService::resolveEffectivePaperSize(std::move(brandId), false); };
    // The POS's print path: one print at a time, its outcome in the screen's toast.
    d.printReceiptFromPos = [](std::shared_ptr<PosScreenState> state, ReceiptSlip receipt, bool showSuccess) {
      return PosPrinting::of(*state).printReceiptFromPos(*receipt, showSuccess);
    };
    d.printPaymentRequest = [](std::shared_ptr<PosScreenState> state, ReceiptSlip slip, std::optional<double> billTotal,
                               QString promptPayId, std::optional<int> people, double amount, bool withItems) {
      return PosPrinting::of(*state).printPaymentRequestFromPos(*slip, billTotal, promptPayId, people, amount,
                                                                withItems);
    };
    return d;
  }();
  return s;
}

double PayFlow::amountPerPerson(double payable, int split) {
  // Covers zero as well, so the division below never sees it.
  if (split < 2) return payable;
  // Rounded to two decimals by way of text: 100 split by 3 gives 33.33. The shares need not add up
  // to the bill, which is why the booking uses the full payable amount and not their sum.
  return QString::number(payable / split, 'f', 2).toDouble();
}

// ------------------------------------------------------------------ pay button

PayFlow::BillSnapshot PayFlow::snapshotOf(const PosScreenState& s) {
  // The initialiser is positional, so its order must follow the members of BillSnapshot. The split
  // is raised to at least 1, which lets later code compare and divide without checking it.
  return {s.bill.selectedPaymentMethod,
          totalsOf(s),
          qMax(1, s.bill.splitPeopleCount),
          s.bill.selectedTableOrder,
          s.bill.cartLines,
          s.bill.cancelledCartLines,
          s.tables.tableList};
}

PayFlow::BillChange PayFlow::changeSince(const BillSnapshot& shown, const PosScreenState& s) {
  const std::optional<QVariantMap>& table = s.bill.selectedTableOrder;
  // Kept apart from other changes, because a table that vanished may have been paid elsewhere and
  // the caller has to ask about that.
  if (shown.tableOrder && !table) return BillChange::TableGone;
  // Catches the other direction: a table was selected while a walk-in bill was being paid.
  if (shown.tableOrder.has_value() != table.has_value()) return BillChange::Changed;
  const BillSnapshot now = snapshotOf(s);
  if (shown.tableOrder && tableKeyOf(*shown.tableOrder) != tableKeyOf(*table)) return BillChange::Changed;
  // The lines are compared as well as the total, since swapping one item for another of the same
  // price leaves the total alone. The payment method is not compared: the one in the snapshot is
  // booked.
  if (!sameAmount(shown.totals.payableAmount, now.totals.payableAmount) || shown.split != now.split ||
      liveLineKeys(shown) != liveLineKeys(now))
    return BillChange::Changed;
  return BillChange::None;
}

QString PayFlow::billChangedText(double before, double after) {
  // With equal totals it was the lines or the split that changed, and "from 100 to 100" would tell
  // the cashier nothing.
  if (sameAmount(before, after)) return kBillLinesChanged;
  return kBillChanged.arg(CurrencyHelper::format(before), CurrencyHelper::format(after));
}

QCoro::Task<> PayFlow::onMainPaymentClick(std::shared_ptr<PosScreenState> state) {
  if (!state || !state->mounted()) co_return;
  const double payable = totalsOf(*state).payableAmount;
  // Written as a negation so that NaN is refused too. Nothing is awaited between this test and the
  // registration below, so two quick presses cannot both get through.
  if (!(payable > 0) || state->bill.isProcessingPayment || payAttempts().contains(state.get())) co_return;
  PayAttempt attempt(state.get());
  if (state->bill.selectedTableOrder) {
    // Asked before a dialog opens, so the cashier does not take money for a table that has already
    // been paid.
    auto check = state->checkIfOrderAlreadyPaid(*state->bill.selectedTableOrder);
    const bool paid = co_await std::move(check);
    if (!state->mounted()) co_return;
    if (paid) {
      dropPaidElsewhere(*state);
      co_return;
    }
  }
  // Read while the cashier takes the payment, not after the confirm.
  auto cashier = StorageService::getUserId();
  // The refresh keeps running under the dialog: what the cashier confirmed
  // is booked only when the bill on screen is still that bill; otherwise
  // the cashier is told and asked again on the bill as it now stands.
  for (;;) {
    // Taken afresh in each round, so the dialog always opens on the bill as it stands now.
    const BillSnapshot shown = snapshotOf(*state);
    // The bill may have become empty since the previous round, and then there is nothing left to
    // ask.
    if (!(shown.totals.payableAmount > 0)) co_return;
    std::optional<double> received;
    if (isPromptPay(shown.method)) {
      auto route = askPromptPay(state, shown);
      // The whole bill is paid; the split only shaped the QR of each person.
      const bool confirmed = co_await std::move(route);
      if (confirmed) received = shown.totals.payableAmount;
    } else {
      auto route = askCash(state, shown);
      received = co_await std::move(route);
    }
    // An empty value means that the cashier backed out or no dialog was available; nothing is
    // booked.
    if (!received || !state->mounted()) co_return;
    const BillChange change = changeSince(shown, *state);
    if (change == BillChange::None) {
      // The lookup can be moved out only once. That holds here because this branch leaves the
      // loop.
      auto checkout = processPaymentBy(state, *received, std::move(cashier), shown);
      co_await std::move(checkout);
      co_return;
    }
    if (change == BillChange::TableGone) {
      qCInfo(lcCheckout).noquote() << "[CHECKOUT] the table bill left the screen under the pay dialog, nothing booked";
      // Asks about the order of the snapshot, since the screen no longer has one. The answer only
      // selects the message; nothing is booked either way.
      auto check = state->checkIfOrderAlreadyPaid(*shown.tableOrder);
      const bool paid = co_await std::move(check);
      if (!state->mounted()) co_return;
      if (paid)
        dropPaidElsewhere(*state);
      else
        state->showPosToast(kTableBillGone, false);
      co_return;
    }
    const double now = totalsOf(*state).payableAmount;
    qCInfo(lcCheckout).noquote() << "[CHECKOUT] the bill changed under the pay dialog:" << shown.totals.payableAmount
                                 << "->" << now << "; asked again";
    // The loop then opens the dialog again. For a bill that went from 100 to 120 the toast names
    // both amounts and the next dialog asks for 120.
    state->showPosToast(billChangedText(shown.totals.payableAmount, now), false);
  }
}

void PayFlow::dropPaidElsewhere(PosScreenState& state) {
  state.showPosToast(kPaidElsewhere, true, {}, {}, QStringLiteral("check_circle"));
  // Only the table selection goes: walk-in lines kept under it stay.
  state.setState([&state] { state.bill.selectedTableOrder.reset(); });
  // Not awaited, so the caller can finish while the screen fetches its data again.
  startDetached(state.fetchPosData());
}

QCoro::Task<std::optional<double>> PayFlow::askCash(std::shared_ptr<PosScreenState> state, BillSnapshot bill) {
  const auto& open = seams().dialogs.cash;
  // Without a dialog the result is the same as when the cashier cancels.
  if (!open) co_return std::nullopt;
  auto dialog = open(state->screen(), bill.split, bill.totals.payableAmount);
  co_return co_await std::move(dialog);
}

QVariantMap PayFlow::paymentRequestSlip(const PosScreenState& s, const BillSnapshot& bill, double perPerson,
                                        const QString& paperSize) {
  const cart::BillTotals& t = bill.totals;
  const int split = bill.split;
  const QString name = read::text(s.brandRecord.value("name"));
  const bool table = bill.tableOrder.has_value();
  // For a walk-in this is an empty map, so the reads below need no case of their own.
  const QVariantMap order = bill.tableOrder.value_or(QVariantMap());
  QVariantList items;
  if (table) {
    items = order.value("order_items").toList();
  } else {
    for (const QVariantMap& line : bill.cartLines) items << line;
  }
  const QVariant label = order.value("table_label");
  // The totals on the slip are one person's share, while the VAT fields come from the totals of
  // the whole bill.
  QVariantMap slip =
      checkout::withVatFields(t, {{"brand_id", s.brandId()},
                                  {"brand_name", name.trimmed().isEmpty() ? checkout::kDefaultShopName : name},
                                  {"table_label", !table                 ? QStringLiteral("Walk-in")
                                                  : read::isEmpty(label) ? QStringLiteral("?")
                                                                         : read::text(label)},
                                  {"order_id", table ? read::text(order.value("id")) : QString()},
                                  {"items", items},
                                  {"total_amount", perPerson},
                                  {"payable_amount", perPerson},
                                  {"payment_method", QStringLiteral("PROMPTPAY")},
                                  {"vat_snapshot", checkout::withVatFields(t)},
                                  {"paper_size", paperSize}});
  // The full amount is added only for a split: 300 for 3 people gives total_amount 100,
  // bill_total_amount 300 and split_people 3.
  if (split > 1) {
    slip.insert("split_people", split);
    slip.insert("bill_total_amount", t.payableAmount);
    slip.insert("split_amount_per_person", perPerson);
  }
  return slip;
}

QCoro::Task<bool> PayFlow::askPromptPay(std::shared_ptr<PosScreenState> state, BillSnapshot bill) {
  const QString number = promptPayNumberOf(state->brandRecord);
  // The Thai literal says "not set yet" and can stand in the number's place, so it is treated like
  // an empty number.
  if (number.trimmed().isEmpty() || number == QStringLiteral("ยังไม่ได้ตั้งค่า")) {
    state->showPosToast(kPromptPayUnset, false);
    co_return false;
  }
  const SplitOfBill split{bill.totals.payableAmount, bill.split};
  const double perPerson = amountPerPerson(bill.totals.payableAmount, bill.split);
  QString paper = QStringLiteral("58mm");
  try {
    // A failed lookup keeps 58mm; the paper size must not stop the cashier from taking a payment.
    auto resolving = seams().paperSize(state->brandId());
    paper = co_await std::move(resolving);
  } catch (const std::exception& e) {
    qCWarning(lcCheckout).noquote() << "[CHECKOUT] paper size unreadable, 58mm taken:" << exceptionText(e);
  }
  if (!state->mounted()) co_return false;
  const QVariantMap base = paymentRequestSlip(*state, bill, perPerson, paper);
  // Only the digits go into the QR code, whereas the dialog gets the number as the store has it.
  const QString promptPayId = PromptPayPayload::digitsOnly(number);

  PromptPayRequest request;
  request.formatter = [](double amount) { return CurrencyHelper::format(amount); };
  request.promptPayNumber = number;
  request.amount = perPerson;
  request.people = bill.split;
  // The print closures handed to the dialog hold the screen weakly, so they do not keep it alive.
  std::weak_ptr<PosScreenState> weak = state;
  // Told as the dialog closes; the checkout runs after it, inside this pay
  // attempt, so no second press gets in while it asks and books.
  auto confirmed = std::make_shared<bool>(false);
  // Sets a flag on the heap, so any copy of this closure writes to the same value that is returned
  // at the end.
  request.confirm = [confirmed] { *confirmed = true; };
  // Without a print hook both callbacks stay empty in the request.
  if (seams().printPaymentRequest) {
    request.printQrOnly = [weak, base, promptPayId, perPerson, split] {
      return previewPaymentRequest(weak, base, promptPayId, perPerson, false, split);
    };
    request.printWithItems = [weak, base, promptPayId, perPerson, split] {
      return previewPaymentRequest(weak, base, promptPayId, perPerson, true, split);
    };
  }
  const auto& open = seams().dialogs.promptPay;
  if (!open) co_return false;
  auto dialog = open(state->screen(), request);
  co_await std::move(dialog);
  // Still false when the dialog went away without calling confirm.
  co_return *confirmed;
}

// ------------------------------------------------------------------ checkout

QCoro::Task<QString> PayFlow::ensureWalkInDraftOrder(std::shared_ptr<PosScreenState> state) {
  // A retry after a failed save finds the id here and uses the same draft instead of adding
  // another order row.
  if (state->bill.walkInDraftOrderId && !state->bill.walkInDraftOrderId->isEmpty())
    co_return QString(*state->bill.walkInDraftOrderId);  // a copy: co_return moves from what it is given
  const QString id = newUuid();
  const QString now = isoNow();
  // A pending order with a total of zero, written ahead of the payment so that the payment's
  // records have an order id to refer to.
  const QVariantMap row{{"id", id},
                        {"brand_id", state->brandId()},
                        {"table_label", QStringLiteral("Walk-in")},
                        {"status", QStringLiteral("pending")},
                        {"total_price", 0.0},
                        {"type", QStringLiteral("pos")},
                        {"created_at", now},
                        {"updated_at", now}};
  auto opening = DatabaseHelper::instance().database();
  std::shared_ptr<db::Database> db = co_await std::move(opening);
  auto write = db->insertOrReplace(QStringLiteral("orders"), row);
  co_await std::move(write);
  // Remembered only after the write has succeeded. If the write fails the bill has no id, and the
  // next attempt creates a new draft.
  state->bill.walkInDraftOrderId = id;
  co_return id;
}

QCoro::Task<bool> PayFlow::shouldAutoPrint(QString brandId) {
  return AutoPrintService::switchOrPrinterSet(QStringLiteral("auto_print_on_checkout_") + brandId, brandId);
}

QCoro::Task<> PayFlow::processPayment(std::shared_ptr<PosScreenState> state, double amountReceived) {
  if (!state) co_return;
  // Books the bill as it stands at this moment; no dialog was open, so there is nothing to compare
  // it with.
  auto checkout = processPaymentBy(state, amountReceived, StorageService::getUserId(), snapshotOf(*state));
  co_await std::move(checkout);
}

QCoro::Task<> PayFlow::processPaymentBy(std::shared_ptr<PosScreenState> state, double amountReceived,
                                        QCoro::Task<std::optional<QString>> cashierLookup, BillSnapshot bill) {
  // The flag is set further down by CheckoutRun, with no wait in between, so of two calls only the
  // first goes on.
  if (!state || state->bill.isProcessingPayment) co_return;
  // Every record below comes from the snapshot, whatever the screen shows
  // while the checkout waits.
  const QString method = bill.method;
  const cart::BillTotals totals = bill.totals;
  if (!(totals.payableAmount > 0)) {
    qCDebug(lcCheckout).noquote() << "[CHECKOUT] nothing to pay, no payment stored";
    co_return;
  }
  // The small margin absorbs floating-point error: 0.3 handed for 0.1 + 0.2 is enough. The negated
  // form also refuses NaN. PromptPay is exempt, since there the confirmed amount is the payable
  // one.
  if (!isPromptPay(method) && !(amountReceived + 1e-9 >= totals.payableAmount)) {
    // Never store a cash sale that the drawer did not take in full.
    qCDebug(lcCheckout).noquote() << "[CHECKOUT] cash below payable refused:" << amountReceived << "<"
                                  << totals.payableAmount;
    if (state->mounted()) state->showPosToast(kCashShort, false);
    co_return;
  }
  // From here until the payment is booked or has failed the bill is this
  // checkout's: a second checkout returns at once and the screen is held.
  CheckoutRun run(state);
  // Asked a second time, because the table may have been paid on another device while the dialog
  // was open.
  if (bill.tableOrder) {
    auto check = state->checkIfOrderAlreadyPaid(*bill.tableOrder);
    const bool paid = co_await std::move(check);
    if (paid) {
      run.releaseHold();
      if (state->mounted()) dropPaidElsewhere(*state);
      co_return;
    }
  }
  qCDebug(lcCheckout).noquote() << "[CHECKOUT] 1 start: payable" << totals.payableAmount << "handed" << amountReceived
                                << "method" << method;

  checkout::CheckoutInput in;
  checkout::CheckoutRecords records;
  ReceiptLookups lookups;
  // Everything up to the save is in one try: whatever fails, the cashier is told, the bill stays
  // on screen and can be paid again.
  try {
    in.brandId = state->brandId();
    in.now = isoNow();
    in.paymentId = newUuid();
    in.paymentMethod = method;
    in.amountHanded = amountReceived;
    in.totals = totals;
    in.split = bill.split;
    // The lookup was started by the caller, so much of its time may already have passed while the
    // cashier was taking the payment.
    const std::optional<QString> userId = co_await std::move(cashierLookup);
    // The stored user id comes first, then the one found through the auth token. If both are
    // missing cashierId keeps its initial value.
    if (userId && !userId->isEmpty())
      in.cashierId = *userId;
    else if (auto uuid = checkout::currentUserUuidOrNull(state->authToken))
      in.cashierId = *uuid;
    in.tableOrder = bill.tableOrder;
    in.cartLines = bill.cartLines;
    in.cancelledCartLines = bill.cancelledCartLines;
    in.tableList = bill.tableList;
    in.newUuid = newUuid;
    in.generateToken = [] { return PosTablesState::generateTableToken(); };
    // A table already has its order; only a walk-in needs the draft to attach the payment to.
    if (!in.tableOrder) {
      auto ensuring = ensureWalkInDraftOrder(state);
      in.walkInOrderId = co_await std::move(ensuring);
    }
    records = checkout::buildCheckoutRecords(in);
    // Asked while the payment is stored, so nothing waits for them after the
    // save; they do not touch it, and their failures are caught below it.
    startReceiptLookups(in.brandId, lookups);
    qCDebug(lcCheckout).noquote() << "[CHECKOUT] 2 change:" << records.change;
    qCDebug(lcCheckout).noquote() << "[CHECKOUT] 3" << records.billType << records.tableLabel
                                  << records.orderId
                                  // The table's ordering tokens are secrets: redacted like the others.
                                  << (records.isTable
                                          ? ErrorLoggerService::redactText(
                                                QStringLiteral(R"({"used_tokens":"%1","next_tokens":"%2"})")
                                                    .arg(records.usedTokens.join(','), records.nextTokens.join(',')))
                                          : QString());
    qCDebug(lcCheckout).noquote() << "[CHECKOUT] 4 item rows:" << records.items.size();
    qCDebug(lcCheckout).noquote() << "[SQLITE] 5 saving the payment on this device";
    PaymentRepository repo(DatabaseHelper::instance());
    // The dividing line of the checkout. A failure up to here means that no payment is reported as
    // stored; failures after it are only logged, because asking again would charge the customer
    // twice.
    auto saving = repo.savePaymentToLocal(records.items, records.orderRow, records.paymentRow, records.syncPayload);
    co_await std::move(saving);
    qCInfo(lcCheckout).noquote() << "[SQLITE] payment" << in.paymentId << "stored with its sync entry";
  } catch (const std::exception& e) {
    const QString error = exceptionText(e);
    qCWarning(lcCheckout).noquote() << "[CHECKOUT] payment not stored:" << error;
    // Released before the toast, so the screen is usable again when the message appears.
    run.releaseHold();
    if (state->mounted()) state->showPosToast(kSaveFailed, false, error, QStringLiteral("PAYMENT_PROCESS"));
    co_return;
  }

  // The payment is stored: from here on nothing asks for another payment.
  QString paper = QStringLiteral("58mm");
  try {
    // Turns a lookup that never started into the same path as one that failed, and both end with
    // 58mm.
    if (!lookups.paper) throw std::runtime_error("no paper size lookup");
    const QString resolved = co_await std::move(*lookups.paper);
    // Any other answer, an unknown size included, keeps 58mm.
    if (resolved == QLatin1String("80mm")) paper = resolved;
  } catch (const std::exception& e) {
    qCWarning(lcCheckout).noquote() << "[CHECKOUT] paper size unreadable, 58mm taken:" << exceptionText(e);
  }
  qCDebug(lcCheckout).noquote() << "[PRINTER] building the receipt";
  checkout::ReceiptStore store{state->brandRecord, state->brandTaxId, state->cashierDisplayName};
  auto receipt = std::make_shared<QVariantMap>(checkout::buildPaymentReceipt(in, records, store, paper));

  std::weak_ptr<PosScreenState> weak = state;
  const auto& print = seams().printReceiptFromPos;
  if (print) {
    try {
      if (!lookups.autoPrint) throw std::runtime_error("no automatic print lookup");
      const bool autoPrint = co_await std::move(*lookups.autoPrint);
      if (autoPrint && state->mounted()) {
        // The automatic print gets its own copy, because the receipt dialog may write a new paper
        // size or font scale into the shared one while this print is running.
        auto copy = std::make_shared<QVariantMap>(*receipt);
        startDetached(print(state, copy, false));
      }
    } catch (const std::exception& e) {
      qCWarning(lcCheckout).noquote() << "[CHECKOUT] automatic print skipped:" << exceptionText(e);
    }
  }

  // The hold has to go before the receipt opens, so that the cashier can use it. The processing
  // flag stays up until this coroutine ends.
  run.releaseHold();
  bool shown = false;
  if (state->mounted()) {
    try {
      qCDebug(lcCheckout).noquote() << "[UI] 6 opening the receipt";
      ReceiptRequest request;
      request.slip = receipt;
      // Takes the records by value, since the cashier may close the receipt long after this
      // coroutine has finished.
      request.onClose = [weak, records] {
        if (auto s = weak.lock()) closePaidBill(s, records);
      };
      if (print) {
        request.onPrint = [weak, receipt] { return printFromReceiptDialog(weak, receipt); };
      }
      request.onHookFailed = [weak](const QString& error) {
        if (auto s = weak.lock(); s && s->mounted())
          s->showPosToast(QStringLiteral("พิมพ์ใบเสร็จไม่สำเร็จ"), false, error, QStringLiteral("RECEIPT_PRINT"));
      };
      // A refusal is thrown so that it meets the same fallback as an exception: shown stays false.
      if (!checkout::openReceiptPreview(state->screen(), std::move(request)))
        throw std::runtime_error("no receipt dialog installed");
      shown = true;
    } catch (const std::exception& e) {
      qCWarning(lcCheckout).noquote() << "[UI] receipt dialog not shown, the paid bill is cleared:" << exceptionText(e);
    }
  }
  // With no dialog there is no onClose to clear the bill, and a paid bill left on screen could be
  // paid a second time.
  if (!shown) closePaidBill(state, records);

  if (records.isTable && !in.brandId.isEmpty()) {
    qCDebug(lcCheckout).noquote() << "[BACKGROUND] 7 telling the backend of the paid table";
    const QVariantMap body = checkout::buildCheckoutRequest(records, std::nullopt);
    // Runs from the event loop on the application object with its own copy of the body, so it does
    // not depend on the screen still being there.
    QTimer::singleShot(0, QCoreApplication::instance(), [body] { startDetached(backgroundCheckout(body)); });
  }
}

void PayFlow::closePaidBill(std::shared_ptr<PosScreenState> state, checkout::CheckoutRecords records) {
  const QString brand = state->brandId();
  // All changes are made inside one setState call, so the screen does not show a half-cleared
  // bill.
  state->setState([&] {
    PosBillState& bill = state->bill;
    // For a walk-in the draft id goes with the lines; if it stayed, the next sale would be
    // attached to the paid order.
    if (!records.isTable) {
      bill.cartLines.clear();
      bill.cancelledCartLines.clear();
      bill.walkInDraftOrderId.reset();
    } else {
      bill.selectedTableOrder.reset();
      // The table takes its new tokens and free status at once, without waiting for the fetch
      // below. When there is no table id or no new token the list is left alone.
      if (!records.tableId.isNull() && records.tableId.isValid() && !records.nextTokens.isEmpty()) {
        const QString tid = read::text(records.tableId);
        QVariantList next;
        for (const QString& t : records.nextTokens) next << t;
        for (QVariantMap& table : state->tables.tableList) {
          if (read::text(table.value("id")) != tid) continue;
          table.insert("access_token", records.nextTokens.first());
          table.insert("access_tokens", next);
          table.insert("status", QStringLiteral("available"));
        }
      }
    }
    // The split belongs to the paid bill, so the next one starts unsplit.
    bill.splitPeopleCount = 1;
  });
  if (records.isTable) {
    PreferenceStore::instance().remove(QStringLiteral("active_table_order_id_") + brand);
    // An order id that is not a UUID is passed on as an empty string, which the deletion skips.
    const QString own = checkout::isUuid(records.orderId) ? records.orderId : QString();
    startDetached(deleteClosedTableRows(own, records.uuidSourceIds));
  }
  startDetached(state->fetchPosData());
}

QCoro::Task<> PayFlow::deleteClosedTableRows(QString orderId, QStringList uuidSourceIds) {
  try {
    QStringList ids = uuidSourceIds;
    // Adds the table's own order to the merged ones without naming it twice: A with [B, C] gives
    // [A, B, C], and A with [A, B] stays as it is.
    if (!orderId.isEmpty() && !ids.contains(orderId)) ids.prepend(orderId);
    auto opening = DatabaseHelper::instance().database();
    std::shared_ptr<db::Database> db = co_await std::move(opening);
    // The ids are captured by value, so the job has its own list whenever it runs. An empty list
    // still clears the table group rows.
    auto job = db->run([ids](db::Connection& c) {
      db::deleteTableGroupRows(c);
      for (const QString& id : ids) {
        c.execute(QStringLiteral("DELETE FROM orders WHERE id = ?"), {id});
        c.execute(QStringLiteral("DELETE FROM order_items WHERE order_id = ?"), {id});
      }
    });
    co_await std::move(job);
  } catch (const std::exception& e) {
    // Only logged: the payment is already stored, and rows left behind do not undo it.
    qCWarning(lcCheckout).noquote() << "[CHECKOUT] local rows of the paid table left:" << exceptionText(e);
  }
}

QCoro::Task<> PayFlow::backgroundCheckout(QVariantMap request) {
  try {
    auto posting =
        ApiService::postAuth(ApiService::baseUrl() + QStringLiteral("/pos/checkout"), request, kCheckoutTimeoutMs);
    const ApiResponse r = co_await std::move(posting);
    // The answer changes only what is logged. A bill already paid elsewhere is an expected outcome
    // and gets a debug line; the locally stored payment stands in each case.
    if (r.statusCode == 200)
      qCInfo(lcCheckout).noquote() << "[BACKGROUND] table checkout accepted";
    else if (r.statusCode == 409 || r.body.contains(QLatin1String("ALREADY_PAID")))
      qCDebug(lcCheckout).noquote() << "[BACKGROUND] the bill was already paid on another device";
    else
      qCWarning(lcCheckout).noquote() << "[BACKGROUND] table checkout failed:" << r.statusCode << r.body;
  } catch (const std::exception& e) {
    qCWarning(lcCheckout).noquote() << "[BACKGROUND] table checkout not sent:" << exceptionText(e);
  }
}

}  // namespace qv
