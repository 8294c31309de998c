#include "raw_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace qvtest {

namespace {

// The thread sleeps in the event loop until something arrives (the tick
// only lets the deadline be seen). processEvents with a time limit never
// waits, so a loop on it kept a core busy, and a bench's client took that
// core's time from the server it timed.
bool waitInLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  QTimer tick;
  tick.start(20);
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace

RawClient::RawClient(QObject* parent) : QObject(parent) {
  connect(&socket_, &QSslSocket::readyRead, this, [this] {
    if (reading_) parse();
  });
  // What arrived just before the server closed is still parsed.
  connect(&socket_, &QSslSocket::disconnected, this, [this] {
    if (reading_) parse();
  });
}

RawClient::~RawClient() {
  // The socket dies last and may still report its end: nothing is parsed then.
  socket_.disconnect(this);
  socket_.abort();
}

bool RawClient::connectTo(int port, const QSslConfiguration& ssl, const QHostAddress& from, int timeoutMs) {
  socket_.setSslConfiguration(ssl);
  socket_.setPeerVerifyName(QStringLiteral("127.0.0.1"));
  if (!from.isNull() && !socket_.bind(from)) return false;
  socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(port));
  return waitInLoopUntil(
             [this] { return socket_.isEncrypted() || socket_.state() == QAbstractSocket::UnconnectedState; },
             timeoutMs) &&
         socket_.isEncrypted();
}

QByteArray RawClient::request(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                              const QList<QPair<QByteArray, QByteArray>>& headers) {
  QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& h : headers) out += h.first + ": " + h.second + "\r\n";
  if (!body.isEmpty() || method == "POST") out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

void RawClient::setReading(bool on) {
  reading_ = on;
  socket_.setReadBufferSize(on ? 0 : 4096);
  if (on) parse();
}

void RawClient::parse() {
  buffer_ += socket_.readAll();
  for (;;) {
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer_.left(end).split('\n');
    RawAnswer a;
    a.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype c = lines[i].indexOf(':');
      if (c > 0) a.headers.insert(lines[i].left(c).trimmed().toLower(), lines[i].mid(c + 1).trimmed());
    }
    const qint64 len = a.headers.value("content-length").toLongLong();
    if (buffer_.size() < end + 4 + len) return;
    a.body = buffer_.mid(end + 4, len);
    buffer_.remove(0, end + 4 + len);
    answers.append(a);
    if (onAnswer) onAnswer(answers.last());
  }
}

bool RawClient::waitForAnswers(int count, int timeoutMs) {
  return waitInLoopUntil([&] { return answers.size() >= count || !isOpen(); }, timeoutMs) && answers.size() >= count;
}

bool RawClient::waitForClosed(int timeoutMs) {
  return waitInLoopUntil([this] { return !isOpen(); }, timeoutMs);
}

}  // namespace qvtest
