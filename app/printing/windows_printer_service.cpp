#include "printing/windows_printer_service.h"

#include <QFutureWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>
#include <stdexcept>

#include <cups/cups.h>

#include "printing/print_sync.h"
#include "printing/printing_log.h"
#include "session/preference_store.h"

namespace qv {

namespace {

QString& queryProgram() {
  static QString program = QStringLiteral("lpstat");
  return program;
}

struct QueryResult {
  int exitCode = -1;
  QString output;
};

// Runs the query program with fixed arguments (no shell) and gives it 4 s on
// the app clock. A child still running then is killed and reaped, and the
// query counts as ended with -1 and no output.
QCoro::Task<QueryResult> runQuery(QStringList arguments) {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  process->setProgram(queryProgram());
  process->setArguments(arguments);
  // The readers look for the print system's English texts.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
  process->setProcessEnvironment(env);
  process->setStandardInputFile(QProcess::nullDevice());

  auto ended = std::make_shared<Completion>();
  QObject::connect(process.get(), &QProcess::finished, ended.get(), [c = ended.get()] { c->complete(); });
  QObject::connect(process.get(), &QProcess::errorOccurred, ended.get(), [c = ended.get()](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) c->complete();
  });
  process->start();
  auto waiting = waitFor(ended, WindowsPrinterService::kQueryTimeoutMs);
  const bool inTime = co_await waiting;
  if (!inTime) {
    process->kill();
    process->waitForFinished(2000);
    co_return QueryResult{};
  }
  if (process->error() == QProcess::FailedToStart) throw std::runtime_error(process->errorString().toStdString());
  if (process->exitStatus() != QProcess::NormalExit) co_return QueryResult{};
  co_return QueryResult{process->exitCode(), QString::fromLocal8Bit(process->readAllStandardOutput())};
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
  try {
    auto running = runQuery({QStringLiteral("-e")});
    const QueryResult r = co_await running;
    if (r.exitCode != 0) co_return QStringList{};
    co_return parseInstalledPrinters(r.output);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] getInstalledPrinters error: " << e.what();
  }
  co_return QStringList{};
}

QCoro::Task<std::optional<QString>> WindowsPrinterService::getWindowsDefaultPrinter() {
  try {
    auto running = runQuery({QStringLiteral("-d")});
    const QueryResult r = co_await running;
    if (r.exitCode != 0) co_return std::nullopt;
    co_return parseDefaultPrinter(r.output);
  } catch (const std::exception& e) {
    qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] getWindowsDefaultPrinter error: " << e.what();
  }
  co_return std::nullopt;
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

QCoro::Task<std::optional<QString>> WindowsPrinterService::findDefaultPosPrinter(QString brandId) {
  auto listing = getInstalledPrinters();
  const QStringList installed = co_await listing;
  if (installed.isEmpty()) co_return std::nullopt;
  auto asking = getWindowsDefaultPrinter();
  const std::optional<QString> byDefault = co_await asking;
  const std::optional<Choice> choice = choosePosPrinter(installed, byDefault);
  if (!choice) co_return std::nullopt;
  if (choice->remember)
    PreferenceStore::instance().setString(QStringLiteral("printer_windows_name_") + brandId, choice->name);
  co_return choice->name;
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

// The print library asks this whenever a read or write has waited a while:
// 1 to go on waiting, 0 to give up.
int keepWaitingForSpooler(http_t*, void* data) { return static_cast<SpoolerJob*>(data)->abandoned.load() ? 0 : 1; }

// Runs on a worker thread (the print library keeps its state per thread).
bool writeSpoolerJob(SpoolerJob& job) {
  const char* name = job.queue.constData();
  const QByteArray documentName = WindowsPrinterService::kDocumentName.toUtf8();
  // The print system named by the environment (CUPS_SERVER) at each job.
  cupsSetServer(nullptr);
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              WindowsPrinterService::kSpoolerConnectTimeoutMs, nullptr);
  if (!http) {
    qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] OpenPrinterW failed for: " + job.printerName << "("
                                    << cupsLastErrorString() << ")";
    return false;
  }
  httpSetTimeout(http, 0.5, keepWaitingForSpooler, &job);
  bool ok = false;
  const int jobId = cupsCreateJob(http, name, documentName.constData(), 0, nullptr);
  if (jobId <= 0) {
    qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] OpenPrinterW failed for: " + job.printerName << "("
                                    << cupsLastErrorString() << ")";
  } else if (cupsStartDocument(http, name, jobId, documentName.constData(), CUPS_FORMAT_RAW, 1) !=
             HTTP_STATUS_CONTINUE) {
    qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] StartDocPrinterW failed" << cupsLastErrorString();
    if (!job.abandoned) cupsCancelJob2(http, name, jobId, 0);
  } else {
    // The job counts only when every byte went out and the document was
    // finished without error.
    const bool written =
        cupsWriteRequestData(http, job.bytes.constData(), size_t(job.bytes.size())) == HTTP_STATUS_CONTINUE;
    const bool finished = cupsFinishDocument(http, name) == IPP_STATUS_OK;
    if (written && finished && !job.abandoned) {
      qCInfo(lcPrinting).noquote() << QStringLiteral("[WindowsPrinterService] Successfully printed %1 bytes to %2")
                                           .arg(job.bytes.size())
                                           .arg(job.printerName);
      ok = true;
    } else {
      qCWarning(lcPrinting).noquote() << "[WindowsPrinterService] WritePrinter failed for: " + job.printerName << "("
                                      << cupsLastErrorString() << ")";
      if (!finished && !job.abandoned) cupsCancelJob2(http, name, jobId, 0);
    }
  }
  httpClose(http);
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
