// Real printers for the print-path tests: the fake ESC/POS printer program
// on a loopback port, a private CUPS scheduler with its own folder whose raw
// queues send to fake printers (private_cupsd.h), and a counting stand-in in
// front of `lpstat`.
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

#include "printing/printer_service.h"
#include "printing/windows_printer_service.h"
#include "private_cupsd.h"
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

// The laid-out lines of a slip whose text holds one of the needles, each
// with the ink the printed picture has in the rows the layout gives it.
struct InkedLine {
  QString needle;
  int ink = 0;
};
inline QList<InkedLine> inkedLines(const QImage& printed, const QList<qv::TicketLine>& lines,
                                   const QStringList& needles) {
  QList<InkedLine> out;
  double y = qv::PrinterService::kPrintTopPad;
  for (const qv::TicketLine& line : lines) {
    y += line.padTop;
    const QString text = line.text.value_or(QString()) + line.left.value_or(QString());
    for (const QString& needle : needles)
      if (text.contains(needle)) out << InkedLine{needle, inkInRows(printed, int(y), int(y + line.height))};
    y += line.height + line.padBottom;
  }
  return out;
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
  // Before start: the jobs go to a folder of the caller's (one that outlives
  // the printer, for a second run on the same folder).
  void keepJobsIn(const QString& folder) { out_ = folder; }
  ~FakePrinter() { stop(); }
  void stop() {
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
        {"--out", folder(), "--port", "0", "--mode", mode_, "--cut-after", QString::number(cutAfter_)});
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
    return QDir(folder()).filePath(QStringLiteral("job-%1%2").arg(job, 4, 10, QLatin1Char('0')).arg(suffix));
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
  QString folder() const { return out_.isEmpty() ? dir_.path() : out_; }

 private:
  void read() { output_ += QString::fromUtf8(process_.readAllStandardOutput()); }

  QString mode_;
  int cutAfter_;
  QString out_;
  QTemporaryDir dir_;
  QProcess process_;
  QString output_;
  quint16 port_ = 0;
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
