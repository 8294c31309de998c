// Real printers for the print-path tests: the fake ESC/POS printer program
// on a loopback port, and a private CUPS scheduler with its own folder whose
// raw queues send to fake printers.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "printing/windows_printer_service.h"
#include "support/test_support.h"

namespace printtest {

// Dark pixels in the rows y0..y1 of a picture.
inline int inkInRows(const QImage& img, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < std::min(y1, img.height()); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 128) ++n;
  return n;
}

// The printed picture is the job's bitmap, padded to whole bands with white.
inline void expectSamePicture(const QImage& printed, const QImage& bitmap) {
  ASSERT_EQ(printed.width(), bitmap.width());
  ASSERT_EQ(printed.height(), (bitmap.height() / 24 + 1) * 24);
  for (int y = 0; y < printed.height(); ++y)
    for (int x = 0; x < printed.width(); ++x) {
      const bool ink = y < bitmap.height() && qGray(bitmap.pixel(x, y)) < 128;
      ASSERT_EQ(qGray(printed.pixel(x, y)) < 128, ink) << x << "," << y;
    }
}

inline QString runtimeProgram(const char* name) {
  return QDir(qEnvironmentVariable("QV_RUNTIME_DIR")).filePath(QString::fromLatin1(name));
}

class FakePrinter {
 public:
  explicit FakePrinter(QString mode = QStringLiteral("accept"), int cutAfter = 1024)
      : mode_(std::move(mode)), cutAfter_(cutAfter) {}
  ~FakePrinter() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
      }
    }
  }

  bool start() {
    process_.setProgram(runtimeProgram("quorvane_fake_printer"));
    process_.setArguments(
        {"--out", dir_.path(), "--port", "0", "--mode", mode_, "--cut-after", QString::number(cutAfter_)});
    process_.start();
    static const QRegularExpression ready(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    const bool ok = qvtest::waitUntil(
        [&] {
          read();
          const auto m = ready.match(output_);
          if (m.hasMatch()) port_ = quint16(m.captured(1).toUInt());
          return port_ != 0 || process_.state() == QProcess::NotRunning;
        },
        10000);
    return ok && port_ != 0;
  }

  quint16 port() const { return port_; }
  QString deviceUri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(port_); }

  // Jobs told on the printer's output so far.
  int jobCount() {
    read();
    static const QRegularExpression job(QStringLiteral("^job \\d+:"), QRegularExpression::MultilineOption);
    int n = 0;
    for (auto it = job.globalMatch(output_); it.hasNext(); it.next()) ++n;
    return n;
  }
  int connectionCount() {
    read();
    static const QRegularExpression connection(QStringLiteral("^connection \\d+"), QRegularExpression::MultilineOption);
    int n = 0;
    for (auto it = connection.globalMatch(output_); it.hasNext(); it.next()) ++n;
    return n;
  }
  bool waitForJobs(int n, int timeoutMs = 15000) {
    return qvtest::waitUntil([&] { return jobCount() >= n; }, timeoutMs);
  }
  QString path(int job, const QString& suffix) const {
    return QDir(dir_.path()).filePath(QStringLiteral("job-%1%2").arg(job, 4, 10, QLatin1Char('0')).arg(suffix));
  }
  QByteArray bytes(int job) const {
    QFile f(path(job, ".bin"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QImage picture(int job, int copy = 0) const {
    return QImage(path(job, copy ? QStringLiteral("-%1.png").arg(copy) : QStringLiteral(".png")));
  }
  QString output() {
    read();
    return output_;
  }

 private:
  void read() { output_ += QString::fromUtf8(process_.readAllStandardOutput()); }

  QString mode_;
  int cutAfter_;
  QTemporaryDir dir_;
  QProcess process_;
  QString output_;
  quint16 port_ = 0;
};

// A CUPS scheduler of this test alone: its own folders and configuration,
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
    const bool up = qvtest::waitUntil(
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

// The query program as the print path runs it, a script in front of the real
// `lpstat` that writes down each call (so a test sees which lookups asked the
// print system) and can be made to fail, hang or go missing. It is the
// program's query program while it lives.
class CountingLpstat {
 public:
  CountingLpstat() {
    passThrough();
    qv::WindowsPrinterService::setQueryProgramForTests(path());
  }
  ~CountingLpstat() { qv::WindowsPrinterService::setQueryProgramForTests({}); }

  QString path() const { return dir_.filePath(QStringLiteral("lpstat")); }
  // Calls so far, each as its arguments.
  QStringList calls() const {
    QFile f(dir_.filePath(QStringLiteral("calls")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  void passThrough() { script("exec lpstat \"$@\"\n"); }
  void failing() { script("echo 'lpstat: broken' >&2\nexit 1\n"); }
  void hanging() { script("exec sleep 30\n"); }
  void missing() { QFile::remove(path()); }

 private:
  void script(const char* body) {
    QFile::remove(path());
    QFile f(path());
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(dir_.filePath(QStringLiteral("calls"))).toUtf8());
    f.write(body);
    f.close();
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  QTemporaryDir dir_;
};

}  // namespace printtest
