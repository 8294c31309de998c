/*
 * Sends one job over a fresh socket in three awaited steps, connect, write and close, each with
 * its own time limit. A socket error completes the waits of the first two steps early, so after
 * each of them the failed flag tells an error from success. Problems reach the caller as
 * PrintError.
 */
#include "printing/network_printer_transport.h"

#include <QTcpSocket>
#include <memory>

#include "printing/print_sync.h"

namespace qv {

namespace {

quint16 g_port = 0;

QString socketError(QTcpSocket& socket) { return socket.errorString(); }

}  // namespace

quint16 NetworkPrinterTransport::port() { return g_port ? g_port : quint16(9100); }
void NetworkPrinterTransport::setPortForTests(quint16 port) { g_port = port; }

QCoro::Task<> NetworkPrinterTransport::send(QString host, QByteArray bytes) {
  // The socket goes with this frame, whatever happens.
  auto socket = std::make_unique<QTcpSocket>();
  bool failed = false;
  auto failure = std::make_shared<Completion>();
  // The failure object is the connection's context and is destroyed before the flag and the
  // socket, so a late error cannot write to a flag that is gone.
  QObject::connect(socket.get(), &QAbstractSocket::errorOccurred, failure.get(), [&failed, c = failure.get()] {
    failed = true;
    c->complete();
  });
  const quint16 target = port();

  auto connected = std::make_shared<Completion>();
  completeOn(socket.get(), &QAbstractSocket::connected, connected);
  completeOn(failure.get(), &Completion::completed, connected);
  socket->connectToHost(host, target);
  auto connecting = waitFor(connected, kConnectTimeoutMs);
  if (!co_await connecting) {
    socket->abort();
    throw PrintError(QStringLiteral("Connection to %1:%2 timed out").arg(host).arg(target));
  }
  // The wait also ends in time when the connection is refused, so the flag must be looked at
  // before writing.
  if (failed) throw PrintError(QStringLiteral("%1:%2: %3").arg(host).arg(target).arg(socketError(*socket)));

  // Written and flushed: every byte handed to the network within the limit.
  auto flushed = std::make_shared<Completion>();
  completeOn(failure.get(), &Completion::completed, flushed);
  QObject::connect(socket.get(), &QAbstractSocket::bytesWritten, flushed.get(), [s = socket.get(), c = flushed.get()] {
    // The signal can come several times for one job; only an empty write buffer counts as flushed.
    if (s->bytesToWrite() == 0) c->complete();
  });
  if (socket->write(bytes) != bytes.size()) {
    // Read before abort(), because closing the device clears its error text.
    const QString why = socketError(*socket);
    socket->abort();
    throw PrintError(QStringLiteral("Write to %1 failed: %2").arg(host, why));
  }
  // An empty job causes no bytesWritten signal and would otherwise run into the 8 s limit.
  if (bytes.isEmpty()) flushed->complete();
  auto flushing = waitFor(flushed, kFlushTimeoutMs);
  if (!co_await flushing) {
    socket->abort();
    throw PrintError(QStringLiteral("Flush to %1 timed out after %2 s").arg(host).arg(kFlushTimeoutMs / 1000));
  }
  if (failed) {
    const QString why = socketError(*socket);
    socket->abort();
    throw PrintError(QStringLiteral("Write to %1 failed: %2").arg(host, why));
  }

  auto closed = std::make_shared<Completion>();
  completeOn(socket.get(), &QAbstractSocket::disconnected, closed);
  socket->disconnectFromHost();
  // A socket that was already unconnected emits no further disconnected signal, so the wait is
  // completed by hand.
  if (socket->state() == QAbstractSocket::UnconnectedState) closed->complete();
  auto closing = waitFor(closed, kCloseTimeoutMs);
  if (!co_await closing) {
    socket->abort();
    throw PrintError(QStringLiteral("Close of %1 timed out").arg(host));
  }
}

}  // namespace qv
