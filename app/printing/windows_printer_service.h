// The operating system's print queues: which receipt-printer queues are
// installed and which is the default (asked of the print system's `lpstat`
// as a child process run from a worker thread, 4 s each), kept as a cache so
// that a sale or a print starts no query, and a raw job written to a queue
// through the print system's library (CUPS here) on a worker thread, within
// a time limit. Static members only; the cache is used on the UI thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

class WindowsPrinterService {
 public:
  WindowsPrinterService() = delete;

  static constexpr int kQueryTimeoutMs = 4000;
  static inline const QString kDocumentName = QStringLiteral("ZarvoPOS Receipt");

  // Installed queue names in the print system's order; empty when none can
  // be had. Never fails. Asks the print system each time (no cache).
  static QCoro::Task<QStringList> getInstalledPrinters();
  // The default queue, or none. Never fails. Asks each time (no cache).
  static QCoro::Task<std::optional<QString>> getWindowsDefaultPrinter();

  // The print system's queues as last read.
  struct Queues {
    QStringList installed;
    std::optional<QString> byDefault;
    bool operator==(const Queues&) const = default;
  };
  // A read is fresh for this long on the app clock; an older one is still
  // used, and read again in the background.
  static constexpr qint64 kQueuesFreshMs = 3 * 60 * 1000;
  // The cached queues, for the sale road and for prints: no query while the
  // cache is fresh; a stale cache is given at once and read again in the
  // background; only before the first read has ended is that read waited
  // for. Never fails.
  static QCoro::Task<Queues> queues();
  // Reads the queues now (both queries at once; callers during a read share
  // it) into the cache: the settings screen and the print-failed dialog. A
  // query that fails keeps what the last good read found (none yet: an
  // empty list, no default). Never fails.
  static QCoro::Task<Queues> refreshQueues();
  // Starts a read unless one runs (the store's start, a failed print).
  static void refreshQueuesInBackground();
  // The cache belongs to one print system (the query program and
  // CUPS_SERVER); another one starts with no read.

  // The queue to use for a store (may be empty), or none when no printer is
  // installed; a queue that looks like a receipt printer is remembered.
  static QCoro::Task<std::optional<QString>> findDefaultPosPrinter(QString brandId);
  // The same choice among given queues.
  static std::optional<QString> findDefaultPosPrinter(const QString& brandId, const Queues& queues);

  // The readers of the queries' output.
  static QStringList parseInstalledPrinters(const QString& output);
  static std::optional<QString> parseDefaultPrinter(const QString& output);
  // The choice among installed queues (steps without storing): the name and
  // whether it is to be remembered.
  struct Choice {
    QString name;
    bool remember = false;
  };
  static std::optional<Choice> choosePosPrinter(const QStringList& installed, const std::optional<QString>& byDefault);
  static bool looksLikeReceiptPrinter(const QString& name);
  static bool hasExcludedWord(const QString& name);

  // Writes one raw job to the queue off the UI loop; true only when the
  // print system took every byte and finished the document. A print server
  // that does not answer is given kSpoolerConnectTimeoutMs to take the
  // connection and kSpoolerJobTimeoutMs (app clock) for the whole job; then
  // the job is abandoned and the answer is false. Never fails.
  static QCoro::Task<bool> printRawBytes(QString printerName, QByteArray bytes);
  static constexpr int kSpoolerConnectTimeoutMs = 5000;
  static constexpr qint64 kSpoolerJobTimeoutMs = 15000;

  // The query program (`lpstat` on the search path unless a test names
  // another), run without a shell.
  static void setQueryProgramForTests(const QString& program);
};

}  // namespace qv
