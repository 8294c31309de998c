// The print entry, the print lock, the transport choice with failover and
// the Bluetooth transport. One print at a time under the lock: the job bytes
// are built only for a printer that is tried, once per paper size.
#include <QHash>
#include <QVariantList>

#include "core/clock.h"
#include "core/value_reader.h"
#include "core/start_detached.h"
#include "printing/network_printer_transport.h"
#include "printing/printer_service.h"
#include "printing/printing_log.h"
#include "printing/windows_printer_service.h"
#include "quorvane/channel.h"
#include "system/error_logger_service.h"
#include "system/screen_keep_awake_service.h"

namespace qv {

namespace {

// Null selects the real transports. The pointer is only borrowed, so its target must outlive its
// use here, until another pointer or null is set.
const PrinterService::Transports* g_testTransports = nullptr;

// Separate from the print lock because a Bluetooth mirror is not awaited by its print and may
// still be sending when the next print begins. This lock keeps their connects and writes from
// mixing.
ChainedAsyncLock& bluetoothLock() {
  static ChainedAsyncLock lock;
  return lock;
}

// Builds the job for one paper size inside one print, with its breadcrumb.
QCoro::Task<QByteArray> buildForPaperSize(QVariantMap record, QString brandId, PrinterSettings settings, bool isKitchen,
                                          bool isKitchenConfirm, bool isReprint, std::optional<QString> forcedPaper,
                                          QString paperSize) {
  // A size forced by the record wins over the one the chosen transport asks for.
  const QString paper = forcedPaper.value_or(paperSize);
  // A kitchen confirmation slip is printed once, whatever copy counts the settings hold.
  const int copies = isKitchenConfirm ? 1 : isKitchen ? settings.orderCopies : settings.receiptCopies;
  auto& logger = ErrorLoggerService::instance();
  const QVariantMap extra{{QStringLiteral("is_kitchen"), isKitchen},
                          {QStringLiteral("is_kitchen_confirm"), isKitchenConfirm},
                          {QStringLiteral("copies"), copies},
                          {QStringLiteral("paper_size"), paper},
                          {QStringLiteral("font_scale"), settings.fontScale}};
  const QString operation = QStringLiteral("PrinterService.generateOrderReceipt");
  const QString screen = QStringLiteral("PrinterService");
  auto starting = logger.startOperationBreadcrumb(operation, screen, extra);
  co_await starting;
  // The exception is stored because co_await is not allowed inside a catch handler, and the
  // breadcrumb has to be ended on failure as well. It is thrown again once that is done.
  std::exception_ptr failure;
  QByteArray bytes;
  try {
    auto generating = PrinterService::generateOrderReceipt(record, brandId, copies, settings.feedLines,
                                                           settings.fontScale, isKitchen, paper, isReprint);
    bytes = co_await generating;
  } catch (...) {
    failure = std::current_exception();
  }
  auto ending = logger.endOperationBreadcrumb();
  co_await ending;
  if (failure) std::rethrow_exception(failure);
  co_return bytes;
}

// The steps of one print's transport choice, sharing its settings, its job
// builder, its slip label and its bytes per paper size.
class FailoverSteps {
 public:
  FailoverSteps(PrinterSettings settings, PrinterService::ByteBuilder builder, QString kind)
      : settings_(std::move(settings)), builder_(std::move(builder)), kind_(std::move(kind)) {}

  const PrinterSettings& settings() const { return settings_; }
  const QString& kind() const { return kind_; }

  // The size is normalised first, so different spellings of one paper share a job. If Wi-Fi fails
  // and the next step uses the same paper, it gets the bytes already built. A failed build throws
  // before the insert, so a later step builds again.
  QCoro::Task<QByteArray> resolveBytes(QString paperSize) {
    const QString key = PrinterSettings::normalizePaperKey(paperSize);
    if (auto it = cache_.constFind(key); it != cache_.constEnd()) co_return *it;
    auto building = builder_(key);
    const QByteArray bytes = co_await building;
    cache_.insert(key, bytes);
    co_return bytes;
  }

  // This does not return false: a failed build or send leaves as an exception, which the callers
  // catch to move on or give up.
  QCoro::Task<bool> sendWifiIp(QString ip, QString paperSize) {
    auto resolving = resolveBytes(paperSize);
    const QByteArray bytes = co_await resolving;
    auto sending = PrinterService::transports().network(ip, bytes);
    co_await sending;
    co_return true;
  }

  // Turns both a missing address and a failure into false, so the failover can go on to its next
  // step. The message is logged after the catch block from the stored exception.
  QCoro::Task<bool> tryCashierWifi() {
    if (!settings_.hasCashierIp()) co_return false;
    std::exception_ptr failure;
    try {
      auto sending = sendWifiIp(settings_.cashierIp->trimmed(), settings_.paperSize);
      co_return co_await sending;
    } catch (...) {
      failure = std::current_exception();
    }
    qCWarning(lcPrinting).noquote() << "[Printer] " + kind_ + " Wi-Fi failed: " + exceptionText(failure);
    co_return false;
  }

  // A failure to build the bytes fails this step only.
  QCoro::Task<bool> tryBluetooth(int maxAttempts = 2, bool updateProgress = true) {
    // This test also guards the dereference of the address below.
    if (!settings_.hasMac()) co_return false;
    auto resolving = bytesOrNone(settings_.bluetoothPaperSize, QStringLiteral("Bluetooth"));
    const std::optional<QByteArray> bytes = co_await resolving;
    if (!bytes) co_return false;
    auto sending =
        PrinterService::transports().bluetooth(settings_.mac->trimmed(), *bytes, kind_, maxAttempts, updateProgress);
    co_return co_await sending;
  }

  // Uses the kitchen printer's own address but shares the Bluetooth paper size with the main
  // printer, so a job built here can be reused by a later tryBluetooth.
  QCoro::Task<bool> tryKitchenBluetooth() {
    if (!settings_.hasKitchenMac()) co_return false;
    auto resolving = bytesOrNone(settings_.bluetoothPaperSize, QStringLiteral("Kitchen Bluetooth"));
    const std::optional<QByteArray> bytes = co_await resolving;
    if (!bytes) co_return false;
    auto sending = PrinterService::transports().bluetooth(settings_.kitchenMac->trimmed(), *bytes,
                                                          QStringLiteral("kitchen"), 2, true);
    co_return co_await sending;
  }

  // The spooler step; kitchen tickets say nothing when it fails.
  QCoro::Task<bool> tryWindows(bool kitchenRoute) {
    // A configured queue name is taken as it is; otherwise the transport is asked for a default
    // one. With no queue at all, the step ends before any bytes are built.
    std::optional<QString> queue = settings_.windowsPrinterName;
    if (!queue || queue->isEmpty()) {
      auto finding = PrinterService::transports().findDefaultPosPrinter(QString());
      queue = co_await finding;
    }
    if (!queue || queue->isEmpty()) co_return false;
    auto resolving = bytesOrNone(settings_.paperSize, QStringLiteral("Windows Direct USB"));
    const std::optional<QByteArray> bytes = co_await resolving;
    // Stays false when the job could not be built, so that case and a refused spool job end in the
    // same way below.
    bool spooled = false;
    if (bytes) {
      auto spooling = PrinterService::transports().spooler(*queue, *bytes);
      spooled = co_await std::move(spooling);
    }
    if (spooled) {
      qCDebug(lcPrinting).noquote() << "[Printer] " + kind_ +
                                           (kitchenRoute ? " Printed kitchen ticket via Windows Direct USB fallback: "
                                                         : " Printed successfully via Windows Direct USB: ") +
                                           *queue;
      co_return true;
    }
    if (!kitchenRoute)
      qCWarning(lcPrinting).noquote() << "[Printer] " + kind_ + " Windows Direct USB failed for printer: " + *queue;
    co_return false;
  }

  // The unawaited Bluetooth copy of a receipt the cashier's Wi-Fi printer
  // took: one attempt, no progress, its outcome only logged.
  QCoro::Task<> startBluetoothMirror() {
    // The caller must have checked hasMac, because the address is dereferenced below without a
    // test.
    auto resolving = bytesOrNone(settings_.bluetoothPaperSize, QStringLiteral("Bluetooth mirror"));
    const std::optional<QByteArray> bytes = co_await resolving;
    if (!bytes) co_return;
    // Only the sending is detached. The bytes are resolved while the caller still waits, since the
    // cache belongs to this object, which ends with sendBytesInternal.
    startDetached(mirror(settings_.mac->trimmed(), *bytes, kind_ + QStringLiteral("-bt-mirror")));
  }

 private:
  // Static, with its arguments taken by value, because it may outlive the FailoverSteps object
  // that started it.
  static QCoro::Task<> mirror(QString address, QByteArray bytes, QString label) {
    auto sending = PrinterService::transports().bluetooth(address, bytes, label, 1, false);
    co_await sending;
  }

  // Logs a failed build and returns nothing, so that one paper size that cannot be built does not
  // end the whole failover.
  QCoro::Task<std::optional<QByteArray>> bytesOrNone(QString paperSize, QString step) {
    std::exception_ptr failure;
    try {
      auto resolving = resolveBytes(paperSize);
      co_return co_await resolving;
    } catch (...) {
      failure = std::current_exception();
    }
    qCWarning(lcPrinting).noquote() << "[Printer] " + kind_ + " " + step + " job failed: " + exceptionText(failure);
    co_return std::nullopt;
  }

  PrinterSettings settings_;
  PrinterService::ByteBuilder builder_;
  QString kind_;
  // Finished jobs by normalised paper size, kept for one print only.
  QHash<QString, QByteArray> cache_;
};

// Runs while the print lock is held. Screen wake, progress and breadcrumb are set up first and
// undone at the end on one common path, so exceptions from the sending are stored and turned into
// false instead of leaving early.
QCoro::Task<bool> lockedPrint(QVariantMap record, QString brandId, PrinterSettings settings, bool isKitchen,
                              bool isKitchenConfirm, bool isReprint, std::optional<QString> forcedPaper,
                              std::optional<QString> transportOverride, QString kind) {
  auto& logger = ErrorLoggerService::instance();
  auto awake = ScreenKeepAwakeService::enable();
  co_await awake;
  PrintProgressNotifier::publish(0.02);
  const QVariantMap extra{{QStringLiteral("has_bluetooth"), settings.hasMac()},
                          {QStringLiteral("has_network"), settings.hasCashierIp()},
                          {QStringLiteral("cashier_channel"), settings.cashierPrintChannel}};
  const QString operation = QStringLiteral("PrinterService._sendBytes");
  const QString screen = QStringLiteral("PrinterService");
  auto starting = logger.startOperationBreadcrumb(operation, screen, extra);
  co_await starting;

  bool result = false;
  std::exception_ptr failure;
  try {
    // Captures copies, since the builder is called later and possibly several times. Nothing is
    // built until a transport step asks for its paper size.
    PrinterService::ByteBuilder builder = [=](QString paperSize) {
      return buildForPaperSize(record, brandId, settings, isKitchen, isKitchenConfirm, isReprint, forcedPaper,
                               paperSize);
    };
    auto sending = PrinterService::sendBytesInternal(settings, builder, kind, isKitchen, transportOverride);
    result = co_await sending;
    // The pause comes after a successful print only and is spent inside the lock, so the next
    // print starts after it.
    if (result) {
      auto pausing = sleepFor(PrinterService::kAfterPrintPauseMs);
      co_await pausing;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Only an exception is reported to the error logger. A plain false means that the transport
  // steps ran out.
  if (failure) {
    const QString why = exceptionText(failure);
    qCWarning(lcPrinting).noquote() << "[Printer] Print failed: " + why;
    ErrorLoggerService::Context context;
    context.screenName = QStringLiteral("PrinterService");
    context.action = QStringLiteral("printReceipt");
    logger.logAppError(QStringLiteral("PrintError"), why, {}, context);
    result = false;
  }
  // A queue may have come or gone: the next print finds the queues read again.
  if (!result) WindowsPrinterService::refreshQueuesInBackground();
  auto ending = logger.endOperationBreadcrumb();
  co_await ending;
  auto asleep = ScreenKeepAwakeService::disable();
  co_await asleep;
  PrintProgressNotifier::publishIdle();
  co_return result;
}

QCoro::Task<> realNetworkSend(QString ip, QByteArray bytes) {
  auto sending = NetworkPrinterTransport::send(ip, bytes);
  co_await sending;
}

const PrinterService::Transports& realTransports() {
  // The entries are matched by position: network, spooler, Bluetooth, default printer lookup.
  // Their order has to follow the declaration of Transports.
  static const PrinterService::Transports real{
      realNetworkSend,
      [](QString queue, QByteArray bytes) { return WindowsPrinterService::printRawBytes(queue, bytes); },
      [](QString address, QByteArray bytes, QString label, int maxAttempts, bool updateProgress) {
        return PrinterService::sendBluetoothBytes(address, bytes, label, maxAttempts, updateProgress);
      },
      [](QString brandId) { return WindowsPrinterService::findDefaultPosPrinter(brandId); }};
  return real;
}

}  // namespace

// ------------------------------------------------------------------ progress

const PrintProgress& PrintProgress::idle() {
  static const PrintProgress value{};
  return value;
}

SafeValueNotifier<PrintProgress>& PrintProgressNotifier::instance() {
  static SafeValueNotifier<PrintProgress> notifier(PrintProgress::idle());
  return notifier;
}

namespace {
// Counts up with each publication, so two progress values with the same fraction still differ.
quint64 g_progressSerial = 0;
}

void PrintProgressNotifier::publish(double fraction, bool active) {
  PrintProgress p;
  p.fraction = fraction;
  p.active = active;
  p.updatedAtMs = nowMs();
  p.serial = ++g_progressSerial;
  instance().setValue(p);
}

void PrintProgressNotifier::publishIdle() {
  // The idle value itself, published as a change.
  PrintProgress p = PrintProgress::idle();
  // Only the serial sets this apart from idle(); no new time is written.
  p.serial = ++g_progressSerial;
  instance().setValue(p);
}

// ------------------------------------------------------------------ seams

const PrinterService::Transports& PrinterService::transports() {
  // Looked up on each call, so a change of the test transports takes effect from the next step.
  return g_testTransports ? *g_testTransports : realTransports();
}

void PrinterService::setTransportsForTests(const Transports* transports) { g_testTransports = transports; }

ChainedAsyncLock& PrinterService::printLock() {
  static ChainedAsyncLock lock;
  return lock;
}

// ------------------------------------------------------------------ entry

bool PrinterService::canAttemptPrint(const PrinterSettings& settings) { return settings.hasAnyPrinter(); }

namespace {

// Requests reach the print lock in the order they were made: each waits here
// for the one before it while its settings load, then takes its place in the
// print lock's line.
ChainedAsyncLock& admission() {
  static ChainedAsyncLock lock;
  return lock;
}

using PendingPrint = std::shared_ptr<std::optional<QCoro::Task<bool>>>;

// Returns true only after placing a task in out. On false, out stays empty and must not be
// dereferenced.
QCoro::Task<bool> admit(QVariantMap record, QString brandId, bool isReprint, PendingPrint out) {
  auto loading = PrinterService::loadPrinterSettings(brandId);
  const PrinterSettings settings = co_await loading;
  if (!PrinterService::canAttemptPrint(settings)) {
    qCWarning(lcPrinting).noquote() << "[Printer] Printer not configured or unavailable";
    // Lets a queue that has appeared since be found by a later request.
    WindowsPrinterService::refreshQueuesInBackground();
    co_return false;
  }
  const bool isKitchenConfirm = PrinterService::isKitchenConfirmSlip(record);
  // The confirmation slip is tested first. A record that fits both is not a kitchen ticket here,
  // so sendBytesInternal sends it along the receipt route.
  const bool isKitchen = !isKitchenConfirm && PrinterService::isKitchenTicket(record);
  const QString kind = isKitchenConfirm ? QStringLiteral("kitchen_confirm")
                       : isKitchen      ? QStringLiteral("kitchen")
                                        : QStringLiteral("receipt");

  std::optional<QString> forcedPaper;
  const QString paper = record.value(QStringLiteral("paper_size")).toString();
  // Anything but 80mm becomes 58mm: " 80MM " gives "80mm", while "76mm" gives "58mm". A blank size
  // forces nothing, even with the flag set.
  if (read::isTrue(record.value(QStringLiteral("force_paper_size"))) && !paper.trimmed().isEmpty())
    forcedPaper = paper.trimmed().toLower() == QLatin1String("80mm") ? QStringLiteral("80mm") : QStringLiteral("58mm");

  std::optional<QString> transportOverride;
  // An empty value matches none of the routes in sendBytesInternal and so acts like no override.
  if (record.contains(QStringLiteral("transport_override")))
    transportOverride = record.value(QStringLiteral("transport_override")).toString().trimmed().toLower();

  // The record and settings are captured as they are at admission, so settings saved while this
  // print waits for the lock do not affect it.
  std::function<QCoro::Task<bool>()> action = [=] {
    return lockedPrint(record, brandId, settings, isKitchen, isKitchenConfirm, isReprint, forcedPaper,
                       transportOverride, kind);
  };
  // In line at once; waited for outside the admission.
  out->emplace(PrinterService::withPrintLock<bool>(action));
  co_return true;
}

}  // namespace

QCoro::Task<bool> PrinterService::printReceipt(QVariantMap record, QString brandId, bool isReprint) {
  // The admission lock hands back only a bool, so the print's own task travels out through this
  // shared slot.
  auto pending = std::make_shared<std::optional<QCoro::Task<bool>>>();
  std::function<QCoro::Task<bool>()> admitting = [=] { return admit(record, brandId, isReprint, pending); };
  auto admitted = admission().run<bool>(admitting);
  if (!co_await admitted) co_return false;
  // The slot is filled here because admit returned true. Awaiting the print outside the admission
  // lets the next request load its settings and join the line meanwhile.
  auto printing = std::move(**pending);
  co_return co_await printing;
}

// ------------------------------------------------------------------ failover

QCoro::Task<bool> PrinterService::sendBytesInternal(PrinterSettings settings, ByteBuilder builder, QString kind,
                                                    bool isKitchen, std::optional<QString> transportOverride) {
  // One object serves the whole failover, so bytes built for a failed step are there for the
  // following ones.
  FailoverSteps steps(settings, builder, kind);
  const QString override = transportOverride.value_or(QString());

  // With a bar address this route is final: a failure gives false and no other printer is tried.
  // Without one, the override is ignored and the normal routes below apply.
  if (override == QLatin1String("bar_wifi") && settings.hasBarIp()) {
    try {
      auto sending = steps.sendWifiIp(settings.barIp->trimmed(), settings.barPaperSize);
      co_return co_await sending;
    } catch (const std::exception& e) {
      qCWarning(lcPrinting).noquote() << "[Printer] Bar Wi-Fi failed: " << e.what();
    }
    co_return false;
  }

  // Kitchen tickets try the kitchen's network printer, kitchen Bluetooth, the Windows queue, the
  // cashier's Wi-Fi and finally the main Bluetooth printer. This block returns on all paths, so
  // the "wifi" and "bluetooth" overrides below do not reach them.
  if (isKitchen) {
    // The kitchen's own address comes first. In a dual-printer setup without one, the cashier's
    // address stands in, still with the kitchen paper size.
    std::optional<QString> target;
    if (settings.hasKitchenIp())
      target = settings.kitchenIp->trimmed();
    else if (settings.hasDualPrinters() && settings.hasCashierIp())
      target = settings.cashierIp->trimmed();
    if (target) {
      try {
        auto sending = steps.sendWifiIp(*target, settings.kitchenPaperSize);
        co_await sending;
        qCInfo(lcPrinting).noquote() << QStringLiteral(
                                            "[Printer] Kitchen ticket sent successfully via Kitchen Wi-Fi/LAN: %1 (%2)")
                                            .arg(*target, settings.kitchenPaperSize);
        co_return true;
      } catch (const std::exception& e) {
        qCWarning(lcPrinting).noquote()
            << QStringLiteral("[Printer] Kitchen Wi-Fi failed (%1): %2").arg(*target, QString::fromUtf8(e.what()));
      }
    }
    {
      auto sending = steps.tryKitchenBluetooth();
      if (co_await sending) co_return true;
    }
    {
      auto sending = steps.tryWindows(true);
      if (co_await sending) co_return true;
    }
    // With dual printers this may be the address already tried above, now with the main paper size
    // instead of the kitchen's.
    if (settings.hasCashierIp()) {
      const QString ip = settings.cashierIp->trimmed();
      qCDebug(lcPrinting).noquote() << "[Printer] " + kind + " Kitchen ticket failover to main Wi-Fi printer: " + ip;
      try {
        auto sending = steps.sendWifiIp(ip, settings.paperSize);
        co_return co_await sending;
      } catch (const std::exception& e) {
        qCWarning(lcPrinting).noquote() << "[Printer] " + kind + " Wi-Fi fallback failed, trying Bluetooth: "
                                        << e.what();
      }
    }
    if (settings.hasMac()) {
      qCDebug(lcPrinting).noquote() << "[Printer] " + kind +
                                           " Kitchen ticket failover to main Bluetooth printer: " + *settings.mac;
      auto sending = steps.tryBluetooth(2, true);
      co_return co_await sending;
    }
    co_return false;
  }

  // An override names the only transport to try, so its result is returned without failover.
  if (override == QLatin1String("bluetooth")) {
    auto sending = steps.tryBluetooth(2, true);
    co_return co_await sending;
  }
  if (override == QLatin1String("wifi")) {
    auto sending = steps.tryCashierWifi();
    co_return co_await sending;
  }
  const QString& channel = settings.cashierPrintChannel;
  // For each channel except "wifi", the Windows queue goes first, and a success there ends the
  // print without touching Bluetooth or the network.
  if (channel != QLatin1String("wifi")) {
    auto sending = steps.tryWindows(false);
    if (co_await sending) co_return true;
  }
  if (channel == QLatin1String("wifi")) {
    auto sending = steps.tryCashierWifi();
    if (co_await sending) co_return true;
  } else if (channel == QLatin1String("bluetooth")) {
    // On this channel the network printer is the last resort, the reverse of the order used for
    // "wifi".
    auto viaBluetooth = steps.tryBluetooth(2, true);
    if (co_await viaBluetooth) co_return true;
    auto viaWifi = steps.tryCashierWifi();
    co_return co_await viaWifi;
  } else {
    // Without a network address, Bluetooth is all that is left after the Windows queue.
    if (!settings.hasCashierIp()) {
      auto sending = steps.tryBluetooth(2, true);
      co_return co_await sending;
    }
    auto sending = steps.tryCashierWifi();
    if (co_await sending) {
      // The receipt is already printed, so the mirror's outcome does not change the result. The
      // test here meets the precondition of startBluetoothMirror.
      if (settings.hasMac()) {
        auto mirroring = steps.startBluetoothMirror();
        co_await mirroring;
      }
      co_return true;
    }
  }
  // Reached after the cashier's Wi-Fi has failed, on the "wifi" channel and on channels with no
  // name handled above.
  auto sending = steps.tryBluetooth(2, true);
  co_return co_await sending;
}

// ------------------------------------------------------------------ test print

namespace {
// The builder gets an empty paper size and runs even if the address turns out blank. Build and
// network errors are not caught here and go to the caller. The closing pause is part of the locked
// action, so the next print waits for it.
QCoro::Task<bool> testPrint(PrinterService::ByteBuilder builder, QString ip) {
  auto building = builder(QString());
  const QByteArray bytes = co_await building;
  const QString target = ip.trimmed();
  if (target.isEmpty()) co_return false;
  auto sending = NetworkPrinterTransport::send(target, bytes);
  co_await sending;
  auto pausing = sleepFor(1500);
  co_await pausing;
  co_return true;
}
}  // namespace

QCoro::Task<bool> PrinterService::printTestBytes(ByteBuilder builder, QString ip) {
  std::function<QCoro::Task<bool>()> action = [=] { return testPrint(builder, ip); };
  auto printing = withPrintLock<bool>(action);
  co_return co_await printing;
}

// ------------------------------------------------------------------ Bluetooth

QString PrinterService::cleanMac(const QString& address) {
  // Brings addresses to one form for comparing: " aa-bb-cc-11-22-33" becomes "AA:BB:CC:11:22:33".
  return address.trimmed().toUpper().replace(QLatin1Char('-'), QLatin1Char(':'));
}

namespace {

// One call on the Bluetooth printer channel, given timeoutMs on the app clock.
QCoro::Task<QVariant> callBluetooth(QString method, QVariant arguments, qint64 timeoutMs) {
  // Both objects are shared with the callback because a reply may come after the timeout, when
  // this coroutine's frame is already gone.
  auto answered = std::make_shared<Completion>();
  auto reply = std::make_shared<quorvane::MethodReply>();
  quorvane::Messenger::instance().invokeMethod(PrinterService::kBluetoothChannel, method, arguments,
                                               [answered, reply](quorvane::MethodReply r) {
                                                 *reply = std::move(r);
                                                 // Completed only after the reply is stored, as the
                                                 // waiting side reads it once it wakes.
                                                 answered->complete();
                                               });
  auto waiting = waitFor(answered, timeoutMs);
  // findBondedDevice recognises a timeout by the end of this message, so the words "timed out"
  // have to stay last.
  if (!co_await waiting) throw PrintError(QStringLiteral("Bluetooth %1 timed out").arg(method));
  if (!reply->ok()) throw PrintError(quorvane::describe(*reply));
  co_return reply->value;
}

// A timeout or an error reply is swallowed, so a connect can follow whether or not a connection
// was open.
QCoro::Task<> disconnectBluetoothQuietly() {
  try {
    auto calling = callBluetooth(QStringLiteral("disconnect"), QVariant(), 2000);
    co_await calling;
  } catch (...) {
    // Quietly by name: the printer may be gone already.
  }
}

// Starts from a closed connection each time. A connect that gets no answer fails after at most
// about 2000 + 350 + 8000 ms; a successful one waits another second before the first write. Errors
// from the connect call itself are passed on.
QCoro::Task<> connectBluetoothFresh(PrinterService::BluetoothDevice device) {
  auto disconnecting = disconnectBluetoothQuietly();
  co_await disconnecting;
  auto settling = sleepFor(350);
  co_await settling;
  const QVariantMap args{{QStringLiteral("name"), device.name},
                         {QStringLiteral("address"), device.address},
                         {QStringLiteral("type"), 0},
                         {QStringLiteral("connected"), false}};
  auto connecting = callBluetooth(QStringLiteral("connect"), args, 8000);
  co_await connecting;
  auto pausing = sleepFor(1000);
  co_await pausing;
}

// Blocks of 8,192 bytes, 8 s each, 2 ms apart.
QCoro::Task<> writeBluetoothSlow(QByteArray bytes, bool updateProgress) {
  constexpr int kBlock = 8192;
  for (qsizetype start = 0; start < bytes.size(); start += kBlock) {
    const QByteArray block = bytes.mid(start, kBlock);
    auto writing = callBluetooth(QStringLiteral("writeBytes"), QVariant(block), 8000);
    co_await writing;
    // Sent bytes are mapped to the range 0.10 to 0.98, leaving 1.0 for bluetoothSend. A job of
    // 20,000 bytes goes out as 8,192, 8,192 and 3,616, and publishes about 0.46, 0.82 and 0.98.
    if (updateProgress)
      PrintProgressNotifier::publish(double(start + block.size()) / double(bytes.size()) * 0.88 + 0.1);
    auto pausing = sleepFor(2);
    co_await pausing;
  }
}

// The device is looked up once, before the attempts; a failed or empty lookup gives false without
// a retry. A detached mirror passes updateProgress as false, so it does not disturb the progress
// of another print.
QCoro::Task<bool> bluetoothSend(QString address, QByteArray bytes, QString label, int maxAttempts,
                                bool updateProgress) {
  std::optional<PrinterService::BluetoothDevice> device;
  try {
    auto finding = PrinterService::findBondedDevice(address);
    device = co_await finding;
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer] Bluetooth lookup failed: " << e.what();
    co_return false;
  }
  if (!device) {
    qCWarning(lcPrinting).noquote() << "[Printer] Bluetooth device not found: " + address;
    co_return false;
  }
  // A count of zero or less still gives one attempt.
  const int attempts = std::max(maxAttempts, 1);
  // Each attempt connects anew and sends the whole job from its first byte, because a failed write
  // does not tell how much was printed.
  for (int n = 1; n <= attempts; ++n) {
    try {
      if (updateProgress) PrintProgressNotifier::publish(0.05);
      auto connecting = connectBluetoothFresh(*device);
      co_await connecting;
      auto writing = writeBluetoothSlow(bytes, updateProgress);
      co_await writing;
      if (updateProgress) PrintProgressNotifier::publish(1.0);
      // The Bluetooth lock is still held here when called through sendBluetoothBytes, so the next
      // job's opening disconnect does not follow the last block at once.
      auto pausing = sleepFor(300);
      co_await pausing;
      co_return true;
    } catch (const std::exception& e) {
      qCWarning(lcPrinting).noquote() << QStringLiteral("[Printer] %1 Bluetooth attempt %2 failed: %3")
                                             .arg(label)
                                             .arg(n)
                                             .arg(QString::fromUtf8(e.what()));
    }
  }
  co_return false;
}

}  // namespace

QCoro::Task<std::optional<PrinterService::BluetoothDevice>> PrinterService::findBondedDevice(QString address) {
  // Both sides of the comparison pass through cleanMac, and the device returned carries the
  // cleaned address, which is then used to connect. A blank address ends the search without asking
  // the channel.
  const QString wanted = cleanMac(address);
  if (wanted.isEmpty()) co_return std::nullopt;
  QVariantList devices;
  try {
    auto asking = callBluetooth(QStringLiteral("getBondedDevices"), QVariant(), 4000);
    devices = (co_await asking).toList();
  } catch (const PrintError& e) {
    // A list that does not come in time is an empty one; a refused request fails.
    if (!exceptionText(e).endsWith(QLatin1String("timed out"))) throw;
  }
  for (const QVariant& entry : devices) {
    const QVariantMap device = entry.toMap();
    const QString found = cleanMac(device.value(QStringLiteral("address")).toString());
    if (found == wanted) co_return BluetoothDevice{device.value(QStringLiteral("name")).toString(), found};
  }
  co_return std::nullopt;
}

QCoro::Task<bool> PrinterService::sendBluetoothBytes(QString address, QByteArray bytes, QString label, int maxAttempts,
                                                     bool updateProgress) {
  // The lock covers the lookup and all attempts, so another job cannot slip in between two tries.
  std::function<QCoro::Task<bool>()> action = [=] {
    return bluetoothSend(address, bytes, label, maxAttempts, updateProgress);
  };
  auto sending = bluetoothLock().run<bool>(action);
  co_return co_await sending;
}

}  // namespace qv

namespace qv {

// ------------------------------------------------------------------ keep-alive

QCoro::Task<bool> PrinterService::keepBluetoothAwake(QString brandId) {
  // A print holds or awaits the lock: it reaches the printer anyway.
  if (isPrinting()) co_return true;
  // Pinging under the print lock makes a print requested meanwhile wait, so its opening disconnect
  // cannot cut into the ping.
  std::function<QCoro::Task<bool>()> ping = [brandId]() -> QCoro::Task<bool> { return pingBluetooth(brandId); };
  auto pinging = printLock().run<bool>(ping);
  co_return co_await pinging;
}

// True means that the bonded printer was found, connected and took the three bytes; no status is
// read back. The connection is left open, and the next connectBluetoothFresh closes it first. A
// missing address or device gives false without a log line.
QCoro::Task<bool> PrinterService::pingBluetooth(QString brandId) {
  try {
    auto loading = loadPrinterSettings(brandId);
    const PrinterSettings settings = co_await loading;
    const QString address = settings.mac.value_or(QString()).trimmed();
    if (address.isEmpty()) co_return false;
    auto finding = findBondedDevice(address);
    const std::optional<BluetoothDevice> device = co_await finding;
    if (!device) co_return false;
    auto connecting = connectBluetoothFresh(*device);
    co_await connecting;
    const QByteArray status("\x10\x04\x01", 3);
    auto writing = callBluetooth(QStringLiteral("writeBytes"), QVariant(status), 8000);
    co_await writing;
    co_return true;
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[Printer KeepAlive] failed:" << e.what();
  }
  co_return false;
}

}  // namespace qv
