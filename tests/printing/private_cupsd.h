// A CUPS scheduler of one test or one benchmark alone, with raw queues that
// send to given device addresses. Needs only Qt Core, so the benchmarks use
// it too.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace printtest {

// Spins the event loop until pred() holds or timeoutMs of real time passed
// (the scheduler is another process: nothing to fake).
inline bool waitForCupsd(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A CUPS scheduler of its own: its own folders and configuration,
// reached through a socket file in its folder (named by CUPS_SERVER for the
// program and its `lpstat` children). It listens on no network port.
class PrivateCupsd {
 public:
  PrivateCupsd() : dir_(QDir::tempPath() + QStringLiteral("/qv-cups-XXXXXX")) {}
  ~PrivateCupsd() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(3000);
      }
    }
    qunsetenv("CUPS_SERVER");
  }

  QString socketPath() const { return dir_.filePath(QStringLiteral("cups.sock")); }
  QString error() const { return error_; }

  bool start() {
    const QString root = dir_.path();
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log"}) QDir(root).mkpath(QString::fromLatin1(sub));
    // The scheduler's helpers run as an unprivileged user and read the spool.
    for (const QString& d :
         {root, root + "/spool", root + "/spool/tmp", root + "/cache", root + "/state", root + "/log"})
      QFile::setPermissions(d, QFileDevice::Permissions(0x7777));
    QString user, group;
    if (geteuid() == 0) {
      user = group = QStringLiteral("lp");
    } else {
      user = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
      group = QString::fromLocal8Bit(getgrgid(getegid())->gr_name);
    }
    write("cupsd.conf",
          QStringLiteral("Listen %1\nLogLevel warn\nBrowsing Off\nWebInterface No\n"
                         "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                         "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
              .arg(socketPath()));
    write("cups-files.conf",
          QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/spool/tmp\nCacheDir %1/cache\n"
                         "StateDir %1/state\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                         "PageLog %1/log/page_log\nUser %2\nGroup %3\nSystemGroup root\nSandboxing relaxed\n"
                         "FileDevice No\n")
              .arg(root, user, group));
    process_.setProgram(QStringLiteral("cupsd"));
    process_.setArguments({"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start();
    qputenv("CUPS_SERVER", socketPath().toUtf8());
    const bool up = waitForCupsd(
        [&] { return process_.state() == QProcess::NotRunning || run("lpstat", {"-r"}).contains("is running"); },
        15000);
    if (!up || process_.state() == QProcess::NotRunning) {
      error_ = QString::fromLocal8Bit(process_.readAll());
      QFile log(root + "/log/error_log");
      if (log.open(QIODevice::ReadOnly)) error_ += QString::fromLocal8Bit(log.readAll());
      return false;
    }
    return true;
  }

  bool addRawQueue(const QString& name, const QString& deviceUri) {
    run("lpadmin", {"-p", name, "-E", "-v", deviceUri});
    return run("lpstat", {"-e"}).split('\n').contains(name);
  }
  void setDefault(const QString& name) { run("lpadmin", {"-d", name}); }

  static QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAll());
  }

 private:
  void write(const char* name, const QString& text) {
    QFile f(dir_.filePath(QString::fromLatin1(name)));
    if (f.open(QIODevice::WriteOnly)) f.write(text.toUtf8());
  }

  QTemporaryDir dir_;
  QProcess process_;
  QString error_;
};

}  // namespace printtest
