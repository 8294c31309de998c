// Raw TCP to a network printer's port 9100: connect (5 s), write and flush
// (8 s), close (2 s), on the app clock. Every failure is raised.
#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv {

// A transport or job failure; the failover catches these where it goes on.
class PrintError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  explicit PrintError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class NetworkPrinterTransport {
 public:
  NetworkPrinterTransport() = delete;

  static constexpr int kConnectTimeoutMs = 5000;
  static constexpr int kFlushTimeoutMs = 8000;
  static constexpr int kCloseTimeoutMs = 2000;

  static QCoro::Task<> send(QString host, QByteArray bytes);

  static quint16 port();
  // 0 restores 9100.
  static void setPortForTests(quint16 port);
};

}  // namespace qv
