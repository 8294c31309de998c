#include "printing/windows_printer_service.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>
#include <stdexcept>

#include <cups/cups.h>
#include <dlfcn.h>
#include <mutex>

#include "core/clock.h"
#include "core/start_detached.h"
#include "printing/print_sync.h"
#include "printing/printing_log.h"
#include "session/preference_store.h"

namespace qv {

namespace {

QString& queryProgram() {
  static QString program = QStringLiteral("lpstat");
  return program;
}

// How often the worker looks whether the UI side has given up on a query,
// and how long a query may run in any case (a backstop in real time for a
// UI side that is gone; the limit that counts is the app clock's).
constexpr int kQueryPollMs = 20;
constexpr qint64 kQueryBackstopMs = 2 * WindowsPrinterService::kQueryTimeoutMs;

// One query as the worker thread runs it. The UI side sets abandoned when it
// stops waiting; the worker then kills and reaps the child.
struct QueryRun {
  QString program;
  QStringList arguments;
  std::atomic<bool> abandoned{false};
  // Written by the worker, read after it has finished.
  bool ran = false;  // started and ended by itself in time
  int exitCode = -1;
  QByteArray output;
  QString startError;
};

// Runs on a worker thread, so that starting the child and reading it never
// take the UI loop's time.
void runQueryOnWorker(QueryRun& run) {
  QProcess process;
  process.setProgram(run.program);
  process.setArguments(run.arguments);
  // The readers look for the print system's English texts.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
  process.setProcessEnvironment(env);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(WindowsPrinterService::kQueryTimeoutMs)) {
    run.startError = process.errorString();
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(2000);
    }
    return;
  }
  QElapsedTimer running;
  running.start();
  while (!process.waitForFinished(kQueryPollMs)) {
    if (process.state() == QProcess::NotRunning) break;
    if (run.abandoned.load() || running.elapsed() > kQueryBackstopMs) {
      process.kill();
      process.waitForFinished(2000);
      return;
    }
  }
  if (process.exitStatus() != QProcess::NormalExit) return;
  run.ran = true;
  run.exitCode = process.exitCode();
  run.output = process.readAllStandardOutput();
}

struct QueryResult {
  bool ran = false;
  int exitCode = -1;
  QString output;
};

// Runs the query program with fixed arguments (no shell) off the UI loop and
// gives it 4 s on the app clock. A child still running then is killed and
// reaped before this returns, and the query counts as not run. A program
// that cannot be started throws.
QCoro::Task<QueryResult> runQuery(QStringList arguments) {
  auto run = std::make_shared<QueryRun>();
  run->program = queryProgram();
  run->arguments = std::move(arguments);
  auto ended = std::make_shared<Completion>();
  auto* watcher = new QFutureWatcher<void>(ended.get());
  QObject::connect(watcher, &QFutureWatcherBase::finished, ended.get(), [c = ended.get()] { c->complete(); });
  watcher->setFuture(QtConcurrent::run([run] { runQueryOnWorker(*run); }));
  auto waiting = waitFor(ended, WindowsPrinterService::kQueryTimeoutMs);
  const bool inTime = co_await waiting;
  if (!inTime) {
    run->abandoned = true;
    auto reaping = waitFor(ended);
    co_await reaping;
    co_return QueryResult{};
  }
  if (!run->startError.isEmpty()) throw std::runtime_error(run->startError.toStdString());
  co_return QueryResult{run->ran, run->exitCode, QString::fromLocal8Bit(run->output)};
}

QStringList splitLines(const QString& output) {
  static const QRegularExpression lineEnds(QStringLiteral("[\\r\\n]+"));
  QStringList out;
  for (const QString& piece : output.split(lineEnds)) {
    const QString name = piece.trimmed();
    if (!name.isEmpty()) out << name;
  }
  return out;
}

// The installed queues, or none when the query failed (not started, not
// ended in time, or ended with an error).
QCoro::Task<std::optional<QStringList>> readInstalledQueues() {
  try {
    auto running = runQuery({QStringLiteral("-e")});
    const QueryResult r = co_await running;
    if (r.ran && r.exitCode == 0) co_return WindowsPrinterService::parseInstalledPrinters(r.output);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] getInstalledPrinters error: " << e.what();
  }
  co_return std::nullopt;
}

// The default queue (itself optional), or none when the query failed.
QCoro::Task<std::optional<std::optional<QString>>> readDefaultQueue() {
  try {
    auto running = runQuery({QStringLiteral("-d")});
    const QueryResult r = co_await running;
    if (r.ran && r.exitCode == 0)
      co_return std::optional<std::optional<QString>>(WindowsPrinterService::parseDefaultPrinter(r.output));
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] getWindowsDefaultPrinter error: " << e.what();
  }
  co_return std::nullopt;
}

// The queues of one print system as last read.
struct QueueCache {
  QString printSystem;
  bool read = false;  // a read has ended (its queries may have failed)
  WindowsPrinterService::Queues queues;
  qint64 readAtMs = 0;
  std::shared_ptr<Completion> reading;
};

QString currentPrintSystem() { return queryProgram() + QLatin1Char('\n') + qEnvironmentVariable("CUPS_SERVER"); }

// The cache of the print system named now; another one starts afresh.
QueueCache& queueCache() {
  static QueueCache cache;
  const QString system = currentPrintSystem();
  if (cache.printSystem != system) {
    cache = QueueCache();
    cache.printSystem = system;
  }
  return cache;
}

}  // namespace

void WindowsPrinterService::setQueryProgramForTests(const QString& program) {
  queryProgram() = program.isEmpty() ? QStringLiteral("lpstat") : program;
}

QStringList WindowsPrinterService::parseInstalledPrinters(const QString& output) { return splitLines(output); }

std::optional<QString> WindowsPrinterService::parseDefaultPrinter(const QString& output) {
  // "system default destination: NAME", or "no system default destination".
  static const QLatin1String marker("system default destination:");
  for (const QString& line : splitLines(output)) {
    if (!line.startsWith(marker)) continue;
    const QString name = line.mid(marker.size()).trimmed();
    if (!name.isEmpty()) return name;
  }
  return std::nullopt;
}

QCoro::Task<QStringList> WindowsPrinterService::getInstalledPrinters() {
  auto reading = readInstalledQueues();
  const std::optional<QStringList> installed = co_await reading;
  co_return installed.value_or(QStringList{});
}

QCoro::Task<std::optional<QString>> WindowsPrinterService::getWindowsDefaultPrinter() {
  auto reading = readDefaultQueue();
  const std::optional<std::optional<QString>> byDefault = co_await reading;
  co_return byDefault.value_or(std::nullopt);
}

QCoro::Task<WindowsPrinterService::Queues> WindowsPrinterService::refreshQueues() {
  if (std::shared_ptr<Completion> running = queueCache().reading) {
    auto sharing = waitFor(running);
    co_await sharing;
    co_return Queues(queueCache().queues);
  }
  auto done = std::make_shared<Completion>();
  const QString system = queueCache().printSystem;
  queueCache().reading = done;
  // Both at once: the read takes the longer of the two, not their sum.
  auto listing = readInstalledQueues();
  auto asking = readDefaultQueue();
  const std::optional<QStringList> installed = co_await listing;
  const std::optional<std::optional<QString>> byDefault = co_await asking;
  QueueCache& cache = queueCache();
  // A read of a print system that is no longer the one named is dropped.
  if (cache.printSystem == system) {
    if (installed) cache.queues.installed = *installed;
    if (byDefault) cache.queues.byDefault = *byDefault;
    if (!installed || !byDefault)
      qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] printer query failed; the last list found is kept:"
                                      << cache.queues.installed.size() << "queues";
    // A failed read counts too: a missing or hanging query program is not
    // asked again before the cache is stale.
    cache.read = true;
    cache.readAtMs = nowMs();
    if (cache.reading == done) cache.reading.reset();
  }
  done->complete();
  // A copy: QCoro's co_return moves from what it is given.
  co_return Queues(cache.queues);
}

void WindowsPrinterService::refreshQueuesInBackground() {
  if (queueCache().reading) return;
  startDetached([]() -> QCoro::Task<> {
    auto reading = refreshQueues();
    co_await reading;
  }());
}

QCoro::Task<WindowsPrinterService::Queues> WindowsPrinterService::queues() {
  QueueCache& cache = queueCache();
  if (!cache.read) {
    auto reading = refreshQueues();
    co_return co_await reading;
  }
  const qint64 age = nowMs() - cache.readAtMs;
  if (age < 0 || age >= kQueuesFreshMs) refreshQueuesInBackground();
  co_return Queues(cache.queues);
}

bool WindowsPrinterService::looksLikeReceiptPrinter(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("POS|Receipt|Thermal|58|80|XP|Xprinter|Epson|Star|Citizen"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(name).hasMatch();
}

bool WindowsPrinterService::hasExcludedWord(const QString& name) {
  return name.contains(QLatin1String("PDF")) || name.contains(QLatin1String("XPS")) ||
         name.contains(QLatin1String("Fax"));
}

std::optional<WindowsPrinterService::Choice> WindowsPrinterService::choosePosPrinter(
    const QStringList& installed, const std::optional<QString>& byDefault) {
  if (installed.isEmpty()) return std::nullopt;
  // The excluded words do not apply to the default printer.
  if (byDefault && installed.contains(*byDefault) && looksLikeReceiptPrinter(*byDefault))
    return Choice{*byDefault, true};
  for (const QString& name : installed)
    if (looksLikeReceiptPrinter(name) && !hasExcludedWord(name)) return Choice{name, true};
  for (const QString& name : installed)
    if (!hasExcludedWord(name)) return Choice{name, false};
  return Choice{installed.first(), false};
}

std::optional<QString> WindowsPrinterService::findDefaultPosPrinter(const QString& brandId, const Queues& queues) {
  const std::optional<Choice> choice = choosePosPrinter(queues.installed, queues.byDefault);
  if (!choice) return std::nullopt;
  if (choice->remember)
    PreferenceStore::instance().setString(QStringLiteral("printer_windows_name_") + brandId, choice->name);
  return choice->name;
}

QCoro::Task<std::optional<QString>> WindowsPrinterService::findDefaultPosPrinter(QString brandId) {
  auto listing = queues();
  const Queues found = co_await listing;
  co_return findDefaultPosPrinter(brandId, found);
}

namespace {

// One raw job as the worker thread writes it. The UI side sets abandoned
// when it stops waiting; the print library's waits then give up at their
// next check.
struct SpoolerJob {
  QByteArray queue;
  QString printerName;
  QByteArray bytes;
  std::atomic<bool> abandoned{false};
};

// The print library, opened at the first raw job: it and the TLS, DNS-SD and
// number libraries it brings (a dozen) are not loaded with the application,
// whose first frame needs none of them. Each call the jobs make: the
// member's name, then the library's.
#define QV_CUPS_CALLS(X)                    \
  X(setServer, cupsSetServer)               \
  X(server, cupsServer)                     \
  X(port, ippPort)                          \
  X(encryption, cupsEncryption)             \
  X(connect, httpConnect2)                  \
  X(setTimeout, httpSetTimeout)             \
  X(close, httpClose)                       \
  X(lastError, cupsLastErrorString)         \
  X(createJob, cupsCreateJob)               \
  X(startDocument, cupsStartDocument)       \
  X(writeRequestData, cupsWriteRequestData) \
  X(finishDocument, cupsFinishDocument)     \
  X(cancelJob, cupsCancelJob2)

struct CupsCalls {
#define QV_CUPS_MEMBER(member, symbol) decltype(&::symbol) member = nullptr;
  QV_CUPS_CALLS(QV_CUPS_MEMBER)
#undef QV_CUPS_MEMBER
  bool loaded = false;
};

// Null when the library or one of its calls is missing (logged once).
const CupsCalls* cups() {
  static CupsCalls calls;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] the print library could not be loaded:" << dlerror();
      return;
    }
    bool all = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      if (!fn) {
        qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] the print library lacks" << name;
        all = false;
      }
    };
#define QV_CUPS_BIND(member, symbol) bind(calls.member, #symbol);
    QV_CUPS_CALLS(QV_CUPS_BIND)
#undef QV_CUPS_BIND
    calls.loaded = all;
  });
  return calls.loaded ? &calls : nullptr;
}

// The print library asks this whenever a read or write has waited a while:
// 1 to go on waiting, 0 to give up.
int keepWaitingForSpooler(http_t*, void* data) { return static_cast<SpoolerJob*>(data)->abandoned.load() ? 0 : 1; }

// Runs on a worker thread (the print library keeps its state per thread).
bool writeSpoolerJob(SpoolerJob& job) {
  const CupsCalls* c = cups();
  if (!c) return false;
  const char* name = job.queue.constData();
  const QByteArray documentName = WindowsPrinterService::kDocumentName.toUtf8();
  // The print system named by the environment (CUPS_SERVER) at each job.
  c->setServer(nullptr);
  http_t* http = c->connect(c->server(), c->port(), nullptr, AF_UNSPEC, c->encryption(), 1,
                            WindowsPrinterService::kSpoolerConnectTimeoutMs, nullptr);
  if (!http) {
    qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] OpenPrinterW failed for: " + job.printerName << "("
                                    << c->lastError() << ")";
    return false;
  }
  c->setTimeout(http, 0.5, keepWaitingForSpooler, &job);
  bool ok = false;
  const int jobId = c->createJob(http, name, documentName.constData(), 0, nullptr);
  if (jobId <= 0) {
    qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] OpenPrinterW failed for: " + job.printerName << "("
                                    << c->lastError() << ")";
  } else if (c->startDocument(http, name, jobId, documentName.constData(), CUPS_FORMAT_RAW, 1) !=
             HTTP_STATUS_CONTINUE) {
    qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] StartDocPrinterW failed" << c->lastError();
    if (!job.abandoned) c->cancelJob(http, name, jobId, 0);
  } else {
    // The job counts only when every byte went out and the document was
    // finished without error.
    const bool written =
        c->writeRequestData(http, job.bytes.constData(), size_t(job.bytes.size())) == HTTP_STATUS_CONTINUE;
    const bool finished = c->finishDocument(http, name) == IPP_STATUS_OK;
    if (written && finished && !job.abandoned) {
      qCInfo(lcPrinting).noquote() << QStringLiteral("[WindowsPrinterService] Successfully printed %1 bytes to %2")
                                          .arg(job.bytes.size())
                                          .arg(job.printerName);
      ok = true;
    } else {
      qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] WritePrinter failed for: " + job.printerName << "("
                                      << c->lastError() << ")";
      if (!finished && !job.abandoned) c->cancelJob(http, name, jobId, 0);
    }
  }
  c->close(http);
  return ok;
}

}  // namespace

QCoro::Task<bool> WindowsPrinterService::printRawBytes(QString printerName, QByteArray bytes) {
  auto job = std::make_shared<SpoolerJob>();
  job->queue = printerName.toUtf8();
  job->printerName = printerName;
  job->bytes = std::move(bytes);
  // A stalled print server must not hold the UI loop: the job is written on
  // a worker thread and waited for here with a limit.
  auto ended = std::make_shared<Completion>();
  auto* watcher = new QFutureWatcher<bool>(ended.get());
  QObject::connect(watcher, &QFutureWatcherBase::finished, ended.get(), [c = ended.get()] { c->complete(); });
  watcher->setFuture(QtConcurrent::run([job] { return writeSpoolerJob(*job); }));
  auto waiting = waitFor(ended, kSpoolerJobTimeoutMs);
  const bool inTime = co_await waiting;
  if (!inTime) {
    job->abandoned = true;
    qCWarning(lcPrinting).noquote() << QStringLiteral(
                                           "[WindowsPrinterService] printRawBytes exception: no answer from the print "
                                           "system in %1 ms, job to %2 abandoned")
                                           .arg(kSpoolerJobTimeoutMs)
                                           .arg(printerName);
    co_return false;
  }
  co_return watcher->future().result();
}

}  // namespace qv
